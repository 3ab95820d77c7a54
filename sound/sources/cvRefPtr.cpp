#include "sonomix/cvRefPtr.h"

#include <cstdlib>

// Owned bytes come from malloc and go back with free; whoever hands a blob
// bytes to own must allocate them the same way.

cvRefPtr::cvRefPtr()
    : m_nRefCount(1), m_pData(nullptr), m_nSize(0), m_bOwnsData(1), m_bNoAlloc(1), m_pParent(nullptr) {}

cvRefPtr::cvRefPtr(void* data, int size, int ownsData, int noAlloc)
    : m_nRefCount(1),
      m_pData(static_cast<unsigned char*>(data)),
      m_nSize(size),
      m_bOwnsData(ownsData),
      m_bNoAlloc(noAlloc),
      m_pParent(nullptr) {
  if (data == nullptr && size > 0 && ownsData != 0 && noAlloc == 0) {
    m_pData = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    // An allocation failure leaves an empty blob rather than one whose size
    // promises bytes it does not have.
    if (m_pData == nullptr) m_nSize = 0;
  }
}

cvRefPtr::~cvRefPtr() {
  if (m_pData != nullptr && m_bOwnsData) free(m_pData);
  if (m_pParent != nullptr) m_pParent->Release();
}

cvRefPtr* cvRefPtr::AddRef() {
  ++m_nRefCount;
  return this;
}

void cvRefPtr::Release() {
  if (--m_nRefCount <= 0) delete this;
}

cvRefPtr* cvRefPtr::GetSubSet(int offset, int length) {
  if (m_pData == nullptr || m_nSize == 0) return AddRef();
  // 64-bit so that extreme offsets and lengths cannot wrap around.
  long long start = offset;
  long long len = length;
  if (start < 0) {
    len += start;
    start = 0;
  }
  if (start + len > m_nSize) len = m_nSize - start;
  if (len <= 0) return new cvRefPtr(nullptr, 0, 1, 1);
  cvRefPtr* sub = new cvRefPtr(m_pData + start, static_cast<int>(len), 0, m_bNoAlloc);
  sub->m_pParent = AddRef();
  return sub;
}

#pragma once

#include "SonomixExport.h"

// A reference-counted block of bytes shared between the engine and the
// library.  A sub-range views its parent's bytes and keeps the parent alive.
// Never delete one: the last Release() destroys it.
class SONOMIX_API cvRefPtr {
 public:
  cvRefPtr();
  cvRefPtr(void* data, int size, int ownsData, int noAlloc);

  // Slot order: AddRef, Release, destructor.
  virtual cvRefPtr* AddRef();
  virtual void Release();

  cvRefPtr* GetSubSet(int offset, int length);

  int m_nRefCount;
  unsigned char* m_pData;
  int m_nSize;
  int m_bOwnsData;
  int m_bNoAlloc;
  cvRefPtr* m_pParent;

  virtual ~cvRefPtr();
};

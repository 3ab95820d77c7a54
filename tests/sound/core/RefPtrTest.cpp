/*
 * Tests cvRefPtr, a reference-counted byte blob. Its constructor's owns-data and no-alloc
 * arguments decide whether bytes are allocated, and GetSubSet returns a view into the parent that
 * holds a reference on it. Release destroys the object when the count reaches zero. WatchedBlob
 * records its destructor, so the tests can see which Release ends an object.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "sonomix/cvRefPtr.h"

namespace {

// A blob whose destruction the test can observe.
class WatchedBlob : public cvRefPtr {
 public:
  // The third argument marks the bytes as owned by the blob, so the test's malloc'd block is not
  // freed by the test itself.
  WatchedBlob(void* data, int size, bool* destroyed) : cvRefPtr(data, size, 1, 0), destroyed_(destroyed) {}
  ~WatchedBlob() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(RefPtr, ConstructorsSetFieldsAndAllocateOnlyWhenAsked) {
  cvRefPtr* empty = new cvRefPtr();
  EXPECT_EQ(empty->m_nRefCount, 1);
  EXPECT_EQ(empty->m_pData, nullptr);
  EXPECT_EQ(empty->m_nSize, 0);
  EXPECT_EQ(empty->m_bOwnsData, 1);
  EXPECT_EQ(empty->m_bNoAlloc, 1);
  EXPECT_EQ(empty->m_pParent, nullptr);
  empty->Release();

  cvRefPtr* allocated = new cvRefPtr(nullptr, 64, 1, 0);
  ASSERT_NE(allocated->m_pData, nullptr);
  allocated->m_pData[63] = 1;  // ASan checks the allocation is real
  allocated->Release();

  cvRefPtr* noAlloc = new cvRefPtr(nullptr, 64, 1, 1);
  EXPECT_EQ(noAlloc->m_pData, nullptr);
  noAlloc->Release();

  unsigned char borrowed[8] = {};
  cvRefPtr* view = new cvRefPtr(borrowed, 8, 0, 1);
  EXPECT_EQ(view->m_pData, borrowed);
  view->Release();  // must not free the caller's bytes
}

TEST(RefPtr, SubSetClampsToTheBlob) {
  cvRefPtr* blob = new cvRefPtr(nullptr, 100, 1, 0);
  struct Case {
    int offset, length;
    int expectOffset, expectSize;
  } cases[] = {
      {-5, 10, 0, 5}, {90, 50, 90, 10}, {0, 100, 0, 100}, {10, 0, -1, 0},
      {150, 10, -1, 0}, {-20, 10, -1, 0}, {0x7FFFFFF0, 0x7FFFFFF0, -1, 0}, {50, 0x7FFFFFFF, 50, 50},
  };
  for (const Case& c : cases) {
    cvRefPtr* sub = blob->GetSubSet(c.offset, c.length);
    ASSERT_NE(sub, blob);
    EXPECT_EQ(sub->m_nSize, c.expectSize) << c.offset << "+" << c.length;
    if (c.expectOffset < 0) {
      EXPECT_EQ(sub->m_pData, nullptr);
      EXPECT_EQ(sub->m_pParent, nullptr);
    } else {
      EXPECT_EQ(sub->m_pData, blob->m_pData + c.expectOffset);
      EXPECT_EQ(sub->m_bOwnsData, 0);
      EXPECT_EQ(sub->m_pParent, blob);
    }
    sub->Release();
  }
  EXPECT_EQ(blob->m_nRefCount, 1) << "every sub-range gave its parent reference back";
  blob->Release();
}

TEST(RefPtr, SubSetOfEmptyBlobIsTheBlobItself) {
  cvRefPtr* empty = new cvRefPtr();
  cvRefPtr* same = empty->GetSubSet(0, 10);
  // An empty blob has no bytes to view, so GetSubSet hands back the blob itself with one more
  // reference, which needs its own Release.
  EXPECT_EQ(same, empty);
  EXPECT_EQ(empty->m_nRefCount, 2);
  same->Release();
  empty->Release();
}

TEST(RefPtr, SubRangeKeepsParentAliveUntilItGoes) {
  bool destroyed = false;
  void* bytes = malloc(32);
  cvRefPtr* parent = new WatchedBlob(bytes, 32, &destroyed);
  parent->m_bNoAlloc = 0;
  cvRefPtr* sub = parent->GetSubSet(4, 8);
  EXPECT_EQ(sub->m_bNoAlloc, 0) << "noAlloc is copied into sub-ranges";
  // The parent survives dropping the test's reference because the sub-range still holds one.
  parent->Release();
  EXPECT_FALSE(destroyed);
  sub->m_pData[7] = 0xAB;  // parent bytes still valid
  sub->Release();
  EXPECT_TRUE(destroyed);
}

TEST(RefPtr, AddRefReturnsItselfAndLastReleaseDestroys) {
  bool destroyed = false;
  cvRefPtr* blob = new WatchedBlob(nullptr, 4, &destroyed);
  EXPECT_EQ(blob->AddRef(), blob);
  blob->Release();
  EXPECT_FALSE(destroyed);
  blob->Release();
  EXPECT_TRUE(destroyed);
}

}  // namespace

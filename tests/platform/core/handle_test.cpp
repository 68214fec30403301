#include <gtest/gtest.h>

#include <memory>

#include "platform/core/handle.h"
#include "platform/windows.h"

namespace {

struct Counted : qx::KernelObject {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  ~Counted() override { --*alive_; }
  int* alive_;
};

// The lookups a thread keeps to spare the table's lock never outlive the
// handle: a handle found over and over is refused once closed, its object
// dies at the close, and handles sharing a recent slot keep their own.
TEST(HandleTable, AHandleFoundOftenIsRefusedAndItsObjectGoneOnceClosed) {
  int alive = 0;
  HANDLE first = qx::NewHandle(std::make_shared<Counted>(&alive));
  HANDLE others[8];
  for (HANDLE& other : others) other = qx::NewHandle(std::make_shared<Counted>(&alive));
  for (int round = 0; round < 3; ++round) {
    EXPECT_NE(qx::LookupHandleAs<Counted>(first), nullptr);
    for (HANDLE other : others) EXPECT_NE(qx::LookupHandleAs<Counted>(other), nullptr);
  }
  auto kept = qx::LookupHandleAs<Counted>(others[3]);
  ASSERT_EQ(alive, 9);
  ASSERT_TRUE(CloseHandle(first));
  EXPECT_EQ(alive, 8) << "no lookup kept the object alive";
  SetLastError(0);
  EXPECT_EQ(qx::LookupHandle(first), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_TRUE(CloseHandle(others[3]));
  EXPECT_EQ(qx::LookupHandle(others[3]), nullptr);
  EXPECT_EQ(alive, 8) << "a holder of the object keeps it";
  kept.reset();
  EXPECT_EQ(alive, 7);
  for (HANDLE other : others) {
    if (other != others[3]) {
      EXPECT_EQ(qx::LookupHandleAs<Counted>(other).get(), qx::LookupHandle(other).get());
    }
  }
  for (HANDLE other : others) {
    if (other != others[3]) CloseHandle(other);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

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

// Another thread's lookups stand only until a close anywhere: a thread
// that found a handle a moment ago is refused it once any thread closed
// it, though its object lives on with another holder, and finds the
// handles made after it as their own.
TEST(HandleTable, AHandleClosedOnOneThreadIsRefusedAtOnceOnAnother) {
  int alive = 0;
  std::atomic<int> step{0};
  std::atomic<bool> refused{false}, othersFound{true};
  auto held = std::make_shared<Counted>(&alive);
  HANDLE handle = qx::NewHandle(held);
  HANDLE later = nullptr;
  std::thread finder([&] {
    for (int i = 0; i < 100; ++i) othersFound = othersFound && qx::LookupHandle(handle) != nullptr;
    step = 1;
    while (step != 2) std::this_thread::yield();
    refused = qx::LookupHandle(handle) == nullptr;
    othersFound = othersFound && qx::LookupHandle(later) != nullptr;
    step = 3;
  });
  while (step != 1) std::this_thread::yield();
  ASSERT_TRUE(CloseHandle(handle));
  later = qx::NewHandle(std::make_shared<Counted>(&alive));
  step = 2;
  finder.join();
  EXPECT_TRUE(refused) << "the finder's recent lookup outlived the close";
  EXPECT_TRUE(othersFound);
  EXPECT_EQ(alive, 2);
  held.reset();
  CloseHandle(later);
  EXPECT_EQ(alive, 0);
}

// A thread's destructors that run after its lookups' cache is gone (the
// main thread's static ones at exit, which close the client's queues and
// notifications) still find and close handles, and the cache is not written
// once destroyed: the weak references it held were released a second time,
// into freed memory (a crash at exit, under load).
struct LateCloser {
  int* alive = nullptr;
  HANDLE closed = nullptr;
  HANDLE sharing = nullptr;  // one of the closed handle's slot
  bool* whole = nullptr;
  ~LateCloser() {
    if (!alive) return;
    CloseHandle(closed);
    const bool found = qx::LookupHandleAs<Counted>(sharing) != nullptr;
    CloseHandle(sharing);
    *whole = found && *alive == 0;
  }
};

TEST(HandleTable, LookupsFromAThreadsLastDestructorsFindTheirHandles) {
  int alive = 0;
  bool whole = false;
  std::thread([&] {
    // Made before the lookups' cache, so destroyed after it.
    thread_local LateCloser closer;
    HANDLE closed = qx::NewHandle(std::make_shared<Counted>(&alive));
    HANDLE sharing = qx::NewHandle(std::make_shared<Counted>(&alive));
    auto slot = [](HANDLE handle) { return reinterpret_cast<uintptr_t>(handle) >> 2 & 3; };
    while (slot(sharing) != slot(closed)) {
      CloseHandle(sharing);
      sharing = qx::NewHandle(std::make_shared<Counted>(&alive));
    }
    EXPECT_NE(qx::LookupHandle(sharing), nullptr);
    EXPECT_NE(qx::LookupHandle(closed), nullptr);
    closer.closed = closed;
    closer.sharing = sharing;
    closer.whole = &whole;
    closer.alive = &alive;
  }).join();
  EXPECT_TRUE(whole) << "a late lookup missed its handle or kept an object alive";
  EXPECT_EQ(alive, 0);
}

}  // namespace

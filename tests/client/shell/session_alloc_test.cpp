// A per-session allocation that fails lowers the session count instead of
// failing the start. The session table's allocation seam makes the
// allocation of a chosen session record fail; nothing else in the process
// is touched (the sanitizers keep their own allocator).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "client/runtime/session.h"

namespace {

// Counts down the session-record allocations; the one that finds it at 0
// fails. Negative: nothing fails.
std::atomic<int> g_failRecord{-1};

void* Allocate_record(size_t size) {
  if (g_failRecord.load() >= 0 && g_failRecord-- == 0) return nullptr;
  return calloc(1, size);
}

class SessionAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_session_runtime();
    Set_session_record_allocator_for_test(Allocate_record);
  }
  void TearDown() override {
    g_failRecord = -1;
    Set_session_record_allocator_for_test(nullptr);
    Reset_session_runtime();
  }
};

TEST_F(SessionAllocationTest, AFailedRecordLowersTheSessionCount) {
  for (int failing = 0; failing < kMaxSessions; ++failing) {
    Reset_session_runtime();
    g_failRecord = failing;
    Alloc_session_records();
    g_failRecord = -1;
    EXPECT_EQ(g_nSessionCount, failing);
    for (int session = 0; session < kMaxSessions; ++session)
      EXPECT_EQ(Get_session_record(session) != nullptr, session < failing) << failing << "/" << session;
  }
}

TEST_F(SessionAllocationTest, EveryRecordIsMadeWhenNothingFails) {
  Alloc_session_records();
  EXPECT_EQ(g_nSessionCount, kMaxSessions);
  EXPECT_NE(Get_session_record(kMaxSessions - 1), nullptr);
}

}  // namespace

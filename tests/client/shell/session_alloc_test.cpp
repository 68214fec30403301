// A per-session allocation that fails lowers the session count instead of
// failing the start. The binary interposes calloc so that the allocation of
// a chosen session record fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "client/shell/session.h"

extern "C" void* __libc_calloc(size_t count, size_t size);

namespace {
// Counts down the session-record allocations; the one that finds it at 0
// fails. Negative: nothing fails.
std::atomic<int> g_failRecord{-1};
}  // namespace

extern "C" void* calloc(size_t count, size_t size) {
  if (count * size == sizeof(SessionRecord) && g_failRecord.load() >= 0 && g_failRecord-- == 0)
    return nullptr;
  return __libc_calloc(count, size);
}

namespace {

class SessionAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset_session_runtime(); }
  void TearDown() override {
    g_failRecord = -1;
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

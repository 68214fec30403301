/*
 * Checks the table of session records and the runtime globals beside it. The fixture resets the
 * runtime before and after each test, because the records, counters and translation table are
 * global and a value left by one test would reach the next. A test allocates the records itself
 * before it looks one up.
 */
#include "client/runtime/session.h"

#include <gtest/gtest.h>

namespace {

class SessionTableTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset_session_runtime(); }
  void TearDown() override { Reset_session_runtime(); }
};

TEST_F(SessionTableTest, RecordsAreZeroedExceptTheirIndex) {
  Alloc_session_records();
  for (int session = 0; session < kMaxSessions; ++session) {
    SessionRecord* record = Get_session_record(session);
    ASSERT_NE(nullptr, record) << session;
    EXPECT_EQ(session, record->index);
    EXPECT_EQ(EMULATION_NONE, record->type);
    EXPECT_EQ(nullptr, record->host_cells);
    EXPECT_EQ(0, record->last_send_time);
  }
}

TEST_F(SessionTableTest, NumbersOutsideTheTableHaveNoRecord) {
  Alloc_session_records();
  EXPECT_EQ(nullptr, Get_session_record(-1));
  EXPECT_EQ(nullptr, Get_session_record(kMaxSessions));
  // The lookup is bounded by this count and not by kMaxSessions: with 2, record 1 is still found
  // and record 2 is not, though it was allocated above.
  g_nSessionCount = 2;  // as after a failed allocation
  EXPECT_NE(nullptr, Get_session_record(1));
  EXPECT_EQ(nullptr, Get_session_record(2));
  Free_session_records();
  EXPECT_EQ(nullptr, Get_session_record(0));
}

TEST_F(SessionTableTest, ResetPutsTheRuntimeBack) {
  Alloc_session_records();
  g_nActiveSession = 3;
  g_bDisplayUpdateRequested = 1;
  g_dw5250UpdateDeadline = 1234;
  g_abBaseE2A[0xC1] = 0x41;
  Reset_session_runtime();
  EXPECT_EQ(nullptr, g_pSessions[0]);
  EXPECT_EQ(0, g_nActiveSession);
  EXPECT_EQ(kMaxSessions, g_nSessionCount);
  EXPECT_EQ(0, g_bDisplayUpdateRequested);
  EXPECT_EQ(0u, g_dw5250UpdateDeadline);
  // After a reset the entry holds its own index again, 0xC1, and not the 0x41 stored above.
  EXPECT_EQ(0xC1, g_abBaseE2A[0xC1]);
}

TEST(EmulationType, TheFiveBlockIsTestedAsOne) {
  EXPECT_TRUE(Is_5250_emulation(EMULATION_5250));
  EXPECT_TRUE(Is_5250_emulation(EMULATION_5250_FAMILY));
  EXPECT_FALSE(Is_5250_emulation(EMULATION_3270));
  EXPECT_FALSE(Is_5250_emulation(EMULATION_VTHP));
}

}  // namespace

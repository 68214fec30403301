// The time-outs on the manual clock, and the device volume and key-click
// values the client changes and puts back.
#include <gtest/gtest.h>

#include <string>

#include "client/config/terminal_config.h"
#include "client/net/telnet_session.h"
#include "client/runtime/activity.h"
#include "client/shell/device_settings.h"
#include "client/runtime/helpers.h"
#include "client/shell/idle.h"
#include "client/runtime/keyboard_switches.h"
#include "client/shell/timeouts.h"
#include "client/runtime/volume_restore.h"
#include "client/runtime/volume_state.h"
#include "tests/client/shell/runtime_fixture.h"

namespace qx::test {
namespace {

constexpr int64_t kStartMs = 1700000000000LL;

// Each test starts with zeroed volume state, one VT220 session and the clock standing at kStartMs.
// Time moves only when a test advances it, so limits can be checked to the exact second.
class TimeoutsTest : public RuntimeScreenTest {
 protected:
  void SetUp() override {
    RuntimeScreenTest::SetUp();
    qx::time::UseManualClock(kStartMs);
    Reset_timeouts();
    g_VolumeState = {};
    StartSession(EMULATION_VTHP, kTerminalTypeVt220);
    // Takes away the messages the session start posted, so tests see only their own.
    Posted();
  }
  void TearDown() override {
    // Saved volume values left behind would otherwise be put back by a later test's restore.
    Reset_timeouts();
    g_VolumeState = {};
    qx::time::UseRealClock();
    RuntimeScreenTest::TearDown();
  }

  // Checks every 30 seconds (no sleep is seen) up to `seconds` later.
  void Pass(int seconds) {
    // The steps stay at 30 seconds because a gap of a minute between two checks counts as a sleep.
    // Pass(299) makes nine steps of 30 and one of 29, so the last check falls exactly on the asked
    // second.
    for (int done = 0; done < seconds;) {
      const int step = seconds - done < 30 ? seconds - done : 30;
      qx::time::AdvanceManualClock(static_cast<uint64_t>(step) * 1000);
      done += step;
      Check_timeouts(0);
    }
  }
  bool Connected() { return Get_telnet_session(0)->connect_state == kTelnetConnected; }
  std::string Status() { return Get_telnet_session(0)->status_text; }
  // Posted() hands over the waiting messages and empties the list, so each call here sees only
  // what was posted since the one before.
  bool Was_posted(UINT message) {
    for (const auto& posted : Posted())
      if (posted.first == message) return true;
    return false;
  }

  DWORD Volume_value(const char16_t* name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xDEAD;
    // 0xDEAD stays in place when the value is missing, so a failed read can't pass for a stored 0.
    DWORD value = 0xDEAD, kind = 0, size = sizeof value;
    RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (type) *type = kind;
    return value;
  }
  void Set_volume_value(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper, which must return void for it; the calling test
    // goes on.
    ASSERT_EQ(Open_volume_key(&key), ERROR_SUCCESS);
    Write_dword_value(key, name, value);
    RegCloseKey(key);
  }
};

TEST_F(TimeoutsTest, InactivityClosesTheSessionsAtTheTimeOutAndKeepsRunning) {
  g_pSettings->InactivityTimeout = 300;
  // The first check after the reset sets the stamp that later checks measure their gap from.
  Check_timeouts(0);
  Note_activity(3);
  Pass(299);
  EXPECT_TRUE(Connected()) << "299 seconds";
  Pass(1);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(Status(), "Connection closed: Inactivity timeout.");
  EXPECT_FALSE(Was_posted(WM_SABLIROX_TERMINATE));
}

TEST_F(TimeoutsTest, AClockSetBackStartsTheStampsAgainAndFiresNothing) {
  g_pSettings->InactivityTimeout = 300;
  Check_timeouts(0);
  Note_activity(3);
  Pass(200);
  // The clock now stands an hour before the start, so the key stamp lies 3600 seconds ahead and
  // the last check 3800.
  qx::time::UseManualClock(kStartMs - 3600 * 1000);
  Check_timeouts(0);
  EXPECT_TRUE(Connected());
  int64_t now = 0;
  Get_unix_time(&now);
  EXPECT_EQ(g_ActivityStamps.lastKey, now);
  EXPECT_EQ(g_ActivityStamps.lastCheck, now);
  // The 200 seconds before the change no longer count: the full 300 run again from the new stamp.
  Pass(299);
  EXPECT_TRUE(Connected()) << "measured from the reset";
  Pass(1);
  EXPECT_FALSE(Connected());
}

TEST_F(TimeoutsTest, AGapOfAMinuteIsASleep) {
  struct Case {
    int32_t sleepTimeout;
    bool closes;
  } cases[] = {{60, true}, {120, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sleepTimeout);
    Reset_timeouts();
    // An earlier case may have closed the session, so each case connects it again.
    Get_telnet_session(0)->connect_state = kTelnetConnected;
    g_dwWakeFlag = 0;
    g_bReconnectCheckRequested = 0;
    g_pSettings->SleepTimeout = c.sleepTimeout;
    Check_timeouts(0);
    // One jump without checks between, unlike Pass. The 61 seconds exceed a time-out of 60 but not
    // 120, and 0 turns closing off; the wake flags are set in all three cases.
    qx::time::AdvanceManualClock(61 * 1000);
    Check_timeouts(0);
    EXPECT_EQ(g_dwWakeFlag, 1u);
    EXPECT_EQ(g_bReconnectCheckRequested, 1);
    EXPECT_EQ(g_bReconnectCheckReason, 2);
    int64_t now = 0;
    Get_unix_time(&now);
    EXPECT_EQ(g_ActivityStamps.wakeUp, now);
    EXPECT_EQ(Connected(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(Status(), "Connection closed: Sleep timeout.");
    }
  }
}

TEST_F(TimeoutsTest, NoConnectionShutsDownAfterItsTimeAndAgainLater) {
  Get_telnet_session(0)->connect_state = kTelnetNotConnected;
  g_pSettings->NoConnectionTimeout = 30;
  Check_timeouts(0);
  EXPECT_FALSE(Was_posted(WM_SABLIROX_TERMINATE));
  Pass(29);
  EXPECT_FALSE(Was_posted(WM_SABLIROX_TERMINATE));
  Pass(1);
  EXPECT_TRUE(Was_posted(WM_SABLIROX_TERMINATE));
  // The previous message has been taken already, so this one must come from a new check, at 31
  // seconds.
  Pass(1);
  EXPECT_TRUE(Was_posted(WM_SABLIROX_TERMINATE)) << "the start is kept";
}

TEST_F(TimeoutsTest, ExitOnInactivityWithAndWithoutAMemoryThreshold) {
  struct Case {
    BYTE threshold;
    UINT posted;  // 0: none
    bool closes;
  } cases[] = {{0, WM_SABLIROX_TERMINATE, true}, {1, 2022, true}, {101, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    Reset_timeouts();
    Get_telnet_session(0)->connect_state = kTelnetConnected;
    g_pSettings->ExitInactivityTimeout = 60;
    g_pSettings->ExitMemoryThreshold = c.threshold;
    Check_timeouts(0);
    Note_activity(3);
    Pass(60);
    // Kept in a variable because a second Posted() call would return an empty list.
    const auto posted = Posted();
    EXPECT_EQ(!posted.empty() && posted.back().first == c.posted, c.posted != 0);
    if (!c.posted) {
      EXPECT_TRUE(posted.empty());
    }
    EXPECT_EQ(Connected(), !c.closes);
  }
}

TEST_F(TimeoutsTest, VolumeLevels) {
  // Levels 1 to 6 are steps of 0x3333 in each 16-bit half: 0x6666 is two steps above 0, hence
  // level 3. Level 9 is held to 6.
  Set_volume_value(u"Volume", 0x66666666);
  Set_volume_value(u"Mute", 0x4);
  EXPECT_EQ(Get_volume_level(), 3);
  EXPECT_EQ(Set_volume_level(0), 0);
  EXPECT_EQ(Volume_value(u"Volume"), 0x66666666u) << "level 0 does nothing";
  struct Case {
    int level;
    DWORD value;
    int read;
  } cases[] = {{1, 0, 1}, {2, 0x33333333, 2}, {6, 0xFFFFFFFF, 6}, {9, 0xFFFFFFFF, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(Set_volume_level(c.level), 0);
    EXPECT_EQ(Volume_value(u"Volume"), c.value);
    EXPECT_EQ(Volume_value(u"Mute"), 0x6u) << "the saved mute with bit 2";
    EXPECT_EQ(Get_volume_level(), c.read);
  }
  DWORD device = 0;
  waveOutGetVolume(nullptr, &device);
  EXPECT_EQ(device, 0xFFFFFFFFu) << "the wave output follows";
  // Four levels were written since, yet the values from before the first come back, so later
  // changes must not overwrite what was saved.
  Restore_volume_settings();
  EXPECT_EQ(Volume_value(u"Volume"), 0x66666666u);
  EXPECT_EQ(Volume_value(u"Mute"), 0x4u);
  waveOutSetVolume(nullptr, 0xFFFFFFFF);
}

TEST_F(TimeoutsTest, AVolumeValueOfAnotherTypeIsNotRead) {
  HKEY key = nullptr;
  ASSERT_EQ(Open_volume_key(&key), ERROR_SUCCESS);
  // Ten bytes are four UTF-16 characters and the terminator.
  RegSetValueExW(key, u"Volume", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"loud"), 10);
  RegCloseKey(key);
  EXPECT_EQ(Get_volume_level(), 0);
  EXPECT_EQ(Set_volume_level(2), 0);
  EXPECT_EQ(g_VolumeState.volume.saved, 0) << "nothing saved to put back";
  Restore_volume_settings();
  // With no number saved, the restore leaves level 2's value standing.
  EXPECT_EQ(Volume_value(u"Volume"), 0x33333333u);
}

TEST_F(TimeoutsTest, KeyClicksAreSetAndPutBack) {
  // The two values start out different, so the restore must keep them apart.
  Set_volume_value(u"Key", 0);
  Set_volume_value(u"Screen", 1);
  Set_click_sounds(10);
  EXPECT_EQ(Volume_value(u"Key"), 0x10002u);
  EXPECT_EQ(Volume_value(u"Screen"), 0x10002u);
  // The 7 is a marker: a second write of the click value would replace it.
  Set_volume_value(u"Key", 7);
  Set_click_sounds(10);
  EXPECT_EQ(Volume_value(u"Key"), 7u) << "already on: nothing written";
  Set_click_sounds(0);
  EXPECT_EQ(Volume_value(u"Key"), 0u);
  Restore_volume_settings();
  EXPECT_EQ(Volume_value(u"Key"), 0u);
  EXPECT_EQ(Volume_value(u"Screen"), 1u);
}

}  // namespace
}  // namespace qx::test

// The client's command keys and panning keys on a shown session.
#include <gtest/gtest.h>

#include <string>

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "client/emulation/screen5250.h"
#include "client/shell/command_key_check.h"
#include "client/shell/command_keys.h"
#include "client/shell/device_settings.h"
#include "client/shell/idle.h"
#include "shared/log/logging.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/view_access.h"
#include "client/runtime/sounds.h"
#include "client/shell/view_window.h"
#include "platform/ui/messagebox.h"
#include "tests/client/shell/runtime_fixture.h"

namespace qx::test {
namespace {

// Command keys change process-wide values such as the log level, active session, volume, display
// and clipboard. The fixture therefore resets them around each test, so that the order of tests
// does not matter.
class CommandKeysTest : public RuntimeScreenTest {
 protected:
  void SetUp() override {
    RuntimeScreenTest::SetUp();
    qx::ui::ResetMessageBoxes();
    qx::window::ResetDisplaySettingsForTest();
    qx::devices::ResetWaveForTest();
    qx::devices::UseWaveModel(true);
    Set_beep_volume_level(-1);
    // Kept because the log level key changes the global configuration; TearDown puts this level
    // back and passes the other log options through as they stand.
    savedLevel_ = g_logConfig.level;
  }
  void TearDown() override {
    Set_log_options(savedLevel_, g_logConfig.filter, g_logConfig.fileName, g_logConfig.maxSize,
                    g_logConfig.backups);
    // Tones may still be playing when a test ends. They are given time to finish before the wave
    // state they use is reset.
    Wait_for_tones(10000);
    qx::devices::ResetWaveForTest();
    qx::window::ResetDisplaySettingsForTest();
    qx::window::SetClipboardTextForTest(u"");
    qx::ui::ResetMessageBoxes();
    g_nHighestSession = 0;
    g_nActiveSession = 0;
    Set_beep_volume_level(-1);
    RuntimeScreenTest::TearDown();
  }
  DWORD savedLevel_ = 0;
};

TEST_F(CommandKeysTest, TheLogLevelKeyCyclesFromOffThroughFiveToZeroAndOff) {
  Set_log_options(kLogOff, g_logConfig.filter, g_logConfig.fileName, g_logConfig.maxSize, g_logConfig.backups);
  // Starting from off, the key goes to 5, counts down to 0, turns logging off and begins again at
  // 5. Off is thus a step of its own after 0.
  const DWORD expected[] = {5, 4, 3, 2, 1, 0, kLogOff, 5};
  for (DWORD level : expected) {
    EXPECT_EQ(Process_command_key(0x1500), 1);
    EXPECT_EQ(g_logConfig.level, level);
  }
  // Logging stands at 5 after the loop, so one press of the other key must give 4: both keys walk
  // the same cycle.
  EXPECT_EQ(Process_command_key(0x3100), 1) << "the second log level key";
  EXPECT_EQ(g_logConfig.level, 4u);
}

TEST_F(CommandKeysTest, SessionSwitchWrapsAndOneSessionOnlyBeeps) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  g_pSettings->SilentMode = 0;
  Reset_beep_counts();
  // This is the highest session index, not a count, so 0 means a single session. The switch key is
  // still consumed, but it only beeps.
  g_nHighestSession = 0;
  EXPECT_EQ(Process_command_key(0x8300), 1);
  EXPECT_EQ(g_nActiveSession, 0);
  EXPECT_EQ(Error_beep_count(), 1);

  g_nHighestSession = 2;
  struct Step {
    WORD key;
    // With indexes 0 to 2, 0x8200 steps back and 0x8300 steps forward. Back from 0 wraps to 2, and
    // forward from 2 wraps to 0.
    int from, to;
  } steps[] = {{0x8200, 0, 2}, {0x8300, 2, 0}, {0x8300, 0, 1}, {0x8200, 1, 0}};
  for (const Step& step : steps) {
    g_nActiveSession = step.from;
    EXPECT_EQ(Process_command_key(step.key), 1);
    EXPECT_EQ(g_nActiveSession, step.to) << std::hex << step.key << " from " << step.from;
  }
  // The count is still the one from the single-session press, so none of the four switches beeped.
  EXPECT_EQ(Error_beep_count(), 1);
}

TEST_F(CommandKeysTest, PanningKeysMoveByTheVisibleSizeWithinTheHostScreen) {
  StartSession(EMULATION_5250, kTerminalType5250);
  // A wide host screen gives the view columns to pan over. The resize must follow, since the
  // window read below depends on the new width.
  Get_5250_screen(0)->wide = 1;
  Resize_for_session(0);
  g_pSettings->CommandKeySetting88 = 1;
  g_pSettings->GeneralSetting16 = 0;
  g_pSettings->GeneralSetting17 = 0;
  int left = 0, top = 0, columns = 0, rows = 0;
  Get_screen_window(&left, &top, &columns, &rows);
  const int hostColumns = Get_screen_columns(0);
  // Were every column visible, the limit would be zero or less and the positions below would prove
  // nothing.
  if (columns >= hostColumns) GTEST_FAIL() << "the view shows every column";
  // The largest left column that still fills the view. With 132 host columns and 50 visible it
  // would be 82: a step right from 81 stops at 82, and a step left from there lands on 32.
  const int limit = hostColumns - columns;
  // From an origin near the right edge a step right stops at the edge.
  Set_view_origin(0, limit - 1);
  EXPECT_EQ(Process_command_key(kKeyPanRight), 1);
  // Panning by key also switches pan mode on, which is why the toggle key further down turns it
  // off.
  EXPECT_EQ(g_bPanMode, 1);
  Get_screen_window(&left, nullptr, nullptr, nullptr);
  EXPECT_EQ(left, limit);
  EXPECT_EQ(Process_command_key(kKeyPanLeft), 1);
  Get_screen_window(&left, nullptr, nullptr, nullptr);
  // If the view is wider than the remaining distance, the step left stops at column 0 instead of
  // going negative.
  EXPECT_EQ(left, limit - columns > 0 ? limit - columns : 0);
  // A configured step limits the move.
  g_pSettings->GeneralSetting17 = 3;
  Set_view_origin(0, 0);
  EXPECT_EQ(Process_command_key(kKeyPanRight), 1);
  Get_screen_window(&left, nullptr, nullptr, nullptr);
  EXPECT_EQ(left, 3);
  EXPECT_EQ(Process_command_key(kKeyPanToggle), 1);
  EXPECT_EQ(g_bPanMode, 0) << "the pan key toggles pan mode off again";
  g_pSettings->CommandKeySetting88 = 0;
  g_bPanMode = 0;
  // With panning disabled the key still returns 1, so it is consumed without changing the mode.
  EXPECT_EQ(Process_command_key(kKeyPanToggle), 1);
  EXPECT_EQ(g_bPanMode, 0) << "panning keys not enabled";
}

TEST_F(CommandKeysTest, ThePastedClipboardIsAScan) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  Reset_key_queue();
  // Empties the queue into one string, so a scan split over several entries would still compare
  // equal. A count of zero or less ends the loop, which otherwise might not end on an entry that
  // yields no bytes.
  auto queued = [] {
    std::string scans;
    while (Key_queue_not_empty()) {
      BYTE buffer[8192];
      const int count = Take_queued_key_bytes(buffer, sizeof buffer);
      scans.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count > 0 ? count : 0));
      if (count <= 0) break;
    }
    return scans;
  };
  struct Case {
    std::u16string clipboard;
    // The final line break is dropped, whether CR LF or LF alone, while the one inside "A\r\nB"
    // stays. A long text is cut to 4000 characters, and an empty result queues nothing.
    std::string scanned;
  } cases[] = {
      {u"ABC\r\n", "ABC"},
      {u"", ""},
      {u"\r\n", ""},
      {u"A\r\nB\n", "A\r\nB"},
      {std::u16string(5000, u'x'), std::string(4000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scanned.size());
    qx::window::SetClipboardTextForTest(c.clipboard);
    EXPECT_EQ(Process_command_key(0xB291), 1);
    EXPECT_EQ(queued(), c.scanned);
  }
}

TEST_F(CommandKeysTest, RotationTurnsByQuartersAndFallsBackToPaperOrientation) {
  qx::window::AllowDisplayTurning(true);
  const int turns[] = {90, 180, 270, 0};
  for (int degrees : turns) {
    EXPECT_EQ(Process_command_key(0xB206), 1);
    EXPECT_EQ(qx::window::DisplayRotation(), degrees);
  }
  // Discards the requests of the four turns above, so the next take holds only what the fallback
  // asked for.
  qx::window::TakeDisplaySettingsRequests();
  // When the rotation cannot be queried, the key alternates between landscape and portrait, and
  // the request marks the orientation field alone as set.
  qx::window::RefuseDisplayOrientationQuery(true);
  EXPECT_EQ(Process_command_key(0xB206), 1);
  std::vector<DEVMODEW> requests = qx::window::TakeDisplaySettingsRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].dmFields, static_cast<DWORD>(DM_ORIENTATION));
  EXPECT_EQ(requests[0].dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(Process_command_key(0xB206), 1);
  requests = qx::window::TakeDisplaySettingsRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].dmOrientation, DMORIENT_PORTRAIT);
}

TEST_F(CommandKeysTest, VolumeAndScannerSoundKeys) {
  g_pSettings->SilentMode = 0;
  g_pSettings->MessageBeepBytes[0] = 0;
  Reset_beep_counts();
  EXPECT_EQ(Process_command_key(0xB230), 1);
  // The key counts as handled even when there is no level to change, but no beep is sounded.
  EXPECT_EQ(Message_beep_count(), 0) << "no volume to read: nothing";
  Set_volume_level(3);
  EXPECT_EQ(Process_command_key(0xB230), 1);
  EXPECT_EQ(Get_volume_level(), 4);
  EXPECT_EQ(Process_command_key(0xB231), 1);
  EXPECT_EQ(Process_command_key(0xB231), 1);
  EXPECT_EQ(Get_volume_level(), 2);
  // One beep for each change: 3 to 4, 4 to 3 and 3 to 2.
  EXPECT_EQ(Message_beep_count(), 3);

  struct Step {
    WORD key;
    // From no level (-1) the up key goes straight to 5, and a second press stays there because 5
    // is the top. The down key then gives 4 and 3.
    int level;
  } steps[] = {{0xB232, 5}, {0xB232, 5}, {0xB233, 4}, {0xB233, 3}};
  for (const Step& step : steps) {
    EXPECT_EQ(Process_command_key(step.key), 1);
    EXPECT_EQ(Beep_volume_level(), step.level);
  }
  Set_beep_volume_level(-1);
  EXPECT_EQ(Process_command_key(0xB233), 1);
  EXPECT_EQ(Beep_volume_level(), 0) << "from none, down is the lowest";
  // The beep level is 0 at this point while the tone volume reads 7, so the two values must not be
  // taken for each other.
  EXPECT_EQ(Configured_tone_volume(), 7);
}

// Silent mode limits the click key: clicks can be turned off under it but not on. Two presses in
// silent mode therefore both end at 0 instead of toggling.
TEST_F(CommandKeysTest, SilentModeAndKeyClicks) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  g_pSettings->SilentMode = 0;
  g_pSettings->KeyClick = 0;
  EXPECT_EQ(Process_command_key(0x2500), 1);
  EXPECT_EQ(g_pSettings->KeyClick, 1);
  EXPECT_EQ(Process_command_key(0x1000), 1);
  EXPECT_EQ(g_pSettings->SilentMode, 1);
  EXPECT_EQ(Process_command_key(0x2500), 1);
  EXPECT_EQ(g_pSettings->KeyClick, 0) << "clicks were on: off";
  EXPECT_EQ(Process_command_key(0x2500), 1);
  EXPECT_EQ(g_pSettings->KeyClick, 0) << "silent: clicks stay off";
  EXPECT_EQ(Process_command_key(0x1000), 1);
  EXPECT_EQ(g_pSettings->SilentMode, 0);
}

TEST_F(CommandKeysTest, TheExitKeyAsksAndOtherKeysGoOn) {
  g_pSettings->ExitKey = 0x3F00;
  // The answer has to be queued before the key is pressed, because the message box is asked and
  // answered inside the call.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Process_command_key(0x3F00), 1);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Exit emulation?");
  EXPECT_EQ(boxes[0].caption, u"Program Exit Key");
  // Answering no still returns 1: the key has been dealt with, and no exit command is posted.
  EXPECT_TRUE(Posted().empty());
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Process_command_key(0x3F00), 1);
  auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, static_cast<UINT>(WM_COMMAND));
  // Exit is not carried out inside the key handler; it is posted as a menu command and happens
  // when the message loop reaches it.
  EXPECT_EQ(posted[0].second, 40027u);
  g_pSettings->ExitKey = 0;

  // These keys all post the same command. Posted is read after each press and hands over only what
  // is new, so exactly one message per key is expected.
  const WORD keyboardKeys[][2] = {{0xB210, 2}, {0xB211, 1}, {0xB212, 0}};
  for (const auto& key : keyboardKeys) {
    EXPECT_EQ(Process_command_key(key[0]), 1);
    posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].second, 40136u);
  }
  // A result of 0 tells the caller that the key was not consumed and is still to be handled, as an
  // ordinary typed letter must be.
  EXPECT_EQ(Process_command_key(0x1234), 0) << "not a command key";
  EXPECT_EQ(Process_command_key('A'), 0);
}

}  // namespace
}  // namespace qx::test

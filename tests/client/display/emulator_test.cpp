// The emulator objects: the on-screen keyboard file for each keyboard mode
// and emulation, what the main window is told on a session switch, the
// disconnect, the display characters, and the idle operation's timing log.
#include <gtest/gtest.h>

#include <string>

#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/translation_tables.h"
#include "client/net/network_log_settings.h"
#include "client/net/telnet_session.h"
#include "client/shell/app.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/key_queue.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/keyboard_mode.h"
#include "client/runtime/message_file.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

using qx::test::HostViewTest;

// Shares EMULATION_VTHP with the VT220, so the emulation alone can't tell EmHP.KBB from EmVT.KBB.
constexpr int kTerminalTypeHp = 18;

// The emulators read their install folder and keyboard mode from globals, so the fixture sets the
// folder before each test and puts both back afterwards. Its two helpers take keyboard messages
// out of the test window's queue, which makes each count cover only what was posted since the last
// look.
class EmulatorTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    savedInstallDir_ = g_pszInstallDir;
    // The global now points into this fixture object, so TearDown has to restore the old pointer
    // before the object goes away.
    g_pszInstallDir = installDir_;
  }
  void TearDown() override {
    g_pszInstallDir = savedInstallDir_;
    // Tests change the mode freely and leave it changed; the next one relies on starting in
    // emulation mode.
    g_nKeyboardMode = kKeyboardModeEmulation;
    HostViewTest::TearDown();
  }
  // The keyboard messages posted to the test window: the sessions they name.
  std::vector<WPARAM> Posted(UINT message) {
    // The same message as lower and upper bound takes out that message alone. Since the messages
    // are removed, a second call returns only later ones, in the order they were posted.
    std::vector<WPARAM> posted;
    MSG m;
    while (PeekMessageW(&m, window_, message, message, PM_REMOVE)) posted.push_back(m.wParam);
    return posted;
  }
  // Empties the queue of the keyboard messages without looking at them. The filter is an inclusive
  // range, so it depends on kMsgKeyboardTitle not being greater than kMsgKeyboardReload.
  void Drop_posted() {
    MSG m;
    while (PeekMessageW(&m, window_, kMsgKeyboardTitle, kMsgKeyboardReload, PM_REMOVE)) {
    }
  }

  WCHAR installDir_[32] = u"\\Program Files\\Sablirox";
  WCHAR* savedInstallDir_ = nullptr;
};

// The mode is decided before the emulation: the first row has a 5250 session, yet numeric mode
// gives EmNum.KBB and not Em5250.KBB. Only in emulation mode does the session pick the file.
TEST_F(EmulatorTest, TheKeyboardFileSuitsTheModeAndTheEmulation) {
  struct Case {
    int mode;
    DWORD emulation;
    int terminalType;
    const char16_t* file;
    const char16_t* description;
  } cases[] = {
      {kKeyboardModeNumeric, EMULATION_5250, qx::test::kTerminalType5250, u"EmNum.KBB", u"Numeric"},
      {kKeyboardModeInputPanel, EMULATION_3270, qx::test::kTerminalType3270, nullptr, u""},
      {kKeyboardModeEmulation, EMULATION_NONE, 0, u"EmNONE.KBB", u"Default"},
      {kKeyboardModeEmulation, EMULATION_5250, qx::test::kTerminalType5250, u"Em5250.KBB", u"Telnet 5250"},
      {kKeyboardModeEmulation, EMULATION_3270, qx::test::kTerminalType3270, u"Em3270.KBB", u"Telnet 3270"},
      {kKeyboardModeEmulation, EMULATION_VTHP, qx::test::kTerminalTypeVt220, u"EmVT.KBB", u"Telnet VT"},
      {kKeyboardModeEmulation, EMULATION_VTHP, kTerminalTypeHp, u"EmHP.KBB", u"Telnet HP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.description, c.description + std::char_traits<char16_t>::length(c.description)));
    if (c.emulation != EMULATION_NONE) StartSession(c.emulation, c.terminalType);
    if (c.terminalType == kTerminalTypeHp) qx::test::Set_vt_terminal_class(0, 0);
    // Session, terminal class and mode are all in place before the emulator is built, because
    // nothing between its construction and the checks tells it to look at them again.
    g_nKeyboardMode = c.mode;
    CETNEmulator emulator(window_, 0);
    // A null file stands for a wholly empty path, not for the bare install folder.
    const std::u16string path = c.file ? u"\\Program Files\\Sablirox\\" + std::u16string(c.file) : u"";
    EXPECT_EQ(std::u16string(emulator.KeyboardPath()), path);
    EXPECT_EQ(std::u16string(emulator.KeyboardDescription()), c.description);
    // The active session's object hands the file to the main window.
    const auto posted = Posted(kMsgKeyboardTitle);
    // One title message is due in every row, including the input panel row whose path and
    // description are empty.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], 0u);
    emulator.LoadKeyboardFile(1);
    EXPECT_EQ(Posted(kMsgKeyboardReload).size(), 1u);
    // The row without emulation started no session, so it has none to close; the others close
    // theirs so that the next row starts afresh.
    if (c.emulation != EMULATION_NONE) Close_session_emulation(0);
  }
}

TEST_F(EmulatorTest, ASessionSwitchTellsTheMainWindowTwiceAboutTheNewSession) {
  CETNEmulator first(window_, 0);
  CETNEmulator second(window_, 1);
  // Building an emulator can post a title message of its own, which would spoil the counts below.
  Drop_posted();
  first.SetActive(1);
  second.SetActive(0);
  first.SetActive(0);
  // Both messages come from first.SetActive(1); the two deactivations add none. Counting here also
  // empties the queue for the next step.
  EXPECT_TRUE(Posted(kMsgKeyboardTitle).size() == 2u) << "first's activation";
  second.SetActive(1);
  EXPECT_EQ(g_nActiveSession, 1);
  EXPECT_EQ(second.IsActive(), 1);
  EXPECT_EQ(first.IsActive(), 0);
  // Both messages carry the second emulator's session number, 1, rather than that of the session
  // being left.
  EXPECT_EQ(Posted(kMsgKeyboardTitle), (std::vector<WPARAM>{1, 1}));
  EXPECT_EQ(std::u16string(second.KeyboardPath()), u"\\Program Files\\Sablirox\\EmNONE.KBB");
  // With the input panel keyboard the strings are empty and still sent.
  g_nKeyboardMode = kKeyboardModeInputPanel;
  // The emulator is already active, but activating it again still works out the strings for the
  // new mode and posts both messages.
  second.SetActive(1);
  EXPECT_EQ(Posted(kMsgKeyboardTitle), (std::vector<WPARAM>{1, 1}));
  EXPECT_EQ(std::u16string(second.KeyboardDescription()), u"");
  EXPECT_EQ(std::u16string(second.KeyboardPath()), u"");
  // Activating the second emulator left the global at 1, while the other tests work on session 0.
  g_nActiveSession = 0;
}

TEST_F(EmulatorTest, DisconnectSetsTheStatusTextAndRedrawsTheActiveSession) {
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  // Cleared first, so that the 1 checked at the end can only come from the disconnect.
  g_bDisplayUpdateRequested = 0;
  EXPECT_EQ(emulator_->Disconnect(1), 0);
  const TelnetSession* telnet = Get_telnet_session(0);
  char expected[80];
  // The expected text is fetched from the message file, so a change of wording doesn't break the
  // test.
  Get_emulator_message(37, 0, expected, sizeof expected, 0, 1);
  EXPECT_STREQ(telnet->status_text, expected);
  // Two empty strings would also compare equal above; this rules that out.
  EXPECT_NE(telnet->status_text[0], 0);
  EXPECT_EQ(telnet->connect_state, kTelnetNotConnected);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_NONE);
  EXPECT_EQ(g_bDisplayUpdateRequested, 1);
}

TEST_F(EmulatorTest, DisplayCharactersAndTheFallbackAttributes) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  g_awVthpDisplayTable[0x7E] = 0x203E;
  EXPECT_EQ(emulator_->ToDisplayChar(0x7E), 0x203E);
  EXPECT_EQ(emulator_->ToDisplayChar(0x2500), 0x2500) << "a character beyond 255 passes";
  // The display table is global, so the changed entry for 0x7E would otherwise outlive this test.
  Reset_display_tables();
  EXPECT_EQ(emulator_->MapAttribute(0x09, 0x47), emulator_->MapAttributeVT(0x09, 0x47));
  Close_session_emulation(0);
  EXPECT_EQ(emulator_->ToDisplayChar(0x7E), 0x7E);
  // With the session closed, MapAttribute no longer goes by the VT mapping and gives the fallback
  // values.
  EXPECT_EQ(emulator_->MapAttribute('p', 0), 0x40001u);
  EXPECT_EQ(emulator_->MapAttribute('a', 0), 7u);
  EXPECT_EQ(emulator_->RequestRedraw(5), 5);
  EXPECT_EQ(g_bDisplayUpdateRequested, 1);
}

// The swap exchanges 10 and 13 only for a 5250 session: with it on, 10 is queued as 13 there but
// stays 10 under 3270. Key 9 shows how the entries differ, as OnKey drops it while OnKeyPointer
// and OnChar queue it.
TEST_F(EmulatorTest, OnScreenKeyboardKeysReachTheQueue) {
  enum Entry { kOnKey, kOnChar, kOnKeyPointer };
  struct Case {
    DWORD emulation;
    int terminalType;
    BYTE swapCrLf;
    Entry entry;
    WORD key;
    WORD queued;  // 0: nothing queued
  } cases[] = {
      {EMULATION_5250, qx::test::kTerminalType5250, 0, kOnKey, 9, 0},
      {EMULATION_5250, qx::test::kTerminalType5250, 0, kOnKey, 'a', 'a'},
      {EMULATION_5250, qx::test::kTerminalType5250, 0, kOnKeyPointer, 9, 9},
      {EMULATION_5250, qx::test::kTerminalType5250, 1, kOnChar, 10, 13},
      {EMULATION_5250, qx::test::kTerminalType5250, 1, kOnChar, 13, 10},
      {EMULATION_5250, qx::test::kTerminalType5250, 0, kOnChar, 10, 10},
      {EMULATION_5250, qx::test::kTerminalType5250, 0, kOnChar, 13, 13},
      {EMULATION_5250, qx::test::kTerminalType5250, 1, kOnChar, 9, 9},
      {EMULATION_3270, qx::test::kTerminalType3270, 1, kOnChar, 10, 10},
      {EMULATION_3270, qx::test::kTerminalType3270, 1, kOnChar, 13, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "emulation " << c.emulation << " swap " << int(c.swapCrLf) << " entry "
                                    << c.entry << " key " << c.key);
    StartSession(c.emulation, c.terminalType);
    g_pSettings->SwapCrLfKeys = c.swapCrLf;
    Discard_queued_keys();
    switch (c.entry) {
      case kOnKey:
        EXPECT_EQ(emulator_->OnKey(c.key), 0);
        break;
      case kOnChar:
        EXPECT_EQ(emulator_->OnChar(c.key), 0);
        break;
      case kOnKeyPointer:
        EXPECT_EQ(emulator_->OnKeyPointer(&c.key), 0);
        break;
    }
    // Peeking at an empty queue gives 0, which is why 0 in a row can mean that nothing was queued.
    EXPECT_EQ(Peek_queued_key(), c.queued);
    Discard_queued_keys();
    Close_session_emulation(0);
  }
}

// The idle call leaves queued keys alone only while the configuration holds
// them back and the host inhibits input.
TEST_F(EmulatorTest, HeldKeysWaitWhileTheHostInhibitsInput) {
  struct Case {
    BYTE hold;
    BYTE inhibited;
    bool staysQueued;
  } cases[] = {
      {1, 1, true},
      {1, 0, false},
      {0, 1, false},
      {0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hold " << int(c.hold) << " inhibited " << int(c.inhibited));
    StartSession(EMULATION_5250, qx::test::kTerminalType5250);
    g_bNewScreen = 0;
    // With the keyboard unlocked, response_pending alone decides whether input is inhibited, and
    // the assertion below confirms it for each row.
    Get_5250_screen(0)->keyboard_state = kKeyboardUnlocked;
    g_pSettings->hold_keys_while_inhibited = c.hold;
    Get_session_record(0)->response_pending = c.inhibited;
    ASSERT_EQ(Input_is_inhibited(0), c.inhibited);
    Discard_queued_keys();
    ASSERT_EQ(emulator_->OnKey('a'), 0);
    // The key has to be in the queue before the idle call; otherwise an empty queue afterwards
    // would not show that OnIdle took it.
    ASSERT_EQ(Peek_queued_key(), 'a');
    emulator_->OnIdle();
    EXPECT_EQ(Key_queue_not_empty() != 0, c.staysQueued);
    Discard_queued_keys();
    Close_session_emulation(0);
  }
}

// A text for a connected 5250 session whose host has not yet invited input
// again (its keyboard open, the record a text sent still unanswered) would
// be refused whole: held keys wait for the invitation.
TEST_F(EmulatorTest, AHeldTextWaitsForThe5250HostsInvitation) {
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  g_bNewScreen = 0;
  Get_5250_screen(0)->keyboard_state = kKeyboardUnlocked;
  Get_session_record(0)->connect_state = kConnectStateConnected;
  g_pSettings->hold_keys_while_inhibited = 1;
  Get_5250_passthrough(0)->invite_pending = 0;
  // Input is not inhibited here, so the text can only be waiting for the invitation, unlike in the
  // test above.
  ASSERT_EQ(Input_is_inhibited(0), 0);
  Discard_queued_keys();
  ASSERT_EQ(Queue_session_key(0, 'a', kKeyKindText, 0), 1);
  emulator_->OnIdle();
  EXPECT_TRUE(Key_queue_not_empty()) << "the text was taken before the host invited input";
  // Nothing but the invitation changes between the two idle calls, so it alone releases the text.
  Get_5250_passthrough(0)->invite_pending = 1;
  emulator_->OnIdle();
  EXPECT_FALSE(Key_queue_not_empty());
  Discard_queued_keys();
  Close_session_emulation(0);
}

TEST_F(EmulatorTest, SlowIdleCallsAreWrittenToTheNetworkLog) {
  qx::time::UseManualClock(1700000000000LL, 1000);
  Set_network_log_file("\\net.log");
  // The first call gives the next one a time to measure from. The delays are then 1500 and 900
  // milliseconds, and only the first is long enough to be logged.
  emulator_->OnIdle();
  qx::time::AdvanceManualClock(1500);
  emulator_->OnIdle();
  qx::time::AdvanceManualClock(900);
  emulator_->OnIdle();
  // The log file and the manual clock are process-wide settings, so both are undone before the
  // results are checked.
  Clear_network_log_file();
  qx::time::UseRealClock();
  const std::string log = ReadDeviceFile(u"\\net.log");
  EXPECT_NE(log.find("1500 millisecond delay between Idle calls"), std::string::npos) << log;
  EXPECT_EQ(log.find("900 millisecond"), std::string::npos);
}

}  // namespace

// Key, character, stylus and scroll messages of the terminal window and the
// keyboard state behind them: sticky and held modifiers, Caps Lock kept in
// step with a device that follows and with one that never does, the long
// press of a digit, the multi-tap modes and the paths a key takes before it
// is queued for the active session. Keys go in as the device gives them
// (keybd_event), as software posts them, or straight to the window
// procedure; what the session gets is read from the key queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/key_codes.h"
#include "client/display/key_translation.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/emulation/codepage.h"
#include "client/net/host_send.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/script/hot_key_scripts.h"
#include "client/shell/app.h"
#include "client/shell/connect_notices.h"
#include "client/shell/host_keys.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_input.h"
#include "client/runtime/message_line_state.h"
#include "client/shell/screen_text.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/shell/app_modifiers.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/startup.h"
#include "client/shell/wedge_scan_pending.h"
#include "tests/client/shell/key_app_test.h"

namespace qx::test {
// Declared by hand, since its definition's own file includes nothing the two could share. The
// name, namespace and signature must match that definition, or the test no longer links.
void Flush_vt_keys();
}  // namespace qx::test

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The virtual key's code as the active session's key table gives it.
WORD Table_key(WORD key, WORD modifiers) {
  // Asks the same table the client uses, so expected values follow the active session's emulation
  // and are not written into the tests. The result is the value as it is queued, taken from the
  // table entry by Key_delivery_for.
  DWORD entry = 0;
  TranslateVirtualKey(key, modifiers, &entry);
  return Key_delivery_for(entry).value;
}

// Fixture for the key tests. Down, Up and Press give keys as the device does, SendDown and SendUp
// call the window procedure directly, and Taken gives the keys queued since it was last asked.
class KeyMessagesTest : public qx::test::KeyAppTest {
 protected:
  // The keyboard state under test lives in globals, so a latch, queued key, pending scan or
  // disabled flag left by one test would change what the next one gets. A test that sets a further
  // global needs its reset here.
  void ResetRuntime() override {
    qx::test::Reset_app_runtime();
    Reset_key_queue();
    Reset_key_dispatch();
    Reset_key_input();
    Reset_host_keys();
    Reset_caps_lock_driving();
    Drop_pending_wedge_scan();
    Set_monitor_control_mode(0);
    // By reference, so that the array's own entries are cleared and not copies of them.
    for (BYTE& disabled : g_abKeyboardDisabledByScripts) disabled = 0;
    g_bStickyKeys = 0;
    g_bCharFromKeyDown = 0;
    g_bMenuOpened = 0;
    g_dwDeviceStickyKeys = 0;
  }

  // Straight to the terminal window's procedure.
  void SendDown(WORD key) { SendMessageW(terminal_, WM_KEYDOWN, key, 1); }
  // The lParam is that of a real release: repeat count 1, with bit 30 (the key was down before)
  // and bit 31 (it is going up) set.
  void SendUp(WORD key) { SendMessageW(terminal_, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u)); }

  // The modifier word holds latched, held, Caps Lock and mode bits together, so tests that care
  // for one bit mask it.
  WORD Word() const { return app_->ModifierKeys(); }
};

// ---------------------------------------------------------------------------
// Message lines and keys

// A notice of an action done ("1 screen saved in", "Cursor captured at")
// goes with the next key typed, which reaches the session all the same: it
// stood over the screen until its seconds ran out. A modifier alone is no
// key typed yet, and a message that is no such notice stays for its time.
TEST_F(KeyMessagesTest, TheNextKeyTypedTakesANoticeOfAnActionDoneAwayAndGoesOn) {
  // `notice` chooses between a session notice and a plain message; `goes` says whether the line
  // must be gone after the key. The last row differs from the first just in the kind of message,
  // so a change that clears messages of both kinds fails there.
  const struct {
    const char* name;
    bool notice;
    BYTE key;
    bool goes;
  } cases[] = {
      {"a notice, then a letter", true, 'A', true},
      {"a notice, then F5", true, VK_F5, true},
      {"a notice, then Shift alone", true, VK_SHIFT, false},
      {"a held message, then a letter", false, 'A', false},
  };
  for (const auto& c : cases) {
    Clear_message_lines();
    if (c.notice) Show_session_notice(g_nActiveSession, "1 screen saved in", "a.qxtsc");
    else Display_kov_message("  Keyboard Locked", nullptr, nullptr, nullptr, 2);
    Pump();
    // Without this check a message that never came up would pass for one the key had cleared.
    ASSERT_TRUE(g_MessageLines.shown) << c.name;
    Press(c.key);
    // Both sides are truth values: for F5 over a notice, shown is 0, which gives true and equals
    // goes; for Shift alone, shown stays set and both are false.
    EXPECT_EQ(g_MessageLines.shown == 0, c.goes) << c.name;
    EXPECT_EQ(Taken().size(), c.key == VK_SHIFT ? 0u : 1u) << c.name << ": the key goes on to the session";
  }
}

// ---------------------------------------------------------------------------
// Modifiers

struct ModifierStep {
  // A step with key 0 ignores `up`, as it stands for the use of some other key and not for a
  // modifier's press or release.
  WORD key;  // 0: another key was used (UpdateModifiers)
  bool up;
};

// One row: the two sticky settings, the steps in order, and the modifier word that must be left
// after the last of them.
struct ModifierCase {
  const char* name;
  BYTE stickyKeys;
  DWORD deviceSticky;
  std::vector<ModifierStep> steps;
  WORD word;
};

// Drives the modifier logic without window messages. A latch needs a press and a release with no
// other key between. In the auto-repeat row Shift goes down, a key is used, Shift's down repeats
// and Shift goes up: the repeat must not forget the used key, so the word ends at 0. Where the
// device latches Shift itself, the client must not latch it too, or Shift would count twice.
TEST_F(KeyMessagesTest, ModifierPressesAndReleasesGiveTheirWord) {
  constexpr WORD S = VK_SHIFT, C = VK_CONTROL, A = VK_MENU;
  const ModifierCase cases[] = {
      {"sticky: Shift alone latches", 1, 0, {{S, false}, {S, true}}, kShiftStickyBit},
      {"sticky: Ctrl alone latches", 1, 0, {{C, false}, {C, true}}, kCtrlStickyBit},
      {"sticky: Alt alone latches", 1, 0, {{A, false}, {A, true}}, kAltStickyBit},
      {"sticky: held down is held", 1, 0, {{S, false}}, kShiftHeldBit},
      {"sticky: auto-repeat keeps the count", 1, 0, {{S, false}, {0, false}, {S, false}, {S, true}}, 0},
      {"sticky: twice unlatches", 1, 0, {{S, false}, {S, true}, {S, false}, {S, true}}, 0},
      {"sticky: used while held, no latch", 1, 0, {{S, false}, {0, false}, {S, true}}, 0},
      {"sticky: the latch serves one key", 1, 0, {{C, false}, {C, true}, {0, false}}, 0},
      {"held: down sets, up clears", 0, 0, {{S, false}}, kShiftHeldBit},
      {"held: released", 0, 0, {{S, false}, {S, true}}, 0},
      {"held: serves one key only", 0, 0, {{A, false}, {0, false}}, 0},
      {"sticky, but the device latches Shift", 1, kDeviceStickyShift, {{S, false}, {S, true}}, 0},
      {"sticky, device Shift held serves one key", 1, kDeviceStickyShift, {{S, false}, {0, false}}, 0},
      {"sticky, device latches Ctrl only", 1, kDeviceStickyCtrl, {{S, false}, {S, true}}, kShiftStickyBit},
  };
  for (const ModifierCase& c : cases) {
    // The rows share one application object, so a latch left by the row before would otherwise be
    // part of this row's result.
    CSabliroxTestAccess::SetModifiers(*app_, 0);
    g_bStickyKeys = c.stickyKeys;
    g_dwDeviceStickyKeys = c.deviceSticky;
    for (const ModifierStep& step : c.steps) {
      // SystemKeyCheck answers S_OK when it has dealt with the key as a modifier; for other keys
      // it gives E_FAIL, which the next test relies on.
      if (step.key) EXPECT_EQ(app_->SystemKeyCheck(step.key, step.up, c.stickyKeys), S_OK) << c.name;
      else app_->UpdateModifiers();
    }
    EXPECT_EQ(Word(), c.word) << c.name;
  }
}

// A refused key must leave the word alone: the latched Shift is still there after four refusals,
// ready for the code that translates the key. Were it used up here, the key would go out
// unshifted.
TEST_F(KeyMessagesTest, OnlyModifiersAndCapsLockAreSystemKeys) {
  CSabliroxTestAccess::SetModifiers(*app_, kShiftStickyBit);
  for (WORD key : {WORD{'A'}, WORD{VK_F5}, WORD{VK_RETURN}, WORD{VK_TAB}})
    EXPECT_EQ(app_->SystemKeyCheck(key, FALSE, TRUE), E_FAIL) << key;
  EXPECT_EQ(Word(), kShiftStickyBit);
}

// Shift comes from the device while F5 goes straight to the window procedure, so both ways in must
// share one count of keys used under Shift. F5 raises it to 1, and the release then finds it above
// 0 and sets no latch.
TEST_F(KeyMessagesTest, AKeyUsedWhileShiftIsHeldKeepsTheLatchOffAndSaysWhy) {
  g_bStickyKeys = 1;
  Down(VK_SHIFT);
  SendDown(VK_F5);
  Up(VK_SHIFT);
  EXPECT_EQ(Word() & kShiftDown, 0);
  EXPECT_THAT(Log(), HasSubstr("SystemKeyCheck VK_SHIFT up: Did not set SHIFT_STICKY_BIT because "
                               "m_iShiftKeyPressed was 1"));
  EXPECT_THAT(Log(), HasSubstr("m_iShiftKeyPressed incremented to 1"));
}

// Sticky keys on: hardware keys reach the session as virtual keys with the
// modifiers of the moment; a latched Shift serves the next key only.
TEST_F(KeyMessagesTest, ALatchedShiftShiftsTheNextLetterOnly) {
  // The expected values are looked up before the keys are pressed, with the modifiers named
  // outright, so they don't depend on the state the presses leave behind.
  g_bStickyKeys = 1;
  const WORD shifted = Table_key('A', kShiftStickyBit);
  const WORD plain = Table_key('A', 0);
  // If the table gave the same value for both, the order checked below would prove nothing.
  ASSERT_NE(shifted, plain);
  Press(VK_SHIFT);
  EXPECT_EQ(Word(), kShiftStickyBit);
  Press('A');
  Press('A');
  // The first A uses up the latch and the second goes out plain, though no Shift was pressed or
  // released between them.
  EXPECT_THAT(Taken(), ElementsAre(shifted, plain));
  EXPECT_EQ(Word(), 0);
}

// F6 is pressed while Shift is still down on the device, yet goes out unshifted, because the held
// bit was cleared after F5. The held bit is thus not a copy of the physical key.
TEST_F(KeyMessagesTest, WithoutStickyKeysAHeldShiftServesOneKey) {
  Down(VK_SHIFT);
  EXPECT_EQ(Word(), kShiftHeldBit);
  Press(VK_F5);
  EXPECT_EQ(Word(), 0) << "cleared after the key";
  Press(VK_F6);
  Up(VK_SHIFT);
  EXPECT_THAT(Taken(), ElementsAre(Table_key(VK_F5, kShiftHeldBit), Table_key(VK_F6, 0)));
}

// Starts with Alt latched, Ctrl held and Shift latched. Both kinds of bit go for Alt and Ctrl,
// while Shift's latch outlives the menu.
TEST_F(KeyMessagesTest, AMenuOpenedWithStickyKeysDropsTheHeldAltAndCtrl) {
  g_bStickyKeys = 1;
  CSabliroxTestAccess::SetModifiers(*app_, kAltStickyBit | kCtrlHeldBit | kShiftStickyBit);
  // The menu loop is announced to the main window, while the keys belong to the terminal window.
  // The empty message that follows takes the terminal's procedure through one pass before the word
  // is read.
  SendMessageW(app_->MainWindow(), WM_ENTERMENULOOP, 0, 0);
  SendMessageW(terminal_, WM_NULL, 0, 0);
  EXPECT_EQ(Word(), kShiftStickyBit);
}

// ---------------------------------------------------------------------------
// Caps Lock

TEST_F(KeyMessagesTest, CapsLockFollowsTheDeviceThatFollows) {
  // The test counts on one synthesized press, which holds just when Caps Lock starts off.
  ASSERT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  // The wish is met by a synthesized Caps Lock press that comes back as a message, so nothing can
  // be checked until Pump has run the queue.
  app_->SetDesiredCapsLock(TRUE, TRUE);
  Pump();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  EXPECT_EQ(CSabliroxTestAccess::CapsState(*app_), 0) << "settled";
  EXPECT_EQ(Word() & kCapsLockBit, kCapsLockBit);
  EXPECT_EQ(Count_in_log("VK_CAPITAL on"), 1) << "one press was synthesized";
  // The device followed, so the client has no need of a Caps Lock state of its own.
  EXPECT_EQ(g_nVirtCaps, 0);
  EXPECT_EQ(app_->View()->GetCursorType(), 5);

  // Wanted off again: the same loop the other way.
  app_->SetDesiredCapsLock(FALSE, TRUE);
  Pump();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  EXPECT_EQ(Word() & kCapsLockBit, 0);
  EXPECT_EQ(CSabliroxTestAccess::CapsState(*app_), 0);
  EXPECT_THAT(Taken(), IsEmpty()) << "Caps Lock is no key for the session";
}

// The wish is remembered but no press is made: the device's Caps Lock stays off and the correction
// state stays at 0. A press made in the background would go to another program's window.
TEST_F(KeyMessagesTest, AWishInTheBackgroundWaitsForTheForeground) {
  CSabliroxTestAccess::SetForeground(*app_, FALSE);
  app_->SetDesiredCapsLock(TRUE, TRUE);
  Pump();
  EXPECT_TRUE(app_->DesiredCapsLock());
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  EXPECT_EQ(CSabliroxTestAccess::CapsState(*app_), 0);
}

// The device's keyboard belongs to a window of another thread, so the
// synthesized presses never change this thread's Caps Lock; the test then
// reports each press as the device would, with its Caps Lock unchanged.
TEST_F(KeyMessagesTest, ADeviceThatNeverFollowsMakesCapsLockVirtualAfterElevenCorrections) {
  // The lock guards `other` and `done`, the two values passed between the test and the keyboard's
  // owner.
  std::mutex lock;
  std::condition_variable changed;
  HWND other = nullptr;
  bool done = false;
  // A window belongs to the thread that creates it, so it has to be made on a second thread for
  // the keyboard input to go elsewhere. That thread then sleeps until `done`, which keeps the
  // window alive for the whole test.
  std::thread keyboardOwner([&] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = u"KeyboardOwner";
    RegisterClassW(&cls);
    HWND window = CreateWindowExW(0, u"KeyboardOwner", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                  nullptr, cls.hInstance, nullptr);
    {
      std::lock_guard<std::mutex> hold(lock);
      other = window;
    }
    changed.notify_all();
    std::unique_lock<std::mutex> hold(lock);
    // The predicate is checked before sleeping and after each wake, so neither an early notify nor
    // a spurious wake ends the wait wrongly.
    changed.wait(hold, [&] { return done; });
    // A window can be destroyed only by the thread that created it, so this can't move to the end
    // of the test body.
    DestroyWindow(window);
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return other != nullptr; });
  }
  ASSERT_TRUE(SetForegroundWindow(other));

  app_->SetDesiredCapsLock(TRUE, TRUE);
  Pump();
  // State 4 lasts while a correction is outstanding. Each round posts one report and lets the
  // client answer it; the limit of 30 ends the loop if the client never gives up. virtualAt keeps
  // the first report after which the virtual state was on.
  int reports = 0;
  int virtualAt = 0;
  while (CSabliroxTestAccess::CapsState(*app_) == 4 && reports < 30) {
    PostMessageW(terminal_, WM_KEYDOWN, VK_CAPITAL, 1);
    Pump();
    ++reports;
    if (g_nVirtCaps && !virtualAt) virtualAt = reports;
  }
  // Reports 1 to 11 are each answered with another correction; the 12th finds the limit reached
  // and switches to the virtual state. That the loop also ends at 12 shows the switch and the end
  // of correcting happen on the same report.
  EXPECT_EQ(virtualAt, 12) << "the report after the eleventh correction";
  EXPECT_EQ(reports, 12);
  EXPECT_EQ(CSabliroxTestAccess::CapsState(*app_), 0);
  EXPECT_EQ(Word() & kCapsLockBit, kCapsLockBit) << "on, in the client's own state";
  // The word and the system now differ on purpose, so code that needs the client's Caps Lock must
  // read the word and not GetKeyState.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);

  // From now on a Caps Lock press toggles the virtual state, and a wish is
  // met at once.
  PostMessageW(terminal_, WM_KEYDOWN, VK_CAPITAL, 1);
  Pump();
  EXPECT_EQ(Word() & kCapsLockBit, 0);
  app_->SetDesiredCapsLock(TRUE, TRUE);
  Pump();
  EXPECT_EQ(Word() & kCapsLockBit, kCapsLockBit);
  EXPECT_EQ(CSabliroxTestAccess::CapsState(*app_), 0);

  {
    // Set under the lock so the owner can't miss it between its check and its sleep. The join must
    // come before the locals go, as the thread uses them by reference.
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  changed.notify_all();
  keyboardOwner.join();
}

// `member` is the configured key and `memberModifier` the modifier it asks for, with 0 for none;
// `modifiers` is what is really set when F12 comes.
struct CapsKeyCase {
  const char* name;
  WORD member;
  BYTE memberModifier;
  WORD modifiers;  // the word when F12 is pressed
  bool toggles;
};

// Nothing configures the Caps Lock key: with the member at 0 no key is
// taken; a set member toggles Caps Lock with its modifier only.
TEST_F(KeyMessagesTest, TheCapsLockKeyTogglesCapsLockOnlyWhenSet) {
  // The rows run on with the Caps Lock state the row before left. F12 turns it on in the second
  // row, the third row runs with it on, and Ctrl+F12 turns it off in the fourth. The last row
  // shows that an extra modifier spoils the match, just as a missing one does.
  const CapsKeyCase cases[] = {
      {"no Caps Lock key", 0, 0, 0, false},
      {"F12", VK_F12, 0, 0, true},
      {"Ctrl+F12 without Ctrl", VK_F12, VK_CONTROL, 0, false},
      {"Ctrl+F12 with Ctrl latched", VK_F12, VK_CONTROL, kCtrlStickyBit, true},
      {"F12 with Alt held", VK_F12, 0, kAltHeldBit, false},
  };
  for (const CapsKeyCase& c : cases) {
    CSabliroxTestAccess::SetCapsLockKey(*app_, c.member, c.memberModifier);
    // Caps Lock's bit is carried over from the current word, since writing the row's modifiers
    // alone would set the word at odds with the device.
    const WORD word = static_cast<WORD>(c.modifiers | (Word() & kCapsLockBit));
    CSabliroxTestAccess::SetModifiers(*app_, word);
    const WORD expected = Table_key(VK_F12, word);
    const int before = GetKeyState(VK_CAPITAL) & 1;
    SendDown(VK_F12);
    Pump();
    // Compared with the state before the key and not with a fixed value, as the rows start from
    // different states.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, c.toggles ? !before : before) << c.name;
    const std::vector<WORD> taken = Taken();
    if (c.toggles) EXPECT_THAT(taken, IsEmpty()) << c.name;
    else EXPECT_THAT(taken, ElementsAre(expected)) << c.name;
  }
}

// ---------------------------------------------------------------------------
// A long press of a digit

struct ConversionStep {
  // A step is a key-down, a key-up or a stretch of time, and `key` holds milliseconds for the last
  // of these.
  char what;  // 'd' down, 'u' up, 't' time passes
  WORD key;   // the key, or the milliseconds
};

// `sent` is a flat list read two at a time: {'5', 0, '6', 0} means 5 without modifiers, then 6
// without modifiers. The pairs go through Table_key to become the values expected in the queue.
struct ConversionCase {
  const char* name;
  WORD modifiers;
  std::vector<ConversionStep> steps;
  std::vector<WORD> sent;  // virtual key and its modifier word, in pairs
  WORD wordAfter;
};

// With a time set, a digit has to wait until it is known to be long or short. The time may be
// noticed at an auto-repeat or, if none came, at the release.
TEST_F(KeyMessagesTest, ADigitHeldForTheConversionTimeBecomesAFunctionKey) {
  g_pSettings->KeyConversionSetting = 500;
  g_bStickyKeys = 1;
  // The limit is inclusive: 499 ms leaves a 5 and 500 ms converts. 5 becomes F5; a latched Shift
  // moves the result up by ten, so 9 gives F19 and 0 gives F20, and the latch is used up by the
  // conversion. Repeats after a conversion send nothing more. If 6 goes down before the time is
  // up, both digits go out in the order pressed.
  const ConversionCase cases[] = {
      {"5 held 600 ms, repeating", 0, {{'d', '5'}, {'t', 600}, {'d', '5'}, {'d', '5'}, {'u', '5'}}, {VK_F5, 0}, 0},
      {"5 held 600 ms, no repeat", 0, {{'d', '5'}, {'t', 600}, {'u', '5'}}, {VK_F5, 0}, 0},
      {"5 tapped", 0, {{'d', '5'}, {'t', 100}, {'u', '5'}}, {'5', 0}, 0},
      {"5 held 499 ms", 0, {{'d', '5'}, {'t', 499}, {'d', '5'}, {'u', '5'}}, {'5', 0}, 0},
      {"Shift latched, 0 held", kShiftStickyBit, {{'d', '0'}, {'t', 600}, {'d', '0'}, {'u', '0'}}, {VK_F20, 0}, 0},
      {"Shift latched, 9 held", kShiftStickyBit, {{'d', '9'}, {'t', 500}, {'u', '9'}}, {VK_F19, 0}, 0},
      {"Shift latched, 0 tapped", kShiftStickyBit, {{'d', '0'}, {'u', '0'}}, {'0', kShiftStickyBit}, 0},
      {"5 then 6 before the time",
       0,
       {{'d', '5'}, {'t', 100}, {'d', '6'}, {'u', '5'}, {'u', '6'}},
       {'5', 0, '6', 0},
       0},
      {"another key after a conversion is held back", 0,
       {{'d', '5'}, {'t', 600}, {'d', '5'}, {'d', VK_F2}, {'u', '5'}}, {VK_F5, 0}, 0},
      {"Ctrl latched: no conversion", kCtrlStickyBit, {{'d', '5'}, {'t', 600}, {'u', '5'}}, {'5', kCtrlStickyBit},
       0},
  };
  for (const ConversionCase& c : cases) {
    CSabliroxTestAccess::SetModifiers(*app_, c.modifiers);
    std::vector<WORD> expected;
    for (size_t i = 0; i < c.sent.size(); i += 2) expected.push_back(Table_key(c.sent[i], c.sent[i + 1]));
    for (const ConversionStep& step : c.steps) {
      // The manual clock stands still between steps, so the 499 ms and 500 ms rows are exact and
      // the test does not sleep.
      if (step.what == 't') qx::time::AdvanceManualClock(step.key);
      else if (step.what == 'd') SendDown(step.key);
      else SendUp(step.key);
    }
    EXPECT_EQ(Taken(), expected) << c.name;
    EXPECT_EQ(Word(), c.wordAfter) << c.name;
  }
  // 0x0074 is VK_F5.
  EXPECT_THAT(Log(), HasSubstr("Converting key 5 to 0x0074"));
  EXPECT_THAT(Log(), HasSubstr("Key 5 not converted (from backup location)"));
}

// No release is sent: with no conversion time the digit must be queued at its key-down, as there
// is nothing to wait for.
TEST_F(KeyMessagesTest, WithoutAConversionTimeDigitsGoStraightOn) {
  g_bStickyKeys = 1;
  SendDown('5');
  EXPECT_THAT(Taken(), ElementsAre(Table_key('5', 0)));
}

// ---------------------------------------------------------------------------
// Multi-tap modes

TEST_F(KeyMessagesTest, TheAlphaModeKeyCyclesLowerUpperOff) {
  // `words` and `cursors` hold the state after the first, second and third press. In the second
  // row Caps Lock is on beforehand: lower case takes its bit away, upper case sets it, and
  // switching off brings the earlier Caps Lock back with cursor 5.
  struct Case {
    WORD capsBefore;
    WORD words[3];
    int cursors[3];
  } cases[] = {
      {0, {kAlphaModeBit, kAlphaModeBit | kCapsLockBit, 0}, {8, 9, 0}},
      {kCapsLockBit, {kAlphaModeBit, kAlphaModeBit | kCapsLockBit, kCapsLockBit}, {8, 9, 5}},
  };
  for (const Case& c : cases) {
    CSabliroxTestAccess::SetModifiers(*app_, c.capsBefore);
    for (int press = 0; press < 3; ++press) {
      Toggle_alpha_mode(0);
      EXPECT_EQ(Word(), c.words[press]) << c.capsBefore << " press " << press;
      EXPECT_EQ(app_->View()->GetCursorType(), c.cursors[press]) << c.capsBefore << " press " << press;
    }
  }
  // Forced off from lower case goes straight to off.
  CSabliroxTestAccess::SetModifiers(*app_, 0);
  // One press gives lower case. A further press would give upper case, so a word of 0 after the
  // call with 1 shows that the argument forces the mode off instead of stepping on.
  Toggle_alpha_mode(0);
  Toggle_alpha_mode(1);
  EXPECT_EQ(Word(), 0);
}

TEST_F(KeyMessagesTest, FunctionAndCustomModesToggleAndShowTheirCursor) {
  CSabliroxTestAccess::SetModifiers(*app_, 0);
  Toggle_function_mode(0);
  EXPECT_EQ(Word(), kFunctionModeBit);
  EXPECT_EQ(app_->View()->GetCursorType(), 7);
  // Called twice: the first call switches the mode off and the second must leave it off. A plain
  // toggle would have switched it on again.
  Toggle_function_mode(1);
  Toggle_function_mode(1);
  EXPECT_EQ(Word(), 0);
  Toggle_custom_mode(0);
  EXPECT_EQ(app_->View()->GetCursorType(), 11);
  Toggle_custom_mode(0);
  EXPECT_EQ(Word(), 0);
  EXPECT_EQ(app_->View()->GetCursorType(), 0);
}

TEST_F(KeyMessagesTest, TheCursorShowsTheStrongestModifier) {
  // The rows pair modifiers to fix their rank. Held Shift (4) wins over Caps Lock (5), latched
  // Ctrl (2) over held Shift, held Alt (1) over held Ctrl, function mode (7) over latched Alt, and
  // custom mode (11) over alpha mode.
  struct Case {
    WORD word;
    int cursor;
  } cases[] = {
      {0, 0},
      {kCapsLockBit, 5},
      {kShiftStickyBit, 3},
      {kShiftHeldBit | kCapsLockBit, 4},
      {kCtrlStickyBit | kShiftHeldBit, 2},
      {kAltHeldBit | kCtrlHeldBit, 1},
      {kFunctionModeBit | kAltStickyBit, 7},
      {kKeyStateCursor7, 7},
      {kKeyStateCursor6, 6},
      {kCustomModeBit | kAlphaModeBit, 11},
  };
  for (const Case& c : cases) {
    CSabliroxTestAccess::SetModifiers(*app_, c.word);
    // The word is written directly here, so the cursor has to be brought up to date by hand before
    // it is read.
    app_->UpdateCursorType();
    EXPECT_EQ(app_->View()->GetCursorType(), c.cursor) << std::hex << c.word;
  }
}

// ---------------------------------------------------------------------------
// The paths of keys and characters

TEST_F(KeyMessagesTest, WithoutStickyKeysALetterGivesOneCharacter) {
  // The device's A yields a key-down and a character. If both were queued the letter would arrive
  // twice, so the key-down is dropped and the character alone counts.
  Press('A');
  EXPECT_THAT(Taken(), ElementsAre(WORD{'a'}));
  EXPECT_THAT(Log(), HasSubstr("WM_CHAR: 0x0061"));
  EXPECT_THAT(Log(), Not(HasSubstr("WM_KEYDOWN: 0x0041"))) << "its key-down is not dispatched";
  // A key without a character goes as a virtual key.
  Press(VK_F5);
  EXPECT_THAT(Taken(), ElementsAre(Table_key(VK_F5, 0)));
}

// Posted messages did not come from the device. Unlike a device key under sticky keys, the A is
// queued as its character 'a', once for the down and up together.
TEST_F(KeyMessagesTest, WithStickyKeysASoftwareKeyIsTakenAsItsCharacter) {
  g_bStickyKeys = 1;
  PostMessageW(terminal_, WM_KEYDOWN, 'A', 1);
  PostMessageW(terminal_, WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u));
  Pump();
  EXPECT_THAT(Taken(), ElementsAre(WORD{'a'}));
}

struct CharacterCase {
  const char* name;
  BYTE stickyKeys;
  // Such a key-down carries no key. It sets g_bCharFromKeyDown, which lets the next character
  // through while sticky keys are on.
  bool markedByKeyDown;  // a key-down with wParam 0 and lParam 1 before it
  LPARAM lParam;
  bool taken;
};

// With sticky keys on, a device key is already queued from its key-down, so a character that
// follows unannounced would be a double. It passes only with the mark before it or with lParam -1.
TEST_F(KeyMessagesTest, WithStickyKeysACharacterNeedsItsKeyDown) {
  const CharacterCase cases[] = {
      {"sticky off", 0, false, 1, true},
      {"sticky on, alone", 1, false, 1, false},
      {"sticky on, after the marking key-down", 1, true, 1, true},
      {"sticky on, lParam -1", 1, false, -1, true},
  };
  for (const CharacterCase& c : cases) {
    g_bStickyKeys = c.stickyKeys;
    if (c.markedByKeyDown) PostMessageW(terminal_, WM_KEYDOWN, 0, 1);
    PostMessageW(terminal_, WM_CHAR, 'x', c.lParam);
    Pump();
    const std::vector<WORD> taken = Taken();
    if (c.taken) EXPECT_THAT(taken, ElementsAre(WORD{'x'})) << c.name;
    else EXPECT_THAT(taken, IsEmpty()) << c.name;
    // The mark serves one character. Left set, it would let a later, unannounced one through.
    EXPECT_EQ(g_bCharFromKeyDown, 0) << c.name;
  }
}

TEST_F(KeyMessagesTest, WithStickyKeysTabAndEnterUnderAModifierGoAsVirtualKeys) {
  g_bStickyKeys = 1;
  CSabliroxTestAccess::SetModifiers(*app_, kShiftStickyBit);
  // lParam -1 gets the character past the sticky-key check. Under a modifier the tab is turned
  // back into VK_TAB so that the table can give its shifted value; the second tab finds no
  // modifier and stays a character.
  SendMessageW(terminal_, WM_CHAR, '\t', -1);
  EXPECT_THAT(Taken(), ElementsAre(Table_key(VK_TAB, kShiftStickyBit)));
  EXPECT_EQ(Word(), 0) << "the latch served the key";
  SendMessageW(terminal_, WM_CHAR, '\t', -1);
  EXPECT_THAT(Taken(), ElementsAre(WORD{'\t'}));
}

TEST_F(KeyMessagesTest, InputMethodCharactersBecomeUnicodeOrVirtualKeys) {
  g_bStickyKeys = 1;
  // An accented letter: a Unicode key.
  qx::window::InjectCharacter(u'\u00E9');
  Pump();
  EXPECT_THAT(Log(), HasSubstr("AddUnicodeKey(0x00e9)"));
  // Empties the queue, so that what the accented letter left there is not counted with the digit
  // below.
  Taken();
  // Alt latched and the digit 1: the virtual key of the digit with Alt.
  CSabliroxTestAccess::SetModifiers(*app_, kAltStickyBit);
  // The digit arrives as a character, on which Alt would have no effect, so it has to go back to a
  // virtual key. This uses up the latch, which is why the same digit below goes in as plain '1'.
  qx::window::InjectCharacter(u'1');
  Pump();
  EXPECT_THAT(Taken(), ElementsAre(Table_key('1', kAltStickyBit)));
  // A plain digit stays a character.
  qx::window::InjectCharacter(u'1');
  Pump();
  EXPECT_THAT(Taken(), ElementsAre(WORD{'1'}));
}

TEST_F(KeyMessagesTest, ComposedTextReachesTheSessionCharacterByCharacter) {
  const std::u16string text = u"\u00E9a";
  ASSERT_TRUE(qx::window::InjectComposition(terminal_, text.data(), text.size()));
  Pump();
  EXPECT_THAT(Log(), HasSubstr("Data from IME: 00E9 0061"));
  EXPECT_THAT(Log(), HasSubstr("AddUnicodeKey(0x00e9)"));
  const std::vector<WORD> taken = Taken();
  // The accented letter's queued form is left open; what is fixed is that something was queued and
  // that 'a' came last.
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), WORD{'a'});
  // However long the result, every character arrives, in order.
  for (size_t length : {size_t{1}, size_t{64}, size_t{65}, size_t{300}}) {
    std::u16string letters;
    // The letters run a to z and start over, so index 26 is 'a' again. Neighbours always differ,
    // and a lost, doubled or swapped character shows in the comparison.
    for (size_t i = 0; i < length; ++i) letters.push_back(static_cast<char16_t>(u'a' + i % 26));
    ASSERT_TRUE(qx::window::InjectComposition(terminal_, letters.data(), letters.size()));
    Pump();
    const std::vector<WORD> typed = Taken();
    EXPECT_EQ(std::u16string(typed.begin(), typed.end()), letters) << length << " characters";
  }
  // A composition without a result string types nothing.
  SendMessageW(terminal_, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
  // The message announced a change of the composition string and no result, so the text is still
  // being edited and must not be sent.
  Pump();
  EXPECT_THAT(Taken(), IsEmpty());
}

TEST_F(KeyMessagesTest, F11ReleasedAfterAProcessKeyArrivesAsPressAndRelease) {
  // The process key says that an input method has taken a key-down, so F11's own key-down never
  // reached the window. Its release is then the first sign of it, and the client posts a down and
  // an up to itself to make up for that.
  SendDown(VK_PROCESSKEY);
  SendUp(VK_F11);
  EXPECT_THAT(Taken(), IsEmpty()) << "swallowed until the posted pair arrives";
  Pump();
  EXPECT_THAT(Taken(), ElementsAre(Table_key(VK_F11, 0)));
  // Without the process key before it F11's release is just a release.
  SendUp(VK_F11);
  Pump();
  EXPECT_THAT(Taken(), IsEmpty());
}

TEST_F(KeyMessagesTest, AKeyboardDisabledByScriptsTakesNoKeys) {
  g_abKeyboardDisabledByScripts[0] = 1;
  Press(VK_F5);
  Press('A');
  // Neither a device key nor one from the on-screen keyboard may get through, so the check has to
  // cover both ways in.
  SendMessageW(terminal_, kMsgKeyboardKey, 'q', 0);
  EXPECT_THAT(Taken(), IsEmpty());
  // A lower limit, since a press is both a down and an up and may be logged more than once.
  EXPECT_GE(Count_in_log("Keyboard disabled by the scripts"), 3);
  g_abKeyboardDisabledByScripts[0] = 0;
  Press(VK_F5);
  EXPECT_THAT(Taken(), ElementsAre(Table_key(VK_F5, 0)));
}

TEST_F(KeyMessagesTest, AWedgeScanIsHandedOnByEnterAndDiscardedByAnyOtherKey) {
  // The length is passed apart from the text and must match it: 10 digits here, 3 letters below.
  ASSERT_TRUE(Set_pending_wedge_scan_text("0123456789", 10));
  SendDown(VK_RETURN);
  EXPECT_THAT(Log(), HasSubstr("Processing scan data: 0123456789"));
  // The scan is the session's, and Enter went with it.
  EXPECT_THAT(Taken(), ElementsAre('0', '1', '2', '3', '4', '5', '6', '7', '8', '9'));

  ASSERT_TRUE(Set_pending_wedge_scan_text("ABC", 3));
  SendDown(VK_F5);
  EXPECT_THAT(Log(), HasSubstr("Discarding scan data: ABC"));
  EXPECT_THAT(Taken(), ElementsAre(Table_key(VK_F5, 0))) << "the key goes on";
  int length = 0;
  // A discarded scan must leave nothing pending, or a later Enter would send it.
  EXPECT_EQ(Pending_wedge_scan_text(&length), nullptr);

  // One character over the capacity is refused as a whole. Nothing is cut to fit, and no part of
  // it is left pending.
  const std::string tooLong(kWedgeScanBufferCapacity + 1, '7');
  EXPECT_FALSE(Set_pending_wedge_scan_text(tooLong.data(), static_cast<int>(tooLong.size())));
  EXPECT_EQ(Pending_wedge_scan_text(&length), nullptr);
}

// Three ways in are tried: a device key, an on-screen key and a tap. The tap queues nothing in any
// case, so its absence is read from the log.
TEST_F(KeyMessagesTest, WhileTheMonitorHoldsTheDeviceLocalKeysAndTapsDoNothing) {
  Set_monitor_control_mode(1);
  Press(VK_F5);
  SendMessageW(terminal_, kMsgKeyboardKey, 'q', 0);
  SendMessageW(terminal_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_THAT(Taken(), IsEmpty());
  EXPECT_THAT(Log(), Not(HasSubstr("Stylus input on the screen")));
  const WCHAR* box = app_->View()->GetMessageText();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(std::u16string(box).find(u"-- Session Locked --"), std::u16string::npos);
  // The same F5 gets through once control is given back, which shows that the lock and no other
  // state was holding it.
  Set_monitor_control_mode(0);
  Press(VK_F5);
  EXPECT_THAT(Taken(), ElementsAre(Table_key(VK_F5, 0)));
}

TEST_F(KeyMessagesTest, StylusMessagesReachTheView) {
  SendMessageW(terminal_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(app_->View()->GetStylusState().down, 1);
  SendMessageW(terminal_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(app_->View()->GetStylusState().down, 0);
}

TEST_F(KeyMessagesTest, TheWheelAndTheScrollBarsMoveTheView) {
  CScreenView* view = app_->View();
  // The planes must be larger than the visible part in both directions, or the origin would have
  // no room to move and the scrolling below could not show.
  ASSERT_TRUE(view->ResizePlanes(200, 200));
  ASSERT_LT(view->GetVisibleRows(), 200);
  ASSERT_LT(view->GetVisibleColumns(), 200);
  view->SetOrigin(10, 10);
  SendMessageW(terminal_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(view->GetOriginRow(), 9) << "a notch of +120 is one row up";
  // The wheel's distance is a signed value in the high word, hence the cast. -240 is two notches
  // of 120, so the origin goes from row 9 down to 11.
  SendMessageW(terminal_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(view->GetOriginRow(), 11);
  SendMessageW(terminal_, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), 0);
  EXPECT_EQ(view->GetOriginRow(), 11) << "not with key flags";

  // A page is one row less than what is visible, so that one row stays in sight from page to page.
  const int page = view->GetVisibleRows() - 1;
  // Each row starts where the one before left the view. The rows go 12, 11, 11 + page, 0 and 7;
  // then the columns go 11, 3 and 0 while the row stays at 7. Reordering the cases changes the
  // expected numbers.
  struct Case {
    UINT message;
    WPARAM wParam;
    int row;
    int column;
  } cases[] = {
      {WM_VSCROLL, SB_LINEDOWN, 12, 10},
      {WM_VSCROLL, SB_LINEUP, 11, 10},
      {WM_VSCROLL, SB_PAGEDOWN, 11 + page, 10},
      {WM_VSCROLL, SB_TOP, 0, 10},
      {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7), 7, 10},
      {WM_HSCROLL, SB_LINERIGHT, 7, 11},
      {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 3), 7, 3},
      {WM_HSCROLL, SB_TOP, 7, 0},  // left
  };
  for (const Case& c : cases) {
    SendMessageW(terminal_, c.message, c.wParam, 0);
    EXPECT_EQ(view->GetOriginRow(), c.row) << c.message << " " << c.wParam;
    EXPECT_EQ(view->GetOriginColumn(), c.column) << c.message << " " << c.wParam;
  }
}

TEST_F(KeyMessagesTest, OnScreenKeyboardKeysGoToTheEmulator) {
  SendMessageW(terminal_, kMsgKeyboardKey, 'q', 0);
  EXPECT_THAT(Taken(), Not(IsEmpty()));
}

// The log names the array a key was looked up in (Caps Lock on a letter
// with Shift has two lines of its own, by which Shift bit is set).
TEST_F(KeyMessagesTest, KeyTranslationLogsTheArrayItUsed) {
  // The rows fix which array wins. Alt goes before Shift. Caps Lock alone shifts a letter
  // (0x0041), Shift with Caps Lock cancels out to 0x0061, and on the digit 1 Caps Lock has no
  // effect, so Shift gives 0x0021. The hex words are sums of bits: 0x408 is held Shift (0x400)
  // plus Caps Lock (0x8).
  struct Case {
    WORD key;
    WORD modifiers;
    const char* call;
    const char* line;
  } cases[] = {
      {'A', 0, "TranslateVirtualKey(key=0x0041 modifiers=0x0)", "return  *pKeys==0x0061"},
      {'A', kAltStickyBit | kShiftHeldBit, "TranslateVirtualKey(key=0x0041 modifiers=0x401)", "AltKeys[wKey]==0x1e00"},
      {'A', kCtrlHeldBit, "TranslateVirtualKey(key=0x0041 modifiers=0x200)", "CtrlKeys[wKey]==0x0001"},
      {'1', kShiftHeldBit | kCapsLockBit, "TranslateVirtualKey(key=0x0031 modifiers=0x408)",
       "ShiftKeys[wKey]==0x0021"},
      {'A', kShiftStickyBit | kCapsLockBit, "TranslateVirtualKey(key=0x0041 modifiers=0xc)",
       "SHIFT_STICKY_BIT  _translateKey[wKey]==0x0061"},
      {'A', kShiftHeldBit | kCapsLockBit, "TranslateVirtualKey(key=0x0041 modifiers=0x408)",
       "UNSHIFT_CHAR_BIT  _translateKey[wKey]==0x0061"},
      {'A', kCapsLockBit, "TranslateVirtualKey(key=0x0041 modifiers=0x8)", "CAPS_LOCK_BIT  ShiftKeys[wKey]==0x0041"},
  };
  for (const Case& c : cases) {
    // The log grows through the whole test, so just the part written by this lookup is searched;
    // an earlier row's line could otherwise satisfy a later one.
    const size_t before = Log().size();
    Table_key(c.key, c.modifiers);
    const std::string written = Log().substr(before);
    EXPECT_THAT(written, HasSubstr(c.call)) << c.line;
    EXPECT_THAT(written, HasSubstr(c.line));
  }
}

TEST_F(KeyMessagesTest, TheConnectCommandGivesThePlainEnterKeyWhateverModifiersAreSet) {
  // The command queues the Enter key's value itself and not a table lookup, so a latched Alt can't
  // turn it into another key.
  for (WORD modifiers : {WORD{0}, kAltStickyBit, kAltHeldBit, kCtrlStickyBit, kShiftHeldBit}) {
    CSabliroxTestAccess::SetModifiers(*app_, modifiers);
    SendMessageW(app_->MainWindow(), WM_COMMAND, kCmdConnect, 0);
    EXPECT_THAT(Taken(), ElementsAre(WORD{kKeyEnter})) << "modifiers 0x" << std::hex << modifiers;
  }
}

// The fake is a plain function without a context, so what it was told is kept in globals: the last
// value and the number of calls.
BOOL g_allKeysState = TRUE;
int g_allKeysCalls = 0;
BOOL Fake_all_keys(BOOL on) {
  g_allKeysState = on;
  ++g_allKeysCalls;
  return TRUE;
}

TEST_F(KeyMessagesTest, AConfiguredSystemKeyIsPassedToTheSystem) {
  CSabliroxTestAccess::SetAllKeys(*app_, Fake_all_keys);
  // The entry is a key and the modifier it needs, matched here by the latched Ctrl. Entries count
  // only up to SystemPassKeyCount, so both must be set.
  g_pSettings->SystemPassKeys[0] = SystemPassKey{VK_F7, VK_CONTROL};
  g_pSettings->SystemPassKeyCount = 1;
  CSabliroxTestAccess::SetModifiers(*app_, kCtrlStickyBit);
  SendDown(VK_F7);
  // The flag starts out TRUE, so its value alone would also pass if nothing had happened. Two
  // calls with TRUE as the last show that the keys were handed over and taken back.
  EXPECT_EQ(g_allKeysCalls, 2);
  EXPECT_TRUE(g_allKeysState) << "keys are the client's again";
  EXPECT_THAT(Taken(), IsEmpty());
  // The synthesized presses: Ctrl down, F7 down and up, Ctrl up.
  std::vector<std::pair<UINT, WPARAM>> synthesized;
  MSG message;
  // Takes the messages out of the queue without dispatching them. Pump would send them to the
  // window, and the order of the presses would be lost.
  while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    synthesized.emplace_back(message.message, message.wParam);
  EXPECT_THAT(synthesized, ElementsAre(std::pair<UINT, WPARAM>(WM_KEYDOWN, VK_CONTROL),
                                       std::pair<UINT, WPARAM>(WM_KEYDOWN, VK_F7),
                                       std::pair<UINT, WPARAM>(WM_KEYUP, VK_F7),
                                       std::pair<UINT, WPARAM>(WM_KEYUP, VK_CONTROL)));
  CSabliroxTestAccess::SetAllKeys(*app_, nullptr);
}

// ---------------------------------------------------------------------------
// The whole road: a key posted to the terminal window of the application
// object goes through the main loop's step and the window's key paths into
// the key queue, and the idle operation's input step hands it to the active
// session's key function. The client runs without hosts (a whole idle pass
// would close a session that has none), so the input step is run by itself
// and the key is seen at the session's key function.

class KeyRoadThroughTheWindowTest : public KeyMessagesTest {
 protected:
  // The base class goes first, as it resets the runtime. The sink gets this fixture as its
  // context, so that the static Keep can find sent_.
  void SetUp() override {
    KeyMessagesTest::SetUp();
    previousSink_ = Set_host_data_sink(&KeyRoadThroughTheWindowTest::Keep, this);
    g_bNonHostMode = 0;  // what the session sends goes to the sink
  }
  void TearDown() override {
    // Put back before the base class takes the application down, so that nothing sent late can
    // reach a fixture that is going away.
    Set_host_data_sink(previousSink_, nullptr);
    KeyMessagesTest::TearDown();
  }
  // Makes session 0 look connected without a host: terminal type and code pages first, then the
  // emulation, then the session made the active one, since keys go to the active session.
  void StartVt220() {
    TelnetSession* telnet = Get_telnet_session(0);
    ASSERT_NE(telnet, nullptr);
    telnet->terminal_type_index = 20;  // VT220
    telnet->connect_state = kTelnetConnected;
    Session_select_code_page_pair(0, 0, 0, 20);
    ASSERT_TRUE(Start_session_emulation(0, EMULATION_VTHP));
    Get_session_record(0)->connect_state = kConnectStateConnected;
    // Set a second time so that the session counts as connected when the keys come, whatever
    // starting the emulation did to the state.
    telnet->connect_state = kTelnetConnected;
    app_->SetActiveEmulator(0);
    Pump();
  }
  void RunInputStep() {
    // One step may not empty the queue, so it is repeated. The limit of 10 keeps a queue that
    // never drains from hanging the test.
    for (int guard = 0; guard < 10 && Key_queue_not_empty(); ++guard) Handle_session_input();
  }
  std::string Sent() {
    // The VT layer gathers its output in a send buffer, so without the flush the last key's bytes
    // might not have reached the sink yet. The swap then leaves sent_ empty for the next key.
    qx::test::Flush_vt_keys();
    std::string sent;
    sent.swap(sent_);
    return sent;
  }
  // Appends by length and not up to a zero byte, as what is sent is data and not a C string.
  // Several calls for one key add up to one string.
  static void Keep(void* context, int, int, const BYTE* data, int length) {
    static_cast<KeyRoadThroughTheWindowTest*>(context)->sent_.append(reinterpret_cast<const char*>(data),
                                                                     static_cast<size_t>(length));
  }

  std::string sent_;
  HostDataSink previousSink_ = nullptr;
};

TEST_F(KeyRoadThroughTheWindowTest, PostedKeysReachTheActiveSessionsKeyFunction) {
  StartVt220();
  // Characters must come out as they went in, while virtual keys become the escape sequences of a
  // VT220. This shows that the emulation chosen in StartVt220 is the one that handles them.
  struct Case {
    UINT message;
    WPARAM wParam;
    const char* sent;
  } cases[] = {
      {WM_CHAR, 'a', "a"},
      {WM_KEYDOWN, VK_F6, "\x1b[17~"},  // VT220 F6 (F1-F5 are the terminal's own)
      {WM_CHAR, 'Z', "Z"},
      {WM_KEYDOWN, VK_UP, "\x1b[A"},
  };
  for (const Case& c : cases) {
    PostMessageW(terminal_, c.message, c.wParam, 1);
    if (c.message == WM_KEYDOWN) PostMessageW(terminal_, WM_KEYUP, c.wParam, static_cast<LPARAM>(0xC0000001u));
    Pump();
    // Checked between the two halves of the road: the window's part must end at the queue, and
    // nothing is sent until the input step runs.
    EXPECT_TRUE(Key_queue_not_empty()) << c.wParam << ": queued for the input step";
    RunInputStep();
    EXPECT_EQ(Sent(), c.sent) << c.wParam;
  }
  EXPECT_THAT(Log(), HasSubstr("WM_CHAR: 0x0061"));
  // 0x0075 is VK_F6, so the log shows that F6 came in as a key-down and 'a' (0x0061) as a
  // character.
  EXPECT_THAT(Log(), HasSubstr("WM_KEYDOWN: 0x0075"));
}

}  // namespace

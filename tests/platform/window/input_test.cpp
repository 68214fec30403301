#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/world.h"
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

class InputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    time::UseManualClock(0, 1000);
    Register(u"Plain", &DefWindowProcW, CS_DBLCLKS);
    window_ = Make(u"Plain", WS_VISIBLE, nullptr, 0, u"", RECT{10, 20, 110, 220});
    window::PumpUntilIdle();
    window::TakeReceivedMessages(window_);
  }
  static void Press(BYTE key) {
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
  }
  // The characters the window gets from TranslateMessage.
  std::u16string Typed() {
    window::PumpUntilIdle();
    std::u16string text;
    for (const auto& message : ReceivedOf(window_, {WM_CHAR})) text += static_cast<char16_t>(message.wParam);
    return text;
  }
  HWND window_ = nullptr;
};

struct KeyCase {
  const char* name;
  std::vector<BYTE> held;  // pressed before the key, released after
  BYTE key;
  bool caps;
  std::u16string typed;
};

TEST_F(InputTest, KeyDownsBecomeCharactersByShiftCapsAndCtrl) {
  const KeyCase cases[] = {
      {"letter", {}, 'A', false, u"a"},
      {"shifted letter", {VK_SHIFT}, 'A', false, u"A"},
      {"caps letter", {}, 'A', true, u"A"},
      {"caps and shift", {VK_SHIFT}, 'A', true, u"a"},
      {"digit", {}, '1', false, u"1"},
      {"shifted digit", {VK_SHIFT}, '1', false, u"!"},
      {"caps leaves digits", {}, '2', true, u"2"},
      {"ctrl letter", {VK_CONTROL}, 'C', false, u"\x03"},
      {"ctrl bracket", {VK_CONTROL}, VK_OEM_4, false, u"\x1B"},
      {"ctrl shift minus", {VK_CONTROL, VK_SHIFT}, VK_OEM_MINUS, false, u"\x1F"},
      {"enter", {}, VK_RETURN, false, u"\r"},
      {"ctrl enter", {VK_CONTROL}, VK_RETURN, false, u"\n"},
      {"shifted semicolon", {VK_SHIFT}, VK_OEM_1, false, u":"},
      {"keypad", {}, VK_NUMPAD5, false, u"5"},
      {"backspace", {}, VK_BACK, false, u"\b"},
      {"tab", {}, VK_TAB, false, u"\t"},
      {"back tab", {VK_SHIFT}, VK_TAB, false, u""},
      {"function key", {}, VK_F1, false, u""},
      {"arrow", {}, VK_LEFT, false, u""},
      {"ctrl digit", {VK_CONTROL}, '5', false, u""},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.caps) Press(VK_CAPITAL);
    for (BYTE key : c.held) keybd_event(key, 0, 0, 0);
    Press(c.key);
    for (BYTE key : c.held) keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    if (c.caps) Press(VK_CAPITAL);
    EXPECT_EQ(Typed(), c.typed);
  }
}

// A silent key event (the client putting Caps Lock back, a typed scan)
// makes no key click; a plain one does.
TEST_F(InputTest, ASilentKeyEventMakesNoClick) {
  devices::ResetWaveForTest();
  devices::UseWaveModel(true);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExW(key, u"Key", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  devices::AudioUpdateFromRegistry();
  devices::TakeWaveCalls();
  auto clicked = [](std::chrono::milliseconds within) {
    const auto giveUp = std::chrono::steady_clock::now() + within;
    do {
      for (const devices::WaveCall& call : devices::TakeWaveCalls())
        if (call.kind == devices::WaveCall::kWrite) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < giveUp);
    return false;
  };
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_SILENT, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  EXPECT_FALSE(clicked(std::chrono::milliseconds(500)));
  Press(VK_CAPITAL);
  EXPECT_TRUE(clicked(std::chrono::seconds(10))) << "a plain key clicks";
  devices::ResetWaveForTest();
}

TEST_F(InputTest, AltKeysAreSystemKeysWithSystemCharacters) {
  keybd_event(VK_MENU, 0, 0, 0);
  Press('X');
  keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
  window::PumpUntilIdle();
  auto got = ReceivedOf(window_, {WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_CHAR, WM_SYSKEYUP});
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_SYSCHAR));
  EXPECT_EQ(got[2].wParam, static_cast<WPARAM>(u'x'));
  EXPECT_TRUE(got[2].lParam & (1 << 29));
  EXPECT_EQ(got[3].message, static_cast<UINT>(WM_SYSKEYUP));
  EXPECT_EQ(got[4].message, static_cast<UINT>(WM_SYSKEYUP));
  EXPECT_EQ(got[4].wParam, static_cast<WPARAM>(VK_MENU));
}

TEST_F(InputTest, KeyStateFollowsTakenMessagesAsyncStateFollowsInput) {
  keybd_event(VK_SHIFT, 0, 0, 0);
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);  // not taken yet
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  window::PumpUntilIdle();
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  window::PumpUntilIdle();
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);

  // Caps Lock's low bit toggles with each press.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  Press(VK_CAPITAL);
  window::PumpUntilIdle();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  Press(VK_CAPITAL);
  window::PumpUntilIdle();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(InputTest, TranslatedCharacterComesNextAheadOfEarlierPosts) {
  keybd_event('K', 0, 0, 0);
  MSG message;
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  ASSERT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
  PostMessageW(window_, WM_USER, 0, 0);
  time::AdvanceManualClock(40);
  EXPECT_TRUE(TranslateMessage(&message));
  MSG next;
  ASSERT_EQ(GetMessageW(&next, nullptr, 0, 0), 1);
  EXPECT_EQ(next.message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(next.wParam, static_cast<WPARAM>(u'k'));
  EXPECT_EQ(next.time, message.time);  // the key's own time stamp
  EXPECT_EQ(next.lParam, message.lParam);
  ASSERT_EQ(GetMessageW(&next, nullptr, 0, 0), 1);
  EXPECT_EQ(next.message, static_cast<UINT>(WM_USER));
  EXPECT_FALSE(TranslateMessage(&next));
}

TEST_F(InputTest, CharactersTypedAsSuchArriveAsTheyAre) {
  window::InjectCharacter(u'\u00e9');
  window::InjectCharacter(u'\u20ac');
  EXPECT_EQ(Typed(), u"\u00e9\u20ac");
}

TEST_F(InputTest, ComposedTextIsTheWindowsResultString) {
  const std::u16string text = u"\u00e9\u20ac";
  ASSERT_TRUE(window::InjectComposition(window_, text.data(), text.size()));
  window::PumpUntilIdle();
  ASSERT_EQ(ReceivedOf(window_, {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}).size(), 3u);
  HIMC context = ImmGetContext(window_);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0), 4);
  WCHAR small[1];
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, small, sizeof small), IMM_ERROR_GENERAL);
  WCHAR got[4] = {};
  ASSERT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, got, sizeof got), 4);
  EXPECT_EQ(std::u16string(got, 2), text);
  EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, got, sizeof got), 0);
  EXPECT_TRUE(ImmReleaseContext(window_, context));
  EXPECT_FALSE(window::InjectComposition(window_, text.data(), 0));
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
}

TEST_F(InputTest, KeysGoToTheFocusElseToTheActiveWindowAsSystemKeys) {
  Register(u"Child");
  HWND child = Make(u"Child", WS_CHILD | WS_VISIBLE, window_, 5, u"", RECT{0, 0, 50, 50});
  SetFocus(child);
  window::PumpUntilIdle();
  window::TakeReceivedMessages(window_);
  Press('A');
  window::PumpUntilIdle();
  EXPECT_EQ(ReceivedOf(child, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}).size(), 3u);
  EXPECT_TRUE(ReceivedOf(window_, {WM_KEYDOWN}).empty());

  SetFocus(nullptr);
  Press('A');
  window::PumpUntilIdle();
  auto got = ReceivedOf(window_, {WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_SYSKEYUP));
}

// Keys typed ahead follow the focus that handling the earlier ones moved:
// the window a key goes to is the focus when the key is taken.
TEST_F(InputTest, AKeyGoesToTheFocusOfTheMomentItIsTaken) {
  Register(u"Child");
  HWND first = Make(u"Child", WS_CHILD | WS_VISIBLE, window_, 5, u"", RECT{0, 0, 50, 50});
  HWND second = Make(u"Child", WS_CHILD | WS_VISIBLE, window_, 6, u"", RECT{50, 0, 100, 50});
  SetFocus(first);
  window::PumpUntilIdle();
  Press('A');
  SetFocus(second);
  window::PumpUntilIdle();
  EXPECT_TRUE(ReceivedOf(first, {WM_KEYDOWN, WM_KEYUP}).empty());
  EXPECT_EQ(ReceivedOf(second, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}).size(), 3u);
}

// Keys typed while a dialog closes wait for the window it gives the focus
// back to: those sent to the dialog outlive it, and those typed while no
// window had the focus reach that window as plain keys, each with one
// character (as system keys each counted twice, once as key, once as
// character).
TEST_F(InputTest, KeysTypedWhileADialogClosesReachTheFocusItGivesBackAsPlainKeys) {
  Register(u"Child");
  HWND dialog = Make(u"Child", WS_CHILD | WS_VISIBLE, window_, 5, u"", RECT{0, 0, 50, 50});
  HWND session = Make(u"Child", WS_CHILD | WS_VISIBLE, window_, 6, u"", RECT{50, 0, 100, 50});
  SetFocus(dialog);
  window::PumpUntilIdle();
  Press('A');
  SetFocus(nullptr);
  Press('B');
  DestroyWindow(dialog);
  SetFocus(session);
  window::PumpUntilIdle();
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const auto& message : ReceivedOf(session, {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR}))
    got.emplace_back(message.message, message.wParam);
  const std::vector<std::pair<UINT, WPARAM>> want = {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'},
                                                     {WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}, {WM_KEYUP, 'B'}};
  EXPECT_EQ(got, want);
}

// Keys typed while no window is in front at all (a box gone before the
// window it gives back is active, a program whose next window is not up
// yet) are kept for the window that comes next, in order, typed plain; so
// is one typed to a window that was gone before it was taken ('A' here:
// the key after the one that closes a box).
TEST_F(InputTest, KeysTypedWhileNoWindowIsInFrontReachTheNextWindow) {
  Press('A');
  DestroyWindow(window_);
  window::PumpUntilIdle();
  ASSERT_EQ(GetForegroundWindow(), nullptr);
  Press('B');
  Press('C');
  HWND next = Make(u"Plain", WS_VISIBLE, nullptr, 0, u"", RECT{10, 20, 110, 220});
  SetForegroundWindow(next);
  SetFocus(next);
  Press('D');
  window::PumpUntilIdle();
  std::u16string typed;
  for (const auto& message : ReceivedOf(next, {WM_CHAR})) typed += static_cast<char16_t>(message.wParam);
  EXPECT_EQ(typed, u"abcd");
  EXPECT_TRUE(ReceivedOf(next, {WM_SYSKEYDOWN, WM_SYSCHAR}).empty());
}

// A message posted behind typed input (a display's menu key) reaches its
// window after the keys typed before it, where a posted message would go
// ahead of them: the Return that closes a box first, or the box still up
// refuses the menu. So when that Return is in front of a window, kept
// while no window is in front, or typed to a window gone before it was
// taken; a key typed after it still comes after.
enum class ReturnTyped { kToTheWindowInFront, kWithNoWindowInFront, kToAWindowGoneMeanwhile };

class PostedBehindTypedInput : public InputTest, public ::testing::WithParamInterface<ReturnTyped> {};

TEST_P(PostedBehindTypedInput, ComesAfterTheKeysTypedBeforeIt) {
  HWND target = window_;
  if (GetParam() == ReturnTyped::kToTheWindowInFront) {
    Press(VK_RETURN);
    ASSERT_TRUE(window::PostBehindTypedInput(target, WM_SYSCOMMAND, SC_KEYMENU, 0));
  } else if (GetParam() == ReturnTyped::kWithNoWindowInFront) {
    DestroyWindow(window_);
    window::PumpUntilIdle();
    target = Make(u"Plain", 0, nullptr, 0, u"", RECT{10, 20, 110, 220});  // not in front yet
    ASSERT_EQ(GetForegroundWindow(), nullptr);
    Press(VK_RETURN);
    ASSERT_TRUE(window::PostBehindTypedInput(target, WM_SYSCOMMAND, SC_KEYMENU, 0));
    window::PumpUntilIdle();
  } else {
    target = Make(u"Plain", 0, nullptr, 0, u"", RECT{10, 20, 110, 220});  // not in front yet
    ASSERT_EQ(GetForegroundWindow(), window_);
    Press(VK_RETURN);
    ASSERT_TRUE(window::PostBehindTypedInput(target, WM_SYSCOMMAND, SC_KEYMENU, 0));
    DestroyWindow(window_);
    window::PumpUntilIdle();
    ASSERT_EQ(GetForegroundWindow(), nullptr);
  }
  if (target != window_) {
    ShowWindow(target, SW_SHOW);
    SetForegroundWindow(target);
    SetFocus(target);
  }
  Press('A');
  window::PumpUntilIdle();
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const auto& message : ReceivedOf(target, {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSCOMMAND}))
    got.emplace_back(message.message, message.wParam);
  const std::vector<std::pair<UINT, WPARAM>> want = {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, u'\r'}, {WM_KEYUP, VK_RETURN},
                                                     {WM_SYSCOMMAND, SC_KEYMENU}, {WM_KEYDOWN, 'A'}, {WM_CHAR, u'a'},
                                                     {WM_KEYUP, 'A'}};
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Return, PostedBehindTypedInput,
                         ::testing::Values(ReturnTyped::kToTheWindowInFront, ReturnTyped::kWithNoWindowInFront,
                                           ReturnTyped::kToAWindowGoneMeanwhile),
                         [](const auto& typed) {
                           switch (typed.param) {
                             case ReturnTyped::kToTheWindowInFront: return "ToTheWindowInFront";
                             case ReturnTyped::kWithNoWindowInFront: return "WithNoWindowInFront";
                             default: return "ToAWindowGoneMeanwhile";
                           }
                         });

// A click goes to the window that holds capture when the click is taken:
// a release still waiting to let go of the capture does not take the
// clicks behind it (a person's click on a box right after a click in a
// field went to the field on a busy machine, and was lost).
TEST_F(InputTest, AClickBehindAReleaseGoesToTheWindowUnderIt) {
  struct Own {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_LBUTTONDOWN) SetCapture(window);
      if (message == WM_LBUTTONUP) ReleaseCapture();
      return DefWindowProcW(window, message, wParam, lParam);
    }
  };
  Register(u"Field", &Own::Proc);
  HWND field = Make(u"Field", WS_CHILD | WS_VISIBLE, window_, 5, u"", RECT{0, 0, 50, 20});
  HWND box = Make(u"Field", WS_CHILD | WS_VISIBLE, window_, 6, u"", RECT{0, 40, 50, 60});
  window::PumpUntilIdle();
  const POINT inField{10 + 5, 20 + 5}, onBox{10 + 5, 20 + 45};
  window::InjectPointer(WM_LBUTTONDOWN, inField);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  DispatchMessageW(&msg);
  ASSERT_EQ(GetCapture(), field);
  // The release and the next click come before the field has taken the
  // release.
  window::InjectPointer(WM_LBUTTONUP, inField);
  window::InjectPointer(WM_LBUTTONDOWN, onBox);
  window::InjectPointer(WM_LBUTTONUP, onBox);
  window::PumpUntilIdle();
  EXPECT_EQ(ReceivedOf(field, {WM_LBUTTONDOWN, WM_LBUTTONUP}).size(), 2u);
  const auto clicked = ReceivedOf(box, {WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[0].lParam, MAKELONG(5, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  // Held while the click is taken, the capture takes it.
  SetCapture(field);
  window::InjectPointer(WM_LBUTTONDOWN, onBox);
  window::PumpUntilIdle();
  const auto captured = ReceivedOf(field, {WM_LBUTTONDOWN});
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].lParam, MAKELONG(5, 45));
  EXPECT_TRUE(ReceivedOf(box, {WM_LBUTTONDOWN}).empty());
  ReleaseCapture();
}

// Alt+F4 taken by a child closes the desktop window it stands in
// (Lumquist's tree had the keys and nothing closed); on the device it is
// only a key.
TEST_F(InputTest, AltF4ClosesTheDesktopWindowInFrontAndNothingOnTheDevice) {
  Register(u"Child");
  HWND child = Make(u"Child", WS_CHILD | WS_VISIBLE, window_, 5, u"", RECT{0, 0, 50, 50});
  window::PumpUntilIdle();
  window::TakeReceivedMessages(window_);
  const LPARAM withAlt = 1 | LPARAM{1} << 29;
  SendMessageW(child, WM_SYSKEYDOWN, VK_F4, withAlt);
  EXPECT_TRUE(ReceivedOf(window_, {WM_SYSCOMMAND, WM_CLOSE}).empty()) << "the device world";
  EXPECT_TRUE(IsWindow(window_));
  qx::platform::UseDesktopWorld();
  SendMessageW(child, WM_SYSKEYDOWN, VK_F4, 1);  // F4 without Alt
  EXPECT_TRUE(ReceivedOf(window_, {WM_SYSCOMMAND, WM_CLOSE}).empty());
  EXPECT_TRUE(IsWindow(window_));
  SendMessageW(child, WM_SYSKEYDOWN, VK_F4, withAlt);
  qx::platform::UseDeviceWorld();
  EXPECT_FALSE(IsWindow(window_)) << "closed: the default answer to WM_CLOSE destroys it";
  window_ = nullptr;
}

TEST_F(InputTest, PointerInputReachesTheWindowUnderItInClientCoordinates) {
  Register(u"Child", &DefWindowProcW, CS_DBLCLKS);
  HWND child = Make(u"Child", WS_CHILD | WS_VISIBLE, window_, 5, u"", RECT{30, 40, 80, 90});
  window::PumpUntilIdle();
  window::TakeReceivedMessages(child);
  POINT at{10 + 35, 20 + 45};  // 5, 5 inside the child
  window::InjectPointer(WM_LBUTTONDOWN, at);
  window::InjectPointer(WM_LBUTTONUP, at);
  time::AdvanceManualClock(300);
  window::InjectPointer(WM_LBUTTONDOWN, at);  // a second tap soon after
  time::AdvanceManualClock(600);
  window::InjectPointer(WM_LBUTTONDOWN, at);  // too late for a double
  window::PumpUntilIdle();
  auto got = ReceivedOf(child, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(got[0].lParam, MAKELONG(5, 5));
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
  EXPECT_EQ(got[3].message, static_cast<UINT>(WM_LBUTTONDOWN));

  // Outside every window nothing is delivered; with the capture, the
  // capturing window gets it.
  window::InjectPointer(WM_LBUTTONDOWN, POINT{200, 300});
  window::PumpUntilIdle();
  EXPECT_TRUE(ReceivedOf(child, {WM_LBUTTONDOWN}).empty());
  SetCapture(child);
  window::InjectPointer(WM_MOUSEMOVE, POINT{200, 300});
  window::PumpUntilIdle();
  auto moved = ReceivedOf(child, {WM_MOUSEMOVE});
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].lParam, MAKELONG(200 - 40, 300 - 60));
  ReleaseCapture();
}

// No key a person or a paste types is dropped, however many come at once
// (each is two messages). The thread that owns the window may add any
// number; another thread (a display's input thread) waits while the queue
// holds its fill, and goes on as the window takes them.
TEST_F(InputTest, ABurstOfTypedCharactersArrivesWhole) {
  auto typed = [&] {
    window::PumpUntilIdle(SIZE_MAX);
    std::u16string text;
    for (const auto& message : ReceivedOf(window_, {WM_CHAR})) text += static_cast<char16_t>(message.wParam);
    return text;
  };
  std::u16string burst;
  for (int i = 0; i < 25000; ++i) burst += static_cast<char16_t>(u'a' + i % 26);
  for (char16_t character : burst) window::InjectCharacter(character);
  std::u16string got = typed();
  EXPECT_EQ(got.size(), burst.size()) << "typed on the window's own thread";
  EXPECT_TRUE(got == burst);

  std::atomic<bool> done{false};
  std::thread typist([&] {
    for (char16_t character : burst) window::InjectCharacter(character);
    done = true;
  });
  EXPECT_TRUE(kernel::WaitForBlockedWaiters(1, 20000)) << "the typist waits for room";
  got.clear();
  // The window takes keys until the typist is through, however slowly it
  // is given the processor: it may wait for room at any point.
  while (!done) got += typed();
  typist.join();
  got += typed();
  EXPECT_EQ(got.size(), burst.size()) << "typed from another thread";
  EXPECT_TRUE(got == burst) << "in order";
}

// A child window made by another thread shares its parent thread's input
// state, as on the device: either thread may focus it, GetFocus on both
// threads sees it, and the keys typed while it has the focus reach its own
// thread (translated there into characters).
TEST_F(InputTest, AChildOfAnotherThreadSharesItsParentThreadsInput) {
  std::atomic<HWND> child{nullptr};
  std::atomic<HWND> focusSeenThere{nullptr};
  std::atomic<DWORD> childThread{0};
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND parent = window_;
  std::thread owner([&] {
    childThread = GetCurrentThreadId();
    child = CreateWindowExW(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    window::RecordMessages(child, true);
    SetFocus(child);
    focusSeenThere = GetFocus();
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  // The child's thread tells this one's window it lost the focus: this
  // thread serves that while it waits.
  while (MsgWaitForMultipleObjectsEx(1, &ready, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0) window::PumpUntilIdle();
  CloseHandle(ready);
  ASSERT_NE(child.load(), nullptr);
  EXPECT_EQ(focusSeenThere.load(), child.load());
  EXPECT_EQ(GetFocus(), child.load()) << "the parent's thread sees the child's focus";
  Press('A');
  Press('B');
  std::u16string there;
  for (int i = 0; i < 2000 && there.size() < 2; ++i) {
    for (const auto& m : ReceivedOf(child, {WM_CHAR})) there += static_cast<char16_t>(m.wParam);
    if (there.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(there, u"ab");
  EXPECT_EQ(Typed(), u"") << "the parent's window got none of the child's keys";
  // The keys the child's thread takes are held down for the parent's
  // thread too: a key the child passes on is read there with its Shift.
  keybd_event(VK_SHIFT, 0, 0, 0);
  bool shifted = false;
  for (int i = 0; i < 2000 && !shifted; ++i) {
    shifted = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (!shifted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(shifted);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  for (int i = 0; i < 2000 && shifted; ++i) {
    shifted = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (shifted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(shifted);
  // The parent's thread takes the focus back, and gives it again.
  SetFocus(window_);
  EXPECT_EQ(GetFocus(), window_);
  Press('C');
  EXPECT_EQ(Typed(), u"c");
  EXPECT_EQ(SetFocus(child), window_);
  EXPECT_EQ(GetFocus(), child.load());
  PostThreadMessageW(childThread, WM_QUIT, 0, 0);
  owner.join();
}

// Keys typed ahead to a child of another thread follow the focus moved
// before that thread took them, as they do on one thread: the focus of
// such a child is kept with its parent's thread. Sent to the child that
// had the focus when they were typed, they went to a window the person
// had already left (a page's Tab typed behind another was lost so).
TEST_F(InputTest, KeysTypedAheadToAChildOfAnotherThreadFollowTheFocus) {
  std::atomic<HWND> first{nullptr}, second{nullptr};
  std::atomic<DWORD> childThread{0};
  std::atomic<bool> busy{false};
  std::atomic<bool> goOn{false};
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND parent = window_;
  std::thread owner([&] {
    childThread = GetCurrentThreadId();
    first = CreateWindowExW(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    second = CreateWindowExW(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, 50, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    window::RecordMessages(first, true);
    window::RecordMessages(second, true);
    SetFocus(first);
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!message.hwnd && message.message == WM_APP) {
        busy = true;
        while (!goOn) std::this_thread::yield();
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  while (MsgWaitForMultipleObjectsEx(1, &ready, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0) window::PumpUntilIdle();
  CloseHandle(ready);
  ASSERT_EQ(GetFocus(), first.load());
  PostThreadMessageW(childThread, WM_APP, 0, 0);
  while (!busy) std::this_thread::yield();
  Press('A');
  SetFocus(second);
  goOn = true;
  std::u16string there;
  for (int i = 0; i < 5000 && there.empty(); ++i) {
    for (const auto& m : ReceivedOf(second, {WM_CHAR})) there += static_cast<char16_t>(m.wParam);
    if (there.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(there, u"a");
  EXPECT_TRUE(ReceivedOf(first, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}).empty());
  PostThreadMessageW(childThread, WM_QUIT, 0, 0);
  owner.join();
}

// The parent's thread takes the focus from a child of another thread while
// that thread is busy with one message (a page laid out for seconds): it
// does not wait for it, and the child is told it lost the focus when its
// thread takes its messages again.
TEST_F(InputTest, AChildOfABusyThreadLosesTheFocusWithoutAWait) {
  std::atomic<HWND> child{nullptr};
  std::atomic<DWORD> childThread{0};
  std::atomic<bool> busy{false};
  std::atomic<bool> goOn{false};
  std::atomic<bool> waitedInVain{false};
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND parent = window_;
  std::thread owner([&] {
    childThread = GetCurrentThreadId();
    child = CreateWindowExW(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
    window::RecordMessages(child, true);
    SetFocus(child);
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!message.hwnd && message.message == WM_APP) {
        // Busy until let go; a parent's thread that waited for this one
        // would have kept it from letting go, so the wait has an end.
        busy = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!goOn && !(waitedInVain = std::chrono::steady_clock::now() > end)) std::this_thread::yield();
        busy = false;
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  while (MsgWaitForMultipleObjectsEx(1, &ready, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0) window::PumpUntilIdle();
  CloseHandle(ready);
  ASSERT_EQ(GetFocus(), child.load());
  PostThreadMessageW(childThread, WM_APP, 0, 0);
  while (!busy) std::this_thread::yield();
  EXPECT_EQ(SetFocus(window_), child.load());
  EXPECT_EQ(GetFocus(), window_);
  EXPECT_TRUE(busy) << "the focus move waited for the busy thread";
  goOn = true;
  bool told = false;  // what was received is taken once
  for (int i = 0; i < 5000 && !told; ++i) {
    told = !ReceivedOf(child, {WM_KILLFOCUS}).empty();
    if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(told);
  EXPECT_FALSE(waitedInVain);
  PostThreadMessageW(childThread, WM_QUIT, 0, 0);
  owner.join();
}

TEST(MapVirtualKey, TranslatesByTheUsKeyboard) {
  const struct {
    UINT code;
    UINT type;
    UINT expected;
  } cases[] = {
      {'A', MAPVK_VK_TO_VSC, 0x1E},        {VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},  {VK_CONTROL, MAPVK_VK_TO_VSC, 0x1D},
      {VK_OEM_2, MAPVK_VK_TO_VSC, 0x35},   {VK_RETURN, MAPVK_VK_TO_VSC, 0x1C}, {VK_F3, MAPVK_VK_TO_VSC, 0x3D},
      {'3', MAPVK_VK_TO_VSC, 0x04},        {0x1E, MAPVK_VSC_TO_VK, 'A'},        {0x35, MAPVK_VSC_TO_VK, VK_OEM_2},
      {VK_OEM_1, MAPVK_VK_TO_CHAR, ';'},   {'Q', MAPVK_VK_TO_CHAR, 'Q'},        {VK_F1, MAPVK_VK_TO_CHAR, 0},
      {0xFF, MAPVK_VK_TO_VSC, 0},          {'A', 9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MapVirtualKey(c.code, c.type), c.expected);
  }
}

}  // namespace
}  // namespace qx::test

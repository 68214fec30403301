#include "platform/ui/messagebox.h"

#include "platform/windows.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/core/world.h"
#include "platform/display/memory_backend.h"
#include "platform/ui/automation.h"
#include "platform/window/window.h"
#include "tests/support/device_test.h"

namespace {

class MessageBoxTest : public qx::test::DeviceTest {};

// A display that shows every window to a person, as the sdl one does.
class SeenDisplay : public qx::display::MemoryBackend {
 public:
  SeenDisplay() : MemoryBackend(SIZE{240, 320}) {}
  const char* Name() const override { return "seen"; }
  bool ShowsWindows() const override { return true; }
};

TEST_F(MessageBoxTest, UnansweredBoxGetsItsDefaultButton) {
  struct Case {
    UINT style;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {0x0000000Eu, IDOK},  // an unknown button set behaves as OK
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.style), c.answer) << c.style;
}

TEST_F(MessageBoxTest, QueuedAnswersAreTakenInOrderAndBoxesRecorded) {
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"first", u"Init Error", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"second", nullptr, MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, u"third", MB_OK), IDOK);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"first");
  EXPECT_EQ(boxes[0].caption, u"Init Error");
  EXPECT_TRUE(boxes[0].hasCaption);
  EXPECT_FALSE(boxes[1].hasCaption);
  EXPECT_EQ(boxes[1].style, MB_OKCANCEL | MB_ICONERROR);
  EXPECT_EQ(boxes[2].text, u"");
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

// A desktop tool names a file it made from the system's folders
// (\tmp\work\termtype.dat): the box shows it as the person types it on
// this machine. A drive's path, a registry key, a lone backslash and a
// name no root folder has keep their backslashes; the device's world
// keeps every one.
TEST_F(MessageBoxTest, InTheDesktopWorldAPathOfTheMachineShowsAsTypedThere) {
  struct Case {
    const char16_t* text;
    const char16_t* shown;
  } cases[] = {
      {u"Cannot read \\tmp\\work\\termtype.dat", u"Cannot read /tmp/work/termtype.dat"},
      {u"The file cannot be saved (5): \r\n\r\n\\tmp\\My Files\\RESOURCE.BIN    \r\n\r\nTry again?",
       u"The file cannot be saved (5): \r\n\r\n/tmp/My Files/RESOURCE.BIN    \r\n\r\nTry again?"},
      {u"\\tmp\\a.qxt\r\n    \\tmp\\b.qxt", u"/tmp/a.qxt\r\n    /tmp/b.qxt"},
      {u"Open \"\\tmp\\a b.txt\" or C:\\x", u"Open \"/tmp/a b.txt\" or C:\\x"},
      {u"(\\tmp\\x)", u"(/tmp/x)"},
      {u"C:\\Program Files\\Quorvane\\x.ini", u"C:\\Program Files\\Quorvane\\x.ini"},
      {u"HKEY_CURRENT_USER\\Software\\Quorvane", u"HKEY_CURRENT_USER\\Software\\Quorvane"},
      {u"A name may not hold \"\\\".", u"A name may not hold \"\\\"."},
      {u"\\NoSuchRootFolderHere\\x", u"\\NoSuchRootFolderHere\\x"},
      {u"word\\tmp\\x", u"word\\tmp\\x"},
  };
  qx::platform::UseDesktopWorld();
  for (const Case& c : cases) {
    MessageBoxW(nullptr, c.text, u"c", MB_OK);
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.shown) << qx::NarrowUtf8(c.text);
  }
  qx::platform::UseDeviceWorld();
  MessageBoxW(nullptr, u"\\tmp\\x", u"c", MB_OK);
  EXPECT_EQ(qx::ui::TakeMessageBoxes().at(0).text, u"\\tmp\\x");
}

TEST_F(MessageBoxTest, ManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([] {
      for (int j = 0; j < 50; ++j) MessageBoxW(nullptr, u"x", u"y", MB_OK);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(qx::ui::TakeMessageBoxes().size(), 400u);
}


TEST_F(MessageBoxTest, HeldBoxIsADialogThatATestDrivesFromAnotherThread) {
  qx::ui::HoldDialogs hold;
  int answer = 0;
  std::thread asker([&] { answer = MessageBoxW(nullptr, u"Delete it?", u"Confirm", MB_YESNOCANCEL | MB_DEFBUTTON2); });
  HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  ASSERT_NE(box, nullptr);
  WCHAR name[16];
  GetClassNameW(box, name, 16);
  EXPECT_EQ(std::u16string(name), u"Dialog");  // the device's name of the dialog class
  EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByCaption(u"Confirm")), box);
  EXPECT_EQ(qx::ui::ControlText(box, 0xFFFF), u"Delete it?");
  for (int id : {IDYES, IDNO, IDCANCEL}) EXPECT_TRUE(qx::ui::ControlVisible(box, id)) << id;
  EXPECT_FALSE(qx::ui::ControlVisible(box, IDOK));
  EXPECT_EQ(qx::ui::FocusedControl(box), IDNO);  // the default button
  EXPECT_TRUE(qx::ui::ClickButton(box, IDYES));
  asker.join();
  EXPECT_EQ(answer, IDYES);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].answer, IDYES);
  auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].messageBox);
  EXPECT_EQ(ended[0].text, u"Delete it?");
}

TEST_F(MessageBoxTest, KeysAnswerAsTheButtonSetAllows) {
  struct Case {
    UINT style;
    int key;
    int answer;  // 0: the key leaves the box open
  } cases[] = {
      {MB_OK, VK_ESCAPE, IDOK},
      {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
      {MB_YESNO, VK_ESCAPE, 0},  // no Cancel button: Escape does nothing
      {MB_RETRYCANCEL | MB_ICONERROR, VK_RETURN, IDRETRY},
  };
  for (const Case& c : cases) {
    qx::ui::HoldDialogs hold;
    int answer = 0;
    std::thread asker([&] { answer = MessageBoxW(nullptr, u"t", u"Keys", c.style); });
    HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Keys"));
    ASSERT_NE(box, nullptr);
    qx::ui::PressKey(box, c.key);
    if (!c.answer) {
      EXPECT_TRUE(IsWindow(box)) << c.style;
      qx::ui::ClickButton(box, IDYES);
    }
    asker.join();
    EXPECT_EQ(answer, c.answer ? c.answer : IDYES) << c.style;
  }
}

TEST_F(MessageBoxTest, BoxFromAWorkerThreadTakesTheQueuedAnswer) {
  qx::ui::HoldDialogs hold;  // a queued answer wins even over a held box
  qx::ui::QueueMessageBoxAnswer(IDRETRY);
  int answer = 0;
  std::thread([&] { answer = MessageBoxW(nullptr, u"Printer error", u"Print", MB_RETRYCANCEL); }).join();
  EXPECT_EQ(answer, IDRETRY);
  EXPECT_TRUE(qx::ui::TakeEndedDialogs().empty());  // no window was needed
}

TEST_F(MessageBoxTest, HandlerAnswersABoxOnTheSameThread) {
  qx::ui::OnDialog(qx::ui::ByCaption(u"Error"), [](HWND box) { qx::ui::ClickButton(box, IDNO); });
  EXPECT_EQ(MessageBoxW(nullptr, u"No caption given", nullptr, MB_YESNO), IDNO);  // shown as "Error"
  // A handler that leaves the box open: it is dismissed with its default button.
  qx::ui::OnDialog(qx::ui::ByCaption(u"Q"), [](HWND) {});
  EXPECT_EQ(MessageBoxW(nullptr, u"?", u"Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
  auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_TRUE(ended[1].dismissed);
}

// On a display a person looks at, a box is shown and waits for the person's
// button, however long that takes; headless again, it is answered at once.
TEST_F(MessageBoxTest, OnADisplayThatShowsWindowsABoxWaitsForItsButton) {
  qx::display::Use(std::make_unique<SeenDisplay>());
  std::thread person([] {
    const HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Question", MB_YESNO), IDNO);
  person.join();
  qx::display::Use(qx::display::MakeHeadless());
  EXPECT_EQ(MessageBoxW(nullptr, u"Sure?", u"Question", MB_YESNO), IDYES);
  EXPECT_EQ(qx::ui::TakeMessageBoxes().size(), 2u);
}

// A box opened while another waits over the same window (the program's
// timers run in the first box's loop): when the inner one is answered, the
// keys go to the box still open, never to the window it keeps disabled;
// when that one is answered too, they go back where they went before.
constexpr UINT kOpenInner = WM_APP + 7;
int g_ownerKeys = 0;
int g_innerAnswer = 0;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR) ++g_ownerKeys;
  if (message == kOpenInner) {
    g_innerAnswer = MessageBoxW(window, u"inner", u"Inner", MB_OK);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A main window that keeps its activation to itself, as the program's does.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageBoxTest, WhenAnInnerBoxIsAnsweredTheKeysGoToTheBoxStillOpen) {
  WNDCLASSW kind{};
  kind.lpfnWndProc = FrameProc;
  kind.lpszClassName = u"BoxFrame";
  RegisterClassW(&kind);
  kind.lpfnWndProc = OwnerProc;
  kind.lpszClassName = u"BoxOwner";
  RegisterClassW(&kind);
  // A person presses the key once the outer box is in front again, or
  // at once, while the inner one goes and before the outer one takes the
  // keyboard back: either way it answers the outer box.
  for (const bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "at once" : "once the outer box is in front");
    const HWND frame = CreateWindowExW(0, u"BoxFrame", u"frame", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 240, 320,
                                       nullptr, nullptr, nullptr, nullptr);
    const HWND owner = CreateWindowExW(0, u"BoxOwner", u"terminal", WS_CHILD | WS_VISIBLE, 0, 0, 240, 300, frame,
                                       nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetFocus(owner);
    g_ownerKeys = 0;
    g_innerAnswer = 0;
    qx::display::Use(std::make_unique<SeenDisplay>());
    std::thread person([owner, atOnce] {
      const HWND outer = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Outer"));
      ASSERT_NE(outer, nullptr);
      PostMessageW(owner, kOpenInner, 0, 0);
      const HWND inner = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Inner"));
      ASSERT_NE(inner, nullptr);
      PostMessageW(inner, WM_COMMAND, IDOK, 0);
      ASSERT_TRUE(qx::ui::WaitForDialogEnd(inner));
      uint64_t seen = qx::ui::DialogEvents();
      for (int tries = 0; !atOnce && tries < 500 && GetForegroundWindow() != outer; ++tries)
        qx::ui::WaitForDialogEvent(seen, 10);
      keybd_event(VK_RETURN, 0, 0, 0);
      keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
      // A key that went astray: the box is closed with another button, so
      // the test fails rather than waits.
      if (!qx::ui::WaitForDialogEnd(outer, nullptr, 5000)) PostMessageW(outer, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(MessageBoxW(owner, u"outer", u"Outer", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    person.join();
    qx::display::Use(qx::display::MakeHeadless());
    EXPECT_EQ(g_innerAnswer, IDOK);
    EXPECT_EQ(g_ownerKeys, 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetFocus(), owner) << "the keys go where they went before the boxes";
    DestroyWindow(frame);
  }
}

// A box told from a page inside a window (a sheet's page, a dialog's
// field) holds the whole window: a person's click on the field behind it
// and the keys typed after go to the box, which Enter then answers.
TEST_F(MessageBoxTest, KeysTypedWhileABoxOverAPageIsOpenReachTheBox) {
  WNDCLASSW kind{};
  kind.lpfnWndProc = DefWindowProcW;
  kind.lpszClassName = u"BoxSheet";
  RegisterClassW(&kind);
  const HWND sheet = CreateWindowExW(0, u"BoxSheet", u"sheet", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                     nullptr, nullptr, nullptr);
  const HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, u"BoxSheet", u"", WS_CHILD | WS_VISIBLE, 0, 20, 240, 280,
                                    sheet, nullptr, nullptr, nullptr);
  const HWND field = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 20, page,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(field, nullptr);
  SetActiveWindow(sheet);
  SetFocus(field);
  qx::display::Use(std::make_unique<SeenDisplay>());
  HWND seenActive = nullptr;
  std::thread person([&] {
    const HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Name Error"));
    ASSERT_NE(box, nullptr);
    RECT place{};
    GetWindowRect(field, &place);
    qx::ui::ClickAt(POINT{place.left + 5, (place.top + place.bottom) / 2});
    qx::ui::TypeKeyWith({}, 'X');
    qx::ui::TypeKeyWith({}, VK_RETURN);
    if (!qx::ui::WaitForDialogEnd(box, nullptr, 5000)) {
      seenActive = GetForegroundWindow();
      PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    }
  });
  const int answer = MessageBoxW(page, u"The name cannot be blank.", u"Name Error", MB_OKCANCEL);
  person.join();
  qx::display::Use(qx::display::MakeHeadless());
  EXPECT_EQ(answer, IDOK) << "Enter reached the box";
  EXPECT_EQ(seenActive, nullptr);
  EXPECT_EQ(GetWindowTextLengthW(field), 0) << "nothing went into the field behind";
  EXPECT_TRUE(IsWindowEnabled(sheet));
  EXPECT_TRUE(IsWindowEnabled(page));
  DestroyWindow(sheet);
}

}  // namespace

namespace {

TEST_F(MessageBoxTest, BeepsAreRecordedNotPlayed) {
  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  EXPECT_TRUE(MessageBeep(0xFFFFFFFFu));
  EXPECT_EQ(qx::ui::TakeBeeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFFu}));
  EXPECT_TRUE(qx::ui::TakeBeeps().empty());
}

}  // namespace

namespace {

TEST_F(MessageBoxTest, AnIconStandsBeforeTheTextAndALongTextWrapsWithinTheWideScreen) {
  qx::display::Use(qx::display::MakeHeadless(1024, 768));
  qx::ui::HoldDialogs hold;
  const std::u16string text(400, u'w');
  struct Case {
    UINT style;
    bool icon;
  } cases[] = {{MB_OK | MB_ICONQUESTION, true}, {MB_OK | MB_TOPMOST, false}};
  for (const Case& c : cases) {
    std::thread asker([&] { MessageBoxW(nullptr, (u"a b " + text).c_str(), u"Long", c.style); });
    HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
    ASSERT_NE(box, nullptr);
    HWND icon = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      WCHAR name[16] = {};
      GetClassNameW(child, name, 16);
      if (std::u16string(name) == u"QxBoxIcon") icon = child;
    }
    EXPECT_EQ(icon != nullptr, c.icon) << c.style;
    RECT textRect, boxRect;
    GetWindowRect(GetDlgItem(box, 0xFFFF), &textRect);
    GetWindowRect(box, &boxRect);
    if (icon) {
      RECT iconRect;
      GetWindowRect(icon, &iconRect);
      EXPECT_LE(iconRect.right, textRect.left) << "the icon stands before the text";
    }
    EXPECT_LE(boxRect.right - boxRect.left, 1024 * 5 / 8 + 80) << "a paragraph, not one line across the screen";
    EXPECT_EQ((GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, (c.style & MB_TOPMOST) != 0);
    EXPECT_TRUE(qx::ui::ClickButton(box, IDOK));
    asker.join();
  }
}

}  // namespace

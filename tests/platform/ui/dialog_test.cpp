/*
 * Opens dialogs from templates built in memory and checks their results, focus, keys and item
 * calls. A test that wants to know what its dialog received passes a Seen as the creation
 * parameter; TestProc fills it in and the test reads it back. A modal call blocks, so the dialog
 * is answered in one of three ways: a worker thread opens it while the test's thread drives it, a
 * handler registered beforehand answers it, or nobody does and it is dismissed. On the worker road
 * a HoldDialogs or a display that shows its windows keeps the dialog open, and the worker is
 * joined before its results are read. Modeless dialogs are destroyed by the test itself.
 */
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/memory_backend.h"
#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::Template;

constexpr int kName = 101;
constexpr int kCity = 102;
// Form gives this edit no hiding style; KeysNavigateAndAnswer hides it at run time.
constexpr int kHidden = 103;
constexpr int kDisabled = 104;

// What a test dialog saw: its creation parameter, commands, the text of
// the name field when OK was pressed.
struct Seen {
  LPARAM initParam = 0;
  std::vector<std::pair<int, int>> commands;  // id, notification
  std::u16string name;
  int timers = 0;
  // Set by tests that wait on another thread for the first tick. The promise belongs to the test
  // and must outlive the dialog.
  std::promise<void>* timerFired = nullptr;
  bool ignoreCancel = false;
  bool armTimer = false;
  // What OK passes to EndDialog. A value other than IDOK shows that the modal call returns this
  // number and not the button's id.
  INT_PTR okResult = IDOK;
};

// The Seen pointer arrives in the lParam of WM_INITDIALOG and is kept in DWL_USER, where later
// messages find it. The return value says whether the message was handled.
INT_PTR TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWL_USER, lParam);
  auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(dialog, DWL_USER));
  // Messages that come before WM_INITDIALOG find no pointer yet. A dialog created with parameter 0
  // stays in this state, so its WM_INITDIALOG is answered FALSE too and nothing is recorded.
  if (!seen) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      seen->initParam = lParam;
      // The period must match the 50 that TimersAndPostedMessagesRunInsideTheModalLoop adds to the
      // manual clock.
      if (seen->armTimer) SetTimer(dialog, 7, 50, nullptr);
      return TRUE;
    case WM_COMMAND:
      // Recorded before any branch acts on it, so a Cancel that ignoreCancel leaves unanswered
      // still shows up in the list.
      seen->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      if (LOWORD(wParam) == IDOK) {
        WCHAR text[64];
        // Read while the dialog and its edit still exist; once the modal call has returned the
        // text can no longer be fetched.
        GetDlgItemTextW(dialog, kName, text, 64);
        seen->name = text;
        EndDialog(dialog, seen->okResult);
      } else if (LOWORD(wParam) == IDCANCEL && !seen->ignoreCancel) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    case WM_TIMER:
      // The timer repeats, and a promise throws when it is set twice, so the signal is given on
      // the first tick alone.
      if (++seen->timers == 1 && seen->timerFired) seen->timerFired->set_value();
      return TRUE;
    case WM_NOTIFY:
      // A dialog procedure's TRUE means no more than "handled". The number the sender gets back is
      // taken from DWL_MSGRESULT, which must therefore be set before returning TRUE.
      SetWindowLongPtrW(dialog, DWL_MSGRESULT, 77);
      return TRUE;
  }
  return FALSE;
}

// The order of the controls is the tab order: name, hidden, disabled, city, OK, Cancel. The
// expected focus in KeysNavigateAndAnswer depends on it, so a control added or moved here changes
// those cases.
Template Form() {
  Template t;
  t.Caption(u"Form")
      .Control(kName, u"Edit", u"", WS_TABSTOP | WS_BORDER, 4, 4, 60, 12)
      .Control(kHidden, u"Edit", u"", WS_TABSTOP, 4, 18, 60, 12)
      .Control(kDisabled, u"Edit", u"", WS_TABSTOP | WS_DISABLED, 4, 32, 60, 12)
      .Control(kCity, u"Edit", u"", WS_TABSTOP, 4, 46, 60, 12)
      .Control(IDOK, u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 60, 40, 14)
      .Control(IDCANCEL, u"Button", u"Cancel", WS_TABSTOP, 50, 60, 40, 14);
  return t;
}

class DialogTest : public qx::test::UiTest {};

TEST_F(DialogTest, TemplateDialogIsTypedIntoAndConfirmedFromAnotherThread) {
  HMODULE module = Module({{300, Form()}});
  // Without a hold, a dialog nobody answers is dismissed, as UnattendedDialogIsDismissedAsByEscape
  // shows. It is declared before the worker so that it is in force when the dialog opens.
  qx::ui::HoldDialogs hold;
  Seen seen;
  seen.okResult = 42;
  INT_PTR result = 0;
  // DialogBoxParamW returns when the dialog ends, so it needs a thread of its own. The window then
  // belongs to the worker, and the calls below reach it from another thread.
  std::thread worker([&] {
    result = DialogBoxParamW(module, MAKEINTRESOURCEW(300), nullptr, TestProc, reinterpret_cast<LPARAM>(&seen));
  });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(300));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(qx::ui::FindDialog(qx::ui::ByCaption(u"Form")), dialog);
  EXPECT_EQ(qx::ui::FocusedControl(dialog), kName);  // WM_INITDIALOG answered TRUE
  EXPECT_TRUE(qx::ui::TypeText(dialog, kName, u"Ada"));
  EXPECT_EQ(qx::ui::ControlText(dialog, kName), u"Ada");
  EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  // Both result and seen are written on the worker. Joining first makes them complete and free of
  // a race when they are read.
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seen.name, u"Ada");
  EXPECT_EQ(seen.initParam, reinterpret_cast<LPARAM>(&seen));
  auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].templateId, 300);
  // The record carries the value given to EndDialog, here okResult, and tells an answered dialog
  // from a dismissed one.
  EXPECT_EQ(ended[0].result, 42);
  EXPECT_FALSE(ended[0].dismissed);
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(DialogTest, TheDialogClassIsCalledDialogOnTheDeviceAndKeepsItsNameOnTheDesktop) {
  HMODULE module = Module({{300, Form()}});
  // Each world pairs the setting with the class name GetClassNameW should then report for the same
  // kind of dialog.
  struct World {
    bool desktop;
    const char16_t* name;
  } worlds[] = {{false, u"Dialog"}, {true, u"#32770"}};
  for (const World& world : worlds) {
    qx::ui::UseDesktopDialogClass(world.desktop);
    // The parameter is 0, so TestProc handles nothing. The dialog is modeless: the call returns at
    // once, and the test shows and destroys the window.
    HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(300), nullptr, TestProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    WCHAR name[16] = {};
    GetClassNameW(dialog, name, 16);
    EXPECT_EQ(std::u16string(name), world.name);
    // Found by the name it answers, and by its own.
    EXPECT_EQ(FindWindowW(world.name, u"Form"), dialog);
    EXPECT_EQ(FindWindowW(u"#32770", u"Form"), dialog);
    DestroyWindow(dialog);
  }
  // The last round left the desktop naming on; this turns it off again.
  qx::ui::UseDesktopDialogClass(false);
  // An alias needs a registered class to stand for, so this one is refused and the last error says
  // why.
  EXPECT_FALSE(qx::window::SetClassAlias(u"NoSuchClass", u"Other"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(DialogTest, KeysNavigateAndAnswer) {
  HMODULE module = Module({{300, Form()}});
  // A result of 0 means the keys leave the dialog open and focus is compared; IDOK and IDCANCEL
  // are both nonzero. From the name edit, one Tab goes to the city, two to OK, three to Cancel and
  // four back to the name.
  struct Case {
    std::vector<int> keys;
    int focus;       // focus after the keys, when the dialog is still open
    INT_PTR result;  // when the keys end it
  } cases[] = {
      {{VK_TAB}, kCity, 0},                // the hidden and the disabled edit are passed over
      {{VK_TAB, VK_TAB, VK_TAB}, IDCANCEL, 0},
      {{VK_TAB, VK_TAB, VK_TAB, VK_TAB}, kName, 0},  // round again
      {{VK_RETURN}, 0, IDOK},              // the default button
      {{VK_ESCAPE}, 0, IDCANCEL},
      {{VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, 0, IDCANCEL},  // Enter on a focused button presses it
  };
  for (const Case& c : cases) {
    qx::ui::HoldDialogs hold;
    Seen seen;
    INT_PTR result = 0;
    std::thread worker([&] {
      result = DialogBoxParamW(module, MAKEINTRESOURCEW(300), nullptr, TestProc, reinterpret_cast<LPARAM>(&seen));
    });
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(300));
    ASSERT_NE(dialog, nullptr);
    ShowWindow(GetDlgItem(dialog, kHidden), SW_HIDE);  // from another thread, as tests do
    for (int key : c.keys) qx::ui::PressKey(dialog, key);
    // These keys have not ended the dialog, so Cancel is clicked after the focus check. Otherwise
    // the modal loop would go on and the join below would wait for it.
    if (!c.result) {
      EXPECT_EQ(qx::ui::FocusedControl(dialog), c.focus) << c.keys.size();
      qx::ui::ClickButton(dialog, IDCANCEL);
    }
    worker.join();
    if (c.result) {
      EXPECT_EQ(result, c.result) << c.keys.size();
    }
  }
}

// No hold and no handler here: the modal calls run on the test's own thread and return because the
// dialog is dismissed for them.
TEST_F(DialogTest, UnattendedDialogIsDismissedAsByEscape) {
  auto bytes = Form().Bytes();
  Seen seen;
  INT_PTR result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                           TestProc, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(result, IDCANCEL);
  // The dismissal reached the procedure as an ordinary Cancel command, so a dialog's own cleanup
  // on Cancel gets its chance to run.
  EXPECT_NE(std::find(seen.commands.begin(), seen.commands.end(), std::pair<int, int>{IDCANCEL, BN_CLICKED}),
            seen.commands.end());
  // A procedure that ignores Cancel still does not keep the test waiting.
  Seen stubborn;
  // TestProc then records the Cancel without calling EndDialog, yet the modal call must still
  // return IDCANCEL.
  stubborn.ignoreCancel = true;
  result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, TestProc,
                                   reinterpret_cast<LPARAM>(&stubborn));
  EXPECT_EQ(result, IDCANCEL);
  auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_TRUE(ended[1].dismissed);
}

// A display whose windows a person sees (as the sdl one does), in memory.
class SeenDisplay : public qx::display::MemoryBackend {
 public:
  SeenDisplay() : MemoryBackend(SIZE{240, 320}) {}
  const char* Name() const override { return "seen"; }
  // This answer sets the display apart from an unattended one: dialogs on it are left open for a
  // person.
  bool ShowsWindows() const override { return true; }
};

// Where a person sees them, a dialog and a box wait for that person's
// answer, with nothing held and no handler queued.
TEST_F(DialogTest, DialogsAndBoxesAPersonSeesWaitForTheirAnswer) {
  // Installed before the worker starts, so that both the dialog and the message box open on this
  // display.
  qx::display::Use(std::make_unique<SeenDisplay>());
  auto bytes = Form().Bytes();
  std::promise<void> fired;
  Seen seen;
  seen.armTimer = true;  // the dialog's loop goes idle before its timer
  seen.timerFired = &fired;
  INT_PTR result = 0;
  int answer = 0;
  // The two modal calls run one after the other, so the box can appear only after the form has
  // been answered. The clicks below follow the same order.
  std::thread worker([&] {
    result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, TestProc,
                                     reinterpret_cast<LPARAM>(&seen));
    answer = MessageBoxW(nullptr, u"Print it?", u"Printer", MB_YESNO);
  });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Form"));
  EXPECT_NE(dialog, nullptr);
  // The tick comes from the dialog's own loop, after it has had time to go idle. Ten seconds is an
  // upper bound, not a delay.
  EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(IsWindow(dialog)) << "still open after its loop went idle";
  qx::ui::SetControlText(dialog, kName, u"Ada");
  qx::ui::ClickButton(dialog, IDOK);
  HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  EXPECT_NE(box, nullptr);
  qx::ui::ClickButton(box, IDNO);  // not the default answer
  worker.join();
  // Put back after the join, when the worker no longer has a window on the display.
  qx::display::Use(qx::display::MakeHeadless());
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(seen.name, u"Ada");
  EXPECT_EQ(answer, IDNO);
  for (const qx::ui::EndedDialog& ended : qx::ui::TakeEndedDialogs()) EXPECT_FALSE(ended.dismissed);
}

// A window whose activation does not set the focus, as the client's main
// window does not.
LRESULT CALLBACK Keeps_focus_to_itself(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // DefWindowProcW would give the window the focus on activation. Leaving that out means that
  // activating the owner again is not enough to bring the focus back to its child.
  if (message == WM_ACTIVATE) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

// After a dialog, keys go where they went before it, not to a window
// without focus (where they would come as system keys).
TEST_F(DialogTest, KeysGoBackWhereTheyWentWhenTheDialogEnds) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Keeps_focus_to_itself;
  wc.lpszClassName = u"DialogOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"DialogOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  HWND typing = CreateWindowExW(0, WC_EDIT, u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 12, owner, nullptr, nullptr,
                                nullptr);
  SetActiveWindow(owner);
  // Needed as a step of its own, because activating the owner does not move the focus.
  SetFocus(typing);
  ASSERT_EQ(GetFocus(), typing);
  auto bytes = Form().Bytes();
  Seen seen;
  // The owner is passed here and nobody answers, so the dialog takes over activation, is dismissed
  // and has to hand both back.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner, TestProc,
                                    reinterpret_cast<LPARAM>(&seen)),
            IDCANCEL);
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), typing);
  // Destroying the owner destroys its child edit as well.
  DestroyWindow(owner);
}

TEST_F(DialogTest, HandlerDrivesADialogOnTheTestsOwnThread) {
  auto bytes = Form().Bytes();
  // Registered before the modal call, which blocks this thread; the handler runs from inside that
  // call and must end the dialog.
  qx::ui::OnDialog(qx::ui::ByCaption(u"Form"), [](HWND dialog) {
    qx::ui::SetControlText(dialog, kName, u"Grace");
    // WM_NOTIFY answers come from DWL_MSGRESULT.
    NMHDR header{};
    // 77 rather than TRUE proves that the sender gets DWL_MSGRESULT and not the procedure's return
    // value.
    EXPECT_EQ(SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 77);
    qx::ui::ClickButton(dialog, IDOK);
  });
  Seen seen;
  INT_PTR result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                           TestProc, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(seen.name, u"Grace");
  // Setting a text notifies the parent as typing does.
  EXPECT_NE(std::find(seen.commands.begin(), seen.commands.end(), std::pair<int, int>{kName, EN_CHANGE}),
            seen.commands.end());
}

TEST_F(DialogTest, TimersAndPostedMessagesRunInsideTheModalLoop) {
  // Set before the dialog arms its timer, so the 50 ms count from 0 and do not pass until the test
  // moves the clock.
  qx::time::UseManualClock(0);
  auto bytes = Form().Bytes();
  qx::ui::HoldDialogs hold;
  std::promise<void> fired;
  Seen seen;
  seen.timerFired = &fired;
  seen.armTimer = true;
  INT_PTR result = 0;
  std::thread worker([&] {
    result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, TestProc,
                                     reinterpret_cast<LPARAM>(&seen));
  });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Form"));
  ASSERT_NE(dialog, nullptr);
  qx::time::AdvanceManualClock(50);
  ASSERT_EQ(fired.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Posted, not sent: the command waits in the worker's queue until the modal loop fetches and
  // dispatches it.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  worker.join();
  EXPECT_EQ(result, IDOK);
  // The clock went from 0 to 50 and stopped, so a 50 ms timer comes due exactly once.
  EXPECT_EQ(seen.timers, 1);
}

TEST_F(DialogTest, ItemIntegersAreReadWhole) {
  Template t;
  t.Caption(u"Numbers").Control(kName, u"Edit", u"", WS_TABSTOP);
  auto bytes = t.Bytes();
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                           TestProc, 0);
  ASSERT_NE(dialog, nullptr);
  // The whole text must be a number that fits: blanks around it are allowed, a trailing letter is
  // not. Unsigned reads reach 4294967295 and refuse a minus; signed ones run from -2147483648 to
  // 2147483647. A failure gives 0 with translated FALSE.
  struct Case {
    const char16_t* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  } cases[] = {
      {u"42", FALSE, TRUE, 42},        {u" 5 ", FALSE, TRUE, 5},
      {u"-7", TRUE, TRUE, static_cast<UINT>(-7)}, {u"-7", FALSE, FALSE, 0},
      {u"12a", FALSE, FALSE, 0},       {u"", FALSE, FALSE, 0},
      {u"4294967295", FALSE, TRUE, 4294967295u}, {u"4294967296", FALSE, FALSE, 0},
      {u"2147483648", TRUE, FALSE, 0}, {u"-2147483648", TRUE, TRUE, 0x80000000u},
  };
  for (const Case& c : cases) {
    SetDlgItemTextW(dialog, kName, c.text);
    // 2 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the check.
    BOOL translated = 2;
    EXPECT_EQ(GetDlgItemInt(dialog, kName, &translated, c.isSigned), c.value) << qx::NarrowUtf8(c.text);
    EXPECT_EQ(translated, c.translated) << qx::NarrowUtf8(c.text);
  }
  SetDlgItemInt(dialog, kName, static_cast<UINT>(-15), TRUE);
  EXPECT_EQ(qx::ui::ControlText(dialog, kName), u"-15");
  // A bounded read cuts and terminates.
  WCHAR small[3];
  // Room for three is two characters and the terminator: "-15" becomes "-1" and the count is 2.
  EXPECT_EQ(GetDlgItemTextW(dialog, kName, small, 3), 2u);
  EXPECT_EQ(std::u16string(small), u"-1");
  EXPECT_EQ(GetDlgItemTextW(dialog, 999, small, 3), 0u);
  // The buffer held "-1" before, so a missing control must empty it, not leave it alone.
  EXPECT_EQ(small[0], 0);
  DestroyWindow(dialog);
}

TEST_F(DialogTest, RadioButtonsAndCheckBoxes) {
  // WS_GROUP on 11 opens the radio group and WS_GROUP on 14 ends it, leaving 11 to 13 as the set
  // that clears one another.
  Template t;
  t.Caption(u"Choices")
      .Control(11, u"Button", u"A", WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON)
      .Control(12, u"Button", u"B", BS_AUTORADIOBUTTON)
      .Control(13, u"Button", u"C", BS_AUTORADIOBUTTON)
      .Control(14, u"Button", u"Check", WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX)
      .Control(15, u"Button", u"Off", WS_DISABLED | BS_AUTOCHECKBOX);
  auto bytes = t.Bytes();
  Seen seen;
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                           TestProc, reinterpret_cast<LPARAM>(&seen));
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  EXPECT_TRUE(CheckRadioButton(dialog, 11, 13, 12));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 12), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(qx::ui::ClickButton(dialog, 13));  // clicking one clears the rest of its group
  EXPECT_EQ(IsDlgButtonChecked(dialog, 12), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 13), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(qx::ui::ClickButton(dialog, 14));
  EXPECT_EQ(qx::ui::ButtonCheck(dialog, 14), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(qx::ui::ClickButton(dialog, 14));
  EXPECT_EQ(qx::ui::ButtonCheck(dialog, 14), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_FALSE(qx::ui::ClickButton(dialog, 15));  // disabled: refused
  EXPECT_EQ(qx::ui::ButtonCheck(dialog, 15), static_cast<UINT>(BST_UNCHECKED));
  // Neither CheckRadioButton nor the refused click on 15 leaves a command; the three accepted
  // clicks leave one each, in order.
  EXPECT_EQ(seen.commands, (std::vector<std::pair<int, int>>{{13, BN_CLICKED}, {14, BN_CLICKED}, {14, BN_CLICKED}}));
  // Arrow keys move within the group and check as they go.
  SetFocus(GetDlgItem(dialog, 13));
  qx::ui::PressKey(dialog, VK_DOWN);
  // 13 is the last of its group, so Down wraps round to 11.
  EXPECT_EQ(qx::ui::FocusedControl(dialog), 11);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 11), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 13), static_cast<UINT>(BST_UNCHECKED));
  DestroyWindow(dialog);
}

TEST_F(DialogTest, MissingTemplatesAndUnknownClassesFail) {
  HMODULE module = Module({{300, Form()}});
  // Failure to open is -1, which cannot be taken for a button's id.
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(301), nullptr, TestProc, 0), -1);
  Template t;
  // One control of an unregistered class makes the whole dialog fail.
  t.Control(5, u"NoSuchClass", u"", 0);
  auto bytes = t.Bytes();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, TestProc, 0), -1);
  EXPECT_FALSE(EndDialog(nullptr, 1));
}

}  // namespace

// What a person answers on a display that draws boxes over its cells (the
// text display): message boxes drawn and answered with keys, pop-up menus
// chosen with keys, dialogs drawn with their controls and worked with keys,
// and what the program tells shown at once. The display here is a test one
// that only says it draws boxes and reads them, as the text display does,
// whenever a window's paint ends; what the boxes hold is read from the box
// source as the text display reads it.
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/display/memory_backend.h"
#include "platform/core/codepage.h"
#include "platform/display/tty_screen.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/desktop_test.h"

namespace {

using qx::display::TextBox;

class BoxDrawingDisplay : public qx::display::MemoryBackend {
 public:
  explicit BoxDrawingDisplay(int lines = 0) : MemoryBackend(SIZE{240, 320}), lines_(lines) {}
  const char* Name() const override { return "boxes"; }
  bool DrawsBoxes() const override { return true; }
  int BoxLines() const override { return lines_; }
  void CellsChanged() override { qx::display::ReadBoxes(); }

 protected:
  void Changed(HWND, bool painted) override {
    if (painted) qx::display::ReadBoxes();
  }

 private:
  int lines_;
};

class InFrontOfAPersonTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    qx::display::Use(std::make_unique<BoxDrawingDisplay>());
  }
  void TearDown() override {
    qx::display::Use(qx::display::MakeHeadless());
    qx::display::SetTellingStream(nullptr);
    UiTest::TearDown();
  }
  // The boxes once `ready` holds for them.
  static std::vector<TextBox> BoxesWhen(const std::function<bool(const std::vector<TextBox>&)>& ready) {
    std::vector<TextBox> boxes;
    qx::test::WaitFor([&] { return ready(boxes = qx::display::ReadBoxes()); });
    return boxes;
  }
  // Tracks `menu` for a person from a window of its own that has the
  // keyboard, as the client's window has; the command chosen.
  static UINT Track(HMENU menu) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"MenuOwner";
    RegisterClassW(&cls);
    HWND owner = CreateWindowExW(0, u"MenuOwner", u"", WS_VISIBLE | WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                                 nullptr, nullptr);
    SetForegroundWindow(owner);
    SetFocus(owner);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
    DestroyWindow(owner);
    return chosen;
  }
  static void Press(BYTE key, bool shift = false) {
    if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  }
};

TEST_F(InFrontOfAPersonTest, AMessageBoxIsDrawnAndAnsweredWithKeys) {
  struct Case {
    const char* what;
    std::vector<BYTE> keys;
    int answer;
  } cases[] = {
      {"Return presses the default button", {VK_RETURN}, IDNO},
      {"a button's letter presses it", {'Y'}, IDYES},
      {"Tab moves to the next button", {VK_TAB, VK_RETURN}, IDYES},
      {"Tab twice comes round to the first focus", {VK_TAB, VK_TAB, VK_RETURN}, IDNO},
      {"Escape does not answer a box without Cancel", {VK_ESCAPE, 'N'}, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int answer = 0;
    std::thread worker([&] { answer = MessageBoxW(nullptr, u"Line one\nLine two", u"Question", MB_YESNO | MB_DEFBUTTON2); });
    const std::vector<TextBox> boxes = BoxesWhen([](const auto& shown) { return !shown.empty(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Question");
    EXPECT_EQ(boxes[0].lines, (std::vector<std::u16string>{u"Line one", u"Line two"}));
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::u16string>{u"&Yes", u"&No"}));
    EXPECT_EQ(boxes[0].focused, 1);
    HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Question"));
    ASSERT_TRUE(qx::test::WaitFor([box] { return GetForegroundWindow() == box; }));
    // Typed at once, as a person typing ahead: each key goes where the
    // keys before it moved the focus.
    for (BYTE key : c.keys) Press(key);
    worker.join();
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(qx::display::ReadBoxes().empty());
  }
}

// What the dialog below read when OK was pressed.
struct Answered {
  std::u16string address;
  UINT raw = BST_UNCHECKED;
};

INT_PTR CALLBACK AddressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWL_USER, lParam);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    auto* answered = reinterpret_cast<Answered*>(GetWindowLongPtrW(dialog, DWL_USER));
    WCHAR text[64] = {};
    GetDlgItemTextW(dialog, 11, text, 64);
    answered->address = text;
    answered->raw = IsDlgButtonChecked(dialog, 12);
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

std::vector<BYTE> AddressDialog() {
  return qx::test::Template()
      .Caption(u"Printer Address")
      .Control(10, u"Static", u"&Address:", SS_LEFT, 4, 4, 40, 10)
      .Control(11, u"Edit", u"", WS_TABSTOP | ES_AUTOHSCROLL, 48, 4, 60, 12)
      .Control(12, u"Button", u"&Raw", WS_TABSTOP | BS_AUTOCHECKBOX, 4, 20, 60, 12)
      .Control(IDOK, u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 60, 40, 14)
      .Control(IDCANCEL, u"Button", u"Cancel", WS_TABSTOP, 50, 60, 40, 14)
      .Bytes();
}

// The drawn dialog's control of a kind, or null.
const qx::display::TextControl* Find(const TextBox& box, qx::display::TextControl::Kind kind) {
  for (const auto& control : box.controls)
    if (control.kind == kind) return &control;
  return nullptr;
}

// A dialog is drawn with its controls by kind, kept up by its own thread as
// a person works it with keys (typing into an edit, Space on a check box,
// Return for the default button), and waits for that person; its box goes
// with it.
TEST_F(InFrontOfAPersonTest, ADialogIsDrawnWithItsControlsAndWorkedWithKeys) {
  using Kind = qx::display::TextControl::Kind;
  const std::vector<BYTE> bytes = AddressDialog();
  Answered answered;
  INT_PTR result = 0;
  std::thread worker([&] {
    result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, AddressProc,
                                     reinterpret_cast<LPARAM>(&answered));
  });
  std::vector<TextBox> boxes = BoxesWhen([](const auto& shown) { return !shown.empty() && shown[0].dialog; });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Printer Address");
  ASSERT_EQ(boxes[0].controls.size(), 5u);
  EXPECT_EQ(boxes[0].controls[0].kind, Kind::kLabel);
  EXPECT_EQ(boxes[0].controls[0].text, u"&Address:");
  EXPECT_TRUE(boxes[0].controls[1].kind == Kind::kEdit && boxes[0].controls[1].focused);
  EXPECT_EQ(boxes[0].controls[3].kind, Kind::kButton);
  EXPECT_EQ(boxes[0].controls[3].selected, 1) << "OK is the default";
  // The controls lie inside the dialog's place on the screen.
  for (const auto& control : boxes[0].controls)
    EXPECT_TRUE(control.rect.left >= boxes[0].place.left && control.rect.bottom <= boxes[0].place.bottom);
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Printer Address"));
  ASSERT_TRUE(qx::test::WaitFor([dialog] { return GetForegroundWindow() == dialog; }));
  for (BYTE key : {'L', 'P', '1'}) Press(key);
  Press(VK_TAB);
  Press(VK_SPACE);
  boxes = BoxesWhen([](const auto& shown) {
    const auto* check = shown.empty() ? nullptr : Find(shown[0], Kind::kCheck);
    return check && check->selected == BST_CHECKED;
  });
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(Find(boxes[0], Kind::kEdit)->text, u"lp1");
  EXPECT_EQ(Find(boxes[0], Kind::kEdit)->caret, 3);
  EXPECT_TRUE(Find(boxes[0], Kind::kCheck)->focused);
  Press(VK_RETURN);
  worker.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(answered.address, u"lp1");
  EXPECT_EQ(answered.raw, static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(qx::display::ReadBoxes().empty());
}

// A modeless dialog (the Keymap Editor is one) is drawn while it is shown,
// so the keys it takes go where a person sees them go; its box goes when it
// is hidden or destroyed.
TEST_F(InFrontOfAPersonTest, AModelessDialogIsDrawnWhileItIsShown) {
  const std::vector<BYTE> bytes = AddressDialog();
  Answered answered;
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                           AddressProc, reinterpret_cast<LPARAM>(&answered));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(qx::display::ReadBoxes().empty()) << "not shown yet";
  ShowWindow(dialog, SW_SHOW);
  std::vector<TextBox> boxes = qx::display::ReadBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].dialog);
  EXPECT_EQ(boxes[0].title, u"Printer Address");
  ShowWindow(dialog, SW_HIDE);
  EXPECT_TRUE(qx::display::ReadBoxes().empty());
  ShowWindow(dialog, SW_SHOW);
  EXPECT_EQ(qx::display::ReadBoxes().size(), 1u);
  DestroyWindow(dialog);
  EXPECT_TRUE(qx::display::ReadBoxes().empty());
}

// A desktop program's main window: a framed window with a menu bar, a tree
// at the left, a view at the right holding a label and a field, and a
// status bar.
struct MainWindow {
  HWND frame = nullptr;
  HWND edit = nullptr;
  HWND tree = nullptr;

  explicit MainWindow(SIZE size = {240, 320}) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"NotesFrame";
    RegisterClassW(&cls);
    cls.lpszClassName = u"NotesView";
    RegisterClassW(&cls);
    frame = CreateWindowExW(0, u"NotesFrame", u"Notes", WS_OVERLAPPEDWINDOW, 0, 0, size.cx, size.cy, nullptr,
                            nullptr, nullptr, nullptr);
    HMENU bar = CreateMenu(), file = CreatePopupMenu(), view = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 1, u"&Open");
    AppendMenuW(view, MF_STRING, 2, u"&Wrap");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), u"&View");
    SetMenu(frame, bar);
    tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 100, 200, frame,
                           nullptr, nullptr, nullptr);
    HTREEITEM alpha = Insert(TVI_ROOT, u"Alpha");
    Insert(alpha, u"Beta");
    Insert(TVI_ROOT, u"Gamma");
    HWND holder = CreateWindowExW(0, u"NotesView", u"", WS_CHILD | WS_VISIBLE, 100, 0, 130, 200, frame, nullptr,
                                  nullptr, nullptr);
    CreateWindowExW(0, u"Static", u"Name:", WS_CHILD | WS_VISIBLE, 4, 4, 40, 16, holder, nullptr, nullptr, nullptr);
    edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 48, 4, 80, 16, holder, nullptr,
                           nullptr, nullptr);
    CreateStatusWindowW(WS_CHILD | WS_VISIBLE, u"Ready", frame, 3);
  }
  ~MainWindow() { DestroyWindow(frame); }
  HTREEITEM Insert(HTREEITEM parent, const char16_t* text) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(text);
    return TreeView_InsertItem(tree, &insert);
  }
  void Show() {
    ShowWindow(frame, SW_SHOW);
    SetForegroundWindow(frame);
    SetActiveWindow(frame);
    SetFocus(edit);
    qx::window::PumpUntilIdle();
  }
};

// The text of a row of cells, trailing blanks dropped.
std::u16string RowText(const qx::display::TextScreen& screen, int row) {
  std::u16string text;
  for (int column = 0; column < screen.columns; ++column)
    text += static_cast<char16_t>(screen.At(row, column).character);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// A program's framed main window, which shows no cells of its own, is drawn
// as a dialog is: its menu bar's titles, the controls of its views by kind
// and its status bar's text, with the cursor where typing goes; the keys a
// person types reach its focus.
TEST_F(InFrontOfAPersonTest, AFramedWindowIsDrawnWithItsControlsAndTakesTheKeys) {
  using Kind = qx::display::TextControl::Kind;
  const qx::test::DesktopWorld desktop;
  MainWindow main;
  main.Show();
  for (BYTE key : {'A', 'B'}) Press(key);
  qx::window::PumpUntilIdle();
  const std::vector<TextBox> boxes = qx::display::ReadBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const TextBox& box = boxes[0];
  EXPECT_TRUE(box.dialog);
  EXPECT_EQ(box.title, u"Notes");
  std::vector<std::pair<Kind, std::u16string>> controls;
  for (const auto& c : box.controls) controls.emplace_back(c.kind, c.kind == Kind::kList ? c.items[0] : c.text);
  const std::vector<std::pair<Kind, std::u16string>> expected{
      {Kind::kLabel, u"&File  &View"}, {Kind::kList, u"+ Alpha"}, {Kind::kLabel, u"Name:"},
      {Kind::kEdit, u"ab"},            {Kind::kLabel, u"Ready"},
  };
  EXPECT_EQ(controls, expected);

  const qx::display::TextScreen shown = qx::display::WithBoxes({}, boxes, 0, 0, 24, 60);
  std::u16string all;
  for (int row = 0; row < shown.rows; ++row) all += RowText(shown, row) + u"\n";
  for (const char16_t* seen : {u"\u250C\u2500 Notes", u"File  View", u"+ Alpha", u"  Gamma", u"Name:", u"ab___", u"Ready"})
    EXPECT_NE(all.find(seen), std::u16string::npos) << "no " << qx::NarrowUtf8(seen) << " in\n" << qx::NarrowUtf8(all);
  ASSERT_TRUE(shown.cursorVisible);
  const std::u16string cursorRow = RowText(shown, shown.cursorRow);
  EXPECT_EQ(cursorRow.find(u"ab___") + 2, static_cast<size_t>(shown.cursorColumn)) << qx::NarrowUtf8(cursorRow);
}

// A main window that leaves part of the screen free at its right and foot
// takes the whole terminal all the same: it is what the person works in.
TEST_F(InFrontOfAPersonTest, AMainWindowSmallerThanTheScreenTakesTheTerminal) {
  const qx::test::DesktopWorld desktop;
  MainWindow main(SIZE{200, 280});
  main.Show();
  const std::vector<TextBox> boxes = qx::display::ReadBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const qx::display::TextScreen shown = qx::display::WithBoxes({}, boxes, 0, 0, 24, 60);
  std::u16string all;
  for (int row = 0; row < shown.rows; ++row) all += RowText(shown, row) + u"\n";
  // To the terminal's last column, so that no row it shows widens it.
  EXPECT_EQ(RowText(shown, 0).size(), 60u) << qx::NarrowUtf8(all);
  EXPECT_NE(all.find(u"\u2502Ready"), std::u16string::npos) << qx::NarrowUtf8(all);
  EXPECT_EQ(RowText(shown, 23).substr(0, 1), u"\u2514") << qx::NarrowUtf8(all);
}

// What lies over the main window stays over it, also a dialog shown before
// the window was; a program that shows cells of its own (the client's
// session) keeps its windows out of the boxes, and a window that shows
// cells of its own stands in front of them.
TEST_F(InFrontOfAPersonTest, AFramedWindowLiesUnderDialogsAndGivesWayToCells) {
  const qx::test::DesktopWorld desktop;
  const std::vector<BYTE> bytes = AddressDialog();
  Answered answered;
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr,
                                           AddressProc, reinterpret_cast<LPARAM>(&answered));
  ShowWindow(dialog, SW_SHOW);
  ASSERT_EQ(qx::display::ReadBoxes().size(), 1u);
  MainWindow main;
  main.Show();
  std::vector<TextBox> boxes = qx::display::ReadBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, u"Notes");
  EXPECT_EQ(boxes[1].title, u"Printer Address");
  qx::display::SetCellSource([](qx::display::TextScreen&, void*) { return false; }, nullptr);
  boxes = qx::display::ReadBoxes();
  qx::display::SetCellSource(nullptr, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Printer Address");
  // A window that shows cells of its own (a help page) stands in front of
  // the main window until it goes.
  HWND page = CreateWindowExW(0, u"NotesView", u"Help", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
  qx::display::TextScreen cells;
  cells.Resize(1, 1);
  qx::display::SetWindowCells(page, cells);
  boxes = qx::display::ReadBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Printer Address");
  DestroyWindow(page);
  qx::display::RemoveWindowCells(page);
  EXPECT_EQ(qx::display::ReadBoxes().size(), 2u);
  DestroyWindow(dialog);
}

// A framed window with no windows inside, which draws all it shows itself
// (a help page over the main window), is drawn as its picture, over the
// main window.
TEST_F(InFrontOfAPersonTest, AFramedWindowThatDrawsItselfIsShownAsItsPicture) {
  using Kind = qx::display::TextControl::Kind;
  const qx::test::DesktopWorld desktop;
  MainWindow main;
  main.Show();
  HWND help = CreateWindowExW(0, u"NotesView", u"Help", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 20, 120, 200,
                              main.frame, nullptr, nullptr, nullptr);
  SetForegroundWindow(help);
  qx::window::PumpUntilIdle();
  const std::vector<TextBox> boxes = qx::display::ReadBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, u"Notes");
  EXPECT_EQ(boxes[1].title, u"Help");
  ASSERT_EQ(boxes[1].controls.size(), 1u);
  const qx::display::TextControl& page = boxes[1].controls[0];
  EXPECT_EQ(page.kind, Kind::kOther);
  EXPECT_EQ(page.window, help);
  RECT client{};
  GetClientRect(help, &client);
  EXPECT_EQ(page.picture.size(), static_cast<size_t>(client.right) * client.bottom);
  DestroyWindow(help);
}

// What the program tells a person is shown at once over the cells and still
// written to the stream of the log; the person's next key takes it away.
TEST_F(InFrontOfAPersonTest, WhatIsToldIsShownUntilTheNextKey) {
  FILE* told = std::tmpfile();
  ASSERT_NE(told, nullptr);
  qx::display::SetTellingStream(told);
  EXPECT_TRUE(qx::display::Tell("The printer is not ready.\nTry again later."));
  const std::vector<TextBox> boxes = qx::display::ReadBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].lines, (std::vector<std::u16string>{u"The printer is not ready.", u"Try again later."}));
  EXPECT_TRUE(boxes[0].buttons.empty()) << "a notice takes no keys";
  EXPECT_TRUE(qx::display::DismissNotice());
  EXPECT_TRUE(qx::display::ReadBoxes().empty());
  EXPECT_FALSE(qx::display::DismissNotice());
  std::rewind(told);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, told), nullptr);
  EXPECT_STREQ(line, "The printer is not ready.\n");
  std::fclose(told);
}

// Notices told one after another are shown one at a time, the oldest
// first, each until a key of its own: none hides another.
TEST_F(InFrontOfAPersonTest, NoticesToldAtOnceAreShownOneAfterTheOther) {
  qx::display::SetTellingStream(nullptr);
  EXPECT_TRUE(qx::display::Tell("The changed profiles.dat replaced the one in Config/."));
  EXPECT_TRUE(qx::display::Tell("The printer is not ready."));
  for (const char16_t* shown : {u"The changed profiles.dat replaced the one in Config/.", u"The printer is not ready."}) {
    const std::vector<TextBox> boxes = qx::display::ReadBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "one notice at a time";
    EXPECT_TRUE(boxes[0].notice);
    EXPECT_EQ(boxes[0].lines, std::vector<std::u16string>{shown});
    EXPECT_TRUE(qx::display::DismissNotice());
  }
  EXPECT_TRUE(qx::display::ReadBoxes().empty());
  EXPECT_FALSE(qx::display::DismissNotice());
}

TEST_F(InFrontOfAPersonTest, APopUpMenuIsDrawnAndChosenWithKeys) {
  struct Case {
    const char* what;
    std::vector<BYTE> keys;
    UINT chosen;
  } cases[] = {
      {"Return takes the first item", {VK_RETURN}, 11},
      {"Up from the first item reaches the last", {VK_UP, VK_RETURN}, 12},
      {"an item's letter takes it", {'X'}, 12},
      {"a grayed item is passed over", {VK_DOWN, VK_DOWN, VK_RETURN}, 12},
      {"Right opens a pop-up, Return takes its item", {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, 22},
      {"Left goes back from a pop-up", {VK_DOWN, VK_RETURN, VK_LEFT, VK_UP, VK_RETURN}, 11},
      {"Escape leaves", {VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HMENU inner = CreatePopupMenu();
    AppendMenuW(inner, MF_STRING, 21, u"&First");
    AppendMenuW(inner, MF_STRING, 22, u"&Second");
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 11, u"Co&nnect");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), u"&More");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 13, u"&Grayed");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 12, u"E&xit");
    UINT chosen = 99;
    std::thread worker([&] { chosen = Track(menu); });
    const std::vector<TextBox> boxes = BoxesWhen([](const auto& shown) { return !shown.empty(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].lines.size(), 5u);
    EXPECT_NE(boxes[0].lines[1].find(u"&More"), std::u16string::npos);
    EXPECT_EQ(boxes[0].marked, 0);
    for (BYTE key : c.keys) Press(key);
    worker.join();
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_TRUE(qx::display::ReadBoxes().empty());
    DestroyMenu(menu);
  }
}

// A field window made by another thread than its top-level window has the
// focus (the kind-1 browser's fields are such windows): a menu opened over
// it owns the keys and the stylus until it closes, and the field has them
// back after.
TEST_F(InFrontOfAPersonTest, AMenuTakesTheKeysAndTheStylusFromAFieldOfAnotherThread) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = u"MenuField";
  RegisterClassW(&cls);
  cls.lpszClassName = u"MenuFieldOwner";
  RegisterClassW(&cls);
  struct Case {
    const char* what;
    std::function<void()> act;
    UINT chosen;
  } cases[] = {
      {"Down and Return choose", [] { Press(VK_DOWN), Press(VK_RETURN); }, 12},
      {"Escape leaves", [] { Press(VK_ESCAPE); }, 0},
      {"a press on the field leaves and the field is not pressed",
       [] {
         qx::window::InjectPointer(WM_LBUTTONDOWN, POINT{20, 210});
         qx::window::InjectPointer(WM_LBUTTONUP, POINT{20, 210});
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 11, u"&Connect");
    AppendMenuW(menu, MF_STRING, 12, u"E&xit");
    std::atomic<HWND> owner{nullptr}, field{nullptr};
    std::atomic<int> characters{0}, presses{0};
    std::atomic<bool> finish{false};
    std::atomic<DWORD> fieldThreadId{0}, ownerThreadId{0};
    UINT chosen = 99;
    std::thread ownerThread([&] {
      ownerThreadId = GetCurrentThreadId();
      HWND window = CreateWindowExW(0, u"MenuFieldOwner", u"", WS_VISIBLE | WS_POPUP, 0, 0, 240, 320, nullptr,
                                    nullptr, nullptr, nullptr);
      SetForegroundWindow(window);
      owner = window;
      // The field's thread makes its window meanwhile, telling this one.
      while (!field) qx::window::PumpUntilIdle(), Sleep(1);
      chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, window, nullptr));
      while (!finish) qx::window::PumpUntilIdle(), Sleep(1);
      DestroyWindow(window);
    });
    qx::test::WaitFor([&] { return owner.load() != nullptr; });
    std::thread fieldThread([&] {
      fieldThreadId = GetCurrentThreadId();
      HWND window = CreateWindowExW(0, u"MenuField", u"", WS_CHILD | WS_VISIBLE, 10, 200, 100, 20, owner, nullptr,
                                    nullptr, nullptr);
      SetFocus(window);
      field = window;
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        if (message.message == WM_CHAR) ++characters;
        if (message.message == WM_LBUTTONDOWN) ++presses;
        DispatchMessageW(&message);
      }
      DestroyWindow(window);
    });
    BoxesWhen([](const auto& shown) { return !shown.empty(); });
    c.act();
    // A menu that took nothing is closed here, so that the test goes on.
    if (!qx::test::WaitFor([&] { return qx::display::ReadBoxes().empty(); }, 5))
      PostThreadMessageW(ownerThreadId, WM_QUIT, 0, 0);
    qx::test::WaitFor([&] { return chosen != 99; });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(characters, 0);
    EXPECT_EQ(presses, 0);
    Press('A');
    EXPECT_TRUE(qx::test::WaitFor([&] { return characters == 1; }, 5)) << "the field has the keys back";
    PostThreadMessageW(fieldThreadId, WM_QUIT, 0, 0);
    fieldThread.join();
    finish = true;
    ownerThread.join();
    DestroyMenu(menu);
  }
}

// Ctrl, pressed while the field had the keys, is let go while the menu has
// them (a person's Ctrl+] opens it and a busy device hears the release
// late): the field's thread knows it is up, and the next letter is typed
// as a letter, not as a control character.
TEST_F(InFrontOfAPersonTest, AKeyLetGoWhileAMenuHasTheKeysIsUpForTheFieldAfter) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = u"MenuField";
  RegisterClassW(&cls);
  cls.lpszClassName = u"MenuFieldOwner";
  RegisterClassW(&cls);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 11, u"&Connect");
  std::atomic<HWND> owner{nullptr}, field{nullptr};
  std::atomic<bool> ctrlTaken{false}, finish{false};
  std::atomic<WPARAM> typed{0};
  std::atomic<DWORD> fieldThreadId{0};
  std::atomic<UINT> chosen{99};
  std::thread ownerThread([&] {
    HWND window = CreateWindowExW(0, u"MenuFieldOwner", u"", WS_VISIBLE | WS_POPUP, 0, 0, 240, 320, nullptr,
                                  nullptr, nullptr, nullptr);
    SetForegroundWindow(window);
    owner = window;
    while (!ctrlTaken) qx::window::PumpUntilIdle(), Sleep(1);
    chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, window, nullptr));
    while (!finish) qx::window::PumpUntilIdle(), Sleep(1);
    DestroyWindow(window);
  });
  qx::test::WaitFor([&] { return owner.load() != nullptr; });
  std::thread fieldThread([&] {
    fieldThreadId = GetCurrentThreadId();
    HWND window = CreateWindowExW(0, u"MenuField", u"", WS_CHILD | WS_VISIBLE, 10, 200, 100, 20, owner, nullptr,
                                  nullptr, nullptr);
    SetFocus(window);
    field = window;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      if (message.message == WM_KEYDOWN && message.wParam == VK_CONTROL) ctrlTaken = true;
      if (message.message == WM_CHAR) typed = message.wParam;
      DispatchMessageW(&message);
    }
    DestroyWindow(window);
  });
  qx::test::WaitFor([&] { return field.load() != nullptr; });
  keybd_event(VK_CONTROL, 0, 0, 0);
  ASSERT_TRUE(qx::test::WaitFor([&] { return ctrlTaken.load(); }));
  BoxesWhen([](const auto& shown) { return !shown.empty(); });
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  Press(VK_ESCAPE);
  EXPECT_TRUE(qx::test::WaitFor([&] { return chosen != 99; }));
  Press('B');
  EXPECT_TRUE(qx::test::WaitFor([&] { return typed != 0; }, 5));
  EXPECT_EQ(typed, WPARAM{u'b'});
  PostThreadMessageW(fieldThreadId, WM_QUIT, 0, 0);
  fieldThread.join();
  finish = true;
  ownerThread.join();
  DestroyMenu(menu);
}

TEST_F(InFrontOfAPersonTest, ItemsSharingALetterAreVisitedInTurnByIt) {
  struct Case {
    const char* what;
    std::vector<BYTE> keys;
    UINT chosen;
  } cases[] = {
      {"the letter moves to the first item with it", {'E', VK_RETURN}, 11},
      {"again, to the next", {'E', 'E', VK_RETURN}, 13},
      {"and round to the first", {'E', 'E', 'E', VK_RETURN}, 11},
      {"a grayed item with the letter is passed over", {'S', 'S', VK_RETURN}, 15},
      {"a letter of one item still takes it", {'X'}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 10, u"Co&nnect");
    AppendMenuW(menu, MF_STRING, 11, u"&Emulation");
    AppendMenuW(menu, MF_STRING, 12, u"E&xit");
    AppendMenuW(menu, MF_STRING, 13, u"&Emulation Keyboard");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 14, u"&Scripting");
    AppendMenuW(menu, MF_STRING, 15, u"&Screen Verify");
    UINT chosen = 99;
    std::thread worker([&] { chosen = Track(menu); });
    BoxesWhen([](const auto& shown) { return !shown.empty(); });
    for (BYTE key : c.keys) Press(key);
    worker.join();
    EXPECT_EQ(chosen, c.chosen);
    DestroyMenu(menu);
  }
}

// A display whose boxes show five lines: a menu of ten items shows a part
// of them, an arrow at the end beyond which more lie, and always the
// marked item.
TEST_F(InFrontOfAPersonTest, AMenuTallerThanTheDisplayScrollsWithTheMarkedItem) {
  qx::display::Use(std::make_unique<BoxDrawingDisplay>(5));
  HMENU menu = CreatePopupMenu();
  for (UINT i = 0; i < 10; ++i) {
    const std::u16string text = u"Item &" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    AppendMenuW(menu, MF_STRING, 100 + i, text.c_str());
  }
  UINT chosen = 99;
  std::thread worker([&] { chosen = Track(menu); });
  const auto shown = [](const TextBox& box) {
    std::u16string all;
    for (const std::u16string& line : box.lines) all += line + u"|";
    return all;
  };
  std::vector<TextBox> boxes = BoxesWhen([](const auto& now) { return !now.empty(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(shown(boxes[0]), u"  Item &0|  Item &1|  Item &2|  Item &3|  \u25BC|");
  EXPECT_EQ(boxes[0].marked, 0);
  Press(VK_UP);  // round to the last item
  boxes = BoxesWhen([](const auto& now) { return !now.empty() && now[0].marked != 0; });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(shown(boxes[0]), u"  \u25B2|  Item &6|  Item &7|  Item &8|  Item &9|");
  EXPECT_EQ(boxes[0].marked, 4);
  for (int i = 0; i < 4; ++i) Press(VK_UP);  // up to Item 5: one line further
  boxes = BoxesWhen([](const auto& now) { return !now.empty() && now[0].lines.size() == 5 && now[0].marked == 1 &&
                                                 now[0].lines[1] == u"  Item &5"; });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(shown(boxes[0]), u"  \u25B2|  Item &5|  Item &6|  Item &7|  \u25BC|");
  Press(VK_RETURN);
  worker.join();
  EXPECT_EQ(chosen, 105u);
  DestroyMenu(menu);
}

}  // namespace

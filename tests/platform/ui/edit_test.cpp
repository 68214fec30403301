// The edit control as a person uses it: selection keys, the clipboard and
// the mouse, on the roads a person's input takes.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/global.h"
#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::Template;

// kEdit is the edit under test; kOther is a second place for focus, pastes and clicks to go.
constexpr int kEdit = 20, kOther = 21;

// Answers TRUE to WM_INITDIALOG and leaves all else to the dialog's default handling.
INT_PTR PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Keeps one modeless dialog with two edits open at a time. Keys sends keystrokes by way of the
// dialog's own key handling, Pump delivers input waiting in the queue, and Selection and Text read
// the outcome. A test that opens several dialogs destroys each before the next Open, which
// overwrites dialog_.
class EditTest : public qx::test::UiTest {
 protected:
  void TearDown() override {
    // The dialog goes before the base class tears down. A test that has destroyed its last dialog
    // itself sets dialog_ to null so that it is not destroyed twice.
    if (dialog_) DestroyWindow(dialog_);
    UiTest::TearDown();
  }
  HWND Open(DWORD editStyle, const std::u16string& text, int height = 12) {
    Template t(160, 60);
    t.Control(kEdit, u"Edit", text, WS_TABSTOP | editStyle, 4, 4, 100, height)
        .Control(kOther, u"Edit", u"", WS_TABSTOP, 4, 24, 100, 12);
    bytes_ = t.Bytes();
    dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr, PlainProc, 0);
    ShowWindow(dialog_, SW_SHOW);
    SetForegroundWindow(dialog_);
    SetActiveWindow(dialog_);
    // Comes after activation, which can move the focus on its own account.
    SetFocus(GetDlgItem(dialog_, kEdit));
    // Callers can count on a caret at 0 with nothing selected, whatever showing and focusing did
    // to the selection. The expected positions in the tests start from there.
    SendDlgItemMessageW(dialog_, kEdit, EM_SETSEL, 0, 0);
    return dialog_;
  }
  // Each entry is the set of keys held down and then the key pressed. The callback offers the
  // message to the dialog first, so Tab, Enter and arrows take the road they take in a real
  // message loop.
  void Keys(const std::vector<std::pair<std::vector<BYTE>, BYTE>>& keys) {
    for (const auto& [held, key] : keys)
      qx::test::TypeKey(held, key, [&](MSG& msg) { return IsDialogMessageW(dialog_, &msg) != 0; });
  }
  void Pump() {
    MSG msg;
    // PeekMessageW does not wait, so the loop ends once the queue is empty. A message the dialog
    // manager has handled must not be dispatched a second time.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(dialog_, &msg)) DispatchMessageW(&msg);
  }
  std::pair<DWORD, DWORD> Selection(int id = kEdit) {
    DWORD from = 0, to = 0;
    // The pointers receive full 32-bit positions; the message's return value has just 16 bits for
    // each. The lower end comes first, so the pair does not tell which end the caret is on.
    SendDlgItemMessageW(dialog_, id, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
  }
  std::u16string Text(int id = kEdit) { return qx::ui::ControlText(dialog_, id); }
  // A screen point inside the edit, `x` pixels from its left side.
  POINT At(int x) {
    RECT rect;
    GetWindowRect(GetDlgItem(dialog_, kEdit), &rect);
    return POINT{rect.left + x, (rect.top + rect.bottom) / 2};
  }
  HWND dialog_ = nullptr;
  std::vector<BYTE> bytes_;
};

constexpr BYTE kCtrl = VK_CONTROL, kShift = VK_SHIFT;

TEST_F(EditTest, SelectionKeys) {
  // "hello world" has 11 characters. End and two Shift+Left give 9 to 11, and Shift+Home from 2
  // gives 0 to 2. After Ctrl+A the caret is at 11, so Left goes to 10 and does not fall back to
  // the selection's start.
  struct Case {
    const char* name;
    std::vector<std::pair<std::vector<BYTE>, BYTE>> keys;
    std::pair<DWORD, DWORD> selection;
  } cases[] = {
      {"End", {{{}, VK_END}}, {11, 11}},
      {"Shift+Left from the end", {{{}, VK_END}, {{kShift}, VK_LEFT}, {{kShift}, VK_LEFT}}, {9, 11}},
      {"Shift+End", {{{}, VK_RIGHT}, {{kShift}, VK_END}}, {1, 11}},
      {"Shift+Home back over the anchor", {{{}, VK_RIGHT}, {{}, VK_RIGHT}, {{kShift}, VK_HOME}}, {0, 2}},
      {"Ctrl+A", {{{kCtrl}, 'A'}}, {0, 11}},
      {"an arrow ends the selection", {{{kCtrl}, 'A'}, {{}, VK_LEFT}}, {10, 10}},
  };
  for (const Case& c : cases) {
    Open(0, u"hello world");
    Keys(c.keys);
    EXPECT_EQ(Selection(), c.selection) << c.name;
    DestroyWindow(dialog_);
    // Null tells TearDown that nothing is left to destroy after the last case.
    dialog_ = nullptr;
  }
}

TEST_F(EditTest, MultiLineKeysKeepToTheirLine) {
  // ES_WANTRETURN keeps Enter in the edit; without it the dialog would take the key for its
  // default button.
  Open(ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN, u"first\r\nsecond line");
  Keys({{{}, VK_DOWN}, {{}, VK_END}});
  // The second line starts at 7, five letters and a two-character break, and its 11 characters end
  // at 18.
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{18, 18}));
  Keys({{{}, VK_UP}});
  // The caret was at column 11, but "first" has 5 characters, so Up stops at 5.
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{5, 5})) << "as far as the shorter line reaches";
  Keys({{{kShift}, VK_HOME}});
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 5}));
  // Enter breaks the line in an edit that wants it, through the dialog.
  Keys({{{}, VK_END}, {{}, VK_RETURN}, {{}, 'X'}});
  // End drops the selection first, so Enter adds a break after "first" and replaces nothing. The X
  // key without Shift types a small x.
  EXPECT_EQ(Text(), u"first\r\nx\r\nsecond line");
}

// The Ctrl and Shift keys of the device's edit control. In a multi-line
// edit Ctrl+Home and Ctrl+End reach the start and end of the whole text
// (they kept to the caret's line, so text meant for a script's end landed
// inside it); Ctrl with the arrows moves by words, a line break a stop of
// its own; Ctrl+Backspace takes the word before the caret (it typed an
// invisible 0x7F into the text), Ctrl+Delete the rest of the line; the
// caret never stands between a CR and its LF.
TEST_F(EditTest, CtrlAndShiftMoveAndDeleteAsTheDevicesEditControlDoes) {
  using Keys_t = std::vector<std::pair<std::vector<BYTE>, BYTE>>;
  // Three lines, ending at 7, 20 and 26.
  const char16_t* const lines = u"one two\r\nthree  four\r\nfive";
  // Positions count CR and LF as one character each. The lines start at 0, 9 and 22, and "four"
  // starts at 16 after two blanks. Ctrl+Right from 4 thus stops at 7, the line's end, and then at
  // 9. Ctrl+Delete at 12 removes 12 to 20 and leaves "thr" with its break. In "hello big world"
  // two Ctrl+Right go to 6 and then 10.
  struct Case {
    const char* name;
    const char16_t* text;  // null: the three lines
    DWORD style;
    DWORD caret;  // where the keys start
    Keys_t keys;
    // Lower end first; equal numbers mean a bare caret with nothing selected.
    std::pair<DWORD, DWORD> selection;
    const char16_t* after;  // the text afterwards; null: unchanged
  } cases[] = {
      {"Ctrl+End from the first line", nullptr, ES_MULTILINE, 1, {{{kCtrl}, VK_END}}, {26, 26}, nullptr},
      {"Ctrl+Home from the last line", nullptr, ES_MULTILINE, 24, {{{kCtrl}, VK_HOME}}, {0, 0}, nullptr},
      {"Shift+Ctrl+End selects to the end", nullptr, ES_MULTILINE, 4, {{{kShift, kCtrl}, VK_END}}, {4, 26}, nullptr},
      {"Shift+Ctrl+Home selects to the start", nullptr, ES_MULTILINE, 12, {{{kShift, kCtrl}, VK_HOME}}, {0, 12},
       nullptr},
      {"End still keeps to its line", nullptr, ES_MULTILINE, 9, {{{}, VK_END}}, {20, 20}, nullptr},
      {"Ctrl+Right to the next word", nullptr, ES_MULTILINE, 0, {{{kCtrl}, VK_RIGHT}}, {4, 4}, nullptr},
      {"Ctrl+Right stops at the line's end, then the next line", nullptr, ES_MULTILINE, 4,
       {{{kCtrl}, VK_RIGHT}, {{kCtrl}, VK_RIGHT}}, {9, 9}, nullptr},
      {"Ctrl+Right over two blanks", nullptr, ES_MULTILINE, 9, {{{kCtrl}, VK_RIGHT}}, {16, 16}, nullptr},
      {"Ctrl+Left to the word's start", nullptr, ES_MULTILINE, 18, {{{kCtrl}, VK_LEFT}}, {16, 16}, nullptr},
      {"Ctrl+Left over blanks to the word before", nullptr, ES_MULTILINE, 16, {{{kCtrl}, VK_LEFT}}, {9, 9}, nullptr},
      {"Ctrl+Left from a line's start to the end of the one before", nullptr, ES_MULTILINE, 9,
       {{{kCtrl}, VK_LEFT}}, {7, 7}, nullptr},
      {"Shift+Ctrl+Left selects a word", nullptr, ES_MULTILINE, 26, {{{kShift, kCtrl}, VK_LEFT}}, {22, 26}, nullptr},
      {"Right over a line break is one step", nullptr, ES_MULTILINE, 7, {{{}, VK_RIGHT}}, {9, 9}, nullptr},
      {"Left over a line break is one step", nullptr, ES_MULTILINE, 9, {{{}, VK_LEFT}}, {7, 7}, nullptr},
      {"Ctrl+Backspace takes the word before", nullptr, ES_MULTILINE, 20, {{{kCtrl}, VK_BACK}}, {16, 16},
       u"one two\r\nthree  \r\nfive"},
      {"Ctrl+Backspace in a word takes its start", nullptr, ES_MULTILINE, 2, {{{kCtrl}, VK_BACK}}, {0, 0},
       u"e two\r\nthree  four\r\nfive"},
      {"Backspace after a line break takes the break", nullptr, ES_MULTILINE, 9, {{{}, VK_BACK}}, {7, 7},
       u"one twothree  four\r\nfive"},
      {"Ctrl+Delete takes the rest of the line", nullptr, ES_MULTILINE, 12, {{{kCtrl}, VK_DELETE}}, {12, 12},
       u"one two\r\nthr\r\nfive"},
      {"Ctrl+Delete at a line's end takes the break", nullptr, ES_MULTILINE, 7, {{{kCtrl}, VK_DELETE}}, {7, 7},
       u"one twothree  four\r\nfive"},
      {"Delete before a line break takes the break", nullptr, ES_MULTILINE, 7, {{{}, VK_DELETE}}, {7, 7},
       u"one twothree  four\r\nfive"},
      {"Ctrl+Right in one line", u"hello big world", 0, 0, {{{kCtrl}, VK_RIGHT}, {{kCtrl}, VK_RIGHT}}, {10, 10},
       nullptr},
      {"Ctrl+End in one line", u"hello big world", 0, 3, {{{kShift, kCtrl}, VK_END}}, {3, 15}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool multi = (c.style & ES_MULTILINE) != 0;
    const std::u16string start = c.text ? c.text : lines;
    // A multi-line case gets the height for its three lines and the style that lets Enter through;
    // a one-line case keeps the plain edit.
    Open(c.style | (multi ? ES_AUTOHSCROLL | ES_WANTRETURN : 0), start, multi ? 40 : 12);
    // Replaces the caret at 0 that Open leaves, so each case starts where its table row says.
    SendDlgItemMessageW(dialog_, kEdit, EM_SETSEL, c.caret, c.caret);
    Keys(c.keys);
    EXPECT_EQ(Selection(), c.selection);
    // Where after is null the text must equal the start, so keys meant to move or select are also
    // checked for not editing.
    EXPECT_EQ(Text(), c.after ? std::u16string(c.after) : start);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

TEST_F(EditTest, InsertAndDeleteWithShiftOrCtrlCutCopyAndPaste) {
  Open(0, u"hello world");
  // Selects "hello". Ctrl+Insert copies it, End drops the selection and Shift+Insert pastes it
  // after the text.
  SendDlgItemMessageW(dialog_, kEdit, EM_SETSEL, 0, 5);
  Keys({{{kCtrl}, VK_INSERT}, {{}, VK_END}, {{kShift}, VK_INSERT}});
  EXPECT_EQ(Text(), u"hello worldhello");
  // Six characters take the blank along with "hello", which is why the text pasted back at the end
  // finishes in a blank.
  SendDlgItemMessageW(dialog_, kEdit, EM_SETSEL, 0, 6);
  Keys({{{kShift}, VK_DELETE}});
  EXPECT_EQ(Text(), u"worldhello");
  Keys({{{}, VK_END}, {{kShift}, VK_INSERT}});
  EXPECT_EQ(Text(), u"worldhellohello ");
}

TEST_F(EditTest, CutCopyAndPasteGoThroughTheClipboard) {
  Open(0, u"hello world");
  // End comes between copy and paste because a paste over the selected text would replace it and
  // leave a single "hello world".
  Keys({{{kCtrl}, 'A'}, {{kCtrl}, 'C'}, {{}, VK_END}, {{kCtrl}, 'V'}});
  EXPECT_EQ(Text(), u"hello worldhello world");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "the narrow form is made from the wide one";
  Keys({{{kCtrl}, 'A'}, {{kCtrl}, 'X'}});
  EXPECT_EQ(Text(), u"");
  // Pasting into the second edit shows that the cut text went through the clipboard and was not
  // kept by the first edit.
  SetFocus(GetDlgItem(dialog_, kOther));
  Keys({{{kCtrl}, 'V'}});
  EXPECT_EQ(Text(kOther), u"hello worldhello world");
}

TEST_F(EditTest, APasteIsCutToTheLimitAndToOneLineAndNeverEntersAReadOnlyEdit) {
  auto put = [](const std::u16string& text) {
    // One more character for the terminator, two bytes for each. The clipboard takes movable
    // memory.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    auto* at = static_cast<char16_t*>(GlobalLock(block));
    std::copy(text.begin(), text.end(), at);
    at[text.size()] = 0;
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // From here the block belongs to the clipboard, so it is not freed here. It was unlocked
    // beforehand for the same reason.
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  };
  put(u"one\r\ntwo");
  Open(0, u"");
  // Two cuts apply to "one\r\ntwo": a one-line edit takes it up to the break, "one", and the limit
  // of 2 leaves "on".
  SendDlgItemMessageW(dialog_, kEdit, EM_LIMITTEXT, 2, 0);
  Keys({{{kCtrl}, 'V'}});
  EXPECT_EQ(Text(), u"on") << "the first line, cut to the limit";
  DestroyWindow(dialog_);
  Open(ES_MULTILINE, u"");
  Keys({{{kCtrl}, 'V'}});
  // The same clipboard text keeps its break in a multi-line edit.
  EXPECT_EQ(Text(), u"one\r\ntwo");
  DestroyWindow(dialog_);
  Open(ES_READONLY, u"kept");
  Keys({{{kCtrl}, 'V'}});
  EXPECT_EQ(Text(), u"kept");
  DestroyWindow(dialog_);
  // A known text is put there first, so a copy or cut from the password edit would show by
  // replacing it.
  put(u"clipboard");
  Open(ES_PASSWORD, u"secret");
  Keys({{{kCtrl}, 'A'}, {{kCtrl}, 'C'}, {{kCtrl}, 'X'}});
  EXPECT_EQ(Text(), u"secret") << "a password is neither copied nor cut";
  EXPECT_TRUE(OpenClipboard(nullptr));
  // The handle stays the clipboard's property: it is locked, read and unlocked while the clipboard
  // is open, and not freed.
  auto* kept = static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  EXPECT_EQ(std::u16string(kept), u"clipboard");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();
}

TEST_F(EditTest, TheMousePlacesTheCaretDragsASelectionAndPicksAWord) {
  Open(0, u"hello world");
  qx::ui::ClickAt(At(3));
  // The click waits in this thread's queue; the edit sees it once Pump has dispatched it.
  Pump();
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 0})) << "a click at the left places the caret there";
  qx::ui::ClickAt(At(140));
  Pump();
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{11, 11})) << "past the text: at its end";
  // From before the first letter to beyond the last one, so the selection covers all 11
  // characters.
  qx::ui::DragFrom(At(3), At(140));
  Pump();
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 11}));
  qx::ui::DoubleClickAt(At(45));
  Pump();
  // "world" runs from 6 to 11, and the word is selected without the blank before it.
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{6, 11})) << "the word under the pointer";
}

// The focus leaves the edit while the button is down on it (a page that
// ends loading gives the focus to the field's parent and back): the
// release lets go of the pointer, and the next click reaches the window
// under it.
TEST_F(EditTest, AFocusThatLeavesDuringAPressLeavesNoCaptureBehind) {
  struct Case {
    const char* what;
    // The lambdas read dialog_ when they are called, not when the table is built, so each acts on
    // the dialog its own round has opened.
    std::function<void(HWND edit)> away;
  } cases[] = {
      {"to the parent and back", [&](HWND edit) { SetFocus(dialog_), SetFocus(edit); }},
      {"to the parent", [&](HWND) { SetFocus(dialog_); }},
      {"to the other edit", [&](HWND) { SetFocus(GetDlgItem(dialog_, kOther)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(0, u"hello world");
    HWND edit = GetDlgItem(dialog_, kEdit);
    // Just the press, with the release sent separately, so that the focus can leave while the
    // button is down.
    qx::window::InjectPointer(WM_LBUTTONDOWN, At(3));
    Pump();
    ASSERT_EQ(GetCapture(), edit) << "the press draws a selection";
    c.away(edit);
    qx::window::InjectPointer(WM_LBUTTONUP, At(3));
    Pump();
    // A capture left behind would send later clicks to this edit wherever the pointer is.
    EXPECT_EQ(GetCapture(), nullptr);
    // Gives the focus back to the first edit, so that in each case the click has to move it to the
    // other one.
    SetFocus(edit);
    qx::ui::ClickAt(qx::ui::CentreOf(dialog_, kOther));
    Pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kOther)) << "the click reached the other edit";
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

TEST_F(EditTest, TheClipboardIsTakenByOneThreadAtATime) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  BOOL elsewhere = TRUE;
  // Joined at once, so the attempt is made while this thread still has the clipboard open.
  std::thread([&] { elsewhere = OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_TRUE(EmptyClipboard());
  // Four bytes: "abc" and its terminator.
  HGLOBAL narrow = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(narrow), "abc", 4);
  GlobalUnlock(narrow);
  EXPECT_EQ(SetClipboardData(CF_TEXT, narrow), narrow);
  // Just CF_TEXT was put there; the wide text is made from it on request, the reverse of what the
  // cut and copy test checks.
  auto* wide = static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"abc");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_TRUE(CloseClipboard());
  // The first close gave the clipboard up, so a second has nothing to close.
  EXPECT_FALSE(CloseClipboard());
  EXPECT_FALSE(EmptyClipboard()) << "only while open";
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "only while open";
  // Asking whether a format is there needs no open clipboard, and the content outlives the close.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

}  // namespace

TEST_F(EditTest, LineMessagesCountTheLinesOfAMultiLineEdit) {
  Open(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_VSCROLL, u"one\r\ntwo lines\r\n\r\nfour");
  HWND edit = GetDlgItem(dialog_, kEdit);
  // The lines start at 0, 5, 16 and 18, with lengths 3, 9, 0 and 4. EM_LINELENGTH takes a
  // character position, not a line number, so 7 asks about "two lines" and gives 9. A position
  // past the end, 99, counts as the last line; a line number past the end, 4, gives -1.
  struct Case {
    UINT message;
    WPARAM wParam;
    LRESULT expected;
  } cases[] = {
      {EM_LINEFROMCHAR, 0, 0},  {EM_LINEFROMCHAR, 3, 0},   {EM_LINEFROMCHAR, 5, 1},  {EM_LINEFROMCHAR, 16, 2},
      {EM_LINEFROMCHAR, 99, 3}, {EM_LINEINDEX, 0, 0},      {EM_LINEINDEX, 1, 5},     {EM_LINEINDEX, 2, 16},
      {EM_LINEINDEX, 3, 18},    {EM_LINEINDEX, 4, -1},     {EM_LINELENGTH, 0, 3},    {EM_LINELENGTH, 7, 9},
      {EM_LINELENGTH, 16, 0},   {EM_LINELENGTH, 19, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessageW(edit, c.message, c.wParam, 0), c.expected) << c.message << " " << c.wParam;
  // -1 stands for the caret's line.
  SendMessageW(edit, EM_SETSEL, 7, 7);
  // The caret at 7 is in the second line, which has index 1 and starts at 5.
  EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 5);
  // A single line is one line whatever is asked.
  DestroyWindow(dialog_);
  Open(ES_AUTOHSCROLL, u"single");
  // The position 3 picks the line and is not a starting point, so the length is that of all of
  // "single".
  EXPECT_EQ(SendDlgItemMessageW(dialog_, kEdit, EM_LINELENGTH, 3, 0), 6);
  EXPECT_EQ(SendDlgItemMessageW(dialog_, kEdit, EM_LINEFROMCHAR, 3, 0), 0);
}

TEST_F(EditTest, LineScrollMovesTheFirstVisibleLineWithinTheText) {
  std::u16string text;
  // Each of the 40 lines ends in a break, so an empty line with index 40 follows them.
  for (int i = 0; i < 40; ++i) text += u"line\r\n";
  Open(ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL, text);
  HWND edit = GetDlgItem(dialog_, kEdit);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_TRUE(SendMessageW(edit, EM_LINESCROLL, 0, 5));
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  SendMessageW(edit, EM_LINESCROLL, 0, -99);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  SendMessageW(edit, EM_LINESCROLL, 0, 999);  // no further than the last page
  const LRESULT last = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  // The exact top of the last page depends on how many lines fit, so the test sets bounds: well
  // down the text, and no line beyond index 40.
  EXPECT_GT(last, 30);
  EXPECT_LT(last, 41);
}

// A read-only description longer than its room: a notch of the wheel
// scrolls three lines, back and forth, no further than the last page.
TEST_F(EditTest, TheWheelScrollsAMultiLineEditByThreeLinesANotch) {
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"line\r\n";
  Open(ES_MULTILINE | ES_READONLY | WS_VSCROLL, text);
  HWND edit = GetDlgItem(dialog_, kEdit);
  // The distance is a signed number in the high word, and a negative one scrolls down. Two notches
  // of three lines go from 0 to 6; one notch up then goes back to 3.
  SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 6);
  SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA)), 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  // Forty notches would be 120 lines, far more than the text has, so the scroll must stop at the
  // last page.
  SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-40 * WHEEL_DELTA)), 0);
  const LRESULT last = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(last, 30);
  EXPECT_LT(last, 41);
}

// A line longer than a multi-line edit that does not wrap: End brings its
// end into view, the horizontal bar says how far, a click there lands on
// the characters shown, and the bar and Home bring its start back.
TEST_F(EditTest, EndAndTheHorizontalBarBringALongLineIntoView) {
  std::u16string line;
  // Eight alphabets of 26 letters make 208 characters, the position End must reach.
  for (int i = 0; i < 8; ++i) line += u"abcdefghijklmnopqrstuvwxyz";
  Open(ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN | WS_HSCROLL, line, 30);
  HWND edit = GetDlgItem(dialog_, kEdit);
  // Asks for the bar afresh at each call, so a value kept from before, such as after, stays as it
  // was.
  auto bar = [&] {
    SCROLLINFO info{};
    // GetScrollInfo needs the structure's size filled in before the call.
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(edit, SB_HORZ, &info);
    return info;
  };
  Keys({{{}, VK_END}});
  EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>(208, 208)));
  SCROLLINFO after = bar();
  EXPECT_GT(after.nPos, 0);
  // nMax is the last position and not a count, so the range has nMax + 1 steps. A range larger
  // than a page means there is something to scroll.
  EXPECT_GT(after.nMax + 1, static_cast<int>(after.nPage));
  // The position plus one page reaches the end of the range, so the end of the line is in view.
  EXPECT_GE(after.nPos + static_cast<int>(after.nPage), after.nMax);
  // On the text's line, left of the frame.
  RECT rect;
  GetWindowRect(edit, &rect);
  qx::ui::ClickAt(POINT{rect.right - 5, rect.top + 6});
  Pump();
  // The view is scrolled, so a point near the right edge must be translated to the last letters:
  // 204 or later out of 208.
  EXPECT_GE(Selection().first, 204u) << "the click lands on the end shown";
  SendMessageW(edit, WM_HSCROLL, SB_LEFT, 0);
  EXPECT_EQ(bar().nPos, 0);
  SendMessageW(edit, WM_HSCROLL, SB_PAGERIGHT, 0);
  // From 0, one page to the right moves the position by exactly the page size.
  EXPECT_EQ(bar().nPos, static_cast<int>(after.nPage));
  Keys({{{}, VK_HOME}});
  // Home moves the caret to 0, and the view has to follow it there.
  EXPECT_EQ(bar().nPos, 0) << "Home brings the start back";
}

/*
 * Exercises edits, list boxes, combo boxes, buttons, statics, list views, progress and scroll
 * bars, largely inside a modeless dialog. The fixture builds that dialog from a template in memory
 * and hands it a pointer to a Notes record, which the dialog procedure fills from WM_COMMAND and
 * WM_NOTIFY. Tests act as the program, by sending messages, or as a person, through the qx::ui
 * helpers and mouse messages, and then compare control state, recorded notifications or captured
 * pixels. Tests that install a painting display put a headless one back before they end, and those
 * about typing speed take over the platform clock.
 */
#include <functional>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/display/memory_backend.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::Template;

// Every notification the dialog's controls sent.
struct Notes {
  std::vector<std::pair<int, int>> commands;  // WM_COMMAND: id, code
  std::vector<std::pair<int, UINT>> notifies;  // WM_NOTIFY: item, code
  std::vector<std::pair<UINT, UINT>> states;   // LVN_ITEMCHANGED: old, new
  int Count(int id, int code) const {
    return static_cast<int>(std::count(commands.begin(), commands.end(), std::pair<int, int>{id, code}));
  }
};

// WM_INITDIALOG brings the Notes pointer in lParam, and DWL_USER keeps it for the later messages.
// What arrives before that finds no pointer and is not recorded. The answer is FALSE throughout,
// which leaves the messages to the dialog's default handling and, for WM_INITDIALOG, does not ask
// for the default focus.
INT_PTR NoteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWL_USER, lParam);
    return FALSE;
  }
  auto* notes = reinterpret_cast<Notes*>(GetWindowLongPtrW(dialog, DWL_USER));
  if (!notes) return FALSE;
  if (message == WM_COMMAND) notes->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // NMLISTVIEW begins with the NMHDR, so both pointers look at the same block. The item index
    // means something for list view codes; NM_DBLCLK carries it at the same place.
    auto* item = reinterpret_cast<NMLISTVIEW*>(lParam);
    notes->notifies.push_back({item->iItem, header->code});
    if (header->code == LVN_ITEMCHANGED) notes->states.push_back({item->uOldState, item->uNewState});
  }
  return FALSE;
}

// Tests that add controls of their own to the dialog use ids from 30 up, clear of these, because
// Send and the helpers find a control by its id.
constexpr int kEdit = 10, kList = 11, kCombo = 12, kDropList = 13, kView = 14, kProgress = 15, kScroll = 16, kMulti = 17;

class ControlsTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Template t(200, 150);
    t.Caption(u"Controls")
        .Control(kEdit, u"Edit", u"", WS_TABSTOP)
        .Control(kList, u"ListBox", u"", LBS_NOTIFY | LBS_SORT)
        .Control(kCombo, u"ComboBox", u"", CBS_DROPDOWN)
        .Control(kDropList, u"ComboBox", u"", CBS_DROPDOWNLIST)
        .Control(kView, WC_LISTVIEW, u"", LVS_REPORT | LVS_SINGLESEL, 0, 40, 200, 80)
        .Control(kProgress, PROGRESS_CLASS, u"", 0)
        .Control(kScroll, u"ScrollBar", u"", SBS_HORZ)
        .Control(kMulti, u"ListBox", u"", LBS_NOTIFY | LBS_EXTENDEDSEL);
    bytes_ = t.Bytes();
    dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr,
                                         NoteProc, reinterpret_cast<LPARAM>(&notes_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
  }
  // The dialog goes before the base class tears down, and while notes_, whose address its window
  // keeps, is still alive.
  void TearDown() override {
    DestroyWindow(dialog_);
    UiTest::TearDown();
  }
  // Also reaches controls a test adds under dialog_, by the id it gave them.
  LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageW(dialog_, id, message, wParam, lParam);
  }
  LPARAM Text(const char16_t* text) { return reinterpret_cast<LPARAM>(text); }
  // A list box `id` of the dialog with room for three lines of `height`.
  HWND ThreeLineList(int id, int& height) {
    // The line height is known once the list exists, so it is made at a provisional height, asked,
    // and then resized. It has no border, so three line heights of window are three lines of
    // client area.
    HWND list = CreateWindowExW(0, WC_LISTBOX, u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 80, 10, dialog_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    height = static_cast<int>(Send(id, LB_GETITEMHEIGHT));
    if (!list || height <= 0) return nullptr;
    SetWindowPos(list, nullptr, 0, 0, 80, height * 3, SWP_NOMOVE | SWP_NOZORDER);
    return list;
  }

  std::vector<BYTE> bytes_;
  HWND dialog_ = nullptr;
  Notes notes_;
};

TEST_F(ControlsTest, EditKeepsItsLimitAndTellsOfChanges) {
  // Seven characters against a limit of five give five changes and two refusals. The whole text
  // set next counts as one change, which makes six.
  Send(kEdit, EM_LIMITTEXT, 5);
  qx::ui::TypeText(dialog_, kEdit, u"abcdefg");
  EXPECT_EQ(qx::ui::ControlText(dialog_, kEdit), u"abcde");
  EXPECT_EQ(notes_.Count(kEdit, EN_CHANGE), 5);
  EXPECT_EQ(notes_.Count(kEdit, EN_MAXTEXT), 2);  // one per refused character
  // A text longer than the limit is cut, never overflows.
  SetDlgItemTextW(dialog_, kEdit, u"0123456789");
  EXPECT_EQ(qx::ui::ControlText(dialog_, kEdit), u"01234");
  EXPECT_EQ(notes_.Count(kEdit, EN_CHANGE), 6);
  Send(kEdit, EM_SETSEL, 5, 5);  // a new text puts the caret first
  qx::ui::TypeText(dialog_, kEdit, u"\b\b");
  EXPECT_EQ(qx::ui::ControlText(dialog_, kEdit), u"012");
  // Replacing the one selected character leaves two of the three in 012, so three more fit the
  // limit of five: wxy goes in between 0 and 2, and the caret ends behind it at 4.
  Send(kEdit, EM_SETSEL, 1, 2);
  Send(kEdit, EM_REPLACESEL, 0, Text(u"wxyz"));  // room for three of four
  EXPECT_EQ(qx::ui::ControlText(dialog_, kEdit), u"0wxy2");
  DWORD from = 0, to = 0;
  Send(kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 4u);
  EXPECT_EQ(to, 4u);
  EXPECT_EQ(Send(kEdit, EM_GETLIMITTEXT), 5);
}

TEST_F(ControlsTest, EditStylesFilterWhatIsTyped) {
  // Enter tells the last two cases apart: a multi-line edit that wants it stores a carriage return
  // and a line feed, and a plain one drops both it and the character 1.
  struct Case {
    DWORD style;
    const char16_t* typed;
    const char16_t* text;
  } cases[] = {
      {ES_NUMBER, u"a1b2", u"12"},
      {ES_UPPERCASE, u"abC", u"ABC"},
      {ES_LOWERCASE, u"AbC", u"abc"},
      {ES_READONLY, u"abc", u""},
      {ES_MULTILINE | ES_WANTRETURN, u"a\rb", u"a\r\nb"},
      {0, u"a\rb\x01", u"ab"},
  };
  for (const Case& c : cases) {
    HWND edit = CreateWindowExW(0, WC_EDIT, u"", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 50, 12, dialog_,
                                reinterpret_cast<HMENU>(50), nullptr, nullptr);
    qx::ui::TypeText(dialog_, 50, c.typed);
    EXPECT_EQ(qx::ui::ControlText(dialog_, 50), c.text) << c.style;
    DestroyWindow(edit);
  }
  // The password character hides nothing from the program.
  Send(kEdit, EM_SETPASSWORDCHAR, u'*');
  qx::ui::TypeText(dialog_, kEdit, u"pw");
  EXPECT_EQ(qx::ui::ControlText(dialog_, kEdit), u"pw");
  EXPECT_EQ(Send(kEdit, EM_GETPASSWORDCHAR), u'*');
}

// The dialog's message handling sees the key first and would turn Enter into a press of the
// default button. ES_WANTRETURN makes the edit claim the key, so that both messages reach it and
// the text gains its line break.
TEST_F(ControlsTest, EnterInAMultiLineEditThatWantsItMakesANewLine) {
  HWND edit = CreateWindowExW(0, WC_EDIT, u"ab", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 0, 0,
                              50, 24, dialog_, reinterpret_cast<HMENU>(51), nullptr, nullptr);
  SetFocus(edit);
  Send(51, EM_SETSEL, 2, 2);
  // Enter as a message loop hands it over: the key, then its character.
  MSG down{edit, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
  // As in a dialog's message loop, a message is dispatched only when IsDialogMessageW has not
  // taken it; doing both would deliver it twice.
  if (!IsDialogMessageW(dialog_, &down)) DispatchMessageW(&down);
  MSG character{edit, WM_CHAR, u'\r', 1, 0, {0, 0}};
  if (!IsDialogMessageW(dialog_, &character)) DispatchMessageW(&character);
  EXPECT_EQ(qx::ui::ControlText(dialog_, 51), u"ab\r\n");
  EXPECT_TRUE(IsWindow(dialog_)) << "the dialog did not take Enter for its default button";
  DestroyWindow(edit);
}

TEST_F(ControlsTest, ListBoxItemsSelectionAndNotifications) {
  // The list has LBS_SORT, so these stand as Apple, fig, pear. LB_INSERTSTRING places its text by
  // index and does not sort: kiwi at 1 makes Apple, kiwi, fig, pear.
  for (const char16_t* name : {u"pear", u"Apple", u"fig"}) Send(kList, LB_ADDSTRING, 0, Text(name));
  EXPECT_EQ(qx::ui::ItemText(dialog_, kList, 0), u"Apple");  // sorted without case
  EXPECT_EQ(Send(kList, LB_INSERTSTRING, 1, Text(u"kiwi")), 1);
  EXPECT_EQ(Send(kList, LB_INSERTSTRING, 9, Text(u"bad")), LB_ERR);
  EXPECT_EQ(Send(kList, LB_GETCOUNT), 4);
  Send(kList, LB_SETITEMDATA, 2, 1234);
  EXPECT_EQ(Send(kList, LB_GETITEMDATA, 2), 1234);
  // The exact search ignores case but wants the whole text, so PEAR is found at 3 and pe, a mere
  // beginning, is not.
  EXPECT_EQ(Send(kList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"PEAR")), 3);
  EXPECT_EQ(Send(kList, LB_FINDSTRING, 2, Text(u"a")), 0);  // from after 2, round to the start
  EXPECT_EQ(Send(kList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"pe")), LB_ERR);
  Send(kList, LB_SETCURSEL, 1);  // by the program: no notification
  EXPECT_EQ(notes_.Count(kList, LBN_SELCHANGE), 0);
  EXPECT_TRUE(qx::ui::ChooseItem(dialog_, kList, 2));
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 2);
  EXPECT_EQ(notes_.Count(kList, LBN_SELCHANGE), 1);
  EXPECT_TRUE(qx::ui::DoubleClickItem(dialog_, kList, 3));
  EXPECT_EQ(notes_.Count(kList, LBN_DBLCLK), 1);
  EXPECT_FALSE(qx::ui::ChooseItem(dialog_, kList, 7));
  // The answer is the number of items left. The double click had selected item 3, so deleting it
  // leaves no selection.
  EXPECT_EQ(Send(kList, LB_DELETESTRING, 3), 3);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), LB_ERR);  // the selected item went
  WCHAR text[16];
  EXPECT_EQ(Send(kList, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_EQ(std::u16string(text), u"kiwi");
  Send(kList, LB_RESETCONTENT);
  EXPECT_EQ(Send(kList, LB_GETCOUNT), 0);
  // Arrow keys move the selection as a person does.
  for (const char16_t* name : {u"a", u"b"}) Send(kList, LB_ADDSTRING, 0, Text(name));
  SetFocus(GetDlgItem(dialog_, kList));
  qx::ui::PressKey(dialog_, VK_DOWN);
  qx::ui::PressKey(dialog_, VK_DOWN);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 1);
}

TEST_F(ControlsTest, ListBoxScrollsSidewaysAsFarAsItsLinesReach) {
  HWND list = GetDlgItem(dialog_, kList);
  RECT client;
  GetClientRect(list, &client);
  // The furthest scroll is the extent less this width, so an extent of width + 100 gives scroll
  // positions from 0 to 100 below.
  const int width = client.right;
  Send(kList, LB_ADDSTRING, 0, Text(u"Wide line: MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
  Send(kList, LB_ADDSTRING, 0, Text(u"x"));
  EXPECT_EQ(Send(kList, LB_GETHORIZONTALEXTENT), 0);
  // Lines no wider than the list: the arrows choose items.
  SetFocus(list);
  qx::ui::PressKey(dialog_, VK_RIGHT);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 0);
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), 0);

  Send(kList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width + 100));
  EXPECT_EQ(Send(kList, LB_GETHORIZONTALEXTENT), width + 100);
  UpdateWindow(list);
  qx::gdi::Image before;
  ASSERT_TRUE(qx::gdi::CaptureWindow(list, before));
  TEXTMETRICW metric{};
  HDC dc = GetDC(list);
  // The measure must come from the list's own font: a fresh DC holds the system font, and one line
  // step is the average character width of the font the list draws with.
  SelectObject(dc, reinterpret_cast<HFONT>(Send(kList, WM_GETFONT)));
  GetTextMetricsW(dc, &metric);
  ReleaseDC(list, dc);
  const int step = metric.tmAveCharWidth;
  // The cases run in order and share the scroll position; the position field counts for the two
  // thumb codes. A page is the client width, cut to the 100 there is. A thumb tracked to 500 stops
  // at 100 too, and a line left from 0 stays at 0.
  struct Case {
    WORD code;
    WORD position;
    int left;
  } cases[] = {
      {SB_LINERIGHT, 0, step},     {SB_LINELEFT, 0, 0},      {SB_LINELEFT, 0, 0},
      {SB_PAGERIGHT, 0, std::min(width, 100)}, {SB_THUMBPOSITION, 30, 30}, {SB_THUMBTRACK, 500, 100},
      {SB_LEFT, 0, 0},             {SB_RIGHT, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Send(kList, WM_HSCROLL, MAKEWPARAM(c.code, c.position));
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), c.left);
  }
  // The arrows now look along the lines; the selection stays.
  qx::ui::PressKey(dialog_, VK_LEFT);
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), 100 - step);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 0);

  // What is drawn moves left by as much as the list scrolled.
  Send(kList, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10));
  UpdateWindow(list);
  qx::gdi::Image after;
  ASSERT_TRUE(qx::gdi::CaptureWindow(list, after));
  int differing = 0, changed = 0;
  // The margins leave out the outer two pixels, where the sides of a focus line stay put while the
  // text moves, and the 12 on the right keeps x + 10 inside the picture as well.
  for (int y = 2; y < before.height - 2; ++y)
    for (int x = 2; x < before.width - 12; ++x) {
      differing += after.At(x, y) != before.At(x + 10, y) ? 1 : 0;
      changed += after.At(x, y) != before.At(x, y) ? 1 : 0;
    }
  EXPECT_EQ(differing, 0);
  // Without this, two blank pictures would pass the comparison above.
  EXPECT_GT(changed, 0);

  // A narrower extent pulls the list back.
  Send(kList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width + 4));
  // The list stood at 10; an extent of width + 4 allows no more than 4, and the extent of 0 set
  // next allows no scrolling.
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), 4);
  Send(kList, LB_SETHORIZONTALEXTENT, 0);
  EXPECT_EQ(GetScrollPos(list, SB_HORZ), 0);
}

// A person sees which item is selected, and the selection stays in view as
// the arrows, the program or a click move it past the lines the list has
// room for.
TEST_F(ControlsTest, ListBoxShowsItsSelectionInView) {
  constexpr int kId = 51;
  int height = 0;
  HWND list = ThreeLineList(kId, height);
  ASSERT_NE(list, nullptr);
  // Ten lines where three fit, unsorted, so an item's digit is its index.
  for (int i = 0; i < 10; ++i) Send(kId, LB_ADDSTRING, 0, Text((u"item " + std::u16string(1, u'0' + i)).c_str()));
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF holds red in its low byte and the picture holds blue there, so the two are swapped
  // and green stays.
  const uint32_t marked = (highlight & 0xFF) << 16 | (highlight & 0xFF00) | (highlight >> 16 & 0xFF);
  // The lines (0-2) drawn in the highlight colour across most of the list.
  auto highlighted = [&] {
    UpdateWindow(list);
    qx::gdi::Image picture;
    EXPECT_TRUE(qx::gdi::CaptureWindow(list, picture));
    std::vector<int> lines;
    // Samples the middle row of each line. The text covers some of the highlight, so more than
    // half the width in that colour is enough.
    for (int line = 0; line < 3; ++line) {
      int count = 0;
      for (int x = 0; x < picture.width; ++x) count += picture.At(x, line * height + height / 2) == marked ? 1 : 0;
      if (count > picture.width / 2) lines.push_back(line);
    }
    return lines;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int selected;
    int top;
    std::vector<int> lines;
  } steps[] = {
      {"nothing selected", [] {}, LB_ERR, 0, {}},
      {"the program selects", [&] { Send(kId, LB_SETCURSEL, 1); }, 1, 0, {1}},
      {"Down past the last line shown",
       [&] {
         SetFocus(list);
         for (int i = 0; i < 3; ++i) qx::ui::PressKey(dialog_, VK_DOWN);
       },
       4, 2, {2}},
      {"End", [&] { qx::ui::PressKey(dialog_, VK_END); }, 9, 7, {2}},
      {"Home", [&] { qx::ui::PressKey(dialog_, VK_HOME); }, 0, 0, {0}},
      {"the program selects below", [&] { Send(kId, LB_SETCURSEL, 6); }, 6, 4, {2}},
      {"a click on the middle line", [&] { SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, height + height / 2)); },
       5, 4, {1}},
      {"Up above the first line shown",
       [&] {
         for (int i = 0; i < 2; ++i) qx::ui::PressKey(dialog_, VK_UP);
       },
       3, 3, {0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Send(kId, LB_GETCURSEL), step.selected);
    EXPECT_EQ(Send(kId, LB_GETTOPINDEX), step.top);
    EXPECT_EQ(highlighted(), step.lines);
  }
  // Disabled, the lines are drawn again in the grey text colour.
  auto pixels_of = [&](int colour) {
    UpdateWindow(list);
    qx::gdi::Image picture;
    EXPECT_TRUE(qx::gdi::CaptureWindow(list, picture));
    const COLORREF c = GetSysColor(colour);
    const uint32_t wanted = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    return std::count(picture.pixels.begin(), picture.pixels.end(), wanted);
  };
  // Counted before disabling, since some pixels may have this colour already; the test asks for
  // more of them, not for a fixed number.
  const auto grey = pixels_of(COLOR_GRAYTEXT);
  EnableWindow(list, FALSE);
  EXPECT_GT(pixels_of(COLOR_GRAYTEXT), grey);
  DestroyWindow(list);
}

// While the list has the focus a dotted line runs round the chosen line,
// and only there; it goes with the focus.
TEST_F(ControlsTest, ListBoxShowsWhereTheFocusIs) {
  constexpr int kId = 52;
  int height = 0;
  HWND list = ThreeLineList(kId, height);
  ASSERT_NE(list, nullptr);
  for (const char16_t* text : {u"one", u"two", u"three"}) Send(kId, LB_ADDSTRING, 0, Text(text));
  Send(kId, LB_SETCURSEL, 1);
  auto picture = [&] {
    UpdateWindow(list);
    qx::gdi::Image image;
    EXPECT_TRUE(qx::gdi::CaptureWindow(list, image));
    return image;
  };
  // The edit takes the focus first, which gives the picture without the dotted line to compare
  // with.
  SetFocus(GetDlgItem(dialog_, kEdit));
  const qx::gdi::Image without = picture();
  SetFocus(list);
  const qx::gdi::Image with = picture();
  ASSERT_EQ(with.width, without.width);
  int changed = 0;
  for (int y = 0; y < with.height; ++y) {
    for (int x = 0; x < with.width; ++x) {
      if (with.At(x, y) == without.At(x, y)) continue;
      ++changed;
      // Item 1 covers the rows from height to 2 * height - 1; at a height of 12 these are 12 to
      // 23. A changed pixel has to lie on that rectangle's edge, whose sides run one column in
      // from the picture's.
      const bool onFrame = y == height || y == 2 * height - 1 || x == 1 || x == with.width - 2;
      EXPECT_TRUE(onFrame && y >= height && y < 2 * height) << x << "," << y;
    }
  }
  // A dotted line changes about half the pixels it crosses, so its top and bottom together come to
  // more than half the width.
  EXPECT_GT(changed, with.width / 2);
  SetFocus(GetDlgItem(dialog_, kEdit));
  EXPECT_EQ(picture().pixels, without.pixels);
}

// A drop-down list shows the focus by a line round its text, left of its
// arrow; it goes with the focus.
TEST_F(ControlsTest, ADropDownListShowsWhereTheFocusIs) {
  HWND drop = GetDlgItem(dialog_, kDropList);
  Send(kDropList, CB_ADDSTRING, 0, Text(u"VT220"));
  Send(kDropList, CB_SETCURSEL, 0);
  auto picture = [&] {
    UpdateWindow(drop);
    qx::gdi::Image image;
    EXPECT_TRUE(qx::gdi::CaptureWindow(drop, image));
    return image;
  };
  SetFocus(GetDlgItem(dialog_, kEdit));
  const qx::gdi::Image without = picture();
  SetFocus(drop);
  const qx::gdi::Image with = picture();
  ASSERT_EQ(with.pixels.size(), without.pixels.size());
  int changed = 0, rightmost = -1;
  for (int y = 0; y < with.height; ++y)
    for (int x = 0; x < with.width; ++x)
      if (with.At(x, y) != without.At(x, y)) ++changed, rightmost = std::max(rightmost, x);
  EXPECT_GT(changed, 0);
  EXPECT_LT(rightmost, with.width - 16) << "the arrow stays as it is";
  SetFocus(GetDlgItem(dialog_, kEdit));
  EXPECT_EQ(picture().pixels, without.pixels);
}

TEST_F(ControlsTest, MultipleSelectionListBox) {
  for (const char16_t* name : {u"one", u"two", u"three"}) Send(kMulti, LB_ADDSTRING, 0, Text(name));
  // LB_SETCURSEL is for single-selection lists; here items are selected through LB_SETSEL, which
  // takes the state in wParam and the index in lParam.
  EXPECT_EQ(Send(kMulti, LB_SETCURSEL, 1), LB_ERR);
  Send(kMulti, LB_SETSEL, TRUE, 0);
  Send(kMulti, LB_SETSEL, TRUE, 2);
  EXPECT_EQ(Send(kMulti, LB_GETSELCOUNT), 2);
  int items[3] = {};
  // The answer is the number of indexes written, here 0 and 2 in list order.
  EXPECT_EQ(Send(kMulti, LB_GETSELITEMS, 3, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[1], 2);
  EXPECT_EQ(Send(kMulti, LB_GETCARETINDEX), 2);
  Send(kMulti, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(Send(kMulti, LB_GETSELCOUNT), 0);
}

// A person's clicks on an extended-selection list: a plain click selects
// one item, Ctrl+click adds or removes one, Shift+click takes the range
// from the last plain or Ctrl click.
TEST_F(ControlsTest, ClicksWithCtrlAndShiftSelectSeveralItems) {
  for (const char16_t* name : {u"one", u"two", u"three", u"four"}) Send(kMulti, LB_ADDSTRING, 0, Text(name));
  HWND list = GetDlgItem(dialog_, kMulti);
  // The rectangle is asked for after the list has scrolled, because scrolling moves it. The
  // modifier keys travel in wParam of the mouse messages, so the test need not hold keys down.
  auto click = [&](int index, WPARAM keys) {
    Send(kMulti, LB_SETTOPINDEX, static_cast<WPARAM>(index));  // the small list shows the item clicked
    RECT item{};
    ASSERT_NE(Send(kMulti, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)), LB_ERR);
    const LPARAM at = MAKELPARAM(item.left + 2, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    SendMessageW(list, WM_LBUTTONUP, keys, at);
  };
  auto selected = [&] {
    std::vector<int> items(4);
    items.resize(static_cast<size_t>(Send(kMulti, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items.data()))));
    return items;
  };
  click(1, 0);
  EXPECT_EQ(selected(), (std::vector<int>{1}));
  click(3, MK_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  // Ctrl on a selected item removes it but still makes it the anchor, so the Shift click on 0
  // below takes 0 and 1 and drops 3.
  click(1, MK_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int>{3}));
  click(0, MK_SHIFT);  // from the anchor, the item Ctrl clicked last
  EXPECT_EQ(selected(), (std::vector<int>{0, 1}));
  // The plain click moves the anchor to 2; the range then runs down to 3, where the caret is left.
  click(2, 0);
  click(3, MK_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
  EXPECT_EQ(Send(kMulti, LB_GETCARETINDEX), 3);
  EXPECT_GE(notes_.Count(kMulti, LBN_SELCHANGE), 6);
}

// Presses as the window gets them: a click on an item of a list with
// LBS_MULTIPLESEL turns that item over and keeps the others; a second
// quick press on a check box (a double click) turns it over again.
TEST_F(ControlsTest, ClicksTurnMultipleSelectionItemsAndCheckBoxesOver) {
  HWND list = CreateWindowExW(0, WC_LISTBOX, u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_MULTIPLESEL, 0, 0, 100, 60,
                              dialog_, reinterpret_cast<HMENU>(30), nullptr, nullptr);
  for (const char16_t* name : {u"one", u"two", u"three"}) SendMessageW(list, LB_ADDSTRING, 0, Text(name));
  const auto press = [](HWND window, UINT message, int index) {
    RECT item{};
    SendMessageW(window, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    SendMessageW(window, message, MK_LBUTTON, MAKELPARAM(item.left + 2, (item.top + item.bottom) / 2));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(item.left + 2, (item.top + item.bottom) / 2));
  };
  press(list, WM_LBUTTONDOWN, 0);
  press(list, WM_LBUTTONDOWN, 2);
  EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 2);
  press(list, WM_LBUTTONDOWN, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETSEL, 0, 0), 0);
  EXPECT_GT(SendMessageW(list, LB_GETSEL, 2, 0), 0);
  DestroyWindow(list);

  HWND box = CreateWindowExW(0, WC_BUTTON, u"Verify", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 100, 14, dialog_,
                             nullptr, nullptr, nullptr);
  // Windows sends WM_LBUTTONDBLCLK in place of the second WM_LBUTTONDOWN to a class that asks for
  // double clicks. A button that passed over it would miss fast clicks and stay checked here.
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}) {
    SendMessageW(box, message, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "on, then off again";
  DestroyWindow(box);
}

TEST_F(ControlsTest, APointJustAboveAListIsOutsideIt) {
  HWND list = CreateWindowExW(0, WC_LISTBOX, u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 100, 60, dialog_,
                              reinterpret_cast<HMENU>(31), nullptr, nullptr);
  for (const char16_t* name : {u"one", u"two"}) SendMessageW(list, LB_ADDSTRING, 0, Text(name));
  for (int y : {-1, -3}) {
    // The coordinates are packed as 16-bit words, so -1 travels as 65535 and the list has to read
    // it back with its sign. The high word of the answer is 1 for a point outside.
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, static_cast<WORD>(static_cast<SHORT>(y))));
    EXPECT_EQ(HIWORD(hit), 1) << y;
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, static_cast<WORD>(static_cast<SHORT>(y))));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR) << y;
  }
  const LRESULT first = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 1));
  EXPECT_EQ(first, MAKELONG(0, 0));
  DestroyWindow(list);
}

TEST_F(ControlsTest, AStaticTellsOfAClickOnlyWhenItAsksTo) {
  const auto click = [](HWND label) {
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  };
  HWND quiet = CreateWindowExW(0, WC_STATIC, u"Quiet", WS_CHILD | WS_VISIBLE, 0, 0, 60, 10, dialog_,
                               reinterpret_cast<HMENU>(40), nullptr, nullptr);
  HWND told = CreateWindowExW(0, WC_STATIC, u"Told", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 20, 60, 10, dialog_,
                              reinterpret_cast<HMENU>(41), nullptr, nullptr);
  click(quiet);
  click(told);
  // SendMessageW reaches a disabled window directly, so the label itself has to ignore this press;
  // the count of 1 comes from the click before.
  EnableWindow(told, FALSE);
  click(told);
  EXPECT_EQ(notes_.Count(40, STN_CLICKED), 0);
  EXPECT_EQ(notes_.Count(41, STN_CLICKED), 1) << "once while enabled";
  DestroyWindow(quiet);
  DestroyWindow(told);
}

// A control given a new caption shows it at once: a button that read
// "Cancel" while a test ran reads "Test Key" again when the test ends.
TEST_F(ControlsTest, ANewCaptionIsPaintedAtOnce) {
  const struct {
    const char16_t* className;
    DWORD style;
  } kinds[] = {{WC_BUTTON, BS_PUSHBUTTON},   {WC_BUTTON, BS_DEFPUSHBUTTON}, {WC_BUTTON, BS_AUTOCHECKBOX},
               {WC_BUTTON, BS_AUTORADIOBUTTON}, {WC_BUTTON, BS_GROUPBOX},   {WC_STATIC, SS_LEFT}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.style);
    HWND control = CreateWindowExW(0, kind.className, u"Cancel", WS_CHILD | WS_VISIBLE | kind.style, 0, 0, 80, 20,
                                   dialog_, reinterpret_cast<HMENU>(42), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    // Painting clears the update region. It has to be empty before the caption changes, or what is
    // still due from the creation would pass for the repaint being tested.
    UpdateWindow(control);
    RECT waiting{};
    ASSERT_FALSE(GetUpdateRect(control, &waiting, FALSE)) << "painted";
    SetWindowTextW(control, u"&Test Key");
    EXPECT_TRUE(GetUpdateRect(control, &waiting, FALSE)) << "the old caption stays on the screen";
    DestroyWindow(control);
  }
}

TEST_F(ControlsTest, ComboBoxesListAndEdit) {
  // The combo has no CBS_SORT, so the order of adding is the order of indexes and IBM-3278-2 is
  // item 2.
  for (const char16_t* name : {u"VT100", u"VT220", u"IBM-3278-2"}) Send(kDropList, CB_ADDSTRING, 0, Text(name));
  Send(kDropList, CB_SETITEMDATA, 2, 20);
  EXPECT_EQ(Send(kDropList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"vt220")), 1);
  EXPECT_EQ(Send(kDropList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(u"VT")), CB_ERR);
  EXPECT_EQ(Send(kDropList, CB_SETCURSEL, 0), 0);
  EXPECT_EQ(qx::ui::ControlText(dialog_, kDropList), u"VT100");
  EXPECT_EQ(notes_.Count(kDropList, CBN_SELCHANGE), 0);
  EXPECT_TRUE(qx::ui::ChooseItemByText(dialog_, kDropList, u"IBM-3278-2"));
  EXPECT_EQ(notes_.Count(kDropList, CBN_SELCHANGE), 1);
  EXPECT_EQ(Send(kDropList, CB_GETITEMDATA, static_cast<WPARAM>(Send(kDropList, CB_GETCURSEL))), 20);
  EXPECT_EQ(qx::ui::SelectedItem(dialog_, kDropList), 2);
  // A drop-down list takes only texts it lists.
  SetWindowTextW(GetDlgItem(dialog_, kDropList), u"other");
  EXPECT_EQ(qx::ui::ControlText(dialog_, kDropList), u"IBM-3278-2");
  // The editable kind keeps what is typed.
  qx::ui::TypeText(dialog_, kCombo, u"ab");
  EXPECT_EQ(qx::ui::ControlText(dialog_, kCombo), u"ab");
  EXPECT_EQ(notes_.Count(kCombo, CBN_EDITCHANGE), 2);
  // Typing into the edit part adds nothing to the list, so there is no item 0 to delete.
  EXPECT_EQ(Send(kCombo, CB_DELETESTRING, 0), CB_ERR);
}

// Letters typed within a second of each other make a prefix, as on the
// device, in a drop-down list and a plain list box alike: "Se" goes to the
// first item starting with "Se", not to the next one starting with "S";
// the same letter again goes on through the items starting with it; after
// a pause typing starts anew. The pause runs on the platform clock, moved
// by hand.
TEST_F(ControlsTest, TypingInAListGoesToTheItemStartingWithWhatWasTyped) {
  // Sleep and Screen_Text, items 1 and 2, stand before Search_Screen, the first text in Se, so a
  // search by the first letter alone ends on another item than a search by the prefix.
  const std::vector<std::u16string> names = {u"Message", u"Sleep", u"Screen_Text", u"Search_Screen", u"Send_Text",
                                             u"Set_Cursor", u"Select_All", u"Return", u"seconds", u"Sleep_Long"};
  struct Step {
    const char16_t* typed;
    uint64_t pauseBefore;  // ms the clock moves before the letters
  };
  struct Case {
    const char* name;
    int start;  // the item chosen first, -1 none
    std::vector<Step> steps;
    int expected;
  };
  // A first letter searches from the item after the chosen one, a longer prefix from the chosen
  // one itself. Sea from item 3: S goes to 4, Se keeps 4, Sea comes round to 3. With the pause, Se
  // reaches 3, then S goes to 4 and Sl to 9, not back to 1. Three letters 900 ms apart still make
  // one prefix, since the limit runs from the letter before.
  const Case cases[] = {
      {"a prefix of two letters", 0, {{u"Se", 0}}, 3},
      {"a prefix from no choice", -1, {{u"Ret", 0}}, 7},
      {"a prefix of four letters", 0, {{u"Sele", 0}}, 6},
      {"a prefix without case", 0, {{u"sEt", 0}}, 5},
      {"letters typed a little apart", 0, {{u"S", 0}, {u"e", 900}, {u"n", 900}}, 4},
      {"a longer prefix keeps the item its first letter found", 0, {{u"Sl", 0}}, 1},
      {"a prefix goes round the list", 3, {{u"Sea", 0}}, 3},
      {"the same letter again goes on", 0, {{u"sss", 0}}, 3},
      {"the same letter goes round", 8, {{u"ss", 0}}, 1},
      {"a pause starts anew", 0, {{u"Se", 0}, {u"Sl", 1100}}, 9},
      {"a prefix nothing starts with stays", 0, {{u"Sx", 0}}, 1},
      {"a letter nothing starts with stays", 2, {{u"z", 0}}, 2},
  };
  struct Kind {
    const char16_t* className;
    DWORD style;
    UINT add, setSelection, getSelection;
  };
  const Kind kinds[] = {{WC_COMBOBOX, CBS_DROPDOWNLIST, CB_ADDSTRING, CB_SETCURSEL, CB_GETCURSEL},
                        {WC_LISTBOX, LBS_NOTIFY, LB_ADDSTRING, LB_SETCURSEL, LB_GETCURSEL}};
  for (const Kind& kind : kinds)
    for (const Case& c : cases) {
      SCOPED_TRACE(qx::NarrowUtf8(kind.className) + ": " + c.name);
      // A new box for each case, so that no typing is carried over.
      HWND box = CreateWindowExW(0, kind.className, u"", WS_CHILD | WS_VISIBLE | kind.style, 0, 0, 120, 40, dialog_,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(40)), nullptr, nullptr);
      ASSERT_NE(box, nullptr);
      for (const auto& name : names) SendMessageW(box, kind.add, 0, reinterpret_cast<LPARAM>(name.c_str()));
      SendMessageW(box, kind.setSelection, static_cast<WPARAM>(c.start), 0);
      // Starting the clock again for each box keeps the time passed in one case out of the next.
      qx::time::UseManualClock(0, 5000);
      for (const Step& step : c.steps) {
        qx::time::AdvanceManualClock(step.pauseBefore);
        EXPECT_TRUE(qx::ui::TypeText(dialog_, 40, step.typed));
      }
      EXPECT_EQ(SendMessageW(box, kind.getSelection, 0, 0), c.expected);
      DestroyWindow(box);
    }
}

// A list box with LBS_WANTKEYBOARDINPUT asks its owner first: an index
// chooses that item, -2 leaves the selection to the owner, -1 lets the
// typing choose; a plain list box never asks. The choice is told as a
// person's (LBN_SELCHANGE).
TEST_F(ControlsTest, AListBoxAsksItsOwnerAboutTypedCharactersWhenItWantsKeyboardInput) {
  struct Asked {
    LRESULT answer = -1;
    std::vector<std::pair<char16_t, int>> asks;  // character, caret
    int selectionChanges = 0;
  };
  // The window procedure has to be a plain function pointer, so the lambda can capture nothing; a
  // static local reaches it without a capture. Between cases it is null, and the procedure then
  // falls back to default handling.
  static Asked* asked = nullptr;
  const auto owner_proc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (asked && message == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) ++asked->selectionChanges;
    if (message != WM_CHARTOITEM || !asked) return DefWindowProcW(window, message, wParam, lParam);
    // WM_CHARTOITEM holds the character in the low word and the caret's index in the high one.
    asked->asks.push_back({static_cast<char16_t>(LOWORD(wParam)), HIWORD(wParam)});
    return asked->answer;
  };
  WNDCLASSW owner_class{};
  owner_class.lpfnWndProc = owner_proc;
  owner_class.lpszClassName = u"ListOwner";
  RegisterClassW(&owner_class);
  struct Case {
    const char* name;
    DWORD style;
    LRESULT answer;
    char16_t typed;
    int expected;
    bool asks;
  };
  // The selection starts at 0 and typing c alone would choose charlie at 2, so 3, 0 and 2 tell the
  // owner's index, no change and the typing apart. The plain list has an owner that would answer
  // 3, so ending at 2 shows that the answer played no part.
  const Case cases[] = {
      {"an index chooses its item", LBS_WANTKEYBOARDINPUT, 3, u'a', 3, true},
      {"-2 keeps the selection", LBS_WANTKEYBOARDINPUT, -2, u'c', 0, true},
      {"-1 lets the typing choose", LBS_WANTKEYBOARDINPUT, -1, u'c', 2, true},
      {"an index past the end keeps the selection", LBS_WANTKEYBOARDINPUT, 9, u'c', 0, true},
      {"a plain list box chooses by the typing", 0, 3, u'c', 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Asked record;
    record.answer = c.answer;
    asked = &record;
    HWND owner = CreateWindowExW(0, u"ListOwner", u"", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowExW(0, WC_LISTBOX, u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | c.style, 0, 0, 120, 80, owner,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(41)), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    for (const char16_t* name : {u"alpha", u"bravo", u"charlie", u"delta"})
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    qx::time::UseManualClock(0, 5000);
    EXPECT_TRUE(qx::ui::TypeText(owner, 41, std::u16string(1, c.typed)));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), c.expected);
    // An item other than 0 means that the selection moved and must have been told once; the
    // program's LB_SETCURSEL is not counted.
    EXPECT_EQ(record.selectionChanges, c.expected != 0 ? 1 : 0);
    if (c.asks)
      EXPECT_EQ(record.asks, (std::vector<std::pair<char16_t, int>>{{c.typed, 0}}));
    else
      EXPECT_TRUE(record.asks.empty());
    // Cleared before the window goes, so that no message of its destruction reaches a record about
    // to leave scope.
    asked = nullptr;
    DestroyWindow(owner);
  }
}

TEST_F(ControlsTest, ListViewColumnsItemsAndNotifications) {
  LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 100, const_cast<LPWSTR>(u"Name"), 0, 0};
  EXPECT_EQ(Send(kView, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)), 0);
  column.pszText = const_cast<LPWSTR>(u"Session");
  EXPECT_EQ(Send(kView, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column)), 1);
  for (int i = 0; i < 3; ++i) {
    std::u16string name = u"script" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    // The rows get 100, 101 and 102 as their data, which lets the search near the end find one
    // whatever its row.
    LVITEMW item{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, name.data(), 0, 0, 100 + i, 0};
    EXPECT_EQ(Send(kView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), i);
    LVITEMW sub{0, 0, 1, 0, 0, const_cast<LPWSTR>(u"1"), 0, 0, 0, 0};
    Send(kView, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
  }
  EXPECT_EQ(qx::ui::ItemCount(dialog_, kView), 3);
  EXPECT_EQ(qx::ui::ItemText(dialog_, kView, 2, 1), u"1");
  // Room for three characters and the terminator, fewer than script1 needs.
  WCHAR text[4];
  LVITEMW read{LVIF_TEXT, 1, 0, 0, 0, text, 4, 0, 0, 0};
  Send(kView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
  EXPECT_EQ(std::u16string(text), u"scr");  // cut to the buffer
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 4, 4);
  // A strip 32 wide holds two images of 16, so one add returns index 0 and raises the count to 2.
  HBITMAP strip = CreateBitmap(32, 16, 1, 32, nullptr);
  EXPECT_EQ(ImageList_Add(images, strip, nullptr), 0);
  EXPECT_EQ(ImageList_GetImageCount(images), 2);
  EXPECT_EQ(Send(kView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)), 0);
  EXPECT_EQ(Send(kView, LVM_GETIMAGELIST, LVSIL_SMALL), reinterpret_cast<LRESULT>(images));

  EXPECT_TRUE(qx::ui::ChooseItem(dialog_, kView, 1));
  EXPECT_TRUE(qx::ui::ChooseItem(dialog_, kView, 2));  // single selection: 1 is cleared
  EXPECT_EQ(Send(kView, LVM_GETSELECTEDCOUNT), 1);
  EXPECT_EQ(qx::ui::SelectedItem(dialog_, kView), 2);
  // Row 1 selected, row 1 cleared and row 2 selected make at least three changes. The first goes
  // from nothing to selected and focused together.
  ASSERT_GE(notes_.states.size(), 3u);
  EXPECT_EQ(notes_.states[0], (std::pair<UINT, UINT>{0, LVIS_SELECTED | LVIS_FOCUSED}));
  EXPECT_TRUE(qx::ui::DoubleClickItem(dialog_, kView, 0));
  EXPECT_EQ(notes_.notifies.back(), (std::pair<int, UINT>{0, NM_DBLCLK}));
  EXPECT_EQ(Send(kView, LVM_DELETEITEM, 0), TRUE);
  EXPECT_EQ(Send(kView, LVM_GETITEMCOUNT), 2);
  // Row 0 was deleted, so the row with 102 has moved from 2 to 1.
  LVFINDINFOW find{LVFI_PARAM, nullptr, 102, {0, 0}, 0};
  EXPECT_EQ(Send(kView, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 1);
  DeleteObject(strip);
  ImageList_Destroy(images);
  EXPECT_EQ(ImageList_GetImageCount(images), 0);  // stale
}

TEST_F(ControlsTest, AReportListDrawsItsTitlesAndItsSelectedRow) {
  LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 60, const_cast<LPWSTR>(u"Name"), 0, 0};
  Send(kView, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 2; ++i) {
    LVITEMW item{LVIF_TEXT, i, 0, 0, 0, const_cast<LPWSTR>(u"row"), 0, 0, 0, 0};
    Send(kView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_TRUE(qx::ui::ChooseItem(dialog_, kView, 1));
  HWND view = GetDlgItem(dialog_, kView);
  RECT row{};
  // LVM_GETITEMRECT reads the wanted part of the row from left before it writes the rectangle
  // there.
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(Send(kView, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  qx::gdi::Image picture;
  ASSERT_TRUE(qx::gdi::CaptureWindow(view, picture));
  auto colour = [](int index) { return qx::gdi::PixelOf(GetSysColor(index)); };
  // An x of 150 lies right of the 60-pixel column and its text, so it shows plain background; the
  // highlight found there proves that the selected row is marked past its last column.
  EXPECT_EQ(picture.At(150, 1), colour(COLOR_BTNFACE)) << "the header row";
  EXPECT_EQ(picture.At(150, row.top + 1), colour(COLOR_HIGHLIGHT)) << "the selected row, across the list";
  EXPECT_EQ(picture.At(150, row.top - 2), 0xFFFFFFu) << "the row above it";
  int ink = 0;
  // The text lies within the 60 pixels of its column; its exact shape is left to the font.
  for (int x = 0; x < 60; ++x)
    for (int y = row.top; y < row.bottom; ++y) ink += picture.At(x, y) == colour(COLOR_HIGHLIGHTTEXT);
  EXPECT_GT(ink, 0) << "its text in the highlight text colour";
}

TEST_F(ControlsTest, ProgressAndScrollBarsStayInRange) {
  Send(kProgress, PBM_SETRANGE32, 10, 20);
  // 5 lies below the range of 10 to 20 and becomes 10. Two steps of 7 then give 17 and 24; 24 is 4
  // past the end, so the bar goes on at 14.
  EXPECT_EQ(Send(kProgress, PBM_SETPOS, 5), 10);
  EXPECT_EQ(Send(kProgress, PBM_GETPOS), 10);
  Send(kProgress, PBM_SETSTEP, 7);
  Send(kProgress, PBM_STEPIT);
  Send(kProgress, PBM_STEPIT);  // past the end: round again from the start
  EXPECT_EQ(Send(kProgress, PBM_GETPOS), 14);
  HWND bar = GetDlgItem(dialog_, kScroll);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 23, 20, 10, 0};
  // Rows 0 to 23 with a page of 20 leave 23 - 20 + 1 = 4 as the last position, so the 10 asked for
  // is cut to 4.
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, TRUE), 4);  // the page ends at the last row
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4);
  EXPECT_EQ(SetScrollPos(dialog_, SB_VERT, 3, TRUE), 0);  // a window's own bar
  SetScrollRange(dialog_, SB_VERT, 0, 100, TRUE);
  // SetScrollPos answers the position before. The 0 shows that the 3 set before the bar had its
  // range did not last.
  EXPECT_EQ(SetScrollPos(dialog_, SB_VERT, 30, TRUE), 0);
  EXPECT_EQ(GetScrollPos(dialog_, SB_VERT), 30);
}

}  // namespace

namespace {

// A display that keeps what windows paint, for reading their pixels.
class PaintedDisplay : public qx::display::MemoryBackend {
 public:
  PaintedDisplay() : MemoryBackend(SIZE{240, 320}) {}
  const char* Name() const override { return "painted"; }
  // Composes a whole frame for one pixel, so a read shows what has been painted by then. The
  // coordinates are the screen's and must lie within 240 x 320, because they index the frame
  // directly.
  uint32_t Pixel(int x, int y) {
    qx::display::Surface frame;
    frame.width = 240;
    frame.height = 320;
    frame.pixels.resize(240 * 320);
    Compose(frame);
    return frame.pixels[size_t(y * 240 + x)];
  }
};

// The selected line of a list with the keys keeps its text whole under
// the focus line: "While_Not" still shows its underscore.
TEST_F(ControlsTest, TheFocusedLineOfAListKeepsItsUnderscores) {
  auto owned = std::make_unique<PaintedDisplay>();
  // The raw pointer is taken before the ownership moves to qx::display::Use, and is meant for use
  // until another display is installed at the end of the test.
  PaintedDisplay* display = owned.get();
  qx::display::Use(std::move(owned));
  HWND frame = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                               nullptr);
  HWND list = CreateWindowExW(0, WC_LISTBOX, u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 200, 100, frame, nullptr,
                              nullptr, nullptr);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"While_Not__Done"));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  // Repaints in full and reads the first line's rows, 150 of the 200 columns, in a fixed order, so
  // two results can be compared index by index.
  const auto row = [&] {
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 150; ++x) pixels.push_back(display->Pixel(x, y));
    return pixels;
  };
  SetFocus(frame);
  const std::vector<uint32_t> unfocused = row();
  SetFocus(list);
  const std::vector<uint32_t> focused = row();
  const uint32_t ink = 0xFFFFFF;  // the highlighted text's colour
  int inked = 0, kept = 0;
  for (size_t i = 0; i < unfocused.size(); ++i)
    if ((unfocused[i] & 0xFFFFFF) == ink) {
      // Ink counted in the unfocused picture has to be ink in the focused one too; the check that
      // some was found keeps a blank line from passing.
      ++inked;
      kept += (focused[i] & 0xFFFFFF) == ink;
    }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(kept, inked) << "every pixel of the text is drawn with the focus line too";
  // Underscores alone stand in the highlight of their line.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"__________"));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  const std::vector<uint32_t> underscores = row();
  int shown = 0;
  for (uint32_t pixel : underscores) shown += (pixel & 0xFFFFFF) == ink;
  EXPECT_GT(shown, 20) << "the underscores are drawn within their highlighted line";
  // The window goes while its display is still in use; after the next call the pointer to that
  // display must not be used.
  DestroyWindow(frame);
  qx::display::Use(qx::display::MakeHeadless());
}

// A person sees whether a check box or radio button is checked: its box is
// filled while it is, and greys with the button.
TEST_F(ControlsTest, CheckBoxesAndRadioButtonsShowTheirState) {
  auto owned = std::make_unique<PaintedDisplay>();
  PaintedDisplay* display = owned.get();
  qx::display::Use(std::move(owned));
  HWND frame = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 40, nullptr, nullptr, nullptr,
                               nullptr);
  for (DWORD style : {DWORD(BS_AUTOCHECKBOX), DWORD(BS_AUTORADIOBUTTON)}) {
    HWND button = CreateWindowExW(0, WC_BUTTON, u"Choice", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 14, frame,
                                  nullptr, nullptr, nullptr);
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const POINT inside{5, 7};  // the middle of the 11-pixel box
    const uint32_t empty = display->Pixel(inside.x, inside.y);
    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    // RDW_UPDATENOW without RDW_INVALIDATE paints only what is already due. The checks here
    // therefore also show that BM_SETCHECK and EnableWindow mark the button for painting
    // themselves.
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const uint32_t checked = display->Pixel(inside.x, inside.y);
    EXPECT_NE(checked, empty) << style;
    EnableWindow(button, FALSE);
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_NE(display->Pixel(inside.x, inside.y), checked) << "greyed with the button";
    DestroyWindow(button);
  }
  DestroyWindow(frame);
  qx::display::Use(qx::display::MakeHeadless());
}

// A radio button is round and a check box square: a person tells them
// apart by the corner of the box.
TEST_F(ControlsTest, RadioButtonsAreRoundAndCheckBoxesSquare) {
  auto owned = std::make_unique<PaintedDisplay>();
  PaintedDisplay* display = owned.get();
  qx::display::Use(std::move(owned));
  HWND frame = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 40, nullptr, nullptr, nullptr,
                               nullptr);
  // BM_SETCHECK sets the state directly, so the plain kinds, which do not check themselves on a
  // click, can share the cases with the automatic ones.
  struct Case {
    DWORD style;
    bool round;
  } cases[] = {{BS_AUTOCHECKBOX, false}, {BS_CHECKBOX, false}, {BS_AUTORADIOBUTTON, true}, {BS_RADIOBUTTON, true}};
  for (const Case& c : cases) {
    HWND button = CreateWindowExW(0, WC_BUTTON, u"Choice", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 100, 14, frame,
                                  nullptr, nullptr, nullptr);
    SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The 11-pixel box stands from (0, 1); its frame is where its edge's
    // middle is, and the check box's at its corner too.
    const uint32_t background = display->Pixel(60, 13), edge = display->Pixel(5, 1);
    EXPECT_NE(edge, background) << c.style;
    // A round button leaves the corner at the background; a square one has its frame there. Both
    // are judged against a pixel of the same button, not a fixed colour.
    EXPECT_EQ(display->Pixel(0, 1) == background, c.round) << c.style << " corner";
    if (c.round) {
      // The box's middle is (5, 6). A pixel two left and two up of it would lie inside a square
      // mark of that reach but is outside the disc.
      EXPECT_NE(display->Pixel(3, 4), display->Pixel(5, 6)) << c.style << " the disc's corner";
    }
    DestroyWindow(button);
  }
  DestroyWindow(frame);
  qx::display::Use(qx::display::MakeHeadless());
}

// A ticked check box reads as ticked, not as undecided: its mark is a tick
// from the left down to the lower third and up to the far corner, the box
// white above its short stroke and below its long one; the third state
// keeps the half-filled box.
TEST_F(ControlsTest, ACheckedBoxShowsATickAndTheThirdStateAHalfFilledBox) {
  auto owned = std::make_unique<PaintedDisplay>();
  PaintedDisplay* display = owned.get();
  qx::display::Use(std::move(owned));
  HWND frame = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 40, nullptr, nullptr, nullptr,
                               nullptr);
  // Three states are needed: BST_INDETERMINATE is not a state of the two-state check boxes.
  HWND button = CreateWindowExW(0, WC_BUTTON, u"Choice", WS_CHILD | WS_VISIBLE | BS_AUTO3STATE, 0, 0, 100, 14, frame,
                                nullptr, nullptr, nullptr);
  RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  const uint32_t white = display->Pixel(5, 6);
  SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
  RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // The 11-pixel box stands from (0, 1).
  for (POINT ink : {POINT{2, 6}, POINT{4, 8}, POINT{6, 5}, POINT{8, 3}})
    EXPECT_NE(display->Pixel(ink.x, ink.y), white) << "ink at " << ink.x << "," << ink.y;
  // The ink above runs from (2, 6) down to (4, 8) and up to (8, 3). These points lie beside it,
  // two above the short stroke and two below the long one; a filled box would colour them.
  for (POINT clear : {POINT{3, 3}, POINT{2, 3}, POINT{7, 8}, POINT{8, 8}})
    EXPECT_EQ(display->Pixel(clear.x, clear.y), white) << "white at " << clear.x << "," << clear.y;
  SendMessageW(button, BM_SETCHECK, BST_INDETERMINATE, 0);
  RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_EQ(display->Pixel(5, 4), white) << "the upper half empty";
  EXPECT_NE(display->Pixel(5, 7), white) << "the lower half filled";
  // Two points on one row, left and right of the middle, show a filled band rather than a stroke.
  EXPECT_EQ(display->Pixel(3, 7), display->Pixel(7, 7)) << "filled across";
  DestroyWindow(button);
  DestroyWindow(frame);
  qx::display::Use(qx::display::MakeHeadless());
}

}  // namespace

namespace {

// The wheel scrolls the description the pointer is over while the keys
// stay in the list beside it (the action editor's page); over a window
// other than the one with the keys it stays with the keys.
TEST_F(ControlsTest, TheWheelScrollsTheTextUnderThePointerNotTheFocusedList) {
  HWND frame = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP | WS_VISIBLE, 0, 0, 220, 200, nullptr, nullptr, nullptr,
                               nullptr);
  HWND combo = CreateWindowExW(0, WC_COMBOBOX, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 4, 4,
                               200, 100, frame, nullptr, nullptr, nullptr);
  for (const char16_t* item : {u"While_Not", u"If_Not", u"Return"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  // The middle item is chosen so that a wheel notch given to the list would show in either
  // direction.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  std::u16string text;
  // Thirty lines are more than a box 80 high is meant to show, so there is room to scroll.
  for (int line = 0; line < 30; ++line) text += u"Line " + qx::WidenUtf8(std::to_string(line)) + u"\r\n";
  HWND description = CreateWindowExW(0, WC_EDIT, text.c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 4,
                                     40, 200, 80, frame, nullptr, nullptr, nullptr);
  SetActiveWindow(frame);
  SetFocus(combo);
  const auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  };
  RECT place{};
  // GetWindowRect gives screen coordinates, in which the pointer's place is told; the middle of
  // the box keeps clear of its border and scroll bar.
  GetWindowRect(description, &place);
  qx::ui::WheelAt(POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2}, -1);
  pump();
  EXPECT_EQ(SendMessageW(description, EM_GETFIRSTVISIBLELINE, 0, 0), 3) << "a notch toward the person, three lines";
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "the list keeps its choice";
  // Scrolling must not take the focus along: the keys stay with the combo.
  EXPECT_EQ(GetFocus(), combo);
  DestroyWindow(frame);
}

}  // namespace

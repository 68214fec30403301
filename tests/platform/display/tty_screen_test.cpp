// Painting cells into a terminal, checked against a real terminal emulator
// (libvterm): after every paint the emulator must show exactly the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/display/tty_choosing.h"
#include "platform/display/tty_screen.h"
#include "platform/window/window.h"

#ifdef QX_HAVE_LIBVTERM
#include <vterm.h>
#endif

namespace qx::display {
namespace {

// The device's 16 colours: each is its own classic colour.
constexpr uint32_t kPalette[16] = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0,
    0x808080, 0xFF8080, 0x80FF80, 0xFFFF80, 0x8080FF, 0xFF80FF, 0x80FFFF, 0xFFFFFF,
};

TextScreen Blank(int rows, int columns) {
  TextScreen screen;
  screen.Resize(rows, columns);
  return screen;
}

void Put(TextScreen& screen, int row, int column, const std::u32string& text, uint16_t flags = 0,
         uint32_t foreground = 0xC0C0C0, uint32_t background = 0) {
  for (char32_t character : text) screen.At(row, column++) = TextCell{character, foreground, background, flags};
}

// The text of a row of cells, trailing blanks dropped.
std::u32string RowText(const TextScreen& screen, int row) {
  std::u32string text;
  for (int column = 0; column < screen.columns; ++column) text += screen.At(row, column).character;
  while (!text.empty() && text.back() == U' ') text.pop_back();
  return text;
}

// A box is drawn over the part of the screen the terminal shows, centred,
// its text wrapped to the terminal, the cursor on its focused button; a
// screen smaller than the terminal grows to hold it.
TEST(TtyBoxes, ABoxIsDrawnCentredOverTheScreen) {
  TextScreen screen = Blank(3, 10);
  Put(screen, 0, 0, U"host");
  TextBox box;
  box.title = u"Connect";
  box.lines = {u"Host 1 refused the connection on port 23 of the loopback address", u""};
  box.buttons = {u"&Retry", u"Cancel"};
  box.focused = 1;
  const TextScreen out = WithBoxes(screen, {box}, 0, 0, 12, 40);
  ASSERT_EQ(out.rows, 12);
  ASSERT_EQ(out.columns, 40);
  EXPECT_EQ(RowText(out, 0), U"host");
  const std::u32string rows[] = {
      U"\u250C\u2500 Connect \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510",
      U"\u2502 Host 1 refused the connection on     \u2502",
      U"\u2502 port 23 of the loopback address      \u2502",
      U"\u2502                                      \u2502",
      U"\u2502                                      \u2502",
      U"\u2502        [ Retry ]  < Cancel >         \u2502",
      U"\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518",
  };
  for (int i = 0; i < 7; ++i) EXPECT_EQ(RowText(out, 2 + i), rows[i]) << i;
  // The focused button is marked, in brackets of its own as a dialog's
  // default button is (seen without colours too), and the cursor stands on
  // it; the key a "&" marks is underlined.
  EXPECT_TRUE(out.cursorVisible);
  EXPECT_EQ(out.cursorRow, 7);
  EXPECT_EQ(out.At(7, out.cursorColumn).character, U'C');
  EXPECT_NE(out.At(7, out.cursorColumn).background, out.At(7, 2).background);
  EXPECT_TRUE(out.At(7, 11).flags & kCellUnderline);  // the R of Retry
  // No boxes: the screen as it is.
  EXPECT_EQ(WithBoxes(screen, {}, 0, 0, 12, 40).rows, 3);
}

// Boxes shown at once, each a little lower and further right than the one
// under it, lie inside the terminal however wide their text: a notice
// over a message box, a box over a box over a box.
TEST(TtyBoxes, BoxesOverOthersLieInsideTheTerminal) {
  TextBox damaged;
  damaged.title = u"Damaged File";
  damaged.lines = {u"The host profile file profiles.dat is damaged; the profiles that could be read are kept."};
  damaged.buttons = {u"OK"};
  damaged.focused = 0;
  TextBox notice;
  notice.notice = true;
  notice.lines = {u"Sablirox: The changed /home/me/.local/share/sablirox/device/Program Files/Sablirox/profiles.dat "
                  u"replaced the one in Config/, which held 2 profiles."};
  TextBox narrow;
  narrow.title = u"Activation Warning";
  narrow.lines = {u"Not activated."};
  narrow.buttons = {u"OK"};
  const struct {
    const char* name;
    std::vector<TextBox> boxes;
  } stacks[] = {{"a notice over a box", {damaged, notice}},
                {"three boxes", {damaged, damaged, narrow}},
                {"a narrow box over a wide one", {damaged, narrow}}};
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{43, 132}, std::pair{12, 40}}) {
    for (const auto& stack : stacks) {
      SCOPED_TRACE(std::string(stack.name) + " at " + std::to_string(columns) + "x" + std::to_string(rows));
      std::vector<TextHit> hits;
      const TextScreen out = WithBoxes(Blank(rows, columns), stack.boxes, 0, 0, rows, columns, &hits);
      for (size_t i = 0; i < stack.boxes.size(); ++i) {
        // The first hit of each box is the box itself.
        const auto box = std::find_if(hits.begin(), hits.end(), [&](const TextHit& hit) { return hit.box == i; });
        ASSERT_NE(box, hits.end()) << i;
        EXPECT_GE(box->column, 0) << i;
        EXPECT_GE(box->row, 0) << i;
        EXPECT_LE(box->column + box->columns, columns) << "box " << i << " passes the right edge";
        EXPECT_LE(box->row + box->rows, rows) << "box " << i << " passes the foot";
      }
      // The topmost box's frame is whole: both corners of its top row.
      const auto top = std::find_if(hits.begin(), hits.end(),
                                    [&](const TextHit& hit) { return hit.box == stack.boxes.size() - 1; });
      EXPECT_EQ(out.At(top->row, top->column).character, U'\u250C');
      EXPECT_EQ(out.At(top->row, top->column + top->columns - 1).character, U'\u2510');
    }
  }
}

TextControl Control(TextControl::Kind kind, RECT rect, std::u16string text, int selected = -1) {
  TextControl control;
  control.kind = kind;
  control.rect = rect;
  control.text = std::move(text);
  control.selected = selected;
  return control;
}

// A field of several lines whose text needs more rows than it has (an
// action's description) says so as a list does: its last column shows
// where the rows shown lie, an arrow on the last row while more follows
// below and on the first once the person has read on; its text wraps
// before that column.
TEST(TtyDialogs, AFieldLongerThanItsRowsShowsThatMoreFollows) {
  using Kind = TextControl::Kind;
  TextBox box;
  box.dialog = true;
  box.title = u"Action Editor";
  box.place = {0, 0, 240, 160};
  box.screen = {240, 320};
  TextControl description = Control(Kind::kEdit, {4, 24, 120, 72}, u"");
  for (char16_t line = u'1'; line <= u'9'; ++line) description.text += u"line " + std::u16string(1, line) + u"\r\n";
  description.multiline = true;
  description.readOnly = true;
  box.controls.push_back(description);
  const auto markOf = [](const std::u32string& row) {
    const size_t at = row.find_first_of(U"\u25B2\u25BC\u2588\u2591");
    return at == std::u32string::npos ? U' ' : row[at];
  };
  const struct {
    int top;
    bool above, below;  // more lies above the rows shown, below them
    const char32_t* firstLine;
  } views[] = {{0, false, true, U"line 1"}, {7, true, false, U"line 7"}};
  for (const auto& view : views) {
    box.controls[0].top = view.top;
    const TextScreen out = WithBoxes(Blank(24, 80), {box}, 0, 0, 24, 80);
    int first = -1, last = -1;
    for (int row = 0; row < 24; ++row)
      if (RowText(out, row).find(U"line ") != std::u32string::npos) (first < 0 ? first : last) = row;
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    EXPECT_NE(RowText(out, first).find(view.firstLine), std::u32string::npos) << view.top;
    EXPECT_EQ(markOf(RowText(out, first)) == U'\u25B2', view.above) << view.top;
    EXPECT_NE(markOf(RowText(out, first)), U' ') << view.top;
    EXPECT_EQ(markOf(RowText(out, last)) == U'\u25BC', view.below) << view.top;
    EXPECT_NE(markOf(RowText(out, last)), U' ') << view.top;
  }
}

// Buttons at the right edge of a dialog as wide as the terminal, too
// narrow in their pixels for their captions, move left into the free
// cells before them and read whole ("[Canc…]" was cut).
TEST(TtyDialogs, ButtonsAtTheRightEdgeMoveLeftToReadWhole) {
  using Kind = TextControl::Kind;
  TextBox box;
  box.dialog = true;
  box.title = u"Script Editor";
  box.place = {0, 0, 1024, 768};
  box.screen = {1024, 768};
  box.controls.push_back(Control(Kind::kButton, {10, 700, 80, 724}, u"Edit", 0));
  box.controls.push_back(Control(Kind::kButton, {860, 730, 935, 752}, u"OK", 1));
  box.controls.push_back(Control(Kind::kButton, {940, 730, 1015, 752}, u"Cancel", 0));
  const TextScreen out = WithBoxes(Blank(24, 80), {box}, 0, 0, 24, 80);
  bool whole = false;
  for (int row = 0; row < 24; ++row) whole = whole || RowText(out, row).find(U"< OK > [ Cancel ]") != std::u32string::npos;
  std::string shown;
  for (int row = 0; row < 24; ++row)
    for (char32_t c : RowText(out, row) + U"\n") shown += c < 0x80 ? static_cast<char>(c) : '#';
  EXPECT_TRUE(whole) << shown;
}

// A dialog is drawn where its place on the screen scales to in the
// terminal, each control by its kind; controls on different pixel lines
// get rows of their own even where the scale would put them on one, and a
// list keeps its chosen row in view.
TEST(TtyDialogs, ADialogIsDrawnInItsPlaceWithItsControlsOnRowsOfTheirOwn) {
  using Kind = TextControl::Kind;
  TextBox box;
  box.dialog = true;
  box.title = u"Settings";
  box.place = {0, 0, 240, 160};
  box.screen = {240, 320};
  box.controls.push_back(Control(Kind::kLabel, {4, 26, 60, 38}, u"&Name:"));
  TextControl edit = Control(Kind::kEdit, {64, 24, 230, 38}, u"host");
  edit.caret = 4;
  edit.focused = true;
  box.controls.push_back(edit);
  box.controls.push_back(Control(Kind::kCheck, {4, 54, 120, 66}, u"&Secure", 1));
  box.controls.push_back(Control(Kind::kRadio, {4, 60, 120, 72}, u"Other", 0));
  TextControl list = Control(Kind::kList, {4, 76, 120, 120}, u"");
  for (char16_t i = u'0'; i <= u'9'; ++i) list.items.push_back(u"item " + std::u16string(1, i));
  list.selected = 7;
  box.controls.push_back(list);
  box.controls.push_back(Control(Kind::kButton, {60, 130, 110, 146}, u"OK", 1));
  box.controls.push_back(Control(Kind::kButton, {130, 130, 180, 146}, u"Cancel", 0));
  const TextScreen out = WithBoxes(Blank(24, 80), {box}, 0, 0, 24, 80);
  EXPECT_EQ(RowText(out, 0).substr(0, 14), U"\u250C\u2500 Settings \u2500\u2500");
  EXPECT_EQ(RowText(out, 1).substr(0, 30), U"\u2502Name:               host_____");
  EXPECT_EQ(RowText(out, 4).substr(0, 12), U"\u2502[x] Secure ");
  EXPECT_EQ(RowText(out, 5).substr(0, 12), U"\u2502( ) Other  ");
  // Ten items in three rows: the chosen one at the bottom, and the rows'
  // place in the list beside them.
  EXPECT_EQ(RowText(out, 6).substr(0, 8), U"\u2502item 5 ");
  EXPECT_EQ(RowText(out, 8).substr(0, 8), U"\u2502item 7 ");
  EXPECT_EQ(out.At(6, 39).character, U'\u25B2');
  EXPECT_EQ(out.At(8, 39).character, U'\u25BC');
  EXPECT_NE(RowText(out, 9).find(U"< OK >"), std::u32string::npos);
  EXPECT_NE(RowText(out, 9).find(U"[ Cancel ]"), std::u32string::npos);
  EXPECT_EQ(RowText(out, 11).substr(0, 2), U"\u2514\u2500");
  EXPECT_TRUE(out.At(1, 1).flags & kCellUnderline);  // the N of Name
  // The cursor is at the edit's caret.
  EXPECT_TRUE(out.cursorVisible);
  EXPECT_EQ(out.cursorRow, 1);
  EXPECT_EQ(out.cursorColumn, 25);
}

// A sheet's strip of more tabs than its row holds keeps the chosen tab in
// view, whole and in brackets, whichever it is: the strip is seen from a
// tab that keeps it there, an arrow at each end where more tabs lie beyond,
// and no tab is cut.
TEST(TtyDialogs, ATabStripWiderThanItsRowShowsTheChosenTabWhole) {
  using Kind = TextControl::Kind;
  const std::vector<std::u16string> titles = {u"Code Pages", u"Ferrogate",   u"Negotiation", u"Login Prompts",
                                              u"Auto-Launch", u"Cellular",   u"VT Options",  u"Screen Font",
                                              u"Keys",        u"Command Keys", u"Sounds",    u"Serial Printer"};
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{43, 132}}) {
    for (int chosen = 0; chosen < static_cast<int>(titles.size()); ++chosen) {
      SCOPED_TRACE(std::to_string(columns) + " columns, tab " + std::to_string(chosen));
      TextBox box;
      box.dialog = true;
      box.title = u"vt Settings";
      box.place = {0, 0, 240, 320};
      box.screen = {240, 320};
      TextControl strip = Control(Kind::kTabs, {0, 20, 240, 40}, u"", chosen);
      strip.items = titles;
      strip.focused = true;
      box.controls.push_back(strip);
      box.controls.push_back(Control(Kind::kButton, {180, 290, 236, 310}, u"OK", 1));
      const TextScreen out = WithBoxes(Blank(rows, columns), {box}, 0, 0, rows, columns);
      // The strip has the focus: the cursor stands on its chosen tab.
      ASSERT_TRUE(out.cursorVisible);
      const int row = out.cursorRow;
      const std::u32string text = RowText(out, row);
      const std::u16string& title = titles[static_cast<size_t>(chosen)];
      const std::u32string wanted = U"[" + std::u32string(title.begin(), title.end()) + U"]";
      EXPECT_EQ(text.find(wanted), static_cast<size_t>(out.cursorColumn) - 1) << std::string(text.begin(), text.end());
      // An arrow stands where tabs lie beyond the row.
      const bool before = text.find(U'\u25C2') != std::u32string::npos, after = text.find(U'\u25B8') != std::u32string::npos;
      EXPECT_EQ(before, text.find(U"Code Pages") == std::u32string::npos);
      EXPECT_EQ(after, text.find(U"Serial Printer") == std::u32string::npos);
      EXPECT_TRUE(before || after) << "more tabs than the row holds";
      // Every tab shown is whole: between the frame and the arrows the row
      // is made of titles, each with its blanks or brackets.
      std::u32string inside = text.substr(1);
      if (!inside.empty() && inside.back() == U'\u2502') inside.pop_back();
      for (const char32_t arrow : {U'\u25C2', U'\u25B8'})
        for (size_t at; (at = inside.find(arrow)) != std::u32string::npos;) inside[at] = U' ';
      // The longest first: "Keys" stands inside "Command Keys".
      std::vector<std::u16string> longestFirst = titles;
      std::sort(longestFirst.begin(), longestFirst.end(),
                [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
      for (const std::u16string& t : longestFirst) {
        const std::u32string name(t.begin(), t.end());
        for (const std::u32string& shown : {U" " + name + U" ", U"[" + name + U"]"})
          for (size_t at; (at = inside.find(shown)) != std::u32string::npos;) inside.replace(at, shown.size(), shown.size(), U' ');
      }
      EXPECT_EQ(inside.find_first_not_of(U' '), std::u32string::npos)
          << "a piece of a tab: " << std::string(inside.begin(), inside.end());
    }
  }
}

// A dialog made for a wide screen scales to fewer cells than its captions
// take: buttons side by side each stay in their own cells (four narrow
// ones were drawn over each other, each caption from its start to its
// end), cut after their first word where no more fits, and a button or
// text at the right of its row widens the frame instead of passing it.
TEST(TtyDialogs, ButtonsStayInTheirCellsAndTheFrameWidensForTheLastOfARow) {
  using Kind = TextControl::Kind;
  TextBox box;
  box.dialog = true;
  box.title = u"Hosts";
  box.place = {0, 0, 660, 430};
  box.screen = {1024, 768};
  const std::u16string moves[] = {u"\u21C8 Move to the top", u"\u2191 Move up", u"\u2193 Move down",
                                  u"\u21CA Move to the bottom"};
  // Picture buttons, whose texts are their tooltips.
  for (int i = 0; i < 4; ++i) {
    box.controls.push_back(Control(Kind::kButton, {12 + i * 42, 360, 48 + i * 42, 383}, moves[i], 0));
    box.controls.back().paintsItsFace = true;
  }
  box.controls.push_back(Control(Kind::kButton, {9, 393, 87, 416}, u"&Add", 0));
  box.controls.push_back(Control(Kind::kCheck, {200, 100, 520, 118}, u"Verify the server's certificate", 0));
  box.controls.push_back(Control(Kind::kButton, {525, 100, 650, 118}, u"Certificates...", 0));
  box.controls.push_back(Control(Kind::kButton, {483, 393, 564, 416}, u"OK", 1));
  box.controls.push_back(Control(Kind::kButton, {570, 393, 651, 416}, u"Cancel", 0));
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{43, 132}}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const TextScreen out = WithBoxes(Blank(rows, columns), {box}, 0, 0, rows, columns);
    const std::u32string top = RowText(out, 0);
    const size_t right = top.find(U'\u2510');
    ASSERT_NE(right, std::u32string::npos);
    int moveRow = -1;
    for (int row = 1; row < rows; ++row) {
      const std::u32string text = RowText(out, row);
      if (text.find(U'\u2191') != std::u32string::npos) moveRow = row;
      // Nothing passes the frame: its right side stands under its corner.
      if (text.size() > right && (text[right] == U'\u2502' || text[right] == U'\u2518')) {
        EXPECT_EQ(text.size(), right + 1) << std::string(text.begin(), text.end());
      }
      if (text.find(U"Cancel") != std::u32string::npos) {
        EXPECT_NE(text.find(U"[ Cancel ]"), std::u32string::npos);
        EXPECT_NE(text.find(U"< OK >"), std::u32string::npos);
      }
      if (text.find(U"Certificates") != std::u32string::npos) {
        EXPECT_NE(text.find(U"[ Certificates... ]"), std::u32string::npos);
      }
    }
    ASSERT_GE(moveRow, 0);
    // Each move button is whole between its brackets, none inside another.
    const std::u32string row = RowText(out, moveRow);
    const char32_t arrows[] = {U'\u21C8', U'\u2191', U'\u2193', U'\u21CA'};
    size_t from = 0;
    for (const char32_t arrow : arrows) {
      const size_t open = row.find(U'[', from);
      ASSERT_NE(open, std::u32string::npos);
      const size_t close = row.find(U']', open);
      ASSERT_NE(close, std::u32string::npos);
      EXPECT_GT(row.find(U'[', open + 1), close) << "one button inside another";
      EXPECT_NE(row.substr(open, close - open).find(arrow), std::u32string::npos);
      from = close + 1;
    }
    // Each shows its picture's arrow alone, whatever its room: the last
    // one, with room to spare, showed "Move to the bottom".
    EXPECT_EQ(row.find(U"Move"), std::u32string::npos) << std::string(row.begin(), row.end());
  }
}

// A row of controls laid out for a 1024-pixel screen, whose texts need more
// cells than their pixels scale to (a tree's rows too), in a dialog with room
// to widen.
struct CrowdedRow {
  const char* name;
  std::vector<TextControl> controls;
  std::vector<std::u32string> texts;  // as shown whole, left to right
};

std::vector<CrowdedRow> CrowdedRows() {
  using Kind = TextControl::Kind;
  TextControl port = Control(Kind::kEdit, {366, 38, 420, 58}, u"23");
  TextControl ok = Control(Kind::kButton, {400, 38, 450, 58}, u"OK", 1);
  TextControl tree = Control(Kind::kList, {12, 40, 200, 120}, u"");
  tree.items = {u"- Main Screen Collection", u"    \"New Collection\""};
  return {
      {"labels and their edits",
       {Control(Kind::kLabel, {12, 40, 100, 56}, u"Host addr&ess:"), Control(Kind::kEdit, {104, 38, 330, 58}, u"host.example"),
        Control(Kind::kLabel, {336, 40, 362, 56}, u"&Port:"), port},
       {U"Host address:", U"host.example", U"Port:", U"23"}},
      {"a label and its combo box",
       {Control(Kind::kLabel, {12, 40, 100, 56}, u"&Terminal type:"), Control(Kind::kCombo, {104, 38, 330, 58}, u"IBM-3477-FC")},
       {U"Terminal type:", U"IBM-3477-FC"}},
      {"check boxes and a button",
       {Control(Kind::kCheck, {12, 40, 130, 56}, u"Use &SSL", 0),
        Control(Kind::kCheck, {135, 40, 300, 56}, u"&Verify the server's certificate", 1),
        Control(Kind::kButton, {305, 38, 400, 58}, u"&Certificates...", 0)},
       {U"[ ] Use SSL", U"[x] Verify the server's certificate", U"[ Certificates... ]"}},
      {"a radio button and its edit",
       {Control(Kind::kRadio, {12, 40, 100, 56}, u"Use this font &point size:", 1),
        Control(Kind::kEdit, {104, 38, 150, 58}, u"12")},
       {U"(*) Use this font point size:", U"12"}},
      {"buttons",
       {Control(Kind::kButton, {12, 38, 130, 58}, u"&Defaults", 0),
        Control(Kind::kButton, {134, 38, 182, 58}, u"Advanced settings...", 0), ok,
        Control(Kind::kButton, {455, 38, 505, 58}, u"Cancel", 0)},
       {U"[ Defaults ]", U"[ Advanced settings... ]", U"< OK >", U"[ Cancel ]"}},
      {"a tree and its button", {tree, ok}, {U"- Main Screen Collection", U"< OK >"}},
  };
}

// The controls as placed for a dialog at the screen's left edge, moved by
// `right` pixels to the right.
TextBox CrowdedDialog(std::vector<TextControl> controls, int right = 0) {
  TextBox box;
  box.dialog = true;
  box.title = u"Host";
  box.place = {right, 0, 560 + right, 300};
  box.screen = {1024, 768};
  for (TextControl& c : controls) {
    c.rect.left += right;
    c.rect.right += right;
  }
  box.controls = std::move(controls);
  return box;
}

// The row of `out` that holds `text`, -1 for none.
int RowWith(const TextScreen& out, const std::u32string& text) {
  for (int row = 0; row < out.rows; ++row)
    if (RowText(out, row).find(text) != std::u32string::npos) return row;
  return -1;
}

// Where a text needs more cells than its pixels give it, the controls after
// it on its row move along and the frame widens (to the left too, for a
// dialog at the screen's right edge): every text shows whole, in its order,
// inside the frame (a label cut to "Host addre", a port's label to "Po", a
// check box's text under the button after it).
TEST(TtyDialogs, TextsWiderThanTheirPixelsMoveTheirRowAlongAndShowWhole) {
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{40, 100}, std::pair{43, 132}}) {
    for (const int right : {0, 464}) {
      for (const CrowdedRow& crowded : CrowdedRows()) {
        SCOPED_TRACE(std::string(crowded.name) + " at " + std::to_string(columns) + " columns, " +
                     std::to_string(right) + " pixels right");
        const TextScreen out =
            WithBoxes(Blank(rows, columns), {CrowdedDialog(crowded.controls, right)}, 0, 0, rows, columns);
        const int row = RowWith(out, crowded.texts.front());
        if (row < 0) {
          ADD_FAILURE() << "the first text is not whole";
          continue;
        }
        const std::u32string text = RowText(out, row);
        size_t from = 0;
        for (const std::u32string& whole : crowded.texts) {
          const size_t at = text.find(whole, from);
          EXPECT_NE(at, std::u32string::npos) << std::string(whole.begin(), whole.end()) << " is not whole";
          if (at == std::u32string::npos) break;
          from = at + whole.size();
        }
        // The frame's side closes the row, under the frame's corner.
        EXPECT_EQ(text.back(), U'\u2502');
        EXPECT_EQ(RowText(out, 0).find(U'\u2510'), text.size() - 1);
      }
    }
  }
}

// `whole` as `row` shows it from `from` on: whole, or its start and an
// ellipsis (a button's caption inside its brackets); npos when neither.
size_t WholeOrCut(const std::u32string& row, const std::u32string& whole, size_t from, bool& cut) {
  cut = false;
  if (size_t at = row.find(whole, from); at != std::u32string::npos) return at;
  std::u32string start = whole;
  // A button's caption is cut inside its brackets: "[Certif…]".
  if (start.size() > 3 && (start[0] == U'[' || start[0] == U'<') && start[1] == U' ' && start[2] != U']')
    start.erase(1, 1);
  for (size_t length = start.size() - 1; length > 0; --length)
    if (size_t at = row.find(start.substr(0, length) + U"\u2026", from); at != std::u32string::npos) {
      cut = true;
      return at;
    }
  return std::u32string::npos;
}

// In a terminal too narrow for the frame to widen that far, the row stays
// inside it, no control further right than its own cells: what cannot show
// whole shows its start and an ellipsis (a check box at least its box and
// the ellipsis, a button a letter and the ellipsis in its brackets).
TEST(TtyDialogs, TextsThatTheTerminalCannotHoldAreCutVisibly) {
  const int rows = 24, columns = 40;
  for (const CrowdedRow& crowded : CrowdedRows()) {
    SCOPED_TRACE(crowded.name);
    std::vector<TextHit> hits;
    const TextScreen out = WithBoxes(Blank(rows, columns), {CrowdedDialog(crowded.controls)}, 0, 0, rows, columns, &hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_LE(hits[0].column + hits[0].columns, columns);
    int row = -1;
    for (int r = 1; r < rows && row < 0; ++r) {
      bool cut = false;
      if (WholeOrCut(RowText(out, r), crowded.texts.front(), 0, cut) != std::u32string::npos) row = r;
    }
    ASSERT_GE(row, 0);
    const std::u32string text = RowText(out, row);
    size_t from = 0;
    for (size_t i = 0; i < crowded.texts.size(); ++i) {
      const TextControl::Kind kind = crowded.controls[i].kind;
      if (kind == TextControl::Kind::kEdit || kind == TextControl::Kind::kCombo) continue;  // fields scroll
      const std::u32string& whole = crowded.texts[i];
      bool cut = false;
      const size_t at = WholeOrCut(text, whole, from, cut);
      ASSERT_NE(at, std::u32string::npos) << std::string(whole.begin(), whole.end()) << " in "
                                          << std::string(text.begin(), text.end());
      from = at + 1;
    }
    EXPECT_EQ(text.back(), U'\u2502');
    EXPECT_LE(text.size(), static_cast<size_t>(columns));
  }
}

// A row the terminal cannot hold takes no cells from a control that its
// own cells show whole: radio buttons squeezed before a field that reaches
// the frame each show what fits, and the last, whole in its own cells,
// stays whole.
TEST(TtyDialogs, ASqueezedRowLeavesAControlWholeInItsOwnCellsWhole) {
  using Kind = TextControl::Kind;
  std::vector<TextControl> controls = {
      Control(Kind::kRadio, {12, 40, 72, 56}, u"Keyboard", 1), Control(Kind::kRadio, {76, 40, 136, 56}, u"Normal", 0),
      Control(Kind::kRadio, {140, 40, 200, 56}, u"Key Size", 0), Control(Kind::kRadio, {204, 40, 300, 56}, u"Hide", 0),
      Control(Kind::kEdit, {310, 38, 1010, 58}, u"")};
  TextBox box = CrowdedDialog(controls);
  box.place = {0, 0, 1024, 300};
  const TextScreen out = WithBoxes(Blank(24, 80), {box}, 0, 0, 24, 80);
  const int row = RowWith(out, U"( ) Hide");
  ASSERT_GE(row, 0);
  const std::u32string text = RowText(out, row);
  size_t from = 0;
  for (const std::u32string whole : {U"(*) Keyboard", U"( ) Normal", U"( ) Key Size", U"( ) Hide"}) {
    bool cut = false;
    const size_t at = WholeOrCut(text, whole, from, cut);
    ASSERT_NE(at, std::u32string::npos) << std::string(whole.begin(), whole.end());
    from = at + 1;
  }
}

// A label on two rows beside a field is the field's name: it reads on one
// line, moving the field along ("Terminal type" over "sent:" read as two
// texts); with nothing beside it, it breaks at its blank, however early in
// the row it comes ("Start addres" over "s:" ran into what lay beside).
TEST(TtyDialogs, ALabelOnRowsOfItsOwnBreaksBetweenWords) {
  using Kind = TextControl::Kind;
  const std::vector<TextControl> named = {Control(Kind::kLabel, {12, 40, 175, 72}, u"Start address:"),
                                          Control(Kind::kEdit, {178, 38, 540, 56}, u"http://"),
                                          Control(Kind::kCheck, {178, 58, 300, 74}, u"Keep", 0)};
  TextScreen out = WithBoxes(Blank(24, 80), {CrowdedDialog(named)}, 0, 0, 24, 80);
  int row = RowWith(out, U"http://");
  ASSERT_GE(row, 0);
  std::u32string text = RowText(out, row);
  EXPECT_LT(text.find(U"Start address:"), text.find(U"http://")) << std::string(text.begin(), text.end());
  // Alone on its rows, a text longer than the terminal is wide breaks
  // between words, each word whole on one row.
  const std::u16string said =
      u"Start address: the page the browser opens first when the session starts, before any other page";
  out = WithBoxes(Blank(24, 80), {CrowdedDialog({Control(Kind::kLabel, {12, 40, 540, 72}, said)})}, 0, 0, 24, 80);
  std::u32string all;
  for (int r = 0; r < 24; ++r) all += RowText(out, r) + U"\n";
  for (const std::u32string word : {U"Start", U"address:", U"browser", U"session", U"starts,", U"before", U"page"})
    EXPECT_NE(all.find(word), std::u32string::npos) << std::string(word.begin(), word.end());
  EXPECT_EQ(all.find(U"\u2026"), std::u32string::npos) << "cut";
}

// A click goes to the control drawn in the cell clicked: after a label's
// text moved the fields beside it along, a click on a field's text reaches
// that field, at a pixel inside it.
TEST(TtyDialogs, AClickOnAControlMovedAlongReachesIt) {
  std::vector<TextControl> controls = CrowdedRows()[0].controls;
  for (size_t i = 0; i < controls.size(); ++i) controls[i].window = reinterpret_cast<HWND>(0x100 + i);
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{40, 100}}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    std::vector<TextHit> hits;
    const TextScreen out = WithBoxes(Blank(rows, columns), {CrowdedDialog(controls)}, 0, 0, rows, columns, &hits);
    const int row = RowWith(out, U"Host address: host.example");
    ASSERT_GE(row, 0);
    const std::u32string text = RowText(out, row);
    const struct {
      std::u32string shown;
      size_t control;
    } clicks[] = {{U"host.example", 1}, {U"Port:", 2}, {U"23", 3}};
    for (const auto& click : clicks) {
      const int column = static_cast<int>(text.find(click.shown));
      // As the display finds it: the topmost hit over the cell.
      const TextHit* found = nullptr;
      for (size_t i = hits.size(); i-- > 0 && !found;)
        if (row >= hits[i].row && row < hits[i].row + hits[i].rows && column >= hits[i].column &&
            column < hits[i].column + hits[i].columns)
          found = &hits[i];
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->window, controls[click.control].window) << std::string(click.shown.begin(), click.shown.end());
      const POINT at = found->PixelAt(row, column);
      const RECT& rect = controls[click.control].rect;
      EXPECT_TRUE(at.x >= rect.left && at.x < rect.right && at.y >= rect.top && at.y < rect.bottom)
          << at.x << "," << at.y;
    }
  }
}

// A dialog taller than the terminal is seen through the rows that hold its
// focus; the frame says that it goes on.
TEST(TtyDialogs, ADialogTallerThanTheTerminalShowsItsFocus) {
  TextBox box;
  box.dialog = true;
  box.title = u"Tall";
  box.place = {0, 0, 240, 320};
  box.screen = {240, 320};
  for (int i = 0; i < 20; ++i) {
    TextControl check = Control(TextControl::Kind::kCheck, {4, 20 + i * 14, 200, 32 + i * 14},
                                u"Option " + std::u16string(1, static_cast<char16_t>(u'A' + i)), 0);
    check.focused = i == 19;
    box.controls.push_back(check);
  }
  const TextScreen out = WithBoxes(Blank(10, 40), {box}, 0, 0, 10, 40);
  ASSERT_TRUE(out.cursorVisible);
  ASSERT_GE(out.cursorRow, 0);
  ASSERT_LT(out.cursorRow, 10);
  EXPECT_NE(RowText(out, out.cursorRow).find(U"Option T"), std::u32string::npos) << out.cursorRow;
}

// A window drawn by its own code, titled `title`, docked at the foot of a
// 240x320 screen from `top` down, its picture white.
TextBox DockedWindow(const char16_t* title, int top) {
  TextBox box;
  box.dialog = true;
  box.title = title;
  box.place = {0, top, 240, 320};
  box.screen = {240, 320};
  TextControl keys = Control(TextControl::Kind::kOther, {0, top, 240, 320}, u"");
  keys.picture.assign(240 * static_cast<size_t>(320 - top), 0xFFFFFF);
  box.controls.push_back(keys);
  return box;
}

// A keyboard drawn by its own code, docked at the foot of a 240x320
// screen: two rows of four keys 60x50 pixels framed in black, the second
// key pressed (black, its label white).
TextBox DrawnKeyboard() {
  TextBox box = DockedWindow(u"Keys", 220);
  TextControl& keys = box.controls[0];
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 240; ++x) {
      const bool edge = x % 60 == 0 || x % 60 == 59 || y % 50 == 0 || y % 50 == 49;
      const bool pressed = x >= 60 && x < 120 && y < 50;
      if (edge || pressed) keys.picture[static_cast<size_t>(y) * 240 + x] = 0x000000;
    }
  const char16_t* labels[] = {u"Esc", u"F1", u"F2", u"F3", u"Tab", u"Alt", u"Ctl", u"Del"};
  for (int i = 0; i < 8; ++i) {
    const int x = i % 4 * 60, y = i / 4 * 50;
    keys.marks.push_back({{x + 20, y + 18, x + 40, y + 32}, labels[i], i == 1 ? 0xFFFFFFu : 0x000000u});
  }
  return box;
}

// A window drawn by its own code is shown as cells where its place scales
// to: each cell on the colour most of its pixels have (a pressed key black),
// its frames as lines, its labels readable, the frame of the dialog inside
// the terminal even where the window reaches the screen's foot, and the
// way to choose a key with keys on it.
TEST(TtyDialogs, AWindowDrawnByItsOwnCodeIsShownAsCellsInsideTheTerminal) {
  const TextScreen out = WithBoxes(Blank(24, 80), {DrawnKeyboard()}, 0, 0, 24, 80);
  int escRow = -1, tabRow = -1, bottomRow = -1;
  for (int row = 0; row < 24; ++row) {
    const std::u32string text = RowText(out, row);
    if (text.find(U"Esc") != std::u32string::npos) escRow = row;
    if (text.find(U"Tab") != std::u32string::npos) tabRow = row;
    if (text.rfind(U"\u2514", 0) == 0) bottomRow = row;
  }
  ASSERT_GE(escRow, 0);
  ASSERT_GT(tabRow, escRow);
  ASSERT_EQ(bottomRow, 23) << "the frame's foot is the terminal's last row";
  const std::u32string keys = RowText(out, escRow);
  for (const char32_t* label : {U"Esc", U"F1", U"F2", U"F3"}) EXPECT_NE(keys.find(label), std::u32string::npos);
  EXPECT_EQ(RowText(out, bottomRow).find(U"\u2191\u2193"), std::u32string::npos) << "nothing of it is out of sight";
  EXPECT_NE(RowText(out, bottomRow).find(U"Ctrl+\\ choose a key"), std::u32string::npos);
  const size_t f1 = keys.find(U"F1"), esc = keys.find(U"Esc");
  EXPECT_EQ(out.At(escRow, static_cast<int>(f1)).background, 0x000000u) << "the pressed key";
  EXPECT_EQ(out.At(escRow, static_cast<int>(f1)).foreground, 0xFFFFFFu);
  EXPECT_EQ(out.At(escRow, static_cast<int>(esc)).background, 0xFFFFFFu);
  EXPECT_EQ(out.At(escRow, static_cast<int>(esc)).foreground, 0x000000u);
  // Between F2 and F3 the keys' edges: a line down.
  const size_t f2 = keys.find(U"F2"), f3 = keys.find(U"F3");
  EXPECT_NE(keys.substr(f2, f3 - f2).find(U'\u2502'), std::u32string::npos);
  EXPECT_FALSE(out.cursorVisible);

  // Chosen with keys: Tab in reverse, the cursor on it, the keys that
  // choose said on the frame.
  TextBox chosen = DrawnKeyboard();
  chosen.controls[0].selected = 4;
  const TextScreen marked = WithBoxes(Blank(24, 80), {chosen}, 0, 0, 24, 80);
  const int tab = static_cast<int>(RowText(marked, tabRow).find(U"Tab"));
  EXPECT_EQ(marked.At(tabRow, tab).background, 0x000000u);
  EXPECT_EQ(marked.At(tabRow, tab).foreground, 0xFFFFFFu);
  EXPECT_TRUE(marked.cursorVisible);
  EXPECT_EQ(marked.cursorRow, tabRow);
  EXPECT_EQ(marked.cursorColumn, tab);
  EXPECT_NE(RowText(marked, bottomRow).find(U"Return: press"), std::u32string::npos);

  // With the focus (a view of a framed window that takes the keys), the
  // cursor stands at its corner until a key is chosen.
  TextBox focused = DrawnKeyboard();
  focused.controls[0].focused = true;
  const TextScreen typed = WithBoxes(Blank(24, 80), {focused}, 0, 0, 24, 80);
  EXPECT_TRUE(typed.cursorVisible);
  EXPECT_EQ(typed.cursorRow, escRow - 1);
  EXPECT_EQ(typed.cursorColumn, 1);
}

// The numeric keyboard as the client draws it for a terminal: 240x90
// pixels, five rows of four keys, edges one pixel wide at the keys' right
// and bottom, and each label's pixels (a stroke down its whole height, as a
// T's or an E's) under its run of text.
TextBox NumericKeyboard() {
  TextBox box = DockedWindow(u"Numeric", 230);
  TextControl& keys = box.controls[0];
  const auto ink = [&](int x, int y) { keys.picture[static_cast<size_t>(y) * 240 + x] = 0x000000; };
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 240; ++x)
      if (x % 60 == 59 || y % 18 == 17) ink(x, y);
  const char16_t* labels[] = {u"7", u"8", u"9", u"Bks", u"4", u"5", u"6", u"Tab", u"1", u"2",
                              u"3", u"-",   u"0", u".", u",", u"Ent", u"<", u">", u"Spc", u"Off"};
  for (int i = 0; i < 20; ++i) {
    const int x = i % 4 * 60 + 24, y = i / 4 * 18 + 1;
    for (int down = y; down < y + 15; ++down) ink(x + 1, down);
    keys.marks.push_back({{x, y, x + 12, y + 15}, labels[i], 0x000000u});
  }
  return box;
}

// Scaled to a terminal's cells, whatever cell an edge's one pixel falls in,
// each label shows between the edges of its key and no stroke of its own
// stands beside it as a line; rows with room for them show the edges
// between the rows of keys whole, meeting the edges down.
TEST(TtyDialogs, EachKeyOfAKeyboardIsShownBetweenItsEdgesWithoutItsLabelsStrokes) {
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{43, 132}, std::pair{30, 100}, std::pair{43, 160}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    const TextScreen out = WithBoxes(Blank(rows, columns), {NumericKeyboard()}, 0, 0, rows, columns);
    std::string shown;
    int keyRows = 0, edgeRows = 0;
    for (int row = 0; row < rows; ++row) {
      const std::u32string text = RowText(out, row);
      for (char32_t c : text) shown += c < 0x80 ? static_cast<char>(c) : c == U'\u2502' ? '|' : c == U'\u2500' ? '-' : '+';
      shown += '\n';
      if (text.rfind(U"\u2502", 0) != 0) continue;
      const std::u32string inside = text.substr(1, text.rfind(U'\u2502') - 1);
      if (inside.find(U'\u2500') != std::u32string::npos) {
        ++edgeRows;
        EXPECT_EQ(inside.find_first_not_of(U"\u2500\u253C\u2534\u252C"), std::u32string::npos) << row;
        continue;
      }
      if (inside.find_first_not_of(U" \u2502") == std::u32string::npos) continue;
      ++keyRows;
      // Four labels, an edge between each two and nowhere else.
      std::u32string kept;
      for (char32_t c : inside)
        if (c != U' ' && (kept.empty() || c != U'\u2502' || kept.back() != U'\u2502')) kept += c == U'\u2502' ? c : U'x';
      std::u32string squeezed;
      for (char32_t c : kept)
        if (squeezed.empty() || c != U'x' || squeezed.back() != U'x') squeezed += c;
      EXPECT_EQ(squeezed, U"x\u2502x\u2502x\u2502x") << "row " << row;
    }
    EXPECT_EQ(keyRows, 5) << shown;
    if (rows >= 43) {
      EXPECT_GE(edgeRows, 4) << shown;
    }
    if (HasFailure()) ADD_FAILURE() << shown;
  }
}

// A desktop tool's main window at 1024x768: a tree at the left, wider in
// pixels than its rows need, and at the right a view that draws lines of
// text 16 pixels apart, as a page of details does.
TextBox DetailsWindow(const std::vector<std::u16string>& lines) {
  TextBox box;
  box.dialog = true;
  box.title = u"Tool";
  box.place = {0, 0, 1024, 768};
  box.screen = {1024, 768};
  TextControl tree = Control(TextControl::Kind::kList, {0, 20, 650, 400}, u"");
  tree.items = {u"- Main Screen Collection", u"    Sign On", u"    Main Menu"};
  box.controls.push_back(tree);
  TextControl details = Control(TextControl::Kind::kOther, {650, 20, 1024, 400}, u"");
  details.picture.assign(374 * static_cast<size_t>(380), 0xFFFFFF);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = 4 + static_cast<int>(i) * 16;
    details.marks.push_back({{4, top, 4 + 7 * static_cast<int>(lines[i].size()), top + 13}, lines[i], 0x000000u});
  }
  box.controls.push_back(details);
  TextControl status = Control(TextControl::Kind::kLabel, {0, 748, 300, 768}, u"Ready");
  box.controls.push_back(status);
  return box;
}

// Lines of text a view draws closer together than a row of cells each get
// a row of their own and are never written over one another; a line
// wider than the view takes the free cells that the tree beside it leaves,
// and where neither has room the cut shows, as do lines the rows cannot
// hold.
TEST(TtyDialogs, TheLinesOfTextOfAViewAreNeverWrittenOverOneAnother) {
  const std::vector<std::u16string> lines = {u"Sign On", u"Screen Verify Criteria", u"No Verify Information Specified",
                                             u"Modified Screen Creation", u"No Modification Information Specified",
                                             u"Supporting Actions", u"No Supporting Actions Specified"};
  const TextScreen out = WithBoxes(Blank(24, 80), {DetailsWindow(lines)}, 0, 0, 24, 80);
  std::string shown;
  for (int row = 0; row < 24; ++row) {
    for (char32_t c : RowText(out, row)) shown += c < 0x80 ? static_cast<char>(c) : '#';
    shown += '\n';
  }
  int previous = -1;
  for (const std::u16string& line : lines) {
    int found = -1;
    for (int row = 0; row < 24 && found < 0; ++row)
      if (RowText(out, row).find(std::u32string(line.begin(), line.end())) != std::u32string::npos) found = row;
    EXPECT_GT(found, previous) << std::string(line.begin(), line.end()) << "\n" << shown;
    previous = std::max(found, previous);
  }
  EXPECT_NE(shown.find("- Main Screen Collection"), std::string::npos) << shown;

  // More lines than the view has rows, and one wider than the terminal.
  std::vector<std::u16string> many;
  for (int i = 0; i < 40; ++i) many.push_back(u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
  many[0] = std::u16string(90, u'x');
  const TextScreen cut = WithBoxes(Blank(24, 80), {DetailsWindow(many)}, 0, 0, 24, 80);
  std::u32string all;
  for (int row = 0; row < 24; ++row) all += RowText(cut, row) + U"\n";
  EXPECT_NE(all.find(U"xxx\u2026"), std::u32string::npos) << "the wide line is cut visibly";
  EXPECT_NE(all.find(U"Line B"), std::u32string::npos);
  EXPECT_NE(all.find(U"Line U"), std::u32string::npos);
  EXPECT_EQ(all.find(U"Line V"), std::u32string::npos) << "the rows are used up";
  EXPECT_NE(all.find(U"\u2026\u2502\n"), std::u32string::npos) << "the lines left out are said";
}

// A run drawn right beside the one before it on its line (a cell of
// another colour: a cursor on a captured screen's first letter) reads on
// from it without a blank; runs apart keep their blank.
TEST(TtyDialogs, ARunTouchingTheOneBeforeItReadsOnWithoutABlank) {
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{43, 132}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    TextBox box = DetailsWindow({});
    TextControl& view = box.controls[1];
    view.marks.push_back({{4, 4, 11, 17}, u"S", 0xFFFFFFu});
    view.marks.push_back({{11, 4, 74, 17}, u"TOCK LIST", 0x000000u});
    view.marks.push_back({{4, 20, 32, 33}, u"Item", 0x000000u});
    view.marks.push_back({{53, 20, 74, 33}, u"Qty", 0x000000u});
    const TextScreen out = WithBoxes(Blank(rows, columns), {box}, 0, 0, rows, columns);
    std::u32string all;
    for (int row = 0; row < rows; ++row) all += RowText(out, row) + U"\n";
    EXPECT_NE(all.find(U"STOCK LIST"), std::u32string::npos) << std::string(all.begin(), all.end());
    EXPECT_EQ(all.find(U"ItemQty"), std::u32string::npos);
    EXPECT_NE(all.find(U"Item"), std::u32string::npos);
  }
}

// Keys choose among the labels of a window drawn by its own code and tap
// them: Ctrl+\ begins at the first, the arrows go to the nearest that way,
// Return taps its middle on the screen; Escape ends, and any other key ends
// choosing and goes on to the program.
TEST(TtyChoosing, KeysMoveAmongTheLabelsAndTapTheChosenOne) {
  const std::vector<TextBox> boxes = {DrawnKeyboard()};
  const auto stroke = [](BYTE key, unsigned modifiers = 0) {
    TtyKey k;
    k.stroke = {key, modifiers, false};
    return k;
  };
  PictureChooser chooser;
  POINT tap{};
  EXPECT_EQ(chooser.Key(stroke(VK_RIGHT), boxes, tap), PictureChooser::Outcome::kPass) << "not choosing yet";
  EXPECT_EQ(chooser.Key(stroke(0xDC, kModControl), boxes, tap), PictureChooser::Outcome::kTaken);
  const auto chosen = [&] {
    std::vector<TextBox> shown = boxes;
    chooser.Mark(shown);
    return shown[0].controls[0].selected;
  };
  EXPECT_EQ(chosen(), 0);
  struct Step {
    BYTE key;
    int chosen;
  } steps[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_DOWN, 6}, {VK_LEFT, 5}, {VK_DOWN, 5}, {VK_UP, 1}, {VK_LEFT, 0}, {VK_LEFT, 0}};
  for (const Step& step : steps) {
    EXPECT_EQ(chooser.Key(stroke(step.key), boxes, tap), PictureChooser::Outcome::kTaken);
    EXPECT_EQ(chosen(), step.chosen) << int(step.key);
  }
  EXPECT_EQ(chooser.Key(stroke(VK_DOWN), boxes, tap), PictureChooser::Outcome::kTaken);
  ASSERT_EQ(chooser.Key(stroke(VK_RETURN), boxes, tap), PictureChooser::Outcome::kTap);
  EXPECT_EQ(tap.x, 30);   // Tab's middle
  EXPECT_EQ(tap.y, 295);  // 220 + 50 + 25
  TtyKey space;
  space.isCharacter = true;
  space.character = U' ';
  EXPECT_EQ(chooser.Key(space, boxes, tap), PictureChooser::Outcome::kTap);
  EXPECT_EQ(chooser.Key(stroke(VK_ESCAPE), boxes, tap), PictureChooser::Outcome::kTaken);
  EXPECT_FALSE(chooser.Choosing());
  EXPECT_EQ(chooser.Key(stroke(VK_ESCAPE), boxes, tap), PictureChooser::Outcome::kPass) << "Escape goes on";
  chooser.Key(stroke(0xDC, kModControl), boxes, tap);
  TtyKey letter;
  letter.isCharacter = true;
  letter.character = U'a';
  EXPECT_EQ(chooser.Key(letter, boxes, tap), PictureChooser::Outcome::kPass);
  EXPECT_FALSE(chooser.Choosing());
  // Nothing to choose from: Ctrl+\ goes on too.
  EXPECT_EQ(chooser.Key(stroke(0xDC, kModControl), {}, tap), PictureChooser::Outcome::kPass);
}

TEST(TtyPainter, NearestClassicColours) {
  for (int index = 0; index < 16; ++index) EXPECT_EQ(NearestClassicColor(kPalette[index]), index);
  EXPECT_EQ(NearestClassicColor(0xCD0000), 1);
  EXPECT_EQ(NearestClassicColor(0x101010), 0);
  EXPECT_EQ(NearestClassicColor(0xF0F0F0), 15);
}

TEST(TtyPainter, AnUnchangedScreenWritesNothingAndOneChangeWritesOneCell) {
  TtyPainter painter;
  TextScreen screen = Blank(4, 10);
  Put(screen, 1, 2, U"hello");
  screen.cursorRow = 3;
  screen.cursorVisible = true;
  std::string first = painter.Paint(screen, 24, 80);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(painter.Paint(screen, 24, 80), "");

  screen.At(1, 3).character = U'a';
  std::string second = painter.Paint(screen, 24, 80);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(second.find("\x1b[2;4H"), std::string::npos) << second;
  EXPECT_NE(second.find('a'), std::string::npos) << second;
  EXPECT_EQ(second.find('h'), std::string::npos) << second;
  EXPECT_EQ(second.find('l'), std::string::npos) << second;
  // Back to the cursor, which stays shown.
  EXPECT_NE(second.find("\x1b[4;1H"), std::string::npos) << second;
  EXPECT_EQ(second.find("\x1b[?25"), std::string::npos) << second;
}

TEST(TtyPainter, ANewTerminalSizeOrAnInvalidatedTerminalPaintsEverything) {
  TtyPainter painter;
  TextScreen screen = Blank(2, 3);
  painter.Paint(screen, 24, 80);
  EXPECT_NE(painter.Paint(screen, 30, 100).find("\x1b[2J"), std::string::npos);
  painter.Invalidate();
  EXPECT_NE(painter.Paint(screen, 30, 100).find("\x1b[2J"), std::string::npos);
}

TEST(TtyPainter, ControlCharactersNeverReachTheTerminal) {
  TtyPainter painter;
  TextScreen screen = Blank(1, 6);
  Put(screen, 0, 0, U"\x1b\x07\x9b\r\n");
  screen.message = u"\x1b]0;x\x07";
  std::string out = painter.Paint(screen, 24, 80);
  for (char byte : {'\x07', '\r', '\n'}) EXPECT_EQ(out.find(byte), std::string::npos);
  EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(out.find("\x1b]"), std::string::npos);
}

#ifdef QX_HAVE_LIBVTERM

// A terminal emulator that the painter's output is fed to.
class Terminal {
 public:
  Terminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Terminal*>(user)->cursorVisible_ = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return position;
  }
  bool CursorVisible() const { return cursorVisible_; }
  // The text of a row, trailing blanks dropped.
  std::u32string Row(int row) const {
    std::u32string text;
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell = Cell(row, column);
      if (cell.width == 0 || cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide character
      text += cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
    }
    while (!text.empty() && text.back() == U' ') text.pop_back();
    return text;
  }

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursorVisible_ = true;
};

// The colour a cell shows as the painter meant it.
uint32_t Shown(const VTermColor& color, TtyColors colors) {
  if (VTERM_COLOR_IS_RGB(&color)) return (color.rgb.red << 16) | (color.rgb.green << 8) | color.rgb.blue;
  if (VTERM_COLOR_IS_INDEXED(&color)) return kPalette[color.indexed.idx & 15];
  return 0xFFFFFFFF;
}

// Everything of `screen` seen from its top-left corner must be on the
// terminal as given.
void ExpectShows(const Terminal& terminal, const TextScreen& screen, TtyColors colors, int top, int left,
                 int rows, int columns, const std::string& where) {
  for (int row = 0; row < std::min(screen.rows - top, rows); ++row) {
    for (int column = 0; column < std::min(screen.columns - left, columns); ++column) {
      const TextCell& want = screen.At(top + row, left + column);
      if (want.flags & kCellContinuation) continue;
      VTermScreenCell cell = terminal.Cell(row, column);
      SCOPED_TRACE(where + " at " + std::to_string(row) + "," + std::to_string(column));
      char32_t character = want.character;
      if (character < 0x20 || (character >= 0x7F && character < 0xA0)) character = U' ';
      ASSERT_EQ(static_cast<char32_t>(cell.chars[0] ? cell.chars[0] : U' '), character);
      uint32_t foreground = colors == TtyColors::kTrueColor ? want.foreground : kPalette[NearestClassicColor(want.foreground)];
      uint32_t background = colors == TtyColors::kTrueColor ? want.background : kPalette[NearestClassicColor(want.background)];
      ASSERT_EQ(Shown(cell.fg, colors), foreground);
      ASSERT_EQ(Shown(cell.bg, colors), background);
      ASSERT_EQ(cell.attrs.bold != 0, (want.flags & kCellBold) != 0);
      ASSERT_EQ(cell.attrs.underline != 0, (want.flags & kCellUnderline) != 0);
      ASSERT_EQ(cell.attrs.reverse != 0, (want.flags & kCellReverse) != 0);
      ASSERT_EQ(cell.attrs.italic != 0, (want.flags & kCellItalic) != 0);
      ASSERT_EQ(cell.attrs.blink != 0, (want.flags & kCellBlink) != 0);
    }
  }
  const int cursorRow = screen.cursorRow - top, cursorColumn = screen.cursorColumn - left;
  if (screen.cursorVisible && cursorRow >= 0 && cursorRow < rows && cursorColumn >= 0 && cursorColumn < columns) {
    EXPECT_TRUE(terminal.CursorVisible()) << where;
    EXPECT_EQ(terminal.Cursor().row, cursorRow) << where;
    EXPECT_EQ(terminal.Cursor().col, cursorColumn) << where;
  } else {
    EXPECT_FALSE(terminal.CursorVisible()) << where;
  }
}

// Screens changing step by step in every way a screen changes: characters
// (wide ones too), colours, flags, the cursor; each painted over the last.
TEST(TtyPainterOnATerminal, EveryScreenOfASeriesIsShownExactly) {
  for (TtyColors colors : {TtyColors::kSixteen, TtyColors::kTrueColor}) {
    Terminal terminal(24, 80);
    TtyPainter painter(colors);
    std::mt19937 random(7);
    TextScreen screen = Blank(20, 60);
    const char32_t kCharacters[] = {U'a', U'Z', U'5', U' ', U'#', 0xE9, 0x20AC, 0x3B1, 0x1B, 0x7F};
    for (int step = 0; step < 60; ++step) {
      int changes = step % 10 == 0 ? 400 : 1 + static_cast<int>(random() % 12);
      for (int change = 0; change < changes; ++change) {
        int row = static_cast<int>(random() % screen.rows), column = static_cast<int>(random() % (screen.columns - 1));
        TextCell& cell = screen.At(row, column);
        // Whatever was there, wide characters are not left half-overwritten.
        if (cell.flags & kCellContinuation) continue;
        if (screen.At(row, column + 1).flags & kCellContinuation) screen.At(row, column + 1) = TextCell{};
        if (random() % 8 == 0 && !(screen.At(row, column + 1).flags & kCellContinuation) &&
            !(column + 2 < screen.columns && (screen.At(row, column + 2).flags & kCellContinuation))) {
          cell = TextCell{0x4E2D, kPalette[random() % 16], kPalette[random() % 16], 0};
          screen.At(row, column + 1) = TextCell{U' ', cell.foreground, cell.background, kCellContinuation};
          continue;
        }
        cell.character = kCharacters[random() % std::size(kCharacters)];
        cell.foreground = random() % 3 ? kPalette[random() % 16] : static_cast<uint32_t>(random() & 0xFFFFFF);
        cell.background = kPalette[random() % 16];
        cell.flags = static_cast<uint16_t>(random() % 32);
      }
      screen.cursorRow = static_cast<int>(random() % screen.rows);
      screen.cursorColumn = static_cast<int>(random() % screen.columns);
      screen.cursorVisible = random() % 4 != 0;
      terminal.Write(painter.Paint(screen, 24, 80));
      ExpectShows(terminal, screen, colors, 0, 0, 24, 80, "step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(TtyPainterOnATerminal, AScreenLargerThanTheTerminalFollowsTheCursor) {
  Terminal terminal(24, 80);
  TtyPainter painter;
  TextScreen screen = Blank(30, 100);
  for (int row = 0; row < 30; ++row)
    for (int column = 0; column < 100; ++column)
      screen.At(row, column).character = static_cast<char32_t>(U'A' + (row + column) % 26);
  screen.cursorVisible = true;
  terminal.Write(painter.Paint(screen, 24, 80));
  ExpectShows(terminal, screen, TtyColors::kSixteen, 0, 0, 24, 80, "top left");

  screen.cursorRow = 29;
  screen.cursorColumn = 90;
  terminal.Write(painter.Paint(screen, 24, 80));
  ExpectShows(terminal, screen, TtyColors::kSixteen, 6, 11, 24, 80, "bottom right");
  EXPECT_EQ(terminal.Cursor().row, 23);
  EXPECT_EQ(terminal.Cursor().col, 79);
}

TEST(TtyPainterOnATerminal, WideCharactersTakeTwoCellsAndHalvesAtTheEdgeAreBlank) {
  Terminal terminal(5, 4);
  TtyPainter painter;
  TextScreen screen = Blank(2, 6);
  screen.At(0, 0) = TextCell{0x4E2D};
  screen.At(0, 1) = TextCell{U' ', 0xC0C0C0, 0, kCellContinuation};
  screen.At(0, 2) = TextCell{U'x'};
  screen.At(0, 3) = TextCell{0x6587};  // its right half is beyond the terminal
  screen.At(0, 4) = TextCell{U' ', 0xC0C0C0, 0, kCellContinuation};
  terminal.Write(painter.Paint(screen, 5, 4));
  EXPECT_EQ(terminal.Cell(0, 0).width, 2);
  EXPECT_EQ(terminal.Row(0), U"\x4E2Dx");
}

// Wide characters (CJK) in a dialog and a menu take two cells each, as the
// terminal shows them: the boxes are wide enough, nothing after them moves,
// the frames stay whole and the cursor stands after the typed text.
TEST(TtyPainterOnATerminal, WideCharactersInDialogsAndMenusTakeTwoCellsAndNothingAfterThemMoves) {
  using Kind = TextControl::Kind;
  TextBox dialog;
  dialog.dialog = true;
  dialog.title = u"\u8A2D\u5B9A";  // two wide characters
  dialog.place = {0, 0, 240, 100};
  dialog.screen = {240, 320};
  dialog.controls.push_back(Control(Kind::kLabel, {4, 26, 60, 38}, u"\u540D\u524D:"));
  TextControl edit = Control(Kind::kEdit, {64, 24, 230, 38}, u"\u6F22\u5B57ab");
  edit.caret = 4;
  edit.focused = true;
  dialog.controls.push_back(edit);
  dialog.controls.push_back(Control(Kind::kButton, {60, 60, 110, 76}, u"\u78BA\u8A8D", 1));
  Terminal terminal(24, 80);
  TtyPainter painter;
  const TextScreen out = WithBoxes(Blank(24, 80), {dialog}, 0, 0, 24, 80);
  terminal.Write(painter.Paint(out, 24, 80));
  EXPECT_EQ(terminal.Row(0).substr(0, 8), U"\u250C\u2500 \u8A2D\u5B9A \u2500\u2500");
  EXPECT_EQ(terminal.Cell(0, 3).width, 2);
  // The label, then the field where its pixels put it, then the frame.
  const std::u32string field = terminal.Row(1);
  EXPECT_EQ(field.substr(0, 4), U"\u2502\u540D\u524D:");
  EXPECT_EQ(terminal.Cell(1, 21).chars[0], 0x6F22u);
  EXPECT_EQ(terminal.Cell(1, 23).chars[0], 0x5B57u);
  EXPECT_EQ(terminal.Cell(1, 25).chars[0], static_cast<uint32_t>('a'));
  EXPECT_EQ(terminal.Cell(1, 78).chars[0], 0x2502u) << "the frame";
  EXPECT_EQ(terminal.Cursor().row, 1);
  EXPECT_EQ(terminal.Cursor().col, 27);
  EXPECT_NE(terminal.Row(4).find(U"< \u78BA\u8A8D >"), std::u32string::npos) << "the button";

  // A menu as wide as its widest line in cells: its right edge in one column.
  TextBox menu;
  menu.title = u"Options";
  menu.lines = {u"  \u30DB\u30B9\u30C8\u8A2D\u5B9A", u"  About"};
  menu.marked = 0;
  menu.lineKeys = true;
  Terminal second(12, 40);
  TtyPainter painterTwo;
  second.Write(painterTwo.Paint(WithBoxes(Blank(12, 40), {menu}, 0, 0, 12, 40), 12, 40));
  int right = -1;
  for (int column = 39; column >= 0 && right < 0; --column)
    if (second.Cell(5, column).chars[0] == 0x2502u) right = column;
  ASSERT_GE(right, 0) << "no frame";
  for (int row = 5; row <= 6; ++row) EXPECT_EQ(second.Cell(row, right).chars[0], 0x2502u) << row;
  EXPECT_NE(second.Row(5).find(U"\u30DB\u30B9\u30C8\u8A2D\u5B9A"), std::u32string::npos);
}

// A source that gives a wide character one cell: a blank beside it becomes
// its right half; with text beside it, it shows as a replacement character
// so that the text keeps its column.
TEST(TtyPainterOnATerminal, AWideCharacterGivenOneCellNeverMovesOrHidesWhatFollows) {
  Terminal terminal(3, 10);
  TtyPainter painter;
  TextScreen screen = Blank(2, 10);
  Put(screen, 0, 0, U"\x6F22 x");
  Put(screen, 1, 0, U"\x6F22\x5B57yz");
  terminal.Write(painter.Paint(screen, 3, 10));
  EXPECT_EQ(terminal.Row(0), U"\x6F22x");
  EXPECT_EQ(terminal.Cell(0, 0).width, 2);
  EXPECT_EQ(terminal.Cell(0, 2).chars[0], static_cast<uint32_t>('x'));
  EXPECT_EQ(terminal.Cell(1, 2).chars[0], static_cast<uint32_t>('y'));
  EXPECT_EQ(terminal.Cell(1, 3).chars[0], static_cast<uint32_t>('z'));
}

TEST(TtyPainterOnATerminal, TheMessageGoesBelowTheScreenAndIsClearedAgain) {
  Terminal terminal(6, 20);
  TtyPainter painter;
  TextScreen screen = Blank(3, 10);
  Put(screen, 0, 0, U"top");
  screen.message = u"Connecting to a host that has a long name";
  terminal.Write(painter.Paint(screen, 6, 20));
  EXPECT_EQ(terminal.Row(3), U"Connecting to a host");
  EXPECT_TRUE(terminal.Cell(3, 0).attrs.reverse);
  screen.message.clear();
  terminal.Write(painter.Paint(screen, 6, 20));
  EXPECT_EQ(terminal.Row(3), U"");
  EXPECT_EQ(terminal.Row(0), U"top");
}

// A host screen as tall as the terminal: the status takes the last row
// while it says something, the screen is seen through the rows above
// (following the cursor), and comes back whole when the status is gone.
TEST(TtyPainterOnATerminal, TheStatusOfAScreenThatFillsTheTerminalTakesItsLastRow) {
  Terminal terminal(24, 80);
  TtyPainter painter;
  TextScreen screen = Blank(24, 80);
  for (int row = 0; row < 24; ++row) Put(screen, row, 0, U"host row " + std::u32string(1, U'A' + row));
  screen.cursorVisible = true;
  screen.cursorRow = 5;
  struct Step {
    const char* what;
    std::u16string message;
    int cursorRow;
    int top;            // first screen row shown
    bool statusShown;   // on the terminal's last row
  } steps[] = {
      {"no status", u"", 5, 0, false},
      {"X-WAIT", u"       X-WAIT       ", 5, 0, true},
      {"cursor on the host's last row", u"       X-WAIT       ", 23, 1, true},
      {"a status of blanks says nothing", u"                    ", 23, 0, false},
      {"a keyboard error", u"0005 - Cursor in protected area", 2, 0, true},
      {"gone again", u"", 2, 0, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    screen.message = step.message;
    screen.cursorRow = step.cursorRow;
    terminal.Write(painter.Paint(screen, 24, 80));
    const int hostRows = step.statusShown ? 23 : 24;
    ExpectShows(terminal, screen, TtyColors::kSixteen, step.top, 0, hostRows, 80, step.what);
    if (step.statusShown) {
      std::u32string status(step.message.begin(), step.message.end());
      while (!status.empty() && status.back() == U' ') status.pop_back();
      EXPECT_EQ(terminal.Row(23), status);
      EXPECT_TRUE(terminal.Cell(23, 10).attrs.reverse);
    }
    EXPECT_EQ(terminal.Cursor().row, step.cursorRow - step.top);
  }
}

// A host screen as tall as the terminal with blank rows (a sign-on screen):
// the status stands over the lowest blank row, never over a row with text,
// an underlined field or the cursor, and every host row shows as the host
// wrote it; the row comes back blank when the status goes. A status that
// repeats a host row in sight (the host's message row) is not shown.
TEST(TtyPainterOnATerminal, TheStatusOfAScreenThatFillsTheTerminalHidesNoHostRow) {
  Terminal terminal(24, 80);
  TtyPainter painter;
  TextScreen screen = Blank(24, 80);
  for (int row = 0; row < 10; ++row) Put(screen, row, 3, U"host row " + std::u32string(1, U'A' + row));
  Put(screen, 19, 20, U"          ", kCellUnderline);  // an input field
  Put(screen, 23, 3, U"PF3=Exit");
  screen.cursorVisible = true;
  screen.cursorRow = 2;
  struct Step {
    const char* what;
    std::u16string message;
    int repeats;     // the host row the message repeats
    int from;        // from this unit of the message on
    int cursorRow;
    int messageRow;  // -1: not shown
    std::u32string shown;
  } steps[] = {
      {"no status", u"", -1, 0, 2, -1, U""},
      {"a keyboard error", u"0019 Dup not valid here", -1, 0, 2, 22, U"0019 Dup not valid here"},
      {"the cursor on that row", u"0019 Dup not valid here", -1, 0, 22, 21, U"0019 Dup not valid here"},
      {"a copy of the host's last row", u"PF3=Exit", 23, 0, 22, -1, U""},
      {"the status before that copy", u"X-WAIT PF3=Exit", 23, 6, 22, 21, U"X-WAIT"},
      {"a copy of a row out of sight", u"row 30", 30, 0, 22, 21, U"row 30"},
      {"gone again", u"", -1, 0, 22, -1, U""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    screen.message = step.message;
    screen.messageRepeatsRow = step.repeats;
    screen.messageRepeatsFrom = step.from;
    screen.cursorRow = step.cursorRow;
    terminal.Write(painter.Paint(screen, 24, 80));
    for (int row = 0; row < 24; ++row) {
      if (row == step.messageRow) {
        EXPECT_EQ(terminal.Row(row), step.shown);
        EXPECT_TRUE(terminal.Cell(row, 0).attrs.reverse);
        EXPECT_FALSE(terminal.Cell(row, 40).attrs.reverse) << "the rest of the row is the host's";
      } else {
        EXPECT_EQ(terminal.Row(row), RowText(screen, row)) << row;
      }
    }
    EXPECT_TRUE(terminal.Cell(19, 20).attrs.underline);
    EXPECT_EQ(terminal.Cursor().row, step.cursorRow);
  }
  // With no blank row left the status takes the last row, as before.
  for (int row = 10; row < 23; ++row) Put(screen, row, 0, U"x");
  screen.message = u"X-WAIT";
  screen.messageRepeatsRow = -1;
  terminal.Write(painter.Paint(screen, 24, 80));
  EXPECT_EQ(terminal.Row(23), U"X-WAIT");
  EXPECT_EQ(terminal.Row(22).substr(0, 1), U"x");
}

#else

TEST(TtyPainterOnATerminal, NeedsLibvterm) { GTEST_FAIL() << "libvterm (libvterm-dev) is not installed"; }

#endif

}  // namespace
}  // namespace qx::display

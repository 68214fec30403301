// The details pane: its page as lines for a screen holding every kind of
// item, the item rectangles it records, clicks and the scrolling that
// brings a selected item into view, and the context menus by kind.
#include <string>
#include <vector>

#include "desktop/reformatdesign/details_view.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/item_lists.h"
#include "desktop/reformatdesign/pane_common.h"
#include "desktop/reformatdesign/screen_names.h"
#include "platform/time/date_format.h"
#include "shared/codepage/codepage_list.h"
#include "platform/ui/automation.h"
#include "platform/ui/menu.h"
#include "platform/window/window.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

using ::gridmorph::DetailsFont;
using ::gridmorph::DetailsLine;

// A line as the page shows it: headings marked "# ", the title "= ",
// body lines indented; an item's lines carry its list and index.
std::vector<std::string> Shown(const std::vector<DetailsLine>& lines) {
  std::vector<std::string> out;
  for (const DetailsLine& line : lines) {
    std::string text = ::gridmorph::Utf8_of(line.text);
    if (line.font == DetailsFont::kTitle) text = "= " + text;
    else if (line.font == DetailsFont::kHeading) text = "# " + text;
    else text = "  " + text;
    // A negative list number marks a line that belongs to no item. Both numbers count from zero,
    // so "[0.3]" is the fourth item of the first list.
    if (line.list >= 0) text += "  [" + std::to_string(line.list) + "." + std::to_string(line.item) + "]";
    out.push_back(text);
  }
  return out;
}

// Builds a screen in the document and, where a test needs it, the window that shows it. Captured
// comes first, as Fill works on the screen it returns and Open shows what the document holds by
// then. Tests that only read Details_lines do without Open.
class DetailsTest : public GridmorphTest {
 protected:
  void TearDown() override {
    // Tests that never called Open have no frame. The window goes before the base fixture is torn
    // down, and both pointers to it are cleared so that nothing refers to a destroyed frame.
    if (frame_) frame_->DestroyWindow();
    frame_ = nullptr;
    app_.m_pMainWnd = nullptr;
    // Discards menus a test left uncollected, so they are not counted in the next one.
    qx::ui::TakeTrackedMenus();
    GridmorphTest::TearDown();
  }
  // A 5250 screen with fields, a comment and a capture time.
  CScreenGroup* Captured() {
    // Three rows, the longest of 20 characters, which the page gives as the emulation screen size.
    // The part of the name before the backslash is shown as the collection, the part after it as
    // the screen's own name.
    CapturedScreen captured = Screen_of({u"MAIN MENU           ", u"Option: ____        ", u"F3=Exit"},
                                        "Orders\\Entry Screen");
    captured.terminalType = 7;
    // The elements follow the order of SYSTEMTIME, so index 2, the place of the weekday, is
    // skipped. Date_and_time builds the expected text from the same moment and has to change along
    // with this.
    captured.time[0] = 2024, captured.time[1] = 3, captured.time[3] = 5;
    captured.time[4] = 14, captured.time[5] = 7, captured.time[6] = 9;
    captured.visibleRows = 24, captured.visibleColumns = 80;
    captured.hostProfile = "AS400 Main";
    captured.codePage = 37;
    captured.conversion = 9999;
    captured.fontName = "Courier New";
    // Rows and columns are stored from zero and shown from one: this cursor appears as Row 2,
    // Column 9.
    captured.cursorRow = 1, captured.cursorColumn = 8;
    // Covers a tab, which the page turns into deeper indentation, and an empty line, which remains
    // a line of its own.
    captured.comment = "First line\r\n\tTabbed\r\n\r\nLast";
    // Row, column and length: these are the four underscores after "Option: ". The next field
    // covers "F3=Exit".
    captured.fields.push_back(CapturedField{1, 8, 4, {}, 1});
    captured.fields.push_back(CapturedField{2, 0, 7, {}, 1});
    CScreenGroup* screen = Add(captured);
    doc_.m_pCurrentScreen = screen;
    return screen;
  }
  // Every kind of test, layout item, support and closing action.
  void Fill(CScreenGroup* screen) {
    // The tests below take their texts from this image: row 0, column 0, length 9 yields "MAIN
    // MENU".
    const CapturedScreen& image = *screen->m_pCaptured;
    VerificationList* tests = screen->Tests();
    Append_text_matches(tests, 0, 0, 9, image);
    Append_field_test(tests, &image.fields[0]);
    Append_cursor_test(tests, 1, 8, 1, 8);
    // The fourth test, index 3. The order of these calls fixes the indices in the expected page
    // and in the click test, so a new item belongs at the end of its list.
    Append_host_profile_test(tests, "AS400 Main");
    Append_text_different(tests, 2, 0, 2, image);
    Append_text_no_change(tests, 1, 0, 6);
    Append_variable_test(tests, "user", "bob");
    Append_no_new_data_test(tests);
    // Rows, columns and font size in points, in the order in which the page reports them.
    CScreenModifications* layout = screen->Layout(10, 40, 14);
    layout->m_bBackground = 5;
    Add_text_item(layout, 0, 2, false, "Welcome", 7, 0);
    // Copies one row of 12 columns from row 1, column 0 to row 3, column 0. The page heads the
    // line with the target, Row 4, and names the source after it.
    Add_copy_region(layout, 1, 0, 3, 0, 1, 12, 0, 7, 0);
    Add_field_value_item(layout, 1, 8, 4, "12");
    auto* say = ::gridmorph::Append_new<CSupportActionTextToSpeech_Text>(screen->SupportActions());
    say->Set(u"Hello", "", "");
    auto* copy = ::gridmorph::Append_new<CSupportActionTextToSpeech_Copy>(screen->SupportActions());
    copy->Set(0, 0, 9, "", "");
    auto* listen = ::gridmorph::Append_new<CSupportActionSpeechToText>(screen->SupportActions());
    listen->Set("digits", 1, 0, 0, "", "", "", "");
    auto* run = ::gridmorph::Append_new<CSupportActionScript>(screen->SupportActions());
    // Having both arguments and parameters makes this item three lines high, which the rectangle
    // test relies on.
    run->Set("Greet", "1, 2", "count", 0, 0, 0);
    auto* bye = ::gridmorph::Append_new<CClosingActionTextToSpeech_Text>(screen->ClosingActions());
    bye->Set(u"Bye", "", "");
    auto* end = ::gridmorph::Append_new<CClosingActionScript>(screen->ClosingActions());
    // The last value is in milliseconds and is shown as 2.000 seconds. Without arguments and
    // parameters the item takes a single line.
    end->Set("Logoff", "", "", 0, 2000);
  }
  void Open() {
    frame_ = Open_main_frame(app_, doc_);
    ASSERT_NE(frame_, nullptr);
    view_ = nullptr;
    // The document can have several views, so the details pane is picked out by its type.
    for (POSITION at = doc_.GetFirstViewPosition(); at;)
      if (auto* details = dynamic_cast<CGridmorphView*>(doc_.GetNextView(at))) view_ = details;
    ASSERT_NE(view_, nullptr);
    Paint();
  }
  void Paint() {
    // Invalidating and updating forces a paint at once instead of whenever the queue gets to it.
    // Item rectangles are recorded while drawing, so this has to run before ItemRect is read for
    // changed content.
    view_->Invalidate(TRUE);
    view_->UpdateWindow();
    qx::window::PumpUntilIdle();
  }
  POINT OnScreen(POINT client) const {
    ::ClientToScreen(view_->m_hWnd, &client);
    return client;
  }
  void Click(POINT client, bool right = false) {
    // The simulated click takes screen coordinates, hence the conversion. Pumping afterwards lets
    // the view handle the messages before the test looks at the result.
    qx::ui::ClickAt(OnScreen(client), right);
    qx::window::PumpUntilIdle();
  }
  // The middle of an item's recorded rectangle, in client coordinates.
  POINT Middle(int list, int index) const {
    // Recorded rectangles are in page coordinates, so the scroll position is taken off: an item
    // from 300 to 320 on a page scrolled by 200 has its middle at 110 in the pane.
    const RECT& r = view_->ItemRect(list, index);
    const POINT scroll = view_->GetScrollPosition();
    return POINT{(r.left + r.right) / 2 - scroll.x, (r.top + r.bottom) / 2 - scroll.y};
  }

  CGridmorphApp app_;
  CMainFrame* frame_ = nullptr;
  // Set by Open from the document's views; TearDown destroys the frame and not this view directly.
  CGridmorphView* view_ = nullptr;
};

// Formats the moment set in Captured with the user's own locale, so the expected line fits
// whatever date and time format the machine uses.
std::string Date_and_time() {
  SYSTEMTIME time{};
  time.wYear = 2024, time.wMonth = 3, time.wDay = 5, time.wHour = 14, time.wMinute = 7, time.wSecond = 9;
  WCHAR date[100] = {}, clock[100] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 100);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 100);
  return ::gridmorph::Utf8_of(date) + " " + ::gridmorph::Utf8_of(clock);
}

TEST_F(DetailsTest, ThePageListsEveryKindOfItemAndTheCapturedScreen) {
  CScreenGroup* screen = Captured();
  Fill(screen);
  // The whole page in order, so a line that is added, lost or moved fails the test. Positions are
  // one higher than in Captured and Fill, and continuation lines carry the same mark as the first
  // line of their item.
  const std::vector<std::string> expected = {
      "= Entry Screen",
      "# Screen Verify Criteria",
      "  Row 1, Column 1:  Text is \"MAIN MENU\" (Length 9)  [0.0]",
      "  Field at Row 2, Column 9, Length 4  [0.1]",
      "  Cursor at Row 2, Column 9  [0.2]",
      "  Host Profile: AS400 Main  [0.3]",
      "  Row 3, Column 1:  Text isn't \"F3\" (Length 2)  [0.4]",
      "  Row 2, Column 1:  Text didn't change (Length 6)  [0.5]",
      "  Persistent Variable:  user = bob  [0.6]",
      "  No Server Updates  [0.7]",
      "# Modified Screen Creation",
      "  Screen Size:  10 Rows, 40 Columns",
      "  Font Size:  14 Point",
      "  Background Color:  Blue",
      "  Row 1, Column 3:  \"Welcome\" (Length 7)  [1.0]",
      "  Row 4, Column 1:  Copy Area at Row 2, Column 1, Height 1, Width 12  [1.1]",
      "  Field at Row 2, Column 9:  Initial value \"12\"  [1.2]",
      "# Supporting Actions",
      "  Text-to-Speech:  \"Hello\"  [2.0]",
      "  Text-to-Speech:  Row 1, Column 1, Length 9  [2.1]",
      "  Speech-to-Text:  Grammar \"digits\", Verify is False, Delay is False  [2.2]",
      "      Keypress \"No Key\"  [2.2]",
      "  Script \"Greet\", Test Already Running is False, Stop on Change is False, Wait for Script is False  [2.3]",
      "      Arguments:  1, 2  [2.3]",
      "      Parameters:  count  [2.3]",
      "# Closing Actions",
      "  Text-to-Speech:  \"Bye\"  [3.0]",
      "  Script \"Logoff\", Test Already Running is False, Wait for Script Timeout is 2.000 seconds  [3.1]",
      "# Screen Comments",
      "  First line",
      "      Tabbed",
      "   ",
      "  Last",
      "# Screen Details",
      "  Screen Name:  Entry Screen",
      "  Screen Collection:  Orders",
      "  Emulation Type:  IBM-5251-11 (5250)",
      "  Date and Time Captured:  " + Date_and_time(),
      "  Emulation Screen Size:  3 Rows, 20 Columns",
      "  Device Visible Area:  24 Rows, 80 Columns",
      "  Host Profile:  AS400 Main",
      "  Code Page:  " + ::gridmorph::Utf8_of(Get_code_page_display_name(37)),
      "  Font:  Courier New",
      "  Cursor Position:  Row 2, Column 9",
      "  Field 1:  Row 2, Column 9, Length 4",
      "  Field 2:  Row 3, Column 1, Length 7",
  };
  EXPECT_EQ(Shown(::gridmorph::Details_lines(screen)), expected);
}

TEST_F(DetailsTest, ALayoutWithoutItemsAndAnEmptyScreenSayNothingIsSpecified) {
  CScreenGroup* screen = Captured();
  screen->m_pCaptured->comment.clear();
  // A name without a backslash, so there is no collection part to split off.
  screen->m_pCaptured->name = "Lone";
  screen->m_pCaptured->fields.clear();
  // The layout exists with a size and a background but has no items, and the page then reports no
  // modification at all.
  CScreenModifications* layout = screen->Layout(12, 60, 20);
  layout->m_bBackground = 3;
  std::vector<std::string> shown = Shown(::gridmorph::Details_lines(screen));
  // Keeps the lines up to the screen name; the remaining details of the capture are compared in
  // the test above. A shorter page would be padded with empty strings and fail the comparison.
  shown.resize(13);
  const std::vector<std::string> expected = {
      "= Lone", "# Screen Verify Criteria", "  No Verify Information Specified", "# Modified Screen Creation",
      "  No Modification Information Specified", "# Supporting Actions", "  No Supporting Actions Specified",
      "# Closing Actions", "  No Closing Actions Specified", "# Screen Comments", "  No Screen Comments Specified",
      "# Screen Details", "  Screen Name:  Lone"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Shown(::gridmorph::Details_lines(nullptr)), std::vector<std::string>{"= No Captured Screens Available"});
  // This is the same screen that the next line passes in. Without its captured image it is treated
  // like a null screen. The step stands last because the checks before it read that image.
  doc_.m_pCurrentScreen->m_pCaptured.reset();
  EXPECT_EQ(Shown(::gridmorph::Details_lines(screen)), std::vector<std::string>{"= No Captured Screens Available"});
}

TEST_F(DetailsTest, DescriptionsAreCutAtFiveThousandCharacters) {
  CScreenGroup* screen = Captured();
  auto* say = ::gridmorph::Append_new<CSupportActionScript>(screen->SupportActions());
  const std::string arguments(1999, 'a');
  const std::string parameters(1999, 'p');
  say->Set("Long", arguments.c_str(), parameters.c_str(), 0, 0, 0);
  auto* again = ::gridmorph::Append_new<CSupportActionScript>(screen->SupportActions());
  again->Set("Long", arguments.c_str(), (parameters + parameters).substr(0, 1999).c_str(), 0, 0, 0);
  size_t total = 0;
  // Adds up the lines of the first supporting action only, counting one extra unit per line for
  // its line end. The last line is counted that way too, which is why the limit below is one
  // higher.
  for (const DetailsLine& line : ::gridmorph::Details_lines(screen))
    if (line.list == ::gridmorph::kListSupport && line.item == 0) total += line.text.size() + 1;
  EXPECT_LE(total, static_cast<size_t>(::gridmorph::kDescriptionUnits + 1));
}

TEST(DetailsNames, ColoursEmulationsAndTerminalTypes) {
  // Names exist for 0 to 15, with the bright ones from 8 on; -1 and 16 lie just outside at either
  // end.
  const std::vector<std::pair<int, std::u16string>> colours = {
      {-1, u"Unknown"}, {0, u"Black"}, {7, u"White"}, {8, u"Bright Black"}, {15, u"Bright White"}, {16, u"Unknown"}};
  for (const auto& [index, name] : colours) EXPECT_EQ(::gridmorph::Colour_name(index), name) << index;
  // Kinds above 5 give an error text rather than an empty name, up to the largest 16-bit value.
  const std::vector<std::pair<int, std::string>> emulations = {
      {0, "NONE"}, {1, "5250"}, {2, "3270"}, {3, "BLOCK"}, {4, "VT/HP"}, {5, "WEB"}, {6, "*** ERROR ***"},
      {10, "*** ERROR ***"}, {11, "*** ERROR ***"}, {65535, "*** ERROR ***"}};
  for (const auto& [kind, name] : emulations) EXPECT_EQ(::gridmorph::Emulation_name(kind), name) << kind;
  // Picks the first and last type of the groups of names. Unlike the emulations, a type without a
  // name gives an empty string, both in the gap before 26 and beyond it.
  const std::vector<std::pair<int, std::string>> types = {
      {0, "IBM-3477-FC"}, {9, "IBM-5555-B01"}, {10, "IBM-3279-5-E"}, {17, "IBM-3278-2"}, {18, "HP"},
      {19, "XTERM"},      {20, "VT220"},       {21, "VT100"},        {22, ""},           {25, ""},
      {26, "WEB"},        {27, ""},            {65535, ""}};
  for (const auto& [type, name] : types) EXPECT_EQ(::gridmorph::Terminal_type_name(type), name) << type;
}

TEST(DetailsScroll, TheMiddleOfTheItemGoesToTheMiddleOfThePane) {
  struct Case {
    int top, bottom, page, client, position;
  };
  // The position is the item's middle less half the pane, held between 0 and the page height less
  // the pane. For 600 to 620 that is 610 - 200 = 410; for 960 to 980 it would be 770, but the page
  // ends at 1000 - 400 = 600.
  const Case cases[] = {
      {10, 30, 1000, 400, 0},      // in the upper half: the top of the page
      {190, 209, 1000, 400, 0},    // middle 199
      {190, 210, 1000, 400, 0},    // middle 200: the half itself
      {600, 620, 1000, 400, 410},  // centred
      {960, 980, 1000, 400, 600},  // no further than the page's end
  };
  for (const Case& c : cases)
    EXPECT_EQ(::gridmorph::Centred_scroll_position(c.top, c.bottom, c.page, c.client), c.position) << c.top;
}

TEST(DetailsMenus, EachKindHasItsMenu) {
  using namespace ::gridmorph;
  struct Case {
    // Both numbers are needed, as kinds are told apart only within their list: kind 9 leads to
    // menu 210 among the supporting actions and to 242 among the closing ones.
    int list, kind;
    UINT menu;
  };
  // Fields, cursors and the test for no new data share menu 196, whose first entry is no edit
  // command. The rows with kind 9 show the general menu of a list for a kind without one of its
  // own, and list -1 stands for no item.
  const Case cases[] = {
      {kListTests, kTestHostProfile, 217},     {kListTests, kTestTextMatches, 237},
      {kListTests, kTestTextDifferent, 227},   {kListTests, kTestTextNoChange, 238},
      {kListTests, kTestPersistentVariable, 235}, {kListTests, kTestField, 196},
      {kListTests, kTestCursor, 196},          {kListTests, kTestNoNewData, 196},
      {kListLayout, kActionFieldValue, 216},   {kListLayout, kActionCopyRegion, 204},
      {kListLayout, kActionText, 198},         {kListSupport, kSupportTtsText, 207},
      {kListSupport, kSupportTtsCopy, 209},    {kListSupport, kSupportSpeechToText, 213},
      {kListSupport, kSupportScript, 214},     {kListSupport, 9, 210},
      {kListClosing, kClosingTtsText, 243},    {kListClosing, kClosingScript, 245},
      {kListClosing, 9, 242},                  {-1, 0, 201},
  };
  for (const Case& c : cases) EXPECT_EQ(Details_menu(c.list, c.kind), c.menu) << c.list << "/" << c.kind;
}

// Every context menu of the panes: its popup's name, how many entries it
// has (separators too), and its first and last.
TEST(DetailsMenus, TheMenuResourcesHoldTheirPopups) {
  struct Case {
    // The number identifies a menu, not the popup's name: 199 and 204 are both called
    // Modified_Copy_Action but have 19 and 14 entries.
    UINT menu;
    const char16_t* popup;
    int entries;
    const char16_t* first;
    const char16_t* last;
  };
  const Case cases[] = {
      {194, u"Initial_Blank", 17, u"&Add Text-to-Speech", u"&Delete Screen(s)"},
      {195, u"Initial_Rect", 14, u"&Copy Region", u"&Delete Screen(s)"},
      {196, u"Initial_Verify", 12, u"Make Previous Item", u"Delete &Screen"},
      {197, u"Modified_Blank", 11, u"&Add Text", u"&Background Color"},
      {198, u"Modified_Text_Action", 17, u"&Edit Text", u"&Background Color"},
      {199, u"Modified_Copy_Action", 19, u"&Edit Copy Attributes", u"&Background Color"},
      {201, u"Desc_Blank", 16, u"&Add Text-to-Speech", u"&Delete Screen(s)"},
      {202, u"Initial_Field", 9, u"&Verify Field", u"&Delete Screen(s)"},
      {204, u"Modified_Copy_Action", 14, u"&Edit Copy Attributes", u"Delete &Screen"},
      {207, u"Support_TTS_Text_Action", 14, u"&Edit Text-to-Speech Text", u"Delete &Screen"},
      {209, u"Support_TTS_Copy_Action", 14, u"&Edit Text-to-Speech Copy", u"Delete &Screen"},
      {210, u"Support_Action", 12, u"&Make Previous Action", u"Delete &Screen"},
      {213, u"Support_STT_Action", 14, u"&Edit Speech-to-Text", u"Delete &Screen"},
      {214, u"Support_Script_Action", 14, u"&Edit Script", u"Delete &Screen"},
      {216, u"Field_Value_Action", 14, u"&Edit Initial Field Value", u"Delete &Screen"},
      {217, u"Edit_Host_Profile", 14, u"&Edit Verify Host Profile", u"Delete &Screen"},
      {227, u"Edit_Text_Different", 14, u"&Edit Verify Text Different", u"Delete &Screen"},
      {235, u"Edit_Persistent_Variable", 14, u"&Edit Verify Persistent Variable", u"Delete &Screen"},
      {237, u"Edit_Text_Verify", 14, u"&Edit Verify Text Matches", u"Delete &Screen"},
      {238, u"Edit_Text_No_Change", 14, u"&Edit Verify Text Didn't Change", u"Delete &Screen"},
      {242, u"Closing_Action", 12, u"&Make Previous Action", u"Delete &Screen"},
      {243, u"Closing_TTS_Text_Action", 14, u"&Edit Closing Text-to-Speech", u"Delete &Screen"},
      {245, u"Closing_Script_Action", 14, u"&Edit Closing Script", u"Delete &Screen"},
  };
  for (const Case& c : cases) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(c.menu)) << c.menu;
    WCHAR text[100] = {};
    // The popup hangs in the loaded menu as its first entry, so its name is read from the outer
    // menu and its commands from the submenu.
    GetMenuStringW(menu, 0, text, 100, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), c.popup) << c.menu;
    HMENU popup = GetSubMenu(menu, 0);
    // Asserted, because the count and texts below are read through this handle.
    ASSERT_NE(popup, nullptr);
    const int count = GetMenuItemCount(popup);
    EXPECT_EQ(count, c.entries) << c.menu;
    GetMenuStringW(popup, 0, text, 100, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), c.first) << c.menu;
    GetMenuStringW(popup, count - 1, text, 100, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), c.last) << c.menu;
  }
}

TEST_F(DetailsTest, ItemsAreFramedWhereTheyWereDrawnAndClickedThere) {
  CScreenGroup* screen = Captured();
  Fill(screen);
  Open();
  using namespace ::gridmorph;
  // Each item's rectangle starts at x 30, below the one before; a script
  // with arguments and parameters spans its three lines.
  const RECT first = view_->ItemRect(kListTests, 0);
  // The first test takes one line, so its height serves as the unit for the items that follow.
  const int line = first.bottom - first.top;
  ASSERT_GT(line, 0);
  EXPECT_EQ(first.left, 30);
  EXPECT_GT(first.right, 30);
  EXPECT_EQ(view_->ItemRect(kListTests, 1).top, first.bottom);
  const RECT script = view_->ItemRect(kListSupport, 3);
  EXPECT_EQ(script.bottom - script.top, 3 * line);
  EXPECT_EQ(view_->ItemRect(kListClosing, 0).left, 30);
  EXPECT_GT(view_->ItemRect(kListClosing, 0).top, script.bottom);
  EXPECT_GE(view_->PageSize().cy, view_->ItemRect(kListClosing, 1).bottom + 15);

  // A click on the copy region selects it alone; again, nothing changes.
  doc_.m_pSelectedTest = screen->m_pTests->m_pHead;
  Paint();  // highlighted once: no further scrolling to it
  // Index 1 of the layout list, the copy region added second in Fill.
  CReformatActionBase* copy = screen->m_pModifications->m_items.m_pHead->m_pNext;
  const int counter = doc_.m_nChangeCounter;
  // Leaves the item 20 units below the top of the pane, so that the click falls on a visible part
  // of it.
  view_->ScrollToPosition(POINT{0, view_->ItemRect(kListLayout, 1).top - 20});
  Paint();
  Click(Middle(kListLayout, 1));
  EXPECT_EQ(doc_.m_pSelectedLayoutItem, copy);
  EXPECT_EQ(doc_.m_pSelectedTest, nullptr);
  EXPECT_EQ(doc_.m_nChangeCounter, counter);  // a selection is no change

  // The right button selects and opens the menu of the item's kind.
  view_->ScrollToPosition(POINT{0, 0});
  Paint();
  // Queued before the click, because the menu opens while the click is still being handled.
  qx::ui::QueueMenuChoice(0);
  Click(Middle(kListTests, 3), true);
  // Three steps from the head, the host profile test at index 3.
  EXPECT_EQ(doc_.m_pSelectedTest, screen->m_pTests->m_pHead->m_pNext->m_pNext->m_pNext);
  EXPECT_EQ(doc_.m_pSelectedLayoutItem, nullptr);
  std::vector<qx::ui::TrackedMenu> menus = qx::ui::TakeTrackedMenus();
  // Asserted, since the following line reads the first menu.
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].items.front(), u"&Edit Verify Host Profile");

  // Off any item: the pane's own menu, the selection kept.
  qx::ui::QueueMenuChoice(0);
  RECT client{};
  view_->GetClientRect(&client);
  // Near the right edge and the top of an unscrolled page, beside the title, which belongs to no
  // item.
  Click(POINT{client.right - 5, 5}, true);
  menus = qx::ui::TakeTrackedMenus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].items.front(), u"&Add Text-to-Speech");
  EXPECT_NE(doc_.m_pSelectedTest, nullptr);
}

TEST_F(DetailsTest, OnlyTheFirstTwoHundredItemsAreFramedFoundAndScrolledTo) {
  CScreenGroup* screen = Captured();
  // One item more than there are rectangles, all alike, so only their position in the list can
  // make a difference.
  for (int i = 0; i < 201; ++i) Append_text_matches(screen->Tests(), 0, 0, 4, *screen->m_pCaptured);
  Open();
  using namespace ::gridmorph;
  const RECT last = view_->ItemRect(kListTests, kDetailsRects - 1);
  // An empty rectangle would mean that the last slot was never filled, and the points derived from
  // it would be meaningless.
  ASSERT_GT(last.bottom, last.top);
  RECT client{};
  view_->GetClientRect(&client);
  // The page has to be higher than the pane, or nothing could scroll and the checks for position 0
  // would prove nothing.
  ASSERT_GT(view_->PageSize().cy, client.bottom);
  // The 201st item, right below the 200th, is not found by a click.
  const POINT below{40, last.bottom + (last.bottom - last.top) / 2};
  // Puts the point at the middle of the pane, with the 200th item right above it.
  view_->ScrollToPosition(POINT{0, below.y - client.bottom / 2});
  Paint();
  // Read back instead of assumed, because the end of the page can limit how far the view scrolled.
  const POINT scroll = view_->GetScrollPosition();
  EXPECT_EQ(view_->FindVerificationAt(POINT{below.x - scroll.x, below.y - scroll.y}), nullptr);
  // The counterpart at the same x, just inside the 200th item: it shows that the miss above is due
  // to the missing rectangle and not to a wrongly computed point.
  EXPECT_NE(view_->FindVerificationAt(POINT{below.x - scroll.x, last.top + 1 - scroll.y}), nullptr);
  // Selected elsewhere, the 201st brings no scrolling; the 200th is centred.
  view_->ScrollToPosition(POINT{0, 0});
  CVerifyScreenTestBase* item = screen->m_pTests->m_pHead;
  // From the head this takes 199 steps and ends at the last item with a rectangle; the next one is
  // the first without.
  for (int i = 0; i < kDetailsRects - 1; ++i) item = item->m_pNext;
  doc_.m_pSelectedTest = item->m_pNext;
  // With no sender named, none of the views is left out of the update, so the pane learns of a
  // selection made elsewhere.
  doc_.UpdateAllViews(nullptr);
  Paint();
  EXPECT_EQ(view_->GetScrollPosition().y, 0);
  doc_.m_pSelectedTest = item;
  doc_.UpdateAllViews(nullptr);
  Paint();
  // The expected value comes from the function tested on its own above, fed with the rectangle in
  // page coordinates.
  EXPECT_EQ(view_->GetScrollPosition().y,
            Centred_scroll_position(last.top, last.bottom, view_->PageSize().cy, client.bottom));
  // Rules out that both sides agreed merely because the position was held at 0.
  EXPECT_GT(view_->GetScrollPosition().y, 0);
}

}  // namespace
}  // namespace qx::test::gridmorph

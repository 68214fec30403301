// The captured-screen pane in the program's frame: the renderer's cells
// against the record, the band and its cell selection, clicks and the
// context menus chosen by the rule table, the region commands with their
// dialogs answered through automation, the host fields, the import
// question and the thumbnails.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "desktop/reformatdesign/initial_view.h"
#include "desktop/reformatdesign/modified_layout.h"
#include "desktop/reformatdesign/modified_view.h"
#include "desktop/reformatdesign/rule_commands.h"
#include "platform/ui/automation.h"
#include "platform/ui/menu.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;

class InitialView : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    Reset_import_question();
    ui::TakeTrackedMenus();
  }
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    frame_ = nullptr;
    app_.m_pMainWnd = nullptr;
    ui::TakeTrackedMenus();
    GridmorphTest::TearDown();
  }
  // The frame over the document, its captured-screen pane painted once.
  void Open() {
    frame_ = Open_main_frame(app_, doc_);
    ASSERT_NE(frame_, nullptr);
    pane_ = dynamic_cast<CInitialScreenView*>(frame_->m_wndMiddle.GetPane(1, 0));
    ASSERT_NE(pane_, nullptr);
    Paint();
    ASSERT_NE(View(), nullptr);
  }
  void Paint() {
    ::InvalidateRect(pane_->m_hWnd, nullptr, FALSE);
    ::UpdateWindow(pane_->m_hWnd);
  }
  // The document changed: the pane reloads at its next paint.
  void Changed() {
    ++doc_.m_nChangeCounter;
    Paint();
  }
  qx::screenview::CScreenView* View() const { return pane_->Renderer(); }
  // The client point at the middle of a cell, or at a fraction of it.
  POINT Cell(int column, int row, double fx = 0.5, double fy = 0.5) const {
    return {View()->XOfColumn(column) + static_cast<LONG>(View()->GetCellWidth() * fx),
            View()->YOfRow(row) + static_cast<LONG>(View()->GetCellHeight() * fy)};
  }
  void Mouse(UINT message, POINT point, WPARAM keys = 0) {
    ::SendMessageW(pane_->m_hWnd, message, keys, MAKELPARAM(point.x, point.y));
    Pump();
  }
  // The command a menu choice posts arrives.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // A band dragged from one point to another; the context menu it opens is
  // answered with `choice` (0: dismissed).
  void Drag(POINT from, POINT to, UINT choice = 0) {
    ui::QueueMenuChoice(choice);
    Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, to);
  }
  void Click(POINT at) {
    Mouse(WM_LBUTTONDOWN, at, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, at);
  }
  int RightClick(POINT at, UINT choice = 0) {
    ui::QueueMenuChoice(choice);
    Mouse(WM_RBUTTONDOWN, at, MK_RBUTTON);
    return static_cast<int>(pane_->LastMenu());
  }
  void Command(UINT id) { ::SendMessageW(pane_->m_hWnd, WM_COMMAND, id, 0); }
  static void Cancel(HWND window) { ui::ClickButton(window, IDCANCEL); }
  static void Ok(HWND window) { ui::ClickButton(window, IDOK); }
  int Tests() const {
    int count = 0;
    for (const CVerifyScreenTestBase* test = Current()->m_pTests ? Current()->m_pTests->m_pHead : nullptr; test;
         test = test->m_pNext)
      ++count;
    return count;
  }
  CScreenGroup* Current() const { return doc_.m_pCurrentScreen; }

  CGridmorphApp app_;
  CMainFrame* frame_ = nullptr;
  CInitialScreenView* pane_ = nullptr;
};

CapturedScreen Signon() {
  CapturedScreen screen = Screen_of({u"Sign On", u"User  . . . . ____", u"Password  . . ____", u"",
                                     u"(C) COPYRIGHT 1980, 2003."},
                                    "A\\Signon");
  for (size_t i = 0; i < screen.attributes.size(); ++i) screen.attributes[i] = i < 7 ? 0x0206 : 0x0002;
  return screen;
}

TEST_F(InitialView, TheRecordsCellsGoIntoTheRendererFittedToThePane) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  Open();
  ASSERT_EQ(View()->GetRows(), 5);
  ASSERT_EQ(View()->GetColumns(), 25);
  EXPECT_EQ(*View()->GetCharCell(1, 0), u'U');
  EXPECT_EQ(*View()->GetAttributeCell(0, 3), 0x0206u);
  EXPECT_TRUE(View()->GetFitToWindow());
  RECT client{};
  ::GetClientRect(pane_->m_hWnd, &client);
  // Fitted: every cell in the pane, and no wider cell would fit.
  EXPECT_LE(View()->GetColumns() * View()->GetCellWidth(), client.right);
  EXPECT_GT(View()->GetColumns() * (View()->GetCellWidth() + 1), client.right);
  EXPECT_EQ(View()->GetFontSize(), 12);
  EXPECT_TRUE(Boxes().empty()) << "no import question with a screen";
}

TEST_F(InitialView, TheImportQuestionIsAskedOnceARunAndYesImports) {
  Open();
  ui::QueueMessageBoxAnswer(IDNO);
  Changed();
  std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"No captured screens are available.\nWould you like to import a screen capture file?");
  Changed();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(View()->GetRows(), 25);
  EXPECT_EQ(View()->GetColumns(), 80);
}

TEST_F(InitialView, ABandOfOnePixelIsAClickThatSelectsTheItemUnderIt) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  CVerifyScreenTestBase* test = Append_text_matches(screen->Tests(), 1, 0, 4, *screen->m_pCaptured);
  Open();
  const POINT at = Cell(1, 1);
  Drag(at, {at.x + 1, at.y + 1});
  EXPECT_TRUE(pane_->Selection().Empty());
  EXPECT_EQ(doc_.m_pSelectedTest, test);
  EXPECT_TRUE(ui::TakeTrackedMenus().empty()) << "a click opens no menu";
  // Two pixels across is a band.
  Drag(Cell(0, 0, 0.1, 0.1), Cell(0, 0, 0.9, 0.9));
  EXPECT_FALSE(pane_->Selection().Empty());
  EXPECT_EQ(doc_.m_pSelectedTest, nullptr) << "a band clears the document's selection";
}

TEST_F(InitialView, ACellBelongsToTheSelectionWhenTheBandCoversHalfOfIt) {
  Add(Signon());
  doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
  Open();
  struct Case {
    POINT from, to;
    CellSelection expected;
  } cases[] = {
      // Most of columns 2-4 of rows 1-2.
      {Cell(2, 1, 0.4, 0.4), Cell(4, 2, 0.6, 0.6), {2, 1, 4, 2}},
      // Less than half of columns 2 and 5: only 3-4.
      {Cell(2, 1, 0.7, 0.2), Cell(5, 1, 0.3, 0.8), {3, 1, 4, 1}},
      // Narrower than a cell over two columns: the column of the left edge.
      {Cell(2, 3, 0.8, 0.1), Cell(3, 3, 0.2, 0.9), {2, 3, 2, 3}},
      // The same for rows: the row of the top edge.
      {Cell(6, 1, 0.1, 0.8), Cell(8, 2, 0.9, 0.2), {6, 1, 8, 1}},
  };
  for (const Case& c : cases) {
    Drag(c.from, c.to);
    const CellSelection& got = pane_->Selection();
    EXPECT_EQ(got.left, c.expected.left) << c.from.x;
    EXPECT_EQ(got.top, c.expected.top) << c.from.x;
    EXPECT_EQ(got.right, c.expected.right) << c.from.x;
    EXPECT_EQ(got.bottom, c.expected.bottom) << c.from.x;
  }
  const std::vector<ui::TrackedMenu> menus = ui::TakeTrackedMenus();
  ASSERT_EQ(menus.size(), 4u) << "each band opens the selection's menu";
  EXPECT_EQ(menus[0].items[0], u"&Copy Region");
}

TEST_F(InitialView, VerifyTextMatchesMakesOneTestARowAndCursorOneForTheWhole) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  Open();
  Drag(Cell(0, 0, 0.3, 0.3), Cell(6, 2, 0.7, 0.7), ID_VERIFY_TEXT_MATCHES);
  ASSERT_EQ(Tests(), 3);
  EXPECT_EQ(doc_.m_pSelectedTest, screen->m_pTests->m_pHead) << "only the first is selected";
  EXPECT_EQ(screen->m_pTests->m_pHead->GetRegion(25).right, 6);
  EXPECT_TRUE(pane_->Selection().Empty());
  EXPECT_EQ(doc_.m_nChangeCounter, 1);
  EXPECT_TRUE(doc_.IsModified());
  Paint();
  Drag(Cell(0, 0, 0.3, 0.3), Cell(6, 2, 0.7, 0.7), ID_VERIFY_CURSOR);
  ASSERT_EQ(Tests(), 4);
  const ReformatRect cursor = doc_.m_pSelectedTest->GetRegion(25);
  EXPECT_EQ(cursor.left, 0);
  EXPECT_EQ(cursor.bottom, 2);
  EXPECT_EQ(doc_.m_pSelectedTest->GetType(), kTestCursor);
}

TEST_F(InitialView, CopyRegionsGoToTheFirstFreeRowsOrRowZero) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  doc_.m_dwDefaultRows = 4;
  Open();
  ui::OnDialog(ui::ByTemplate(IDD_COPY_ATTRIBUTES), Ok);
  Drag(Cell(0, 1, 0.3, 0.3), Cell(3, 2, 0.7, 0.7), ID_COPY_REGION);
  ASSERT_NE(screen->m_pModifications, nullptr) << "a layout of the document's default size";
  EXPECT_EQ(screen->m_pModifications->m_wRows, 4);
  auto* first = static_cast<CReformatActionCopyRegion*>(screen->m_pModifications->m_items.m_pHead);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRegion().top, 0);
  EXPECT_EQ(first->GetRegion().left, 0);
  EXPECT_EQ(first->GetSourceRegion().top, 1);
  EXPECT_EQ(doc_.m_pSelectedLayoutItem, first);
  Paint();
  // Three rows do not fit below the first two: row 0 again.
  ui::OnDialog(ui::ByTemplate(IDD_COPY_ATTRIBUTES), Ok);
  Drag(Cell(5, 0, 0.3, 0.3), Cell(8, 2, 0.7, 0.7), ID_COPY_REGION);
  ASSERT_NE(first->m_pNext, nullptr);
  EXPECT_EQ(first->m_pNext->GetRegion().top, 0);
}

// A copy region wider than the modified screen is cut on the device: the
// person is told so when it is made (it once was cut without a word).
TEST_F(InitialView, ACopyRegionWiderThanTheModifiedScreenIsSaidToBeCut) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  doc_.m_dwDefaultColumns = 20;
  Open();
  for (const int last : {19, 24}) {
    SCOPED_TRACE(last);
    Boxes();
    ui::OnDialog(ui::ByTemplate(IDD_COPY_ATTRIBUTES), Ok);
    Drag(Cell(0, 4, 0.3, 0.3), Cell(last, 4, 0.7, 0.7), ID_COPY_REGION);
    Paint();
    const std::vector<std::u16string> told = Boxes();
    if (last < 20) {
      EXPECT_TRUE(told.empty());
    } else {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0], u"The copy region takes 25 columns from column 1, but the modified screen has 20 columns: only "
                         u"its first 20 show on the device.\n\nMark fewer cells, or widen the screen with Screen Size.");
    }
  }
  EXPECT_EQ(screen->m_pModifications->m_wColumns, 20);
}

TEST_F(InitialView, CancelledCopyAttributesLeaveNothingAndKeepTheSelection) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  Open();
  bool shown = false;
  ui::OnDialog(ui::ByTemplate(IDD_COPY_ATTRIBUTES), [&](HWND window) {
    shown = true;
    Cancel(window);
  });
  Drag(Cell(0, 1, 0.3, 0.3), Cell(3, 2, 0.7, 0.7), ID_COPY_REGION);
  EXPECT_TRUE(shown);
  EXPECT_EQ(screen->m_pModifications, nullptr) << "not even the layout it made";
  EXPECT_FALSE(pane_->Selection().Empty());
  EXPECT_EQ(doc_.m_nChangeCounter, 0);
}

TEST_F(InitialView, AFieldRunsOnToTheNextRowButNeverPastTheScreen) {
  CapturedScreen record = Screen_of(std::vector<std::u16string>(3, std::u16string(80, u'.')), "F");
  record.fields.push_back({0, 70, 100, {}, 0});  // 10 cells of row 0, 80 of row 1, 10 of row 2
  record.fields.push_back({2, 75, 300, {}, 3});  // runs past the screen's last cell
  CScreenGroup* screen = Add(record);
  doc_.m_pCurrentScreen = screen;
  Open();
  const CapturedField* first = &screen->m_pCaptured->fields[0];
  const CapturedField* second = &screen->m_pCaptured->fields[1];
  struct Case {
    int column, row;
    const CapturedField* expected;
  } cases[] = {{69, 0, nullptr}, {70, 0, first}, {79, 0, first}, {0, 1, first}, {79, 1, first},
               {9, 2, first},    {10, 2, nullptr}, {75, 2, second}, {79, 2, second}};
  for (const Case& c : cases) {
    const POINT at = Cell(c.column, c.row);
    EXPECT_EQ(pane_->FindHostFieldAt(at.x, at.y), c.expected) << c.column << "," << c.row;
  }
  // The field's menu: Verify Field once; no initial value for a kind 3 field.
  EXPECT_EQ(RightClick(Cell(0, 1), ID_VERIFY_FIELD), IDR_INITIAL_FIELD);
  ASSERT_EQ(Tests(), 1);
  EXPECT_EQ(doc_.m_pSelectedTest->GetType(), kTestField);
  EXPECT_EQ(pane_->RememberedField(), nullptr);
  // The second field, whose end lies past the screen.
  doc_.ClearSelection();
  EXPECT_EQ(RightClick(Cell(77, 2)), IDR_INITIAL_FIELD);
  EXPECT_EQ(pane_->RememberedField(), second);
}

TEST_F(InitialView, TheMenuRulesPickTheMenuOfWhatLiesUnderThePointer) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  CVerifyScreenTestBase* test = Append_text_matches(screen->Tests(), 0, 0, 4, *screen->m_pCaptured);
  CScreenModifications* layout = screen->Layout(10, 40, 0);
  CReformatActionBase* copy = Add_copy_region(layout, 2, 0, 0, 0, 1, 5, 0, 0, 0);
  CReformatActionBase* value = Add_field_value_item(layout, 1, 14, 4, "x");
  CSupportActionBase* speech = Append_tts_copy_action(screen->SupportActions(), 4, 0, 9, "", "");
  Open();
  struct Case {
    POINT at;
    int menu;
    const void* selected;
  } cases[] = {
      {Cell(20, 3), IDR_INITIAL_BLANK, nullptr},
      {Cell(1, 0), IDR_INITIAL_VERIFY, test},
      {Cell(1, 2), IDR_MODIFIED_COPY_ACTION, copy},
      {Cell(3, 4), IDR_SUPPORT_TTS_COPY, speech},
  };
  for (const Case& c : cases) {
    doc_.ClearSelection();
    EXPECT_EQ(RightClick(c.at), c.menu) << c.at.x;
    const void* selected = doc_.m_pSelectedTest ? static_cast<const void*>(doc_.m_pSelectedTest)
                           : doc_.m_pSelectedLayoutItem ? static_cast<const void*>(doc_.m_pSelectedLayoutItem)
                                                        : static_cast<const void*>(doc_.m_pSelectedSupport);
    EXPECT_EQ(selected, c.selected) << c.at.x;
  }
  // The selected field value's own region gives its menu.
  doc_.ClearSelection();
  doc_.m_pSelectedLayoutItem = value;
  EXPECT_EQ(RightClick(Cell(15, 1)), IDR_FIELD_VALUE_ACTION);
  // A double click acts as a right click.
  ui::QueueMenuChoice(0);
  Mouse(WM_LBUTTONDBLCLK, Cell(20, 3));
  EXPECT_EQ(static_cast<int>(pane_->LastMenu()), IDR_INITIAL_BLANK);
}

TEST_F(InitialView, TextDifferentOverOneRowIsEditedFirstAndCancelTakesItBack) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  Open();
  ui::OnDialog(ui::ByTemplate(IDD_VERIFY_TEXT_DIFFERENT), Cancel);
  Drag(Cell(0, 0, 0.3, 0.3), Cell(6, 0, 0.7, 0.7), ID_VERIFY_TEXT_DIFFERENT);
  EXPECT_EQ(Tests(), 0);
  EXPECT_FALSE(pane_->Selection().Empty());
  ui::OnDialog(ui::ByTemplate(IDD_VERIFY_TEXT_DIFFERENT), [](HWND window) {
    EXPECT_EQ(ui::ControlText(window, IDC_DIFFERENT_TEXT), u"Sign On");
    ui::SetControlText(window, IDC_DIFFERENT_TEXT, u"Sign Off  ");
    ui::ClickButton(window, IDOK);
  });
  Command(ID_VERIFY_TEXT_DIFFERENT);
  ASSERT_EQ(Tests(), 1);
  EXPECT_EQ(static_cast<CVerifyScreenTestTextDifferent*>(doc_.m_pSelectedTest)->GetText(), std::u16string(u"Sign Off"));
}

TEST_F(InitialView, ThumbnailsAreFittedToTheFirstScreensSize) {
  Add(Signon());
  Add(Screen_of({u"A much wider screen than the first one is", u"2", u"3", u"4", u"5", u"6", u"7"}, "B"));
  doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
  Open();
  frame_->m_bThumbnailsBuilt = false;
  Changed();
  EXPECT_TRUE(frame_->m_bThumbnailsBuilt);
  HIMAGELIST list = frame_->TreePane()->m_hThumbnails;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 3) << "the collection image and one a screen";
  // At the small thumbnails' font size (3), the first screen's 25 columns.
  int width = 0, height = 0;
  ImageList_GetIconSize(list, &width, &height);
  EXPECT_GT(width, 0);
  EXPECT_EQ(width % 25, 0);
  EXPECT_LT(width, 25 * 8) << "not fitted to the pane";
  EXPECT_EQ(doc_.m_pFirstScreen->m_nThumbnail, 1u);
  EXPECT_EQ(doc_.m_pFirstScreen->m_pNext->m_nThumbnail, 2u);
  // The pane shows the current screen again after the pass.
  EXPECT_EQ(View()->GetColumns(), 25);
  EXPECT_EQ(View()->GetFontSize(), 12);
}

// Screens of a collection with the current one first: its own rows, a
// screen whose layout has a line at row 0, one without a layout, one of a
// collection below it and one of another collection.
class CopyToCollection : public InitialView {
 protected:
  void Make() {
    CapturedScreen one = Screen_of({u"Sales order", u"Total: 420", u"City: Oslo", u"F3=Exit"}, "Sales\\One");
    // A control cell inside the copied text: left out of it, as everywhere
    // the designer takes text from a captured screen.
    one.characters[1 * one.columns + 6] = 0;
    current_ = Add(one);
    two_ = Add(Screen_of({u"Second"}, "Sales\\Two"));
    header_ = Add_text_item(two_->Layout(10, 40, 0), 0, 0, false, "Header", 7, 0);
    three_ = Add(Screen_of({u"Third"}, "Sales\\Three"));
    below_ = Add(Screen_of({u"Fourth"}, "Sales\\Old\\Four"));
    other_ = Add(Screen_of({u"Fifth"}, "Stock\\Five"));
    doc_.m_pCurrentScreen = current_;
    doc_.m_dwDefaultRows = 12;
    doc_.m_dwDefaultColumns = 50;
    doc_.PushUndoState(true);  // the loaded state
    Open();
  }
  // Rows 1-2, columns 0-9 marked and copied; the dialog answered by `answer`.
  void CopyRows(const std::function<void(HWND)>& answer) {
    ui::OnDialog(ui::ByTemplate(IDD_COPY_ATTRIBUTES), answer);
    Drag(Cell(0, 1, 0.3, 0.3), Cell(9, 2, 0.7, 0.7), ID_COPY_REGION);
  }
  static std::vector<std::string> Texts(const CScreenGroup* screen) {
    std::vector<std::string> texts;
    if (!screen->m_pModifications) return texts;
    for (const CReformatActionBase* item = screen->m_pModifications->m_items.m_pHead; item; item = item->m_pNext) {
      if (item->GetType() != kActionText) continue;
      const auto* text = static_cast<const CReformatActionText*>(item);
      texts.push_back(std::to_string(text->m_nRow) + "," + std::to_string(text->m_nColumn) + " " + text->m_szText);
    }
    return texts;
  }

  CScreenGroup* current_ = nullptr;
  CScreenGroup* two_ = nullptr;
  CScreenGroup* three_ = nullptr;
  CScreenGroup* below_ = nullptr;
  CScreenGroup* other_ = nullptr;
  CReformatActionText* header_ = nullptr;
};

TEST_F(CopyToCollection, EveryOtherScreenOfTheCollectionGetsTheRowsAsTextsInOneStep) {
  Make();
  CopyRows([](HWND window) {
    ui::ClickButton(window, IDC_CUSTOM_ATTRIBUTES);
    ui::ClickButton(window, IDC_CURSOR_ONLY);
    ui::ClickButton(window, IDC_APPLY_COLLECTION);
    Ok(window);
  });
  ASSERT_NE(current_->m_pModifications, nullptr);
  auto* copy = static_cast<CReformatActionCopyRegion*>(current_->m_pModifications->m_items.m_pHead);
  ASSERT_EQ(copy->GetType(), kActionCopyRegion);
  EXPECT_EQ(copy->m_bCursorOnly, 1);
  EXPECT_EQ(doc_.m_pSelectedLayoutItem, copy);
  EXPECT_TRUE(Texts(current_).empty()) << "the screen itself has the copy region";
  // Each at its own first free rows, at column 0.
  EXPECT_EQ(Texts(two_), (std::vector<std::string>{"0,0 Header", "1,0 Total:420", "2,0 City: Oslo"}));
  ASSERT_NE(three_->m_pModifications, nullptr) << "a layout of the document's defaults";
  EXPECT_EQ(three_->m_pModifications->m_wRows, 12);
  EXPECT_EQ(three_->m_pModifications->m_wColumns, 50);
  EXPECT_EQ(Texts(three_), (std::vector<std::string>{"0,0 Total:420", "1,0 City: Oslo"}));
  for (const CReformatActionBase* item = three_->m_pModifications->m_items.m_pHead; item; item = item->m_pNext) {
    const auto* text = static_cast<const CReformatActionText*>(item);
    EXPECT_EQ(text->m_dwAttribute, copy->m_dwRestyleAttribute) << "the chosen attribute";
    EXPECT_EQ(text->m_bCursorOnly, 1);
  }
  EXPECT_EQ(below_->m_pModifications, nullptr) << "a collection below is another collection";
  EXPECT_EQ(other_->m_pModifications, nullptr);
  EXPECT_EQ(doc_.m_nChangeCounter, 1);

  // One undo step takes all of it back, and redo brings all of it again.
  doc_.Undo();
  EXPECT_EQ(doc_.ScreenAt(0)->m_pModifications, nullptr);
  EXPECT_EQ(Texts(doc_.ScreenAt(1)), std::vector<std::string>{"0,0 Header"});
  EXPECT_EQ(doc_.ScreenAt(2)->m_pModifications, nullptr);
  doc_.Redo();
  EXPECT_EQ(Texts(doc_.ScreenAt(1)), (std::vector<std::string>{"0,0 Header", "1,0 Total:420", "2,0 City: Oslo"}));
  EXPECT_EQ(Texts(doc_.ScreenAt(2)), (std::vector<std::string>{"0,0 Total:420", "1,0 City: Oslo"}));
}

TEST_F(CopyToCollection, WithoutTheOptionOnlyTheScreenItselfChanges) {
  Make();
  CopyRows(Ok);
  ASSERT_NE(current_->m_pModifications, nullptr);
  EXPECT_EQ(Texts(two_), std::vector<std::string>{"0,0 Header"});
  EXPECT_EQ(three_->m_pModifications, nullptr);
}

// Screens without a collection make up the main collection together.
TEST_F(InitialView, ScreensWithoutACollectionShareTheOption) {
  CScreenGroup* one = Add(Screen_of({u"Alpha", u"Beta"}, "One"));
  CScreenGroup* two = Add(Screen_of({u"Gamma"}, "Two"));
  CScreenGroup* three = Add(Screen_of({u"Delta"}, "Sales\\Three"));
  doc_.m_pCurrentScreen = one;
  Open();
  ui::OnDialog(ui::ByTemplate(IDD_COPY_ATTRIBUTES), [](HWND window) {
    ui::ClickButton(window, IDC_APPLY_COLLECTION);
    Ok(window);
  });
  Drag(Cell(0, 1, 0.3, 0.3), Cell(3, 1, 0.7, 0.7), ID_COPY_REGION);
  ASSERT_NE(two->m_pModifications, nullptr);
  const auto* text = static_cast<const CReformatActionText*>(two->m_pModifications->m_items.m_pHead);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->m_szText, "Beta");
  EXPECT_EQ(three->m_pModifications, nullptr);
}

// The texts the option copied are the ones a later move of the copy region
// in the modified pane offers to move along.
TEST_F(CopyToCollection, TheCopiedTextsFollowTheCopyRegionWhenItIsMoved) {
  Make();
  CopyRows([](HWND window) {
    ui::ClickButton(window, IDC_APPLY_COLLECTION);
    Ok(window);
  });
  ASSERT_EQ(Texts(three_).size(), 2u);
  CModifiedScreenView* modified = nullptr;
  for (POSITION at = doc_.GetFirstViewPosition(); at;)
    if (auto* view = dynamic_cast<CModifiedScreenView*>(doc_.GetNextView(at))) modified = view;
  ASSERT_NE(modified, nullptr);
  modified->Invalidate(FALSE);
  modified->UpdateWindow();
  Pump();
  const ::gridmorph::PaneGrid grid = modified->Grid();
  // The copy region sits at row 0, column 0: dragged 3 rows down, 2 right.
  const POINT from{grid.XOfColumn(0) + grid.cellWidth / 2, grid.YOfRow(0) + grid.cellHeight / 2};
  const POINT to{from.x + 2 * grid.cellWidth, from.y + 3 * grid.cellHeight};
  ui::QueueMessageBoxAnswer(IDYES);
  for (auto [message, at, keys] : {std::tuple{WM_MOUSEMOVE, from, 0}, std::tuple{WM_LBUTTONDOWN, from, MK_LBUTTON},
                                   std::tuple{WM_MOUSEMOVE, to, MK_LBUTTON}, std::tuple{WM_LBUTTONUP, to, 0}}) {
    ::SendMessageW(modified->m_hWnd, message, static_cast<WPARAM>(keys), MAKELPARAM(at.x, at.y));
    Pump();
  }
  const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "the question of the copy region's texts";
  EXPECT_EQ(boxes[0].caption, u"\"Total:420\"...");
  EXPECT_EQ(Texts(two_), (std::vector<std::string>{"0,0 Header", "3,2 Total:420", "4,2 City: Oslo"}));
  EXPECT_EQ(Texts(three_), (std::vector<std::string>{"3,2 Total:420", "4,2 City: Oslo"}));
}

// Text-to-speech copy over three rows: one action a row, over the marked
// columns, each with both settings texts; one undo step.
TEST_F(InitialView, TextToSpeechCopyMakesOneActionARowWithTheSettings) {
  CScreenGroup* screen = Add(Signon());
  doc_.m_pCurrentScreen = screen;
  doc_.PushUndoState(true);
  Open();
  ui::OnDialog(ui::ByTemplate(IDD_TEXT_TO_SPEECH_COPY), Cancel);
  Drag(Cell(2, 0, 0.3, 0.3), Cell(9, 2, 0.7, 0.7), ID_TTS_COPY);
  EXPECT_TRUE(screen->m_pSupport == nullptr || screen->m_pSupport->m_pHead == nullptr) << "cancelled";
  EXPECT_FALSE(pane_->Selection().Empty()) << "the marked cells stay";
  EXPECT_EQ(doc_.m_nChangeCounter, 0);

  ui::OnDialog(ui::ByTemplate(IDD_TEXT_TO_SPEECH_COPY), [](HWND window) {
    ui::SetControlText(window, IDC_TTS_SETTINGS, u"rate=5");
    ui::SetControlText(window, IDC_TTS_TEMPORARY, u"volume=80");
    Ok(window);
  });
  Command(ID_TTS_COPY);
  ASSERT_NE(screen->m_pSupport, nullptr);
  std::vector<std::string> actions;
  for (const CSupportActionBase* action = screen->m_pSupport->m_pHead; action; action = action->m_pNext) {
    ASSERT_EQ(action->GetType(), kSupportTtsCopy);
    const auto* copy = static_cast<const CSupportActionTextToSpeech_Copy*>(action);
    actions.push_back(std::to_string(copy->GetRow()) + "," + std::to_string(copy->GetColumn()) + "+" +
                      std::to_string(copy->GetLength()) + " " + copy->GetSettings() + " " +
                      copy->GetTemporarySettings());
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"0,2+8 rate=5 volume=80", "1,2+8 rate=5 volume=80",
                                               "2,2+8 rate=5 volume=80"}));
  EXPECT_EQ(doc_.m_pSelectedSupport, screen->m_pSupport->m_pHead) << "the first is selected";
  EXPECT_EQ(doc_.m_pSelectedTest, nullptr);
  EXPECT_TRUE(pane_->Selection().Empty());
  EXPECT_EQ(doc_.m_nChangeCounter, 1);
  // Each action frames its own row: a click on the third row's cells
  // selects the third.
  Paint();
  Click(Cell(5, 2));
  EXPECT_EQ(doc_.m_pSelectedSupport, screen->m_pSupport->m_pTail);
  doc_.Undo();
  const CScreenGroup* before = doc_.ScreenAt(0);
  EXPECT_TRUE(before->m_pSupport == nullptr || before->m_pSupport->m_pHead == nullptr) << "one step";
}

// Cells marked by keys: Edit > Mark Cells gives the pane the keys and
// marks the top left cell, the arrows move it, Shift+arrows stretch it,
// the marked cells are shown reversed, Return opens their menu and its
// choice makes the rule; Escape unmarks. Without marking, the arrows still
// step through the screens.
TEST_F(InitialView, CellsMarkedByKeysAreShownReversedAndBecomeRules) {
  CScreenGroup* screen = Add(Signon());
  Add(Screen_of({u"Main Menu"}, "A\\Main"));
  doc_.m_pCurrentScreen = screen;
  Open();
  // The keys as a person's: the frame's accelerators get their turn.
  const auto type = [&](std::vector<BYTE> held, BYTE key) {
    ui::TypeKeyWith(held, key);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (app_.PreTranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Paint();
  };
  const auto pixel = [&](int column, int row) {
    HDC dc = ::GetDC(pane_->m_hWnd);
    const POINT at = Cell(column, row);
    const COLORREF colour = GetPixel(dc, at.x, at.y - 2);
    ::ReleaseDC(pane_->m_hWnd, dc);
    return colour;
  };
  const COLORREF plain = pixel(3, 1);
  ::SendMessageW(frame_->m_hWnd, WM_COMMAND, ID_MARK_CELLS, 0);
  Paint();
  ASSERT_TRUE(pane_->Marking());
  EXPECT_EQ(::GetFocus(), pane_->m_hWnd);
  EXPECT_EQ(pane_->Selection().left, 0);
  EXPECT_EQ(pane_->Selection().right, 0);
  type({}, VK_DOWN);
  for (int i = 0; i < 2; ++i) type({}, VK_RIGHT);
  for (int i = 0; i < 4; ++i) type({VK_SHIFT}, VK_RIGHT);
  EXPECT_EQ(doc_.m_pCurrentScreen, screen) << "the arrows were the marking's";
  const CellSelection marked = pane_->Selection();
  EXPECT_EQ(std::make_tuple(marked.left, marked.top, marked.right, marked.bottom), std::make_tuple(2, 1, 6, 1));
  EXPECT_EQ(pixel(3, 1), RGB(255, 255, 255) - plain) << "shown reversed";
  EXPECT_EQ(pixel(3, 2), plain);
  // Drawn again, the marking stays as it is.
  Paint();
  EXPECT_EQ(pixel(3, 1), RGB(255, 255, 255) - plain);

  ui::QueueMenuChoice(ID_VERIFY_TEXT_MATCHES);
  type({}, VK_RETURN);
  EXPECT_EQ(pane_->LastMenu(), static_cast<UINT>(IDR_INITIAL_RECT));
  ASSERT_EQ(Tests(), 1);
  const ReformatRect region = screen->m_pTests->m_pHead->GetRegion(25);
  EXPECT_EQ(std::make_tuple(region.left, region.top, region.right), std::make_tuple(2, 1, 6));
  EXPECT_FALSE(pane_->Marking());
  EXPECT_TRUE(pane_->Selection().Empty());
  EXPECT_EQ(pixel(3, 1), plain);

  // Shift+arrows start a marking by themselves; Escape leaves it.
  ::SetFocus(pane_->m_hWnd);
  type({VK_SHIFT}, VK_RIGHT);
  EXPECT_TRUE(pane_->Marking());
  EXPECT_EQ(pane_->Selection().right, 1);
  type({}, VK_ESCAPE);
  EXPECT_FALSE(pane_->Marking());
  EXPECT_TRUE(pane_->Selection().Empty());
  EXPECT_EQ(Tests(), 1);
  // (The screen holds a test and nothing to do: the question is answered.)
  qx::ui::QueueMessageBoxAnswer(IDYES);
  type({}, VK_RIGHT);
  EXPECT_NE(doc_.m_pCurrentScreen, screen) << "unmarked, Right is the next screen";
}

TEST(CollectionImage, AWhiteImageWithABarAcrossAndOneDown) {
  HBITMAP image = Make_collection_image(20, 10);
  ASSERT_NE(image, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  for (int y : {4, 5, 6}) EXPECT_EQ(GetPixel(dc, 0, y), RGB(0, 0, 0)) << y;
  EXPECT_EQ(GetPixel(dc, 0, 7), RGB(255, 255, 255));
  for (int x : {9, 10, 11}) EXPECT_EQ(GetPixel(dc, x, 9), RGB(0, 0, 0)) << x;
  EXPECT_EQ(GetPixel(dc, 12, 9), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 10, 2), RGB(255, 255, 255)) << "the bar down starts at the middle";
  SelectObject(dc, old);
  // A copy to another size is cut off or padded with white.
  HBITMAP copy = Copy_thumbnail_bitmap(image, 30, 5);
  old = SelectObject(dc, copy);
  EXPECT_EQ(GetPixel(dc, 0, 4), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 25, 4), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteObject(copy);
  DeleteObject(image);
  DeleteDC(dc);
}

}  // namespace
}  // namespace qx::test::gridmorph

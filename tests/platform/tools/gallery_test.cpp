// The control gallery driven as a person drives it, and its picture at
// desktop size against the golden one (QX_UPDATE_GOLDEN=1 takes it again:
// see tests/fixtures/gallery/README.md).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/tools/qxgallery/gallery.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/desktop_test.h"
#include "tests/support/golden.h"

namespace {

using namespace qx::gallery;

// The window's picture against tests/fixtures/gallery/NAME_1024x768.png
// (QX_UPDATE_GOLDEN takes it again; QX_SNAPSHOT_DIR keeps it as NAME.png).
void ExpectGolden(HWND window, const std::string& name) {
  qx::gdi::Image shown;
  // An ASSERT leaves just this helper, so when the capture fails nothing is compared or written
  // and the calling test goes on, marked as failed.
  ASSERT_TRUE(qx::gdi::CaptureWholeWindow(window, shown));
  qx::test::ExpectGoldenPicture(shown, QX_SOURCE_DIR "/tests/fixtures/gallery/" + name + "_1024x768.png");
  // A mismatch found by the comparison does not return from here, so the picture is kept also when
  // it differs from the golden one. With the variable unset nothing is written.
  if (const char* keep = std::getenv("QX_SNAPSHOT_DIR")) qx::gdi::WritePng(shown, std::string(keep) + "/" + name + ".png");
}

// Fixture that opens a fresh gallery for each test on a headless display. Keys go in through Type,
// other waiting work through Pump, and results are read back from the status control and the
// focus.
class GalleryTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // As the program runs it: a desktop program, its window framed.
    desktop_ = std::make_unique<qx::test::DesktopWorld>();
    // The screen must have its size before the gallery opens on it: the golden files carry
    // 1024x768 in their names.
    qx::display::Use(qx::display::MakeHeadless(1024, 768));
    gallery_ = OpenGallery();
    ASSERT_NE(gallery_, nullptr);
    SetActiveWindow(gallery_);
    Pump();
  }
  void TearDown() override {
    // The Exit test has already destroyed the window by now, hence the check. The window goes
    // before the desktop world it was opened in.
    if (IsWindow(gallery_)) DestroyWindow(gallery_);
    desktop_.reset();
    UiTest::TearDown();
  }
  void Pump() { HandleWaiting(gallery_); }
  // Presses key while the keys in held are down. Each message is offered to GalleryMessage, which
  // is how Tab, Alt letters and accelerators get their meaning here.
  void Type(std::vector<BYTE> held, BYTE key) {
    qx::test::TypeKey(held, key, [&](MSG& msg) { return GalleryMessage(gallery_, msg); });
  }
  std::u16string Status() { return qx::ui::ControlText(gallery_, kStatus); }
  // Gives 0 when no window has the focus, so a lost focus shows as a wrong id in a comparison.
  int Focused() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
  std::unique_ptr<qx::test::DesktopWorld> desktop_;
  HWND gallery_ = nullptr;
};

TEST_F(GalleryTest, TabWalksTheStopsInOrderPastTheDisabledOnes) {
  // The walk starts with the focus as SetUp left it, before a key is typed: that one plus 17 Tabs
  // makes the 18 stops expected below, ending at IDCANCEL without coming round to kPush.
  std::vector<int> seen{Focused()};
  for (int i = 0; i < 17; ++i) {
    Type({}, VK_TAB);
    seen.push_back(Focused());
  }
  EXPECT_EQ(seen, (std::vector<int>{kPush, kDefault, kPicturePush, kCheck, kThreeState, kRed, kName, kPassword,
                                    kReadOnly, kNotes, kFruit, kSize, kColour, kScroll, kTable, kSheet, kMessage,
                                    IDCANCEL}));
}

TEST_F(GalleryTest, KeysAPersonPresses) {
  // One row: key strokes typed in order, each a list of held keys and the key itself, then the
  // status text and the focused control expected after the last stroke.
  struct Case {
    const char* name;
    std::vector<std::pair<std::vector<BYTE>, BYTE>> keys;
    std::u16string status;
    int focus;
  } cases[] = {
      {"Alt+C clears the check box", {{{VK_MENU}, 'C'}}, u"Unchecked", kCheck},
      {"Enter in an edit presses the default", {{{VK_MENU}, 'N'}, {{}, VK_RETURN}}, u"Default pushed", kName},
      {"Enter on a focused push button presses it", {{{}, VK_RETURN}}, u"Pushed", kPush},
      {"Ctrl+O is the Open accelerator", {{{VK_CONTROL}, 'O'}}, u"Open chosen", kPush},
      {"F6 opens the sheet, which nobody answers here", {{{}, VK_F6}}, u"Sheet: cancelled", kPush},
      {"the letter alone outside an edit", {{{}, 'P'}}, u"Pushed", kPush},
      {"typing in a drop-down list chooses", {{{VK_MENU}, 'S'}, {{}, 'L'}}, u"Size: Large", kSize},
  };
  for (const Case& c : cases) {
    // Each row starts from the same state. Several rows expect the same "Pushed", so an old status
    // could pass for a new one, and Alt+C gives "Unchecked" only from a checked box.
    SetDlgItemTextW(gallery_, kStatus, u"Ready");
    SetFocus(GetDlgItem(gallery_, kPush));
    CheckDlgButton(gallery_, kCheck, BST_CHECKED);
    // In the Alt+N row the first stroke moves the focus to kName; Return then presses the default
    // button while the focus stays in the edit.
    for (const auto& [held, key] : c.keys) Type(held, key);
    EXPECT_EQ(Status(), c.status) << c.name;
    EXPECT_EQ(Focused(), c.focus) << c.name;
  }
}

TEST_F(GalleryTest, MenuChoicesFollowTheUpdateHandler) {
  EXPECT_TRUE(qx::ui::ChooseMenu(gallery_, {u"&File", u"&Recent", u"&1 gallery.txt"}));
  // The choice only queues its command; the status changes once the queue is handled.
  Pump();
  EXPECT_EQ(Status(), u"Recent file chosen");
  EXPECT_FALSE(qx::ui::ChooseMenu(gallery_, {u"&View", u"&Greyed item"}));
  // CheckDlgButton sets the mark without a click notification. The same Exit path is then refused
  // and later accepted, so the state of the box is what decides.
  CheckDlgButton(gallery_, kCheck, BST_UNCHECKED);
  EXPECT_FALSE(qx::ui::ChooseMenu(gallery_, {u"&File", u"E&xit"})) << "greyed while the box is clear";
  CheckDlgButton(gallery_, kCheck, BST_CHECKED);
  EXPECT_TRUE(qx::ui::ChooseMenu(gallery_, {u"&File", u"E&xit"}));
  // Handling the queued Exit command destroys the window, so gallery_ is a dead handle from here
  // on.
  Pump();
  EXPECT_FALSE(IsWindow(gallery_));
}

TEST_F(GalleryTest, TheMouseOnThePersonsRoad) {
  // The box starts checked, so a single click clears it.
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kCheck));
  Pump();
  EXPECT_EQ(Status(), u"Unchecked");
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kPush));
  Pump();
  EXPECT_EQ(Status(), u"Pushed");
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kDisabledPush));
  Pump();
  // The text is still the one from the click on kPush; a click that got through would have had to
  // change it to be seen.
  EXPECT_EQ(Status(), u"Pushed") << "a disabled button takes no click";
  // Queued before the right click, because the menu opens while that click is being handled and
  // this single thread could not answer it then.
  qx::ui::QueueMenuChoice(kOpen);
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kEtched), true);
  Pump();
  EXPECT_EQ(Status(), u"Open chosen") << "the context menu of the right button";
}

TEST_F(GalleryTest, LooksAsTheGoldenPictureShows) {
  Pump();
  ExpectGolden(gallery_, "gallery");
}

// The common controls window, driven as a person drives it.
class CommonControlsTest : public GalleryTest {
 protected:
  void SetUp() override {
    GalleryTest::SetUp();
    // F7 opens the second window. It is looked up by caption alone, with no class given, so the
    // caption must match exactly.
    Type({}, VK_F7);
    common_ = FindWindowW(nullptr, u"Common controls");
    ASSERT_NE(common_, nullptr);
    Pump();
  }
  // Pane 0 tells the last action, pane 1 the copies and pane 2 the zoom. The tab at the start of
  // the latter two centres their text in a status bar.
  std::u16string CommonStatus(int part = 0) { return qx::ui::StatusPaneText(GetDlgItem(common_, kCommonStatus), part); }
  HWND common_ = nullptr;
};

TEST_F(CommonControlsTest, EachControlAnswersAPerson) {
  HWND toolbar = GetDlgItem(common_, kToolbar);
  EXPECT_TRUE(qx::ui::ClickToolbarButton(toolbar, kToolCopy));
  EXPECT_EQ(CommonStatus(), u"Toolbar: Copy");
  EXPECT_FALSE(qx::ui::ClickToolbarButton(toolbar, kToolSave)) << "disabled";
  EXPECT_TRUE(qx::ui::ClickToolbarButton(toolbar, kToolBold));
  // Equality, not a bit test: TBSTATE_CHECKED must be gone while the button stays enabled.
  EXPECT_EQ(qx::ui::ToolbarButtonState(toolbar, kToolBold), TBSTATE_ENABLED);  // unchecked by the click

  HWND tree = GetDlgItem(common_, kTree);
  ASSERT_TRUE(qx::ui::SelectTreePath(tree, u"Resources\\Sounds\\BEEP"));
  EXPECT_EQ(CommonStatus(), u"Selected BEEP");
  // The help pane follows the selection: a bold title twice the body's size.
  const auto help = qx::ui::RichEditRuns(GetDlgItem(common_, kHelpPane));
  ASSERT_EQ(help.size(), 5u);
  EXPECT_EQ(help[0].text, u"BEEP\r");
  EXPECT_TRUE(help[0].bold);
  EXPECT_EQ(help[0].twips, 2 * help[1].twips);
  EXPECT_TRUE(help[2].italic);
  EXPECT_EQ(help[3].startIndent, 300);
  EXPECT_EQ(help[3].face, u"Tahoma");
  HTREEITEM beep = qx::ui::TreeItemByPath(tree, u"Resources\\Sounds\\BEEP");
  ASSERT_TRUE(qx::ui::EditTreeLabel(tree, beep, u"CHIME"));
  EXPECT_EQ(CommonStatus(), u"Renamed to CHIME");
  EXPECT_NE(qx::ui::TreeItemByPath(tree, u"Resources\\Sounds\\CHIME"), nullptr);
  // The edit itself succeeds, but the new text is refused, so the item must still be found under
  // CHIME afterwards.
  ASSERT_TRUE(qx::ui::EditTreeLabel(tree, qx::ui::TreeItemByPath(tree, u"Resources\\Sounds\\CHIME"), u""));
  EXPECT_EQ(CommonStatus(), u"An empty name is refused");
  EXPECT_NE(qx::ui::TreeItemByPath(tree, u"Resources\\Sounds\\CHIME"), nullptr);

  // Two steps end at 5, so the position starts at 3. The edit beside it and status pane 1 must
  // show the same number.
  EXPECT_EQ(qx::ui::Spin(GetDlgItem(common_, kSpin), 2), 5);
  EXPECT_EQ(qx::ui::ControlText(common_, kSpinEdit), u"5");
  EXPECT_EQ(CommonStatus(1), u"\tCopies 5");
  EXPECT_EQ(qx::ui::Slide(GetDlgItem(common_, kSlider), 6), 6);
  EXPECT_EQ(CommonStatus(2), u"\tZoom 6");
}

TEST_F(CommonControlsTest, LooksAsTheGoldenPictureShows) {
  Pump();
  ExpectGolden(common_, "common");
}

}  // namespace

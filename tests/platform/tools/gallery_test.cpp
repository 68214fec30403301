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

namespace {

using namespace qx::gallery;

class GalleryTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // As the program runs it: a desktop program, its window framed.
    desktop_ = std::make_unique<qx::test::DesktopWorld>();
    qx::display::Use(qx::display::MakeHeadless(1024, 768));
    gallery_ = OpenGallery();
    ASSERT_NE(gallery_, nullptr);
    SetActiveWindow(gallery_);
    Pump();
  }
  void TearDown() override {
    if (IsWindow(gallery_)) DestroyWindow(gallery_);
    desktop_.reset();
    UiTest::TearDown();
  }
  void Pump() { HandleWaiting(gallery_); }
  void Type(std::vector<BYTE> held, BYTE key) {
    qx::test::TypeKey(held, key, [&](MSG& msg) { return GalleryMessage(gallery_, msg); });
  }
  std::u16string Status() { return qx::ui::ControlText(gallery_, kStatus); }
  int Focused() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
  std::unique_ptr<qx::test::DesktopWorld> desktop_;
  HWND gallery_ = nullptr;
};

TEST_F(GalleryTest, TabWalksTheStopsInOrderPastTheDisabledOnes) {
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
    SetDlgItemTextW(gallery_, kStatus, u"Ready");
    SetFocus(GetDlgItem(gallery_, kPush));
    CheckDlgButton(gallery_, kCheck, BST_CHECKED);
    for (const auto& [held, key] : c.keys) Type(held, key);
    EXPECT_EQ(Status(), c.status) << c.name;
    EXPECT_EQ(Focused(), c.focus) << c.name;
  }
}

TEST_F(GalleryTest, MenuChoicesFollowTheUpdateHandler) {
  EXPECT_TRUE(qx::ui::ChooseMenu(gallery_, {u"&File", u"&Recent", u"&1 gallery.txt"}));
  Pump();
  EXPECT_EQ(Status(), u"Recent file chosen");
  EXPECT_FALSE(qx::ui::ChooseMenu(gallery_, {u"&View", u"&Greyed item"}));
  CheckDlgButton(gallery_, kCheck, BST_UNCHECKED);
  EXPECT_FALSE(qx::ui::ChooseMenu(gallery_, {u"&File", u"E&xit"})) << "greyed while the box is clear";
  CheckDlgButton(gallery_, kCheck, BST_CHECKED);
  EXPECT_TRUE(qx::ui::ChooseMenu(gallery_, {u"&File", u"E&xit"}));
  Pump();
  EXPECT_FALSE(IsWindow(gallery_));
}

TEST_F(GalleryTest, TheMouseOnThePersonsRoad) {
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kCheck));
  Pump();
  EXPECT_EQ(Status(), u"Unchecked");
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kPush));
  Pump();
  EXPECT_EQ(Status(), u"Pushed");
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kDisabledPush));
  Pump();
  EXPECT_EQ(Status(), u"Pushed") << "a disabled button takes no click";
  qx::ui::QueueMenuChoice(kOpen);
  qx::ui::ClickAt(qx::ui::CentreOf(gallery_, kEtched), true);
  Pump();
  EXPECT_EQ(Status(), u"Open chosen") << "the context menu of the right button";
}

TEST_F(GalleryTest, LooksAsTheGoldenPictureShows) {
  Pump();
  qx::gdi::Image shown;
  ASSERT_TRUE(qx::gdi::CaptureWholeWindow(gallery_, shown));
  const std::string golden = QX_SOURCE_DIR "/tests/fixtures/gallery/gallery_1024x768.png";
  if (std::getenv("QX_UPDATE_GOLDEN")) {
    ASSERT_TRUE(qx::gdi::WritePng(shown, golden));
  }
  qx::gdi::Image want;
  ASSERT_TRUE(qx::gdi::ReadPng(golden, want)) << golden;
  const auto difference = qx::gdi::CompareImages(shown, want, 0);
  EXPECT_TRUE(difference.sameSize);
  EXPECT_EQ(difference.differentPixels, 0u);
  if (const char* keep = std::getenv("QX_SNAPSHOT_DIR")) qx::gdi::WritePng(shown, std::string(keep) + "/gallery.png");
}

}  // namespace

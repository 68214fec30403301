// A 24 x 80 screen of cells with attributes, painted into a test window and
// saved as PNG, compared with the checked-in picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "tests/client/display/view_fixture.h"

namespace {

using qx::test::ScreenViewTest;

const char* const kGolden = QX_SOURCE_DIR "/tests/fixtures/display/screen_24x80.png";

// Where a snapshot goes: QX_SNAPSHOT_DIR keeps them for a person to look
// at; otherwise a scratch folder of the test run.
std::string Snapshot_path(const char* name) {
  const char* kept = std::getenv("QX_SNAPSHOT_DIR");
  std::string folder = kept && *kept ? kept : qx::test::MakeScratchFolder("snapshot");
  return folder + "/" + name;
}

class SnapshotTest : public ScreenViewTest {
 protected:
  // A sign-on screen in the colours and flags the emulations use.
  void FillScreen() {
    view_->ResizePlanes(24, 80);
    view_->ClearScreen();
    const DisplayAttribute green = 0x0002, white = 0x000F, red = 0x0001, blue = 0x040F;
    Write(0, 0, std::u16string(80, u' '), blue);
    Write(0, 30, u"Sign On", blue | kAttrBold);
    Write(2, 48, u"System  . . . . :   QXDEV", green);
    Write(5, 17, u"User  . . . . . . . . . . . . . .", green);
    Write(5, 53, u"QXUSER    ", white | kAttrUnderline);
    Write(6, 17, u"Password  . . . . . . . . . . . .", green);
    Write(6, 53, u"SECRET    ", white | kAttrUnderline | kAttrMasked);
    Write(7, 17, u"Program/procedure . . . . . . . .", green);
    Write(7, 53, u"          ", 0x0006 | kAttrColumnSeparator);
    Write(9, 10, u"Reverse", 0x0003 | kAttrReverse);
    Write(9, 20, u"Blink", red | kAttrBlink);
    Write(9, 30, u"Middle", white | kAttrMiddleLine);
    Write(9, 40, u"Hidden", white | kAttrNonDisplay);
    Write(9, 50, u"Italic", 0x000D | kAttrItalic);
    // A double-width line and a wide character with its marker.
    const std::u16string wideLine = {u'W', kCellDoubleWidthSecond, u'I', kCellDoubleWidthSecond,
                                     u'D', kCellDoubleWidthSecond, u'E', kCellDoubleWidthSecond};
    Write(11, 0, wideLine, white);
    Write(12, 0, std::u16string{0x4E2D, kCellWideSecond, u'!'}, 0x000B);
    for (int column = 0; column < 16; ++column)
      Write(14, column * 5, u"####", static_cast<DisplayAttribute>(column | ((15 - column) << 8)));
    Write(23, 0, u"F3=Exit   F12=Cancel", 0x000C);
    view_->SetCursorPosition(5, 53);
    view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
    Paint();
  }
};

TEST_F(SnapshotTest, ASignOnScreenMatchesTheGoldenPicture) {
  MakeView(660, 460);
  FillScreen();
  qx::gdi::Image window = Window();
  ASSERT_EQ(window.width, 660);
  std::string out = Snapshot_path("screen_24x80.png");
  ASSERT_TRUE(qx::gdi::SaveWindowPng(window_, out)) << out;
  // Written first, then compared as always.
  if (std::getenv("QX_UPDATE_GOLDEN")) {
    ASSERT_TRUE(qx::gdi::WritePng(window, kGolden));
  }
  qx::gdi::Image golden;
  ASSERT_TRUE(qx::gdi::ReadPng(kGolden, golden)) << kGolden;
  qx::gdi::Image saved;
  ASSERT_TRUE(qx::gdi::ReadPng(out, saved));
  qx::gdi::ImageDifference difference = qx::gdi::CompareImages(golden, saved, 8);
  EXPECT_TRUE(difference.sameSize);
  // The cursor's cell may differ; nothing else.
  EXPECT_LE(difference.differentPixels, 200u) << "see " << out;
}

TEST_F(SnapshotTest, IncrementalDrawingEndsInTheSamePictureAsAFreshOne) {
  MakeView(660, 460);
  FillScreen();
  // Change a field, then change it back, redrawing in between.
  Write(5, 53, u"SOMEBODY  ", 0x000F | kAttrUnderline);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  Write(5, 53, u"QXUSER    ", 0x000F | kAttrUnderline);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image incremental = Bitmap();
  view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image fresh = Bitmap();
  qx::gdi::ImageDifference difference = qx::gdi::CompareImages(incremental, fresh, 0);
  EXPECT_TRUE(difference.sameSize);
  EXPECT_EQ(difference.differentPixels, 0u);
}

TEST_F(SnapshotTest, TheMachineMonospaceFaceDrawsTheSameScreen) {
  struct stat info;
  bool found = false;
  for (const std::string& folder : qx::gdi::FontSearchFolders())
    found |= stat((folder + "/DejaVuSansMono.ttf").c_str(), &info) == 0;
  if (!found) GTEST_FAIL() << "DejaVuSansMono.ttf not found (Debian fonts-dejavu-core)";
  ASSERT_GE(qx::gdi::RegisterMachineFonts(), 1);
  strcpy(config_->FontFace, "DejaVu Sans Mono");
  MakeView(660, 460);
  FillScreen();
  EXPECT_EQ(view_->GetCellWidth(), 10);  // 16-pixel DejaVu Sans Mono
  EXPECT_EQ(view_->GetWideCellWidth(), 20);  // the CJK face behind it
  EXPECT_EQ(Log().find("Font DejaVu Sans Mono is not available"), std::string::npos);
  std::string out = Snapshot_path("screen_24x80_dejavu.png");
  EXPECT_TRUE(qx::gdi::SaveWindowPng(window_, out));
  qx::gdi::Image window = Window();
  size_t gray = 0;
  for (uint32_t pixel : window.pixels) {
    unsigned g = (pixel >> 8) & 0xFF;
    if (pixel == ((pixel & 0xFF00)) && g > 0 && g < 0xFF) ++gray;  // smoothed green text
  }
  EXPECT_GT(gray, 0u);
}

}  // namespace

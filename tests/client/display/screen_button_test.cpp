// Script buttons over the terminal screen: captions, placement on the host
// screen and against the window's edges, the shown session, and pictures
// from a RESOURCE.BIN that qxrc made from ImageMagick's bitmap
// (tests/fixtures/buttons), drawn by the terminal window's owner-draw road.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "client/display/screen_button.h"
#include "client/shell/resource_images.h"
#include "client/runtime/runtime_folders.h"
#include "client/shell/app.h"
#include "platform/ui/automation.h"
#include "tests/client/display/view_fixture.h"
#include "tests/support/process.h"

namespace {

using qx::test::ScreenViewTest;

// The fixture copies this built module to the device, and the last test hands the same file to
// llvm-readobj, so both look at one set of bytes.
const std::string kResourceBin = std::string(QX_BUILT_BIN_DIR) + "/buttons_RESOURCE.BIN";
// Given to AddButton for both directions. The expected places take it off once at a cell's corner
// and twice when measured back from the right or bottom edge.
constexpr int kMargin = 2;

// A file that cannot be opened gives an empty string, which SetUp turns into a failure naming the
// path.
std::string Read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The view's own procedure, kept so that Owner_proc can pass on what it does not answer itself.
WNDPROC g_viewProc = nullptr;
// Zero means no button command has come since the last reset.
int g_pressedId = 0;

// The terminal window's part in the client: pictures drawn for their
// buttons, the buttons' commands noted.
LRESULT CALLBACK Owner_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    Draw_resource_image(lParam);
    return TRUE;
  }
  // The command is only noted here and still goes on to the view's procedure.
  if (message == WM_COMMAND && LOWORD(wParam) >= 43000) g_pressedId = LOWORD(wParam);
  return CallWindowProcW(g_viewProc, window, message, wParam, lParam);
}

// A writable array, because g_pszConfigFolder is a plain char pointer, which a string literal does
// not convert to.
char g_configFolder[] = "\\Config";

// Puts the picture module in the device's config folder and stands Owner_proc in front of the
// view's window procedure, so owner-drawn buttons get painted and their commands can be checked.
class ScreenButtonTest : public ScreenViewTest {
 protected:
  void SetUp() override {
    ScreenViewTest::SetUp();
    const std::string module = Read_host_file(kResourceBin);
    ASSERT_FALSE(module.empty()) << kResourceBin;
    WriteDeviceFile(u"\\Config\\RESOURCE.BIN", module);
    savedFolder_ = g_pszConfigFolder;
    g_pszConfigFolder = g_configFolder;
    MakeView(480, 320);
    Apply();
    g_pActiveView = view_.get();
    g_viewProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Owner_proc)));
    g_pressedId = 0;
  }
  void TearDown() override {
    // Cleared before the base class tears down, so that the global does not outlast the view it
    // points to.
    g_pActiveView = nullptr;
    g_pszConfigFolder = savedFolder_;
    ScreenViewTest::TearDown();
  }
  CScreenButton* Button(int session = 0, int positionMode = 0) {
    return view_->AddButton(session, positionMode, kMargin, kMargin, 0);
  }
  // Reads where the button's window is, in client coordinates of the terminal window; it moves
  // nothing, unlike the button's own Place. The rectangle is mapped as two points, its top-left
  // and bottom-right corners.
  RECT Place(const CScreenButton* button) {
    RECT r{};
    GetWindowRect(button->m_hWnd, &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Returns as soon as the queue is empty; it does not wait for messages still to come.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  char* savedFolder_ = nullptr;
};

// A single ampersand in a button's window text marks the next letter as its shortcut, so the
// window text doubles each one while m_szCaption keeps the caption as given.
TEST_F(ScreenButtonTest, AmpersandsShowAsThemselves) {
  CScreenButton* button = Button();
  button->SetCaption("A&B");
  button->SetPosition(2, 3);
  ASSERT_EQ(button->Create(0), 1);
  WCHAR text[300] = {};
  GetWindowTextW(button->m_hWnd, text, 300);
  EXPECT_EQ(std::u16string(text), u"A&&B");
  EXPECT_EQ(std::u16string(button->m_szCaption), u"A&B");
  // 99 ampersands become 198 characters, all of them on the button.
  button->SetCaption(std::string(150, '&').c_str());
  // The cut to 99 comes before the doubling: it counts caption characters, not those of the window
  // text.
  EXPECT_EQ(std::char_traits<WCHAR>::length(button->m_szCaption), 99u);
  ASSERT_NE(button->m_hWnd, nullptr) << "made again for the new caption";
  EXPECT_EQ(GetWindowTextLengthW(button->m_hWnd), 198);
}

// The byte E9 alone is not valid UTF-8, so reading the caption as UTF-8 would fail here. The
// caption is converted when set, before any window exists.
TEST_F(ScreenButtonTest, CaptionsComeThroughTheDisplayCodePage) {
  CScreenButton* button = Button();
  button->SetCaption("Caf\xE9");  // windows-1252 é
  EXPECT_EQ(std::u16string(button->m_szCaption), u"Caf\u00e9");
}

TEST_F(ScreenButtonTest, PlacesFollowTheCellsAndTheWindowsEdges) {
  const int cw = view_->GetCellWidth(), ch = view_->GetCellHeight();
  ASSERT_GT(cw, 0);
  RECT client;
  GetClientRect(window_, &client);
  const int left = view_->ColumnToPixel(0, FALSE), top = view_->RowToPixel(0, FALSE);
  // Mode 0 counts cells from the host screen's origin, less the margin. Mode 1 counts from the
  // window's corner, but 999 and 998 count back from the far edge, one and two cells, for row and
  // column separately: row 998 with column 2 is two cells up from the bottom and two in from the
  // left. Mode 2 counts every cell back from the right and bottom edges.
  struct Case {
    int mode, row, column;
    int x, y;  // the window's top-left corner
  } cases[] = {
      {0, 0, 0, left - kMargin, top - kMargin},
      {0, 5, 10, left + 10 * cw - kMargin, top + 5 * ch - kMargin},
      {1, 0, 0, 0, 0},
      {1, 3, 4, 4 * cw, 3 * ch},
      {1, 999, 999, static_cast<int>(client.right) - cw - 2 * kMargin,
       static_cast<int>(client.bottom) - ch - 2 * kMargin},
      {1, 998, 2, 2 * cw, static_cast<int>(client.bottom) - 2 * ch - 2 * kMargin},
      {2, 500, 500, static_cast<int>(client.right) - 500 * cw - 2 * kMargin,
       static_cast<int>(client.bottom) - 500 * ch - 2 * kMargin},
  };
  for (const Case& c : cases) {
    CScreenButton* button = Button(0, c.mode);
    button->SetCaption("OK");
    button->SetPosition(c.row, c.column);
    ASSERT_EQ(button->Create(0), 1);
    const RECT r = Place(button);
    EXPECT_EQ(r.left, c.x) << c.mode << " " << c.row << "," << c.column;
    EXPECT_EQ(r.top, c.y) << c.mode << " " << c.row << "," << c.column;
    EXPECT_EQ(button->m_bMode2, c.mode == 2 ? 1 : 0);
    view_->RemoveButton(button);
  }
  // A width in cells spans those cells, plus the margins.
  CScreenButton* wide = Button();
  wide->SetCaption("OK");
  wide->SetWidth(6);
  wide->SetPosition(1, 1);
  ASSERT_EQ(wide->Create(0), 1);
  const RECT r = Place(wide);
  // With cells 8 pixels wide this would be 6 * 8 + 2 * 2 = 52, whatever the caption's own width.
  EXPECT_EQ(r.right - r.left, 6 * cw + 2 * kMargin);
}

TEST_F(ScreenButtonTest, OnlyTheShownSessionsButtonsHaveWindows) {
  CScreenButton* button = Button(1);
  button->SetCaption("Next");
  button->SetPosition(4, 4);
  // Create is told the session on show; for another session's button it returns 0 and makes no
  // window, but keeps the button marked as placed.
  EXPECT_EQ(button->Create(0), 0);
  EXPECT_EQ(button->m_hWnd, nullptr);
  EXPECT_EQ(button->m_bPlaced, 1) << "it waits for its session";
  button->Place(1);
  ASSERT_NE(button->m_hWnd, nullptr);
  const RECT first = Place(button);
  // Showing another session destroys the window but not the placement, so the next Place(1) makes
  // it again on the same rectangle. Hide ends the placement itself.
  button->Place(0);
  EXPECT_EQ(button->m_hWnd, nullptr);
  button->Place(1);
  ASSERT_NE(button->m_hWnd, nullptr);
  const RECT again = Place(button);
  EXPECT_TRUE(EqualRect(&first, &again));
  button->Hide();
  EXPECT_EQ(button->m_hWnd, nullptr);
  button->Place(1);
  EXPECT_EQ(button->m_hWnd, nullptr) << "a hidden button is no longer placed";
}

TEST_F(ScreenButtonTest, PicturesComeFromResourceBinByUpperCasedName) {
  CScreenButton* button = Button();
  button->SetCaption("Logo text");
  button->SetWidth(8);
  button->SetPosition(1, 1);
  // A name not in the module leaves the caption alone but drops the width of 8 set above.
  button->SetBitmap("nothing");
  EXPECT_EQ(button->m_bPicture, 0);
  EXPECT_EQ(button->m_nWidth, 0) << "as wide as the caption";
  EXPECT_EQ(std::u16string(button->m_szCaption), u"Logo text");
  button->SetBitmap("logo");
  EXPECT_EQ(button->m_bPicture, 1);
  EXPECT_EQ(std::u16string(button->m_szCaption), u"LOGO");
  EXPECT_EQ(button->m_pictureSize.bmWidth, 40);
  ASSERT_EQ(button->Create(0), 1);
  const RECT r = Place(button);
  // The bitmap's 40 pixels and one on each side; neither the 8 cells asked for nor kMargin counts
  // for a picture.
  EXPECT_EQ(r.right - r.left, 42);
  EXPECT_EQ(r.bottom - r.top, 22);
  // A name of more than 99 characters is cut to 99.
  CScreenButton* other = Button();
  other->SetCaption("x");
  other->SetBitmap(std::string(120, 'q').c_str());
  EXPECT_EQ(std::char_traits<WCHAR>::length(other->m_szCaption), 1u);
  EXPECT_EQ(other->m_bPicture, 0);
}

// The picture is drawn one pixel in from the corner, two while pressed,
// and equals the PNG it was made from there; a click sends its command.
TEST_F(ScreenButtonTest, APictureButtonShowsItsPictureAndAnswersTheMouse) {
  qx::gdi::Image expected;
  ASSERT_TRUE(qx::gdi::ReadPng(std::string(QX_SOURCE_DIR) + "/tests/fixtures/buttons/logo.png", expected));
  CScreenButton* button = Button();
  button->SetBitmap("LOGO");
  button->SetPosition(2, 2);
  ASSERT_EQ(button->Create(0), 1);
  UpdateWindow(button->m_hWnd);
  auto compare = [&](int at, const char* what) {
    qx::gdi::Image shown;
    HDC dc = GetDC(button->m_hWnd);
    ASSERT_TRUE(qx::gdi::CaptureDc(dc, shown));
    ReleaseDC(button->m_hWnd, dc);
    // The masks below leave out the top byte, so only colour is compared. The slack allowed is the
    // picture's outline: for 40 by 20 pixels, 2 * 60 = 120 of 800.
    int differ = 0;
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width && x + at < shown.width && y + at < shown.height; ++x)
        differ += (shown.pixels[(y + at) * shown.width + x + at] & 0xFFFFFF) !=
                  (expected.pixels[y * expected.width + x] & 0xFFFFFF);
    // The edge covers the outermost pixels of the picture; the rest is it.
    EXPECT_LE(differ, 2 * (expected.width + expected.height)) << what;
    // One pixel well inside, at column 20 and row 10 of the picture, must match exactly, whatever
    // the slack above lets through.
    EXPECT_EQ(shown.pixels[(at + 10) * shown.width + at + 20] & 0xFFFFFF,
              expected.pixels[10 * expected.width + 20] & 0xFFFFFF)
        << what;
  };
  compare(1, "up");
  SendMessageW(button->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  UpdateWindow(button->m_hWnd);
  compare(2, "pressed");
  SendMessageW(button->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Pump();
  EXPECT_EQ(g_pressedId, button->m_nId);
  compare(1, "up again");
  // A click as a person makes it.
  g_pressedId = 0;
  // This click goes by screen position rather than straight to the button's window, so the button
  // must also be found under the point.
  RECT screen;
  GetWindowRect(button->m_hWnd, &screen);
  qx::ui::ClickAt({(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2});
  // Pump does not wait, so it is repeated until the command is noted, at most 100 times.
  for (int i = 0; i < 100 && !g_pressedId; ++i) Pump();
  EXPECT_EQ(g_pressedId, button->m_nId);
}

// The outside reader names the picture in the fixture module.
TEST(ScreenButtonFixture, LlvmReadobjListsThePicture) {
  // A missing tool fails the test rather than skipping it.
  if (std::system("command -v llvm-readobj >/dev/null 2>&1") != 0)
    GTEST_FAIL() << "llvm-readobj is not installed (Debian package llvm)";
  const std::string command = "llvm-readobj --coff-resources '" + kResourceBin + "'";
  bool ran = false;
  const std::string output = qx::test::Command_output(command, &ran);
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("Type: BITMAP (ID 2)"), std::string::npos) << output;
  // The name is stored in upper case, the form SetBitmap looks up when it is given "logo".
  EXPECT_NE(output.find("Name: LOGO"), std::string::npos) << output;
}

}  // namespace

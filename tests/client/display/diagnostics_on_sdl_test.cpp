// Program diagnostics in front of a person: the application object's
// windows on the sdl display of a desktop in memory (Xvfb) and the keys
// pressed on that desktop (XTest), through the main loop's key road. What
// the display showed is kept beside the test's scratch files
// (diagnostics-menu.png, diagnostics-keyboard.png, diagnostics-windows.png,
// diagnostics-scan.png).
#include <gtest/gtest.h>

#include <string>

#include "client/display/diagnostics_state.h"
#include "client/display/full_screen_modes.h"
#include "client/display/scan_data_entry.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/shell/session.h"
#include "client/shell/status_screens.h"
#include "client/shell/view_access.h"
#include "tests/client/shell/key_app_test.h"
// X11 has a KeyCode of its own; the client's is the one this file means.
#define KeyCode X11KeyCode
#include "tests/platform/display/sdl_desktop.h"
#undef KeyCode

namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class DiagnosticsOnSdl : public qx::test::KeyAppTest {
 protected:
  void SetUp() override {
    desktop_ = &qx::test::TheSdlDesktop();
    if (!desktop_->up) GTEST_SKIP() << "no sdl display: " << desktop_->why;
    KeyAppTest::SetUp();
    if (HasFatalFailure()) return;
    InstallShippedFiles();
    Load_keymap_files();
    qx::time::UseRealClock();
    if (SessionRecord* record = Get_session_record(0)) record->type = EMULATION_5250;
    Enter_diagnostics();
    g_nFullScreenMode = kFullScreenDiagnostics;
  }
  void BeforeAppTeardown() override {
    Exit_diagnostics();
    if (SessionRecord* record = Get_session_record(0)) record->type = EMULATION_NONE;
  }
  // A row of the view as text, blanks at the end removed.
  std::string Row(int row) {
    CScreenView* view = app_->View();
    std::string text;
    for (int column = 0; view && column < view->GetColumns(); ++column) {
      const WORD* cell = view->GetCharCell(row, column);
      text += cell && *cell >= 0x20 && *cell < 0x7F ? static_cast<char>(*cell) : ' ';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The main loop and the idle step until the row reads `text` (bounded).
  bool Shows(int row, const std::string& text) {
    return qx::test::WaitFor([&] {
      Pump();
      Run_status_screen();
      return Row(row) == text;
    });
  }
  // Keeps what the display shows once the view's last drawing is painted.
  void Keep(const std::string& picture) {
    Pump();
    RedrawWindow(app_->MainWindow(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    qx::test::Keep_shown(*desktop_, picture);
  }

  qx::test::SdlDesktop* desktop_ = nullptr;
};

TEST_F(DiagnosticsOnSdl, KeysPressedOnTheDesktopShowTheirCodes) {
  ASSERT_TRUE(Shows(0, "PROGRAM DIAGNOSTICS")) << Row(0);
  Keep("diagnostics-menu.png");
  desktop_->x.Tap(XK_k);
  ASSERT_TRUE(Shows(0, "KEYBOARD TEST")) << Row(0);
  desktop_->x.Tap(XK_a);
  ASSERT_TRUE(Shows(4, "Scan Code:   0061")) << Row(3) << "|" << Row(4);
  EXPECT_EQ(Row(3), "Key Pressed: a");
  desktop_->x.Tap(XK_F1);
  ASSERT_TRUE(Shows(3, "Scan Code:   3B00")) << Row(3);
  Keep("diagnostics-keyboard.png");
  desktop_->x.Tap(XK_q);
  ASSERT_TRUE(Shows(0, "PROGRAM DIAGNOSTICS")) << Row(0);
  desktop_->x.Tap(XK_w);
  ASSERT_TRUE(Shows(0, "WINDOWS KEYBOARD TEST")) << Row(0);
  EXPECT_EQ(Diagnostics_screen_shown(), 1);
  desktop_->x.Tap(XK_F1);
  ASSERT_TRUE(Shows(4, "  Key Code:   0070")) << Row(3) << "|" << Row(4);
  EXPECT_EQ(Row(3), "Windows Virtual");
  Keep("diagnostics-windows.png");
  // Shift and q: the system's Q leaves for the menu.
  desktop_->x.Key(XK_Shift_L, true);
  desktop_->x.Tap(XK_q);
  desktop_->x.Key(XK_Shift_L, false);
  ASSERT_TRUE(Shows(0, "PROGRAM DIAGNOSTICS")) << Row(0);
  desktop_->x.Tap(XK_s);
  ASSERT_TRUE(Shows(0, "SCAN/MSR TEST")) << Row(0);
  const char scan[] = "4006381333931";
  Handle_scan_data(scan, sizeof scan - 1, Symbology_code_from_type(5));
  ASSERT_TRUE(Shows(3, "Length 13")) << Row(2) << "|" << Row(3);
  EXPECT_EQ(Row(2), "Barcode #1: EAN13");
  EXPECT_EQ(Row(4), scan);
  Keep("diagnostics-scan.png");
  desktop_->x.Tap(XK_q);
  ASSERT_TRUE(Shows(0, "PROGRAM DIAGNOSTICS")) << Row(0);
  desktop_->x.Tap(XK_q);
  ASSERT_TRUE(qx::test::WaitFor([&] {
    Pump();
    Run_status_screen();
    return g_nFullScreenMode == kFullScreenNone;
  }));
  EXPECT_EQ(g_nDiagnosticsState, kDiagnosticsOff);
}

}  // namespace

// Program diagnostics in front of a person: the application object's
// windows on the sdl display of a desktop in memory (Xvfb) and the keys
// pressed on that desktop (XTest), through the main loop's key road. What
// the display showed is kept beside the test's scratch files
// (diagnostics-*.png, test-mode-*.png, login-menu.png, about-screen.png);
// the scan test takes a label from the tests' scanner library.
#include <gtest/gtest.h>

#include <string>

#include "client/display/diagnostics_state.h"
#include "client/display/full_screen_modes.h"
#include "client/display/scan_data_entry.h"
#include "client/display/status_messages.h"
#include "client/display/terminal_info.h"
#include "client/runtime/global_folders.h"
#include "client/shell/message_line_state.h"
#include "client/shell/session_runtime.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/runtime/session.h"
#include "client/shell/status_screens.h"
#include "client/shell/view_access.h"
#include "client/peripherals/extension_manager.h"
#include "client/peripherals/scanner_interface.h"
#include "client/shell/static_objects.h"
#include "tests/client/peripherals/test_scanner_control.h"
#include "tests/client/scan_test_support.h"
#include "tests/client/shell/key_app_on_sdl.h"

namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class DiagnosticsOnSdl : public qx::test::KeyAppOnSdl {
 protected:
  void SetUp() override {
    KeyAppOnSdl::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallShippedFiles();
    Load_keymap_files();
    if (SessionRecord* record = Get_session_record(0)) record->type = EMULATION_5250;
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
};

TEST_F(DiagnosticsOnSdl, KeysPressedOnTheDesktopShowTheirCodes) {
  Enter_diagnostics();
  g_nFullScreenMode = kFullScreenDiagnostics;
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
  // A label from the tests' scanner library, sent by its reader thread to
  // the scanner's window.
  HMODULE library = LoadLibraryW(u"qxtestscan.dll");
  ASSERT_NE(library, nullptr);
  auto control = reinterpret_cast<QxTestScannerControlFunction>(GetProcAddress(library, "QxTestScannerControl"))();
  g_ExtensionManager.SetFactory(EXTENSION_SCANNER, Create_scanner_interface);
  ASSERT_TRUE(g_ExtensionManager.LoadExtension(u"qxtestscan.dll"));
  g_ExtensionManager.ClearFactory(EXTENSION_SCANNER);
  g_pScannerExtension =
      static_cast<CScannerExtensionInterface*>(g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0));
  ASSERT_NE(g_pScannerExtension, nullptr);
  control->scan(0, 55, "ABC123");  // identifier "7"
  const bool shown = Shows(3, "Length 6");
  qx::test::Unload_scanner_libraries();
  FreeLibrary(library);
  ASSERT_TRUE(shown) << Row(2) << "|" << Row(3);
  EXPECT_EQ(Row(2), "Barcode #1: CODE 39");
  EXPECT_EQ(Row(4), "ABC123");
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

void Type_on(qx::test::SdlDesktop& desktop, const std::string& text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      desktop.x.Key(XK_Shift_L, true);
      desktop.x.Tap(static_cast<KeySym>(c - 'A' + 'a'));
      desktop.x.Key(XK_Shift_L, false);
    } else if (c == '\r') {
      desktop.x.Tap(XK_Return);
    } else {
      desktop.x.Tap(static_cast<KeySym>(c));
    }
  }
}

TEST_F(DiagnosticsOnSdl, TheTestModeDialogueIsAnsweredFromTheDesktop) {
  // A VT session: Return is its Enter key.
  if (SessionRecord* record = Get_session_record(0)) record->type = EMULATION_VTHP;
  Prompt_test_mode(0);
  ASSERT_TRUE(Shows(0, "Enter test mode?")) << Row(0);
  Type_on(*desktop_, "yqz\r");
  ASSERT_TRUE(Shows(0, " Data for the Host")) << Row(0);
  EXPECT_EQ(Row(1).find("qz"), std::string::npos);
  Type_on(*desktop_, "AB");
  desktop_->x.Tap(XK_F3);
  ASSERT_TRUE(Shows(2, "String #1: AB<F3>")) << Row(2);
  Keep("test-mode-strings.png");
  Type_on(*desktop_, "C\r2");
  ASSERT_TRUE(Shows(0, "  CYCLE DWELL TIME")) << Row(0);
  Type_on(*desktop_, "500\r100\r");
  ASSERT_TRUE(Shows(0, " TERMINAL IS READY")) << Row(0);
  Keep("test-mode-ready.png");
  EXPECT_EQ(g_HostTestMode.cycleLimit, 50u);
  EXPECT_EQ(g_HostTestMode.baseDelayMs, 100u);
  EXPECT_EQ(g_HostTestMode.randomRangeMs, 400u);
  desktop_->x.Tap(XK_Tab);
  ASSERT_TRUE(qx::test::WaitFor([&] {
    Pump();
    Run_status_screen();
    return g_nFullScreenMode == kFullScreenNone;
  }));
  EXPECT_EQ(g_HostTestMode.running, 0);
}

TEST_F(DiagnosticsOnSdl, TheLoginMenuAndTheAboutScreenFromTheDesktop) {
  WCHAR* saved = g_pszConfigDir;
  g_pszConfigDir = const_cast<WCHAR*>(u"\\Program Files\\Sablirox\\Config");
  if (SessionRecord* record = Get_session_record(0)) record->type = EMULATION_VTHP;
  Show_login_options_menu();
  ASSERT_TRUE(Shows(0, "  EMULATION CONFIG")) << Row(0);
  Type_on(*desktop_, "l1");
  ASSERT_TRUE(Shows(0, "   USER NAME")) << Row(0);
  Type_on(*desktop_, "clerk");
  ASSERT_TRUE(Shows(5, ">clerk")) << Row(5);
  Keep("login-menu.png");
  Type_on(*desktop_, "\rqQY");
  ASSERT_TRUE(qx::test::WaitFor([&] {
    Pump();
    Run_status_screen();
    return g_nFullScreenMode == kFullScreenNone;
  }));
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\TERMINFO.DAT").substr(0, 7), std::string("clerk\r\0", 7));
  g_pszConfigDir = saved;

  // The about screen in the message box; a key turns to the server's.
  Show_about_screen(0, 0, 0, 0);
  Keep("about-screen.png");
  const WCHAR* text = app_->View()->GetMessageText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text).substr(0, 20), u" Quorvane Sablirox  ");
  desktop_->x.Tap(XK_space);
  ASSERT_TRUE(qx::test::WaitFor([&] {
    Pump();
    if (Key_queue_not_empty()) Status_message_idle();
    return g_MessageLines.statusKind == 30;
  }));
  Keep("server-screen.png");
}

}  // namespace

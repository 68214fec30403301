// The connection, option and printer pages of the host settings sheet and
// their two dialogs in front of a person: the sdl display on a desktop in
// memory (Xvfb) and the desktop's keys (XTest). The person goes through
// every page by Ctrl+Tab, changes a setting with the keys, and opens the
// Ferrogate server and user-defined printer dialogs from their pages. What
// the display showed is kept beside the test's scratch files (page-*.png,
// server.png, printer.png).
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "client/config/host_option_ids.h"
#include "client/config/host_option_pages.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/host_configuration.h"
#include "tests/client/config/host_dialogs_on_sdl_fixture.h"

namespace qx::test {
namespace {

class OptionPagesOnSdl : public HostDialogsOnSdl {
 protected:
  void SetUp() override {
    HostDialogsOnSdl::SetUp();
    Reset_user_defined_printer_dialog();
    Reset_beep_counts();
  }
  void TearDown() override {
    g_pSshExtension = nullptr;
    HostDialogsOnSdl::TearDown();
  }
  void Keep(const std::string& picture, HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    HostDialogsOnSdl::Keep(picture);
  }
};

TEST_F(OptionPagesOnSdl, ThePersonGoesThroughEveryPageAndConfirms) {
  WriteProfiles({{"Dock", "VT100", "10.0.0.1"}});
  CSshExtensionInterface ssh;
  g_pSshExtension = &ssh;
  HostProfile profile;
  Make_profile(&profile, "Dock", "VT100");
  profile.bSshEnable = 1;
  profile.bSshTunnel = 1;
  qx::ui::HoldDialogs hold;
  int pages = 0;
  bool testedSounds = false;
  std::thread person([&] {
    HWND sheet = Shown(qx::ui::ByCaption(u"Dock Settings"));
    if (!sheet) return;
    pages = TabCount(sheet);
    for (int i = 0; i < pages; ++i) {
      HWND page = qx::ui::CurrentPage(sheet);
      if (GetDlgItem(page, IDC_SSH_PORT) && GetDlgItem(page, IDC_SSH_ADDRESS) && !GetDlgItem(page, IDC_PROXY_TYPE)) {
        // The tunnel needs its server before the page can be left.
        TabTo(page, IDC_SSH_ADDRESS);
        Type("tunnel.example");
        WaitFor([&] { return qx::ui::ControlText(page, IDC_SSH_ADDRESS) == u"tunnel.example"; }, 10);
      }
      if (GetDlgItem(page, IDC_VT_7)) {
        TabTo(page, IDC_VT_7);
        Press(XK_space);
        WaitFor([&] { return qx::ui::ButtonCheck(page, IDC_VT_7) == BST_CHECKED; }, 10);
      }
      if (GetDlgItem(page, IDC_SOUNDS_OFF) && GetDlgItem(page, IDC_SOUNDS_TEST)) {
        // The test shows what it plays, then takes the text away again.
        TabTo(page, IDC_SOUNDS_TEST);
        Press(XK_space);
        WaitFor([&] { return qx::ui::ControlText(page, IDC_SOUNDS_TESTING) == u"Testing the error beep..."; }, 10);
        WaitFor([&] { return qx::ui::ControlText(page, IDC_SOUNDS_TESTING).empty(); }, 10);
        testedSounds = true;
      }
      Keep("page-" + std::to_string(i) + ".png", sheet);
      if (i + 1 < pages) NextPage(sheet);
    }
    Press(XK_Return);
  });
  const int result = app_->EditHostSettings(nullptr, 0x8FFF0201, 0, &profile);
  person.join();
  EXPECT_EQ(result, 1);
  EXPECT_GE(pages, 14);
  EXPECT_TRUE(testedSounds);
  EXPECT_EQ(Message_beep_count(), 1);
  EXPECT_STREQ(profile.szSshTunnelAddress, "tunnel.example");
  Load_host_configuration(0, 0, 1, 0);
  EXPECT_EQ(g_pSettings->VtParserSetting7, 1);
}

TEST_F(OptionPagesOnSdl, ThePersonOpensTheServerAndPrinterDialogsFromTheirPages) {
  WriteProfiles({{"Dock", "VT100", "10.0.0.1"}});
  HostProfile profile;
  Make_profile(&profile, "Dock", "VT100");
  profile.servers[0].Ferrogate_nType = 3;
  qx::ui::HoldDialogs hold;
  bool sawServer = false, sawPrinter = false;
  std::thread person([&] {
    HWND sheet = Shown(qx::ui::ByCaption(u"Dock Settings"));
    if (!sheet) return;
    NextPage(sheet);  // Ferrogate
    HWND ferrogate = qx::ui::CurrentPage(sheet);
    TabTo(ferrogate, IDC_SERVER1_SETTINGS);
    Press(XK_space);
    HWND server = Shown(qx::ui::ByTemplate(IDD_FERROGATE_SERVER));
    if (!server) return;
    sawServer = true;
    TabTo(server, IDC_SERVER_ADDRESS);
    Type("gate.example");
    WaitFor([&] { return qx::ui::ControlText(server, IDC_SERVER_ADDRESS) == u"gate.example"; }, 10);
    Keep("server.png", server);
    Press(XK_Return);
    WaitFor([&] { return !IsWindowVisible(server); }, 10);

    while (!GetDlgItem(qx::ui::CurrentPage(sheet), IDC_PRINTER_MODEL) && CurrentTab(sheet) + 1 < TabCount(sheet))
      NextPage(sheet);
    HWND printer = qx::ui::CurrentPage(sheet);
    qx::ui::ChooseItemByText(printer, IDC_PRINTER_MODEL, u"User Defined");
    TabTo(printer, IDC_PRINTER_USER_DEFINED);
    Press(XK_space);
    HWND dialog = Shown(qx::ui::ByTemplate(IDD_PRINTER_USER_DEFINED));
    if (!dialog) return;
    sawPrinter = true;
    TabTo(dialog, IDC_PRINTER_XON_XOFF);
    Press(XK_space);
    WaitFor([&] { return qx::ui::ButtonCheck(dialog, IDC_PRINTER_XON_XOFF) == BST_CHECKED; }, 10);
    Keep("printer.png", dialog);
    Press(XK_Return);
    WaitFor([&] { return !IsWindowVisible(dialog); }, 10);
    Keep("printer-page.png", sheet);
    Press(XK_Escape);
  });
  const int result = app_->EditHostSettings(nullptr, 0x8FFF0201, 0, &profile);
  person.join();
  EXPECT_TRUE(sawServer);
  EXPECT_TRUE(sawPrinter);
  EXPECT_EQ(result, 0) << "cancelled";
  EXPECT_EQ(profile.servers[0].Ferrogate_szAddr[0], '\0') << "the sheet was cancelled";
}

}  // namespace
}  // namespace qx::test

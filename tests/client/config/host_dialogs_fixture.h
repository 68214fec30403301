// The host profile dialogs and the host settings sheet under test: the
// configuration folder of HostConfigTest, the client's resource module, an
// application object, and profiles written to profiles.dat and read back
// through the client's own reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/config/host_config_files.h"
#include "client/config/host_dialog_ids.h"
#include "client/config/host_profile_dialog.h"
#include "client/config/host_profile_files.h"
#include "client/config/host_profile_list.h"
#include "shared/sip/sip.h"
#include "client/shell/app.h"
#include "client/runtime/folder_paths.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "platform/ui/automation.h"
#include "platform/ui/sip.h"
#include "platform/windows.h"
#include "tests/client/config/hostcfg_fixture.h"
#include "tests/client/resource_module.h"
#include "tests/support/wait_scale.h"

namespace qx::test {

// The titles of a property sheet's tabs, in order.
inline std::vector<std::u16string> SheetTabs(HWND sheet) { return qx::ui::PageTitles(sheet); }

class HostDialogsTest : public HostConfigTest {
 protected:
  void SetUp() override {
    HostConfigTest::SetUp();
    ASSERT_TRUE(Load_client_resources("resources/VUDidaduv.rsc"));
    for (int& host : g_anSessionHostIndex) host = -1;
    g_nActiveSession = 0;
    app_ = new CSablirox(nullptr, nullptr, nullptr, SW_SHOW);
    g_pApp = app_;
  }
  void TearDown() override {
    g_pApp = nullptr;
    delete app_;
    for (int& host : g_anSessionHostIndex) host = -1;
    Unload_client_resources();
    HostConfigTest::TearDown();
  }

  // profiles.dat with these profiles (alias, type, address), the list not
  // yet loaded.
  struct Host {
    const char* alias;
    const char* type;
    const char* address;
  };
  void WriteProfiles(const std::vector<Host>& hosts) {
    HostProfileNode* head = nullptr;
    for (const Host& host : hosts) {
      HostProfile* profile = Append_host_profile(&head, host.type);
      std::strcpy(profile->server_alias_name, host.alias);
      if (Terminal_type_is_web(host.type)) std::strcpy(profile->szWebAddress, host.address);
      else std::strcpy(profile->server_ip_address, host.address);
    }
    char path[kFolderPathSize];
    ASSERT_TRUE(Config_folder_path("profiles.dat", path, sizeof path));
    ASSERT_EQ(Write_host_profiles(path, head), 0);
    Free_profile_list(&head);
    Free_host_profiles();
  }

  // profiles.dat as the client reads it.
  std::vector<HostProfile> ReadBack() {
    HostProfileNode* head = nullptr;
    char path[kFolderPathSize];
    Config_folder_path("profiles.dat", path, sizeof path);
    Read_host_profiles(path, &head);
    std::vector<HostProfile> out;
    for (HostProfileNode* node = head; node; node = node->next) out.push_back(*Host_profile_record(node));
    Free_profile_list(&head);
    return out;
  }

  // The device's own input panel behind the client's panel calls, placed
  // (while shown, as the client places it) above a menu bar of that height.
  static void UseDevicePanel(int menuBar) {
    static const SipFunctions panel{qx::ui::SipStatus,       qx::ui::SipShowIM, qx::ui::SipGetInfo,
                                    qx::ui::SipGetCurrentIM, qx::ui::SipEnumIM, qx::ui::SipSetInfo};
    qx::ui::ResetSipForTest();
    Sip_use_functions_for_test(&panel);
    qx::ui::SipShowIM(SIPF_ON);
    MoveSipToDefaultPosition(menuBar);
    qx::ui::SipShowIM(SIPF_OFF);
  }
  static void DropDevicePanel() {
    Sip_reset_for_test();
    qx::ui::ResetSipForTest();
  }
  // A tap on the centre of the window's control `id`; whether the control
  // itself lay under it. Should the window stay open, its Cancel is pressed
  // a while later (FellBack() then answers true), so that the test ends.
  static bool TapOrCancelLater(HWND window, int id) {
    FellBack() = false;
    SetTimer(window, 1, 2000 * static_cast<UINT>(Wait_scale()), [](HWND late, UINT, UINT_PTR, DWORD) {
      KillTimer(late, 1);
      FellBack() = true;
      qx::ui::ClickButton(late, IDCANCEL);
    });
    const POINT centre = qx::ui::CentreOf(window, id);
    const bool reached = WindowFromPoint(centre) == GetDlgItem(window, id);
    qx::ui::ClickAt(centre);
    return reached;
  }
  static bool& FellBack() {
    static bool fellBack = false;
    return fellBack;
  }

  CSablirox* app_ = nullptr;
};

}  // namespace qx::test

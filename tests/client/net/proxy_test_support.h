// A session whose host is a profile of the host list, behind proxy server
// entries, with the configuration folder in place: what the handshake and
// resume tests share.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/net/session_resume.h"
#include "client/runtime/runtime_folders.h"
#include "tests/client/net/resume_images.h"
#include "tests/client/net/telnet_test_support.h"

namespace qx::test {

class ProxySessionTest : public TcpTest {
 protected:
  void SetUp() override {
    TcpTest::SetUp();
    if (HasFatalFailure()) return;
    Free_host_profiles();
    Reset_resume_list();
    g_pszConfigFolder = static_cast<char*>(calloc(260, 1));
    strcpy(g_pszConfigFolder, "\\Config");
    CreateDirectoryW(u"\\Config", nullptr);
    g_pSettings->ScreenColumns = 132;
    g_pSettings->ScreenRows = 27;
  }
  void TearDown() override {
    TcpTest::TearDown();
    Reset_resume_list();
    Free_host_profiles();
    free(g_pszConfigFolder);
    g_pszConfigFolder = nullptr;
  }
  // The host "Stores" (10.1.2.9:23) of the host list, reached through a
  // proxy entry at `proxyPort` (type 3, disconnect mode 1), as the host of
  // `session`.
  HostProfile Stores(USHORT proxyPort = 7000, const char* terminalType = "VT220") {
    HostProfile profile = Loopback_profile(23, terminalType);
    strcpy(profile.server_ip_address, "10.1.2.9");
    strcpy(profile.server_alias_name, "Stores");
    profile.servers[0].Ferrogate_nType = 3;
    profile.servers[0].Ferrogate_nDisconnect = 1;
    strcpy(profile.servers[0].Ferrogate_szAddr, "127.0.0.1");
    profile.servers[0].Ferrogate_nPort = proxyPort;
    profile.bUseFerrogateOnly = 1;
    return profile;
  }
  // Makes the profile a host of the list and the session's host.
  void Attach(int session, const HostProfile& profile) {
    int index = -1;
    for (int i = 0; i < g_nHostProfileCount; ++i) {
      if (strcmp(Get_host_profile(i)->server_alias_name, profile.server_alias_name) == 0) index = i;
    }
    if (index < 0) {
      *Append_host_profile(&g_pHostProfiles, profile.telnet_terminal_type) = profile;
      index = g_nHostProfileCount++;
    }
    Use_host(session, profile);
    Get_telnet_session(session)->host_profile_index = index;
    Get_telnet_session(session)->current_server_entry = 0;
  }
};

}  // namespace qx::test

// Editing one host's settings: the host is prepared, the settings sheet
// runs, and what the user confirmed goes into HostDffs.bin and, for the
// active session's host, into the session at once.
#include "client/config/host_config_files.h"
#include "client/config/host_config_sheet.h"
#include "client/config/host_profile_list.h"
#include "shared/sip/sip.h"
#include "client/emulation/vt_config.h"
#include "client/emulation/vt_screen.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/shell/app.h"
#include "client/shell/idle.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/web/web_connections.h"
#include "shared/terminal/terminal_types.h"

namespace {

// Page bits that a class of host has no use for.
DWORD Narrow_page_set(DWORD pageSet, int type) {
  if (type >= kFirstVtHpTerminalType && type <= kLastVtHpTerminalType) return pageSet & ~0x00240002u;
  if (type >= 0 && type < kFirstVtHpTerminalType) return pageSet & ~0x00040001u;
  if (type == kWebTerminalType) return pageSet & ~0x03B40003u;
  return pageSet;
}

// A VT Options setting the person changed for the running session's host
// takes effect in it at once, as a terminal's set-up does; one left alone
// keeps what the host has set since.
void Apply_changed_vt_options(int session, const VthpConfig& before) {
  ScreenVthp* vt = Get_vthp_screen(session);
  if (!vt) return;
  if (g_VthpConfig.auto_wrap != before.auto_wrap) vt->auto_wrap = g_VthpConfig.auto_wrap;
  if (g_VthpConfig.settings.local_echo != before.settings.local_echo)
    vt->settings.local_echo = g_VthpConfig.settings.local_echo;
}

}  // namespace

int CSablirox::EditHostSettings(HWND, DWORD pageSet, int hostIndex, void* record) {
  const int host = Apply_host_settings(hostIndex);
  if (host < 0) return 0;
  Load_host_profiles();
  auto* profile = static_cast<HostProfile*>(record);
  const HostProfile* typed = profile ? profile : Get_host_profile(host);
  pageSet = Narrow_page_set(pageSet, typed ? Terminal_type_index(typed->telnet_terminal_type) : -1);

  Load_host_dffs(g_pszConfigFolder, "HostDffs.bin");
  Clear_host_dff(host);
  Log_line(LOG_INFO, LOGMOD_SHELL, "Host settings: the sheet of host %d opens", host);
  const int result = Show_host_config_sheet(m_hMainWnd, pageSet, host, profile);
  Log_line(LOG_INFO, LOGMOD_SHELL, "Host settings: the sheet closed (%d)", result);
  Store_host_dff(g_pszConfigFolder, "HostDffs.bin", result);

  const int session = g_nActiveSession;
  if (result > 0 && Host_dff_changed() && session >= 0 && session < 4 && g_anSessionHostIndex[session] == host) {
    const VthpConfig before = g_VthpConfig;
    Refresh_session_display(session);
    const SessionRecord* running = Get_session_record(session);
    if (running && running->type == EMULATION_WEB) WebConnectionApplyViewSettings(session);
    if (running && running->type == EMULATION_VTHP) Apply_changed_vt_options(session, before);
  }
  Clear_host_dff_changed();
  return result;
}

BOOL CSablirox::LendTaskbar() {
  if (!Is_taskbar_hidden()) return FALSE;
  m_bLentLeaveTaskbarAlone = m_bLeaveTaskbarAlone;
  m_bLeaveTaskbarAlone = FALSE;
  m_bHidTaskbar = FALSE;
  m_bLockedTaskbar = TRUE;
  Show_taskbar(1);
  Sleep(1);
  ShowSIP(1);
  Sleep(1);
  return TRUE;
}

void CSablirox::TakeBackTaskbar() {
  m_bLockedTaskbar = FALSE;
  m_bHidTaskbar = TRUE;
  m_bLeaveTaskbarAlone = m_bLentLeaveTaskbarAlone;
  Sleep(1);
  Show_taskbar(2);
  Sleep(1);
  ShowSIP(0);  // the request LendTaskbar made
}

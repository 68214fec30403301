/*
 * Runs the device's power commands, takes the scanner support down and up again, and reports the
 * active session's screen to the voice engine. Power commands try the device extension first and
 * the system call after it. The scanner functions share g_pScannerExtension, which is null from an
 * unload until a reload finds the extension again, so each use tests it first. Voice reports
 * depend on a flag that remembers whether a first report has gone out.
 */
#include "client/shell/device_power.h"

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/voice_engine.h"
#include "client/shell/app.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/global_folders.h"
#include "client/shell/host_configuration.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/session_runtime.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"

namespace {

constexpr int kWarmBoot = 1;
constexpr int kColdBoot = 3;
constexpr DWORD kScannerSettleMs = 2000;
constexpr DWORD kShellLog = 0x00100000;

// Set by the first report made with flag 0 while the session qualifies, and cleared once it no
// longer does. Until it is set, calls with a nonzero flag send no cursor.
bool g_bFirstVoiceReportDone = false;

// With `ask` 0 no box is shown and the answer counts as yes.
bool Confirmed(int ask, const WCHAR* question, const WCHAR* caption) {
  return !ask || Message_box(g_hMainWnd.load(), question, caption, MB_YESNO) == IDYES;
}

void Reboot(int kind, const WCHAR* failure) {
  // If the extension's reboot returns, control simply goes on to the system call below, so its
  // result is not needed.
  if (g_pDeviceExtension && g_pDeviceExtension->CanReboot()) g_pDeviceExtension->RebootDevice(kind);
  // Both kinds use the same IOCTL; this flag alone makes it a cold boot, and it must be set first
  // because a successful reboot does not return.
  if (kind == kColdBoot) SetCleanRebootFlag();
  KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
  // The device did not reboot.
  Message_box(g_hMainWnd.load(), failure, u"Reboot Error", MB_OK | MB_ICONSTOP);
}

void Log_scanner(DWORD level, const char* text) {
  if (Log_enabled(level)) Log_line(level, kShellLog, "%s", text);
}

// Keeps the messages flowing while the scanner changes state: its own
// window's, else all of this thread's.
void Let_scanner_settle(const CScannerExtensionInterface& scanner) {
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
  // gives 0x200, or 512 ms.
  while (GetTickCount() - start < kScannerSettleMs) {
    if (scanner.m_hHelperWindow) {
      MSG message;
      while (PeekMessageW(&message, scanner.m_hHelperWindow, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    } else {
      Process_pending_messages();
    }
    Sleep(1);
  }
}

}  // namespace

void Warm_boot_device(int ask) {
  if (!Confirmed(ask, u"Are you sure you want to warm boot the device?", u"Confirm Warm Boot")) return;
  Reboot(kWarmBoot, u"Unable to warm boot the device!");
}

void Cold_boot_device(int ask) {
  if (!Confirmed(ask, u"Are you sure you want to cold boot the device?", u"Confirm Cold Boot")) return;
  Reboot(kColdBoot, u"Unable to cold boot the device!");
}

// 1 also stands for a user who declined; 0 comes only from a failed system call.
int Suspend_device(int ask, int value, int force) {
  if (!Confirmed(ask, u"Are you sure you want to suspend the device?", u"Confirm Suspend")) return 1;
  // `value` reaches only the extension. When that is absent or refuses, the system call takes over
  // with `force` alone.
  if (g_pDeviceExtension && g_pDeviceExtension->SuspendDevice(value, force)) return 1;
  return SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, force ? POWER_FORCE : 0) == ERROR_SUCCESS ? 1 : 0;
}

int UnloadScanner() {
  Log_scanner(LOG_VERBOSE, "Unloading the Scanner Support.");
  if (CScannerExtensionInterface* scanner = g_pScannerExtension) {
    const BYTE onExit = g_pSettings->ScannerEnabledOnExit;
    const LONG target = onExit ? SCNS_READY_TO_SCAN : SCNS_READY_FOR_REQUESTS;
    Log_scanner(LOG_VERBOSE, onExit ? "UnloadScanner() setting SCNS_READY_TO_SCAN (bEnableScannerOnExit was true)"
                                    : "UnloadScanner() setting SCNS_READY_FOR_REQUESTS");
    const LONG state = scanner->GetScannerState();
    // The state is changed only from state 3 or from the opposite of the target. In other cases
    // the two-second wait is saved as well.
    if (state == 3 || (state == SCNS_READY_TO_SCAN && target == SCNS_READY_FOR_REQUESTS) ||
        (state == SCNS_READY_FOR_REQUESTS && target == SCNS_READY_TO_SCAN)) {
      scanner->SetScannerState(target, FALSE);
      Let_scanner_settle(*scanner);
    }
    scanner->SetGlobalParameter(1, &onExit);
    Log_scanner(LOG_VERBOSE, "UnloadScanner() shutting down the scanner...");
    // The order matters: the interface is shut down while its extension is still loaded, and the
    // shared pointer is cleared before the unload, so that it never points into an extension that
    // is gone.
    scanner->Shutdown();
    g_pScannerExtension = nullptr;
    Log_scanner(LOG_VERBOSE, "UnloadScanner() unloading the scanner extension...");
    g_ExtensionManager.UnloadExtensions(EXTENSION_SCANNER);
  }
  Log_scanner(LOG_VERBOSE, "UnloadScanner() complete.");
  return 1;
}

int ReloadScanner() {
  Log_scanner(LOG_VERBOSE, "Reloading the Scanner Support.");
  // The factory is registered before LoadExtensions, so that it is there while the extensions
  // load, and is removed once the scanner has been looked up.
  g_ExtensionManager.SetFactory(EXTENSION_SCANNER, Create_scanner_interface);
  g_ExtensionManager.LoadExtensions(g_pszExtensionDir);
  g_pScannerExtension = static_cast<CScannerExtensionInterface*>(g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0));
  g_ExtensionManager.ClearFactory(EXTENSION_SCANNER);
  if (!g_pScannerExtension) {
    Log_scanner(LOG_WARNING, "Scanner Support Not Available.");
    return 0;
  }
  Log_scanner(LOG_VERBOSE, "ReloadScanner() setting SCNS_READY_FOR_REQUESTS");
  // On failure the extension stays loaded and g_pScannerExtension stays set, so 0 from here does
  // not mean that there is no scanner.
  if (!g_pScannerExtension->SetScannerState(SCNS_READY_FOR_REQUESTS, FALSE)) {
    Log_scanner(LOG_WARNING, "Unable to Set the Scanner State.");
    return 0;
  }
  Log_scanner(LOG_VERBOSE, "Scanner Support Reloaded.");
  return 1;
}

int ReapplyScannerSettings() {
  CScannerExtensionInterface* scanner = g_pScannerExtension;
  if (!scanner) return 0;
  Log_scanner(LOG_VERBOSE, "ReapplyScannerSettings() setting SCNS_READY_FOR_REQUESTS");
  // The scanner is put into the request state before the settings are loaded and goes back to
  // scanning only after them. If this first step fails, nothing is loaded.
  if (!scanner->SetScannerState(SCNS_READY_FOR_REQUESTS, FALSE)) return 0;
  const int session = g_nActiveSession;
  // The load with host index -1 comes first; the one for the session's own host follows only when
  // the session is connected.
  Load_host_configuration(session, -1, 2, 1);
  const TelnetSession* telnet = Get_telnet_session(session);
  if (telnet && telnet->connect_state == kTelnetConnected) Load_host_configuration(session, Session_host_index(session), 1, 1);
  // The reload may have taken the scanner away.
  if (!g_pScannerExtension) return 0;
  Log_scanner(LOG_VERBOSE, "ReapplyScannerSettings() setting SCNS_READY_TO_SCAN");
  // Uses the global again, not `scanner`, which may point to an interface that the reload
  // released.
  return g_pScannerExtension->SetScannerState(SCNS_READY_TO_SCAN, FALSE) ? 1 : 0;
}

int Restart_scanner() {
  UnloadScanner();
  // UnloadScanner returns 1 even without a scanner, so only the reload decides the result. A
  // scanner that was absent before is looked for as well.
  return ReloadScanner();
}

// Returns `flag` unchanged on every path, so the result says nothing about what was sent.
int Update_voice_engine_screen(int flag) {
  CScreenView* view = g_pActiveView;
  CVoiceEngineClient* client = g_pVoiceEngineClient;
  if (!view || !client || !client->IsReady()) return flag;
  const int session = g_nActiveSession;
  client->SetActiveSession(session);
  const SessionRecord* record = Get_session_record(session);
  const TelnetSession* telnet = Get_telnet_session(session);
  const bool emulation = record && record->type != EMULATION_NONE;
  const bool connected = telnet && telnet->connect_state == kTelnetConnected;
  const char* project = g_pSettings->VoiceScreenText;
  const bool hasProject = project && *project;
  // A web session fails this test even when connected with a project; it goes to the lower branch
  // and gets SetVoiceProject with 0.
  if (emulation && record->type != EMULATION_WEB && connected && hasProject) {
    client->SetVoiceProject(session, 1);
    Set_voice_xml_file(client, project);
    // The project is already set at this point; only the cursor report waits for a first call with
    // flag 0.
    if (flag && !g_bFirstVoiceReportDone) return flag;
    g_bFirstVoiceReportDone = true;
    // A screen the engine was told of carries its cursor; the cursor alone
    // goes when the screen did not change.
    if (!flag && client->NotifyScreenChange(view, view->GetCursorColumn(), view->GetCursorRow())) return flag;
    client->NotifyCursorChange(view->GetCursorColumn(), view->GetCursorRow());
    return flag;
  }
  // 1 only for a connected emulation without a project text; a session that is not connected gets
  // 0.
  client->SetVoiceProject(session, emulation && connected && !hasProject ? 1 : 0);
  Set_voice_xml_file(client, nullptr);
  g_bFirstVoiceReportDone = false;
  return flag;
}

// After this, calls with a nonzero flag are held back again until one with flag 0 has reported.
void Reset_voice_engine_report() { g_bFirstVoiceReportDone = false; }

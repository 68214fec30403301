/*
 * Drives a magnetic stripe reader through its extension library and turns its card data into scan
 * data. The trigger key makes KeyPressed arm a read time-out and tell the library; Msr_do_work,
 * which must be called repeatedly, reports the time-out to the library when it runs out, and
 * Msr_data_received disarms it when a card arrives. All of them share g_msr, which holds one read
 * and one work period for the whole process.
 */
#include <cstring>
#include <new>

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/display/status_messages.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/scanner_beep.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr DWORD kDoWorkPeriodMs = 50;
constexpr DWORD kKeyReadGraceMs = 5000;
// A card holds a few hundred characters; text that does not end within
// this is cut here.
constexpr size_t kMsrTextLimit = 4096;

// The read time-out and the periodic work, process-wide.
struct MsrTimers {
  DWORD readStart = 0;
  DWORD readLength = 0;  // 0: none armed
  DWORD workStart = 0;
  bool workStarted = false;
} g_msr;

// These getters read g_pSettings on each call, so a changed setting counts from the next call on.
// Without settings the reader counts as disabled.
bool Reader_enabled() { return g_pSettings && g_pSettings->MsrConfigSetting != 0; }
bool Beep_on_card() { return g_pSettings && g_pSettings->MsrDataSetting != 0; }
DWORD Timeout_seconds() { return g_pSettings ? g_pSettings->MsrTimeout : 0; }
WORD Trigger_key() { return g_pSettings ? g_pSettings->MsrKey : 0; }

void Arm_read_timeout(DWORD length) {
  g_msr.readStart = GetTickCount();
  g_msr.readLength = length;
}
void Disarm_read_timeout() { g_msr.readLength = 0; }

void Deliver(const char* text, size_t length) {
  // Empty pieces are dropped here, so two carriage returns in a row do not produce an empty scan.
  if (length) Handle_scan_data(text, static_cast<int>(length), kMsrSymbology);
}

}  // namespace

CMsrExtensionInterface* g_pMsrExtension = nullptr;

// A new reader starts without a read or a work period under way.
CMsrExtensionInterface::CMsrExtensionInterface() { g_msr = MsrTimers{}; }

BOOL CMsrExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  m_nInitialised = 0;
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  // The single & evaluates each BindExport even after one has failed; && would leave the later
  // pointers unbound.
  const bool required = BindExport("MsrInitialize", m_pfnMsrInitialize) & BindExport("Configure", m_pfnConfigure) &
                        BindExport("CheckForData", m_pfnCheckForData) &
                        BindExport("MsrKeyPressed", m_pfnMsrKeyPressed) & BindExport("Timeout", m_pfnTimeout);
  BindExport("Shutdown", m_pfnShutdown);
  BindExport("GetLastMsrError", m_pfnGetLastMsrError);
  BindExport("DoWork", m_pfnDoWork);
  if (!required) return FALSE;
  if (!Reader_enabled()) return TRUE;
  if (!Initialize()) {
    Shutdown();
    return FALSE;
  }
  // The answer is not looked at: a reader that opened stays bound even when it refuses its
  // configuration.
  Configure();
  return TRUE;
}

BOOL CMsrExtensionInterface::Initialize() {
  if (m_nInitialised) return TRUE;
  if (!m_pfnMsrInitialize) return FALSE;
  m_nInitialised = m_pfnMsrInitialize(Get_terminal_window(), kMsrDataMessage, kMsrStatusMessage, &m_hReaderWindow);
  return m_nInitialised ? TRUE : FALSE;
}

void CMsrExtensionInterface::Shutdown() {
  if (!m_nInitialised) return;
  if (m_pfnShutdown) m_pfnShutdown();
  m_nInitialised = 0;
}

BOOL CMsrExtensionInterface::Configure() {
  if (!Reader_enabled()) {
    Shutdown();
    return TRUE;
  }
  if (!Initialize()) return FALSE;
  if (!m_pfnConfigure) return FALSE;
  const MsrConfiguration record{g_pSettings->MsrMode, Timeout_seconds(), Trigger_key()};
  // A time-out set to 0 also ends one that is already running, which Msr_do_work would otherwise
  // still report.
  if (record.timeoutSeconds == 0) Disarm_read_timeout();
  return m_pfnConfigure(&record) ? TRUE : FALSE;
}

void CMsrExtensionInterface::KeyPressed() {
  if (!m_pfnMsrKeyPressed || Timeout_seconds() == 0) return;
  // Armed before the library call, so that card data handled during that call can disarm it. With
  // 10 configured seconds the read ends after 15000 ms.
  Arm_read_timeout(Timeout_seconds() * 1000 + kKeyReadGraceMs);
  m_pfnMsrKeyPressed(GetTickCount(), 0, 0, 0);
}

CTelnetExtensionInterface* Create_msr_interface() { return new (std::nothrow) CMsrExtensionInterface; }

int Msr_check_key(WORD key) {
  if (!Reader_enabled()) return 0;
  const WORD trigger = Trigger_key();
  if (key != trigger && !(trigger == 10 && key == 13)) return 0;
  // The key is taken as the trigger even when no time-out is configured; then no read is started.
  if (Timeout_seconds() && g_pMsrExtension) g_pMsrExtension->KeyPressed();
  return 1;
}

int Msr_do_work() {
  CMsrExtensionInterface* reader = g_pMsrExtension;
  if (!reader || !Reader_enabled()) return 0;
  const DWORD now = GetTickCount();
  // The first call only starts the period, so DoWork runs 50 ms later at the earliest. The
  // unsigned differences stay right when the tick count wraps to 0.
  if (!g_msr.workStarted) {
    g_msr.workStarted = true;
    g_msr.workStart = now;
  } else if (now - g_msr.workStart >= kDoWorkPeriodMs) {
    g_msr.workStart = now;
    if (reader->m_pfnDoWork) reader->m_pfnDoWork(now, 0, 0, 0);
  }
  if (g_msr.readLength && now - g_msr.readStart >= g_msr.readLength) {
    // Disarmed first, so each armed read is reported as timed out at most once.
    Disarm_read_timeout();
    reader->m_pfnTimeout(now, 0, 0, 0);
  }
  return 1;
}

void Msr_show_status(int type) {
  static constexpr int kMessages[] = {51, 52, 50, 16, 17};
  if (type < 0 || type >= static_cast<int>(std::size(kMessages))) return;
  Display_status_message(kMessages[type]);
  // Status 3 restarts the time-out with the configured seconds alone, replacing the longer one
  // from the key press.
  if (type == 3 && Timeout_seconds()) Arm_read_timeout(Timeout_seconds() * 1000);
}

void Msr_data_received(const char* text) {
  Disarm_read_timeout();
  if (!text) return;
  if (Beep_on_card()) Play_scanner_beep(0);
  size_t length = strnlen(text, kMsrTextLimit);
  while (length && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
  // Without an emulation the carriage returns inside the text are kept. Otherwise "A\rB\r\n" is
  // first trimmed to "A\rB" and then becomes the two scans "A" and "B".
  if (Session_emulation_type(g_nActiveSession) == EMULATION_NONE) {
    Deliver(text, length);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\r') continue;
    Deliver(text + start, i - start);
    start = i + 1;
  }
  Deliver(text + start, length - start);
}

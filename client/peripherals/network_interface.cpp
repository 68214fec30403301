// The network adapter extension and its caches: the status icons and the
// connection layer ask often, the library is asked at most once per
// interval.
#include <cstdlib>
#include <new>

#include "client/peripherals/extension_interfaces.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

constexpr DWORD kNetworkLog = 0x500000;
constexpr DWORD kQueryInterval = 500;
// Without an emulation in the active session nothing waits for the
// network, so the library is asked rarely; no configuration field carries
// the fast-poll choice, which therefore stays off.
constexpr bool kFastPoll = false;
constexpr DWORD kIdleInterval = kFastPoll ? 3000 : 60000;
// At one query every 500 ms this is a log line about every five minutes.
constexpr DWORD kQueriesPerLogLine = 600;
// An ESSID has at most 32 characters, so with its terminator the text in m_szEssid needs 33 bytes.
constexpr int kEssidMax = 32;

// Looks at the active session on each call, so switching to a session with an emulation shortens
// the interval at once.
bool Active_session_idle() { return Session_emulation_type(g_nActiveSession) == EMULATION_NONE; }

// True when the cached answer asked at `tick` is older than `interval`.
bool Due(bool asked, DWORD tick, DWORD interval) { return !asked || GetTickCount() - tick >= interval; }

}  // namespace

CNetworkExtensionInterface* g_pNetworkExtension = nullptr;

BOOL CNetworkExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  // Stays FALSE until the library has initialised and the exports are bound; Shutdown calls the
  // library only when it is set.
  m_bNetworkLoaded = FALSE;
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  // Bound before Initialize is called, because the failure path below already needs it.
  BindExport("Shutdown", m_pfnShutdown);
  if (!BindExport("Initialize", m_pfnInitialize) || !m_pfnInitialize()) {
    if (m_pfnShutdown) m_pfnShutdown();
    return FALSE;
  }
  // From here on the exports are optional and the binding results are ignored. The query methods
  // below test their own pointer and give a fixed answer when it is missing.
  BindExport("GetAdapterInfo", m_pfnGetAdapterInfo);
  BindExport("GetAdapterStatus", m_pfnGetAdapterStatus);
  BindExport("GetAdapterSignalQuality", m_pfnGetAdapterSignalQuality);
  BindExport("GetRadioType", m_pfnGetRadioType);
  BindExport("GetRadioSpeed", m_pfnGetRadioSpeed);
  BindExport("GetAdapterMacAddress", m_pfnGetAdapterMacAddress);
  BindExport("GetAdapterESSID", m_pfnGetAdapterESSID);
  BindExport("GetSSID", m_pfnGetSSID);
  BindExport("GetDHCP", m_pfnGetDHCP);
  BindExport("GetIPAddress", m_pfnGetIPAddress);
  BindExport("GetSubnetMask", m_pfnGetSubnetMask);
  BindExport("GetGateway", m_pfnGetGateway);
  BindExport("GetDomain", m_pfnGetDomain);
  BindExport("GetDNS", m_pfnGetDNS);
  BindExport("GetWINS", m_pfnGetWINS);
  BindExport("GetIPAddr", m_pfnGetIPAddr);
  BindExport("GetMACAddr", m_pfnGetMACAddr);
  BindExport("PingAddress", m_pfnPingAddress);
  m_bNetworkLoaded = TRUE;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kNetworkLog, "Network extension loaded");
  return TRUE;
}

void CNetworkExtensionInterface::Shutdown() {
  if (m_bNetworkLoaded && m_pfnShutdown) m_pfnShutdown();
}

int CNetworkExtensionInterface::GetAdapterStatus(int adapter) {
  if (!m_pfnGetAdapterStatus) return 0;
  // The long interval applies only while the last answer was 0 and the session has no emulation. A
  // nonzero status is refreshed every 500 ms even when idle, so its loss shows quickly. If a 0 was
  // cached 2 seconds ago and an emulation starts, the next call asks the library at once.
  const DWORD interval = m_nLastStatus == 0 && Active_session_idle() ? kIdleInterval : kQueryInterval;
  if (Due(m_bStatusAsked, m_dwStatusTick, interval)) {
    m_nLastStatus = m_pfnGetAdapterStatus(static_cast<DWORD>(adapter));
    // Taken after the library call, so the time a slow query needs does not count towards the
    // interval.
    m_dwStatusTick = GetTickCount();
    // Marks the tick as meaningful; until then Due answers true whatever the tick holds.
    m_bStatusAsked = true;
    if (++m_dwStatusQueries % kQueriesPerLogLine == 0 && Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kNetworkLog, "GetAdapterStatus %lu", m_dwStatusQueries);
  }
  return m_nLastStatus;
}

DWORD CNetworkExtensionInterface::GetAdapterSignalQuality(int adapter) {
  // Callers must treat 0xFFFFFFFF as "no answer"; it is returned only here or when the library
  // itself gives it.
  if (!m_pfnGetAdapterSignalQuality) return 0xFFFFFFFFu;
  // Unlike the status, the interval depends on the session alone, not on the last answer.
  const DWORD interval = Active_session_idle() ? kIdleInterval : kQueryInterval;
  if (Due(m_bQualityAsked, m_dwQualityTick, interval)) {
    m_dwLastQuality = static_cast<DWORD>(m_pfnGetAdapterSignalQuality(static_cast<DWORD>(adapter)));
    m_dwQualityTick = GetTickCount();
    m_bQualityAsked = true;
    if (++m_dwQualityQueries % kQueriesPerLogLine == 0 && Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kNetworkLog, "GetAdapterSignalQuality %lu", m_dwQualityQueries);
  }
  return m_dwLastQuality;
}

DWORD CNetworkExtensionInterface::GetSubnetMask(BYTE* buffer, DWORD length) {
  return m_pfnGetSubnetMask ? m_pfnGetSubnetMask(buffer, length) : 0;
}

DWORD CNetworkExtensionInterface::GetIPAddr() { return m_pfnGetIPAddr ? m_pfnGetIPAddr() : 0; }

int CNetworkExtensionInterface::GetMACAddr(BYTE* buffer, DWORD length) {
  // A missing export gives -1 here and in PingAddress, but 0 for the subnet mask and the IP
  // address.
  return m_pfnGetMACAddr ? m_pfnGetMACAddr(buffer, length) : -1;
}

int CNetworkExtensionInterface::PingAddress(DWORD address, DWORD timeoutMs, DWORD* result, const BYTE* data,
                                            DWORD length) {
  return m_pfnPingAddress ? m_pfnPingAddress(address, timeoutMs, result, data, static_cast<WORD>(length)) : -1;
}

// The library's text is the caller's to free; characters beyond 8 bits
// become '?'.
const char* CNetworkExtensionInterface::GetAdapterEssid() {
  // The returned text lives in this object: the next successful call overwrites it, and the caller
  // must not free it. Null means a missing export or a refusal by the library.
  if (!m_pfnGetAdapterESSID) return nullptr;
  WCHAR* text = nullptr;
  if (!m_pfnGetAdapterESSID(0, &text)) return nullptr;
  int length = 0;
  // A null text after a successful call leaves the length at 0 and yields an empty string, not
  // null. A character such as 0xE9 is kept as one byte, while 0x20AC becomes '?'.
  for (; text && length < kEssidMax && text[length]; ++length)
    m_szEssid[length] = text[length] < 0x100 ? static_cast<char>(text[length]) : '?';
  m_szEssid[length] = '\0';
  free(text);
  return m_szEssid;
}

CTelnetExtensionInterface* Create_network_interface() { return new (std::nothrow) CNetworkExtensionInterface; }

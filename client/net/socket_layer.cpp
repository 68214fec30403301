/*
 * Brings Winsock up and down for the client and runs one background thread that pings a configured
 * partner in between. The thread copies the settings afresh on each round, turns the partner's
 * name into an address once and keeps it, and hands each ping's result to Record_ping_result. That
 * function counts successes and failures and switches the shared g_NetworkStatus.pingConnected
 * once enough of them have come in a row. Startup sets the layer's flag before it starts the
 * thread; cleanup clears the flag, signals the stop event and waits for the thread before it
 * releases Winsock.
 */
#include "client/net/socket_layer.h"

#include <cctype>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/link_io.h"
#include "client/net/net_services.h"
#include "client/net/network_status.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr DWORD kNetworkLogMask = 0x100020;
constexpr DWORD kNoPartnerWaitMs = 5000;
constexpr DWORD kRetryWaitMs = 1000;
constexpr DWORD kLongestWaitMs = 5000;
// A ping lasts at most its period; the monitor is given that long to end.
constexpr DWORD kMonitorEndWaitMs = 70000;
// What the connections closed last are given at the end to close their
// hosts' sides: the client ends within a second however many are open.
constexpr DWORD kEndDrainMs = 500;

HANDLE g_hPingStop = nullptr;
HANDLE g_hPingThread = nullptr;
BYTE g_pingSuccesses = 0;
BYTE g_pingFailures = 0;

// Waits that end at once when the layer goes down.
bool Wait_or_stop(DWORD milliseconds) {
  return WaitForSingleObject(g_hPingStop, milliseconds) == WAIT_OBJECT_0;
}

// With the address at 0 the next round that pings resolves the name again, and old results do not
// count towards the next switch.
void Forget_partner(DWORD* partner) {
  *partner = 0;
  g_pingSuccesses = 0;
  g_pingFailures = 0;
}

// The ping settings of one round, copied so that the round does not keep
// reading a record the main thread may replace.
struct PingSettings {
  char partner[sizeof(TerminalConfig::PingText)];
  WORD connectedPeriod;
  WORD notConnectedPeriod;
  BYTE successesNeeded;
  BYTE failuresNeeded;
};

PingSettings Current_ping_settings() {
  // Zeroed first, so without a configuration the partner is empty and the monitor takes its branch
  // for no partner.
  PingSettings settings{};
  if (const TerminalConfig* config = g_pSettings) {
    memcpy(settings.partner, config->PingText, sizeof settings.partner);
    settings.partner[sizeof settings.partner - 1] = '\0';
    settings.connectedPeriod = config->PingSetting152;
    settings.notConnectedPeriod = config->PingSetting153;
    settings.successesNeeded = config->PingSetting154;
    settings.failuresNeeded = config->PingSetting155;
  }
  return settings;
}

DWORD Partner_address(const char* text) {
  DWORD address = INADDR_NONE;
  if (isdigit(static_cast<unsigned char>(text[0]))) address = inet_addr(text);
  if (address == INADDR_NONE) {
    hostent* host = gethostbyname(text);
    if (host && host->h_addr_list[0]) memcpy(&address, host->h_addr_list[0], sizeof address);
  }
  return address;
}

DWORD Ping_monitor_thread(LPVOID) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return 0;
  DWORD partner = 0;
  DWORD lastPing = 0;
  bool pinged = false;
  while (g_NetworkStatus.socketLayerUp && !Is_shutting_down()) {
    const PingSettings config = Current_ping_settings();
    // Having no partner counts as connected. The settings are looked at again every 5 seconds, so
    // a partner configured later is picked up.
    if (!config.partner[0]) {
      g_NetworkStatus.pingConnected = 1;
      if (Wait_or_stop(kNoPartnerWaitMs)) break;
      Forget_partner(&partner);
      continue;
    }
    const SessionRecord* active = Get_session_record(g_nActiveSession);
    // While connected, an idle client sends no pings. Once not connected it keeps pinging even
    // without an active emulation, as only successful pings can restore the state here.
    if (g_NetworkStatus.pingConnected == 1 && (!active || active->type == EMULATION_NONE)) {
      if (Wait_or_stop(kRetryWaitMs)) break;
      Forget_partner(&partner);
      continue;
    }
    // Without a network extension nothing can ping: that tells nothing about
    // the network, so it must not hold connections back.
    if (!Net_services().link.network_extension_loaded()) {
      g_NetworkStatus.pingConnected = 1;
      if (Wait_or_stop(kNoPartnerWaitMs)) break;
      Forget_partner(&partner);
      continue;
    }
    if (partner == 0) {
      partner = Partner_address(config.partner);
      if (partner == 0 || partner == INADDR_NONE) {
        partner = 0;
        if (Wait_or_stop(kRetryWaitMs)) break;
        continue;
      }
    }
    DWORD period = DWORD(g_NetworkStatus.pingConnected ? config.connectedPeriod
                                                       : config.notConnectedPeriod) * 1000;
    // The unsigned difference stays right when GetTickCount wraps round to 0.
    DWORD elapsed = GetTickCount() - lastPing;
    if (pinged && elapsed < period) {
      // Long periods are waited out in slices, so that changed settings take effect soon. With a
      // period of 30000 and 12000 elapsed, 18000 remain: the wait is 5000, and the loop then
      // starts over.
      DWORD wait = period - elapsed < kLongestWaitMs ? period - elapsed : kLongestWaitMs;
      if (Wait_or_stop(wait)) break;
      if (GetTickCount() - lastPing < period) continue;
    }
    // Taken before the ping, so the period runs from start to start and a slow ping does not
    // lengthen it.
    lastPing = GetTickCount();
    pinged = true;
    Record_ping_result(Net_services().link.network_ping_address(partner, period), config.successesNeeded,
                       config.failuresNeeded);
  }
  WSACleanup();
  return 0;
}

}  // namespace

void Record_ping_result(int result, BYTE successesNeeded, BYTE failuresNeeded) {
  if (result == 1) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kNetworkLogMask, "Ping was successful.");
    // Held at 255, as a wrap to 0 would lose the run of successes.
    if (g_pingSuccesses < 255) ++g_pingSuccesses;
    if (g_pingSuccesses >= successesNeeded && g_NetworkStatus.pingConnected != 1) {
      if (Log_enabled(LOG_INFO)) {
        Log_line(LOG_INFO, kNetworkLogMask,
                 "%d successful ping(s).  Switching to connected state.", g_pingSuccesses);
      }
      g_NetworkStatus.pingConnected = 1;
    }
    g_pingFailures = 0;
  } else if (result == 0) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kNetworkLogMask, "Ping was not successful.");
    if (g_pingFailures < 255) ++g_pingFailures;
    if (g_pingFailures >= failuresNeeded && g_NetworkStatus.pingConnected != 0) {
      if (Log_enabled(LOG_INFO)) {
        Log_line(LOG_INFO, kNetworkLogMask,
                 "%d failed ping(s).  Switching to not connected state.", g_pingFailures);
      }
      g_NetworkStatus.pingConnected = 0;
    }
    // Only an unbroken run switches the state. With three failures needed, two failures, a success
    // and one failure leave the count at 1 and the state connected. A result other than 0 or 1
    // changes neither count.
    g_pingSuccesses = 0;
  }
}

int Winsock_startup() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
    Message_box(Get_main_window(), u"WinSock Initialization Failed.", u"Program Error",
                MB_OK | MB_TOPMOST);
    return 0;
  }
  // Must be set before the thread starts, since the monitor's loop ends as soon as it finds the
  // flag clear.
  g_NetworkStatus.socketLayerUp = 1;
  g_pingSuccesses = 0;
  g_pingFailures = 0;
  // Manual reset: once signalled it stays so, and a wait the monitor enters later ends at once
  // too.
  g_hPingStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_hPingThread = CreateThread(nullptr, 0, Ping_monitor_thread, nullptr, 0, nullptr);
  return 1;
}

void Winsock_cleanup() {
  if (!g_NetworkStatus.socketLayerUp) return;
  // The sessions closed last still drain, all at once, but a host that
  // keeps its side open holds the end only briefly.
  const int cut = Wait_for_socket_drains(kEndDrainMs);
  if (Log_enabled(LOG_VERBOSE)) {
    if (cut) {
      Log_line(LOG_VERBOSE, kNetworkLogMask, "Shutdown: %d connection(s) held open by the host closed after %u ms.",
               cut, kEndDrainMs);
    } else {
      Log_line(LOG_VERBOSE, kNetworkLogMask, "Shutdown: every connection is closed.");
    }
  }
  // The flag stops a monitor that is between waits, the event one that is inside a wait. The event
  // handle is closed only after the wait for the thread, which still uses it.
  g_NetworkStatus.socketLayerUp = 0;
  if (g_hPingStop) SetEvent(g_hPingStop);
  if (g_hPingThread) {
    WaitForSingleObject(g_hPingThread, kMonitorEndWaitMs);
    CloseHandle(g_hPingThread);
    g_hPingThread = nullptr;
  }
  if (g_hPingStop) {
    CloseHandle(g_hPingStop);
    g_hPingStop = nullptr;
  }
  WSACleanup();
}

int Winsock_is_up() { return g_NetworkStatus.socketLayerUp ? 1 : 0; }

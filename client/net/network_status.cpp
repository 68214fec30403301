/*
 * Reads adapter, address and wireless state for the client, and resolves host names. The MAC
 * address and subnet mask come from the network extension when it is loaded and answers, otherwise
 * from adapter data. g_NetworkStatus holds cached values, the MAC text buffer and the polling
 * state. Poll_wireless_association is meant for repeated calls: it compares each result with the
 * previous one to decide when to wait for an address and what to log.
 */
#include "client/net/network_status.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/net_services.h"
#include "client/net/network_log.h"
#include "shared/log/logging.h"

NetworkStatus g_NetworkStatus;

namespace {

constexpr DWORD kNetworkLogMask = 0x100020;
constexpr DWORD kMacReportEvery = 1024;
constexpr DWORD kSubnetWorkSize = 400;
constexpr DWORD kResolveRetryMs = 500;
constexpr DWORD kResolveGiveUpMs = 3000;
constexpr DWORD kIpWaitMs = 10000;
constexpr DWORD kIpCheckEveryMs = 200;
constexpr DWORD kQualityReportEveryMs = 5000;

// The adapter list of the IP Helper library, loaded by name; null when the
// library, its export or the list is missing. free() the result.
IP_ADAPTER_INFO* Read_adapter_list(DWORD* firstAnswer, ULONG* firstSize) {
  *firstAnswer = DWORD(ERROR_MOD_NOT_FOUND);
  *firstSize = 0;
  HMODULE module = LoadLibraryW(u"iphlpapi.dll");
  if (!module) return nullptr;
  auto getAdapters =
      reinterpret_cast<GetAdaptersInfoFunction>(GetProcAddress(module, "GetAdaptersInfo"));
  IP_ADAPTER_INFO* list = nullptr;
  if (getAdapters) {
    // A call without a buffer only reports the size needed. That first answer is kept for the
    // caller, which can then tell an absent list from one that could not be fetched.
    ULONG size = 0;
    *firstAnswer = getAdapters(nullptr, &size);
    *firstSize = size;
    // The list may grow between the two calls: the buffer follows it.
    for (int attempt = 0; attempt < 4 && *firstAnswer == DWORD(ERROR_BUFFER_OVERFLOW) && size; ++attempt) {
      // When realloc fails the old block is still owned by `list`, and it is released after the
      // loop.
      auto* grown = static_cast<IP_ADAPTER_INFO*>(realloc(list, size));
      if (!grown) break;
      list = grown;
      // On overflow the call updates `size`, so the next round allocates the larger amount.
      DWORD result = getAdapters(list, &size);
      if (result == ERROR_SUCCESS) {
        FreeLibrary(module);
        return list;
      }
      if (result != DWORD(ERROR_BUFFER_OVERFLOW)) break;
    }
  }
  free(list);
  FreeLibrary(module);
  return nullptr;
}

// Rejects names starting with "ppp" in either case, an all-zero address, and an address whose
// first four bytes are FF.
bool Real_adapter(const IP_ADAPTER_INFO* adapter) {
  if (_strnicmp(adapter->AdapterName, "ppp", 3) == 0) return false;
  static const BYTE zero[6] = {};
  if (memcmp(adapter->Address, zero, 6) == 0) return false;
  return !(adapter->Address[0] == 0xFF && adapter->Address[1] == 0xFF &&
           adapter->Address[2] == 0xFF && adapter->Address[3] == 0xFF);
}

// Reads six bytes whatever the buffer's length, so callers check for a length of 6 first.
void Log_mac(const char* format, const BYTE* mac) {
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, kNetworkLogMask, format, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  }
}

// The address is in network order, so the first byte in memory is the first octet. Loopback
// 127.x.x.x and self-assigned 169.254.x.x are refused, as are 0 and INADDR_NONE.
bool Valid_device_address(DWORD address) {
  if (address == 0 || address == INADDR_NONE) return false;
  const auto* bytes = reinterpret_cast<const BYTE*>(&address);
  if (bytes[0] == 127) return false;
  return !(bytes[0] == 169 && bytes[1] == 254);
}

}  // namespace

void Zero_memory(void* address, size_t length) {
  if (address) memset(address, 0, length);
}

// Returns 0 with the address in `buffer`, or -1. The extension is asked first; otherwise the first
// adapter accepted by Real_adapter is used.
int Read_mac_address(BYTE* buffer, const WORD& length) {
  const NetServices::Link& link = Net_services().link;
  if (link.network_extension_loaded() && link.network_get_mac_address(buffer, length) == 0) {
    if (length == 6) Log_mac("MAC from ext: %02X:%02X:%02X:%02X:%02X:%02X", buffer);
    return 0;
  }
  DWORD answer;
  ULONG size;
  IP_ADAPTER_INFO* list = Read_adapter_list(&answer, &size);
  // If a size was reported but the list could not be fetched, control passes on: the loop has
  // nothing to visit and the function ends in the failure below.
  if (!list && (answer != DWORD(ERROR_BUFFER_OVERFLOW) || size == 0)) {
    if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "No adapters found");
    // The buffer holds no address: the caller must not take it for one.
    return -1;
  }
  for (const IP_ADAPTER_INFO* adapter = list; adapter; adapter = adapter->Next) {
    if (!Real_adapter(adapter)) continue;
    // Copies the shorter of the two lengths; the rest of a longer buffer keeps its old contents.
    size_t copied = adapter->AddressLength < length ? adapter->AddressLength : length;
    memcpy(buffer, adapter->Address, copied);
    // Reports the first success and then the 1025th, so frequent callers do not flood the log. The
    // counter advances for other lengths too.
    if (g_NetworkStatus.macReportCounter++ % kMacReportEvery == 0 && length == 6) {
      Log_mac("MAC from IPH: %02X:%02X:%02X:%02X:%02X:%02X", buffer);
    }
    free(list);
    return 0;
  }
  free(list);
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "Cannot find MAC address");
  return -1;
}

// Writes 12 upper-case digits without separators, so a first byte of 1A gives '1' and 'A'. The
// result lives in the shared status and is overwritten by the next call.
const char* Mac_to_hex(const BYTE mac[6]) {
  static const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 6; ++i) {
    g_NetworkStatus.macText[2 * i] = digits[mac[i] >> 4];
    g_NetworkStatus.macText[2 * i + 1] = digits[mac[i] & 15];
  }
  g_NetworkStatus.macText[12] = '\0';
  return g_NetworkStatus.macText;
}

// A zero mask from the extension counts as no answer. The cached mask is then used, looked up
// first if it is still zero, and the result may remain zero.
DWORD Read_subnet_mask() {
  if (Net_services().link.network_extension_loaded()) {
    BYTE work[kSubnetWorkSize] = {};
    DWORD mask = Net_services().link.network_get_subnet_mask(work, kSubnetWorkSize);
    if (mask) return mask;
  }
  if (!g_NetworkStatus.subnetMask) Look_up_adapter_address();
  return g_NetworkStatus.subnetMask;
}

DWORD Get_dhcp_server_address() {
  DWORD answer;
  ULONG size;
  IP_ADAPTER_INFO* list = Read_adapter_list(&answer, &size);
  DWORD server = INADDR_NONE;
  for (const IP_ADAPTER_INFO* adapter = list; adapter; adapter = adapter->Next) {
    const char* text = adapter->DhcpServer.IpAddress.String;
    if (adapter->DhcpEnabled && text[0] && text[0] != '0') {
      server = inet_addr(text);
      break;
    }
  }
  free(list);
  return server;
}

// Blocks the calling thread while it retries. If every lookup fails at once, about six are made,
// 500 ms apart, before the 3-second limit ends the loop; a slow lookup can take it past that
// limit.
DWORD Resolve_host_address(const char* name) {
  if (!name) return INADDR_NONE;
  // Dotted addresses need no lookup. A name such as "3host" fails the conversion and goes on to be
  // resolved.
  if (isdigit(static_cast<unsigned char>(name[0]))) {
    DWORD address = inet_addr(name);
    if (address != INADDR_NONE) return address;
  }
  DWORD start = GetTickCount();
  for (;;) {
    hostent* host = gethostbyname(name);
    if (host && host->h_addr_list[0]) {
      DWORD address;
      memcpy(&address, host->h_addr_list[0], sizeof address);
      return address;
    }
    int error = WSAGetLastError();
    // These two errors are definite answers that waiting would not change; other errors are
    // retried.
    if (error == WSAHOST_NOT_FOUND || error == WSANO_DATA) return INADDR_NONE;
    // Unsigned subtraction gives the right elapsed time even when the tick count wraps to 0.
    if (GetTickCount() - start >= kResolveGiveUpMs) return INADDR_NONE;
    Sleep(kResolveRetryMs);
    if (GetTickCount() - start >= kResolveGiveUpMs) {
      // Puts the lookup's error back, so a caller that asks for the last error after the sleep
      // still gets the cause.
      WSASetLastError(error);
      return INADDR_NONE;
    }
  }
}

// Usable: the network extension (when one is loaded) reports an associated
// adapter of at least the minimum quality, and the ping monitor has not
// found its partner silent. After the network returns, the configuration
// may ask for a valid address first (at most 10 s).
int Poll_wireless_association(int minimumQuality) {
  NetworkStatus& status = g_NetworkStatus;
  bool extension = Net_services().link.network_extension_loaded();
  bool adapterUsable = true;
  bool qualityRead = false;
  DWORD quality = 0;
  if (extension) {
    if (Net_services().link.network_adapter_status() != 0) {
      adapterUsable = false;
    } else if (minimumQuality > 0) {
      quality = Net_services().link.network_adapter_signal_quality();
      qualityRead = true;
      if (quality < DWORD(minimumQuality)) adapterUsable = false;
    }
  }
  bool result = adapterUsable && status.pingConnected == 1;
  DWORD now = GetTickCount();

  // Entered only on a change from unusable to usable. While the wait makes the result false,
  // previousUsable stays 0 and the next poll comes back here.
  if (result && !status.previousUsable && g_pSettings && g_pSettings->WirelessCheckSetting) {
    if (status.ipWaitStart == 0) {
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "Started waiting for valid IP Address");
      // Zero means that no wait is running, so a tick count of exactly 0 is stored as 1.
      status.ipWaitStart = now ? now : 1;
      status.lastIpCheck = 0;
    }
    // After 10 seconds the result stays true, and the network is accepted without a valid address.
    if (now - status.ipWaitStart >= kIpWaitMs) {
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "Timed-out waiting for valid IP Address");
      status.ipWaitStart = 0;
    } else if (status.lastIpCheck != 0 && now - status.lastIpCheck < kIpCheckEveryMs) {
      // Between checks the poll reports unusable without reading the address again.
      result = false;
    } else {
      status.lastIpCheck = now ? now : 1;
      DWORD address = Read_ip_address();
      const auto* bytes = reinterpret_cast<const BYTE*>(&address);
      bool valid = Valid_device_address(address);
      if (Log_enabled(LOG_INFO)) {
        Log_line(LOG_INFO, kNetworkLogMask,
                 valid ? "Valid IP Address detected:  %d.%d.%d.%d"
                       : "Invalid IP Address detected:  %d.%d.%d.%d",
                 bytes[0], bytes[1], bytes[2], bytes[3]);
      }
      if (valid) status.ipWaitStart = 0;
      else result = false;
    }
  }

  if (result && !status.previousUsable) {
    const char* essid = extension ? Net_services().link.get_adapter_essid() : nullptr;
    if (essid) {
      char line[96];
      qx_snprintf(line, sizeof line, "Wireless Network Associated to ESSID: %s\r\n", essid);
      Network_log_write(line, 1);
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "Wireless association to: %s", essid);
    } else {
      Network_log_write("Wireless Network Connected\r\n", 1);
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "Wireless association gained");
    }
    // Starts the 5-second interval, so a low-quality line cannot follow directly after the
    // association line.
    status.lastQualityReport = now;
  } else if (!result) {
    // Low quality is reported while it lasts, at most once in 5 seconds. With a minimum of 30 and
    // a reading of 20, polling every second logs about one line in five polls.
    if (qualityRead && quality < DWORD(minimumQuality)) {
      if (now - status.lastQualityReport >= kQualityReportEveryMs) {
        char line[96];
        qx_snprintf(line, sizeof line, "Wireless Network Quality %u Below Threshold %u\r\n", quality,
                    unsigned(minimumQuality));
        Network_log_write(line, 1);
        if (status.previousUsable && Log_enabled(LOG_VERBOSE)) {
          Log_line(LOG_VERBOSE, kNetworkLogMask, "Wireless Quaility %u below %u", quality,
                   unsigned(minimumQuality));
        }
        status.lastQualityReport = now;
      }
    } else if (status.previousUsable) {
      // Low quality was handled above, so an unusable adapter here means that its status call
      // failed the test; otherwise the ping state caused the loss. Either is logged once, on the
      // change.
      if (!adapterUsable) {
        if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "Wireless association lost");
        Network_log_write("Wireless Network Association Lost\r\n", 1);
      } else {
        if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "Wireless connection lost (Pinging failed)");
        Network_log_write("Wireless Network Connection Ping Failure\r\n", 1);
      }
    }
  }
  status.previousUsable = result ? 1 : 0;
  return result ? 1 : 0;
}

void Reset_network_status() {
  Winsock_cleanup();
  // Clears pingConnected too, so polling reports unusable until it is set to 1 again, and the next
  // usable poll counts as a new connection.
  memset(static_cast<void*>(&g_NetworkStatus), 0, sizeof g_NetworkStatus);
}

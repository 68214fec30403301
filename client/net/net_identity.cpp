/*
 * Finds the device's IPv4 address by trying three sources in turn and returning the first that
 * answers. The adapter query runs on a worker thread, which hands its address and mask back
 * through g_NetworkStatus rather than a return value. A small shared record lets the waiting side
 * tell a late worker to drop its results.
 */
#include "client/net/net_identity.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "client/net/net_services.h"
#include "client/net/network_status.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"

namespace {

constexpr DWORD kNetworkLogMask = 0x100020;
constexpr DWORD kLookUpWaitMs = 20000;
constexpr int kHostNameSize = 100;

// One look-up. The thread owns a share of it: a look-up that took too long
// is abandoned by the waiting side and its late results are dropped.
struct AddressLookUp {
  std::atomic<bool> abandoned{false};
};

bool Digits_and_dots(const char* text) {
  if (!text[0]) return false;
  for (const char* c = text; *c; ++c) {
    if (!(*c >= '0' && *c <= '9') && *c != '.') return false;
  }
  return true;
}

// The first adapter's current (else first) address and mask, as texts.
bool Adapter_address(char* address, char* mask) {
  // Both buffers must hold 16 bytes, the full size of the address strings copied below.
  HMODULE module = LoadLibraryW(u"iphlpapi.dll");
  if (!module) return false;
  auto getAdapters = reinterpret_cast<GetAdaptersInfoFunction>(GetProcAddress(module, "GetAdaptersInfo"));
  bool found = false;
  ULONG size = 0;
  // With no buffer the call just reports the size needed, normally as ERROR_BUFFER_OVERFLOW, so
  // that result counts as success here.
  DWORD result = getAdapters ? getAdapters(nullptr, &size) : DWORD(ERROR_PROC_NOT_FOUND);
  if ((result == ERROR_SUCCESS || result == DWORD(ERROR_BUFFER_OVERFLOW)) && size > 0) {
    auto* list = static_cast<IP_ADAPTER_INFO*>(malloc(size));
    if (list && getAdapters(list, &size) == ERROR_SUCCESS) {
      for (IP_ADAPTER_INFO* adapter = list; adapter && !found; adapter = adapter->Next) {
        if (_strnicmp(adapter->AdapterName, "ppp", 3) == 0) continue;
        const IP_ADDR_STRING* record =
            adapter->CurrentIpAddress ? adapter->CurrentIpAddress : &adapter->IpAddressList;
        memcpy(address, record->IpAddress.String, sizeof record->IpAddress.String);
        memcpy(mask, record->IpMask.String, sizeof record->IpMask.String);
        found = true;
      }
    }
    free(list);
  }
  FreeLibrary(module);
  return found;
}

DWORD Address_look_up_thread(LPVOID parameter) {
  // Takes over the heap-allocated share, so every return below releases it, and the flag outlives
  // whichever side finishes first.
  std::unique_ptr<std::shared_ptr<AddressLookUp>> job(
      static_cast<std::shared_ptr<AddressLookUp>*>(parameter));
  char address[16] = {}, mask[16] = {};
  if (!Adapter_address(address, mask) || !Digits_and_dots(address)) return 0;
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return 0;
  DWORD ip = inet_addr(address);
  DWORD subnet = inet_addr(mask);
  WSACleanup();
  if ((*job)->abandoned) return 0;
  g_NetworkStatus.subnetMask = subnet;
  g_NetworkStatus.ipAddress = ip;
  return 0;
}

}  // namespace

int Look_up_adapter_address() {
  auto job = std::make_shared<AddressLookUp>();
  auto* share = new (std::nothrow) std::shared_ptr<AddressLookUp>(job);
  if (!share) return 0;
  HANDLE thread = CreateThread(nullptr, 0, Address_look_up_thread, share, 0, nullptr);
  if (!thread) {
    // No thread exists to take the share over, so it is freed here.
    delete share;
    return 0;
  }
  if (WaitForSingleObject(thread, kLookUpWaitMs) != WAIT_OBJECT_0) job->abandoned = true;
  CloseHandle(thread);
  return g_NetworkStatus.ipAddress != 0 ? 1 : 0;
}

DWORD Read_ip_address() {
  if (Net_services().link.network_extension_loaded()) {
    DWORD address = Net_services().link.network_get_ip_address();
    if (address) {
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "IP from EXT: %08lx", ntohl(address));
      return address;
    }
  }
  // Cleared first because the look-up judges success by this field being nonzero; an address from
  // an earlier call would otherwise pass for a new one.
  g_NetworkStatus.ipAddress = 0;
  if (Look_up_adapter_address()) {
    DWORD address = g_NetworkStatus.ipAddress;
    if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "IP from IPH: %08lx", ntohl(address));
    return address;
  }
  // The extra zeroed byte keeps the name terminated even when all 100 characters are filled.
  char name[kHostNameSize + 1] = {};
  if (gethostname(name, kHostNameSize) == 0) {
    hostent* host = gethostbyname(name);
    if (host && host->h_addr_list[0]) {
      DWORD address;
      memcpy(&address, host->h_addr_list[0], sizeof address);
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "IP from GHN: %08lx", ntohl(address));
      return address;
    }
  }
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kNetworkLogMask, "IP not found");
  return 0;
}

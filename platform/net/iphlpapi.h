// The IP Helper's adapter list: the device's network interfaces with their
// hardware address, IPv4 addresses and DHCP server. Callers bind
// GetAdaptersInfo by name from "iphlpapi.dll" (a module of its own beside
// the program) or call it directly.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_PPP 23
#define IF_TYPE_IEEE80211 71

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232L
#endif

// A dotted address text, zero-terminated.
struct IP_ADDRESS_STRING {
  char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  IP_ADDR_STRING* CurrentIpAddress;  // the address in use, or null
  IP_ADDR_STRING IpAddressList;      // the first address; further ones chained
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  int64_t LeaseObtained;
  int64_t LeaseExpires;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;
using PIP_ADDR_STRING = IP_ADDR_STRING*;

// Fills `info` (`*size` bytes) with the adapters as a linked list; the
// records and their chained addresses all lie inside the buffer.
// ERROR_BUFFER_OVERFLOW with the size needed in *size when it is too
// small (also for a null buffer), ERROR_NO_DATA when there is no adapter,
// ERROR_INVALID_PARAMETER without `size`. The loopback interface is not an
// adapter. Host interfaces report DHCP as off.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, ULONG* size);
// The signature under which "iphlpapi.dll" exports it.
using GetAdaptersInfoFunction = DWORD (*)(PIP_ADAPTER_INFO info, ULONG* size);

namespace qx::net {

// Test control: an adapter as the list should show it.
struct FakeAdapter {
  std::string name;
  std::vector<BYTE> address;  // hardware address, at most 8 bytes
  // IPv4 address and mask texts in order; empty: one record of "0.0.0.0".
  std::vector<std::pair<std::string, std::string>> ipAddresses;
  bool currentIsFirst = true;  // CurrentIpAddress points at the first record, else null
  bool dhcpEnabled = false;
  std::string dhcpServer;
  std::string gateway;
  UINT type = MIB_IF_TYPE_ETHERNET;
};

// The list answers these adapters instead of the host's interfaces; an
// empty list reports that there is none. UseHostAdapters goes back.
void SetAdapters(const std::vector<FakeAdapter>& adapters);
void ReportNoAdapters();
void UseHostAdapters();
// While held, every GetAdaptersInfo call blocks (a hung adapter query)
// until released; UseHostAdapters also releases.
void HoldAdapterQueries(bool hold);


// What an adapter's link tells beyond the list: carrier, and for a
// wireless adapter the network name, access point, mode and signal (the
// kernel's wireless extensions and /proc/net/wireless, where it offers
// them).
struct AdapterLink {
  bool carrier = false;
  bool wireless = false;
  bool wirelessFacts = false;  // network name and the rest could be read
  std::string ssid;            // at most 32 bytes
  bool hasBssid = false;
  BYTE bssid[6] = {};
  bool hasMode = false;
  bool adHoc = false;
  bool hasSignal = false;
  int signalDbm = 0;
};
// The link of the adapter of that name (as GetAdaptersInfo lists it);
// false when there is none. A test's adapter (SetAdapters) has carrier and
// no wireless facts unless SetAdapterLink says otherwise.
bool GetAdapterLink(const std::string& name, AdapterLink& link);
// Test control: the link an adapter of that name reports instead of the
// host's (the test machines have no wireless interface);
// ClearAdapterLinks goes back to the host's.
void SetAdapterLink(const std::string& name, const AdapterLink& link);
void ClearAdapterLinks();

}  // namespace qx::net

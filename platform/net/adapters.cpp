/*
 * Answers adapter and link queries either from the host's real interfaces or from a list and link
 * table that a test puts in their place. Both kinds of adapter are first brought into the same
 * FakeAdapter form, so GetAdaptersInfo measures and fills the caller's buffer in one way for
 * either source. One mutex covers the override list, the link table and the hold flag, and it is
 * released before the host is asked. GetAdapterLink checks the override list first, then the link
 * table, then the host. UseHostAdapters puts all the shared state back to its start.
 */
#include <algorithm>
#include <condition_variable>
#include <map>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/net/host_sockets.h"
#include "platform/net/iphlpapi.h"

namespace {

std::mutex g_adapterLock;
// No value means the host's adapters count; an empty vector is a different state, an override that
// says there are none.
std::optional<std::vector<qx::net::FakeAdapter>> g_fakeAdapters;
bool g_holdQueries = false;
std::map<std::string, qx::net::AdapterLink> g_links;  // test control
std::condition_variable g_released;

std::string DottedText(uint32_t networkOrder) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&networkOrder);
  char text[16];
  snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

std::vector<qx::net::FakeAdapter> HostAdapters() {
  std::vector<qx::net::FakeAdapter> adapters;
  for (const qx::net::host::HostAdapter& host : qx::net::host::ListAdapters()) {
    qx::net::FakeAdapter adapter;
    adapter.name = host.name;
    adapter.address = host.hardwareAddress;
    for (const auto& [address, mask] : host.ipAddresses) {
      adapter.ipAddresses.emplace_back(DottedText(address), DottedText(mask));
    }
    adapter.type = host.wireless ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
    adapters.push_back(adapter);
  }
  return adapters;
}

// Cuts text that does not fit and always terminates it, so a field of 16 keeps at most 15
// characters. `size` must be at least 1, or `size - 1` wraps round.
void CopyText(char* field, size_t size, const std::string& text) {
  size_t length = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Clearing the record also nulls its Next, so it ends its chain until the caller links another
// one.
void FillAddress(IP_ADDR_STRING* record, const std::string& address, const std::string& mask) {
  memset(record, 0, sizeof *record);
  CopyText(record->IpAddress.String, sizeof record->IpAddress.String, address);
  CopyText(record->IpMask.String, sizeof record->IpMask.String, mask);
}

// The first address sits inside IP_ADAPTER_INFO itself; three addresses therefore need two extra
// records, and one or none needs no extra.
size_t ExtraAddresses(const qx::net::FakeAdapter& adapter) {
  return adapter.ipAddresses.size() > 1 ? adapter.ipAddresses.size() - 1 : 0;
}

}  // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, ULONG* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<qx::net::FakeAdapter> adapters;
  bool fake = false;
  {
    std::unique_lock<std::mutex> hold(g_adapterLock);
    // The wait comes before the list is read, so a held query sees the adapters set while it was
    // waiting. Waiting gives up the lock, which lets HoldAdapterQueries in to end the hold.
    g_released.wait(hold, [] { return !g_holdQueries; });
    fake = g_fakeAdapters.has_value();
    if (fake) adapters = *g_fakeAdapters;
  }
  if (!fake) adapters = HostAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;

  size_t extra = 0;
  for (const auto& adapter : adapters) extra += ExtraAddresses(adapter);
  // Two adapters with three addresses and one address need two adapter records plus two address
  // records.
  size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
  // A null `info` is a plain size query. The caller gets the needed size, allocates that much and
  // calls again; the adapter list may have changed by then.
  if (!info || *size < needed) {
    *size = ULONG(needed);
    return ERROR_BUFFER_OVERFLOW;
  }

  // The extra address records lie straight behind the adapter array, in the room counted by
  // `extra`.
  auto* chained = reinterpret_cast<IP_ADDR_STRING*>(info + adapters.size());
  for (size_t i = 0; i < adapters.size(); ++i) {
    const qx::net::FakeAdapter& adapter = adapters[i];
    IP_ADAPTER_INFO& record = info[i];
    memset(&record, 0, sizeof record);
    record.Next = i + 1 < adapters.size() ? &info[i + 1] : nullptr;
    // Both indexes are positions in this answer, from 1, not the host's interface numbers, so they
    // shift when the list does.
    record.ComboIndex = DWORD(i + 1);
    record.Index = DWORD(i + 1);
    CopyText(record.AdapterName, sizeof record.AdapterName, adapter.name);
    CopyText(record.Description, sizeof record.Description, adapter.name);
    record.AddressLength = UINT(adapter.address.size() < MAX_ADAPTER_ADDRESS_LENGTH
                                    ? adapter.address.size()
                                    : MAX_ADAPTER_ADDRESS_LENGTH);
    // An adapter without a hardware address (a point-to-point link) has no
    // bytes to copy, and its empty vector no storage to copy from.
    if (record.AddressLength) memcpy(record.Address, adapter.address.data(), record.AddressLength);
    record.Type = adapter.type;
    record.DhcpEnabled = adapter.dhcpEnabled ? 1 : 0;
    if (adapter.ipAddresses.empty()) {
      FillAddress(&record.IpAddressList, "0.0.0.0", "0.0.0.0");
    } else {
      FillAddress(&record.IpAddressList, adapter.ipAddresses[0].first,
                  adapter.ipAddresses[0].second);
      IP_ADDR_STRING* previous = &record.IpAddressList;
      for (size_t k = 1; k < adapter.ipAddresses.size(); ++k) {
        FillAddress(chained, adapter.ipAddresses[k].first, adapter.ipAddresses[k].second);
        previous->Next = chained;
        // `chained` runs on across adapters, while `previous` starts afresh for each one; the last
        // record keeps the null Next from FillAddress.
        previous = chained++;
      }
    }
    record.CurrentIpAddress = adapter.currentIsFirst ? &record.IpAddressList : nullptr;
    FillAddress(&record.GatewayList, adapter.gateway.empty() ? "0.0.0.0" : adapter.gateway, "");
    FillAddress(&record.DhcpServer, adapter.dhcpServer, "");
  }
  return ERROR_SUCCESS;
}

namespace qx::net {

void SetAdapters(const std::vector<FakeAdapter>& adapters) {
  std::lock_guard<std::mutex> hold(g_adapterLock);
  g_fakeAdapters = adapters;
}

// Stays an override: GetAdaptersInfo answers ERROR_NO_DATA and GetAdapterLink fails for every
// name.
void ReportNoAdapters() { SetAdapters({}); }

void UseHostAdapters() {
  std::lock_guard<std::mutex> hold(g_adapterLock);
  g_fakeAdapters.reset();
  g_links.clear();
  g_holdQueries = false;
  g_released.notify_all();
}

void HoldAdapterQueries(bool hold) {
  std::lock_guard<std::mutex> lock(g_adapterLock);
  g_holdQueries = hold;
  // Waiters wake for either value, but their predicate sends them back to sleep while the hold
  // stands.
  g_released.notify_all();
}

}  // namespace qx::net

namespace qx::net {

bool GetAdapterLink(const std::string& name, AdapterLink& link) {
  link = {};
  {
    std::lock_guard<std::mutex> hold(g_adapterLock);
    // A test's adapter list decides which adapters exist.
    if (g_fakeAdapters && std::none_of(g_fakeAdapters->begin(), g_fakeAdapters->end(),
                                       [&](const FakeAdapter& adapter) { return adapter.name == name; }))
      return false;
    // A link set by SetAdapterLink also wins over the host's facts when no adapter list is set.
    auto it = g_links.find(name);
    if (it != g_links.end()) {
      link = it->second;
      return true;
    }
    // A listed adapter without a link entry counts as connected, and the host is not asked about
    // it.
    if (g_fakeAdapters) {
      link.carrier = true;
      return true;
    }
  }
  host::HostLink host;
  if (!host::ReadLink(name, &host)) return false;
  link.carrier = host.carrier;
  link.wireless = host.wireless;
  link.wirelessFacts = host.extensions;
  // The same limit of 32 bytes that SetAdapterLink keeps.
  link.ssid = host.ssid.substr(0, 32);
  link.hasBssid = host.hasBssid;
  std::copy(std::begin(host.bssid), std::end(host.bssid), link.bssid);
  link.hasMode = host.hasMode;
  link.adHoc = host.adHoc;
  link.hasSignal = host.hasSignal;
  link.signalDbm = host.signalDbm;
  return true;
}

void SetAdapterLink(const std::string& name, const AdapterLink& link) {
  std::lock_guard<std::mutex> hold(g_adapterLock);
  AdapterLink kept = link;
  if (kept.ssid.size() > 32) kept.ssid.resize(32);
  g_links[name] = kept;
}

void ClearAdapterLinks() {
  std::lock_guard<std::mutex> hold(g_adapterLock);
  g_links.clear();
}

}  // namespace qx::net

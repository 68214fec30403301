// A stand-in for the maker's OID library (qxtnoid.dll) for Network's tests:
// adapters with a MAC address and wireless values the test sets through
// the control exports.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows.h"

// Control exports fill a list of adapters, and the library exports answer from it. A caller reads
// names with OidEnumerateAdapters, turns one into a handle with OidOpenAdapter and passes that
// handle to the getters, which copy the stored values out. The handle is the adapter's index in
// the list, so it stands for the same adapter until OidStubReset empties the list.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Adapter {
  std::u16string name;
  BYTE mac[6];
  BYTE ssidRecord[36];  // as the library hands it out, length unchecked
  bool ssidReadable;
  BYTE bssid[6];
  int32_t mode;
  int32_t rssi;
  int32_t medium;
};

std::mutex g_lock;
std::vector<Adapter> g_adapters;
// Enumerations still to come that report no adapters, whatever the list holds.
int g_emptyEnumerations = 0;
int g_initializeAnswer = 1;
int g_opened = 0;

}  // namespace

// ---- Control ----
STUB_EXPORT void OidStubReset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_adapters.clear();
  g_emptyEnumerations = 0;
  g_initializeAnswer = 1;
  g_opened = 0;
}

// Copies everything it is given: mac and bssid must each point at 6 readable bytes, ssidRecord at
// 36, and name must end in a zero.
STUB_EXPORT void OidStubAddAdapter(const char16_t* name, const BYTE* mac, const BYTE* ssidRecord, int ssidReadable,
                                   const BYTE* bssid, int32_t mode, int32_t rssi, int32_t medium) {
  std::lock_guard<std::mutex> hold(g_lock);
  Adapter adapter{};
  adapter.name = name;
  std::memcpy(adapter.mac, mac, 6);
  std::memcpy(adapter.ssidRecord, ssidRecord, 36);
  adapter.ssidReadable = ssidReadable != 0;
  std::memcpy(adapter.bssid, bssid, 6);
  adapter.mode = mode;
  adapter.rssi = rssi;
  adapter.medium = medium;
  g_adapters.push_back(adapter);
}

STUB_EXPORT void OidStubSetEmptyEnumerations(int count) { g_emptyEnumerations = count; }
STUB_EXPORT void OidStubSetInitializeAnswer(int answer) { g_initializeAnswer = answer; }
STUB_EXPORT int OidStubOpenCount() { return g_opened; }

// ---- The library ----
STUB_EXPORT BOOL OidInitialize() { return g_initializeAnswer; }

// Builds the whole answer first: a 4-byte count, each name as UTF-16 low byte first with its own
// zero, then one more zero. A single adapter named "AB" takes 4 + 4 + 2 + 2 = 12 bytes, an empty
// list 6.
STUB_EXPORT BOOL OidEnumerateAdapters(BYTE* buffer, DWORD size, DWORD* needed) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<BYTE> list(4, 0);
  uint32_t count = 0;
  if (g_emptyEnumerations > 0) {
    // A call that fails for lack of room uses up one empty answer too, so with a count of 1 a size
    // query sees 6 bytes and the next call sees the adapters.
    --g_emptyEnumerations;
  } else {
    count = static_cast<uint32_t>(g_adapters.size());
    for (const Adapter& adapter : g_adapters) {
      for (char16_t c : adapter.name) {
        list.push_back(static_cast<BYTE>(c));
        list.push_back(static_cast<BYTE>(c >> 8));
      }
      list.push_back(0);
      list.push_back(0);
    }
  }
  list.push_back(0);
  list.push_back(0);
  std::memcpy(list.data(), &count, 4);
  // Set before the size check, so a caller whose buffer is too small still learns the length to
  // allocate.
  if (needed) *needed = static_cast<DWORD>(list.size());
  if (list.size() > size) return FALSE;
  std::memcpy(buffer, list.data(), list.size());
  return TRUE;
}

STUB_EXPORT intptr_t OidOpenAdapter(const char16_t* name) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (size_t i = 0; i < g_adapters.size(); ++i) {
    if (g_adapters[i].name == name) {
      ++g_opened;
      return static_cast<intptr_t>(i);
    }
  }
  return -1;
}

STUB_EXPORT void OidCloseAdapter(intptr_t) {}

namespace {
// Call with g_lock held and use the result only while holding it, since adding an adapter may move
// the vector's elements. The -1 of a failed open gives null, which the getters turn into FALSE.
const Adapter* Find(intptr_t handle) {
  return handle >= 0 && static_cast<size_t>(handle) < g_adapters.size() ? &g_adapters[handle] : nullptr;
}
}  // namespace

STUB_EXPORT BOOL OidGetValue(intptr_t handle, DWORD oid, void* out, DWORD size) {
  std::lock_guard<std::mutex> hold(g_lock);
  const Adapter* adapter = Find(handle);
  if (!adapter || oid != 0x00010202 || size != 4) return FALSE;
  std::memcpy(out, &adapter->medium, 4);
  return TRUE;
}

STUB_EXPORT BOOL OidGetMacAddress(intptr_t handle, BYTE* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  const Adapter* adapter = Find(handle);
  if (!adapter) return FALSE;
  // The caller's buffer must hold 8 bytes: the 6 of the address, then two zeros.
  std::memset(out, 0, 8);
  std::memcpy(out, adapter->mac, 6);
  return TRUE;
}

STUB_EXPORT BOOL OidGetSSID(intptr_t handle, BYTE* record) {
  std::lock_guard<std::mutex> hold(g_lock);
  const Adapter* adapter = Find(handle);
  if (!adapter || !adapter->ssidReadable) return FALSE;
  std::memcpy(record, adapter->ssidRecord, 36);
  return TRUE;
}

STUB_EXPORT BOOL OidGetBSSID(intptr_t handle, BYTE* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  const Adapter* adapter = Find(handle);
  if (!adapter) return FALSE;
  std::memcpy(out, adapter->bssid, 6);
  return TRUE;
}

STUB_EXPORT BOOL OidGetInfrastructureMode(intptr_t handle, int32_t* mode) {
  std::lock_guard<std::mutex> hold(g_lock);
  const Adapter* adapter = Find(handle);
  if (!adapter) return FALSE;
  *mode = adapter->mode;
  return TRUE;
}

STUB_EXPORT BOOL OidGetRSSI(intptr_t handle, int32_t* rssi) {
  std::lock_guard<std::mutex> hold(g_lock);
  const Adapter* adapter = Find(handle);
  if (!adapter) return FALSE;
  *rssi = adapter->rssi;
  return TRUE;
}

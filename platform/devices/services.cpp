// The service model: which device names run, started from the registry's
// service keys and stopped by handle.
#include "platform/devices/services.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/core/strings.h"
#include "platform/registry/registry.h"

namespace qx::devices {
namespace {

// A handle is this base plus four times the id. Ids start at 1, so the first handle is 0x5e500004
// and the base itself is not a handle.
constexpr uintptr_t kHandleBase = 0x5e500000u;  // service handles are no kernel handles

struct Service {
  std::u16string deviceName;
  // Empty for a service started by RunService, which has no registry key.
  std::u16string key;
};

struct Model {
  std::mutex lock;
  // Ordered by id, which is the order of starting.
  std::map<uintptr_t, Service> running;
  uintptr_t next = 1;
  std::map<std::u16string, DWORD> refusedStarts;   // by folded key
  std::map<std::u16string, DWORD> refusedStops;    // by folded device name
};

Model& Services() {
  static Model* model = new Model;  // outlives static destructors
  return *model;
}

// Folds ASCII letters only; others must match exactly. Lookups and refusals both go through it, so
// names match whatever their case.
std::u16string Folded(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

// The caller holds the lock and has checked that the name is not running. Ids are not used again,
// so the handle of a stopped service does not come to mean a later one.
HANDLE AddLocked(Model& model, const std::u16string& deviceName, const std::u16string& key) {
  const uintptr_t id = model.next++;
  model.running[id] = {deviceName, key};
  return reinterpret_cast<HANDLE>(kHandleBase + id * 4);
}

// Needs the lock, and the pointer is good only while it is held, as a stop erases the entry. `id`
// is written only on a match.
Service* FindLocked(Model& model, const std::u16string& deviceName, uintptr_t* id = nullptr) {
  for (auto& [number, service] : model.running) {
    if (Folded(service.deviceName) == Folded(deviceName)) {
      if (id) *id = number;
      return &service;
    }
  }
  return nullptr;
}

// The device name of a service key; empty when the key has neither value.
std::u16string DeviceNameOf(const std::u16string& key, std::u16string* dll = nullptr) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (u"Services\\" + key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return {};
  WCHAR prefix[64] = {};
  // One character is held back from the zeroed buffer, so the text stays terminated even if the
  // stored value is not. `size` is both input and output and is set again before each query.
  DWORD type = 0, size = sizeof prefix - sizeof(WCHAR);
  const bool hasPrefix = RegQueryValueExW(opened, u"Prefix", nullptr, &type, reinterpret_cast<BYTE*>(prefix),
                                          &size) == ERROR_SUCCESS && type == REG_SZ;
  DWORD index = 0;
  size = sizeof index;
  const bool hasIndex = RegQueryValueExW(opened, u"Index", nullptr, &type, reinterpret_cast<BYTE*>(&index),
                                         &size) == ERROR_SUCCESS && type == REG_DWORD;
  if (dll) {
    WCHAR name[MAX_PATH + 1] = {};
    size = sizeof name - sizeof(WCHAR);
    if (RegQueryValueExW(opened, u"Dll", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
      *dll = name;
  }
  RegCloseKey(opened);
  // Either value will do: Prefix "GPS" without an Index gives "GPS0:", and Index 3 without a
  // Prefix gives "3:".
  if (!hasPrefix && !hasIndex) return {};
  std::u16string number;
  for (char c : std::to_string(index)) number.push_back(static_cast<char16_t>(c));
  return std::u16string(hasPrefix ? prefix : u"") + number + u":";
}

}  // namespace

HANDLE GetServiceHandle(LPWSTR prefix, LPWSTR dllName, DWORD* dllChars) {
  if (!prefix) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  Model& model = Services();
  std::u16string key;
  HANDLE found = INVALID_HANDLE_VALUE;
  {
    std::lock_guard<std::mutex> hold(model.lock);
    uintptr_t id = 0;
    // `prefix` is compared with the whole device name, number and colon included: "gps0:" finds
    // "GPS0:", "GPS" does not.
    if (Service* service = FindLocked(model, prefix, &id)) {
      // The key is copied out so that the registry is read below without holding the model's lock.
      key = service->key;
      found = reinterpret_cast<HANDLE>(kHandleBase + id * 4);
    }
  }
  if (found == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_DEV_NOT_EXIST);
    return found;
  }
  if (dllName && dllChars && *dllChars) {
    std::u16string dll;
    if (!key.empty()) DeviceNameOf(key, &dll);
    // `dllChars` is the room in characters with the terminator: with 10 at most 9 are copied. A
    // service without a key or Dll value gives an empty string.
    const size_t count = std::min<size_t>(dll.size(), *dllChars - 1);
    std::copy(dll.begin(), dll.begin() + count, dllName);
    dllName[count] = 0;
  }
  return found;
}

HANDLE ActivateService(LPCWSTR key, DWORD) {
  if (!key || !*key) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Model& model = Services();
  {
    std::lock_guard<std::mutex> hold(model.lock);
    // A refusal is looked up by the key as passed in and comes before the registry, so it also
    // applies to a key that does not exist there.
    auto refused = model.refusedStarts.find(Folded(key));
    if (refused != model.refusedStarts.end()) {
      SetLastError(refused->second);
      return nullptr;
    }
  }
  const std::u16string deviceName = DeviceNameOf(key);
  if (deviceName.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(model.lock);
  // The check and the add share one hold of the lock, so two activations of the same name cannot
  // both succeed.
  if (FindLocked(model, deviceName)) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return nullptr;
  }
  return AddLocked(model, deviceName, key);
}

BOOL DeregisterService(HANDLE service) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(service);
  Model& model = Services();
  std::lock_guard<std::mutex> hold(model.lock);
  // Undoes AddLocked: 0x5e500008 gives id 2. Values at or below the base, or not a multiple of
  // four above it, are rejected before the lookup.
  auto found = value > kHandleBase && (value - kHandleBase) % 4 == 0
                   ? model.running.find((value - kHandleBase) / 4)
                   : model.running.end();
  if (found == model.running.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A refused stop leaves the service running and its handle valid.
  auto refused = model.refusedStops.find(Folded(found->second.deviceName));
  if (refused != model.refusedStops.end()) {
    SetLastError(refused->second);
    return FALSE;
  }
  model.running.erase(found);
  return TRUE;
}

void RunService(const std::u16string& deviceName) {
  Model& model = Services();
  std::lock_guard<std::mutex> hold(model.lock);
  // Starts a service without the registry and without looking at refusals. It does nothing when
  // the name is already running.
  if (!FindLocked(model, deviceName)) AddLocked(model, deviceName, {});
}

void RefuseServiceActivation(const std::u16string& key, DWORD error) {
  Model& model = Services();
  std::lock_guard<std::mutex> hold(model.lock);
  // An error of 0 lifts the refusal; any other becomes the last error of the refused activation.
  if (error)
    model.refusedStarts[Folded(key)] = error;
  else
    model.refusedStarts.erase(Folded(key));
}

void RefuseServiceRemoval(const std::u16string& deviceName, DWORD error) {
  Model& model = Services();
  std::lock_guard<std::mutex> hold(model.lock);
  if (error)
    model.refusedStops[Folded(deviceName)] = error;
  else
    model.refusedStops.erase(Folded(deviceName));
}

std::vector<RunningService> RunningServices() {
  Model& model = Services();
  std::lock_guard<std::mutex> hold(model.lock);
  std::vector<RunningService> list;
  // Copies, so the caller can use the list without the lock. It comes in order of starting.
  for (const auto& [id, service] : model.running) list.push_back({service.deviceName, service.key});
  return list;
}

void ResetServices() {
  Model& model = Services();
  std::lock_guard<std::mutex> hold(model.lock);
  // The id counter is left alone, so handles from before the reset stay invalid.
  model.running.clear();
  model.refusedStarts.clear();
  model.refusedStops.clear();
}

}  // namespace qx::devices

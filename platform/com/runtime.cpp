// Apartments, the class registry, task memory and the live-object count.
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/com/com.h"

namespace qx::com {
namespace {

// Counted objects may be created and destroyed on different threads, so the count is atomic rather
// than guarded by the registry lock.
std::atomic<LONG> g_liveObjects{0};

// The thread's apartment: entered by the first CoInitializeEx, left when
// CoUninitialize has balanced every successful call.
struct Apartment {
  // Means something only while count is above zero; the next first CoInitializeEx overwrites it.
  DWORD mode = 0;
  // Successful CoInitializeEx calls not yet balanced, those that returned S_FALSE included.
  ULONG count = 0;
};
thread_local Apartment t_apartment;

struct ClassEntry {
  CLSID clsid;
  std::u16string progId;
  // The entry owns one reference, given up when the class is replaced or unregistered.
  IClassFactory* factory;
};

// A function-local static is built on first use, so static initialisers can register classes
// whatever order they run in.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
// Never destroyed: factories registered by static initialisers stay
// registered (and reachable) until the process ends.
std::vector<ClassEntry>& Classes() {
  static auto* classes = new std::vector<ClassEntry>;
  return *classes;
}

// The class's factory with a reference for the caller, or null.
IClassFactory* FindFactory(REFCLSID clsid) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  for (auto& entry : Classes())
    if (entry.clsid == clsid) {
      // The reference is taken while the lock is held; otherwise another thread could unregister
      // the class and drop the last reference before the caller gets its own.
      entry.factory->AddRef();
      return entry.factory;
    }
  return nullptr;
}

}  // namespace

Counted::Counted() { ++g_liveObjects; }
Counted::~Counted() { --g_liveObjects; }
LONG LiveObjects() { return g_liveObjects.load(); }

HRESULT RegisterComClass(REFCLSID clsid, LPCOLESTR progId, IClassFactory* factory) {
  if (!factory) return E_INVALIDARG;
  // This is the registry's own reference; the caller keeps the one it came with.
  factory->AddRef();
  IClassFactory* replaced = nullptr;
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    std::u16string name = progId ? std::u16string(progId) : std::u16string();
    bool found = false;
    for (auto& entry : Classes())
      if (entry.clsid == clsid) {
        replaced = entry.factory;
        entry.factory = factory;
        entry.progId = name;
        found = true;
      }
    if (!found) Classes().push_back({clsid, name, factory});
  }
  // Released after the lock is dropped: the last Release may run a destructor that calls back into
  // the registry, and std::mutex is not recursive.
  if (replaced) replaced->Release();
  return S_OK;
}

HRESULT UnregisterComClass(REFCLSID clsid) {
  IClassFactory* removed = nullptr;
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it)
      if (it->clsid == clsid) {
        removed = it->factory;
        classes.erase(it);
        break;
      }
  }
  if (!removed) return REGDB_E_CLASSNOTREG;
  removed->Release();
  return S_OK;
}

}  // namespace qx::com

HRESULT CoInitializeEx(LPVOID, DWORD mode) {
  if (mode != COINIT_MULTITHREADED && mode != COINIT_APARTMENTTHREADED) return E_INVALIDARG;
  auto& apartment = qx::com::t_apartment;
  if (apartment.count == 0) {
    apartment.mode = mode;
    apartment.count = 1;
    return S_OK;
  }
  // A refused mode leaves the count alone, so the caller must not balance this call with
  // CoUninitialize.
  if (apartment.mode != mode) return RPC_E_CHANGED_MODE;
  ++apartment.count;
  return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  auto& apartment = qx::com::t_apartment;
  if (apartment.count > 0) --apartment.count;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (qx::com::t_apartment.count == 0) return CO_E_NOTINITIALIZED;
  if (!(context & CLSCTX_ALL)) return E_INVALIDARG;
  IClassFactory* factory = qx::com::FindFactory(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  // The interface returned here carries its own reference, so the one from FindFactory is dropped
  // whether or not the query succeeds.
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, object);
  factory->Release();
  // Keeps the result null on failure even if the factory left something in it.
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

// Matches names without regard to case, in registration order. Classes registered without a name
// are skipped, and a miss sets the result to GUID_NULL.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(qx::com::RegistryLock());
  for (const auto& entry : qx::com::Classes())
    if (!entry.progId.empty() && _wcsicmp(entry.progId.c_str(), progId) == 0) {
      *clsid = entry.clsid;
      return S_OK;
    }
  *clsid = GUID_NULL;
  return CO_E_CLASSSTRING;
}

// A size of zero becomes one byte, so null means only that memory ran out.
LPVOID CoTaskMemAlloc(SIZE_T size) { return malloc(size ? size : 1); }
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T size) { return realloc(memory, size ? size : 1); }
void CoTaskMemFree(LPVOID memory) { free(memory); }

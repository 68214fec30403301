/*
 * Wraps a loaded library in an interface object and keeps such objects in a singly linked list.
 * Initialize takes a module and binds its exports; the small getters then call through those
 * pointers and fall back to a fixed answer where an export is absent. The manager registers
 * factories by kind, appends finished objects and finds or removes them by the kind the library
 * reports. Ownership runs along the list: deleting an object also deletes everything still linked
 * behind it, so an object must be unlinked before it is deleted alone.
 */
#include "client/peripherals/extension_manager.h"

#include "shared/log/logging.h"

namespace {

template <class Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace

CTelnetExtensionInterface::~CTelnetExtensionInterface() {
  ReleaseModule();
  // The chain behind this object goes one at a time, so a long list never
  // recurses deeply.
  CTelnetExtensionInterface* next = m_pNext;
  m_pNext = nullptr;
  while (next) {
    CTelnetExtensionInterface* after = next->m_pNext;
    // Cut before the delete, so that the nested destructor finds no chain of its own and this loop
    // stays the only one walking the list.
    next->m_pNext = nullptr;
    delete next;
    next = after;
  }
}

// A library that answers 0 to UnloadWhenDone stays mapped until the process
// ends; the module is forgotten either way.
void CTelnetExtensionInterface::ReleaseModule() {
  if (m_hModule && m_bOwnsModule) {
    // Initialize can fail before it binds this pointer, when a required export is missing. The
    // lookup here lets the library's answer count in that case too.
    UnloadWhenDoneFunction unloadWhenDone =
        m_pfnUnloadWhenDone ? m_pfnUnloadWhenDone
                            : Bind<UnloadWhenDoneFunction>(m_hModule, "UnloadWhenDone");
    if (!unloadWhenDone || unloadWhenDone()) FreeLibrary(m_hModule);
  }
  m_hModule = nullptr;
  m_bOwnsModule = FALSE;
}

// Drops the previous module and its pointers before binding the new one, so no pointer into the
// old library survives. On a missing required export the object stays unloaded, and FindExtension
// passes over it.
BOOL CTelnetExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  m_bLoaded = FALSE;
  ReleaseModule();
  m_pfnGetTelnetExtensionType = nullptr;
  m_pfnGetExtensionInfo = nullptr;
  m_pfnUnloadWhenDone = nullptr;
  m_pfnGetPropSheetCount = nullptr;
  m_pfnGetPropSheet = nullptr;
  m_pfnGetAboutPropSheet = nullptr;
  // Module and ownership are stored before the checks, so after a failure the destructor or the
  // next Initialize still releases the module.
  m_hModule = module;
  m_bOwnsModule = ownsModule;
  if (!module) return FALSE;
  m_pfnGetTelnetExtensionType =
      Bind<GetTelnetExtensionTypeFunction>(module, "GetTelnetExtensionType");
  m_pfnGetExtensionInfo = Bind<GetExtensionInfoFunction>(module, "GetExtensionInfo");
  if (!m_pfnGetTelnetExtensionType || !m_pfnGetExtensionInfo) return FALSE;
  m_pfnUnloadWhenDone = Bind<UnloadWhenDoneFunction>(module, "UnloadWhenDone");
  m_pfnGetPropSheetCount = Bind<GetPropSheetCountFunction>(module, "GetPropSheetCount");
  m_pfnGetPropSheet = Bind<GetPropSheetFunction>(module, "GetPropSheet");
  m_pfnGetAboutPropSheet = Bind<GetAboutPropSheetFunction>(module, "GetAboutPropSheet");
  m_bLoaded = TRUE;
  return TRUE;
}

BOOL CTelnetExtensionInterface::Initialize(LPCWSTR path) {
  m_bLoaded = FALSE;
  ReleaseModule();
  HMODULE module = LoadLibraryW(path);
  if (!module) return FALSE;
  auto loggerInit = Bind<QXLoggerDLLInitFunction>(module, "QXLoggerDLLInit");
  if (loggerInit) {
    loggerInit(&g_logConfig.level, g_logFunctions.logText, g_logFunctions.logLine,
               g_logFunctions.logCallTrace, g_logFunctions.logHexDump);
  }
  // The logger was handed over first, so it is in place before any export is bound. This object's
  // module is already null here, so the second ReleaseModule inside does nothing.
  return Initialize(module, TRUE);
}

DWORD CTelnetExtensionInterface::GetType() {
  // The fallback lies outside the valid kinds, so an object without the export matches none of
  // them.
  return m_pfnGetTelnetExtensionType ? m_pfnGetTelnetExtensionType() : 0xFFFFFFFFu;
}

BOOL CTelnetExtensionInterface::GetInfo(ExtensionInfo* info) {
  return m_pfnGetExtensionInfo ? m_pfnGetExtensionInfo(info) : FALSE;
}

int CTelnetExtensionInterface::GetPropSheetCount() {
  return m_pfnGetPropSheetCount ? m_pfnGetPropSheetCount() : 0;
}

void* CTelnetExtensionInterface::GetPropSheet(DWORD a, DWORD b) {
  return m_pfnGetPropSheet ? m_pfnGetPropSheet(a, b) : nullptr;
}

BOOL CTelnetExtensionInterface::GetAboutPropSheet(ExtensionAboutPage* page) {
  if (!m_pfnGetAboutPropSheet) return FALSE;
  // A null page makes the call a mere query: the export is not run and the answer is still TRUE.
  if (page) m_pfnGetAboutPropSheet(page);
  return TRUE;
}

CExtensionManager::CExtensionManager() = default;

CExtensionManager::~CExtensionManager() { DestroyExtensions(); }

BOOL CExtensionManager::SetFactory(DWORD type, ExtensionFactory factory) {
  if (type >= kExtensionTypeCount) return FALSE;
  m_factories[type] = factory;
  return TRUE;
}

BOOL CExtensionManager::ClearFactory(DWORD type) { return SetFactory(type, nullptr); }

ExtensionFactory CExtensionManager::Factory(DWORD type) const {
  return type < kExtensionTypeCount ? m_factories[type] : nullptr;
}

CTelnetExtensionInterface* CExtensionManager::FindExtension(DWORD type, int n) {
  for (CTelnetExtensionInterface* object = m_pFirst; object; object = object->m_pNext) {
    // The count drops only on a loaded object of the right type, as the tests before it
    // short-circuit. With n = 1 the first match lowers it to 0 and the second is returned.
    if (object->m_bLoaded && object->GetType() == type && n-- == 0) return object;
  }
  return nullptr;
}

BOOL CExtensionManager::UnloadExtensions(DWORD type) {
  BOOL removed = FALSE;
  // Points at the link that leads to the current object, so removing the first one needs no
  // special case. After a removal it stays put, since it already leads to the successor.
  CTelnetExtensionInterface** link = &m_pFirst;
  while (*link) {
    CTelnetExtensionInterface* object = *link;
    if (object->GetType() != type) {
      link = &object->m_pNext;
      continue;
    }
    *link = object->m_pNext;
    // Without this the destructor would destroy the rest of the list, which the manager still
    // holds.
    object->m_pNext = nullptr;
    delete object;
    removed = TRUE;
  }
  return removed;
}

BOOL CExtensionManager::Append(CTelnetExtensionInterface* object) {
  // In an empty list the link is m_pFirst itself, so the object becomes the first.
  CTelnetExtensionInterface** link = &m_pFirst;
  while (*link) link = &(*link)->m_pNext;
  *link = object;
  return TRUE;
}

void CExtensionManager::DestroyExtensions() {
  // The first object's destructor takes the others with it; resetting the pointer makes a repeated
  // call do nothing.
  delete m_pFirst;
  m_pFirst = nullptr;
}

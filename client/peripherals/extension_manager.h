// Extension libraries: the base of every interface object that wraps one
// (CTelnetExtensionInterface) and the one manager that keeps the loaded
// objects (CExtensionManager). A library states its kind through its
// GetTelnetExtensionType export; the manager keeps at most one object of a
// kind, created by the factory registered for that kind.
#pragma once

#include "shared/extension/extension_contract.h"

class CTelnetExtensionInterface {
 public:
  CTelnetExtensionInterface() = default;
  // Releases the module when it owns it (unless the library's
  // UnloadWhenDone answers 0) and destroys the rest of the chain behind it.
  virtual ~CTelnetExtensionInterface();
  CTelnetExtensionInterface(const CTelnetExtensionInterface&) = delete;
  CTelnetExtensionInterface& operator=(const CTelnetExtensionInterface&) = delete;

  // Takes over a loaded module and binds the common exports; 1 when both
  // required ones are there (the loaded flag is then set).
  virtual BOOL Initialize(HMODULE module, BOOL ownsModule);
  // Loads the library at `path`, hands it the logger, then binds it through
  // the module form (so a kind's own exports are bound too).
  virtual BOOL Initialize(LPCWSTR path);
  virtual DWORD GetType();
  virtual BOOL GetInfo(ExtensionInfo* info);
  virtual int GetPropSheetCount();
  virtual void* GetPropSheet(DWORD a, DWORD b);
  // 0 without the export; otherwise 1, filling `page` when it is not null.
  virtual BOOL GetAboutPropSheet(ExtensionAboutPage* page);

  CTelnetExtensionInterface* m_pNext = nullptr;  // owned: the rest of the manager's list
  HMODULE m_hModule = nullptr;
  BOOL m_bLoaded = FALSE;
  BOOL m_bOwnsModule = FALSE;
  GetTelnetExtensionTypeFunction m_pfnGetTelnetExtensionType = nullptr;
  GetExtensionInfoFunction m_pfnGetExtensionInfo = nullptr;
  UnloadWhenDoneFunction m_pfnUnloadWhenDone = nullptr;
  GetPropSheetCountFunction m_pfnGetPropSheetCount = nullptr;
  GetPropSheetFunction m_pfnGetPropSheet = nullptr;
  GetAboutPropSheetFunction m_pfnGetAboutPropSheet = nullptr;

 protected:
  void ReleaseModule();
  // The held module's export `name` in `function` (null when either is
  // missing); true when it was found.
  template <class Function>
  bool BindExport(const char* name, Function& function) const {
    function = m_hModule ? reinterpret_cast<Function>(GetProcAddress(m_hModule, name)) : nullptr;
    return function != nullptr;
  }
};

using ExtensionFactory = CTelnetExtensionInterface* (*)();

class CExtensionManager {
 public:
  CExtensionManager();
  virtual ~CExtensionManager();  // destroys the loaded objects
  CExtensionManager(const CExtensionManager&) = delete;
  CExtensionManager& operator=(const CExtensionManager&) = delete;

  // 1, or 0 for a type above 9.
  BOOL SetFactory(DWORD type, ExtensionFactory factory);
  BOOL ClearFactory(DWORD type);
  ExtensionFactory Factory(DWORD type) const;
  // The n-th loaded object of the type (from 0, in list order), or null.
  CTelnetExtensionInterface* FindExtension(DWORD type, int n);
  // Unlinks and destroys every object of the type, loaded or not; 1 when
  // any was removed.
  BOOL UnloadExtensions(DWORD type);
  // Links an object at the end of the list; the manager owns it from here.
  BOOL Append(CTelnetExtensionInterface* object);
  // Destroys the whole list through its first object.
  void DestroyExtensions();
  // Every wanted library of a folder (a null folder is the root); the number
  // kept.
  int LoadExtensions(LPCWSTR folder);
  // One library: 1 when an object of its type was created and kept.
  BOOL LoadExtension(LPCWSTR path);
  // The About pages: one for each loaded library that has one, in list
  // order, then the code-page library's notice when there is one.
  // GetAboutPages fills that many records from `pages` on and answers how
  // many it filled.
  int GetAboutPageCount();
  int GetAboutPages(ExtensionAboutPage* pages);

  CTelnetExtensionInterface* m_pFirst = nullptr;
  ExtensionFactory m_factories[kExtensionTypeCount] = {};
};

// The notice page's dialog procedure: the edit control shows the page's
// parameter text.
INT_PTR CALLBACK About_page_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

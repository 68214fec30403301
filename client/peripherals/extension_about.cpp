// The About pages of the extension libraries and the code-page library's
// notice, which the About dialog puts behind its own first page.
#include "client/emulation/icu_adapter.h"
#include "client/peripherals/extension_manager.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/startup_state.h"

namespace {

// The null argument only asks whether there is a page; nothing is filled in. The loaded flag is
// tested first, so an object that is not loaded is not asked.
bool Offers_about_page(CTelnetExtensionInterface* object) {
  return object->m_bLoaded && object->GetAboutPropSheet(nullptr);
}

}  // namespace

// GetAboutPages is not told the size of its array, so the caller must provide at least this many
// entries. Both walk the same list with the same tests, which have to stay alike.
int CExtensionManager::GetAboutPageCount() {
  int count = 0;
  for (CTelnetExtensionInterface* object = m_pFirst; object; object = object->m_pNext)
    if (Offers_about_page(object)) ++count;
  if (Get_icu_notice()) ++count;
  return count;
}

int CExtensionManager::GetAboutPages(ExtensionAboutPage* pages) {
  if (!pages) return 0;
  int filled = 0;
  for (CTelnetExtensionInterface* object = m_pFirst; object; object = object->m_pNext) {
    if (!Offers_about_page(object)) continue;
    // Cleared first, so fields the library leaves alone are zero.
    pages[filled] = ExtensionAboutPage{};
    object->GetAboutPropSheet(&pages[filled]);
    ++filled;
  }
  if (const WCHAR* notice = Get_icu_notice()) {
    // The dialog templates live in the resource module.
    ExtensionAboutPage& page = pages[filled++];
    page = ExtensionAboutPage{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE;
    page.hInstance = Get_resource_module();
    page.pszTemplate = MAKEINTRESOURCEW(IDD_ABOUT_NOTICE_PAGE);
    page.pszTitle = u"Language";
    page.pfnDlgProc = About_page_dialog_proc;
    // The dialog procedure reads the notice back through this pointer, so the text must outlive
    // the page.
    page.lParam = reinterpret_cast<LPARAM>(notice);
  }
  return filled;
}

INT_PTR CALLBACK About_page_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // A property sheet passes the page structure itself in lParam; the notice is in that
      // structure's own lParam.
      const auto* page = reinterpret_cast<const ExtensionAboutPage*>(lParam);
      SetDlgItemTextW(dialog, IDC_ABOUT_NOTICE_TEXT,
                      page ? reinterpret_cast<const WCHAR*>(page->lParam) : u"");
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? TRUE : FALSE);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

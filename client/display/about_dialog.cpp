// The About dialog: a property sheet whose first page is the client's
// (operating system and version) and whose further pages are the extension
// libraries' About pages and the code-page library's notice.
#include <vector>

#include "client/peripherals/extension_manager.h"
#include "client/shell/dialogs.h"
#include "client/shell/global_folders.h"
#include "client/shell/resource_ids.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "client/display/terminal_display.h"

namespace {

constexpr UINT kFinishSetUp = 0x8000;

const WCHAR* System_name() {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  if (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 1))
    return u"Windows Mobile 6";
  return version.dwMajorVersion < 5 ? u"Pocket PC" : u"Windows Mobile 5";
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      WCHAR line[128];
      StringCchPrintfW(line, std::size(line), u"%ls Version: %ls", u"Sablirox",
                       g_pszVersion ? g_pszVersion : u"");
      SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, line);
      Center_window(GetParent(dialog), GetWindow(GetParent(dialog), GW_OWNER));
      PostMessageW(dialog, kFinishSetUp, 0, 0);
      return TRUE;
    }
    case kFinishSetUp:
      SetDlgItemTextW(dialog, IDC_ABOUT_SYSTEM, System_name());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowAboutDialog(HWND owner) {
  std::vector<PROPSHEETPAGEW> pages(1 + g_ExtensionManager.GetAboutPageCount());
  PROPSHEETPAGEW& own = pages[0];
  own = PROPSHEETPAGEW{};
  own.dwSize = sizeof own;
  own.hInstance = Get_resource_module();
  own.pszTemplate = MAKEINTRESOURCEW(IDD_ABOUT_PAGE);
  own.pfnDlgProc = AboutDialogProc;
  const int filled = g_ExtensionManager.GetAboutPages(pages.data() + 1);
  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.hwndParent = owner;
  header.hInstance = Get_resource_module();
  header.pszCaption = u"About";
  header.nPages = static_cast<UINT>(1 + filled);
  header.ppsp = pages.data();
  PropertySheetW(&header);
}

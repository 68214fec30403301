// The About dialog: a property sheet whose first page is the client's
// (operating system and version) and whose further pages are the extension
// libraries' About pages and the code-page library's notice.
#include <vector>

#include "client/display/display_services.h"
#include "shared/sip/sip.h"
#include "client/display/terminal_display.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/helpers.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/startup_state.h"

namespace {

// Private message in the WM_APP range, posted by the page to itself.
constexpr UINT kFinishSetUp = 0x8000;
constexpr UINT kSipChanged = 224;

// Chooses the name from the version numbers: 5.2 and above give Windows Mobile 6, 5.0 and 5.1 give
// Windows Mobile 5, and a major version below 5 gives Pocket PC.
const WCHAR* System_name() {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  if (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 1))
    return u"Windows Mobile 6";
  return version.dwMajorVersion < 5 ? u"Pocket PC" : u"Windows Mobile 5";
}

}  // namespace

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      WCHAR line[128];
      StringCchPrintfW(line, std::size(line), u"%ls Version: %ls", u"Sablirox",
                       g_pszVersion ? g_pszVersion : u"");
      SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, line);
      // The page is a child of the property sheet, so it is the parent that is centred over its
      // owner.
      Center_window(GetParent(dialog), GetWindow(GetParent(dialog), GW_OWNER));
      // Posted rather than sent, so the system name is filled in after WM_INITDIALOG has returned.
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

// Acts only on PSCB_INITIALIZED, when the sheet's window exists and can take a menu bar.
int CALLBACK AboutSheetCallback(HWND sheet, UINT event, LPARAM) {
  if (event != PSCB_INITIALIZED) return 0;
  if (Is_aku5_platform()) {
    Display_services().create_menu_bar_window(g_hInstance ? g_hInstance : GetModuleHandleW(nullptr), sheet, nullptr);
    // Changes only the stacking order; the flags keep position, size and activation as they are.
    SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  int shown = 0;
  CheckSipInfo(kSipChanged, nullptr, &shown);
  if (shown) InitSip();
  return 0;
}

// Runs the sheet modally. The taskbar changes made before PropertySheetW are undone after it,
// under the same condition.
void ShowAboutDialog(HWND owner) {
  const int extensionPages = Display_services().get_about_page_count();
  // One slot for the client's page and one for each extension page; a negative count is taken as
  // none. With 3 extension pages the vector holds 4 and the extensions fill from index 1.
  std::vector<PROPSHEETPAGEW> pages(static_cast<size_t>(1 + (extensionPages > 0 ? extensionPages : 0)));
  PROPSHEETPAGEW& own = pages[0];
  own = PROPSHEETPAGEW{};
  own.dwSize = sizeof own;
  own.hInstance = Get_resource_module();
  own.pszTemplate = MAKEINTRESOURCEW(IDD_ABOUT_PAGE);
  own.pfnDlgProc = AboutDialogProc;
  const int filled = extensionPages > 0 ? Display_services().get_about_pages(pages.data() + 1) : 0;
  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  header.hwndParent = owner;
  header.hInstance = Get_resource_module();
  header.pszCaption = u"About";
  // Counts the pages really filled in, which keeps slots left empty by get_about_pages out of the
  // sheet.
  header.nPages = static_cast<UINT>(1 + filled);
  header.nStartPage = 0;
  header.ppsp = pages.data();
  header.pfnCallback = AboutSheetCallback;
  // On the newer platforms the sheet fills the screen, with the taskbar
  // shown while it is open.
  const bool showTaskbar = Is_aku5_platform() && Display_services().is_taskbar_hidden();
  // Read before the flag is cleared below, so that the old value can be put back once the sheet
  // closes.
  const BOOL hidTaskbar = Display_services().hid_taskbar();
  if (Is_aku5_platform()) header.dwFlags |= PSH_MAXIMIZE;
  if (showTaskbar) {
    Display_services().set_hid_taskbar(FALSE);
    Display_services().show_taskbar(1);
  }
  ShowSIP(0);
  // Does not return until the sheet is closed, so the page vector outlives its use and the taskbar
  // is restored at the right time.
  if (PropertySheetW(&header) < 0) GetLastError();
  if (showTaskbar) {
    Display_services().show_taskbar(2);
    Display_services().set_hid_taskbar(hidTaskbar);
  }
}

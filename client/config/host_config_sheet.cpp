// The host settings property sheet: its page table, the page protocol and
// the helpers its pages share.
#include "client/config/host_config_sheet.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/config/cellular_page_ids.h"
#include "client/config/config_services.h"
#include "client/config/host_config_files.h"
#include "client/config/host_dialog_ids.h"
#include "client/config/host_option_pages.h"
#include "client/config/host_profile_list.h"
#include "client/config/host_route_pages.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/helpers.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "shared/terminal/terminal_types.h"

namespace {

// Turns a page-set mask and an optional host profile into an ordered list of property pages, runs
// them as one modal sheet and supplies the steps its pages share. A page posts WM_APP to itself
// when created and fills its controls when that arrives. On PSN_APPLY a profile page writes
// straight into the caller's HostProfile, while a terminal setting goes through
// Apply_setting_change, which weighs it against the base and the shown value. The profile must
// outlive the sheet, since its address travels in the pages' lParam.
constexpr int kNoProfileType = 23;  // belongs to no class

// PSCB_INITIALIZED is the first moment the sheet has a window, so placing it has to wait for this
// message; other callback messages get 0, the default answer.
int Sheet_callback(HWND sheet, UINT message, LPARAM) {
  if (message != PSCB_INITIALIZED) return 0;
  if (Is_aku5_platform())
    SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Filling the screen, its OK and Cancel would lie under the input panel
  // it shows.
  Keep_above_sip(sheet);
  return 1;
}

// The code page page's procedure follows the terminal type.
int Code_page_mode(int type) {
  if (type >= 14 && type <= 17) return 0;  // 3270
  if (type >= 10 && type <= 13) return 1;  // 3270E
  if (type >= 0 && type <= 7) return 2;    // 5250
  if (type == 8 || type == 9) return 3;    // 5555
  if (type == 18) return 5;                // HP
  // The types named above leave the VT ones and kNoProfileType here. Without a profile the
  // resulting procedure is not used, because the code page page needs a profile.
  return 4;
}

std::u16string Sheet_caption(int hostIndex, const HostProfile* profile) {
  // An alias wins over the address. With a profile the caption comes from the values being edited,
  // which need not match those stored under hostIndex.
  std::u16string name;
  if (profile) name = qx::Widen(profile->server_alias_name[0] ? profile->server_alias_name : profile->server_ip_address);
  else name = Host_profile_display_name(hostIndex);
  WCHAR* title = nullptr;
  Load_resource_string(IDS_HOST_SETTINGS_TITLE, &title);
  std::u16string caption = name.empty() ? std::u16string(title ? title : u"") : name + u" " + (title ? title : u"");
  // The loaded string belongs to the caller and is released here; the caption holds its own copy.
  // A title that failed to load is null, which free accepts.
  free(title);
  return caption;
}

}  // namespace

int Build_host_sheet_pages(DWORD pageSet, HostProfile* profile, HostSheetPage* pages, int capacity) {
  // The type index sorts the host into one of the classes below. A null profile gets 23, just
  // above the last VT index 22, so class pages drop out and the mask alone decides: a pageSet of
  // 0x3 then gives VT options and IBM options, a count of 2.
  const int type = profile ? Terminal_type_index(profile->telnet_terminal_type) : kNoProfileType;
  const bool ibm = type >= 0 && type < kFirstVtHpTerminalType;
  const bool vt = type >= kFirstVtHpTerminalType && type <= 22;
  const bool web = type == kWebTerminalType;
  const bool ssh = profile && profile->bSshEnable && Config_services().is_ssh_extension_loaded();
  const LPARAM record = reinterpret_cast<LPARAM>(profile);
  int count = 0;
  // Pages appear in the order of the add calls, and a page beyond capacity is dropped without
  // notice. The arguments are evaluated even when the condition is false, so they must not
  // dereference a null profile.
  auto add = [&](bool condition, WORD id, DLGPROC procedure, const WCHAR* title = nullptr, LPARAM parameter = 0) {
    if (condition && count < capacity) pages[count++] = {id, procedure, title, parameter};
  };
  add(profile && !web, IDD_PAGE_CODE_PAGES, Code_pages_page_procedure(Code_page_mode(type)), nullptr, record);
  add(ssh && profile->bSshTunnel, IDD_PAGE_SSH_TUNNEL, Ssh_tunnel_page_proc, nullptr, record);
  add(ssh, IDD_PAGE_SSH_OPTIONS, Ssh_options_page_proc, nullptr, record);
  add(ssh, IDD_PAGE_PROXY, Proxy_page_proc, nullptr, record);
  // Offered when SSL is off and the host is either a non-web one without SSH, or a VT host whose
  // SSH tunnel is off. A VT host with SSH but no tunnel therefore still gets the page.
  add(profile && profile->nSslSupport == 0 &&
          ((profile->bSshEnable == 0 && !web) || (vt && profile->bSshTunnel == 0)),
      IDD_PAGE_FERROGATE, Ferrogate_page_proc, nullptr, record);
  add(web, IDD_PAGE_WEB_PROXY, Http_proxy_page_proc, u"HTTP Proxy", record);
  add(web, IDD_PAGE_WEB_PROXY, Https_proxy_page_proc, u"HTTPS Proxy", record);
  add(web, IDD_PAGE_WEB_FILTERS, Web_filters_page_proc, nullptr, record);
  add(vt, IDD_PAGE_NEGOTIATION, Negotiation_page_proc, nullptr, record);
  // A VT host using SSH without a tunnel logs in through the SSH login page, so the
  // prompt-and-answer page is left out; with a tunnel both appear.
  add(vt && profile && (profile->bSshEnable == 0 || profile->bSshTunnel), IDD_PAGE_LOGIN, Login_page_proc, nullptr,
      record);
  // One procedure serves two templates: types 0 to 9 use the device name template, the remaining
  // IBM types the LU name one.
  add(ibm, type <= 9 ? IDD_PAGE_DEVICE_NAME : IDD_PAGE_LU_NAME, Device_name_page_proc, nullptr, record);
  add(ibm, IDD_PAGE_SIGN_ON, Sign_on_page_proc, nullptr, record);
  add(profile && profile->bSshEnable, IDD_PAGE_SSH_LOGIN, Ssh_login_page_proc, nullptr, record);
  add(pageSet & 0x200, IDD_PAGE_AUTO_LAUNCH, Auto_launch_page_proc, nullptr, record);
  add(pageSet & 0x200, IDD_PAGE_CELLULAR, Cellular_page_proc, nullptr, record);
  add(pageSet & 0x1, IDD_PAGE_VT_OPTIONS, Vt_options_page_proc);
  add(pageSet & 0x2, IDD_PAGE_IBM_OPTIONS, Ibm_options_page_proc);
  // Messages must stay ahead of sounds. Both pages edit setting 10, and the sounds page relies on
  // the messages page having applied before it.
  add(pageSet & 0x200000, IDD_PAGE_MESSAGES, Messages_page_proc);
  add(pageSet & 0x100000, IDD_PAGE_SCREEN_FONT, Screen_font_page_proc, nullptr, 1);
  add(pageSet & 0x80000, IDD_PAGE_KEYS, Keys_page_proc);
  add(pageSet & 0x1000000, IDD_PAGE_COMMAND_KEYS, Command_keys_page_proc);
  add(pageSet & 0x40000, IDD_PAGE_PANNING, Panning_page_proc);
  add(pageSet & 0x10000, IDD_PAGE_SOUNDS, Sounds_page_proc);
  add(pageSet & 0x80000000, IDD_PAGE_SERIAL_PRINTER, Serial_printer_page_proc, nullptr, 1);
  return count;
}

int Show_host_config_sheet(HWND owner, DWORD pageSet, int hostIndex, HostProfile* profile) {
  HostSheetPage table[kMaxSheetPages];
  const int count = Build_host_sheet_pages(pageSet, profile, table, kMaxSheetPages);
  // No page to show reads to the caller like a sheet that was not confirmed.
  if (count == 0) return 0;
  PROPSHEETPAGEW pages[kMaxSheetPages] = {};
  for (int i = 0; i < count; ++i) {
    PROPSHEETPAGEW& page = pages[i];
    page.dwSize = sizeof page;
    // Every page takes part in confirming, shown or not.
    page.dwFlags = PSP_PREMATURE | (table[i].title ? PSP_USETITLE : 0);
    page.hInstance = Get_resource_module();
    page.pszTemplate = MAKEINTRESOURCEW(table[i].templateId);
    page.pszTitle = table[i].title;
    page.pfnDlgProc = table[i].procedure;
    page.lParam = table[i].parameter;
  }
  // The header keeps a bare pointer into this string, so it has to live until PropertySheetW
  // returns.
  const std::u16string caption = Sheet_caption(hostIndex, profile);
  // Must be set before the sheet runs, since the keys page reads the flag while filling itself.
  // Without a profile the host list answers by index.
  Set_option_pages_web_host(profile ? Terminal_type_index(profile->telnet_terminal_type) == kWebTerminalType
                                    : Host_profile_is_web(hostIndex) != 0);
  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version) && version.dwMajorVersion > 4) header.dwFlags |= PSH_MAXIMIZE;
  header.hwndParent = owner;
  header.hInstance = Get_resource_module();
  header.pszCaption = caption.c_str();
  header.nPages = UINT(count);
  header.nStartPage = 0;
  header.ppsp = pages;
  header.pfnCallback = Sheet_callback;

  const ConfigServices& services = Config_services();
  // Lending and taking back are paired: the taskbar is taken back only if it was lent, and the
  // input panel is switched off as soon as the modal sheet has closed.
  const BOOL lent = services.lend_taskbar();
  services.show_sip(1);
  const INT_PTR result = PropertySheetW(&header);
  services.show_sip(0);
  if (lent) services.take_back_taskbar();
  // PropertySheetW gives -1 when it fails, so callers must test for above 0 and not for nonzero.
  return int(result);
}

std::u16string Page_field_text(const char* field, size_t size) {
  // strnlen stops at the field's end, so a field filled to its last byte without a terminator is
  // still read correctly.
  return qx::Widen(std::string(field, strnlen(field, size)).c_str());
}

std::u16string Page_control_text(HWND page, int id, int limit) {
  HWND control = GetDlgItem(page, id);
  // A control that does not exist has length 0 and ends up as empty text.
  const int length = std::min(GetWindowTextLengthW(control), limit);
  if (length <= 0) return {};
  std::u16string text(size_t(length) + 1, u'\0');
  const int read = GetWindowTextW(control, text.data(), length + 1);
  // The length asked for beforehand may be larger than what is copied, so the string shrinks to
  // the count really read.
  text.resize(size_t(std::clamp(read, 0, length)));
  return text;
}

void Store_profile_text(char* field, size_t size, const std::u16string& text) {
  // Clearing first leaves no bytes of a longer old value behind the new text. The size must be at
  // least 1, because the last byte is set to zero in the end.
  std::memset(field, 0, size);
  if (!text.empty()) Wide_to_narrow(field, text.c_str(), int(size));
  field[size - 1] = '\0';
}

INT_PTR Page_answer(HWND page, LRESULT result) {
  // A dialog procedure's own return value only says that the message was handled; the sheet reads
  // the actual answer from DWL_MSGRESULT.
  SetWindowLongPtrW(page, DWL_MSGRESULT, result);
  return TRUE;
}

INT_PTR Page_refuses(HWND page, int controlId) {
  SetFocus(GetDlgItem(page, controlId));
  // TRUE as the answer to PSN_KILLACTIVE keeps the page active. Telling the user why is left to
  // the caller.
  return Page_answer(page, TRUE);
}

INT_PTR Run_profile_page(HWND page, UINT message, WPARAM wParam, LPARAM lParam, HostProfile*& slot,
                         const ProfilePageKind& kind) {
  switch (message) {
    case WM_INITDIALOG: {
      // The slot is the caller's variable and outlasts a sheet, so it is cleared before the new
      // profile is taken from the page's lParam.
      slot = nullptr;
      const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
      if (sheetPage) slot = reinterpret_cast<HostProfile*>(sheetPage->lParam);
      PostMessageW(page, WM_APP, 0, 0);
      return TRUE;
    }
    case WM_APP:
      // Without a profile the page stays as its template made it, and PSN_APPLY stores nothing
      // either.
      if (slot) kind.fill(page, *slot);
      return TRUE;
    case WM_COMMAND:
      if (kind.command) kind.command(page, LOWORD(wParam), HIWORD(wParam));
      PropSheet_Changed(GetParent(page), page);
      return TRUE;
    case WM_NOTIFY:
      switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_KILLACTIVE:
          if (slot && kind.leave && !kind.leave(page)) return TRUE;  // the check answered already
          return Page_answer(page, FALSE);
        case PSN_APPLY:
          if (slot) kind.store(page, *slot);
          return Page_answer(page, PSNRET_NOERROR);
        case PSN_RESET:
          PostMessageW(page, WM_APP, 0, 0);
          return Page_answer(page, 0);
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// One below the largest int, so that the added terminator in Page_control_text cannot overflow.
std::u16string Page_text(HWND page, int id) { return Page_control_text(page, id, 0x7FFFFFFE); }

void Show_page_field(HWND page, int id, const char* field, int fieldSize, int limit) {
  SendDlgItemMessageW(page, id, EM_LIMITTEXT, WPARAM(limit), 0);
  SetDlgItemTextW(page, id, Page_field_text(field, size_t(fieldSize)).substr(0, size_t(limit)).c_str());
}

void Store_page_field(HWND page, int id, char* field, int fieldSize, int limit) {
  Store_profile_text(field, size_t(fieldSize), Page_control_text(page, id, limit));
}

bool Apply_setting_difference(HWND page, BYTE command, BYTE subcommand, const BYTE* value, const BYTE* base,
                              const BYTE* shown, int length) {
  return Apply_setting_change(page, command, subcommand, std::memcmp(value, base, size_t(length)) != 0,
                              std::memcmp(value, shown, size_t(length)) != 0, value, length);
}

bool Apply_setting_change(HWND page, BYTE command, BYTE subcommand, bool differsFromBase, bool differsFromShown,
                          const BYTE* data, int length) {
  if (!differsFromBase) {
    // Nothing needs recording when the value is back at the base, yet the stored difference has to
    // go. With base 5, shown 7 and new 5 no record is made and only the flag is set.
    if (differsFromShown) Mark_host_dff_changed(1);
    return true;
  }
  // Recorded even if the user left it alone: with base 5 and both shown and new 7, the record is
  // written again, because the edit's HostDff.bin starts without the earlier ones.
  if (Append_host_dff_record(command, subcommand, data, length) == 0) return true;
  Message_box(page, u"The changed settings could not be saved.", u"Host Settings", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// The WEB pages of the host settings sheet: the HTTP and HTTPS proxies (one
// template, two sets of fields) and the web servers a WEB session may open.
#include <cstring>
#include <string>
#include <vector>

#include "client/config/host_config_sheet.h"
#include "client/config/host_dialog_ids.h"
#include "client/config/host_profile_dialog.h"
#include "client/runtime/helpers.h"
#include "client/runtime/input_dialog.h"
#include "client/runtime/message_box.h"

namespace {

// These values are stored in the profile and kept as item data of the access list. A profile value
// other than 0 and 3 is shown as a direct connection and stored back as 1.
constexpr BYTE kDirectConnection = 1;
constexpr BYTE kExplorerDefault = 0;
constexpr BYTE kProxyServer = 3;
constexpr WORD kDefaultProxyPort = 8080;
constexpr int kFilterListLimit = 500;  // every address and its terminator stay below this
constexpr int kFilterAddressLimit = 50;

std::u16string Text(HWND page, int id) {
  WCHAR text[128] = {};
  GetDlgItemTextW(page, id, text, int(std::size(text)));
  return text;
}

void Stop(HWND page, const WCHAR* text) { Message_box(page, text, u"Error", MB_OK | MB_ICONSTOP); }

// ---------------------------------------------------------------------------
// Proxy pages

struct ProxyFields {
  // Pointers to members let one page template serve both proxies. The array sizes are part of the
  // types, so a profile field of another size will not compile here, but the sizes written out in
  // ProxyPage have to be kept in step by hand.
  BYTE HostProfile::*access;
  char (HostProfile::*server)[51];
  WORD HostProfile::*port;
  BYTE HostProfile::*bypass;
  char (HostProfile::*user)[31];
  char (HostProfile::*password)[101];
};

constexpr ProxyFields kHttpFields = {&HostProfile::nHttpAccessType,      &HostProfile::szHttpProxyServer,
                                     &HostProfile::nHttpProxyPort,       &HostProfile::bHttpProxyLocalBypass,
                                     &HostProfile::szHttpProxyUsername,  &HostProfile::szHttpProxyPassword};
constexpr ProxyFields kHttpsFields = {&HostProfile::nHttpsAccessType,     &HostProfile::szHttpsProxyServer,
                                      &HostProfile::nHttpsProxyPort,      &HostProfile::bHttpsProxyLocalBypass,
                                      &HostProfile::szHttpsProxyUsername, &HostProfile::szHttpsProxyPassword};

BYTE SelectedAccess(HWND page) {
  HWND combo = GetDlgItem(page, IDC_PROXY_ACCESS);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return item == CB_ERR ? kDirectConnection : BYTE(SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0));
}

void EnableProxyControls(HWND page) {
  const bool proxy = SelectedAccess(page) == kProxyServer;
  for (int id : {IDC_PROXY_SERVER_LABEL, IDC_PROXY_SERVER, IDC_PROXY_PORT_LABEL, IDC_PROXY_PORT, IDC_PROXY_BYPASS,
                 IDC_PROXY_ACCOUNT_BOX, IDC_PROXY_USER, IDC_PROXY_PASSWORD, IDC_PROXY_USER_LABEL,
                 IDC_PROXY_PASSWORD_LABEL})
    EnableWindow(GetDlgItem(page, id), proxy);
}

// Each set of fields gives a class of its own, so the HTTP and HTTPS pages do not share the static
// profile pointer in Proc.
template <const ProxyFields& kFields>
struct ProxyPage {
  static void Fill(HWND page, const HostProfile& profile) {
    HWND combo = GetDlgItem(page, IDC_PROXY_ACCESS);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const std::pair<const char16_t*, BYTE> kChoices[] = {
        {u"Direct Connection", kDirectConnection}, {u"Use Explorer Default", kExplorerDefault},
        {u"Use Proxy Server", kProxyServer}};
    for (const auto& [text, value] : kChoices) {
      const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(text));
      SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), value);
    }
    // Item 0, the direct connection, is the fallback; the loop below changes it just for a profile
    // value of 0 or 3.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    const BYTE access = profile.*kFields.access;
    for (int item = 0; item < 3 && (access == kExplorerDefault || access == kProxyServer); ++item)
      if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0) == access) SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
    Show_page_field(page, IDC_PROXY_SERVER, profile.*kFields.server, 51, 50);
    // Five digits are enough for the highest port, 65535.
    SendDlgItemMessageW(page, IDC_PROXY_PORT, EM_LIMITTEXT, 5, 0);
    const WORD port = profile.*kFields.port;
    // A port of 0 counts as not set, so 8080 is shown; the profile is not changed until Store
    // runs.
    SetDlgItemInt(page, IDC_PROXY_PORT, port ? port : kDefaultProxyPort, FALSE);
    CheckDlgButton(page, IDC_PROXY_BYPASS, profile.*kFields.bypass ? BST_CHECKED : BST_UNCHECKED);
    Show_page_field(page, IDC_PROXY_USER, profile.*kFields.user, 31, 30);
    Show_page_field(page, IDC_PROXY_PASSWORD, profile.*kFields.password, 101, 100);
    // Has to follow the selection above, since it reads the access type back from the list.
    EnableProxyControls(page);
  }
  // Checks the server and port only for a proxy connection, since the other types store neither.
  // The first failure names its control to Page_refuses and returns false, so the port is not
  // looked at until the server passes.
  static bool Leave(HWND page) {
    if (SelectedAccess(page) != kProxyServer) return true;
    const std::u16string server = Text(page, IDC_PROXY_SERVER);
    if (server.empty()) {
      Stop(page, u"No proxy server specified.");
      Page_refuses(page, IDC_PROXY_SERVER);
      return false;
    }
    if (!Validate_host_address(server.c_str(), page)) {
      Page_refuses(page, IDC_PROXY_SERVER);
      return false;
    }
    BOOL translated = FALSE;
    const UINT port = GetDlgItemInt(page, IDC_PROXY_PORT, &translated, FALSE);
    // Text that is not a number is passed on as port 0, so the one validator decides about it as
    // well.
    if (!Validate_host_port(translated ? port : 0, page)) {
      Page_refuses(page, IDC_PROXY_PORT);
      return false;
    }
    return true;
  }
  static void Store(HWND page, HostProfile& profile) {
    // Server, port and bypass are cleared before the access type is looked at, so switching away
    // from a proxy leaves none of them in the profile.
    std::memset(profile.*kFields.server, 0, 51);
    profile.*kFields.port = 0;
    profile.*kFields.bypass = 0;
    const BYTE access = SelectedAccess(page);
    profile.*kFields.access = access;
    if (access != kProxyServer) return;  // the account stays for a later proxy
    Store_page_field(page, IDC_PROXY_SERVER, profile.*kFields.server, 51, 50);
    // The cast keeps the low 16 bits, so 70000 would become 4464. Store does no range check and
    // depends on the one in Leave.
    profile.*kFields.port = WORD(GetDlgItemInt(page, IDC_PROXY_PORT, nullptr, FALSE));
    profile.*kFields.bypass = IsDlgButtonChecked(page, IDC_PROXY_BYPASS) == BST_CHECKED ? 1 : 0;
    Store_page_field(page, IDC_PROXY_USER, profile.*kFields.user, 31, 30);
    Store_page_field(page, IDC_PROXY_PASSWORD, profile.*kFields.password, 101, 100);
  }
  static void Command(HWND page, WORD id, WORD code) {
    if (id == IDC_PROXY_ACCESS && code == CBN_SELCHANGE) EnableProxyControls(page);
  }
  static INT_PTR CALLBACK Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    static HostProfile* profile = nullptr;
    static const ProfilePageKind kind = {Fill, Store, Leave, Command};
    return Run_profile_page(page, message, wParam, lParam, profile, kind);
  }
};

// ---------------------------------------------------------------------------
// Web filters

std::vector<std::u16string> FilterAddresses(HWND page) {
  HWND list = GetDlgItem(page, IDC_FILTER_LIST);
  std::vector<std::u16string> addresses;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT item = 0; item < count; ++item) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(item), 0);
    // LB_GETTEXT takes no buffer size and writes a terminator, hence the extra element. An error
    // length of -1 is treated as 0.
    std::u16string text(size_t(std::max<LRESULT>(length, 0)) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(item), LPARAM(text.data()));
    text.resize(size_t(std::max<LRESULT>(length, 0)));
    addresses.push_back(text);
  }
  return addresses;
}

void FillFilters(HWND page, const HostProfile& profile) {
  HWND list = GetDlgItem(page, IDC_FILTER_LIST);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  // The names lie one after another inside the field, ended by an empty one.
  for (size_t at = 0; at < sizeof profile.szWebFilters && profile.szWebFilters[at];) {
    // The remaining field size bounds the read if the last name has no terminator. For a.com and
    // b.org the names start at 0 and 6, and the zero at 12 ends the loop.
    const size_t length = strnlen(profile.szWebFilters + at, sizeof profile.szWebFilters - at);
    SendMessageW(list, LB_ADDSTRING, 0, LPARAM(qx::Widen(std::string(profile.szWebFilters + at, length).c_str()).c_str()));
    at += length + 1;
  }
  const bool any = SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
  if (any) SendMessageW(list, LB_SETCURSEL, 0, 0);
  EnableWindow(GetDlgItem(page, IDC_FILTER_REMOVE), any);
  CheckDlgButton(page, IDC_FILTER_ALLOW_LOCAL, profile.bWebAllowLocal ? BST_CHECKED : BST_UNCHECKED);
}

// The bytes the addresses take in the field, each with its terminator.
size_t FilterBytes(const std::vector<std::u16string>& addresses) {
  size_t total = 0;
  // Counted after Narrow because that is the form StoreFilters writes. Two addresses of five bytes
  // take 12.
  for (const std::u16string& address : addresses) total += qx::Narrow(address.c_str()).size() + 1;
  return total;
}

bool LeaveFilters(HWND page) {
  const std::vector<std::u16string> addresses = FilterAddresses(page);
  // 499 bytes pass and 500 do not. Nine addresses of 50 bytes take 459; ten take 510 and are
  // refused.
  if (addresses.empty() || FilterBytes(addresses) < size_t(kFilterListLimit)) return true;
  Stop(page, u"The list of filters exceeds the maximum allowed length.");
  Page_refuses(page, IDC_FILTER_LIST);
  return false;
}

void StoreFilters(HWND page, HostProfile& profile) {
  // The copies below bring no terminators; the zeroes written here end each name and the list.
  std::memset(profile.szWebFilters, 0, sizeof profile.szWebFilters);
  size_t at = 0;
  for (const std::u16string& address : FilterAddresses(page)) {
    // An empty name would end the list when read back, so storing stops there, and so it does at
    // the first address that does not fit whole.
    const std::string narrow = qx::Narrow(address.c_str());
    // The last byte always stays for the empty name that ends the list.
    if (narrow.empty() || at + narrow.size() + 1 >= sizeof profile.szWebFilters) break;
    std::memcpy(profile.szWebFilters + at, narrow.data(), narrow.size());
    at += narrow.size() + 1;
  }
  profile.bWebAllowLocal = IsDlgButtonChecked(page, IDC_FILTER_ALLOW_LOCAL) == BST_CHECKED ? 1 : 0;
}

void FilterCommand(HWND page, WORD id, WORD code) {
  HWND list = GetDlgItem(page, IDC_FILTER_LIST);
  if (id == IDC_FILTER_ADD && code == BN_CLICKED) {
    WCHAR address[kFilterAddressLimit + 1] = {};
    // The list changes only once the dialog reports success and the validator accepts the address.
    // An address already listed is added again as another item.
    if (!Show_input_dialog_opts(page, u"Enter the allowed Web Server address:", u"Address", address, 1,
                                kFilterAddressLimit, 0) ||
        !Validate_host_address(address, page))
      return;
    // LB_ADDSTRING returns the index where the item landed, which in a sorted list need not be the
    // end.
    const LRESULT item = SendMessageW(list, LB_ADDSTRING, 0, LPARAM(address));
    SendMessageW(list, LB_SETCURSEL, WPARAM(item), 0);
    EnableWindow(GetDlgItem(page, IDC_FILTER_REMOVE), TRUE);
  } else if (id == IDC_FILTER_REMOVE && code == BN_CLICKED) {
    const LRESULT item = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (item != LB_ERR) SendMessageW(list, LB_DELETESTRING, WPARAM(item), 0);
    const bool any = SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
    // Deleting the selected item clears the selection, so the first one is selected to let Remove
    // be pressed repeatedly.
    if (any) SendMessageW(list, LB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(page, IDC_FILTER_REMOVE), any);
  }
}

}  // namespace

INT_PTR CALLBACK Http_proxy_page_proc(HWND p, UINT m, WPARAM w, LPARAM l) { return ProxyPage<kHttpFields>::Proc(p, m, w, l); }
INT_PTR CALLBACK Https_proxy_page_proc(HWND p, UINT m, WPARAM w, LPARAM l) {
  return ProxyPage<kHttpsFields>::Proc(p, m, w, l);
}

INT_PTR CALLBACK Web_filters_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  static HostProfile* profile = nullptr;
  static const ProfilePageKind kind = {FillFilters, StoreFilters, LeaveFilters, FilterCommand};
  return Run_profile_page(page, message, wParam, lParam, profile, kind);
}

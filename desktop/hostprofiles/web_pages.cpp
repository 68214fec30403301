// The web host pages: a "WEB" host's start address, alias and type, and the
// list of addresses its session may reach.
#include <cstring>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"

namespace yarrowby {

namespace {

constexpr UINT kStrWebAliasEmpty = 159, kStrWebAddressScheme = 160, kStrWebAddressOnlyScheme = 161;
constexpr UINT kStrFiltersTooLong = 167;
constexpr const char16_t* kSchemes[] = {u"http://", u"https://", u"ftp://", u"file://", u"about:"};
// The filter area holds the addresses, each with its NUL, and the empty
// entry that ends the list.
constexpr size_t kFilterRoom = kWebFiltersSize - 1;

void Warn(HWND owner, UINT text) { ::MessageBoxW(owner, Bundle_text(text).GetString(), nullptr, MB_OK | MB_ICONWARNING); }

// A filter address as the profile holds it (code page 1252).
std::string Narrow_address(const CString& address) {
  // DoDataExchange measures with this function and SaveToProfile writes with it, so the check
  // counts the bytes to be stored and not UTF-16 units.
  char field[kWebFiltersSize];
  Store_narrow(field, address);
  return field;
}

}  // namespace

// ---- the web host page ----

BEGIN_MESSAGE_MAP(CPropertiesHostWeb, CHostPage)
  ON_CBN_SELCHANGE(1014, OnTypeChanged)
  ON_EN_CHANGE(1020, OnAliasChanged)
END_MESSAGE_MAP()

BOOL CPropertiesHostWeb::LoadFromProfile(HostBody* body) {
  // A null m_pBody marks the page as having no web host, and SaveToProfile then writes nothing.
  if (!body || !Is_web_host(*body)) {
    m_pBody = nullptr;
    return FALSE;
  }
  m_pBody = body;
  // The terminal settings stay for a host whose type only passes through
  // "WEB"; the files of a web host leave them out.
  if (static_cast<unsigned char>(body->connection.szWebAddress[0]) < 32) body->ClearWebConnection();
  m_address = Shown_narrow(body->connection.szWebAddress);
  // Only a start for typing: left as it is, it is refused in DoDataExchange as a scheme with
  // nothing behind it.
  if (m_address.IsEmpty()) m_address = u"http://";
  m_alias = body->server_alias_name;
  m_type = body->telnet_terminal_type;
  m_pendingType = false;
  return TRUE;
}

BOOL CPropertiesHostWeb::OnInitDialog() {
  CHostPage::OnInitDialog();
  HWND list = GetDlgItem(1014);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // m_termTypes may be null and otherwise ends with a null entry. `selected` serves as the combo
  // box index, which holds only while the box keeps the order of adding and does not sort. It
  // stays -1, meaning no selection, when the host's type is not in the list.
  int selected = -1, count = 0;
  for (; m_termTypes && m_termTypes[count]; ++count) {
    const std::u16string name = qx::Widen(m_termTypes[count], CP_ACP);
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (selected < 0 && m_type.CompareNoCase(name.c_str()) == 0) selected = count;
  }
  ::SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
  ::EnableWindow(list, count >= 2);
  ::CheckDlgButton(m_hWnd, 1138, BST_UNCHECKED);
  ::ShowWindow(GetDlgItem(1138), SW_HIDE);
  return TRUE;
}

void CPropertiesHostWeb::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1015, m_address, 500);
  Exchange_text(dx, 1020, m_alias, 50);
  if (!dx->m_bSaveAndValidate) return;
  // A type the list does not hold stays as it is.
  if (::SendMessageW(GetDlgItem(1014), CB_GETCURSEL, 0, 0) >= 0) GetDlgItemText(1014, m_type);
  m_address.Trim();
  // While SendPendingRequests waits for the main window, the fields are still taken over but the
  // checks and their message boxes are skipped.
  if (m_nNotifyCounter > 0) return;
  // 1. The alias names the host's inserts too, so it must be its own.
  const unsigned alias = Check_alias(m_alias.GetString(), m_pHosts ? *m_pHosts : nullptr, m_pBody);
  if (alias != 0) {
    // The shared check reports an empty alias with its own text number, which is exchanged for the
    // web page's wording; other results are shown as they come.
    Warn(m_hWnd, alias == kStrAliasEmpty ? kStrWebAliasEmpty : alias);
    // Prepare must come before Fail, which puts the focus on the control prepared last and leaves
    // the function by an exception. The address is therefore not checked until the alias passes.
    dx->PrepareEditCtrl(1020);
    dx->Fail();
  }
  // 2, 3.
  const std::u16string address = m_address.GetString();
  bool known = false, only = false;
  for (const char16_t* scheme : kSchemes) {
    if (!Begins_without_case(address, scheme)) continue;
    known = true;
    only = address.size() == std::char_traits<char16_t>::length(scheme);
  }
  if (!known || only) {
    Warn(m_hWnd, known ? kStrWebAddressOnlyScheme : kStrWebAddressScheme);
    dx->PrepareEditCtrl(1015);
    dx->Fail();
  }
}

void CPropertiesHostWeb::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  Store_text(body->server_alias_name, m_alias);
  Store_text(body->telnet_terminal_type, m_type);
  Store_narrow(body->connection.szWebAddress, m_address, 500);
}

void CPropertiesHostWeb::SendPendingRequests() {
  if (!m_pendingType) return;
  // Cleared before the message goes out, so a nested call during its handling does not send the
  // request again.
  m_pendingType = false;
  CWnd* main = AfxGetMainWnd();
  if (!main) return;
  // SendMessage returns only when the request has been handled, so the counter is raised for
  // exactly that time. The pair must stay balanced, or DoDataExchange would go on skipping its
  // checks.
  ++m_nNotifyCounter;
  main->SendMessage(WM_APP, kRequestTypeChanged, 0);
  --m_nNotifyCounter;
}

void CPropertiesHostWeb::OnAliasChanged() {
  CString alias;
  // Read from the control, because m_alias changes only at the next data exchange. The main window
  // gets a pointer into this local string, valid only until SendMessage returns, so a receiver
  // that needs the text later must copy it.
  GetDlgItemText(1020, alias);
  if (CWnd* main = AfxGetMainWnd())
    main->SendMessage(WM_APP, kRequestAliasChanged, reinterpret_cast<LPARAM>(alias.GetString()));
}

// ---- the filter page ----

BEGIN_MESSAGE_MAP(CPropertiesWebFilter, CHostPage)
  ON_BN_CLICKED(1083, OnAdd)
  ON_BN_CLICKED(1084, OnRemove)
END_MESSAGE_MAP()

BOOL CPropertiesWebFilter::LoadFromProfile(HostBody* body) {
  if (!body || !Is_web_host(*body)) {
    m_pBody = nullptr;
    return FALSE;
  }
  m_pBody = body;
  // 1. Never past the area, even when its last entry has no NUL.
  m_addresses.clear();
  const char* area = body->connection.szWebFilters;
  // An empty entry ends the list. For "a.com", NUL, "b.com", NUL, NUL the entries start at 0 and
  // 6, and the zero at 12 stops the loop.
  for (size_t at = 0; at < sizeof body->connection.szWebFilters && area[at];) {
    const size_t length = strnlen(area + at, sizeof body->connection.szWebFilters - at);
    char entry[kWebFiltersSize] = {};
    std::memcpy(entry, area + at, length);
    m_addresses.push_back(Shown_narrow(entry));
    at += length + 1;
  }
  m_allowLocal = body->connection.bWebAllowLocal != 0;
  return TRUE;
}

BOOL CPropertiesWebFilter::OnInitDialog() {
  CHostPage::OnInitDialog();
  HWND list = GetDlgItem(1082);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const CString& address : m_addresses)
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(address.GetString()));
  SelectFirst();
  return TRUE;
}

// Run after filling the list and after each removal, so the remove button is enabled only while
// there is an entry to remove.
void CPropertiesWebFilter::SelectFirst() {
  HWND list = GetDlgItem(1082);
  const bool any = ::SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
  if (any) ::SendMessageW(list, LB_SETCURSEL, 0, 0);
  ::EnableWindow(GetDlgItem(1084), any);
}

void CPropertiesWebFilter::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  DDX_Check(dx, 1085, m_allowLocal);
  // An empty list needs no room and passes.
  if (!dx->m_bSaveAndValidate || m_addresses.empty()) return;
  size_t used = 0;
  // Each address costs its bytes plus a NUL: "a.com" and "b.com" use 12.
  for (const CString& address : m_addresses) used += Narrow_address(address).size() + 1;
  if (used >= kFilterRoom) {
    Warn(m_hWnd, kStrFiltersTooLong);
    dx->PrepareCtrl(1082);
    dx->Fail();
  }
}

void CPropertiesWebFilter::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  char* area = body->connection.szWebFilters;
  // Zeroing the whole area first supplies the NUL after each address and the empty entry that ends
  // the list, and leaves nothing of a longer old list behind.
  std::memset(area, 0, sizeof body->connection.szWebFilters);
  size_t at = 0;
  for (const CString& address : m_addresses) {
    // An address that comes out empty would read as the end of the list, so writing stops there,
    // as it does at the first one that does not fit.
    const std::string narrow = Narrow_address(address);
    // The address, its NUL and the list's closing NUL must fit.
    if (narrow.empty() || at + narrow.size() + 1 >= sizeof body->connection.szWebFilters) break;
    std::memcpy(area + at, narrow.data(), narrow.size());
    at += narrow.size() + 1;
  }
  body->connection.bWebAllowLocal = BYTE(m_allowLocal != 0);
}

void CPropertiesWebFilter::OnAdd() {
  CAskFilterAddress ask(this);
  if (ask.DoModal() != IDOK) return;
  CString address = ask.m_address;
  address.Trim();
  if (address.IsEmpty() || !ValidateHostAddress(m_hWnd, address.GetString())) return;
  HWND list = GetDlgItem(1082);
  // An address already held, compared without case, is not added again; its entry is selected
  // instead.
  for (const CString& held : m_addresses) {
    if (held.CompareNoCase(address) != 0) continue;
    // Looked up by text, because a sorting list box may show the entries in another order than
    // m_addresses holds them.
    const LRESULT index = ::SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(held.GetString()));
    if (index >= 0) ::SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
    return;
  }
  const LRESULT index = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(address.GetString()));
  if (index >= 0) ::SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
  m_addresses.push_back(address);
  ::EnableWindow(GetDlgItem(1084), TRUE);
}

void CPropertiesWebFilter::OnRemove() {
  HWND list = GetDlgItem(1082);
  const LRESULT index = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0);
  // One unit more than the reported length, for the NUL that LB_GETTEXT writes. The text must be
  // fetched before the entry is deleted, as it is the key for finding the address below.
  std::u16string text(size_t(length < 0 ? 0 : length) + 1, u'\0');
  ::SendMessageW(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  ::SendMessageW(list, LB_DELETESTRING, WPARAM(index), 0);
  // Matched by text and not by the list box index, for the two orders may differ. One entry goes
  // per click, as in the list box, even if the profile held the address twice.
  for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it) {
    if (it->CompareNoCase(text.c_str()) == 0) {
      m_addresses.erase(it);
      break;
    }
  }
  SelectFirst();
}

void CAskFilterAddress::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // An address added by hand is limited to 50 here, while those loaded from the profile may be
  // longer.
  Exchange_text(dx, 1086, m_address, 50);
}

}  // namespace yarrowby

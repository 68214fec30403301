// The WAN page: the modem or cellular connection the client sets up before
// it connects to the host, with its TCP/IP dialog.
#include <algorithm>
#include <cstring>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "platform/ui/messagebox.h"

namespace yarrowby {

namespace {

// Edits the WAN connection of a host on a property page, with a second dialog for the TCP/IP
// values. LoadFromProfile copies the body's fields into members and into m_tcpip, DDX and the
// handlers keep them in step with the controls, and SaveToProfile writes them back if the page's
// window exists. The TCP/IP dialog works on a copy that is taken over on OK alone.
// m_nNotifyCounter is raised while code itself changes the controls, which silences the text
// filter and the check for missing details.
constexpr UINT kStrNoDetailsDialUp = 165, kStrNoDetailsOther = 166;
constexpr UINT kStrWanAddressEmpty = 168, kStrWanAddressParts = 169;
constexpr UINT kStrKindDialUp = 179, kStrAboutDialUp = 180, kStrKindOther = 181, kStrAboutOther = 182;

bool Is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The check of a WAN address; 0 when it passes.
unsigned Check_wan_address(const std::u16string& text, bool emptyAllowed) {
  if (text.empty()) return emptyAllowed ? 0 : kStrWanAddressEmpty;
  // A text with colons and no dot has the shape of an IPv6 address and passes without further
  // checks.
  if (text.find(u':') != std::u16string::npos && text.find(u'.') == std::u16string::npos) return 0;
  unsigned parts[4] = {};
  int count = 0;
  bool digits = false;
  for (char16_t c : text) {
    if (c == u'/' || c == u'|') break;
    if (c == u'.') {
      // Refuses an empty part, as in "10..1.2", and a fourth dot; the count limit also keeps the
      // index inside parts.
      if (!digits || count == 3) return kStrWanAddressParts;
      ++count;
      digits = false;
    } else if (Is_digit(c)) {
      // Past 256 a part only stays too large.
      parts[count] = std::min(parts[count] * 10 + unsigned(c - u'0'), 256u);
      digits = true;
    } else {
      return kStrWanAddressParts;
    }
  }
  // The digits test catches a text that ends in a dot: "10.1.2." has three dots but no last part.
  if (count != 3 || !digits) return kStrWanAddressParts;
  if (parts[0] >= 255 || (parts[0] >= 224 && parts[0] <= 239)) return kStrAddressPart;
  for (int k = 1; k < 4; ++k)
    if (parts[k] > 255) return kStrAddressPart;
  return 0;
}

}  // namespace

// Tells the user what is wrong and returns false, leaving the focus to the caller. A null text is
// treated like an empty one.
bool ValidateWanAddress(HWND owner, const WCHAR* text, bool emptyAllowed) {
  const unsigned why = Check_wan_address(text ? text : u"", emptyAllowed);
  if (why == 0) return true;
  ::MessageBoxW(owner, Bundle_text(why).GetString(), nullptr, MB_OK | MB_ICONWARNING);
  return false;
}


BEGIN_MESSAGE_MAP(CWanTcpip, CDialog)
  ON_BN_CLICKED(1129, OnSwitch)
  ON_BN_CLICKED(1130, OnSwitch)
  ON_BN_CLICKED(1133, OnSwitch)
  ON_BN_CLICKED(1134, OnSwitch)
END_MESSAGE_MAP()

BOOL CWanTcpip::OnInitDialog() {
  CDialog::OnInitDialog();
  ::CheckRadioButton(m_hWnd, 1129, 1130, m_specificAddress ? 1130 : 1129);
  ::CheckRadioButton(m_hWnd, 1133, 1134, m_specificNameServers ? 1134 : 1133);
  ::CheckDlgButton(m_hWnd, 1116, m_swCompression ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 1117, m_headerCompression ? BST_CHECKED : BST_UNCHECKED);
  // The table ties the edit controls to their members; OnOK keeps its own list of the same ids, so
  // a new field has to be added in both places.
  const std::pair<int, CString*> edits[] = {{1132, &m_address}, {1136, &m_dns}, {1119, &m_altDns}, {1113, &m_wins},
                                            {1115, &m_altWins}};
  for (const auto& [id, text] : edits) {
    SetDlgItemText(id, *text);
    ::SendMessageW(GetDlgItem(id), EM_LIMITTEXT, WPARAM(id == 1132 ? 150 : 50), 0);
  }
  // Setting the radio buttons from code sends no click, so the dependent fields are enabled or
  // disabled by a direct call.
  OnSwitch();
  return TRUE;
}

// Reads the buttons and not the members, which stay as they were until OnOK.
void CWanTcpip::OnSwitch() {
  const bool address = ::IsDlgButtonChecked(m_hWnd, 1130) == BST_CHECKED;
  const bool servers = ::IsDlgButtonChecked(m_hWnd, 1134) == BST_CHECKED;
  for (int id : {1131, 1132}) ::EnableWindow(GetDlgItem(id), address);
  for (int id : {1135, 1136, 1118, 1119, 1110, 1113, 1114, 1115}) ::EnableWindow(GetDlgItem(id), servers);
}

void CWanTcpip::OnOK() {
  CString texts[5];
  const int ids[5] = {1132, 1136, 1119, 1113, 1115};
  // The five texts are checked before a member changes, so a refused one leaves the dialog open
  // with the old values intact. Disabled fields are checked as well. An empty text passes here.
  for (int k = 0; k < 5; ++k) {
    GetDlgItemText(ids[k], texts[k]);
    if (!ValidateWanAddress(m_hWnd, texts[k].GetString(), true)) {
      ::SetFocus(GetDlgItem(ids[k]));
      return;
    }
  }
  m_specificAddress = ::IsDlgButtonChecked(m_hWnd, 1130) == BST_CHECKED;
  m_specificNameServers = ::IsDlgButtonChecked(m_hWnd, 1134) == BST_CHECKED;
  m_swCompression = ::IsDlgButtonChecked(m_hWnd, 1116) == BST_CHECKED;
  m_headerCompression = ::IsDlgButtonChecked(m_hWnd, 1117) == BST_CHECKED;
  // The indexes follow the order of ids above, so the two must be changed together.
  m_address = texts[0];
  m_dns = texts[1];
  m_altDns = texts[2];
  m_wins = texts[3];
  m_altWins = texts[4];
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CPropertiesWan, CHostPage)
  ON_CBN_SELCHANGE(1111, OnKindChanged)
  ON_BN_CLICKED(1128, OnTcpip)
  ON_EN_CHANGE(1109, OnNameChanged)
  ON_EN_CHANGE(1112, OnDetailsChanged)
  ON_EN_CHANGE(1123, OnUserChanged)
  ON_EN_CHANGE(1093, OnPasswordChanged)
  ON_EN_CHANGE(1126, OnDomainChanged)
END_MESSAGE_MAP()

BOOL CPropertiesWan::LoadFromProfile(HostBody* body) {
  m_pBody = body;
  if (!body) return FALSE;
  m_name = Shown_narrow(body->szWanConnectionName);
  // The type is reduced to two kinds, which double as combo box indexes: 0 stays 0, and other
  // values become 1.
  m_kind = body->nWanConnectionType != 0;
  m_details = Shown_narrow(body->szWanConnectionDetails);
  m_user = Shown_narrow(body->szWanUserName);
  m_password = Shown_narrow(body->szWanPassword);
  m_domain = Shown_narrow(body->szWanDomain);
  m_overwrite = body->bWanOverwriteConnection != 0;
  m_wlan = body->bWanUseWlanIfAvailable != 0;
  m_autoDisconnect = body->bWanAutoDisconnect != 0;
  // m_tcpip serves as a holder for these values; OnTcpip shows a separate dialog object.
  m_tcpip.m_specificAddress = body->bWanSpecificIpAddr != 0;
  m_tcpip.m_address = Shown_narrow(body->szWanIpAddr);
  m_tcpip.m_specificNameServers = body->bWanSpecificNameServers != 0;
  m_tcpip.m_dns = Shown_narrow(body->szWanDnsAddr);
  m_tcpip.m_altDns = Shown_narrow(body->szWanAltDnsAddr);
  m_tcpip.m_wins = Shown_narrow(body->szWanWinsAddr);
  m_tcpip.m_altWins = Shown_narrow(body->szWanAltWinsAddr);
  m_tcpip.m_swCompression = body->bWanSwCompression != 0;
  m_tcpip.m_headerCompression = body->bWanIpHeaderCompression != 0;
  return TRUE;
}

BOOL CPropertiesWan::OnInitDialog() {
  // Filling the edits sends change notifications, and Filter must not act on them while the page
  // is being set up.
  ++m_nNotifyCounter;
  CHostPage::OnInitDialog();
  HWND list = GetDlgItem(1111);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // The order matters, since the index of an entry is the value of m_kind.
  for (UINT text : {kStrKindDialUp, kStrKindOther})
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Bundle_text(text).GetString()));
  ::SendMessageW(list, CB_SETCURSEL, WPARAM(m_kind), 0);
  SetDlgItemText(1120, Bundle_text(m_kind ? kStrAboutOther : kStrAboutDialUp));
  --m_nNotifyCounter;
  return TRUE;
}

void CPropertiesWan::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1109, m_name, 20);
  Exchange_text(dx, 1112, m_details, 150);
  Exchange_text(dx, 1123, m_user, 30);
  Exchange_text(dx, 1093, m_password, 100);
  Exchange_text(dx, 1126, m_domain, 150);
  DDX_Check(dx, 1105, m_overwrite);
  DDX_Check(dx, 1137, m_wlan);
  DDX_Check(dx, 1108, m_autoDisconnect);
  if (!dx->m_bSaveAndValidate) return;
  // An index of 0 and the error value for no selection both give kind 0.
  m_kind = ::SendMessageW(GetDlgItem(1111), CB_GETCURSEL, 0, 0) > 0;
  // Details are required once the connection has a name; without a name an empty field passes.
  if (m_nNotifyCounter > 0 || m_name.IsEmpty() || !m_details.IsEmpty()) return;
  ::MessageBoxW(m_hWnd, Bundle_text(m_kind ? kStrNoDetailsOther : kStrNoDetailsDialUp).GetString(), nullptr,
                MB_OK | MB_ICONWARNING);
  // The request is posted, not sent, so the main window handles it later from its message queue
  // and not inside this exchange.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_APP, kRequestWanCheckFailed, 0);
  dx->Fail();
}

void CPropertiesWan::OnKindChanged() {
  m_kind = ::SendMessageW(GetDlgItem(1111), CB_GETCURSEL, 0, 0) > 0;
  SetDlgItemText(1120, Bundle_text(m_kind ? kStrAboutOther : kStrAboutDialUp));
}

void CPropertiesWan::OnTcpip() {
  CWanTcpip dialog(this);
  // The dialog starts from a copy, so a cancel leaves m_tcpip as it was.
  dialog.CopyValuesFrom(m_tcpip);
  if (dialog.DoModal() == IDOK) m_tcpip.CopyValuesFrom(dialog);
}

void CPropertiesWan::Filter(int id) {
  if (m_nNotifyCounter > 0) return;
  CString text;
  GetDlgItemText(id, text);
  CString kept;
  for (int k = 0; k < text.GetLength(); ++k)
    if (std::u16string(u"/<>|\\?").find(text[k]) == std::u16string::npos) kept += text[k];
  // Equal lengths mean that nothing was removed, and the edit and its caret are left alone.
  if (kept.GetLength() == text.GetLength()) return;
  HWND edit = GetDlgItem(id);
  DWORD start = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  // Setting the text sends another change notification; the raised counter makes the nested call
  // return at once.
  ++m_nNotifyCounter;
  ::SetWindowTextW(edit, kept.GetString());
  --m_nNotifyCounter;
  // Setting the text moves the caret, so it is put back one place to the left to make up for the
  // removed character, and not below 0.
  const DWORD caret = start > 0 ? start - 1 : 0;
  ::SendMessageW(edit, EM_SETSEL, caret, caret);
}

void CPropertiesWan::SaveToProfile() {
  HostBody* body = m_pBody;
  // A page not displayed since the sheet was rebuilt keeps the host's values.
  if (!body || !m_hWnd || !::IsWindow(m_hWnd)) return;
  Store_narrow(body->szWanConnectionName, m_name);
  body->nWanConnectionType = WORD(m_kind ? 1 : 0);
  Store_narrow(body->szWanConnectionDetails, m_details);
  Store_narrow(body->szWanUserName, m_user);
  Store_narrow(body->szWanPassword, m_password);
  Store_narrow(body->szWanDomain, m_domain);
  body->bWanOverwriteConnection = BYTE(m_overwrite != 0);
  body->bWanUseWlanIfAvailable = BYTE(m_wlan != 0);
  body->bWanAutoDisconnect = BYTE(m_autoDisconnect != 0);
  body->bWanSpecificIpAddr = BYTE(m_tcpip.m_specificAddress);
  Store_narrow(body->szWanIpAddr, m_tcpip.m_address);
  body->bWanSpecificNameServers = BYTE(m_tcpip.m_specificNameServers);
  Store_narrow(body->szWanDnsAddr, m_tcpip.m_dns);
  Store_narrow(body->szWanAltDnsAddr, m_tcpip.m_altDns);
  Store_narrow(body->szWanWinsAddr, m_tcpip.m_wins);
  Store_narrow(body->szWanAltWinsAddr, m_tcpip.m_altWins);
  body->bWanSwCompression = BYTE(m_tcpip.m_swCompression);
  body->bWanIpHeaderCompression = BYTE(m_tcpip.m_headerCompression);
}

}  // namespace yarrowby

// The Host page: a terminal host's address, alias, port and type, SSL with
// the certificate list, SSH with its tunnel and the proxy-server switches.
#include <algorithm>
#include <cstring>
#include <vector>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "desktop/hostprofiles/yarrowby_app.h"
#include "platform/ui/messagebox.h"


namespace yarrowby {

namespace {

constexpr UINT kStrCertificatesCaption = 102, kStrNoCertificates = 103;
constexpr UINT kStrPortCaption = 104, kStrPortToSsl = 105, kStrPortFromSsl = 106;
constexpr UINT kStrPortToSsh = 113, kStrPortFromSsh = 114;
constexpr UINT kStrSslCaption = 129, kStrSslHere = 130, kStrNoCertificateManager = 131;
constexpr UINT kStrSshCaption = 132, kStrSshHere = 133;
constexpr char16_t kWorkingList[] = u"Temp_CERTLIST.PEM";

}  // namespace

BEGIN_MESSAGE_MAP(CPropertiesHost, CHostPage)
  ON_CBN_SELCHANGE(1014, OnTypeChanged)
  ON_EN_CHANGE(1020, OnAliasChanged)
  ON_BN_CLICKED(1002, OnSsl)
  ON_BN_CLICKED(1003, OnSslLevel)
  ON_BN_CLICKED(1004, OnCertificates)
  ON_BN_CLICKED(1044, OnSsh)
  ON_BN_CLICKED(1060, OnTunnel)
  ON_BN_CLICKED(1039, OnProxyOnly)
END_MESSAGE_MAP()

CPropertiesHost::CPropertiesHost() : CHostPage(120, "CPropertiesHost") {
  // The certificate calls below work on this copy, not on CERTLIST.PEM itself; the destructor
  // deletes it.
  m_certificateList = Make_working_copy(u"CERTLIST.PEM", kWorkingList);
  Load_certificate_manager(&m_certificates);
  if (CYarrowbyApp* app = Yarrowby_app(); app && !m_certificates.licensing.empty())
    app->m_strSslLicense = qx::Widen(m_certificates.licensing.c_str(), CP_ACP).c_str();
  // Without a count function the count becomes -1, and DoDataExchange then refuses SSL with
  // certificates just as it does for a count of 0.
  Certificate_count() =
      m_certificates.count ? m_certificates.count(qx::Narrow(m_certificateList.c_str(), CP_ACP).c_str()) : -1;
}

CPropertiesHost::~CPropertiesHost() {
  Free_certificate_manager(&m_certificates);
  DeleteFileW(m_certificateList.c_str());
}

// For a null body or a web host m_pBody becomes null, and SaveToProfile then writes nothing.
BOOL CPropertiesHost::LoadFromProfile(HostBody* body) {
  if (!body || Is_web_host(*body)) {
    m_pBody = nullptr;
    return FALSE;
  }
  m_pBody = body;
  // Must come before the connection fields are read, so that a host without SSH shows the cleared
  // state. Loading can therefore change the body.
  if (!body->bSshEnable) body->ClearTerminalConnection();
  m_address = body->server_ip_address;
  m_alias = body->server_alias_name;
  m_type = body->telnet_terminal_type;
  m_tunnelAddress = body->connection.szSshTunnelAddress;
  // A stored port of 0 counts as unset and shows as 23, the telnet port; the tunnel port below
  // falls back to 22, the SSH port.
  m_port.Format(u"%u", body->port_number ? unsigned(body->port_number) : 23u);
  m_tunnelPort.Format(u"%u", body->connection.nSshTunnelPort ? unsigned(body->connection.nSshTunnelPort) : 22u);
  m_proxyOnly = body->bUseFerrogateOnly != 0;
  m_loadBalancing = body->bUseLoadBalancing != 0;
  // nSslSupport packs two boxes into one value: 0 is no SSL, 1 is SSL and 2 is SSL with box 1003
  // checked. SaveToProfile packs it the same way, so both places must change together.
  m_ssl = body->nSslSupport != 0;
  m_sslLevel = body->nSslSupport == 2;
  m_ssh = body->bSshEnable != 0;
  m_tunnel = m_ssh && body->connection.bSshTunnel;
  m_pendingType = m_pendingProxyOnly = false;
  return TRUE;
}

BOOL CPropertiesHost::OnInitDialog() {
  CHostPage::OnInitDialog();
  HWND list = GetDlgItem(1014);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int selected = -1;
  for (int k = 0; m_termTypes && m_termTypes[k]; ++k) {
    const std::u16string name = qx::Widen(m_termTypes[k], CP_ACP);
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // k doubles as the list index, which holds only while the combo box does not sort its entries.
    // A type that is not found leaves -1, which clears the selection.
    if (selected < 0 && m_type.CompareNoCase(name.c_str()) == 0) selected = k;
  }
  ::SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
  ApplyRules();
  return TRUE;
}

void CPropertiesHost::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1015, m_address, 50);
  Exchange_text(dx, 1020, m_alias, 50);
  Exchange_text(dx, 1021, m_port, 5);
  Exchange_text(dx, 1061, m_tunnelAddress, 50);
  Exchange_text(dx, 1062, m_tunnelPort, 5);
  DDX_Check(dx, 1039, m_proxyOnly);
  DDX_Check(dx, 1153, m_loadBalancing);
  if (dx->m_bSaveAndValidate) {
    GetDlgItemText(1014, m_type);
    m_address.Trim();
    m_port.Trim();
    m_tunnelPort.Trim();
  }
  // While m_nNotifyCounter is raised the members are still filled from the controls, but no check
  // runs and no message appears. OnKillActive relies on this to take unfinished input.
  if (!dx->m_bSaveAndValidate || m_nNotifyCounter > 0) return;
  // 1.
  const unsigned alias = Check_alias(m_alias.GetString(), m_pHosts ? *m_pHosts : nullptr, m_pBody);
  if (alias != 0) {
    ::MessageBoxW(m_hWnd, Bundle_text(alias).GetString(), nullptr, MB_OK | MB_ICONWARNING);
    dx->PrepareEditCtrl(1020);
    // Fail() leaves by an exception in MFC, so the first failing check is the only one reported.
    dx->Fail();
  }
  // 2, 3.
  Validate_address_and_port(dx, m_hWnd, m_address, 1015, m_port, 1021);
  // 4.
  if (m_ssl && m_sslLevel && Certificate_count() <= 0) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrNoCertificates).GetString(), Bundle_text(kStrCertificatesCaption).GetString(),
                  MB_OK | MB_ICONWARNING);
    dx->PrepareCtrl(1004);
    dx->Fail();
  }
  // 5.
  if (m_ssh && m_tunnel) Validate_address_and_port(dx, m_hWnd, m_tunnelAddress, 1061, m_tunnelPort, 1062);
}

// Stores the fields with the checks switched off, then lets the base class act with the counter
// back at 0. If the page is left while a request is being handled, the first step is skipped.
BOOL CPropertiesHost::OnKillActive() {
  // The host keeps what was typed even when the checks keep the page.
  if (m_nNotifyCounter == 0) {
    ++m_nNotifyCounter;
    UpdateData(TRUE);
    SaveToProfile();
    --m_nNotifyCounter;
  }
  return CHostPage::OnKillActive();
}

void CPropertiesHost::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  Store_text(body->server_ip_address, m_address);
  Store_text(body->server_alias_name, m_alias);
  // A WORD would wrap larger numbers, 70000 to 4464 for example; the clamp stores 65535 instead.
  body->port_number = WORD(std::min(Port_value(m_port.GetString()), 65535u));
  Store_text(body->telnet_terminal_type, m_type);
  body->bUseFerrogateOnly = BYTE(m_proxyOnly != 0);
  body->bUseLoadBalancing = BYTE(m_loadBalancing != 0);
  body->nSslSupport = BYTE(m_ssl ? (m_sslLevel ? 2 : 1) : 0);
  body->bSshEnable = BYTE(m_ssh != 0);
  // m_tunnel can be 1 without SSH, because ApplyRules sets it for IBM types, so it counts only
  // together with m_ssh. Without a tunnel the old address and port are wiped.
  const bool tunnel = m_ssh && m_tunnel;
  body->connection.bSshTunnel = WORD(tunnel);
  if (tunnel) {
    Store_text(body->connection.szSshTunnelAddress, m_tunnelAddress);
    body->connection.nSshTunnelPort = WORD(std::min(Port_value(m_tunnelPort.GetString()), 65535u));
  } else {
    std::memset(body->connection.szSshTunnelAddress, 0, sizeof body->connection.szSshTunnelAddress);
    body->connection.nSshTunnelPort = 0;
  }
  if (m_ssl)
    for (ServerEntry& server : body->servers) server.Ferrogate_nType = 0;
  if (!m_ssh) body->ClearTerminalConnection();
}

// Asks the control, not m_type, so a choice that has not been exchanged yet counts. A missing or
// empty list is taken as IBM, and the comparison is case-sensitive.
bool CPropertiesHost::IsIbmType() const {
  HWND list = GetDlgItem(1014);
  if (!list || ::SendMessageW(list, CB_GETCOUNT, 0, 0) <= 0) return true;
  CString type;
  GetDlgItemText(1014, type);
  return type.Left(3) == u"IBM";
}

// Brings the SSL, SSH and tunnel members and their controls into agreement. SSH is looked at
// first, so if both are set SSH wins and the SSL branch finds m_ssl already 0. A `checked` of -1
// changes only the enabled state.
void CPropertiesHost::ApplyRules() {
  auto show = [&](int id, bool enabled, int checked) {
    ::EnableWindow(GetDlgItem(id), enabled);
    if (checked >= 0) ::CheckDlgButton(m_hWnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
  };
  // 2.
  if (m_ssh) {
    m_ssl = 0;
    show(1002, false, 0);
    show(1003, false, 0);
    show(1004, false, -1);
  } else {
    show(1002, true, m_ssl);
    show(1003, m_ssl != 0, m_ssl && m_sslLevel);
    show(1004, m_ssl && m_sslLevel, -1);
  }
  // 3.
  if (m_ssl) {
    m_ssh = m_tunnel = 0;
    show(1044, false, 0);
    show(1060, false, 0);
  } else {
    const bool ibm = IsIbmType();
    // IBM types have no choice here: the tunnel is forced on and its box stays disabled.
    if (ibm) m_tunnel = 1;
    show(1044, true, m_ssh);
    show(1060, m_ssh && !ibm, m_tunnel);
  }
  // 4.
  for (int id = 1061; id <= 1064; ++id) ::EnableWindow(GetDlgItem(id), m_ssh && m_tunnel);
}

// SendMessage returns only after the main window has handled the request. The counter is raised
// meanwhile, so an exchange on this page started by the handler runs without checks.
void CPropertiesHost::Request(WPARAM code, LPARAM lParam) {
  CWnd* main = AfxGetMainWnd();
  if (!main) return;
  ++m_nNotifyCounter;
  main->SendMessage(WM_APP, code, lParam);
  --m_nNotifyCounter;
}

void CPropertiesHost::SendPendingRequests() {
  if (m_pendingType) {
    // Cleared before sending, so a nested call does not send the request twice and a change made
    // during handling is kept for the next call.
    m_pendingType = false;
    Request(kRequestTypeChanged);
  }
  if (m_pendingProxyOnly) {
    m_pendingProxyOnly = false;
    Request(kRequestProxyOnlyChanged);
  }
}

// Replaces the port only when it is exactly the old default, so a chosen port survives: with SSL
// turned on "23" becomes "992", but "2323" stays. `toProfile` also updates the host at once
// instead of waiting for SaveToProfile.
void CPropertiesHost::SwapPort(const WCHAR* from, const WCHAR* to, UINT textId, bool toProfile) {
  CString port;
  GetDlgItemText(1021, port);
  port.Trim();
  if (port != from) return;
  SetDlgItemText(1021, to);
  m_port = to;
  if (toProfile && m_pBody) m_pBody->port_number = WORD(Port_value(to));
  ::MessageBoxW(m_hWnd, Bundle_text(textId).GetString(), Bundle_text(kStrPortCaption).GetString(),
                MB_OK | MB_ICONINFORMATION);
}

void CPropertiesHost::ExplainSsh() {
  if (m_ssh && !::IsDlgButtonChecked(m_hWnd, 1039) && (!Is_windows_platform() || !Ssh_extension_usable()))
    ::MessageBoxW(m_hWnd, Bundle_text(kStrSshHere).GetString(), Bundle_text(kStrSshCaption).GetString(),
                  MB_OK | MB_ICONINFORMATION);
}

// Only notes the change; the request goes out when SendPendingRequests runs.
void CPropertiesHost::OnTypeChanged() { m_pendingType = true; }

void CPropertiesHost::OnAliasChanged() {
  CString alias;
  // The text lives in a local string, so the receiver may use the pointer only during the
  // SendMessage call.
  GetDlgItemText(1020, alias);
  if (CWnd* main = AfxGetMainWnd())
    main->SendMessage(WM_APP, kRequestAliasChanged, reinterpret_cast<LPARAM>(alias.GetString()));
}

// ApplyRules comes before the request, so the main window meets members that already agree.
void CPropertiesHost::OnSsl() {
  m_ssl = ::IsDlgButtonChecked(m_hWnd, 1002) == BST_CHECKED;
  ApplyRules();
  Request(kRequestSslToggled);
  if (m_ssl)
    SwapPort(u"23", u"992", kStrPortToSsl, true);
  else
    SwapPort(u"992", u"23", kStrPortFromSsl, false);
  if (m_ssl && (!Is_windows_platform() || !m_certificates.Bound()))
    ::MessageBoxW(m_hWnd, Bundle_text(kStrSslHere).GetString(), Bundle_text(kStrSslCaption).GetString(),
                  MB_OK | MB_ICONINFORMATION);
}

void CPropertiesHost::OnSslLevel() {
  m_sslLevel = ::IsDlgButtonChecked(m_hWnd, 1003) == BST_CHECKED;
  ApplyRules();
}

void CPropertiesHost::OnCertificates() {
  if (!m_certificates.Bound()) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrNoCertificateManager).GetString(), Bundle_text(kStrSslCaption).GetString(),
                  MB_OK | MB_ICONINFORMATION);
    return;
  }
  const std::string path = qx::Narrow(m_certificateList.c_str(), CP_ACP);
  // DoDataExchange judges by this count, so it is taken again when the display call returns
  // nonzero.
  if (m_certificates.display(path.c_str(), m_hWnd, 0, 0) != 0) Certificate_count() = m_certificates.count(path.c_str());
}

// ApplyRules must run before the port is chosen: for an IBM type it sets m_tunnel, and the host
// port then stays 23. Without a tunnel 23 becomes 22, and turning SSH off changes 22 back.
void CPropertiesHost::OnSsh() {
  m_ssh = ::IsDlgButtonChecked(m_hWnd, 1044) == BST_CHECKED;
  ApplyRules();
  Request(kRequestSshToggled);
  if (m_ssh && !m_tunnel)
    SwapPort(u"23", u"22", kStrPortToSsh, false);
  else if (!m_ssh)
    SwapPort(u"22", u"23", kStrPortFromSsh, false);
  ExplainSsh();
}

// The swap depends on who speaks SSH: without a tunnel the host port itself does and becomes 22;
// with one the tunnel port does, and the host port returns to 23.
void CPropertiesHost::OnTunnel() {
  m_tunnel = m_ssh && ::IsDlgButtonChecked(m_hWnd, 1060) == BST_CHECKED;
  ApplyRules();
  Request(kRequestSshToggled);
  if (!m_ssh) return;
  if (!m_tunnel)
    SwapPort(u"23", u"22", kStrPortToSsh, false);
  else
    SwapPort(u"22", u"23", kStrPortFromSsh, false);
}

void CPropertiesHost::OnProxyOnly() {
  ApplyRules();
  // ExplainSsh reads box 1039 directly, because m_proxyOnly changes only at the next exchange.
  ExplainSsh();
  m_pendingProxyOnly = true;
}

}  // namespace yarrowby

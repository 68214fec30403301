// The proxy pages: the proxy in front of an SSH host's connection, and the
// HTTP and HTTPS proxies of a "WEB" host.
#include <algorithm>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "platform/ui/messagebox.h"

namespace yarrowby {

namespace {

constexpr UINT kStrPortCaption = 104, kStrPortSocks = 120, kStrPortHttp = 121, kStrPortTelnet = 122;
constexpr UINT kStrAccessDirect = 214, kStrAccessConfigured = 215, kStrAccessProxy = 216;
// First ids of two runs, indexed by the stored value: proxy types use 218 to 222, DNS modes 223 to
// 225.
constexpr UINT kStrProxyTypes = 218, kStrDnsModes = 223;
// The doubled backslash keeps a literal backslash and "n" in the text, not a line break.
constexpr WCHAR kDefaultTelnetCommand[] = u"connect %host %port\\n";
constexpr int kAccessConfigured = 0, kAccessDirect = 1, kAccessProxy = 3;

}  // namespace

BEGIN_MESSAGE_MAP(CPropertiesProxy, CHostPage)
  ON_CBN_SELCHANGE(1066, OnTypeChanged)
END_MESSAGE_MAP()

BOOL CPropertiesProxy::LoadFromProfile(HostBody* body) {
  const bool applies = body && Ssh_on(*body);
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  const HostConnection& proxy = body->connection;
  m_type = proxy.nProxyType;
  m_dns = proxy.nProxyDNS;
  m_host = Shown_narrow(proxy.szProxyHost);
  m_port = Port_text(proxy.nProxyPort);
  m_user = Shown_narrow(proxy.szProxyUsername);
  m_password = Shown_narrow(proxy.szProxyPassword);
  // An empty stored command stands for the default, which the page shows in full; SaveToProfile
  // turns it back into an empty one.
  m_command = proxy.szProxyTelnetCommand[0] ? Shown_narrow(proxy.szProxyTelnetCommand) : CString(kDefaultTelnetCommand);
  return TRUE;
}

BOOL CPropertiesProxy::OnInitDialog() {
  CHostPage::OnInitDialog();
  std::vector<std::pair<UINT, int>> types, modes;
  for (int k = 0; k < 5; ++k) types.emplace_back(kStrProxyTypes + k, k);
  for (int k = 0; k < 3; ++k) modes.emplace_back(kStrDnsModes + k, k);
  Fill_choices(GetDlgItem(1066), types, m_type);
  Fill_choices(GetDlgItem(1071), modes, m_dns);
  // Runs after the lists are filled because it reads the chosen type. Opening the page thus
  // applies the same enabling and port rules as a change of type.
  OnTypeChanged();
  return TRUE;
}

void CPropertiesProxy::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1069, m_host, 50);
  Exchange_text(dx, 1070, m_port, 5);
  Exchange_text(dx, 1067, m_user, 30);
  Exchange_text(dx, 1068, m_password, 100);
  Exchange_text(dx, 1072, m_command, 128);
  // OnInitDialog fills the two lists, so only the saving pass has to read them.
  if (!dx->m_bSaveAndValidate) return;
  m_type = Chosen_value(GetDlgItem(1066), m_type);
  m_dns = Chosen_value(GetDlgItem(1071), m_dns);
  if (m_nNotifyCounter == 0 && m_type != 0) Validate_address_and_port(dx, m_hWnd, m_host, 1069, m_port, 1070);
}

// Works in three steps: enable the fields the type uses, bring the port in line with the type,
// then empty the credentials it cannot use.
void CPropertiesProxy::OnTypeChanged() {
  const int type = Chosen_value(GetDlgItem(1066), m_type);
  m_type = type;
  // 1.
  for (int id : {1069, 1070, 1071, 1067}) ::EnableWindow(GetDlgItem(id), type != 0);
  ::EnableWindow(GetDlgItem(1068), type != 0 && type != 1);
  ::EnableWindow(GetDlgItem(1072), type == 4);
  // 2.
  struct Default {
    const WCHAR* port;
    // The default ports of the other kinds. Only these count as left over from an earlier type; a
    // port such as 3128 is the user's own and stays.
    const WCHAR* others[2];
    UINT text;
  };
  const Default* chosen = nullptr;
  static const Default kSocks{u"1080", {u"23", u"8080"}, kStrPortSocks};
  static const Default kHttp{u"8080", {u"23", u"1080"}, kStrPortHttp};
  static const Default kTelnet{u"23", {u"8080", u"1080"}, kStrPortTelnet};
  if (type == 1 || type == 2) chosen = &kSocks;
  if (type == 3) chosen = &kHttp;
  if (type == 4) chosen = &kTelnet;
  // Type 0 has no default and leaves the port alone. An empty port is filled silently, but a
  // replaced one is announced: going from type 3 to type 1 turns 8080 into 1080 and shows text
  // 120. Between types 1 and 2 nothing changes, as both use 1080.
  if (chosen) {
    CString port;
    GetDlgItemText(1070, port);
    if (port.IsEmpty()) {
      SetDlgItemText(1070, chosen->port);
    } else if (port == chosen->others[0] || port == chosen->others[1]) {
      SetDlgItemText(1070, chosen->port);
      ::MessageBoxW(m_hWnd, Bundle_text(chosen->text).GetString(), Bundle_text(kStrPortCaption).GetString(),
                    MB_OK | MB_ICONINFORMATION);
    }
  }
  // 3.
  if (type == 0) SetDlgItemText(1067, u"");
  // Type 1 keeps its user name but loses the password, matching the fields enabled above. Without
  // the clearing, the next exchange would carry text from a disabled field into the host.
  if (type == 0 || type == 1) SetDlgItemText(1068, u"");
}

// Stores the members, not the controls, so edits reach the host only after DoDataExchange has run
// in its saving direction.
void CPropertiesProxy::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  HostConnection& proxy = body->connection;
  proxy.nProxyType = BYTE(m_type);
  Store_narrow(proxy.szProxyHost, m_host);
  Store_narrow(proxy.szProxyUsername, m_user);
  Store_narrow(proxy.szProxyPassword, m_password);
  proxy.nProxyPort = Stored_port(m_port);
  proxy.nProxyDNS = BYTE(m_dns);
  // The default command is stored as zeros, so LoadFromProfile shows it again; types other than 4
  // drop their command the same way.
  if (m_type != 4 || m_command == kDefaultTelnetCommand)
    std::memset(proxy.szProxyTelnetCommand, 0, sizeof proxy.szProxyTelnetCommand);
  else
    Store_narrow(proxy.szProxyTelnetCommand, m_command);
}

BEGIN_MESSAGE_MAP(CPropertiesWebProxy, CHostPage)
  ON_CBN_SELCHANGE(1066, OnAccessChanged)
END_MESSAGE_MAP()

namespace {

// The fields of one kind of web proxy.
struct WebProxyFields {
  // The members are references into the host's connection, so writing one changes the host at
  // once, and the struct must not outlive that connection.
  BYTE& access;
  // A reference to the array keeps its size, which the sizeof in SaveToProfile relies on; a
  // pointer would clear only a few bytes. The 51 bytes hold the 50 characters the edit accepts and
  // a terminator.
  char (&server)[51];
  WORD& port;
  BYTE& bypass;
  char (&user)[31];
  char (&password)[101];
};

// The braces fill the struct by position, so both lists must keep its member order. A kind other
// than 0 selects the HTTPS fields.
WebProxyFields Fields_of(HostConnection& web, int kind) {
  if (kind == 0)
    return {web.nHttpAccessType,        web.szHttpProxyServer,   web.nHttpProxyPort,
            web.bHttpProxyLocalBypass,  web.szHttpProxyUsername, web.szHttpProxyPassword};
  return {web.nHttpsAccessType,       web.szHttpsProxyServer,   web.nHttpsProxyPort,
          web.bHttpsProxyLocalBypass, web.szHttpsProxyUsername, web.szHttpsProxyPassword};
}

}  // namespace

BOOL CPropertiesWebProxy::LoadFromProfile(HostBody* body) {
  const bool applies = body && Is_web_host(*body);
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  // m_nKind picks the fields here and in SaveToProfile, so it has to be set before the page takes
  // a host and stay the same until it is saved.
  const WebProxyFields fields = Fields_of(body->connection, m_nKind);
  m_access = fields.access;
  // A new web host without an address connects directly.
  if (m_access == kAccessConfigured && !body->connection.szWebAddress[0]) m_access = kAccessDirect;
  m_server = Shown_narrow(fields.server);
  // A stored port of 0 means none was saved and shows as 8080.
  m_port = fields.port ? Port_text(fields.port) : CString(u"8080");
  m_bypass = fields.bypass != 0;
  m_user = Shown_narrow(fields.user);
  m_password = Shown_narrow(fields.password);
  return TRUE;
}

BOOL CPropertiesWebProxy::OnInitDialog() {
  CHostPage::OnInitDialog();
  // A stored access value outside the three choices, such as 2, selects direct access.
  Fill_choices(GetDlgItem(1066),
       {{kStrAccessDirect, kAccessDirect}, {kStrAccessConfigured, kAccessConfigured}, {kStrAccessProxy, kAccessProxy}},
       m_access == kAccessConfigured || m_access == kAccessProxy ? m_access : kAccessDirect);
  Enable();
  return TRUE;
}

void CPropertiesWebProxy::Enable() {
  // Fields are only disabled here, not emptied, so switching away from the proxy and back finds
  // the typed text again; SaveToProfile does the clearing.
  const bool proxy = Chosen_value(GetDlgItem(1066), m_access) == kAccessProxy;
  for (int id : {1069, 1070, 1078, 1092, 1093, 1079, 1080, 1094, 1095, 1096}) ::EnableWindow(GetDlgItem(id), proxy);
}

void CPropertiesWebProxy::OnAccessChanged() {
  m_access = Chosen_value(GetDlgItem(1066), m_access);
  Enable();
}

void CPropertiesWebProxy::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1069, m_server, 50);
  Exchange_text(dx, 1070, m_port, 5);
  DDX_Check(dx, 1078, m_bypass);
  Exchange_text(dx, 1092, m_user, 30);
  Exchange_text(dx, 1093, m_password, 100);
  if (!dx->m_bSaveAndValidate) return;
  m_access = Chosen_value(GetDlgItem(1066), m_access);
  // The address and port matter only when the proxy is chosen, so a half-filled server does not
  // hold up the other two choices.
  if (m_nNotifyCounter == 0 && m_access == kAccessProxy)
    Validate_address_and_port(dx, m_hWnd, m_server, 1069, m_port, 1070);
}

void CPropertiesWebProxy::SaveToProfile() {
  if (!m_pBody) return;
  WebProxyFields fields = Fields_of(m_pBody->connection, m_nKind);
  fields.access = BYTE(m_access);
  // Everything is cleared before the return below, so a host switched away from its proxy keeps no
  // old server, user or password. The members still hold the text, and only the proxy choice
  // writes it back.
  std::memset(fields.server, 0, sizeof fields.server);
  fields.port = 0;
  fields.bypass = 0;
  std::memset(fields.user, 0, sizeof fields.user);
  std::memset(fields.password, 0, sizeof fields.password);
  if (m_access != kAccessProxy) return;
  Store_narrow(fields.server, m_server);
  fields.port = Stored_port(m_port);
  fields.bypass = BYTE(m_bypass != 0);
  Store_narrow(fields.user, m_user);
  Store_narrow(fields.password, m_password);
}

}  // namespace yarrowby

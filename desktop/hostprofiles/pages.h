// The host property pages: what the main dialog needs of every page, and
// the pages of the sheet. A page edits the body of the selected host and
// asks the dialog for work only by sending WM_APP with a request code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/hostprofiles/host_body.h"
#include "desktop/hostprofiles/plugins.h"
#include "desktop/hostprofiles/web_inserts.h"
#include "shared/sshauth/ssh_auth_file.h"
#include "platform/mfc/afx.h"

namespace yarrowby {

// Page requests (wParam of WM_APP).
enum PageRequest : WPARAM {
  kRequestTypeChanged = 0,
  kRequestAliasChanged = 1,  // lParam: the new alias text
  kRequestEditConfiguration = 2,
  kRequestResetConfiguration = 3,
  kRequestSslToggled = 4,
  kRequestServerTypeSwitched = 5,  // lParam: the proxy-server page, 1 to 3
  kRequestSshToggled = 6,
  kRequestProxyOnlyChanged = 7,
  kRequestWanCheckFailed = 8,
};

// What the command line decided for the pages.
struct PageOptions {
  bool showCfgPage = false;
  bool showLanguagePage = false;
  bool allCodePages = false;
  bool showModemPage = true;
  const WCHAR* platform = u"";
};
const PageOptions& Page_options();
void Set_page_options(const PageOptions& options);

class CHostPage : public CPropertyPage {
 public:
  CHostPage(UINT templateId, const char* className) : CPropertyPage(templateId), m_pszClassName(className) {}
  // Attaches the page to the host (or to none) and answers whether it
  // applies to it; a page that does not apply stays detached.
  virtual BOOL LoadFromProfile(HostBody* body) = 0;
  // Writes the page's fields into the attached host.
  virtual void SaveToProfile() {}
  // The host and web host pages send on the dialog's idle pass what they
  // postponed.
  virtual void SendPendingRequests() {}

  HostBody* m_pBody = nullptr;
  // While above 0 the page sends no requests and skips its checks.
  int m_nNotifyCounter = 0;
  const char* m_pszClassName;
};

// The sheet's pages, in the order of the sheet.
class CPropertiesInfo : public CHostPage {
 public:
  CPropertiesInfo() : CHostPage(119, "CPropertiesInfo") {}
  BOOL LoadFromProfile(HostBody* body) override;
};
// Address, alias, port and type of a terminal host, SSL with its
// certificate list, SSH with its tunnel, and the proxy-server switches.
class CPropertiesHost : public CHostPage {
 public:
  CPropertiesHost();
  ~CPropertiesHost() override;
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  void SendPendingRequests() override;
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;
  void DoDataExchange(CDataExchange* dx) override;

  // Set by the main dialog: the host list (for the alias check) and the
  // termtype.dat names.
  HostNode** m_pHosts = nullptr;
  char** m_termTypes = nullptr;
  CertificateManager m_certificates;
  std::u16string m_certificateList;  // full path of the working copy

 private:
  void ApplyRules();
  bool IsIbmType() const;
  void Request(WPARAM code, LPARAM lParam = 0);
  // Replaces the port `from` by `to` and says so (caption 104).
  void SwapPort(const WCHAR* from, const WCHAR* to, UINT textId, bool toProfile);
  void ExplainSsh();
  void OnTypeChanged();
  void OnAliasChanged();
  void OnSsl();
  void OnSslLevel();
  void OnCertificates();
  void OnSsh();
  void OnTunnel();
  void OnProxyOnly();
  DECLARE_MESSAGE_MAP()

  CString m_address, m_alias, m_port, m_type, m_tunnelAddress, m_tunnelPort;
  int m_proxyOnly = 0, m_loadBalancing = 0, m_ssl = 0, m_sslLevel = 0, m_ssh = 0, m_tunnel = 0;
  bool m_pendingType = false, m_pendingProxyOnly = false;
};
// The start address, alias and type of a "WEB" host. Taking a host clears
// the connection fields a browser session does not use.
class CPropertiesHostWeb : public CHostPage {
 public:
  CPropertiesHostWeb() : CHostPage(125, "CPropertiesHostWeb") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  void SendPendingRequests() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // Set by the main dialog: the host list (for the alias check) and the
  // termtype.dat names.
  HostNode** m_pHosts = nullptr;
  char** m_termTypes = nullptr;

 private:
  void OnTypeChanged() { m_pendingType = true; }
  void OnAliasChanged();
  DECLARE_MESSAGE_MAP()
  CString m_address, m_alias, m_type;
  bool m_pendingType = false;
};
// The HTTP (kind 0) or HTTPS (kind 1) proxy of a "WEB" host.
class CPropertiesWebProxy : public CHostPage {
 public:
  CPropertiesWebProxy() : CHostPage(135, "CPropertiesWebProxy") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int m_nKind = 0;  // 0 HTTP, 1 HTTPS

 private:
  void OnAccessChanged();
  void Enable();
  DECLARE_MESSAGE_MAP()
  int m_access = 1;  // the Internet functions' values: 0 configured, 1 direct, 3 proxy
  CString m_server, m_port, m_user, m_password;
  int m_bypass = 0;
};
// The addresses a "WEB" host's session may reach, and whether it may reach
// local files.
class CPropertiesWebFilter : public CHostPage {
 public:
  CPropertiesWebFilter() : CHostPage(127, "CPropertiesWebFilter") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void OnAdd();
  void OnRemove();
  void SelectFirst();
  DECLARE_MESSAGE_MAP()
  std::vector<CString> m_addresses;  // in the order of adding
  int m_allowLocal = 0;
};
// Asks for one filter address (template 128).
class CAskFilterAddress : public CDialog {
 public:
  explicit CAskFilterAddress(CWnd* parent = nullptr) : CDialog(128, parent) {}
  void DoDataExchange(CDataExchange* dx) override;
  CString m_address;
};
// Description, place, match text and extra text of one insert (template
// 142).
class CWebPageInsert : public CDialog {
 public:
  explicit CWebPageInsert(CWnd* parent = nullptr) : CDialog(142, parent) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  CString m_description, m_match, m_extra;
  DWORD m_location = WIL_HEAD_BOTTOM;
};
// One insert to and from a .wif file; a failure is shown in a message box
// (export: no file is left behind; import: null).
bool ExportWebInsert(const WCHAR* path, const WebInsertItem& item);
std::unique_ptr<WebInsertItem> ImportWebInsert(const WCHAR* path);
// The page inserts of a "WEB" host, kept with all hosts' inserts in the
// working copy of WEBDATA.BIN that the dialog's OK puts in place.
class CPropertiesWebInsert : public CHostPage {
 public:
  CPropertiesWebInsert();
  ~CPropertiesWebInsert() override;
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;
  // Writes the set into the working file when it changed, then empties it.
  void SaveWebData();
  // Reads the working file into an empty set.
  void LoadWebData();
  // A deleted host's inserts leave the working file.
  void RemoveHostInserts(const WCHAR* alias);

  std::u16string m_workingFile;  // full path of Temp_WEBDATA.BIN
  WebInsertSet m_set;

 private:
  void OnAddFromFile();
  void OnEdit();
  void OnDelete();
  void OnImport();
  void OnExport();
  // Puts a new insert into the set and a row for it into the list.
  void AddInsert(WebInsertItem item);
  void ShowRow(int row, const WebInsertItem& item);
  WebInsertItem* SelectedInsert(int* row);
  void EnableCommands();
  // Cuts the insert to what the file holds and says so.
  void FitAndTell(WebInsertItem& item);
  DECLARE_MESSAGE_MAP()
  CListCtrl m_list;
  std::u16string m_alias;  // the host's alias when the page took it
};
// One of the host's three Ferrogate proxy servers (index 0 to 2): its
// type, address and port, SSL, what the client does on a disconnect, the
// reconnect string and the custom encryption key (kept as its digest).
class CPropertiesFerrogate : public CHostPage {
 public:
  CPropertiesFerrogate();
  ~CPropertiesFerrogate() override;
  void SetServer(int index) { m_nServer = index; }
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  CertificateManager m_certificates;
  std::u16string m_certificateList;  // the Host page's working copy, set by the main dialog

 private:
  int ChosenType() const;
  void ApplyRules();
  void OnTypeChanged();
  void OnSsl();
  void OnEncryption() { ApplyRules(); }
  void OnCertificates();
  void OnKeyChanged();
  DECLARE_MESSAGE_MAP()

  int m_nServer = 0;
  int m_type = 0, m_disconnect = 2;  // the type as the enabling rules last saw it
  CString m_address, m_port, m_reconnect, m_key;
  int m_autoReconnect = 1, m_ssl = 0, m_sslLevel = 0, m_encryption = 0;
  bool m_sslBefore = false;  // box 1002 as the enabling rules last saw it
  bool m_keyMasked = false, m_keyChanged = false, m_filling = false;
};
// An SSH host's options, its known host keys (fetched through the SSH
// extension) and its private key, kept with the other hosts' in the
// working copy of SSHAUTH.DAT.
class CPropertiesSSH : public CHostPage {
 public:
  CPropertiesSSH();
  ~CPropertiesSSH() override;
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // A deleted host's private key leaves the working copy.
  void RemovePrivateKey(WORD keyId);

  SshExtension m_extension;
  std::u16string m_workingFile;  // full path of Temp_SSHAUTH.DAT

 private:
  void ReadWorkingCopy();
  void WriteWorkingCopy();
  void RemoveKeys(WORD keyId);
  void ShowHostKeys();
  void UpdateHostKeyControls();
  void SetExtent();
  bool ExplainMissingExtension();
  void OnUsePrivateKey();
  void OnPrivateKey();
  void OnFetch();
  void OnRemove();
  DECLARE_MESSAGE_MAP()

  SshAuthContents m_contents;
  int m_usePrivateKey = 0, m_acceptUnlisted = 0, m_keepPasswords = 0;
  WORD m_keyId = 0;
  BYTE m_ssh2 = 0;
};
// The address the SSH page fetches host keys from: "%DHCPServer%" becomes
// the DHCP server's address; an address that begins with "0" or holds "/"
// or "|" takes its leading bits from the device's own address (the bits
// after the separator, else by its zero bytes); anything else, or a
// failed look-up, stays as it is.
std::u16string Resolve_fetch_address(const std::u16string& address);

// The proxy in front of an SSH host's connection: SOCKS 4 or 5, HTTP or
// telnet-style.
class CPropertiesProxy : public CHostPage {
 public:
  CPropertiesProxy() : CHostPage(122, "CPropertiesProxy") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  void OnTypeChanged();
  DECLARE_MESSAGE_MAP()
  int m_type = 0, m_dns = 0;
  CString m_host, m_port, m_user, m_password, m_command;
};
// The device's and the host's code page and an IBM host's keyboard type,
// each list depending on the host's family and on the others.
class CPropertiesLanguage : public CHostPage {
 public:
  CPropertiesLanguage() : CHostPage(113, "CPropertiesLanguage") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;

  char** m_termTypes = nullptr;  // set by the main dialog

 private:
  void FillHostList(WORD deviceCodePage);
  void FillKeyboardList(WORD hostCodePage);
  WORD Chosen_code_page(int list) const;
  std::string Chosen_keyboard() const;
  void OnDeviceChanged();
  void OnHostChanged();
  DECLARE_MESSAGE_MAP()

  WORD m_codePage = 0, m_conversion = 0;
  std::string m_keyboard;
  int m_family = 4;
  bool m_ibm5555 = false;
};
// The LU name of a 5250 host, or of a 3270 host with `is3270`.
class CPropertiesIBM : public CHostPage {
 public:
  explicit CPropertiesIBM(bool is3270);
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  bool m_b3270;
  CString m_luName;
};
// The terminal type text of telnet negotiation.
class CPropertiesVT : public CHostPage {
 public:
  CPropertiesVT() : CHostPage(106, "CPropertiesVT") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  CString m_negotiation;
};
// The answers to a VT host's login, password and command prompts; the
// marker "*TERM*" instead of an answer while its box is ticked.
class CPropertiesAutoLogin : public CHostPage {
 public:
  CPropertiesAutoLogin() : CHostPage(104, "CPropertiesAutoLogin") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnSetActive() override;

 private:
  void OnMarker();
  DECLARE_MESSAGE_MAP()
  CString m_loginPrompt, m_name, m_passwordPrompt, m_password, m_commandPrompt, m_command;
  int m_nameMarker = 0, m_passwordMarker = 0, m_commandMarker = 0;
};
// An IBM host's sign-on: user, password, program, menu and library.
class CPropertiesAutoLoginIBM : public CHostPage {
 public:
  CPropertiesAutoLoginIBM() : CHostPage(136, "CPropertiesAutoLoginIBM") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  CString m_name, m_password, m_program, m_menu, m_library;
};
// The client session (1 to 4) that opens this host by itself.
class CPropertiesAutoLaunch : public CHostPage {
 public:
  CPropertiesAutoLaunch() : CHostPage(134, "CPropertiesAutoLaunch") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  BOOL OnInitDialog() override;

 private:
  void OnSessionChanged();
  DECLARE_MESSAGE_MAP()
  int m_session = 0;
};
// The TCP/IP settings of a WAN connection (template 138).
class CWanTcpip : public CDialog {
 public:
  explicit CWanTcpip(CWnd* parent = nullptr) : CDialog(138, parent) {}
  BOOL OnInitDialog() override;
  void OnOK() override;
  void CopyValuesFrom(const CWanTcpip& other) {
    m_specificAddress = other.m_specificAddress;
    m_specificNameServers = other.m_specificNameServers;
    m_swCompression = other.m_swCompression;
    m_headerCompression = other.m_headerCompression;
    m_address = other.m_address;
    m_dns = other.m_dns;
    m_altDns = other.m_altDns;
    m_wins = other.m_wins;
    m_altWins = other.m_altWins;
  }

  bool m_specificAddress = false, m_specificNameServers = false, m_swCompression = false, m_headerCompression = false;
  CString m_address, m_dns, m_altDns, m_wins, m_altWins;

 private:
  void OnSwitch();
  DECLARE_MESSAGE_MAP()
};
// The modem or cellular connection set up before connecting.
class CPropertiesWan : public CHostPage {
 public:
  CPropertiesWan() : CHostPage(137, "CPropertiesWan") {}
  BOOL LoadFromProfile(HostBody* body) override;
  // Only a page displayed since the sheet was rebuilt stores.
  void SaveToProfile() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  CWanTcpip m_tcpip;

 private:
  void OnKindChanged();
  void OnTcpip();
  // Takes "/", "<", ">", "|", "\" and "?" out of an edit's text.
  void Filter(int id);
  void OnNameChanged() { Filter(1109); }
  void OnDetailsChanged() { Filter(1112); }
  void OnUserChanged() { Filter(1123); }
  void OnPasswordChanged() { Filter(1093); }
  void OnDomainChanged() { Filter(1126); }
  DECLARE_MESSAGE_MAP()

  CString m_name, m_details, m_user, m_password, m_domain;
  bool m_kind = false;
  int m_overwrite = 0, m_wlan = 0, m_autoDisconnect = 0;
};
// The check of a WAN address (empty allowed or not); shows its message.
bool ValidateWanAddress(HWND owner, const WCHAR* text, bool emptyAllowed);
// The user name and password of an SSH host.
class CPropertiesSshAutoLogin : public CHostPage {
 public:
  CPropertiesSshAutoLogin() : CHostPage(121, "CPropertiesSshAutoLogin") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void SaveToProfile() override;
  void DoDataExchange(CDataExchange* dx) override;

 private:
  CString m_name, m_password;
};
// Its two buttons ask the dialog to edit (request 2) or reset (request 3)
// the host's terminal configuration.
class CPropertiesCfg : public CHostPage {
 public:
  CPropertiesCfg() : CHostPage(109, "CPropertiesCfg") {}
  BOOL LoadFromProfile(HostBody* body) override;
  void OnEditConfiguration();
  void OnResetConfiguration();
  DECLARE_MESSAGE_MAP()
};

// The "shown when" tests of the page order.
bool Type_begins(const HostBody* body, const char16_t* prefix);  // case-sensitive
bool Shows_vt_page(const HostBody* body);
bool Shows_vt_login_page(const HostBody* body);

}  // namespace yarrowby

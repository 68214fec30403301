// The proxy server pages: one of the host's three Ferrogate servers each,
// the later ones shown only while the earlier ones are in use.
#include <cstring>
#include <string>
#include <vector>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "platform/ui/messagebox.h"
#include "shared/hostprofile/ferrogate_text.h"

namespace yarrowby {

namespace {

// Numbers of the texts that Bundle_text fetches for this page's message boxes.
constexpr UINT kStrCertificatesCaption = 102, kStrNoCertificates = 103;
constexpr UINT kStrSshCaption = 115, kStrSshNeedsProtection = 135;
constexpr UINT kStrKeyCaption = 127, kStrKeyRules = 128;
constexpr UINT kStrSslCaption = 129, kStrSslHere = 130, kStrNoCertificateManager = 131;
constexpr UINT kStrReconnectCharacter = 162, kStrReconnectWide = 163, kStrReconnectTooLong = 164;
// The typed form may be longer than the stored one because of escapes, so the edit takes three
// characters for each stored byte.
constexpr int kReconnectTextLimit = 3 * kReconnectStringSize;
constexpr int kKeyTextLimit = 255;
// Stored as the encryption type while box 1099 is checked; otherwise 0 is stored.
constexpr BYTE kCustomEncryption = 1;
constexpr WCHAR kDefaultPort[] = u"4430";

// The server types in the order of the list, with the texts that name them.
struct Row {
  // The number kept in the profile. The disconnect list carries this value with its entries, but
  // the type list carries the row's place in the table instead.
  int value;
  UINT text;
};
// Shown in this order, which is not that of the stored values: row 4 is type 1. ChosenType turns a
// row back into its value.
constexpr Row kTypes[] = {{0, 209}, {2, 210}, {3, 211}, {4, 212}, {1, 213}};
constexpr Row kDisconnects[] = {{0, 200}, {1, 206}, {2, 207}, {3, 208}};
constexpr int kDefaultDisconnect = 2;

bool Ssh_without_tunnel(const HostBody& body) { return body.bSshEnable && body.connection.bSshTunnel == 0; }

// The pages of the servers follow the servers in use before them; "WEB"
// in any case makes a web host, as for the web pages.
bool Shows_server_page(const HostBody* body, int server) {
  // Server 0 has none before it and shows for any host that is not a web host; server 2 needs both
  // server 0 and server 1 to have a type other than 0.
  if (!body || Is_web_host(*body)) return false;
  for (int k = 0; k < server; ++k)
    if (body->servers[k].Ferrogate_nType == 0) return false;
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPropertiesFerrogate, CHostPage)
  ON_CBN_SELCHANGE(1029, OnTypeChanged)
  ON_BN_CLICKED(1002, OnSsl)
  ON_BN_CLICKED(1003, OnSsl)
  ON_BN_CLICKED(1099, OnEncryption)
  ON_BN_CLICKED(1004, OnCertificates)
  ON_EN_CHANGE(1100, OnKeyChanged)
END_MESSAGE_MAP()

CPropertiesFerrogate::CPropertiesFerrogate() : CHostPage(112, "CPropertiesFerrogate") {
  // Held for the life of the page and freed in the destructor. The load may not succeed, so the
  // handlers ask Bound() before they rely on it.
  Load_certificate_manager(&m_certificates);
}

CPropertiesFerrogate::~CPropertiesFerrogate() { Free_certificate_manager(&m_certificates); }

// Copies this server's entry into the members. When the page does not apply, m_pBody becomes null,
// and SaveToProfile then writes nothing.
BOOL CPropertiesFerrogate::LoadFromProfile(HostBody* body) {
  const bool applies = Shows_server_page(body, m_nServer);
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  const ServerEntry& server = body->servers[m_nServer];
  m_type = server.Ferrogate_nType;
  // A server not in use shows blanks and defaults, not what its entry may still hold.
  if (m_type != 0) {
    m_address = server.Ferrogate_szAddr;
    m_port.Format(u"%u", unsigned(server.Ferrogate_nPort));
    m_disconnect = server.Ferrogate_nDisconnect;
    // One stored number becomes two check boxes: 1 sets m_ssl alone, 2 sets m_sslLevel as well.
    // SaveToProfile folds them back into 0, 1 or 2.
    m_ssl = server.Ferrogate_nSslSupport != 0;
    m_sslLevel = server.Ferrogate_nSslSupport == 2;
    m_autoReconnect = server.Ferrogate_nNoClientAutoReconnect == 0;
    // An IBM host's reconnect string is all escapes.
    const std::u16string shown = Escape_reconnect_string(server.Ferrogate_nReconnectString, server.reconnectLength,
                                                         Type_begins(body, u"IBM"));
    m_reconnect = shown.c_str();
  } else {
    m_address.Empty();
    m_port.Empty();
    m_reconnect.Empty();
    m_disconnect = kDefaultDisconnect;
    m_ssl = m_sslLevel = 0;
    m_autoReconnect = 1;
  }
  m_encryption = server.Ferrogate_nEncryptionType == kCustomEncryption;
  // The key itself cannot be shown, since SaveToProfile keeps a digest and the length. A length of
  // 8 shows as eight asterisks, and that same length later tells an untouched mask from a new key.
  m_keyMasked = m_encryption && server.Ferrogate_nEncryptionKeyLength > 0;
  m_key = m_keyMasked ? CString(std::u16string(server.Ferrogate_nEncryptionKeyLength, u'*').c_str()) : CString();
  m_keyChanged = false;
  return TRUE;
}

BOOL CPropertiesFerrogate::OnInitDialog() {
  // The page's own filling is no typing in the key edit.
  m_filling = true;
  CHostPage::OnInitDialog();
  // SSL on the host, or SSH without a tunnel, leaves only the servers that
  // protect the connection themselves.
  const bool onlyProtected = m_pBody && (m_pBody->nSslSupport != 0 || Ssh_without_tunnel(*m_pBody));
  std::vector<std::pair<UINT, int>> types, disconnects;
  int row = 0, typeRow = -1;
  // Each entry offered carries its row in the full table, not its place in the shortened list, so
  // ChosenType works alike with and without the restriction.
  for (const Row& type : kTypes) {
    if (!onlyProtected || type.value == 0 || type.value == 4) types.emplace_back(type.text, row);
    if (type.value == m_type) typeRow = row;
    ++row;
  }
  Fill_choices(GetDlgItem(1029), types, typeRow);
  for (const Row& disconnect : kDisconnects) disconnects.emplace_back(disconnect.text, disconnect.value);
  // A stored value outside 0 to 3 has no entry in the list and is shown as the default.
  const bool known = m_disconnect >= 0 && m_disconnect <= 3;
  Fill_choices(GetDlgItem(1038), disconnects, known ? m_disconnect : kDefaultDisconnect);
  m_sslBefore = m_ssl != 0;
  ApplyRules();
  m_filling = false;
  return TRUE;
}

int CPropertiesFerrogate::ChosenType() const {
  const int row = Chosen_value(GetDlgItem(1029), 0);
  // Row 0 is type 0, so the fallback given to Chosen_value and a row outside the table both come
  // out as no server.
  return row >= 0 && row < int(std::size(kTypes)) ? kTypes[row].value : 0;
}

// Brings the check boxes and the enabled state of the controls in line with the chosen type. The
// order matters: what is allowed is settled first, then boxes are cleared, and the enabling reads
// the boxes as they stand after that.
void CPropertiesFerrogate::ApplyRules() {
  auto on = [&](int id) { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; };
  auto enable = [&](std::initializer_list<int> ids, bool enabled) {
    for (int id : ids) ::EnableWindow(GetDlgItem(id), enabled);
  };
  // 1.
  const int type = ChosenType();
  bool sslAllowed = type != 0 && type != 2;
  // Of the types in the table only 4 allows both SSL and custom encryption, and the two exclude
  // each other. The SSL box is looked at first, so when both are checked SSL stays and encryption
  // is cleared.
  bool encryptionAllowed = type >= 4;
  // 2.
  if (sslAllowed && on(1002))
    encryptionAllowed = false;
  else if (encryptionAllowed && on(1099))
    sslAllowed = false;
  // 3.
  if (!sslAllowed && on(1002)) ::CheckDlgButton(m_hWnd, 1002, BST_UNCHECKED);
  // A disabled box that stayed checked would still be read as set by DoDataExchange, so it is
  // cleared as well.
  if (!encryptionAllowed && on(1099)) ::CheckDlgButton(m_hWnd, 1099, BST_UNCHECKED);
  // 4.
  enable({1015, 1021, 1034, 1035}, type != 0);
  enable({1038, 1028, 1079, 1037, 1036, 1104}, type == 3 || type == 4);
  // 5.
  enable({1002}, sslAllowed);
  // 1003 depends on 1002, and 1004 on both, so unchecking 1002 disables the other two.
  enable({1003}, sslAllowed && on(1002));
  enable({1004}, sslAllowed && on(1002) && on(1003));
  // 6.
  enable({1099}, encryptionAllowed);
  enable({1100, 1101}, encryptionAllowed && on(1099));
  // 7.
  if (type != 0) {
    CString port;
    GetDlgItemText(1021, port);
    port.Trim();
    // A usable port the person typed stays; an empty one, or one that Port_value reads as 0, gives
    // way to the default.
    if (port.IsEmpty() || Port_value(port.GetString()) == 0) SetDlgItemText(1021, kDefaultPort);
  }
  // 8.
  m_type = type;
  // OnSsl compares this with the state before the call, as OnTypeChanged does with m_type; both
  // are therefore set last.
  m_sslBefore = on(1002);
}

// Only a change between no server and some server alters which pages show: going from type 3 to
// type 4 tells the main window nothing. The test needs m_type as it was before the change, so
// ApplyRules comes after it.
void CPropertiesFerrogate::OnTypeChanged() {
  // Servers 2 and 3 come and go with the ones before them.
  if ((ChosenType() == 0) != (m_type == 0)) {
    if (CWnd* main = AfxGetMainWnd()) {
      // SendMessage returns only when the main window is done. While the counter is above 0,
      // DoDataExchange skips its checks, so a page still half filled can be stored meanwhile
      // without a message box.
      ++m_nNotifyCounter;
      // The server is told counted from 1, though m_nServer counts from 0.
      main->SendMessage(WM_APP, kRequestServerTypeSwitched, LPARAM(m_nServer + 1));
      --m_nNotifyCounter;
    }
  }
  ApplyRules();
}

void CPropertiesFerrogate::OnSsl() {
  // ApplyRules overwrites m_sslBefore, so the old state is taken first. The notice appears when
  // 1002 goes from off to on; a click on 1003 finds it on already.
  const bool before = m_sslBefore;
  ApplyRules();
  if (!before && m_sslBefore && (!Is_windows_platform() || !m_certificates.Bound()))
    ::MessageBoxW(m_hWnd, Bundle_text(kStrSslHere).GetString(), Bundle_text(kStrSslCaption).GetString(),
                  MB_OK | MB_ICONINFORMATION);
}

void CPropertiesFerrogate::OnCertificates() {
  if (!m_certificates.Bound()) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrNoCertificateManager).GetString(), Bundle_text(kStrSslCaption).GetString(),
                  MB_OK | MB_ICONINFORMATION);
    return;
  }
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  const std::string path = qx::Narrow(m_certificateList.c_str(), CP_ACP);
  // A result other than 0 brings the shared count up to date, which DoDataExchange checks when the
  // SSL level asks for a certificate.
  if (m_certificates.display(path.c_str(), m_hWnd, 0, 0) != 0) Certificate_count() = m_certificates.count(path.c_str());
  // The picker may have wandered off to another folder.
  if (length > 0 && length < MAX_PATH) SetCurrentDirectoryW(folder);
}

void CPropertiesFerrogate::OnKeyChanged() {
  // The first typing into a shown mask replaces it: what was typed stays,
  // with the caret after it.
  if (m_filling || m_keyChanged || !m_keyMasked) return;
  m_keyChanged = true;
  CString text;
  GetDlgItemText(1100, text);
  // With x typed after a mask of four, ****x becomes x. When no asterisk is left, as after typing
  // over the whole selected mask, the text can stay as it is.
  if (text.Remove(u'*') == 0) return;
  m_filling = true;
  SetDlgItemText(1100, text);
  m_filling = false;
  const int end = text.GetLength();
  ::SendMessageW(GetDlgItem(1100), EM_SETSEL, WPARAM(end), LPARAM(end));
}

// Moves the fields both ways and, when reading them back, checks them in the numbered steps. As in
// MFC, Fail leaves by an exception, so the first failed check ends the exchange, with the control
// prepared just before it as the one to correct.
void CPropertiesFerrogate::DoDataExchange(CDataExchange* dx) {
  // The earlier value is put back afterwards, so a call made while OnInitDialog is filling does
  // not end its filling early.
  const bool filling = m_filling;
  m_filling = true;
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1015, m_address, 50);
  Exchange_text(dx, 1021, m_port, 5);
  Exchange_text(dx, 1028, m_reconnect, kReconnectTextLimit);
  Exchange_text(dx, 1100, m_key, kKeyTextLimit);
  DDX_Check(dx, 1104, m_autoReconnect);
  DDX_Check(dx, 1002, m_ssl);
  DDX_Check(dx, 1003, m_sslLevel);
  DDX_Check(dx, 1099, m_encryption);
  m_filling = filling;
  if (!dx->m_bSaveAndValidate) return;
  m_address.Trim();
  m_port.Trim();
  m_reconnect.Trim();
  m_type = ChosenType();
  m_disconnect = Chosen_value(GetDlgItem(1038), kDefaultDisconnect);
  // The members are already read at this point; only the checks are left out, for a store during a
  // type switch and for a server not in use.
  if (m_nNotifyCounter > 0 || m_type == 0) return;
  // 1.
  Validate_address_and_port(dx, m_hWnd, m_address, 1015, m_port, 1021);
  // 2.
  int position = 0, bytes = 0;
  // A text that is too long is reported by the number of bytes over the limit, the other two
  // errors by the position of the character.
  const ReconnectParse parsed = Check_reconnect_string(m_reconnect.GetString(), &position, &bytes);
  if (parsed != ReconnectParse::kOk) {
    CString text;
    if (parsed == ReconnectParse::kTooLong)
      text.Format(Bundle_text(kStrReconnectTooLong).GetString(), bytes - kReconnectStringSize);
    else
      text.Format(Bundle_text(parsed == ReconnectParse::kBadEscape ? kStrReconnectCharacter : kStrReconnectWide)
                      .GetString(),
                  position);
    ::MessageBoxW(m_hWnd, text.GetString(), nullptr, MB_OK | MB_ICONWARNING);
    dx->PrepareEditCtrl(1028);
    dx->Fail();
  }
  // 3.
  if (m_ssl && m_sslLevel && Certificate_count() <= 0) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrNoCertificates).GetString(), Bundle_text(kStrCertificatesCaption).GetString(),
                  MB_OK | MB_ICONWARNING);
    dx->PrepareCtrl(1004);
    dx->Fail();
  }
  // 4.
  if (m_encryption && !Is_valid_custom_key(m_key.GetString())) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrKeyRules).GetString(), Bundle_text(kStrKeyCaption).GetString(),
                  MB_OK | MB_ICONWARNING);
    dx->PrepareEditCtrl(1100);
    dx->Fail();
  }
  // 5.
  if (m_pBody && Ssh_without_tunnel(*m_pBody) && !m_ssl && !m_encryption) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrSshNeedsProtection).GetString(), Bundle_text(kStrSshCaption).GetString(),
                  MB_OK | MB_ICONWARNING);
    // Either SSL or custom encryption would satisfy this check; the person is led to the SSL box.
    dx->PrepareCtrl(1002);
    dx->Fail();
  }
}

void CPropertiesFerrogate::SaveToProfile() {
  if (!m_pBody) return;
  ServerEntry& server = m_pBody->servers[m_nServer];
  // 1.
  server.Ferrogate_nType = BYTE(m_type);
  server.Ferrogate_nDisconnect = BYTE(m_disconnect);
  // With m_ssl off this stores 0, even if m_sslLevel is still set.
  server.Ferrogate_nSslSupport = BYTE(m_ssl ? (m_sslLevel ? 2 : 1) : 0);
  Store_text(server.Ferrogate_szAddr, m_address);
  server.Ferrogate_nPort = Stored_port(m_port);
  // The stored flag means no reconnect, so it is the check box turned round.
  server.Ferrogate_nNoClientAutoReconnect = BYTE(m_autoReconnect == 0);
  // 2. A text that does not read (stored on the way to another page,
  // before any check) leaves the stored bytes as they were.
  BYTE bytes[kReconnectStringSize] = {};
  int length = 0, position = 0;
  if (Parse_reconnect_string(m_reconnect.GetString(), bytes, &length, &position) == ReconnectParse::kOk) {
    // The buffer starts as zeros and is copied whole, so nothing of an earlier, longer string is
    // left after the new one.
    std::memcpy(server.Ferrogate_nReconnectString, bytes, sizeof bytes);
    server.reconnectLength = WORD(length);
  }
  // 3, 4.
  if (m_encryption) {
    server.Ferrogate_nEncryptionType = kCustomEncryption;
    const std::u16string key = m_key.GetString();
    // Nothing but asterisks, exactly as many as the stored length, means the mask was not touched,
    // and the stored digest stays. With a stored length of 6, six asterisks keep the key, while
    // five go on to the checks as a new one.
    const bool unchanged = key.size() == server.Ferrogate_nEncryptionKeyLength &&
                           key.find_first_not_of(u'*') == std::u16string::npos && !key.empty();
    if (!unchanged && Is_valid_custom_key(key) && key.size() <= size_t(kKeyTextLimit)) {
      const std::string narrow(key.begin(), key.end());  // printable ASCII only
      // Fits a BYTE, because the condition above limits the key to 255 characters.
      server.Ferrogate_nEncryptionKeyLength = BYTE(narrow.size());
      Custom_key_digest(narrow.data(), int(narrow.size()), server.Ferrogate_nEncryptionKey);
    }
  } else {
    server.Ferrogate_nEncryptionType = 0;
    // Switching encryption off also forgets the old key, so switching it on again needs a new one.
    std::memset(server.Ferrogate_nEncryptionKey, 0, sizeof server.Ferrogate_nEncryptionKey);
    server.Ferrogate_nEncryptionKeyLength = 0;
  }
}

}  // namespace yarrowby

// The SSH page: an SSH host's options, its known host keys and its private
// key. Both lists live in the working copy of SSHAUTH.DAT, rewritten after
// every change and put in place by the dialog's OK.
#include <algorithm>
#include <cstring>
#include <vector>

#include "desktop/hostprofiles/key_dialog.h"
#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "desktop/hostprofiles/yarrowby_app.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"
#include "platform/ui/messagebox.h"

namespace yarrowby {

namespace {

// Shows and edits a host's SSH options, its known host keys and its private key. Options travel
// from a HostBody into members in LoadFromProfile, through DDX to the controls, and back in
// SaveToProfile; m_pBody is null while the host does not use SSH, and saving and fetching then do
// nothing. Keys travel through m_contents, the in-memory image of the working file, which private
// key changes re-read first and every key change writes back whole. Fetching turns the profile's
// address into a concrete one with the adapters' data, asks the loaded extension for the key and
// then updates list box and file.
constexpr UINT kStrSshKeyCaption = 115, kStrNoKeyChosen = 116, kStrFetched = 118, kStrFetchFailed = 119;
constexpr UINT kStrSshCaption = 132, kStrNoSshExtension = 134, kStrNoKeyNumberLeft = 904;
constexpr char16_t kWorkingFile[] = u"Temp_SSHAUTH.DAT";

// The adapters' list; empty when there is none.
std::vector<BYTE> Adapters() {
  // The first call passes no buffer and is expected to fail with the needed size; the second fills
  // the buffer. If that one fails, for instance because the list has grown in between, the buffer
  // is cleared so that callers need to test for empty alone.
  ULONG size = 0;
  std::vector<BYTE> buffer;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return buffer;
  buffer.resize(size);
  if (GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size) != ERROR_SUCCESS) buffer.clear();
  return buffer;
}

// Walks the adapters and returns the first non-empty text that take gives, so take skips an
// adapter by returning an empty string. The list's nodes lie inside buffer, which must therefore
// outlive the loop; the result is a copy and may leave it.
template <typename Take>
std::string First_adapter(Take take) {
  std::vector<BYTE> buffer = Adapters();
  if (buffer.empty()) return {};
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter; adapter = adapter->Next) {
    const std::string found = take(*adapter);
    if (!found.empty()) return found;
  }
  return {};
}

// The length is bounded by the array, so a text that fills the field without a terminator is not
// read past its end.
std::string Text_of(const IP_ADDR_STRING& address) {
  return std::string(address.IpAddress.String, strnlen(address.IpAddress.String, sizeof address.IpAddress.String));
}

// Dotted decimal, four parts of at most 255, each a run of digits.
bool Parse_dotted(const std::string& text, BYTE (&bytes)[4]) {
  // The digit loop stops once value passes 255, which keeps long runs from overflowing: "1234" is
  // read as 1, 12, 123, 1234 and then refused. Parts read before a failure are already stored in
  // bytes, while an empty text leaves bytes untouched.
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (at >= text.size() || text[at++] != '.')) return false;
    unsigned value = 0;
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= 255) value = value * 10 + (text[at++] - '0');
    if (at == start || value > 255) return false;
    bytes[part] = BYTE(value);
  }
  return at == text.size();
}

// A dotted address or the first address a name look-up finds.
bool Resolve(const std::string& text, BYTE (&bytes)[4]) {
  // A leading digit commits to the dotted form, so a host name that starts with a digit is refused
  // here and not looked up.
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return Parse_dotted(text, bytes);
  WSADATA data;
  const bool started = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  const hostent* host = gethostbyname(text.c_str());
  const bool found = host && host->h_length == 4 && host->h_addr_list && host->h_addr_list[0];
  // The hostent belongs to Winsock, so the address is copied out before WSACleanup.
  if (found) std::memcpy(bytes, host->h_addr_list[0], 4);
  if (started) WSACleanup();
  return found;
}

}  // namespace

std::u16string Resolve_fetch_address(const std::u16string& address) {
  // The length test turns the prefix comparison into one of the whole text, as the placeholder has
  // 12 characters.
  if (address.size() == 12 && Begins_without_case(address, u"%DHCPServer%")) {
    const std::string server = First_adapter([](const IP_ADAPTER_INFO& adapter) {
      return adapter.DhcpEnabled ? Text_of(adapter.DhcpServer) : std::string();
    });
    return qx::Widen(server.empty() ? "0.0.0.0" : server.c_str(), CP_ACP);
  }
  size_t separator = address.find(u'/');
  if (separator == std::u16string::npos) separator = address.find(u'|');
  // Plain names and full addresses leave here without a look-up. The test of address[0] is guarded
  // by the empty test before it.
  if (address.empty() || (address[0] != u'0' && separator == std::u16string::npos)) return address;
  const std::string given = qx::Narrow(address.substr(0, separator).c_str(), CP_ACP);
  BYTE bytes[4] = {}, local[4] = {};
  if (!Resolve(given, bytes)) return address;
  const std::string localText = First_adapter([](const IP_ADAPTER_INFO& adapter) {
    const std::string text = Text_of(adapter.IpAddressList);
    return !text.empty() && text[0] != '0' ? text : std::string();
  });
  // When no adapter qualifies, localText is empty, the parse fails at once and local stays
  // 0.0.0.0.
  Parse_dotted(localText, local);
  int fromLocal = 0;  // bits
  if (separator != std::u16string::npos) {
    // The bound on fromLocal ends the loop before the number can overflow: "/999" stops at 99 and
    // is then cut to 32, which takes the whole local address. A separator without digits gives 0
    // and keeps the given address.
    for (size_t k = separator + 1; k < address.size() && address[k] >= u'0' && address[k] <= u'9' && fromLocal <= 32; ++k)
      fromLocal = fromLocal * 10 + (address[k] - u'0');
    fromLocal = std::min(fromLocal, 32);
  } else if (bytes[0] == 0) {
    fromLocal = bytes[1] != 0 ? 8 : bytes[2] == 0 ? 24 : 16;
  }
  // Zero bits are handled apart because shifting a 32-bit value by 32 is undefined in C++.
  const uint32_t mask = fromLocal == 0 ? 0 : 0xFFFFFFFFu << (32 - fromLocal);
  const uint32_t mine = uint32_t(local[0]) << 24 | local[1] << 16 | local[2] << 8 | local[3];
  const uint32_t theirs = uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  const uint32_t merged = (mine & mask) | (theirs & ~mask);
  CString text;
  text.Format(u"%u.%u.%u.%u", merged >> 24, (merged >> 16) & 0xFF, (merged >> 8) & 0xFF, merged & 0xFF);
  return text.GetString();
}

BEGIN_MESSAGE_MAP(CPropertiesSSH, CHostPage)
  ON_BN_CLICKED(1058, OnUsePrivateKey)
  ON_BN_CLICKED(1047, OnPrivateKey)
  ON_BN_CLICKED(1049, OnFetch)
  ON_BN_CLICKED(1050, OnRemove)
END_MESSAGE_MAP()

CPropertiesSSH::CPropertiesSSH() : CHostPage(114, "CPropertiesSSH") {
  m_workingFile = Make_working_copy(u"SSHAUTH.DAT", kWorkingFile);
  Load_ssh_extension(&m_extension);
  if (CYarrowbyApp* app = Yarrowby_app(); app && !m_extension.licensing.empty())
    app->m_strSshLicense = qx::Widen(m_extension.licensing.c_str(), CP_ACP).c_str();
}

CPropertiesSSH::~CPropertiesSSH() {
  // The working file goes with the page, so changes to be kept must have been put in place before
  // the page is destroyed.
  Free_ssh_extension(&m_extension);
  DeleteFileW(m_workingFile.c_str());
}

BOOL CPropertiesSSH::LoadFromProfile(HostBody* body) {
  // A host without SSH leaves m_pBody null, and the earlier option values stay in the members
  // unused.
  const bool applies = body && Ssh_on(*body);
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  const HostConnection& ssh = body->connection;
  m_usePrivateKey = ssh.nSshPrivateKeyID != 0;
  m_keyId = ssh.nSshPrivateKeyID;
  m_ssh2 = ssh.bSsh2PrivateKey;
  // The profile stores these two options in the negative, so they are inverted here and again in
  // SaveToProfile.
  m_keepPasswords = !ssh.bSshNoSavePasswords;
  m_acceptUnlisted = !ssh.bSshHostListOnly;
  return TRUE;
}

BOOL CPropertiesSSH::OnInitDialog() {
  CHostPage::OnInitDialog();
  ::EnableWindow(GetDlgItem(1047), m_usePrivateKey);
  ReadWorkingCopy();
  ShowHostKeys();
  // This has to follow ShowHostKeys, which enables 1050 and 1051 whenever the list has keys and
  // would undo the disabling.
  if (m_pBody && m_pBody->bUseFerrogateOnly && !m_pBody->connection.bSshTunnel)
    for (int id : {1059, 1102, 1048, 1049, 1050, 1051}) ::EnableWindow(GetDlgItem(id), FALSE);
  return TRUE;
}

void CPropertiesSSH::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  DDX_Check(dx, 1058, m_usePrivateKey);
  DDX_Check(dx, 1051, m_acceptUnlisted);
  DDX_Check(dx, 1059, m_keepPasswords);
  // The check applies to saving alone, and not while m_nNotifyCounter is raised. Fail throws in
  // MFC, so PrepareCtrl must first name the button that gets the focus.
  if (dx->m_bSaveAndValidate && m_nNotifyCounter == 0 && m_usePrivateKey && m_keyId == 0) {
    ::MessageBoxW(m_hWnd, Bundle_text(kStrNoKeyChosen).GetString(), Bundle_text(kStrSshKeyCaption).GetString(),
                  MB_OK | MB_ICONWARNING);
    dx->PrepareCtrl(1047);
    dx->Fail();
  }
}

void CPropertiesSSH::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  // Unticking the box does not delete the key at once; it is deleted here, so the user can tick
  // the box again before the save and still have it.
  if (!m_usePrivateKey && m_keyId != 0) {
    ReadWorkingCopy();
    RemoveKeys(m_keyId);
    WriteWorkingCopy();
    m_keyId = 0;
  }
  HostConnection& ssh = body->connection;
  ssh.nSshPrivateKeyID = m_keyId;
  ssh.bSsh2PrivateKey = m_ssh2;
  ssh.bSshNoSavePasswords = BYTE(!m_keepPasswords);
  ssh.bSshHostListOnly = BYTE(!m_acceptUnlisted);
}

// Drops a key by number from the file alone. Neither m_keyId nor a profile is changed here.
void CPropertiesSSH::RemovePrivateKey(WORD keyId) {
  ReadWorkingCopy();
  RemoveKeys(keyId);
  WriteWorkingCopy();
}

void CPropertiesSSH::ReadWorkingCopy() { Read_ssh_auth_contents_from_file(m_workingFile.c_str(), &m_contents); }

void CPropertiesSSH::WriteWorkingCopy() { Write_ssh_auth_contents_to_file(m_workingFile.c_str(), m_contents); }

// Changes m_contents only, so callers must write the working copy afterwards. An unknown number
// removes nothing.
void CPropertiesSSH::RemoveKeys(WORD keyId) {
  auto& keys = m_contents.privateKeys;
  keys.erase(std::remove_if(keys.begin(), keys.end(), [keyId](const SshAuthPrivateKey& key) { return key.id == keyId; }),
             keys.end());
}

void CPropertiesSSH::ShowHostKeys() {
  HWND list = GetDlgItem(1048);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& key : m_contents.hostKeys)
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(qx::Widen(key.c_str(), CP_ACP).c_str()));
  UpdateHostKeyControls();
}

void CPropertiesSSH::UpdateHostKeyControls() {
  HWND list = GetDlgItem(1048);
  // A list box error is negative and counts as empty too.
  const bool empty = ::SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0;
  ::EnableWindow(GetDlgItem(1050), !empty);
  ::EnableWindow(GetDlgItem(1051), !empty);
  if (empty) {
    // Without a known key every host is accepted.
    m_acceptUnlisted = 1;
    ::CheckDlgButton(m_hWnd, 1051, BST_CHECKED);
  } else {
    // Keeps a row selected while the list has keys, so that Remove has something to act on.
    if (::SendMessageW(list, LB_GETCURSEL, 0, 0) < 0) ::SendMessageW(list, LB_SETCURSEL, 0, 0);
    SetExtent();
  }
}

// A list box does not work out its own horizontal scroll range, so the widest key is measured in
// the list's font and set with one average character to spare.
void CPropertiesSSH::SetExtent() {
  HWND list = GetDlgItem(1048);
  HDC dc = ::GetDC(list);
  if (!dc) return;
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics = {};
  ::GetTextMetricsW(dc, &metrics);
  int widest = 0;
  const int count = int(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int k = 0; k < count; ++k) {
    CString text;
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, WPARAM(k), 0);
    if (length <= 0) continue;
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra unit.
    std::u16string buffer(size_t(length) + 1, u'\0');
    ::SendMessageW(list, LB_GETTEXT, WPARAM(k), reinterpret_cast<LPARAM>(buffer.data()));
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, buffer.c_str(), int(length), &size);
    widest = std::max(widest, int(size.cx));
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(list, dc);
  ::SendMessageW(list, LB_SETHORIZONTALEXTENT, WPARAM(widest + metrics.tmAveCharWidth), 0);
}

// Returns true when the caller must stop, after telling the user why.
bool CPropertiesSSH::ExplainMissingExtension() {
  if (m_extension.ReadsHostKeys()) return false;
  ::MessageBoxW(m_hWnd, Bundle_text(kStrNoSshExtension).GetString(), Bundle_text(kStrSshCaption).GetString(),
                MB_OK | MB_ICONINFORMATION);
  return true;
}

void CPropertiesSSH::OnUsePrivateKey() {
  m_usePrivateKey = ::IsDlgButtonChecked(m_hWnd, 1058) == BST_CHECKED;
  ::EnableWindow(GetDlgItem(1047), m_usePrivateKey);
}

void CPropertiesSSH::OnPrivateKey() {
  if (ExplainMissingExtension()) return;
  ReadWorkingCopy();
  std::string keyText;
  auto& keys = m_contents.privateKeys;
  const auto stored = std::find_if(keys.begin(), keys.end(), [&](const SshAuthPrivateKey& key) { return key.id == m_keyId; });
  // A number with no key behind it in the file counts as no key. Both members are reset before the
  // dialog opens, so the reset holds even if the user cancels.
  if (m_keyId != 0 && stored != keys.end()) {
    keyText = stored->text;
  } else {
    m_keyId = 0;
    m_ssh2 = 0;
  }
  CSSHPrivateKey dialog(this, &m_extension, keyText);
  if (dialog.DoModal() != IDOK) return;
  // An OK with an empty text means that the key is to be removed.
  if (dialog.m_keyText.empty()) {
    RemoveKeys(m_keyId);
    m_keyId = 0;
    m_ssh2 = 0;
  } else {
    // A key that already has a number keeps it, so the number in the profile goes on pointing to
    // the right key.
    WORD id = m_keyId;
    if (id == 0) {
      // A number from the clock, the next free one after it.
      std::vector<bool> used(0x10000, false);
      for (const SshAuthPrivateKey& key : keys) used[key.id] = true;
      WORD next = WORD(GetTickCount());
      // The 16-bit counter wraps, so 0x10000 tries visit each number once: after 65535 comes 0,
      // which is skipped because it stands for no key, and then 1.
      for (int tries = 0; tries < 0x10000 && id == 0; ++tries, ++next)
        if (next != 0 && !used[next]) id = next;
      if (id == 0) {
        ::MessageBoxW(m_hWnd, Bundle_text(kStrNoKeyNumberLeft).GetString(), Bundle_text(kStrSshKeyCaption).GetString(),
                      MB_OK | MB_ICONWARNING);
        return;
      }
    }
    // Removing before inserting keeps the number unique when a key is replaced.
    RemoveKeys(id);
    keys.insert(keys.begin(), SshAuthPrivateKey{id, dialog.m_keyText});
    m_keyId = id;
    m_ssh2 = BYTE(dialog.m_ssh2);
  }
  WriteWorkingCopy();
}

void CPropertiesSSH::OnFetch() {
  if (ExplainMissingExtension() || !m_pBody) return;
  CWaitCursor wait;
  const HostBody& body = *m_pBody;
  // For a tunnelled host the key wanted is that of the tunnel's server, so address and port both
  // come from the tunnel fields.
  const bool tunnel = body.connection.bSshTunnel != 0;
  const std::u16string address =
      Resolve_fetch_address(tunnel ? body.connection.szSshTunnelAddress : body.server_ip_address);
  const unsigned port = tunnel ? body.connection.nSshTunnelPort : body.port_number;
  const std::string host = qx::Narrow(address.c_str(), CP_ACP);
  HWND list = GetDlgItem(1048);
  int successes = 0;
  for (unsigned protocol : {0u, 3u}) {
    std::string request;
    // The request is a run of names and values, each ended by a zero byte, with one more zero byte
    // after the last pair.
    auto pair = [&](const char* name, const std::string& value) {
      request += name;
      request += '\0';
      request += value;
      request += '\0';
    };
    pair("HostName", host);
    pair("Port", std::to_string(port));
    pair("SshProt", std::to_string(protocol));
    request += '\0';
    char* result = nullptr;
    char* keyText = nullptr;
    const int fetched = m_extension.getPublicKey(1, request.data(), 10000, &result, &keyText);
    // Both outputs go through Take before fetched is tested, so that the continue below skips
    // neither.
    m_extension.Take(result);
    const std::string key = m_extension.Take(keyText);
    if (!fetched) continue;
    ++successes;
    // A call that succeeds without a key still counts as a success but adds nothing to the list.
    if (key.empty()) continue;
    auto& known = m_contents.hostKeys;
    const std::u16string shown = qx::Widen(key.c_str(), CP_ACP);
    // A key that is already known is selected in the list and not stored twice.
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      known.push_back(key);
      ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    } else {
      ::SendMessageW(list, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(shown.c_str()));
    }
  }
  CString text;
  if (successes == 0) {
    text.Format(Bundle_text(kStrFetchFailed).GetString(), address.c_str(), port);
    ::MessageBoxW(m_hWnd, text.GetString(), Bundle_text(kStrSshKeyCaption).GetString(), MB_OK | MB_ICONWARNING);
    return;
  }
  UpdateHostKeyControls();
  text.Format(Bundle_text(kStrFetched).GetString(), address.c_str(), port);
  ::MessageBoxW(m_hWnd, text.GetString(), Bundle_text(kStrSshKeyCaption).GetString(), MB_OK | MB_ICONINFORMATION);
  WriteWorkingCopy();
}

void CPropertiesSSH::OnRemove() {
  HWND list = GetDlgItem(1048);
  const LRESULT selected = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (selected < 0) return;
  const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, WPARAM(selected), 0);
  std::u16string shown(size_t(std::max<LRESULT>(length, 0)) + 1, u'\0');
  ::SendMessageW(list, LB_GETTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(shown.data()));
  shown.resize(size_t(std::max<LRESULT>(length, 0)));
  ::SendMessageW(list, LB_DELETESTRING, WPARAM(selected), 0);
  // The list shows keys widened from CP_ACP, so the text goes back through the same code page to
  // match the stored bytes.
  const std::string key = qx::Narrow(shown.c_str(), CP_ACP);
  auto& known = m_contents.hostKeys;
  known.erase(std::remove(known.begin(), known.end(), key), known.end());
  ::SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
  UpdateHostKeyControls();
  WriteWorkingCopy();
}

}  // namespace yarrowby

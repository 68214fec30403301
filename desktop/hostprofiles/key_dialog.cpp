/*
 * Runs the private key dialog and the pass-phrase prompt on top of the SSH extension's function
 * pointers. A key handle comes from the stored text or from a chosen file, Fill shows its
 * properties, and edits go back into the handle. OnOK turns the handle into the text the caller
 * reads from m_keyText. The dialog owns the handle and frees it through Release, while the
 * extension is only borrowed and must outlive the dialog. Ask_passphrase is handed to the
 * extension as a callback, so a prompt can open while a key is being read.
 */
#include "desktop/hostprofiles/key_dialog.h"

#include <algorithm>
#include <cstring>

#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "platform/mfc/filedlg.h"
#include "platform/ui/messagebox.h"

namespace yarrowby {

namespace {

constexpr UINT kStrSshKeyCaption = 115, kStrKeyUnreadable = 117;
constexpr UINT kStrSsh1Key = 123, kStrSsh2Key = 124, kStrKeyFilter = 186, kStrKeyFileTitle = 190;
constexpr UINT kStrPassphraseCaption = 196, kStrPassphrasesDiffer = 197;
constexpr UINT kStrNoPassphraseCaption = 198, kStrNoPassphrase = 199;
// Item numbers for getPrivateKeyInfo and setPrivateKeyInfo; they must match what the extension
// expects.
constexpr int kItemKeyText = 0, kItemType = 1, kItemComment = 2, kItemPassphrase = 3, kItemPublicKey = 4;

// The extension works with strings in the ANSI code page and the controls with UTF-16, so
// characters outside that code page do not survive the way back through Narrow.
CString Wide(const std::string& text) { return CString(qx::Widen(text.c_str(), CP_ACP).c_str()); }
std::string Narrow(const CString& text) { return qx::Narrow(text.GetString(), CP_ACP); }

int Ask(HWND owner, UINT text, UINT caption, UINT style) {
  return ::MessageBoxW(owner, Bundle_text(text).GetString(), Bundle_text(caption).GetString(), style);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSSHPrivateKey, CDialog)
  ON_EN_CHANGE(1054, OnCommentChanged)
  ON_BN_CLICKED(3, OnLoadFile)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSSHPrivateKey::CSSHPrivateKey(CWnd* parent, const SshExtension* extension, std::string keyText)
    : CDialog(115, parent), m_keyText(std::move(keyText)), m_extension(extension) {}

CSSHPrivateKey::~CSSHPrivateKey() { Release(); }

// May be called repeatedly: the handle is set to null, so OnDestroy followed by the destructor
// frees it once.
void CSSHPrivateKey::Release() {
  if (m_key && m_extension->privateKeyFree) m_extension->privateKeyFree(m_key);
  m_key = nullptr;
}

BOOL CSSHPrivateKey::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_keyText.empty()) {
    if (m_extension->createPrivateKey)
      m_key = m_extension->createPrivateKey(m_hWnd, m_keyText.c_str(), 0, Ask_passphrase, 0);
    if (m_key) {
      Fill();
      // Fill has put the focus on OK, and FALSE keeps the dialog manager from moving it.
      return FALSE;
    }
    // No is the default button. It cancels the dialog and leaves m_keyText as it was; Yes drops
    // the unreadable key and starts with empty, disabled fields.
    if (Ask(m_hWnd, kStrKeyUnreadable, kStrSshKeyCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
      EndDialog(IDCANCEL);
      return TRUE;
    }
    m_keyText.clear();
  }
  EnableFields(false);
  return TRUE;
}

void CSSHPrivateKey::EnableFields(bool enabled) {
  for (int id : {1054, 1055, 1056, int(IDOK)}) ::EnableWindow(GetDlgItem(id), enabled);
}

void CSSHPrivateKey::Fill() {
  const SshExtension& ssh = *m_extension;
  if (!m_key || !ssh.getPrivateKeyInfo) return;
  // Setting the comment field raises its change notification; the flag stops OnCommentChanged from
  // writing the text straight back into the key.
  m_filling = true;
  const std::string type = ssh.Take(ssh.getPrivateKeyInfo(m_key, kItemType));
  // Any type beginning with "SSH" in either case counts as SSH-2, so "ssh-rsa" does. Clearing bit
  // 0x20 makes a lower-case letter upper case, and the length test keeps std::equal inside the
  // string.
  m_ssh2 = type.size() >= 3 && std::equal(type.begin(), type.begin() + 3, "SSH",
                                          [](char a, char b) { return (a & ~0x20) == b; });
  SetDlgItemText(1052, Wide(ssh.Take(ssh.getPrivateKeyInfo(m_key, kItemPublicKey))));
  SetDlgItemText(1053, Wide(type));
  SetDlgItemText(1054, Wide(ssh.Take(ssh.getPrivateKeyInfo(m_key, kItemComment))));
  const CString passphrase = Wide(ssh.Take(ssh.getPrivateKeyInfo(m_key, kItemPassphrase)));
  SetDlgItemText(1055, passphrase);
  SetDlgItemText(1056, passphrase);
  SetDlgItemText(1073, Bundle_text(m_ssh2 ? kStrSsh2Key : kStrSsh1Key));
  EnableFields(true);
  ::SetFocus(GetDlgItem(IDOK));
  m_filling = false;
}

void CSSHPrivateKey::OnCommentChanged() {
  const SshExtension& ssh = *m_extension;
  if (m_filling || !m_key || !ssh.setPrivateKeyInfo) return;
  CString comment;
  GetDlgItemText(1054, comment);
  ssh.setPrivateKeyInfo(m_key, kItemComment, Narrow(comment).c_str());
  // The public key text is fetched again so that the display follows the new comment.
  if (ssh.getPrivateKeyInfo) SetDlgItemText(1052, Wide(ssh.Take(ssh.getPrivateKeyInfo(m_key, kItemPublicKey))));
}

void CSSHPrivateKey::OnLoadFile() {
  const SshExtension& ssh = *m_extension;
  if (!ssh.loadPrivateKey || !ssh.privateKeyFree || !ssh.getPrivateKeyInfo) return;
  // The filter's parts are separated by "|" in the bundle's text.
  CFileDialog dialog(TRUE, u"ppk", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, Bundle_text(kStrKeyFilter).GetString(),
                     this);
  // The dialog structure keeps only a pointer, so this string must live until DoModal returns.
  const CString title = Bundle_text(kStrKeyFileTitle);
  dialog.m_ofn.lpstrTitle = title.GetString();
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  const INT_PTR chosen = dialog.DoModal();
  // The file dialog can change the current directory, so the old one is restored. A length of 0
  // means it could not be read, and MAX_PATH or more that it did not fit; both skip the restore.
  if (length > 0 && length < MAX_PATH) SetCurrentDirectoryW(folder);
  if (chosen != IDOK) return;
  void* key = ssh.loadPrivateKey(m_hWnd, Narrow(dialog.GetPathName()).c_str(), 0, Ask_passphrase, 0);
  // The old key is released only after the new one has loaded, so a failed or cancelled load
  // leaves the dialog unchanged.
  if (!key) return;
  Release();
  m_key = key;
  Fill();
}

void CSSHPrivateKey::OnOK() {
  const SshExtension& ssh = *m_extension;
  if (!m_key || !ssh.privateKeyFree || !ssh.getPrivateKeyInfo || !ssh.setPrivateKeyInfo) return;
  CString passphrase, again;
  GetDlgItemText(1055, passphrase);
  GetDlgItemText(1056, again);
  if (passphrase != again) {
    Ask(m_hWnd, kStrPassphrasesDiffer, kStrPassphraseCaption, MB_OK | MB_ICONERROR);
    return;
  }
  if (passphrase.IsEmpty() && Ask(m_hWnd, kStrNoPassphrase, kStrNoPassphraseCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Set before the key text is fetched, so that the text is produced with the new pass phrase in
  // place.
  ssh.setPrivateKeyInfo(m_key, kItemPassphrase, Narrow(passphrase).c_str());
  m_keyText = ssh.Take(ssh.getPrivateKeyInfo(m_key, kItemKeyText));
  EndDialog(IDOK);
}

void CSSHPrivateKey::OnDestroy() { Release(); }

CAskPassphrase::CAskPassphrase(CWnd* parent, CString prompt, CString passphrase)
    : CDialog(116, parent), m_prompt(std::move(prompt)), m_passphrase(std::move(passphrase)) {}

BOOL CAskPassphrase::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(1057, m_prompt);
  return TRUE;
}

void CAskPassphrase::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  Exchange_text(dx, 1055, m_passphrase, 500);
}

// The buffer works both ways: its present text is offered in the prompt, and the answer replaces
// it. 0 means cancelled or no usable buffer, and the buffer is then untouched; 1 means answered.
int Ask_passphrase(char* buffer, int size, const char* prompt) {
  if (!buffer || size <= 0) return 0;
  CAskPassphrase dialog(CWnd::FromHandlePermanent(::GetActiveWindow()), Wide(prompt ? prompt : ""),
                        Wide(std::string(buffer, strnlen(buffer, size_t(size)))));
  if (dialog.DoModal() != IDOK) return 0;
  const std::string passphrase = Narrow(dialog.m_passphrase);
  // Leaves room for the terminator: with a size of 8, a 12-byte pass phrase is cut to 7 bytes.
  const size_t length = std::min(passphrase.size(), size_t(size) - 1);
  std::memcpy(buffer, passphrase.data(), length);
  buffer[length] = 0;
  return 1;
}

}  // namespace yarrowby

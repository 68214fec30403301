// The private key dialog (template 115): shows a stored key or one read
// from a key file, edits its comment and pass phrase and hands back the
// key text as SSHAUTH.DAT keeps it; and the pass-phrase prompt (116) the
// SSH extension asks through.
#pragma once

#include <string>

#include "desktop/hostprofiles/plugins.h"
#include "platform/mfc/afx.h"

namespace yarrowby {

class CSSHPrivateKey : public CDialog {
 public:
  // `keyText`: the stored key, empty for none.
  CSSHPrivateKey(CWnd* parent, const SshExtension* extension, std::string keyText);
  ~CSSHPrivateKey() override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  // After OK: the key text to store (empty: no key) and whether it is an
  // SSH-2 key.
  std::string m_keyText;
  bool m_ssh2 = false;

 private:
  void Fill();
  void EnableFields(bool enabled);
  void Release();
  void OnCommentChanged();
  void OnLoadFile();
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

  const SshExtension* m_extension;
  void* m_key = nullptr;
  bool m_filling = false;
};

class CAskPassphrase : public CDialog {
 public:
  CAskPassphrase(CWnd* parent, CString prompt, CString passphrase);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  CString m_prompt;
  CString m_passphrase;
};

// The extension's pass-phrase callback: the prompt over the active window.
int Ask_passphrase(char* buffer, int size, const char* prompt);

}  // namespace yarrowby

// The SSL and SSH extension libraries as the connection layer, the profile
// pages and the message filter reach them.
#include <new>

#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/startup_state.h"

namespace {

// What SendData and ReceiveData return when their export is not bound; TestConnection answers -1
// instead.
constexpr int kSslMissing = 1;

}  // namespace

// Null while the library is not loaded. Is_ssl_extension_loaded tests only this pointer, not
// whether Initialize succeeded.
CSslExtensionInterface* g_pSslExtension = nullptr;
CSshExtensionInterface* g_pSshExtension = nullptr;

// The list is looked for once: a CertList.pem copied in later needs a new
// start of the client.
CSslExtensionInterface::CSslExtensionInterface() {
  if (!g_pszConfigFolder) return;
  char path[MAX_PATH];
  // Both calls fail on truncation, so a folder too long for MAX_PATH leaves no list path rather
  // than a cut-off one.
  if (FAILED(StringCchCopyA(path, sizeof path, g_pszConfigFolder)) ||
      FAILED(StringCchCatA(path, sizeof path, "\\CertList.pem")))
    return;
  if (GetFileAttributesW(qx::Widen(path).c_str()) == INVALID_FILE_ATTRIBUTES) return;
  // The path is stored only once the file is known to exist; Initialize and IsValidCertList take
  // an empty m_szCertListPath to mean that there is no list.
  StringCchCopyA(m_szCertListPath, sizeof m_szCertListPath, path);
}

BOOL CSslExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  // Cleared first so that a failure on the way leaves Shutdown with nothing to do.
  m_nInitialised = 0;
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  // The single & evaluates every operand, so each export is looked up even when another is
  // missing; && would stop at the first miss and leave the later ones untried.
  const bool required = BindExport("SSL_Initialize", m_pfnInitialize) &
                        BindExport("SSL_OpenConnection", m_pfnOpenConnection) &
                        BindExport("SSL_TestConnection", m_pfnTestConnection) &
                        BindExport("SSL_CloseConnection", m_pfnCloseConnection) &
                        BindExport("SSL_SendData", m_pfnSendData) &
                        BindExport("SSL_ReceiveData", m_pfnReceiveData);
  // The exports from here on are optional: the results are ignored, and the methods here that call
  // one test its pointer first.
  BindExport("SSL_UpdateCertList", m_pfnUpdateCertList);
  BindExport("SSL_Shutdown", m_pfnShutdown);
  BindExport("SSL_IsValidCertList", m_pfnIsValidCertList);
  BindExport("SSL_AcceptConnection", m_pfnAcceptConnection);
  BindExport("SSL_AddRandomData", m_pfnAddRandomData);
  BindExport("SSL_AddRandomEvent", m_pfnAddRandomEvent);
  if (!required) return FALSE;
  // An empty path goes in as null, so the library is given either a list that was found or none.
  m_nInitialised = m_pfnInitialize(m_szCertListPath[0] ? m_szCertListPath : nullptr);
  if (!m_nInitialised) {
    // Called through the pointer because Shutdown() returns at once while m_nInitialised is 0.
    if (m_pfnShutdown) m_pfnShutdown();
    return FALSE;
  }
  return TRUE;
}

void* CSslExtensionInterface::OpenConnection(SOCKET s, int verify, int accept, const char* identity) {
  return m_pfnOpenConnection ? m_pfnOpenConnection(s, verify, accept, identity) : nullptr;
}
int CSslExtensionInterface::TestConnection(void* connection) {
  return m_pfnTestConnection ? m_pfnTestConnection(connection) : -1;
}
int CSslExtensionInterface::SendData(void* connection, const BYTE* data, DWORD length) {
  return m_pfnSendData ? m_pfnSendData(connection, data, length) : kSslMissing;
}
int CSslExtensionInterface::ReceiveData(void* connection, BYTE* buffer, DWORD length, DWORD* received) {
  return m_pfnReceiveData ? m_pfnReceiveData(connection, buffer, length, received) : kSslMissing;
}
// True says only that the library was asked to close the connection, not how that went.
bool CSslExtensionInterface::CloseConnection(void* connection, SOCKET s) {
  if (!m_pfnCloseConnection) return false;
  m_pfnCloseConnection(connection, s);
  return true;
}
void CSslExtensionInterface::AddRandomEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnAddRandomEvent) m_pfnAddRandomEvent(message, wParam, lParam);
}

// Asks the library once and keeps the answer. Without a list path or the SSL_IsValidCertList
// export the kept answer is 0, and any nonzero reply is kept as 1.
int CSslExtensionInterface::IsValidCertList() {
  if (!m_bCertListChecked) {
    m_bCertListChecked = TRUE;
    m_nCertListValid = m_szCertListPath[0] && m_pfnIsValidCertList && m_pfnIsValidCertList(m_szCertListPath, 1) ? 1 : 0;
  }
  return m_nCertListValid;
}

void CSslExtensionInterface::Shutdown() {
  // Only a successful Initialize leaves m_nInitialised set, so a second call, or one after a
  // failed start, does nothing.
  if (!m_nInitialised) return;
  if (m_pfnShutdown) m_pfnShutdown();
  m_nInitialised = 0;
}

// Goes through the same steps as the SSL version, except that SSH_Initialize takes no argument and
// there is no certificate list.
BOOL CSshExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  m_nInitialised = 0;
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  const bool required = BindExport("SSH_Initialize", m_pfnInitialize) &
                        BindExport("SSH_OpenConnection", m_pfnOpenConnection) &
                        BindExport("SSH_TestConnection", m_pfnTestConnection) &
                        BindExport("SSH_CloseConnection", m_pfnCloseConnection) &
                        BindExport("SSH_SendData", m_pfnSendData) &
                        BindExport("SSH_ReceiveData", m_pfnReceiveData);
  BindExport("SSH_Shutdown", m_pfnShutdown);
  BindExport("SSH_AddRandomData", m_pfnAddRandomData);
  BindExport("SSH_AddRandomEvent", m_pfnAddRandomEvent);
  if (!required) return FALSE;
  m_nInitialised = m_pfnInitialize();
  if (!m_nInitialised) {
    if (m_pfnShutdown) m_pfnShutdown();
    return FALSE;
  }
  return TRUE;
}

void* CSshExtensionInterface::OpenConnection(const char* settings, SshMessageBoxCallback messageBox,
                                             SshPromptCallback userName, LPARAM userNameValue,
                                             SshPromptCallback passphrase, LPARAM passphraseValue) {
  if (!m_pfnOpenConnection) return nullptr;
  // The terminal window is fetched at each call and goes in ahead of the caller's arguments; each
  // prompt callback travels with its own LPARAM value.
  return m_pfnOpenConnection(Get_terminal_window(), settings, messageBox, userName, userNameValue, passphrase,
                             passphraseValue);
}
int CSshExtensionInterface::TestConnection(void* connection) {
  return m_pfnTestConnection ? m_pfnTestConnection(connection) : kSshMissingExport;
}
int CSshExtensionInterface::SendData(void* connection, const BYTE* data, DWORD length) {
  return m_pfnSendData ? m_pfnSendData(connection, data, length) : kSshMissingExport;
}
int CSshExtensionInterface::ReceiveData(void* connection, BYTE* buffer, DWORD length, DWORD* received) {
  return m_pfnReceiveData ? m_pfnReceiveData(connection, buffer, length, received) : kSshMissingExport;
}
void CSshExtensionInterface::CloseConnection(void* connection) {
  if (m_pfnCloseConnection) m_pfnCloseConnection(connection);
}
void CSshExtensionInterface::AddRandomEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnAddRandomEvent) m_pfnAddRandomEvent(message, wParam, lParam);
}
void CSshExtensionInterface::Shutdown() {
  if (!m_nInitialised) return;
  if (m_pfnShutdown) m_pfnShutdown();
  m_nInitialised = 0;
}

// The object has no exports bound yet, so Initialize must succeed before it is of use. A failed
// allocation gives null instead of an exception.
CTelnetExtensionInterface* Create_ssl_interface() { return new (std::nothrow) CSslExtensionInterface; }
CTelnetExtensionInterface* Create_ssh_interface() { return new (std::nothrow) CSshExtensionInterface; }

int Is_ssl_extension_loaded() { return g_pSslExtension ? 1 : 0; }
int Is_ssh_extension_loaded() { return g_pSshExtension ? 1 : 0; }
int Is_ssl_cert_list_valid() { return g_pSslExtension && g_pSslExtension->IsValidCertList() ? 1 : 0; }

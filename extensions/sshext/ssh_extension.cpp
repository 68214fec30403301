// SshExt: SSH sessions and tunnels for the client over libssh. The exports
// of the SSH kind; each connection is an SshConnection (ssh_session.h).
#include "extensions/sshext/libssh_calls.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "extensions/include/extension_support.h"
#include "extensions/sshext/ssh_session.h"

namespace {

// A settings block longer than this is refused.
constexpr size_t kSettingsLimit = 1 << 16;

std::mutex g_connectionsLock;
// The connections whose handles the client holds; a handle is simply the object's address. The set
// owns them: code that takes a pointer out under g_connectionsLock must delete it.
std::set<SshConnection*> g_connections;
// A connection was opened: OpenSSL is in use and takes the random events.
std::atomic<bool> g_opened{false};

// Looks the handle up by address and does not dereference it, so null, a closed handle or a
// foreign pointer gives nullptr.
SshConnection* Known(void* handle) {
  std::lock_guard<std::mutex> hold(g_connectionsLock);
  auto* connection = static_cast<SshConnection*>(handle);
  return g_connections.count(connection) ? connection : nullptr;
}

}  // namespace

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_SSH; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  // The version built against: asking the library would load it.
  return Fill_extension_info(info, 1, 0,
                             u"SSH sessions and tunnels (libssh " + qx::Widen(SSH_STRINGIFY(LIBSSH_VERSION)) + u")");
}

QX_EXTENSION_EXPORT void QXLoggerDLLInit(const DWORD* level, LogTextFunction, LogTextFunction logLine,
                                         LogCallTraceFunction, LogHexDumpFunction) {
  g_sshLog.Take(level, logLine);
}

// libssh is loaded and set up at the first connection (libssh_calls.h).
QX_EXTENSION_EXPORT BOOL SSH_Initialize() { return TRUE; }

// Connections still open end here.
QX_EXTENSION_EXPORT void SSH_Shutdown() {
  // Emptying the shared set first makes every handle unknown at once, and the destructors then run
  // without g_connectionsLock held.
  std::set<SshConnection*> open;
  {
    std::lock_guard<std::mutex> hold(g_connectionsLock);
    open.swap(g_connections);
  }
  for (SshConnection* connection : open) delete connection;
  // Comes after the deletions, because sessions have to be gone before ssh_finalize takes down the
  // library's global state.
  End_libssh();
}

QX_EXTENSION_EXPORT void* SSH_OpenConnection(HWND window, const char* settings, SshMessageBoxCallback messageBox,
                                             SshPromptCallback userName, LPARAM, SshPromptCallback passphrase,
                                             LPARAM) {
  g_opened = true;
  SshSettings parsed;
  if (!Parse_ssh_settings(settings, kSettingsLimit, parsed)) {
    g_sshLog.Line(3, kSshLog, "SshExt: the settings block is not well formed");
    return nullptr;
  }
  auto* connection = new (std::nothrow) SshConnection(window, std::move(parsed), messageBox, userName, passphrase);
  if (!connection) return nullptr;
  // A connection enters the set only after Start succeeds. One that fails is deleted here, and its
  // address never reaches the client as a handle.
  if (!connection->Start()) {
    delete connection;
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(g_connectionsLock);
  g_connections.insert(connection);
  return connection;
}

QX_EXTENSION_EXPORT int SSH_TestConnection(void* handle) {
  SshConnection* connection = Known(handle);
  return connection ? connection->Test() : kSshFailed;
}

QX_EXTENSION_EXPORT int SSH_SendData(void* handle, const BYTE* data, DWORD length) {
  SshConnection* connection = Known(handle);
  // Null data is refused only with a nonzero length; null with length 0 is passed on to Send.
  if (!connection || (!data && length)) return kSshFailed;
  return connection->Send(data, length);
}

QX_EXTENSION_EXPORT int SSH_ReceiveData(void* handle, BYTE* buffer, DWORD length, DWORD* received) {
  // Cleared before the other checks, so that a caller who ignores the result finds 0 instead of an
  // old count after a refused call.
  if (received) *received = 0;
  SshConnection* connection = Known(handle);
  if (!connection || !buffer || !received) return kSshFailed;
  return connection->Receive(buffer, length, received);
}

QX_EXTENSION_EXPORT void SSH_CloseConnection(void* handle) {
  SshConnection* connection = Known(handle);
  if (!connection) return;
  {
    std::lock_guard<std::mutex> hold(g_connectionsLock);
    // Taken out before the deletion, so that a later close of the same handle finds nothing and
    // SSH_Shutdown does not delete the object a second time.
    g_connections.erase(connection);
  }
  // Outside the block above, so the destructor does not hold up calls on other connections that
  // need the lock.
  delete connection;
}

QX_EXTENSION_EXPORT void SSH_AddRandomData(const void* data, DWORD length) { Add_random_data(data, length); }

QX_EXTENSION_EXPORT void SSH_AddRandomEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  // Passes on whether an open has been attempted; g_opened is set at the start of
  // SSH_OpenConnection and stays set after a shutdown.
  Add_random_event(message, wParam, lParam, g_opened);
}

// Every export the client calls has the type it binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(QXLoggerDLLInit, QXLoggerDLLInitFunction);
QX_EXPORT_TYPE(SSH_Initialize, SshInitializeFunction);
QX_EXPORT_TYPE(SSH_Shutdown, SshShutdownFunction);
QX_EXPORT_TYPE(SSH_OpenConnection, SshOpenConnectionFunction);
QX_EXPORT_TYPE(SSH_TestConnection, SshTestConnectionFunction);
QX_EXPORT_TYPE(SSH_SendData, SshSendDataFunction);
QX_EXPORT_TYPE(SSH_ReceiveData, SshReceiveDataFunction);
QX_EXPORT_TYPE(SSH_CloseConnection, SshCloseConnectionFunction);
QX_EXPORT_TYPE(SSH_AddRandomData, SshAddRandomDataFunction);
QX_EXPORT_TYPE(SSH_AddRandomEvent, SshAddRandomEventFunction);

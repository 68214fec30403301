/*
 * Binds libssh's functions at run time into one table that the process keeps. The binding is tried
 * once, while ssh_init and ssh_finalize can alternate, tracked by g_setUp under g_setUpLock.
 * Load_libssh has to return true before a caller uses the table from Libssh.
 */
#include "extensions/sshext/libssh_calls.h"

#include <mutex>

namespace {

// libssh's ABI name, the same since 0.5.
std::string g_library = "libssh.so.4";
std::once_flag g_once;
LibsshCalls g_calls{};
bool g_bound = false;
std::string g_reason;
std::mutex g_setUpLock;
bool g_setUp = false;

// Kept for the process once bound: connections' threads may outlive a
// shutdown.
void Bind_all() {
#define QX_LIBSSH_SLOT(name) QX_LAZY_SLOT(g_calls, name)
  g_bound = Bind_library_calls(g_library, {QX_LIBSSH_CALLS(QX_LIBSSH_SLOT)}, g_reason);
#undef QX_LIBSSH_SLOT
}

}  // namespace

bool Load_libssh(std::string& reason) {
  std::call_once(g_once, Bind_all);
  if (!g_bound) {
    reason = g_reason;
    return false;
  }
  std::lock_guard<std::mutex> hold(g_setUpLock);
  // A failed ssh_init leaves g_setUp false, so the next call tries it again.
  if (!g_setUp && g_calls.ssh_init() != SSH_OK) {
    reason = g_library + " could not be set up";
    return false;
  }
  g_setUp = true;
  return true;
}

const LibsshCalls& Libssh() { return g_calls; }

void End_libssh() {
  std::lock_guard<std::mutex> hold(g_setUpLock);
  if (g_setUp) g_calls.ssh_finalize();
  g_setUp = false;
}

void Set_libssh_library_for_test(const std::string& name) { g_library = name; }

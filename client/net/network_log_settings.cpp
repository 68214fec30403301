/*
 * Keeps the log's path and append switch, which the log reads when it opens a file. A new path
 * closes the current file, so the next entry opens the new one.
 */
#include "client/net/network_log_settings.h"

#include "client/net/network_log.h"
#include "shared/log/logging.h"

namespace {
constexpr int kPathSize = 260;
WCHAR g_szPath[kPathSize];
int g_nAppend = 0;
}  // namespace

void Set_network_log_file(const char* path) {
  if (!path || !path[0]) return;
  WCHAR wide[kPathSize] = {};
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathSize) <= 0) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_NETWORK, "Network log path too long, ignored: %s", path);
    }
    return;
  }
  // Setting the same path again leaves the open file undisturbed.
  if (wcscmp(wide, g_szPath) == 0) return;
  Close_network_log(0);
  wcscpy(g_szPath, wide);
}

void Set_network_log_append(int append) { g_nAppend = append; }

const WCHAR* Get_network_log_file() { return g_szPath; }
int Get_network_log_append() { return g_nAppend; }

void Clear_network_log_file() { g_szPath[0] = u'\0'; }

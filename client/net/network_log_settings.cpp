// The settings are kept until the network log is built to use them.
#include "client/net/network_log_settings.h"

#include "client/net/network_log.h"

namespace {
WCHAR g_szPath[260];
int g_nAppend = 0;
}  // namespace

void Set_network_log_file(const char* path) {
  if (!path || !path[0]) return;
  WCHAR wide[260] = {};
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 259) <= 0) return;
  wide[259] = u'\0';
  if (wcscmp(wide, g_szPath) == 0) return;
  Close_network_log(0);
  wcscpy(g_szPath, wide);
}

void Set_network_log_append(int append) { g_nAppend = append; }

const WCHAR* Get_network_log_file() { return g_szPath; }
int Get_network_log_append() { return g_nAppend; }

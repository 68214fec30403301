// Until the TCP/IP printer is built, only its address is kept.
#include "client/net/tcp_printer.h"

#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
char g_szAddress[40];
int g_nPort = 0;
}  // namespace

void Select_tcp_printer(const char* text, int length) {
  Warn_not_available_once(&g_warned, LOGMOD_PRINTING, "the TCP/IP printer");
  if (!text || length < 0) length = 0;
  int end = 0;
  while (end < length && text[end] != '\0') ++end;
  int colon = 0;
  while (colon < end && text[colon] != ':') ++colon;
  if (colon > 39) {
    g_szAddress[0] = '\0';
    return;
  }
  memcpy(g_szAddress, text, static_cast<size_t>(colon));
  g_szAddress[colon] = '\0';
  g_nPort = 515;
  if (colon < end) {
    char port[12] = {};
    int digits = end - colon - 1;
    if (digits > 11) digits = 11;
    memcpy(port, text + colon + 1, static_cast<size_t>(digits));
    g_nPort = atoi(port);
  }
  if (g_pSettings) g_pSettings->PrintSetting163 = 1;
}

int Tcp_printer_configured() { return g_szAddress[0] != '\0'; }

void Reset_tcp_printer() {
  g_szAddress[0] = '\0';
  g_nPort = 0;
}

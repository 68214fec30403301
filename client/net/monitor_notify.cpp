#include "client/net/monitor_notify.h"

#include <atomic>
#include <cstring>
#include <string>

#include "client/net/monitor_messages.h"
#include "client/script/script_state.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;
std::atomic<int> g_clientReady{0};
std::atomic<int> g_webContentsSent{0};

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "The session monitor"); }

}  // namespace

void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag,
                                 const char* caption, int row, int column, int width) {
  Warn_once();
}

void Monitor_notify_button_removed(int identifier) { Warn_once(); }

void Monitor_notify_browser_state(int session, int action, const char16_t* argument) { Warn_once(); }

int Monitor_client_ready() { return g_clientReady.load(); }

void Monitor_send_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data,
                              int length) {
  Warn_once();
  ++g_webContentsSent;
}

void Set_monitor_client_ready(int ready) {
  g_clientReady = ready;
  g_webContentsSent = 0;
}

int Monitor_web_contents_sent() { return g_webContentsSent.load(); }

void Monitor_send_web_file(int session, const char* frame, const char16_t* url, const void* data, int length) {
  Warn_once();
}

namespace {

constexpr DWORD kMonitorScriptsFile = 70;
constexpr DWORD kScriptsChunkMax = 8000;

void Put_u32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

void Send_scripts_chunk(DWORD id, DWORD index, const BYTE* data, DWORD length) {
  std::string message(12 + length, '\0');
  BYTE* bytes = reinterpret_cast<BYTE*>(message.data());
  Put_u32(bytes, id);
  Put_u32(bytes + 4, index);
  Put_u32(bytes + 8, length);
  if (length) std::memcpy(bytes + 12, data, length);
  Monitor_send_message(kMonitorScriptsFile, 0, bytes, static_cast<DWORD>(message.size()));
}

}  // namespace

void Monitor_send_scripts_file() {
  const DWORD id = GetTickCount();
  DWORD index = 0;
  HANDLE file = g_szScriptsFileName[0] ? CreateFileW(g_szScriptsFileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                       : INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE) {
    BYTE chunk[kScriptsChunkMax];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file, chunk, kScriptsChunkMax, &read, nullptr) || read == 0) break;
      // A first read of a single byte is no scripts file.
      if (index == 0 && read == 1) break;
      Send_scripts_chunk(id, index++, chunk, read);
    }
    CloseHandle(file);
  }
  Send_scripts_chunk(id, index, nullptr, 0);
}

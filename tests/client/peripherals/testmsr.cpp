// A magnetic stripe reader library for the tests. It opens when "open" is
// not 0, keeps the configuration it is given, counts its calls and posts
// card data (9447) and status (9448) from a thread of its own to the window
// the client gave it.
#include <cstring>
#include <deque>
#include <string>

#include "tests/client/peripherals/test_library_values.h"

using qx::test::library::Count;
using qx::test::library::Set;
using qx::test::library::Value;

namespace {

HWND g_window = nullptr;
UINT g_dataMessage = 0;
UINT g_statusMessage = 0;
// Card texts stay until the library is unloaded, as a reader keeps them
// until the client has handled them.
std::deque<std::string> g_cards;

}  // namespace

QX_TEST_LIBRARY_CONTROL

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_MSR; }
QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) { return info ? 1 : 0; }

QX_EXTENSION_EXPORT BOOL MsrInitialize(HWND window, UINT dataMessage, UINT statusMessage, HWND* variable) {
  Count("MsrInitialize calls");
  Set("dataMessage", dataMessage);
  Set("statusMessage", statusMessage);
  if (!Value("open", 1)) return 0;
  g_window = window;
  g_dataMessage = dataMessage;
  g_statusMessage = statusMessage;
  if (variable) *variable = window;
  return 1;
}
QX_EXTENSION_EXPORT void Shutdown() { Count("Shutdown calls"); }
QX_EXTENSION_EXPORT BOOL Configure(const MsrConfiguration* record) {
  Count("Configure calls");
  Set("mode", record->mode);
  Set("timeout", record->timeoutSeconds);
  Set("key", record->triggerKey);
  return BOOL(Value("configure", 1));
}
QX_EXTENSION_EXPORT DWORD GetLastMsrError() { return DWORD(Value("error")); }
QX_EXTENSION_EXPORT DWORD CheckForData() { return 0; }
QX_EXTENSION_EXPORT BOOL MsrKeyPressed(DWORD tick, DWORD, DWORD, DWORD) {
  Count("MsrKeyPressed calls");
  Set("MsrKeyPressed tick", tick);
  return 1;
}
QX_EXTENSION_EXPORT BOOL Timeout(DWORD tick, DWORD, DWORD, DWORD) {
  Count("Timeout calls");
  Set("Timeout tick", tick);
  return 1;
}
QX_EXTENSION_EXPORT BOOL DoWork(DWORD tick, DWORD, DWORD, DWORD) {
  Count("DoWork calls");
  Set("DoWork tick", tick);
  return 1;
}

// Test control: a card read and a status change, as the reader reports them.
QX_EXTENSION_EXPORT void QxTestMsrCard(const char* text) {
  g_cards.emplace_back(text);
  qx::test::library::Post_from_thread(g_window, g_dataMessage, 0, reinterpret_cast<LPARAM>(g_cards.back().c_str()));
}
QX_EXTENSION_EXPORT void QxTestMsrStatus(int type) {
  qx::test::library::Post_from_thread(g_window, g_statusMessage, WPARAM(type), 0);
}

// Every export has the type the client binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(MsrInitialize, MsrInitializeFunction);
QX_EXPORT_TYPE(Shutdown, MsrVoidFunction);
QX_EXPORT_TYPE(Configure, MsrConfigureFunction);
QX_EXPORT_TYPE(GetLastMsrError, MsrResultFunction);
QX_EXPORT_TYPE(CheckForData, MsrResultFunction);
QX_EXPORT_TYPE(MsrKeyPressed, MsrTickFunction);
QX_EXPORT_TYPE(Timeout, MsrTickFunction);
QX_EXPORT_TYPE(DoWork, MsrTickFunction);

// qxprintertestext.so: a printer extension library for the tests of the
// integrated printer. The test sets its answers through TestPrinter_set (by
// name) and reads what it was sent through TestPrinter_sent.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "tests/client/net/test_extension_values.h"

namespace {

using qx::test::Count;
using qx::test::Value;
using qx::test::Values;

// Plays a printer that keeps what it is sent and answers as the test has told it to. The named
// values and the sent bytes are static, so the test's calls and the client's calls see the same
// state, and it lasts from one test to the next until TestPrinter_reset.
std::string& Sent() {
  static std::string bytes;
  return bytes;
}

}  // namespace

EXPORT uint32_t GetTelnetExtensionType() { return 1; }
EXPORT int32_t GetExtensionInfo(void* info) { return info ? 1 : 0; }

EXPORT void TestPrinter_set(const char* name, intptr_t value) { Values()[name] = value; }
EXPORT intptr_t TestPrinter_get(const char* name) { return Value(name); }
// Also forgets the connection and the window, which are kept among the same named values.
EXPORT void TestPrinter_reset() {
  Values().clear();
  Sent().clear();
}
// The pointer leads into the static string, so it must be copied before the next send or reset.
EXPORT const char* TestPrinter_sent(uint32_t* length) {
  *length = static_cast<uint32_t>(Sent().size());
  return Sent().data();
}

EXPORT int32_t PRINTER_Initialize(void* window, int32_t) {
  Count("initializes");
  Values()["initWindow"] = reinterpret_cast<intptr_t>(window);
  return 1;
}
EXPORT void PRINTER_Shutdown() { Count("shutdowns"); }
EXPORT int32_t PRINTER_Connect(int32_t, int32_t) {
  Count("connects");
  // A refused connect leaves "connected" as it was and returns 0.
  if (!Value("refuse")) Values()["connected"] = 1;
  return Value("refuse") ? 0 : 1;
}
EXPORT int32_t PRINTER_IsConnected(int32_t, int32_t, int32_t) { return int32_t(Value("connected")); }
EXPORT int32_t PRINTER_Disconnect() {
  Count("disconnects");
  Values()["connected"] = 0;
  return 1;
}
EXPORT int32_t PRINTER_SendWakeupString(int32_t, int32_t) {
  Count("wakes");
  return 1;
}
EXPORT int32_t PRINTER_Send(const uint8_t* data, uint32_t length) {
  Sent().append(reinterpret_cast<const char*>(data), length);
  return 1;
}
EXPORT int32_t PRINTER_Flush(int32_t, int32_t) {
  Count("flushes");
  // A failing flush changes only the answer; the bytes were already kept by PRINTER_Send.
  return Value("flushFails") ? 0 : 1;
}
EXPORT uint32_t PRINTER_GetGenericError(int32_t, int32_t, int32_t) { return uint32_t(Value("generic")); }
EXPORT uint32_t PRINTER_GetDeviceSpecificError(int32_t, int32_t, int32_t) { return uint32_t(Value("device")); }
EXPORT int32_t PRINTER_GetDeviceSpecificErrorString(char* buffer, int32_t length) {
  if (!Value("text")) return 0;
  // At 45 characters this is longer than the 22 the job record keeps, so the tests can see where
  // it is cut.
  const char* text = "   PAPER OUT, LONGER THAN THE TWENTY-TWO ROOM";
  strncpy(buffer, text, static_cast<size_t>(length));
  return 1;
}

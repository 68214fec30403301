// qxnettestext.so: a network, SSL and SSH extension library for the tests.
// Its answers are set by the test through TestExt_set (by name), and what
// the client handed it is read back through TestExt_get.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/client/net/test_extension_values.h"

namespace {

using qx::test::Count;
using qx::test::Value;
using qx::test::Values;

// GetExtensionInfo fills this through the caller's pointer, so the layout has to match the
// caller's: two 4-byte numbers and 260 UTF-16 units, 528 bytes in all.
struct Info {
  int32_t major;
  int32_t minor;
  char16_t description[260];
};

// The incoming bytes may be given from another thread of the test.
std::mutex g_incomingLock;

// Filled at the end by TestExt_incoming and emptied from the front by Receive, both under
// g_incomingLock. SSL and SSH share this one queue.
std::vector<uint8_t>& Incoming() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

// SSL and SSH sends both append here, and reading does not remove anything, so the bytes pile up
// until TestExt_reset.
std::vector<uint8_t>& Outgoing() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

// Holds the text of the latest SSL or SSH open; each open replaces what the one before left.
std::string& Session_text() {
  static std::string text;
  return text;
}

// "sshReceiveChunk" hands the incoming bytes over in pieces of that size.
int Receive(uint8_t* buffer, uint32_t length, uint32_t* received) {
  // A size of 0 or below sets no limit. With a chunk of 4, a caller's length of 10 and 6 bytes
  // queued, the first call gives 4 bytes and the second 2.
  const intptr_t chunk = Value("sshReceiveChunk");
  if (chunk > 0 && uint32_t(chunk) < length) length = uint32_t(chunk);
  std::lock_guard<std::mutex> hold(g_incomingLock);
  uint32_t count = Incoming().size() < length ? uint32_t(Incoming().size()) : length;
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (count) memcpy(buffer, Incoming().data(), count);
  Incoming().erase(Incoming().begin(), Incoming().begin() + count);
  *received = count;
  // An empty queue is a success too; the caller recognises it by the count of 0.
  return 0;
}

}  // namespace

EXPORT uint32_t GetTelnetExtensionType() { return uint32_t(Value("type", 3)); }

EXPORT int32_t GetExtensionInfo(Info* info) {
  if (!info) return 0;
  // Leaves the minor number 0 and the description an empty string.
  memset(info, 0, sizeof *info);
  info->major = 1;
  return 1;
}

// Answers, counters and recorded arguments live in one map, so TestExt_get reads all three kinds
// by name.
EXPORT void TestExt_set(const char* name, intptr_t value) { Values()[name] = value; }
EXPORT intptr_t TestExt_get(const char* name) { return Value(name); }
// Clears the counters and recorded arguments together with the answers, so a test that resets
// midway also starts counting from zero.
EXPORT void TestExt_reset() {
  Values().clear();
  Incoming().clear();
  Outgoing().clear();
  Session_text().clear();
}
EXPORT void TestExt_incoming(const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_incomingLock);
  Incoming().insert(Incoming().end(), data, data + length);
}
// Copies from the start without removing, so a second call gives the same bytes again, and a small
// buffer gets only the first ones.
EXPORT uint32_t TestExt_outgoing(uint8_t* buffer, uint32_t size) {
  uint32_t count = Outgoing().size() < size ? uint32_t(Outgoing().size()) : size;
  memcpy(buffer, Outgoing().data(), count);
  return count;
}
// The pointer leads into the library's own string, so it holds only until the next open or reset
// changes the text.
EXPORT const char* TestExt_session_text() { return Session_text().c_str(); }

// Network.
EXPORT int32_t Initialize() { return int32_t(Value("networkInitialize", 1)); }
EXPORT void Shutdown() { Count("networkShutdowns"); }
// Without "mac" set it fails and leaves the buffer alone; otherwise it writes A0 A1 A2 A3 A4 A5,
// cut to the length given.
EXPORT int32_t GetMACAddr(uint8_t* buffer, uint32_t length) {
  if (!Value("mac")) return -1;
  for (uint32_t i = 0; i < length && i < 6; ++i) buffer[i] = uint8_t(0xA0 + i);
  return 0;
}
EXPORT uint32_t GetIPAddr() { return uint32_t(Value("ip")); }
EXPORT uint32_t GetSubnetMask(uint8_t*, uint32_t) { return uint32_t(Value("mask")); }
EXPORT int32_t GetAdapterStatus(uint32_t) {
  Count("statusQueries");
  return int32_t(Value("status"));
}
EXPORT int32_t GetAdapterSignalQuality(uint32_t) {
  Count("qualityQueries");
  return int32_t(Value("quality", 100));
}
// Keeps the address and timeout it was handed, so the test can check the arguments as well as the
// number of pings.
EXPORT int32_t PingAddress(uint32_t address, uint32_t timeout, uint32_t*, const uint8_t*, uint16_t) {
  Count("pings");
  Values()["pinged"] = intptr_t(address);
  Values()["pingTimeout"] = intptr_t(timeout);
  return int32_t(Value("ping", 1));
}
// "essid" 1: "Plant"; 2: a name of 40 characters.
EXPORT int32_t GetAdapterESSID(uint32_t, char16_t** text) {
  // Without a name the caller's pointer is not written, and the query is not counted.
  if (!Value("essid")) return 0;
  Count("essidQueries");
  const std::u16string name = Value("essid") == 2 ? u"Warehouse-North-Aisle-Seventeen-Dock-012" : u"Plant";
  // The caller gets a heap copy that the library keeps no pointer to. "Plant" takes 6 units with
  // its zero, 12 bytes.
  auto* copy = static_cast<char16_t*>(malloc((name.size() + 1) * sizeof(char16_t)));
  memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  *text = copy;
  return 1;
}

// SSL.
EXPORT int32_t SSL_Initialize(const char* path) {
  Count("sslInitializes");
  return int32_t(Value("sslInitialize", 1));
}
EXPORT void SSL_Shutdown() { Count("sslShutdowns"); }
EXPORT void* SSL_OpenConnection(uintptr_t, int32_t verify, int32_t, const char* text) {
  Count("sslOpens");
  Values()["sslVerify"] = verify;
  // "(none)" lets the test tell a null pointer from an empty string. The arguments are recorded
  // even when the open is then refused.
  Session_text() = text ? text : "(none)";
  // The handle is just a non-null number: the SSL functions here ignore it, and it must not be
  // dereferenced.
  return Value("sslRefuse") ? nullptr : reinterpret_cast<void*>(intptr_t(0x5511));
}
EXPORT int32_t SSL_TestConnection(void*) { return int32_t(Value("sslTest")); }
EXPORT int32_t SSL_SendData(void*, const uint8_t* data, uint32_t length) {
  // The bytes are kept even when the answer set for the send is an error.
  Outgoing().insert(Outgoing().end(), data, data + length);
  return int32_t(Value("sslSend"));
}
EXPORT int32_t SSL_ReceiveData(void*, uint8_t* buffer, uint32_t length, uint32_t* received) {
  // A set answer returns before the queue is touched: the received count is not written, and the
  // queued bytes remain for a later call.
  if (Value("sslReceive")) return int32_t(Value("sslReceive"));
  return Receive(buffer, length, received);
}
EXPORT void SSL_CloseConnection(void*, uintptr_t) { Count("sslCloses"); }

// SSH.
EXPORT int32_t SSH_Initialize() { return int32_t(Value("sshInitialize", 1)); }
EXPORT void SSH_Shutdown() { Count("sshShutdowns"); }
// The block is kept with its strings joined by '|'; which prompts were
// handed over is counted.
EXPORT void* SSH_OpenConnection(void*, const char* settings, void* messageBox, void* userName, intptr_t,
                                void* passphrase, intptr_t) {
  Count("sshOpens");
  // Only whether each pointer was given is kept, as 1 or 0; none of them is called.
  Values()["sshMessageBox"] = messageBox != nullptr;
  Values()["sshUserName"] = userName != nullptr;
  Values()["sshPassphrase"] = passphrase != nullptr;
  Session_text().clear();
  // The block is a run of zero-terminated strings ended by an empty one: "a\0b\0\0" becomes
  // "a|b|". Null settings leave the text empty.
  for (const char* at = settings; at && *at; at += strlen(at) + 1) Session_text() += std::string(at) + "|";
  return Value("sshRefuse") ? nullptr : reinterpret_cast<void*>(intptr_t(0x5522));
}
EXPORT int32_t SSH_TestConnection(void*) { return int32_t(Value("sshTest")); }
EXPORT int32_t SSH_SendData(void*, const uint8_t* data, uint32_t length) {
  Outgoing().insert(Outgoing().end(), data, data + length);
  return int32_t(Value("sshSend"));
}
EXPORT int32_t SSH_ReceiveData(void*, uint8_t* buffer, uint32_t length, uint32_t* received) {
  if (Value("sshReceive")) return int32_t(Value("sshReceive"));
  return Receive(buffer, length, received);
}
EXPORT void SSH_CloseConnection(void*) { Count("sshCloses"); }

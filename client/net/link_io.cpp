#include "client/net/link_io.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "client/net/net_services.h"
#include "client/net/network_log.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "shared/extension/extension_contract.h"
#include "shared/log/logging.h"

namespace {

constexpr DWORD kDelayWorthLoggingMs = 200;
constexpr DWORD kLocalCopySize = 4000;
constexpr DWORD kDrainBufferSize = 1000;
constexpr DWORD kDrainMs = 5000;
// Reads of what is queued once the drains are cut (a host that floods ends
// them too).
constexpr int kReadsAfterCut = 64;
constexpr BYTE kIac = 255;

// Tunnel results below 10000 are the libraries' own codes: the caller sees
// a connection that is gone.
int Tunnel_error(int code) { return code < 10000 ? WSAENOTCONN : code; }

TcpSocketRecord* Host_record(int session) { return session >= 0 ? Get_socket_record(session) : nullptr; }

void Log_transfer(const char* format, int session, int log, const BYTE* data, int count,
                  DWORD startTick, bool reading) {
  if (count <= 0 || session < 0 || !log || !Network_logging_enabled()) return;
  char line[96];
  qx_snprintf(line, sizeof line, format, session + 1, count);
  Network_log_write(line, 1);
  DWORD elapsed = GetTickCount() - startTick;
  if (elapsed > kDelayWorthLoggingMs) {
    qx_snprintf(line, sizeof line,
                reading ? "(Read delay of %u milliseconds)\r\n" : "(Write delay of %u milliseconds)\r\n",
                elapsed);
    Network_log_write(line, 0);
  }
  Network_log_hex_dump(data, DWORD(count), Dump_as_ebcdic(session, data, DWORD(count), reading));
}

DWORD Start_tick() { return Network_logging_enabled() ? GetTickCount() : 0; }

bool Hold_bytes(TcpSocketRecord* record, const BYTE* data, DWORD count) {
  DWORD needed = record->held_wire_fill + count;
  if (needed > record->held_wire_capacity) {
    DWORD capacity = needed < 2 * record->held_wire_capacity ? 2 * record->held_wire_capacity : needed;
    auto* grown = static_cast<BYTE*>(realloc(record->held_wire, capacity));
    if (!grown) return false;
    record->held_wire = grown;
    record->held_wire_capacity = capacity;
  }
  memcpy(record->held_wire + record->held_wire_fill, data, count);
  record->held_wire_fill = needed;
  return true;
}

// 1 when nothing is held any more, 0 while the socket takes no more, -1 on
// a socket error.
int Flush_held(TcpSocketRecord* record, SOCKET s, int* error) {
  while (record->held_wire_fill > 0) {
    int sent = send(s, reinterpret_cast<const char*>(record->held_wire), int(record->held_wire_fill), 0);
    if (sent < 0) {
      int failure = WSAGetLastError();
      if (failure == WSAEWOULDBLOCK) return 0;
      *error = failure;
      return -1;
    }
    if (sent == 0) return 0;
    memmove(record->held_wire, record->held_wire + sent, record->held_wire_fill - DWORD(sent));
    record->held_wire_fill -= DWORD(sent);
  }
  return 1;
}

// Held bytes go first; while they cannot, nothing new is taken.
bool Held_bytes_clear(TcpSocketRecord* record, SOCKET s, int* error) {
  if (!record || record->held_wire_fill == 0) return true;
  int result = Flush_held(record, s, error);
  if (result == 0) *error = WSAEWOULDBLOCK;
  return result > 0;
}

// A private copy of the bytes (enciphered in place when the record has a
// send cipher): the local buffer when it fits.
class WireCopy {
 public:
  WireCopy(const BYTE* data, DWORD length) : length_(length) {
    bytes_ = length < kLocalCopySize ? local_ : static_cast<BYTE*>(malloc(length + 1));
    if (bytes_) memcpy(bytes_, data, length);
  }
  ~WireCopy() {
    if (bytes_ != local_) free(bytes_);
  }
  WireCopy(const WireCopy&) = delete;
  WireCopy& operator=(const WireCopy&) = delete;
  BYTE* bytes() { return bytes_; }

 private:
  BYTE local_[kLocalCopySize];
  BYTE* bytes_;
  DWORD length_;
};

using TunnelReceive = int (*)(void* connection, BYTE* buffer, DWORD length, DWORD* received);
using TunnelSend = int (*)(void* connection, const BYTE* data, DWORD length);

// A read through an extension connection: the count, 0 when it closed (the
// library's `closedCode`), -1 on an error or when nothing came (then
// WSAEWOULDBLOCK: try in the next cycle).
int Tunnel_read(TunnelReceive receive, void* connection, int closedCode, const char* format, BYTE* buffer,
                DWORD length, int* error, int session, int log, DWORD start) {
  DWORD received = 0;
  int result = receive(connection, buffer, length, &received);
  if (result == closedCode) {
    *error = WSAENOTCONN;
    return 0;
  }
  if (result != 0) {
    *error = Tunnel_error(result);
    return -1;
  }
  Log_transfer(format, session, log, buffer, int(received), start, true);
  *error = WSAEWOULDBLOCK;
  return received ? int(received) : -1;
}

// A write through an extension connection: all of it, or -1.
int Tunnel_write(TunnelSend sendData, void* connection, const char* format, const BYTE* data, DWORD length,
                 int* error, int session, int log, DWORD start) {
  Log_transfer(format, session, log, data, int(length), start, false);
  int result = sendData(connection, data, length);
  if (result != 0) {
    *error = Tunnel_error(result);
    return -1;
  }
  *error = WSAEWOULDBLOCK;
  return int(length);
}

void After_socket_write(TunnelLink* link) {
  // A local tunnel port: let the SSH library move what was written.
  const NetServices::Link& services = Net_services().link;
  if (link && link->ssh_connection && services.is_ssh_extension_loaded()) {
    services.ssh_test_connection(link->ssh_connection);
  }
}

// Sockets shut for sending drain on threads of their own, so that the
// window keeps working while a host takes its time to close its side, and
// the sessions closed together drain together.
struct Drains {
  std::mutex lock;
  std::condition_variable ended;
  std::vector<SOCKET> draining;
  // The socket layer is going down: drains take what is queued and close.
  bool cutting = false;
  // Set while no socket drains; a bounded wait at the end waits on it.
  HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
};

Drains& The_drains() {
  static auto* drains = new Drains;
  return *drains;
}

bool Drains_cut() {
  Drains& drains = The_drains();
  std::lock_guard<std::mutex> hold(drains.lock);
  return drains.cutting;
}

// Takes what the peer still sends until it closes, for at most 5 s, or,
// once the drains are cut, what is queued now (read away so that the close
// resets nothing the host has not yet taken).
void Drain(SOCKET s) {
  char scratch[kDrainBufferSize];
  DWORD start = GetTickCount();
  int readsAfterCut = 0;
  for (;;) {
    int got = recv(s, scratch, sizeof scratch, 0);
    if (got == 0) break;
    if (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK) break;
    if (Drains_cut()) {
      if (got < 0 || ++readsAfterCut >= kReadsAfterCut) break;
      continue;
    }
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kDrainMs) break;
    if (got < 0) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(s, &readable);
      DWORD rest = kDrainMs - elapsed;
      timeval wait{long(rest / 1000), long((rest % 1000) * 1000)};
      if (select(0, &readable, nullptr, nullptr, &wait) == SOCKET_ERROR) break;
    }
  }
}

// The socket is closed under the drains' lock, so that a cut never shuts a
// socket that is closed.
DWORD WINAPI Drain_thread(LPVOID parameter) {
  const auto s = static_cast<SOCKET>(reinterpret_cast<uintptr_t>(parameter));
  Drain(s);
  Drains& drains = The_drains();
  std::lock_guard<std::mutex> hold(drains.lock);
  drains.draining.erase(std::find(drains.draining.begin(), drains.draining.end(), s));
  closesocket(s);
  if (drains.draining.empty()) SetEvent(drains.idle);
  drains.ended.notify_all();
  return 0;
}

}  // namespace

bool Dump_as_ebcdic(int session, const BYTE* data, DWORD count, bool reading) {
  if (session < 0) return false;
  const TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet || telnet->terminal_type_index >= kFirstVtHpTerminalType) return false;
  const TcpSocketRecord* record = Get_socket_record(session);
  if (record && record->state == SOCKET_HANDSHAKE) return false;
  bool commandSized = reading ? (count >= 3 && count <= 32) : count >= 3;
  if (commandSized && data[0] == kIac && data[1] >= 250 && data[1] <= 254) return false;
  return true;
}

const char* Close_reason_text(int reason) {
  switch (reason) {
    case CLOSE_BY_NTE: return "Closed by NTE";
    case CLOSE_ORDERLY: return "Session Closed by the Client";
    case CLOSE_FOUND_CLOSED: return "Closed Socket Detected";
    case CLOSE_READ_ERROR: return "Read Socket Error";
    case CLOSE_MEMORY: return "Memory Error";
    case CLOSE_NO_TRAFFIC: return "No Traffic Timeout";
    case CLOSE_INITIALISATION: return "Initialization Error";
    case CLOSE_CLIENT_EXITING: return "Client Exiting";
    case CLOSE_HANDSHAKE: return "Ferrogate Handshake Failure";
    case CLOSE_SSL: return "SSL Error";
    case CLOSE_SSH: return "SSH Error";
    default: return "Socket Error";
  }
}

int Session_socket_read(TunnelLink* link, SOCKET s, BYTE* buffer, DWORD length, int* error,
                        int session, int log) {
  int ignored = 0;
  if (!error) error = &ignored;
  DWORD start = Start_tick();
  if (link && link->ssh_connection && Net_services().link.is_ssh_extension_loaded()) {
    int got = Tunnel_read(Net_services().link.ssh_receive_data, link->ssh_connection, kSshClosed,
                          "Session %d - Read %d Byte(s) (from SSH tunnel)\r\n", buffer, length, error,
                          session, log, start);
    // With a socket as well the host is reached through a local tunnel
    // port: after the library has moved the tunnel's data, the socket is
    // read.
    if (s == INVALID_SOCKET || *error != WSAEWOULDBLOCK) return got;
  }
  if (link && link->ssl_connection && Net_services().link.is_ssl_extension_loaded()) {
    return Tunnel_read(Net_services().link.ssl_receive_data, link->ssl_connection, kSslClosed,
                       "Session %d - Read %d Byte(s) (from SSL tunnel)\r\n", buffer, length, error,
                       session, log, start);
  }
  if (s == INVALID_SOCKET) return 0;
  int got = recv(s, reinterpret_cast<char*>(buffer), int(length), 0);
  *error = got < 0 ? WSAGetLastError() : 0;
  TcpSocketRecord* record = Host_record(session);
  if (got > 0 && record && record->receive_cipher) Rc4_crypt(record->receive_cipher, buffer, DWORD(got));
  Log_transfer("Session %d - Read %d Byte(s)\r\n", session, log, buffer, got, start, true);
  return got;
}

int Session_socket_write(TunnelLink* link, SOCKET s, const BYTE* data, DWORD length, int* error,
                         int session, int log) {
  int ignored = 0;
  if (!error) error = &ignored;
  DWORD start = Start_tick();
  if (link && link->ssl_connection && Net_services().link.is_ssl_extension_loaded()) {
    return Tunnel_write(Net_services().link.ssl_send_data, link->ssl_connection,
                        "Session %d - Wrote %d Byte(s) (to SSL tunnel)\r\n", data, length, error, session, log,
                        start);
  }
  if (link && link->ssh_connection && Net_services().link.is_ssh_extension_loaded() && s == INVALID_SOCKET) {
    return Tunnel_write(Net_services().link.ssh_send_data, link->ssh_connection,
                        "Session %d - Wrote %d Byte(s) (to SSH tunnel)\r\n", data, length, error, session, log,
                        start);
  }
  if (s == INVALID_SOCKET) return int(length);

  TcpSocketRecord* record = Host_record(session);
  if (!Held_bytes_clear(record, s, error)) return -1;
  Rc4State* cipher = record ? record->send_cipher : nullptr;
  if (!cipher) {
    int sent = send(s, reinterpret_cast<const char*>(data), int(length), 0);
    *error = sent < 0 ? WSAGetLastError() : 0;
    Log_transfer("Session %d - Wrote %d Byte(s)\r\n", session, log, data, sent, start, false);
    After_socket_write(link);
    return sent;
  }
  // The key stream advances only over bytes that reached the socket: what
  // the socket did not take is enciphered again when it is offered again.
  WireCopy copy(data, length);
  if (!copy.bytes()) return 0;
  Rc4State before = *cipher;
  Rc4_crypt(cipher, copy.bytes(), length);
  int sent = send(s, reinterpret_cast<const char*>(copy.bytes()), int(length), 0);
  *error = sent < 0 ? WSAGetLastError() : 0;
  if (sent < int(length)) {
    *cipher = before;
    if (sent > 0) Rc4_skip(cipher, DWORD(sent));
  }
  Log_transfer("Session %d - Wrote %d Byte(s)\r\n", session, log, data, sent, start, false);
  After_socket_write(link);
  return sent;
}

int Session_socket_write_whole(TunnelLink* link, SOCKET s, const BYTE* data, DWORD length,
                               int* error, int session, int log) {
  TcpSocketRecord* record = Host_record(session);
  if (!record || s == INVALID_SOCKET ||
      (link && link->ssl_connection && Net_services().link.is_ssl_extension_loaded())) {
    return Session_socket_write(link, s, data, length, error, session, log);
  }
  int ignored = 0;
  if (!error) error = &ignored;
  DWORD start = Start_tick();
  if (!Held_bytes_clear(record, s, error)) return -1;
  WireCopy copy(data, length);
  if (!copy.bytes()) return 0;
  Rc4State before{};
  if (record->send_cipher) {
    before = *record->send_cipher;
    Rc4_crypt(record->send_cipher, copy.bytes(), length);
  }
  int sent = send(s, reinterpret_cast<const char*>(copy.bytes()), int(length), 0);
  if (sent < 0) {
    *error = WSAGetLastError();
    if (record->send_cipher) *record->send_cipher = before;
    return -1;
  }
  // The bytes are committed: what the socket did not take leaves first next
  // time.
  if (DWORD(sent) < length && !Hold_bytes(record, copy.bytes() + sent, length - DWORD(sent))) {
    *error = WSAENOBUFS;
    return -1;
  }
  *error = 0;
  Log_transfer("Session %d - Wrote %d Byte(s)\r\n", session, log, data, int(length), start, false);
  After_socket_write(link);
  return int(length);
}

int Session_flush_held_bytes(int session, int* error) {
  int ignored = 0;
  if (!error) error = &ignored;
  TcpSocketRecord* record = Get_socket_record(session);
  if (!record || record->held_wire_fill == 0) return 1;
  if (record->socket < 0) {
    record->held_wire_fill = 0;
    return 1;
  }
  return Flush_held(record, SOCKET(record->socket), error);
}

TunnelLink* Session_link_open_ssl(TunnelLink* link, SOCKET s, int verify, int accept,
                                  const char* sessionText, int session) {
  if (!Net_services().link.is_ssl_extension_loaded()) {
    static bool told = false;
    if (!told && Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_TELNET, "SSL/TLS needs the SSL extension library, which is not loaded");
    told = true;
    return nullptr;
  }
  TunnelLink* use = link;
  if (!use) {
    use = static_cast<TunnelLink*>(calloc(1, sizeof(TunnelLink)));
    if (!use) return nullptr;
  }
  if (use->ssh_connection) sessionText = nullptr;
  void* connection = Net_services().link.ssl_open_connection(s, verify, accept, sessionText);
  if (!connection) {
    // A link of the caller's (it may hold an SSH connection) stays the
    // caller's to close.
    if (use != link) free(use);
    return nullptr;
  }
  use->ssl_connection = connection;
  if (session >= 0 && Network_logging_enabled()) {
    char line[64];
    qx_snprintf(line, sizeof line, "Session %d - Opened Connection\r\n", session + 1);
    Network_log_write(line, 1);
  }
  return use;
}

int Session_link_test(TunnelLink* link) {
  if (!link) return 1;
  if (link->ssh_connection && Net_services().link.is_ssh_extension_loaded()) {
    if (Net_services().link.ssh_test_connection(link->ssh_connection) != 0) return -1;
    if (!link->ssl_connection || !Net_services().link.is_ssl_extension_loaded()) return 2;
  }
  if (!link->ssl_connection || !Net_services().link.is_ssl_extension_loaded()) return 1;
  switch (Net_services().link.ssl_test_connection(link->ssl_connection)) {
    case 0: return 2;
    case 4: return 0;
    case 5: return 1;
    default: return -1;
  }
}

void Name_tunnel_client(TunnelLink* link, SOCKET s) {
  if (!link || !link->ssh_connection || s == INVALID_SOCKET || !Net_services().link.is_ssh_extension_loaded()) return;
  sockaddr_in local{};
  int size = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &size) != 0) return;
  char word[32];
  const int length = snprintf(word, sizeof word, "%s%u", kSshTunnelClientPort, unsigned(ntohs(local.sin_port)));
  Net_services().link.ssh_send_data(link->ssh_connection, reinterpret_cast<const BYTE*>(word), DWORD(length));
}

void Close_session_socket(TunnelLink* link, SOCKET s, int session, int reason, int wsaError) {
  if (link) {
    if (link->ssl_connection) Net_services().link.ssl_close_connection(link->ssl_connection, s);
    if (link->ssh_connection && Net_services().link.is_ssh_extension_loaded()) {
      Net_services().link.ssh_close_connection(link->ssh_connection);
    }
    free(link);
  }
  if (session >= 0 && Network_logging_enabled()) {
    char line[160];
    int used = qx_snprintf(line, sizeof line, "Session %d - Closed Connection", session + 1);
    if (reason > 0 || wsaError != 0) {
      if (wsaError != 0 && wsaError != 6) {
        used += qx_snprintf(line + used, sizeof line - size_t(used), " (%s, Winsock error %d)",
                            Close_reason_text(reason), wsaError);
      } else {
        used += qx_snprintf(line + used, sizeof line - size_t(used), " (%s)", Close_reason_text(reason));
      }
    }
    qx_snprintf(line + used, sizeof line - size_t(used), "\r\n");
    Network_log_write(line, 1);
  }
  if (s == INVALID_SOCKET) return;
  if (shutdown(s, SD_SEND) != 0) {
    closesocket(s);
    return;
  }
  Drains& drains = The_drains();
  {
    std::lock_guard<std::mutex> hold(drains.lock);
    drains.draining.push_back(s);
    ResetEvent(drains.idle);
  }
  HANDLE thread = CreateThread(nullptr, 0, Drain_thread, reinterpret_cast<LPVOID>(static_cast<uintptr_t>(s)), 0, nullptr);
  if (thread) {
    CloseHandle(thread);
    return;
  }
  Drain_thread(reinterpret_cast<LPVOID>(static_cast<uintptr_t>(s)));
}

int Wait_for_socket_drains(DWORD milliseconds) {
  Drains& drains = The_drains();
  if (milliseconds != INFINITE) WaitForSingleObject(drains.idle, milliseconds);
  std::unique_lock<std::mutex> hold(drains.lock);
  int cut = 0;
  if (milliseconds != INFINITE && !drains.draining.empty()) {
    // Shutting the receiving side wakes a drain that waits for the host.
    cut = int(drains.draining.size());
    drains.cutting = true;
    for (SOCKET s : drains.draining) shutdown(s, SD_RECEIVE);
  }
  drains.ended.wait(hold, [&] { return drains.draining.empty(); });
  drains.cutting = false;
  return cut;
}

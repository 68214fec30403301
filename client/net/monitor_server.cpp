// The session-monitor server: the listening socket, the one console
// connection, its keep-alive and login deadline, and the poll cycle that
// reads one piece of one message, processes one message and writes one
// queued item per call. Everything runs on the main thread without
// blocking.
#include "client/net/monitor_server.h"

#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/monitor_login_spacing.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/net/net_services.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

MonitorServer g_Monitor;

namespace {

// Set by tests that hold the device without a console.
std::atomic<int> g_testControlMode{0};

void Free_received(MonitorReceivedMessage* message) {
  if (!message) return;
  free(message->payload);
  free(message);
}

bool Open_listen_socket() {
  if (g_Monitor.listenSocket != INVALID_SOCKET) return true;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    g_Monitor.lastSocketError = DWORD(WSAGetLastError());
    Monitor_server_stop();
    return false;
  }
  u_long nonBlocking = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(g_pSettings && g_pSettings->MonitorPort ? g_pSettings->MonitorPort : kMonitorDefaultPort);
  address.sin_addr.s_addr = INADDR_ANY;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
      bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 0) != 0) {
    g_Monitor.lastSocketError = DWORD(WSAGetLastError());
    closesocket(s);
    Monitor_server_stop();
    return false;
  }
  g_Monitor.listenSocket = s;
  return true;
}

bool Address_allowed(const sockaddr_in& peer) {
  if (!g_Monitor.allowed) return true;
  for (const MonitorAddress* entry = g_Monitor.allowed; entry; entry = entry->next) {
    char text[sizeof entry->address + 1];
    memcpy(text, entry->address, sizeof entry->address);
    text[sizeof entry->address] = 0;
    if (inet_addr(text) == peer.sin_addr.s_addr) return true;
  }
  return false;
}

// What belongs to one console's connection goes with it. The control mode
// and mirroring stay for a later console: they count only while one is
// there (logged in, for the mode).
void Forget_connection() {
  for (std::atomic<BOOL>& watched : g_Monitor.watched) watched = FALSE;
  g_Monitor.displayCacheValid = FALSE;
  memset(g_Monitor.displayCache, 0, sizeof g_Monitor.displayCache);
  g_Monitor.lastFullScreenMode = 0;
  Monitor_abandon_scripts_transfer();
}

void Free_allowed() {
  while (MonitorAddress* entry = g_Monitor.allowed) {
    g_Monitor.allowed = entry->next;
    free(entry);
  }
}

// The server's own copy of the configuration's allowed addresses: the
// configuration keeps its list, so that a start after a stop holds the
// consoles to the same addresses. False (and no list) when memory ran out;
// the server must not then start open to every address.
bool Copy_allowed(const MonitorAddress* from) {
  Free_allowed();
  MonitorAddress** tail = &g_Monitor.allowed;
  for (; from; from = from->next) {
    auto* entry = static_cast<MonitorAddress*>(calloc(1, sizeof(MonitorAddress)));
    if (!entry) {
      Free_allowed();
      return false;
    }
    memcpy(entry->address, from->address, sizeof entry->address);
    *tail = entry;
    tail = &entry->next;
  }
  return true;
}

// Runs `work` with `link` as the link served.
template <typename Work>
void Serve(MonitorLink& link, Work work) {
  g_Monitor.serving = &link == &g_Monitor ? nullptr : &link;
  work();
  g_Monitor.serving = nullptr;
}

// The newcomer takes the console's place (the console's link is closed).
void Move_to_console(MonitorLink& newcomer) {
  if (g_Monitor.sendMutex) WaitForSingleObject(g_Monitor.sendMutex, INFINITE);
  static_cast<MonitorLink&>(g_Monitor) = newcomer;
  newcomer = MonitorLink{};
  g_Monitor.connected = TRUE;
  if (g_Monitor.sendMutex) ReleaseMutex(g_Monitor.sendMutex);
}

// A console that went leaves the slot to the oldest newcomer.
void Fill_empty_slot() {
  if (g_Monitor.clientSocket != INVALID_SOCKET) return;
  const DWORD now = GetTickCount();
  MonitorLink* oldest = nullptr;
  for (MonitorLink& link : g_Monitor.waiting) {
    if (link.clientSocket == INVALID_SOCKET) continue;
    if (!oldest || now - link.acceptedAt > now - oldest->acceptedAt) oldest = &link;
  }
  if (oldest) Move_to_console(*oldest);
}

// Newcomers refused since `since`: logged as one count a minute, not a
// line each, so that a peer connecting without pause does not flood the
// log.
struct Refusals {
  DWORD count;
  DWORD since;
};
Refusals g_refusals;

void Log_refusals(DWORD now, bool closing) {
  if (!g_refusals.count || (!closing && now - g_refusals.since < kMonitorRefusalLogMs)) return;
  if (Log_enabled(LOG_WARNING)) {
    Log_line(LOG_WARNING, LOGMOD_SHELL,
             "Session monitor refused %u connections in %u s: logins under way held every place, or their "
             "address's own; each was told so",
             unsigned(g_refusals.count), unsigned((now - g_refusals.since + 999) / 1000));
  }
  g_refusals.count = 0;
}

void Count_refusal(DWORD now) {
  if (!g_refusals.count) g_refusals.since = now;
  ++g_refusals.count;
}

// Why a newcomer is refused, in the lines of message 120 that its console
// shows.
enum class Refusal { kPlacesHeld, kAddressInLogin };

constexpr int kRefusalLines = 4;
constexpr int kRefusalWidth = 20;

void Send_refusal(SOCKET s, Refusal why) {
  static const char16_t* const kPlacesHeld[kRefusalLines] = {u"Session monitor busy", u"Logins under way",
                                                             u"hold every place.", u"Try again shortly."};
  static const char16_t* const kAddressInLogin[kRefusalLines] = {u"Session monitor busy", u"A login from this",
                                                                 u"address is under way", u"Try again shortly."};
  const char16_t* const* lines = why == Refusal::kPlacesHeld ? kPlacesHeld : kAddressInLogin;
  constexpr DWORD kLineSize = 2 * kRefusalWidth;
  constexpr DWORD kPayload = 8 + kRefusalLines * kLineSize;
  BYTE message[kMonitorHeaderSize + kPayload] = {};
  Monitor_put_u32(message, kMonitorHeaderSize);
  Monitor_put_u32(message + 4, kMonitorMessageLines);
  Monitor_put_u32(message + 12, kPayload);
  BYTE* payload = message + kMonitorHeaderSize;
  Monitor_put_u16(payload, kRefusalLines);
  Monitor_put_u16(payload + 2, kLineSize);
  for (int i = 0; i < kRefusalLines; ++i) {
    for (int c = 0; c < kRefusalWidth && lines[i][c]; ++c) {
      Monitor_put_u16(payload + 8 + i * kLineSize + 2 * c, WORD(lines[i][c]));
    }
  }
  // A fresh socket's buffer takes the whole message at once.
  send(s, reinterpret_cast<const char*>(message), int(sizeof message), 0);
  shutdown(s, SD_SEND);
}

// Reads and drops what a refused peer still sends; true once it closed or
// failed. Its socket is closed only then (or when its time is over), so
// that the close is orderly.
bool Drained(SOCKET s) {
  char scratch[512];
  for (int reads = 0; reads < 16; ++reads) {
    const int got = recv(s, scratch, int(sizeof scratch), 0);
    if (got > 0) continue;
    return got == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
  }
  return false;
}

void Close_refused(MonitorServer::Refused& refused) {
  if (refused.socket == INVALID_SOCKET) return;
  Drained(refused.socket);
  closesocket(refused.socket);
  refused = MonitorServer::Refused{};
}

void Refuse(SOCKET s, Refusal why, DWORD now) {
  Count_refusal(now);
  Send_refusal(s, why);
  MonitorServer::Refused* place = nullptr;
  for (MonitorServer::Refused& refused : g_Monitor.refused) {
    if (refused.socket == INVALID_SOCKET) {
      place = &refused;
      break;
    }
    if (!place || now - refused.since > now - place->since) place = &refused;
  }
  Close_refused(*place);
  place->socket = s;
  place->since = now;
}

void Serve_refused(DWORD now) {
  for (MonitorServer::Refused& refused : g_Monitor.refused) {
    if (refused.socket == INVALID_SOCKET) continue;
    if (Drained(refused.socket) || now - refused.since >= kMonitorRefusedLingerMs) Close_refused(refused);
  }
}

bool Not_logged_in(const MonitorLink& link) {
  return link.clientSocket != INVALID_SOCKET && link.loginState != kMonitorLoggedIn;
}

bool Login_failed(const MonitorLink& link) {
  return link.loginState == kMonitorLoginRefused || link.loginState == kMonitorLoginError;
}

// How readily a link not logged in gives its place to a newcomer from
// another address, none being free: 0 never; 3 its login failed (it stays
// only for the console to read the answer); 2 it has kept the device
// waiting for its next login step; 1 the login spacing holds it, and the
// newcomer's address may log in at once. A link in its login otherwise
// keeps its place, and so does one not logged in that answers at once.
int Readiness_to_give_way(const MonitorLink& link, bool newcomerMayLogIn, DWORD now) {
  if (!Not_logged_in(link)) return 0;
  if (Login_failed(link)) return 3;
  if (Monitor_owes_answer(link, now)) return 2;
  if (link.loginHeld && newcomerMayLogIn) return 1;
  return 0;
}

// The place a newcomer from `peer` takes (whoever holds it is closed
// first), or null: refused, `why` says why. Connections not logged in are
// one per address: a newcomer takes the place of its address's earlier
// connection unless that one is in its login and answers at once. Among
// other addresses the slot and the places beside it are taken in order;
// with none free the link most ready to give way goes, the oldest first.
MonitorLink* Place_for_newcomer(const sockaddr_in& peer, DWORD now, Refusal* why) {
  const DWORD address = peer.sin_addr.s_addr;
  MonitorLink* empty = nullptr;
  MonitorLink* leaving = nullptr;
  int readiness = 0;
  const bool newcomerMayLogIn = Monitor_login_wait(address, now) == 0;
  auto consider = [&](MonitorLink& link) {
    if (link.clientSocket == INVALID_SOCKET) {
      if (!empty) empty = &link;
      return;
    }
    const int ready = Readiness_to_give_way(link, newcomerMayLogIn, now);
    if (ready > readiness || (ready && ready == readiness && now - link.acceptedAt > now - leaving->acceptedAt)) {
      leaving = &link;
      readiness = ready;
    }
  };
  MonitorLink* const console = &g_Monitor;
  if (Not_logged_in(*console) && console->peerAddress.sin_addr.s_addr == address) {
    *why = Refusal::kAddressInLogin;
    return Monitor_in_login(*console) && !Monitor_owes_answer(*console, now) ? nullptr : console;
  }
  for (MonitorLink& link : g_Monitor.waiting) {
    if (link.clientSocket != INVALID_SOCKET && link.peerAddress.sin_addr.s_addr == address) {
      *why = Refusal::kAddressInLogin;
      return Monitor_in_login(link) && !Monitor_owes_answer(link, now) ? nullptr : &link;
    }
  }
  consider(*console);
  for (MonitorLink& link : g_Monitor.waiting) consider(link);
  *why = Refusal::kPlacesHeld;
  return empty ? empty : leaving;
}

// Closes the link that gives its place. A login that got the device's
// proof and goes unfinished counts as failed.
void Close_for_newcomer(MonitorLink& link, DWORD now) {
  Serve(link, [&] {
    if (Monitor_login_challenged(link)) Monitor_log_failed_login(link, now);
    Monitor_disconnect_client();
  });
}

// Takes one connection from the listen queue; false when there was none.
bool Accept_client() {
  sockaddr_in peer{};
  int length = sizeof peer;
  SOCKET s = accept(g_Monitor.listenSocket, reinterpret_cast<sockaddr*>(&peer), &length);
  if (s == INVALID_SOCKET) {
    const DWORD error = DWORD(WSAGetLastError());
    if (error != WSAEWOULDBLOCK) g_Monitor.lastSocketError = error;
    return false;
  }
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (!Address_allowed(peer)) {
    closesocket(s);
    return true;
  }
  // A console that is logged in, or in its login, keeps the slot: the
  // newcomer is served beside it until it logs in itself. So connecting
  // without pause takes no login away.
  Fill_empty_slot();
  const DWORD now = GetTickCount();
  Refusal why = Refusal::kPlacesHeld;
  MonitorLink* place = Place_for_newcomer(peer, now, &why);
  if (!place) {
    Refuse(s, why, now);
    return true;
  }
  const bool console = place == &g_Monitor;
  if (place->clientSocket != INVALID_SOCKET) Close_for_newcomer(*place, now);
  MonitorLink& link = *place;
  link.peerAddress = peer;
  link.clientSocket = s;
  link.acceptedAt = now;
  link.turnSince = now;
  link.keepAliveOutstanding = FALSE;
  link.enciphered = FALSE;
  link.lastKeepAlive = now;
  // Without a login in time the connection goes, freeing the slot; the
  // deadline runs once from here whatever the peer sends.
  link.deadlineArmed = TRUE;
  link.deadlineStart = now;
  link.deadlineLength = kMonitorLoginDeadlineMs;
  if (console) g_Monitor.connected = TRUE;
  return true;
}

// Reads at most one piece of one message.
void Receive_step() {
  MonitorLink& link = Monitor_link();
  if (link.clientSocket == INVALID_SOCKET || link.loginHeld) return;
  if (!link.inProgress) {
    link.inProgress = static_cast<MonitorReceivedMessage*>(calloc(1, sizeof(MonitorReceivedMessage)));
    if (!link.inProgress) return;
  }
  MonitorReceivedMessage* message = link.inProgress;
  const bool header = message->headerReceived < kMonitorHeaderSize;
  BYTE* target = header ? message->header + message->headerReceived : message->payload + message->payloadReceived;
  const DWORD wanted =
      header ? kMonitorHeaderSize - message->headerReceived : message->payloadLength - message->payloadReceived;
  int error = 0;
  const int got = Session_socket_read(link.tunnel, link.clientSocket, target, wanted, &error, -1, 1);
  if (got == 0) {
    Monitor_disconnect_client();
    return;
  }
  if (got < 0) {
    if (error != WSAEWOULDBLOCK) Monitor_disconnect_client();
    return;
  }
  if (link.enciphered) Rc4_crypt(&link.receiveCipher, target, DWORD(got));
  if (header) {
    message->headerReceived += DWORD(got);
    if (message->headerReceived < kMonitorHeaderSize) return;
    message->headerLength = Monitor_read_u32(message->header);
    message->id = Monitor_read_u32(message->header + 4);
    message->session = Monitor_read_u32(message->header + 8);
    message->payloadLength = Monitor_read_u32(message->header + 12);
    // A console that announces another header or more than any request
    // carries is dropped before anything is allocated for it.
    const DWORD limit = link.loginState == kMonitorLoggedIn ? kMonitorPayloadLimit : kMonitorLoginPayloadLimit;
    if (message->headerLength != kMonitorHeaderSize || message->payloadLength > limit) {
      Monitor_disconnect_client();
      return;
    }
    if (message->payloadLength) {
      message->payload = static_cast<BYTE*>(malloc(message->payloadLength + 1));
      if (!message->payload) Monitor_disconnect_client();
      return;
    }
  } else {
    message->payloadReceived += DWORD(got);
    if (message->payloadReceived < message->payloadLength) return;
    message->payload[message->payloadLength] = 0;
  }
  // Complete: to the received queue.
  if (link.receivedTail) {
    link.receivedTail->next = message;
  } else {
    link.receivedHead = message;
  }
  link.receivedTail = message;
  link.inProgress = nullptr;
}

// True when the client stopped answering keep-alives.
bool Keep_alive(DWORD now) {
  if (now - g_Monitor.lastKeepAlive < kMonitorKeepAliveMs) return false;
  g_Monitor.lastKeepAlive = now;
  // While the login spacing holds the console nothing is read from it, its
  // answer included: the login deadline bounds that wait instead.
  if (g_Monitor.keepAliveOutstanding && g_Monitor.loginHeld) return false;
  if (g_Monitor.keepAliveOutstanding) {
    g_Monitor.keepAliveOutstanding = FALSE;
    return true;
  }
  g_Monitor.keepAliveOutstanding = TRUE;
  Monitor_send_message(kMonitorKeepAlive, 0, nullptr, 0);
  return false;
}

// The deadlines and the send queue's bound of the link served; true when
// it was closed.
bool Link_expired(DWORD now) {
  MonitorLink& link = Monitor_link();
  if (link.clientSocket == INVALID_SOCKET) return false;
  const bool deadline = link.deadlineArmed && now - link.deadlineStart >= link.deadlineLength;
  if (!deadline && !Monitor_send_queue_overrun(now)) return false;
  // A login that got the device's proof and did not finish in time counts
  // as failed: that proof lets the password be tried offline.
  if (deadline && Monitor_login_challenged(link)) Monitor_log_failed_login(link, now);
  Monitor_disconnect_client();
  return true;
}

void Add_to_set(fd_set* set, SOCKET s) {
  if (s == INVALID_SOCKET || FD_ISSET(s, set) || set->fd_count >= FD_SETSIZE) return;
  set->fd_array[set->fd_count++] = s;
}

// The SSL handshake of message 4; false while the cycle must end here.
bool Ssl_start_done() {
  MonitorLink& link = Monitor_link();
  Monitor_flush_send_queue();
  if (link.sendHead) return false;
  if (!link.tunnel) {
    link.tunnel = Session_link_open_ssl(nullptr, link.clientSocket, 0, 1, nullptr, -1);
    if (!link.tunnel) {
      Monitor_disconnect_client();
      return false;
    }
  }
  const int test = Session_link_test(link.tunnel);
  if (test == 0) return false;
  if (test != 2) {
    Monitor_disconnect_client();
    return false;
  }
  link.sslStartPending = FALSE;
  return true;
}

// Processing, sending and receiving for the link served, after a select
// that reported `readable` and `failed`; false while the poll cycle must
// end here.
bool Link_step(const fd_set& readable, const fd_set& failed) {
  MonitorLink& link = Monitor_link();
  const SOCKET client = link.clientSocket;
  if (client == INVALID_SOCKET) return true;
  if (!link.sslStartPending) {
    Monitor_process_message();
    Monitor_flush_send_queue();
    if (link.sslStartPending) return false;
  } else if (!Ssl_start_done()) {
    return false;
  }
  // The socket may have been closed above.
  if (link.clientSocket == client && (link.tunnel || FD_ISSET(client, &readable))) Receive_step();
  if (link.clientSocket == client && FD_ISSET(client, &failed)) {
    int error = 0;
    int length = sizeof error;
    getsockopt(client, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    g_Monitor.lastSocketError = DWORD(error);
    Monitor_disconnect_client();
  }
  return true;
}

}  // namespace

int Monitor_server_start() {
  if (g_pSettings && g_pSettings->MonitorPassword[0]) g_Monitor.passwordRequired = TRUE;
  if (!g_Monitor.passwordRequired) return 0;
  Monitor_login_spacing_reset();
  g_refusals = Refusals{};
  Forget_connection();
  for (MonitorServer::Refused& refused : g_Monitor.refused) refused = MonitorServer::Refused{};
  if (!g_Monitor.sendMutex) g_Monitor.sendMutex = CreateMutex(nullptr, FALSE, nullptr);
  if (!g_Monitor.sendMutex) return 0;
  g_Monitor.serverThread = GetCurrentThreadId();
  if (!Copy_allowed(g_pSettings ? g_pSettings->MonitorAllowedAddresses : nullptr)) {
    Monitor_server_stop();
    return 0;
  }
  if (!Open_listen_socket()) return 0;
  g_Monitor.started = TRUE;
  Monitor_remove_scripts_leftover();
  return 1;
}

void Monitor_server_stop() {
  Log_refusals(GetTickCount(), true);
  if (g_Monitor.listenSocket != INVALID_SOCKET) closesocket(g_Monitor.listenSocket);
  g_Monitor.listenSocket = INVALID_SOCKET;
  Free_allowed();
  for (MonitorLink& link : g_Monitor.waiting) Serve(link, Monitor_disconnect_client);
  Monitor_disconnect_client();
  for (MonitorServer::Refused& refused : g_Monitor.refused) Close_refused(refused);
  if (g_Monitor.sendMutex) CloseHandle(g_Monitor.sendMutex);
  g_Monitor.sendMutex = nullptr;
  g_Monitor.started = FALSE;
  g_Monitor.passwordRequired = FALSE;
}

void Monitor_disconnect_client() {
  MonitorLink& link = Monitor_link();
  const bool console = &link == &g_Monitor;
  const bool locked = console && g_Monitor.connected && g_Monitor.loginState == kMonitorLoggedIn &&
                      g_Monitor.controlMode != 0;
  if (link.clientSocket != INVALID_SOCKET) {
    // The link's SSL connection goes with Close_session_socket; the socket
    // is closed here without draining what the console still sends, so
    // that the main thread never waits on a console.
    Close_session_socket(link.tunnel, INVALID_SOCKET, -1, -1, 0);
    shutdown(link.clientSocket, SD_BOTH);
    closesocket(link.clientSocket);
    link.tunnel = nullptr;
    link.clientSocket = INVALID_SOCKET;
    if (console) {
      g_Monitor.connected = FALSE;
      g_bDisplayUpdateRequested = 1;
      Net_services().monitor.build_session_menu();
      Net_services().monitor.set_signal_state(-1);
      Net_services().monitor.set_battery_state(-1);
    }
  }
  if (g_Monitor.sendMutex) WaitForSingleObject(g_Monitor.sendMutex, INFINITE);
  while (MonitorSendItem* item = link.sendHead) {
    link.sendHead = item->next;
    free(item->buffer);
    free(item);
  }
  Free_received(link.inProgress);
  while (MonitorReceivedMessage* message = link.receivedHead) {
    link.receivedHead = message->next;
    Free_received(message);
  }
  // Queues, login context, H, deadline, link protection and login state
  // start afresh.
  link = MonitorLink{};
  if (g_Monitor.sendMutex) ReleaseMutex(g_Monitor.sendMutex);
  if (!console) return;
  // The host profiles stay: they are the device's list, loaded for the
  // whole run and edited in place by the host dialog, not the console's.
  Forget_connection();
  // The device is the person's again until a console logs in: no lock line.
  if (locked) Monitor_show_control();
  Net_services().monitor.resize_screen(g_nActiveSession, 1);
}

// At most this many newcomers are taken from the listen queue in one
// cycle, so that peers connecting without pause leave the queue room for
// a console.
constexpr int kAcceptsPerCycle = 8;

void Monitor_poll(int) {
  if (!g_Monitor.started || g_Monitor.listenSocket == INVALID_SOCKET) return;
  // A newcomer beside a console that went is the only connection left.
  Fill_empty_slot();
  const DWORD now = GetTickCount();
  Log_refusals(now, false);
  Serve_refused(now);
  for (MonitorLink& link : g_Monitor.waiting) Serve(link, [now] { Link_expired(now); });
  if (g_Monitor.clientSocket != INVALID_SOCKET) {
    if (Keep_alive(now)) {
      Monitor_disconnect_client();
      return;
    }
    Monitor_notify_display_changes(now);
    if (Link_expired(now)) return;
  }
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  Add_to_set(&readable, g_Monitor.listenSocket);
  Add_to_set(&failed, g_Monitor.listenSocket);
  auto add = [&](SOCKET client) {
    Add_to_set(&readable, client);
    Add_to_set(&writable, client);
    Add_to_set(&failed, client);
  };
  add(g_Monitor.clientSocket);
  for (const MonitorLink& link : g_Monitor.waiting) add(link.clientSocket);
  timeval wait{0, 0};
  if (select(0, &readable, &writable, &failed, &wait) > 0) {
    if (FD_ISSET(g_Monitor.listenSocket, &readable)) {
      for (int i = 0; i < kAcceptsPerCycle && Accept_client(); ++i) {
      }
    }
    if (FD_ISSET(g_Monitor.listenSocket, &failed)) {
      Monitor_server_stop();
      return;
    }
    for (MonitorLink& link : g_Monitor.waiting) {
      Serve(link, [&] { Link_step(readable, failed); });
      if (link.loginState == kMonitorLoggedIn) {
        Monitor_disconnect_client();
        Move_to_console(link);
        Monitor_console_logged_in();
      }
    }
    if (!Link_step(readable, failed)) return;
  }
  Monitor_deliver_prompt_answers();
}

void Monitor_poll_pass(int value) {
  // Header, payload, processing: the three cycles of one message.
  constexpr int kCycles = 3;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    Monitor_poll(value);
    const MonitorLink& link = g_Monitor;
    const bool partlyIn = link.inProgress && link.inProgress->headerReceived;
    if (link.clientSocket == INVALID_SOCKET || (!partlyIn && !link.receivedHead)) return;
  }
}

void Monitor_show_control() {
  Net_services().monitor.build_session_menu();
  Net_services().monitor.show_message_lines(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
}

void Monitor_console_logged_in() {
  // A mode left by an earlier console holds the device again.
  if (g_Monitor.controlMode != 0) Monitor_show_control();
}

int Monitor_control_mode() {
  if (g_testControlMode) return g_testControlMode;
  return g_Monitor.connected && g_Monitor.loginState == kMonitorLoggedIn ? int(g_Monitor.controlMode.load()) : 0;
}

void Set_monitor_control_mode(int mode) { g_testControlMode = mode; }

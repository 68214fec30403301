// The session-monitor server: the listening socket, the one console
// connection, its keep-alive and login deadline, and the poll cycle that
// reads one piece of one message, processes one message and writes one
// queued item per call. Everything runs on the main thread without
// blocking.
#include "client/net/monitor_server.h"

#include <cstdlib>
#include <cstring>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/shell/app.h"
#include "client/shell/session.h"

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

void Accept_client() {
  sockaddr_in peer{};
  int length = sizeof peer;
  SOCKET s = accept(g_Monitor.listenSocket, reinterpret_cast<sockaddr*>(&peer), &length);
  if (s == INVALID_SOCKET) {
    g_Monitor.lastSocketError = DWORD(WSAGetLastError());
    return;
  }
  if (!Address_allowed(peer)) {
    closesocket(s);
    return;
  }
  // The newest console wins.
  if (g_Monitor.clientSocket != INVALID_SOCKET) Monitor_disconnect_client();
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  g_Monitor.peerAddress = peer;
  g_Monitor.clientSocket = s;
  g_Monitor.connected = TRUE;
  g_Monitor.keepAliveOutstanding = FALSE;
  g_Monitor.enciphered = FALSE;
  g_Monitor.lastKeepAlive = GetTickCount();
}

// Reads at most one piece of one message.
void Receive_step() {
  if (!g_Monitor.connected) return;
  if (!g_Monitor.inProgress) {
    g_Monitor.inProgress = static_cast<MonitorReceivedMessage*>(calloc(1, sizeof(MonitorReceivedMessage)));
    if (!g_Monitor.inProgress) return;
  }
  MonitorReceivedMessage* message = g_Monitor.inProgress;
  const bool header = message->headerReceived < kMonitorHeaderSize;
  BYTE* target = header ? message->header + message->headerReceived : message->payload + message->payloadReceived;
  const DWORD wanted =
      header ? kMonitorHeaderSize - message->headerReceived : message->payloadLength - message->payloadReceived;
  int error = 0;
  const int got = Session_socket_read(g_Monitor.tunnel, g_Monitor.clientSocket, target, wanted, &error, -1, 1);
  if (got == 0) {
    Monitor_disconnect_client();
    return;
  }
  if (got < 0) {
    if (error != WSAEWOULDBLOCK) Monitor_disconnect_client();
    return;
  }
  if (g_Monitor.enciphered) Rc4_crypt(&g_Monitor.receiveCipher, target, DWORD(got));
  if (header) {
    message->headerReceived += DWORD(got);
    if (message->headerReceived < kMonitorHeaderSize) return;
    message->headerLength = Monitor_read_u32(message->header);
    message->id = Monitor_read_u32(message->header + 4);
    message->session = Monitor_read_u32(message->header + 8);
    message->payloadLength = Monitor_read_u32(message->header + 12);
    // A console that announces another header or more than any request
    // carries is dropped before anything is allocated for it.
    const DWORD limit =
        g_Monitor.loginState == kMonitorLoggedIn ? kMonitorPayloadLimit : kMonitorLoginPayloadLimit;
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
  if (g_Monitor.receivedTail) {
    g_Monitor.receivedTail->next = message;
  } else {
    g_Monitor.receivedHead = message;
  }
  g_Monitor.receivedTail = message;
  g_Monitor.inProgress = nullptr;
}

// True when the client stopped answering keep-alives.
bool Keep_alive(DWORD now) {
  if (now - g_Monitor.lastKeepAlive < kMonitorKeepAliveMs) return false;
  g_Monitor.lastKeepAlive = now;
  if (g_Monitor.keepAliveOutstanding) {
    g_Monitor.keepAliveOutstanding = FALSE;
    return true;
  }
  g_Monitor.keepAliveOutstanding = TRUE;
  Monitor_send_message(kMonitorKeepAlive, 0, nullptr, 0);
  return false;
}

bool Login_deadline_passed(DWORD now) {
  if (!g_Monitor.deadlineArmed || now - g_Monitor.deadlineStart < g_Monitor.deadlineLength) return false;
  Monitor_disconnect_client();
  return true;
}

void Add_to_set(fd_set* set, SOCKET s) {
  if (s == INVALID_SOCKET || FD_ISSET(s, set) || set->fd_count >= FD_SETSIZE) return;
  set->fd_array[set->fd_count++] = s;
}

// The SSL handshake of message 4; false while the cycle must end here.
bool Ssl_start_done() {
  Monitor_flush_send_queue();
  if (g_Monitor.sendHead) return false;
  if (!g_Monitor.tunnel) {
    g_Monitor.tunnel = Session_link_open_ssl(nullptr, g_Monitor.clientSocket, 0, 1, nullptr, -1);
    if (!g_Monitor.tunnel) {
      Monitor_disconnect_client();
      return false;
    }
  }
  const int test = Session_link_test(g_Monitor.tunnel);
  if (test == 0) return false;
  if (test != 2) {
    Monitor_disconnect_client();
    return false;
  }
  g_Monitor.sslStartPending = FALSE;
  return true;
}

}  // namespace

int Monitor_server_start() {
  if (g_pSettings && g_pSettings->MonitorPassword[0]) g_Monitor.passwordRequired = TRUE;
  if (!g_Monitor.passwordRequired) return 0;
  memset(g_Monitor.watched, 0, sizeof g_Monitor.watched);
  if (!g_Monitor.sendMutex) g_Monitor.sendMutex = CreateMutex(nullptr, FALSE, nullptr);
  if (!g_Monitor.sendMutex) return 0;
  g_Monitor.serverThread = GetCurrentThreadId();
  if (!Open_listen_socket()) return 0;
  g_Monitor.started = TRUE;
  g_Monitor.allowed = g_pSettings->MonitorAllowedAddresses;
  g_pSettings->MonitorAllowedAddresses = nullptr;
  return 1;
}

void Monitor_server_stop() {
  if (g_Monitor.listenSocket != INVALID_SOCKET) closesocket(g_Monitor.listenSocket);
  g_Monitor.listenSocket = INVALID_SOCKET;
  while (MonitorAddress* entry = g_Monitor.allowed) {
    g_Monitor.allowed = entry->next;
    free(entry);
  }
  Monitor_disconnect_client();
  if (g_Monitor.sendMutex) CloseHandle(g_Monitor.sendMutex);
  g_Monitor.sendMutex = nullptr;
  g_Monitor.started = FALSE;
  g_Monitor.passwordRequired = FALSE;
}

void Monitor_disconnect_client() {
  if (g_Monitor.clientSocket != INVALID_SOCKET) {
    // The link's SSL connection goes with Close_session_socket; the socket
    // is closed here without draining what the console still sends, so
    // that the main thread never waits on a console.
    Close_session_socket(g_Monitor.tunnel, INVALID_SOCKET, -1, -1, 0);
    shutdown(g_Monitor.clientSocket, SD_BOTH);
    closesocket(g_Monitor.clientSocket);
    g_Monitor.displayCacheValid = FALSE;
    memset(g_Monitor.displayCache, 0, sizeof g_Monitor.displayCache);
    g_Monitor.tunnel = nullptr;
    g_Monitor.clientSocket = INVALID_SOCKET;
    g_Monitor.connected = FALSE;
    g_bDisplayUpdateRequested = 1;
    if (CSablirox* app = Get_app()) {
      app->BuildSessionMenu();
      if (CScreenView* view = app->View()) {
        view->StatusIcons().SetSignalState(-1);
        view->StatusIcons().SetBatteryState(-1);
      }
    }
  }
  if (g_Monitor.sendMutex) {
    WaitForSingleObject(g_Monitor.sendMutex, INFINITE);
    while (MonitorSendItem* item = g_Monitor.sendHead) {
      g_Monitor.sendHead = item->next;
      free(item->buffer);
      free(item);
    }
    g_Monitor.sendTail = nullptr;
    ReleaseMutex(g_Monitor.sendMutex);
  }
  Free_received(g_Monitor.inProgress);
  g_Monitor.inProgress = nullptr;
  while (MonitorReceivedMessage* message = g_Monitor.receivedHead) {
    g_Monitor.receivedHead = message->next;
    Free_received(message);
  }
  g_Monitor.receivedTail = nullptr;
  Monitor_login_clear(&g_Monitor.login);
  memset(g_Monitor.passwordHash, 0, sizeof g_Monitor.passwordHash);
  Free_host_profiles();
  Monitor_abandon_scripts_transfer();
  memset(g_Monitor.watched, 0, sizeof g_Monitor.watched);
  g_Monitor.deadlineArmed = FALSE;
  g_Monitor.lastFullScreenMode = 0;
  g_Monitor.sslStartPending = FALSE;
  g_Monitor.enciphered = FALSE;
  g_Monitor.loginState = kMonitorLoginPending;
  if (CSablirox* app = Get_app()) app->ResizeScreen(g_nActiveSession, 1);
}

void Monitor_poll(int) {
  if (!g_Monitor.started || g_Monitor.listenSocket == INVALID_SOCKET) return;
  if (g_Monitor.clientSocket != INVALID_SOCKET) {
    const DWORD now = GetTickCount();
    if (Keep_alive(now)) {
      Monitor_disconnect_client();
      return;
    }
    Monitor_notify_display_changes(now);
    if (Login_deadline_passed(now)) return;
  }
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  Add_to_set(&readable, g_Monitor.listenSocket);
  Add_to_set(&readable, g_Monitor.clientSocket);
  Add_to_set(&writable, g_Monitor.clientSocket);
  Add_to_set(&failed, g_Monitor.listenSocket);
  Add_to_set(&failed, g_Monitor.clientSocket);
  timeval wait{0, 0};
  if (select(0, &readable, &writable, &failed, &wait) > 0) {
    if (FD_ISSET(g_Monitor.listenSocket, &readable)) Accept_client();
    if (FD_ISSET(g_Monitor.listenSocket, &failed)) {
      Monitor_server_stop();
      return;
    }
    const SOCKET client = g_Monitor.clientSocket;
    if (client != INVALID_SOCKET && g_Monitor.connected) {
      if (!g_Monitor.sslStartPending) {
        Monitor_process_message();
        Monitor_flush_send_queue();
        if (g_Monitor.sslStartPending) return;
      } else if (!Ssl_start_done()) {
        return;
      }
    }
    // The socket may have been replaced or closed above.
    if (g_Monitor.clientSocket == client && client != INVALID_SOCKET &&
        (g_Monitor.tunnel || FD_ISSET(client, &readable))) {
      Receive_step();
    }
    if (g_Monitor.clientSocket == client && client != INVALID_SOCKET && FD_ISSET(client, &failed)) {
      int error = 0;
      int length = sizeof error;
      getsockopt(client, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      g_Monitor.lastSocketError = DWORD(error);
      Monitor_disconnect_client();
    }
  }
  Monitor_deliver_prompt_answers();
}

int Monitor_control_mode() {
  if (g_testControlMode) return g_testControlMode;
  return g_Monitor.connected && g_Monitor.loginState == kMonitorLoggedIn ? int(g_Monitor.controlMode.load()) : 0;
}

void Set_monitor_control_mode(int mode) { g_testControlMode = mode; }

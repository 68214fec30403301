#include "client/net/host_data_watch.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"

namespace {

struct Watch {
  std::mutex lock;
  std::vector<SOCKET> sockets;  // watched while armed
  bool armed = false;
  unsigned long generation = 0;  // counts the arms: a post answers the arm it saw
  bool stopping = false;
  // A datagram socket of its own on loopback: a byte sent to it ends the
  // thread's wait, so that it takes the new sockets or stops.
  SOCKET wake = INVALID_SOCKET;
  sockaddr_in wakeAddress{};
  HWND window = nullptr;
  UINT message = 0;
  bool running = false;  // a thread runs (main thread's view)
};
// Never destroyed: the thread may still be ending when the program exits.
Watch& g_watch = *new Watch;

void Wake_thread() {
  const char reason = 1;
  sendto(g_watch.wake, &reason, 1, 0, reinterpret_cast<const sockaddr*>(&g_watch.wakeAddress),
         sizeof g_watch.wakeAddress);
}

void Run() {
  for (;;) {
    qx_fd_set readable;
    FD_ZERO(&readable);
    FD_SET(g_watch.wake, &readable);
    unsigned long generation;
    bool armed;
    {
      std::lock_guard<std::mutex> hold(g_watch.lock);
      if (g_watch.stopping) break;
      generation = g_watch.generation;
      armed = g_watch.armed;
      if (armed)
        for (SOCKET socket : g_watch.sockets) FD_SET(socket, &readable);
    }
    const int ready = select(0, &readable, nullptr, nullptr, nullptr);
    if (ready == SOCKET_ERROR) {
      // A socket closed under the wait: none is watched until the next arm.
      std::lock_guard<std::mutex> hold(g_watch.lock);
      if (!armed) break;  // the wake socket itself failed
      if (g_watch.generation == generation) g_watch.armed = false;
      continue;
    }
    if (FD_ISSET(g_watch.wake, &readable)) {
      char reasons[64];
      recv(g_watch.wake, reasons, sizeof reasons, 0);
      continue;
    }
    {
      std::lock_guard<std::mutex> hold(g_watch.lock);
      if (g_watch.generation != generation) continue;
      g_watch.armed = false;
    }
    PostMessageW(g_watch.window, g_watch.message, 0, 0);
  }
  closesocket(g_watch.wake);
}

}  // namespace

bool Host_data_watch_start(HWND window, UINT message) {
  if (g_watch.running) return true;
  SOCKET wake = socket(AF_INET, SOCK_DGRAM, 0);
  if (wake == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (bind(wake, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(wake, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    closesocket(wake);
    return false;
  }
  g_watch.wake = wake;
  g_watch.wakeAddress = address;
  g_watch.window = window;
  g_watch.message = message;
  g_watch.stopping = false;
  g_watch.armed = false;
  g_watch.sockets.clear();
  g_watch.running = true;
  std::thread(Run).detach();
  return true;
}

void Host_data_watch_stop() {
  if (!g_watch.running) return;
  g_watch.running = false;
  {
    std::lock_guard<std::mutex> hold(g_watch.lock);
    g_watch.stopping = true;
  }
  // The thread closes its socket as it ends.
  Wake_thread();
}

void Host_data_watch_arm() {
  if (!g_watch.running) return;
  std::vector<SOCKET> sockets;
  for (int session = 0; session < g_nTcpSessionCount; ++session) {
    const TcpSocketRecord* record = Get_socket_record(session);
    if (!record || record->web_session || record->socket < 0 || Tcp_reading_paused(session)) continue;
    const bool read = record->state == SOCKET_CONNECTED || record->state == SOCKET_SSL ||
                      record->state == SOCKET_HANDSHAKE || record->state == SOCKET_SSH;
    if (read && sockets.size() + 1 < FD_SETSIZE) sockets.push_back(SOCKET(record->socket));
  }
  {
    std::lock_guard<std::mutex> hold(g_watch.lock);
    if (g_watch.armed == !sockets.empty() && g_watch.sockets == sockets) return;
    g_watch.sockets = std::move(sockets);
    g_watch.armed = !g_watch.sockets.empty();
    ++g_watch.generation;
  }
  Wake_thread();
}

bool Host_data_watch_armed() {
  std::lock_guard<std::mutex> hold(g_watch.lock);
  return g_watch.armed;
}

#include "tests/client/net/tcp_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "client/emulation/ds5250.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/vt_screen.h"
#include "client/net/network_log.h"
#include "client/net/network_log_settings.h"
#include "client/net/network_status.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "tests/support/socket_layer_up.h"
#include "tests/support/wait_scale.h"

namespace qx::test {

namespace {

sockaddr_in Loopback_address(USHORT port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The predicate runs with the lock held and is tested before the first wait, so a change that came
// earlier is not missed. After a timeout the result is the predicate's value at that moment.
template <class Predicate>
bool Wait_for(std::mutex& lock, std::condition_variable& changed, int milliseconds, Predicate done) {
  std::unique_lock<std::mutex> hold(lock);
  return changed.wait_for(hold, std::chrono::milliseconds(milliseconds), done);
}

}  // namespace

LoopbackPeer::LoopbackPeer(int backlog) {
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback_address(0);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, backlog);
  int length = sizeof address;
  // Port 0 in the bind lets the system pick a free port, and getsockname reads back which. The
  // socket listens before the thread starts, so a client can connect even before accept is
  // reached.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&LoopbackPeer::Run, this);
}

LoopbackPeer::~LoopbackPeer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The thread may be waiting in three places: the notify ends a pause, Close ends a recv, and
  // closing the listener ends an accept that no client answered. join has to follow all three or
  // it could wait forever.
  Close();
  closesocket(listener_);
  thread_.join();
  WSACleanup();
}

void LoopbackPeer::Run() {
  SOCKET connection = accept(listener_, nullptr, nullptr);
  if (connection == INVALID_SOCKET) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    connection_ = connection;
    accepted_ = true;
  }
  changed_.notify_all();
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return !paused_ || stopping_; });
      if (stopping_) return;
    }
    char buffer[4096];
    // recv runs without the lock, so a blocked read holds up neither Send nor Close. A pause takes
    // effect only before the next recv; one already waiting still stores what it gets.
    int got = recv(connection, buffer, sizeof buffer, 0);
    std::lock_guard<std::mutex> hold(lock_);
    if (got > 0) {
      received_.append(buffer, size_t(got));
      changed_.notify_all();
      continue;
    }
    clientClosed_ = true;
    // The client drains until this side closes too.
    if (connection_ != INVALID_SOCKET && !keepOpen_) {
      closesocket(connection_);
      connection_ = INVALID_SOCKET;
    }
    changed_.notify_all();
    return;
  }
}

bool LoopbackPeer::WaitAccepted(int milliseconds) {
  return Wait_for(lock_, changed_, milliseconds, [this] { return accepted_; });
}

void LoopbackPeer::Send(const std::string& bytes) {
  SOCKET connection;
  {
    std::lock_guard<std::mutex> hold(lock_);
    connection = connection_;
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    int result = send(connection, bytes.data() + sent, int(bytes.size() - sent), 0);
    if (result <= 0) return;
    sent += size_t(result);
  }
}

std::string LoopbackPeer::Received() {
  std::lock_guard<std::mutex> hold(lock_);
  return received_;
}

// Counts all bytes since the connection began, not new ones: after 10 bytes, waiting for 5 more
// takes a count of 15.
bool LoopbackPeer::WaitReceived(size_t count, int milliseconds) {
  return Wait_for(lock_, changed_, milliseconds, [&] { return received_.size() >= count; });
}

bool LoopbackPeer::WaitClientClosed(int milliseconds) {
  return Wait_for(lock_, changed_, milliseconds, [this] { return clientClosed_; });
}

void LoopbackPeer::Pause(bool paused) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    paused_ = paused;
  }
  changed_.notify_all();
}

void LoopbackPeer::KeepOpen(bool keep) {
  std::lock_guard<std::mutex> hold(lock_);
  keepOpen_ = keep;
}

void LoopbackPeer::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  if (connection_ == INVALID_SOCKET) return;
  // Lingering switched on with a time of zero makes closesocket abort the connection with a reset
  // instead of closing it in order.
  linger abort{1, 0};
  setsockopt(connection_, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abort), sizeof abort);
  closesocket(connection_);
  connection_ = INVALID_SOCKET;
}

void LoopbackPeer::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  if (connection_ == INVALID_SOCKET) return;
  closesocket(connection_);
  connection_ = INVALID_SOCKET;
}

HostProfile Loopback_profile(USHORT port, const char* terminalType) {
  HostProfile profile;
  Init_host_profile(&profile);
  strcpy(profile.server_ip_address, "127.0.0.1");
  strcpy(profile.server_alias_name, "loop");
  profile.port_number = port;
  strncpy(profile.telnet_terminal_type, terminalType, sizeof profile.telnet_terminal_type - 1);
  return profile;
}

void TcpTest::SetUp() {
  DeviceTest::SetUp();
  Reset_session_runtime();
  g_nSessionCount = 4;
  Alloc_session_records();
  Reset_telnet_sessions();
  Reset_tcp_layer();
  Reset_send_list();
  Reset_tcp_poll();
  Reset_network_log();
  BringSocketLayerUp();
  // A fatal assertion inside the helper returns only from the helper, so SetUp has to stop itself.
  if (HasFatalFailure()) return;
  g_NetworkStatus.pingConnected = 1;
  // The emulation layers, so that a connected session starts its emulation.
  g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  Init_5250_dspt_layer(kMaxSessions);
  Init_5250_data_stream_layer(kMaxSessions);
  Vthp_layer_init();
  const char* arguments[] = {"Sablirox"};
  ASSERT_EQ(Telnet_init(1, arguments), 1);
  Set_tcp_event_observer(&TcpTest::Observe, this);
}

void TcpTest::TearDown() {
  // Detached first, so that closing the emulations and sessions below records no more events.
  Set_tcp_event_observer(nullptr, nullptr);
  for (int session = 0; session < kMaxSessions; ++session) Close_session_emulation(session);
  Telnet_shutdown();
  Shutdown_5250_dspt_layer();
  Shutdown_5250_data_stream_layer();
  Free_5250_screens();
  Vthp_layer_shutdown();
  Reset_vthp_layer();
  free(g_pHostSendBuffer);
  g_pHostSendBuffer = nullptr;
  Reset_tcp_layer();
  Reset_send_list();
  Reset_tcp_poll();
  Close_network_log(1);
  Clear_network_log_file();
  Reset_network_log();
  g_NetworkStatus.socketLayerUp = 0;
  Reset_network_status();
  Reset_telnet_sessions();
  Reset_session_runtime();
  qx::net::ResetForTest();
  DeviceTest::TearDown();
}

void TcpTest::Use_host(int session, const HostProfile& profile) {
  Copy_host_profile_to_session(session, &profile);
}

bool TcpTest::Poll_until(const std::function<bool()>& done, int passes) {
  // At a scale of 1, 100 passes sleep at least 200 ms in total. The condition is also tested
  // before the poll, so one that already holds does not advance the client.
  for (int pass = 0, limit = passes * Wait_scale(); pass < limit; ++pass) {
    if (done()) return true;
    Tcp_poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

bool TcpTest::Wait_screen(const std::string& text, std::string (*screen)(int)) {
  return Poll_until([&] { return screen(0).find(text) != std::string::npos; }, 15000);
}

bool TcpTest::Saw(int session, int event) const {
  for (const SeenEvent& seen : events_) {
    if (seen.session == session && seen.event == event) return true;
  }
  return false;
}

std::vector<int> TcpTest::Events_of(int session) const {
  std::vector<int> events;
  for (const SeenEvent& seen : events_) {
    if (seen.session == session) events.push_back(seen.event);
  }
  return events;
}

void TcpTest::Observe(void* context, int session, int event, const void* data, int length) {
  auto* test = static_cast<TcpTest*>(context);
  const TelnetSession* telnet = Get_telnet_session(session);
  SeenEvent seen{session, event, {}, 0, 0, BYTE(telnet ? telnet->resume_state : 0)};
  if (event == TCP_EVENT_HOST_DATA && data) {
    // For host data the pointer leads to a HostRecord, so the size comes from the record and the
    // length argument is not used. The bytes are copied because events_ outlives this call.
    const auto* record = static_cast<const HostRecord*>(data);
    seen.data.assign(reinterpret_cast<const char*>(record->data), record->length);
    seen.eor = record->eor;
    seen.more = record->more;
  } else if (data && length > 0) {
    seen.data.assign(static_cast<const char*>(data), size_t(length));
  }
  test->events_.push_back(seen);
}

}  // namespace qx::test

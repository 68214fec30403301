// A host of a bench's own on a free loopback port: it takes one connection
// and serves it on a thread of its own. Whole-process benchmarks only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace qx::bench {

class LoopbackHost {
 public:
  LoopbackHost() = default;
  ~LoopbackHost() { Stop(); }
  LoopbackHost(const LoopbackHost&) = delete;
  LoopbackHost& operator=(const LoopbackHost&) = delete;

  // Listens; `serve` runs on the host's thread once the connection came.
  bool Listen(std::function<void()> serve) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return false;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve = std::move(serve)] {
      connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection_ >= 0 && !stopping_) serve();
    });
    return true;
  }
  unsigned short Port() const { return port_; }
  int Connection() const { return connection_; }
  const std::atomic<bool>& Stopping() const { return stopping_; }
  void Stop() {
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    if (connection_ >= 0) close(connection_);
    listener_ = connection_ = -1;
  }
  // Sends all the bytes (false when the connection ended).
  bool Send_all(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t put = send(connection_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (put <= 0) return false;
      at += static_cast<size_t>(put);
    }
    return true;
  }

 private:
  int listener_ = -1;
  std::atomic<int> connection_{-1};
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace qx::bench

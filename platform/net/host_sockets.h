// The host's BSD sockets behind the Winsock layer. The Winsock names clash
// with the host's, so the two never meet in one file: winsock.cpp sees only
// the device's names and reaches the host through these functions, which
// take plain descriptors and numbers and answer the device's error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::net::host {

// The device's error number for an errno value.
int WsaErrorFromErrno(int error);

// Each call answers -1 (or a negative count) with the device's error number
// in *error, else what the host answered.
int OpenSocket(int type, int protocol, int* error);  // type 1 stream, 2 datagram
void CloseSocket(int fd, bool wakeOthers);
int Bind(int fd, uint32_t address, uint16_t port, int* error);  // both in network order
int Listen(int fd, int backlog, int* error);
int Accept(int fd, uint32_t* address, uint16_t* port, int* error);
// EINPROGRESS and EAGAIN answer WSAEWOULDBLOCK.
int Connect(int fd, uint32_t address, uint16_t port, int* error);
long Send(int fd, const void* data, size_t length, bool outOfBand, int* error);
// One datagram to an address (network order) and port (host order).
long SendTo(int fd, const void* data, size_t length, uint32_t address, uint16_t port, int* error);
long Receive(int fd, void* buffer, size_t length, bool peek, bool outOfBand, int* error);
int Shutdown(int fd, int how, int* error);  // 0 receive, 1 send, 2 both
int SetNonBlocking(int fd, bool on, int* error);
int BytesWaiting(int fd, int* count, int* error);
int LocalAddress(int fd, uint32_t* address, uint16_t* port, int* error);
int PeerAddress(int fd, uint32_t* address, uint16_t* port, int* error);

enum class Option { kKeepAlive, kReuseAddress, kOutOfBandInline, kSendBuffer, kReceiveBuffer, kNoDelay, kType };
int SetOption(int fd, Option option, int value, int* error);
int GetOption(int fd, Option option, int* value, int* error);
int SetLinger(int fd, bool on, int seconds, int* error);
int GetLinger(int fd, bool* on, int* seconds, int* error);
// The socket's pending error as a device number (0 none); reading clears it.
int TakeSocketError(int fd, int* socketError, int* error);

// One socket of a poll: what is asked and what came.
struct PollItem {
  int fd;
  bool wantRead, wantWrite, wantPriority;
  bool readable, writable, priority, failed, hungUp;
};
// Waits up to `milliseconds` of real time (-1: without end); the number of
// sockets with anything to report, or -1 with the device's error.
int Poll(std::vector<PollItem>& items, int milliseconds, int* error);

// IPv4 addresses of a name in network order and its canonical name; 0, or
// the device's look-up error (WSAHOST_NOT_FOUND ...).
int Resolve(const char* name, std::vector<uint32_t>* addresses, std::string* canonical);
int HostName(std::string* name);

struct HostAdapter {
  std::string name;
  std::vector<uint8_t> hardwareAddress;
  std::vector<std::pair<uint32_t, uint32_t>> ipAddresses;  // address, mask; network order
  uint32_t index;
  bool wireless;
};
// The host's interfaces except loopback, in the host's order.
std::vector<HostAdapter> ListAdapters();

}  // namespace qx::net::host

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


// ICMP echo sockets (host_link.cpp). kind 1: the unprivileged datagram
// ("ping") socket; 2: a raw socket. -1 with the errno value in *error.
int OpenIcmpSocket(int kind, int* error);
int BindIcmpSocket(int fd);
// The identifier the kernel writes into a datagram ICMP socket's requests
// (its local port), host order.
int IcmpLocalIdentifier(int fd, uint16_t* id);
// One ICMP message to an IPv4 address (network order); the TTL (0: the
// host's) and type of service (-1: the host's). -1 with errno in *error.
long IcmpSendTo(int fd, const void* data, size_t length, uint32_t address, int ttl, int tos, int* error);
// Waits up to `milliseconds` of real time for a datagram or a queued
// error: 1 ready, 0 not.
int WaitIcmpReadable(int fd, int milliseconds);
// What one read brought: a datagram, or (fromErrorQueue) a report of the
// network about a request, whose bytes are that request.
struct IcmpRead {
  size_t length = 0;
  bool truncated = false;
  bool fromErrorQueue = false;
  bool isError = false;
  bool errorLocal = false;  // the host's own refusal (errorNumber), not an ICMP message
  uint8_t errorType = 0;
  uint8_t errorCode = 0;
  int errorNumber = 0;
  uint32_t from = 0;  // network order
  uint8_t ttl = 0;
  uint8_t tos = 0;
};
long IcmpReceive(int fd, void* buffer, size_t size, IcmpRead* read, int* error);
// net.ipv4.ping_group_range as the kernel shows it ("1 0"), empty when unknown.
std::string PingGroupRange();

// What the host tells of an interface's link (host_link.cpp).
struct HostLink {
  bool exists = false;
  bool up = false;
  bool carrier = false;
  bool wireless = false;
  bool extensions = false;  // the wireless extensions answered
  std::string ssid;         // at most 32 bytes
  bool hasBssid = false;
  uint8_t bssid[6] = {};
  bool hasMode = false;
  bool adHoc = false;
  bool hasSignal = false;
  int signalDbm = 0;
};
// False when there is no such interface.
bool ReadLink(const std::string& name, HostLink* link);

}  // namespace qx::net::host

// Fuzz target of ICMP reply matching: the first byte chooses whether the
// datagram carries its IPv4 header (a raw socket's read) and the next four
// the identifier and sequence looked for; the rest is one datagram. A
// match must describe bytes inside the datagram, and an error must carry
// one of the IP status codes.
#include <cstdint>
#include <cstdlib>

#include "platform/net/icmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool withHeader = data[0] & 1;
  const WORD identifier = static_cast<WORD>((data[1] << 8) | data[2]);
  const WORD sequence = static_cast<WORD>((data[3] << 8) | data[4]);
  const BYTE* packet = data + 5;
  const size_t length = size - 5;
  const qx::net::IcmpMatch match = qx::net::MatchIcmpReply(packet, length, withHeader, identifier, sequence);
  if (match.kind == qx::net::IcmpMatch::kReply &&
      (match.dataOffset > length || match.dataLength > length - match.dataOffset))
    abort();
  if (match.kind == qx::net::IcmpMatch::kError && (match.status < 11002 || match.status > 11050)) abort();
  if (match.kind == qx::net::IcmpMatch::kNone && (match.dataLength != 0 || match.status != 0)) abort();
  return 0;
}

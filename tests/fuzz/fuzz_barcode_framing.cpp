// A serial scanner's byte stream through the label framer, in chunks with
// pauses between them. Each control byte gives a pause of 0 to 63 ms (low
// six bits); bit 6 asks for a look without bytes, bit 7 for a chunk whose
// length is the next byte (else 4 bytes), and a length of 255 for a run of
// the following byte longer than a label may be. Every label must be
// non-empty, hold no CR or LF and fit 40000 bytes; without a cut label,
// the labels are exactly the bytes fed less the CRs and LFs, in order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/devices/barcode_framing.h"

using qx::devices::BarcodeLabel;
using qx::devices::BarcodeLabelFramer;
using qx::devices::kBarcodeLabelLimit;
using qx::devices::kBarcodeSilenceMs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BarcodeLabelFramer framer;
  std::vector<BarcodeLabel> labels;
  std::string fed;
  DWORD tick = 0xFFFFFF00u;  // the tick count wraps on the way
  size_t at = 0;
  while (at < size) {
    const uint8_t control = data[at++];
    tick += control & 0x3F;
    const DWORD left = framer.SilenceLeft(tick);
    if (left != INFINITE && left > kBarcodeSilenceMs) abort();
    if (control & 0x40) {
      framer.Idle(tick, &labels);
      continue;
    }
    size_t length = 4;
    if (control & 0x80) length = at < size ? data[at++] : 0;
    std::string chunk;
    if (length == 0xFF && at < size) {
      chunk.assign(kBarcodeLabelLimit + 7, static_cast<char>(data[at++]));
    } else {
      length = std::min(length, size - at);
      chunk.assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
    }
    framer.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), tick, &labels);
    fed += chunk;
  }
  framer.Idle(tick + kBarcodeSilenceMs, &labels);
  if (framer.SilenceLeft(tick + kBarcodeSilenceMs) != INFINITE) abort();

  std::string joined;
  bool cut = false;
  for (const BarcodeLabel& label : labels) {
    if (label.data.empty() || label.data.size() > kBarcodeLabelLimit) abort();
    if (label.data.find_first_of("\r\n") != std::string::npos) abort();
    if (label.cut && label.data.size() != kBarcodeLabelLimit) abort();
    cut = cut || label.cut;
    joined += label.data;
  }
  std::string expected;
  std::copy_if(fed.begin(), fed.end(), std::back_inserter(expected), [](char c) { return c != '\r' && c != '\n'; });
  if (cut ? joined.size() > expected.size() : joined != expected) abort();
  return 0;
}

// How a serial bar-code scanner's bytes become labels: a label is the bytes
// up to CR, LF or CR LF, or up to 50 ms of silence after its last byte, at
// most 40000 bytes (a longer one is cut there and the rest of it, up to its
// end, is dropped). Terminators alone make no label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::devices {

constexpr size_t kBarcodeLabelLimit = 40000;
constexpr DWORD kBarcodeSilenceMs = 50;

struct BarcodeLabel {
  std::string data;
  bool cut = false;  // it was longer than kBarcodeLabelLimit
};

class BarcodeLabelFramer {
 public:
  // Bytes that arrived at `tick` (the platform's tick count); labels they
  // end are appended to `labels`, a label left pending by silence first.
  void Feed(const uint8_t* bytes, size_t size, DWORD tick, std::vector<BarcodeLabel>* labels);
  // No bytes came up to `tick`: a pending label ends once 50 ms passed
  // since its last byte.
  void Idle(DWORD tick, std::vector<BarcodeLabel>* labels);
  // Milliseconds until the pending label ends by silence; INFINITE with
  // nothing pending.
  DWORD SilenceLeft(DWORD tick) const;
  // Forgets the pending label (the reader was disabled).
  void Reset();

 private:
  void End(std::vector<BarcodeLabel>* labels);

  std::string pending_;
  bool pendingCut_ = false;
  bool active_ = false;         // bytes of a label have come (or are dropped)
  bool afterCr_ = false;        // the last byte ended a label with CR
  DWORD lastTick_ = 0;
};

}  // namespace qx::devices

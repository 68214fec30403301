/*
 * Splits a scanner's byte stream into labels by terminator or by silence. Feed first lets Idle
 * close a label whose pause has run out, then collects the new bytes, and End hands each finished
 * label to the caller's list. Ticks are compared by unsigned difference, so a wrapped tick count
 * still measures the pause: 0xFFFFFFF0 to 0x00000030 is 64 ms.
 */
#include "platform/devices/barcode_framing.h"

namespace qx::devices {

void BarcodeLabelFramer::End(std::vector<BarcodeLabel>* labels) {
  if (!pending_.empty()) labels->push_back({std::move(pending_), pendingCut_});
  pending_.clear();
  pendingCut_ = false;
  active_ = false;
}

void BarcodeLabelFramer::Feed(const uint8_t* bytes, size_t size, DWORD tick,
                              std::vector<BarcodeLabel>* labels) {
  if (size == 0) return;
  Idle(tick, labels);
  // A pause as long as the silence also parts a CR from a following LF.
  if (afterCr_ && tick - lastTick_ >= kBarcodeSilenceMs) afterCr_ = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = bytes[i];
    if (byte == '\r' || byte == '\n') {
      // With "A", CR, LF the CR ends the label and the LF is only swallowed.
      const bool crLf = byte == '\n' && afterCr_ && !active_;
      afterCr_ = byte == '\r';
      if (!crLf) End(labels);
      continue;
    }
    afterCr_ = false;
    active_ = true;
    if (pending_.size() < kBarcodeLabelLimit) pending_.push_back(static_cast<char>(byte));
    else pendingCut_ = true;
  }
  lastTick_ = tick;
}

void BarcodeLabelFramer::Idle(DWORD tick, std::vector<BarcodeLabel>* labels) {
  if (active_ && tick - lastTick_ >= kBarcodeSilenceMs) End(labels);
}

DWORD BarcodeLabelFramer::SilenceLeft(DWORD tick) const {
  if (!active_) return INFINITE;
  const DWORD passed = tick - lastTick_;
  return passed >= kBarcodeSilenceMs ? 0 : kBarcodeSilenceMs - passed;
}

void BarcodeLabelFramer::Reset() {
  pending_.clear();
  pendingCut_ = false;
  active_ = false;
  afterCr_ = false;
}

}  // namespace qx::devices

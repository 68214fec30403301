// Text widths kept for a thread's layouts: a page's words recur, and so do
// the pages laid out one after another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace qx::html {

// Fixed in size from the start, an entry put in place of the oldest of its
// set, so keeping a width allocates nothing (a layout leaves no memory
// behind it). A width is given back only for the text and font it was
// measured for: the hash picks the set, and the text is compared byte by
// byte with its copy in a ring of bytes; once later texts have written over
// that copy, the entry finds nothing.
class WidthTable {
 public:
  // `sets` and `ringBytes` are powers of two; texts longer than a sixteenth
  // of the ring are not kept.
  WidthTable(size_t sets, size_t ways, size_t ringBytes)
      : setMask_(sets - 1),
        ways_(ways),
        ringMask_(ringBytes - 1),
        entries_(new Entry[sets * ways]()),
        ring_(new char[ringBytes]) {}

  std::optional<int> Find(uint64_t font, std::string_view text, uint64_t hash) const {
    if (text.empty()) return std::nullopt;
    const Entry* set = &entries_[(hash & setMask_) * ways_];
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t way = 0; way < ways_; ++way) {
      const Entry& entry = set[way];
      if (entry.length == text.size() && entry.tag == tag && entry.font == font && head_ - entry.at <= ringMask_ + 1 &&
          std::memcmp(&ring_[entry.at & ringMask_], text.data(), text.size()) == 0)
        return entry.width;
    }
    return std::nullopt;
  }

  void Keep(uint64_t font, std::string_view text, uint64_t hash, int width) {
    if (text.empty() || text.size() > (ringMask_ + 1) / 16) return;
    // A text is kept in one piece: one that would run past the ring's end
    // starts again at its beginning.
    uint64_t at = head_;
    if ((at & ringMask_) + text.size() > ringMask_ + 1) at = (at | ringMask_) + 1;
    std::memcpy(&ring_[at & ringMask_], text.data(), text.size());
    head_ = at + text.size();
    Entry* set = &entries_[(hash & setMask_) * ways_];
    std::move_backward(set, set + ways_ - 1, set + ways_);
    set[0] = {font, at, static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(text.size()), width};
  }

 private:
  struct Entry {
    uint64_t font = 0;
    uint64_t at = 0;       // where its text starts in all the bytes ever kept
    uint32_t tag = 0;      // the hash's high half
    uint32_t length = 0;   // 0: nothing kept
    int width = 0;
  };
  const uint64_t setMask_;
  const size_t ways_;
  const uint64_t ringMask_;
  const std::unique_ptr<Entry[]> entries_;
  const std::unique_ptr<char[]> ring_;
  uint64_t head_ = 0;  // bytes kept so far, where the next text goes
};

}  // namespace qx::html

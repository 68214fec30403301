// Keys as a terminal sends them: printable characters in UTF-8, control
// characters, and escape sequences for the keys that have no character
// (arrows, the editing keys, function keys, the keypad in application mode),
// in the forms of xterm, the Linux console and rxvt, with xterm's modifier
// parameter. Each becomes a key stroke of a US keyboard or, for a character
// no key types, the character itself; xterm's SGR mouse reports become
// mouse reports.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/display/keys.h"

namespace qx::display {

// What the terminal reports of its mouse (xterm's SGR reports, 1006).
struct TtyMouse {
  enum class Kind : uint8_t { kNone, kPress, kRelease, kDrag, kWheelUp, kWheelDown };
  Kind kind = Kind::kNone;
  int button = 0;  // 0 left, 1 middle, 2 right
  int row = 0;     // the terminal's cell, from 0
  int column = 0;
  bool operator==(const TtyMouse&) const = default;
};

struct TtyKey {
  bool isCharacter = false;
  KeyStroke stroke;        // when not a character or a mouse report
  char32_t character = 0;  // when a character
  TtyMouse mouse;          // a mouse report when its kind is not kNone
  bool operator==(const TtyKey&) const = default;
};

class TtyKeyDecoder {
 public:
  // Bytes as they came; every key completed is added to `keys`. A sequence
  // cut between reads waits for its rest.
  void Feed(const char* bytes, size_t count, std::vector<TtyKey>& keys);
  // Nothing more came for a while: an escape still waiting is the Escape
  // key, and what followed it is taken as typed.
  void Timeout(std::vector<TtyKey>& keys);
  // Part of a sequence is waiting for more (the caller waits a little, then
  // calls Timeout).
  bool Pending() const { return !pending_.empty(); }
  // How many bytes wait: the last ones fed.
  size_t PendingSize() const { return pending_.size(); }
  // The bytes of a sequence still waiting for its rest, taken away: the
  // decoder starts afresh.
  std::string TakePending() { return std::exchange(pending_, {}); }

 private:
  // Decodes from the front of pending_; the bytes used, 0 when incomplete.
  size_t DecodeOne(std::vector<TtyKey>& keys, bool final);
  std::string pending_;
};

}  // namespace qx::display

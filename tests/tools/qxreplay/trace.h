// Recorded traces for the replay tool: the .yml flows of recorded sessions
// (a list of "- !server { data: HEX }" and "- !client { data: HEX }" steps,
// telnet negotiation included) and raw files of host bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx::replay {

struct TraceStep {
  bool fromServer = true;
  std::vector<uint8_t> bytes;
};

// Reads a .yml flow; false with a reason on a line it cannot read.
bool Read_flow(const std::string& text, std::vector<TraceStep>* steps, std::string* error);
// A whole file; false when it cannot be read.
bool Read_file(const std::string& path, std::string* bytes);

// What the connection layer would hand an emulation: telnet commands and
// negotiation removed, doubled IAC bytes made single, blocks cut at each
// end-of-record mark. In record mode the bytes of an unfinished record wait
// for its end-of-record mark; otherwise every block of data is handed on as
// it comes.
struct HostBlock {
  std::vector<uint8_t> bytes;
  bool endOfRecord = false;
};

class TelnetUnwrapper {
 public:
  explicit TelnetUnwrapper(bool recordMode) : recordMode_(recordMode) {}
  // The blocks that the bytes complete.
  std::vector<HostBlock> Push(const uint8_t* data, size_t length);
  // Whether the host offered or asked for TN3270E (option 40) so far.
  bool SawTn3270e() const { return sawTn3270e_; }

 private:
  enum class State { kData, kCommand, kOption, kSub, kSubCommand };
  bool recordMode_;
  State state_ = State::kData;
  uint8_t command_ = 0;
  bool sawTn3270e_ = false;
  std::vector<uint8_t> pending_;
};

std::string Hex_text(const uint8_t* data, size_t length);

// The rows of a screen page recorded with a flow (.html): the text of its
// body without markup and entities, the lines of `columns` characters.
std::vector<std::string> Recorded_page_rows(const std::string& html, size_t columns = 80);

}  // namespace qx::replay

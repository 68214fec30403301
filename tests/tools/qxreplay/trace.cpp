/*
 * Turns recorded traces into the bytes an emulation would receive. Read_flow splits a flow into
 * steps, each with a direction and decoded bytes. TelnetUnwrapper runs host bytes through a state
 * machine whose state and pending data persist between Push calls, so one object has to see a
 * connection's bytes in order. Hex_text and Recorded_page_rows are stateless helpers that print
 * bytes and pull screen rows out of saved HTML.
 */
#include "tests/tools/qxreplay/trace.h"

#include <cstdio>
#include <sstream>
#include <utility>

namespace qx::replay {
namespace {

constexpr uint8_t kIac = 0xFF;
constexpr uint8_t kEor = 0xEF;
constexpr uint8_t kSb = 0xFA;
constexpr uint8_t kSe = 0xF0;
constexpr uint8_t kWill = 0xFB;
constexpr uint8_t kDont = 0xFE;
constexpr uint8_t kDo = 0xFD;
constexpr uint8_t kOptionTn3270e = 0x28;

int Hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes two digits at a time, so "74" gives 7 * 16 + 4 = 0x74. Empty text succeeds with no bytes;
// bytes decoded before a bad digit stay in out.
bool Parse_hex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = Hex_value(text[i]);
    int low = Hex_value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A YAML scalar may be quoted ('74' or "74", as flows keep values that look
// like numbers); the quotes are not part of the hex.
std::string Unquote(const std::string& text) {
  // Only a matching pair is stripped; a lone or mismatched quote stays and makes Parse_hex fail.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

// Steps are appended as they are read, so those before a bad line remain in the vector on failure.
bool Read_flow(const std::string& text, std::vector<TraceStep>* steps, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    TraceStep step;
    if (trimmed.rfind("- !server", 0) == 0) {
      step.fromServer = true;
    } else if (trimmed.rfind("- !client", 0) == 0) {
      step.fromServer = false;
    } else {
      if (error) *error = "line " + std::to_string(number) + ": not a step";
      return false;
    }
    // A step's mapping may go on over the next lines up to its '}'.
    int first = number;
    std::string mapping = trimmed;
    // Joining stops at the first '}' or at the end of the text. It moves number on, which is why
    // later errors use first, the line where the step began.
    while (mapping.find('}') == std::string::npos && std::getline(lines, line)) {
      ++number;
      mapping += " " + Trim(line);
    }
    size_t key = mapping.find("data:");
    size_t close = mapping.find('}');
    if (key == std::string::npos || close == std::string::npos || close < key) {
      if (error) *error = "line " + std::to_string(first) + ": no data";
      return false;
    }
    // The 5 skips "data:". For {data: 01F5, delayMillis: 5} the comma cut then leaves " 01F5",
    // which Trim cleans before decoding.
    std::string hex = mapping.substr(key + 5, close - key - 5);
    size_t comma = hex.find(',');
    if (comma != std::string::npos) hex = hex.substr(0, comma);
    if (!Parse_hex(Unquote(Trim(hex)), &step.bytes)) {
      if (error) *error = "line " + std::to_string(first) + ": bad hex";
      return false;
    }
    steps->push_back(std::move(step));
  }
  return true;
}

bool Read_file(const std::string& path, std::string* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
  // fread returns 0 both at the end and on failure, so ferror tells a whole file from a partial
  // one.
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

std::vector<HostBlock> TelnetUnwrapper::Push(const uint8_t* data, size_t length) {
  std::vector<HostBlock> blocks;
  for (size_t i = 0; i < length; ++i) {
    uint8_t byte = data[i];
    switch (state_) {
      case State::kData:
        if (byte == kIac) state_ = State::kCommand;
        else pending_.push_back(byte);
        break;
      case State::kCommand:
        state_ = State::kData;
        if (byte == kIac) {
          pending_.push_back(kIac);
        } else if (byte == kEor) {
          blocks.push_back({std::move(pending_), true});
          // A moved-from vector has unspecified contents; the clear makes sure the next record
          // starts empty.
          pending_.clear();
        } else if (byte == kSb) {
          state_ = State::kSub;
        } else if (byte >= kWill && byte <= kDont) {
          command_ = byte;
          state_ = State::kOption;
        }
        break;
      case State::kOption:
        if (byte == kOptionTn3270e && (command_ == kDo || command_ == kWill)) sawTn3270e_ = true;
        state_ = State::kData;
        break;
      case State::kSub:
        if (byte == kIac) state_ = State::kSubCommand;
        break;
      case State::kSubCommand:
        // Only IAC SE closes a subnegotiation; a doubled IAC inside it is payload, so skipping
        // goes on.
        state_ = byte == kSe ? State::kData : State::kSub;
        break;
    }
  }
  // Stream data has no end mark to wait for, so what has gathered leaves as one block, even when
  // commands stood between its bytes.
  if (!recordMode_ && !pending_.empty()) {
    blocks.push_back({std::move(pending_), false});
    pending_.clear();
  }
  return blocks;
}

std::string Hex_text(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

std::vector<std::string> Recorded_page_rows(const std::string& html, size_t columns) {
  static const std::pair<std::string, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
  const size_t body = html.find("<body>");
  const size_t end = html.find("</body>");
  std::string text;
  // Without an opening body tag the scan starts at 0; a missing closing tag gives npos, which
  // leaves html.size() as the limit.
  for (size_t i = body == std::string::npos ? 0 : body + 6; i < html.size() && i < end;) {
    if (html[i] == '<') {
      const size_t close = html.find('>', i);
      if (close == std::string::npos) break;
      i = close + 1;
      continue;
    }
    bool replaced = false;
    for (const auto& entity : kEntities) {
      // The scan moves past the whole entity, so an ampersand it yields cannot begin another one.
      if (html.compare(i, entity.first.size(), entity.first) == 0) {
        text += entity.second;
        i += entity.first.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += html[i++];
  }
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // With 80 columns a line of 79 is dropped, not padded, so row positions in the result can
    // shift.
    if (line.size() == columns) rows.push_back(line);
  }
  return rows;
}

}  // namespace qx::replay

/*
 * Builds configuration files as byte strings: a header, the length of the record area in decimal
 * digits, then the records. The records are built first because the header states their size. Zero
 * bytes in the data are kept.
 */
#include "tests/client/config/termcfg_writer.h"

#include <cstdio>
#include <cstring>

namespace qx::test {

std::string Termcfg_records(const std::vector<ConfigRecord>& records) {
  std::string out;
  for (const ConfigRecord& r : records) {
    out += static_cast<char>(r.command);
    // The length is a single byte, so data must stay within 255 bytes; 256 would be written as 0.
    out += static_cast<char>(r.data.size());
    out += static_cast<char>(r.subcommand);
    out += r.data;
  }
  return out;
}

std::string Termcfg_header(const char* version, size_t recordAreaLength) {
  std::string out = "TERMINAL CONFIG FILE - VERSION ";
  std::string v = version;
  v.resize(5, ' ');
  out += v;
  out += '\x1A';
  char digits[16];
  if (strcmp(version, "1.00") == 0) {
    snprintf(digits, sizeof digits, "%03zu", recordAreaLength);
  } else {
    snprintf(digits, sizeof digits, "%05zu", recordAreaLength);
  }
  return out + digits;
}

std::string Termcfg_file(const std::vector<ConfigRecord>& records, const char* version) {
  std::string area = Termcfg_records(records);
  return Termcfg_header(version, area.size()) + area;
}

std::string U16(unsigned value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Low half first: 0x12345678 becomes 78 56 34 12.
std::string U32(unsigned value) { return U16(value & 0xFFFF) + U16(value >> 16); }

}  // namespace qx::test

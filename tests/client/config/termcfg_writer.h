// Builds terminal configuration files for tests, laid out field by field as
// the configuration manager writes them.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

namespace qx::test {

struct ConfigRecord {
  BYTE command;
  BYTE subcommand;
  std::string data;
};

// The records back to back: command, data length, subcommand, data.
std::string Termcfg_records(const std::vector<ConfigRecord>& records);
// The 37-byte header for `version`, then the length digits (3 for "1.00",
// 5 otherwise) of the record area.
std::string Termcfg_header(const char* version, size_t recordAreaLength);
// A whole file.
std::string Termcfg_file(const std::vector<ConfigRecord>& records, const char* version = "1.01");

// Little-endian data of a setting.
std::string U16(unsigned value);
std::string U32(unsigned value);

}  // namespace qx::test

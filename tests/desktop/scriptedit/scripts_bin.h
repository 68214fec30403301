// SCRIPTS.BIN pieces for Quillet's tests: a script record holding only a
// Return, and a group entry of the group block; and a TERMCFG.BIN with no
// records, as Drovel writes an empty configuration.
#pragma once

#include <string>

#include "tests/shared/script/script_builder.h"

namespace qx::test {

inline std::string Record(const char* name) {
  ScriptBuilder script(name);
  script.Action(4);
  return Script_bytes(script.get());
}

inline std::string Group(const std::string& path, bool isScript, bool expanded) {
  std::string entry = "\x10";
  entry += static_cast<char>(isScript);
  entry += static_cast<char>(expanded);
  entry += static_cast<char>(path.size() & 0xFF);
  entry += static_cast<char>(path.size() >> 8);
  return entry + path;
}

inline std::string Termcfg() { return std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A") + "00000"; }

}  // namespace qx::test

// What a program of the tests needs to start the application object
// without a test framework: the data files the build made and the names
// start-up would have read from the resource module.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "client/runtime/global_folders.h"
#include "platform/windows.h"

namespace qx::test {

constexpr const char16_t* kProgramFolder = u"\\Program Files\\Sablirox";

// A data file the build put beside the program (emulate.msg, EBCDIC.BIN,
// CHARSET.BIN).
inline std::string Shipped_file(const char* name) {
  std::ifstream in(std::string(QX_BUILT_BIN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The names start-up would have read from the resource module.
inline void Set_app_global_names() {
  g_pszMainClass = _wcsdup(u"Sablirox");
  g_pszMainTitle = _wcsdup(u"Sablirox");
  g_pszTerminalClass = _wcsdup(u"SabliroxTerminal");
  g_pszTerminalTitle = _wcsdup(u"Sablirox Terminal");
  g_pszExtensionDir = _wcsdup(u"\\Program Files\\Sablirox");
}

}  // namespace qx::test

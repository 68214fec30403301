// The client's resource module for a test: a resource script of the source
// tree compiled into VUDidaduv.sbx in the test's device root and loaded as
// the client's resource module (so its dialogs can be driven through the
// automation layer). Needs QX_SOURCE_DIR and the qx_rcscript library.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/shell/startup.h"
#include "platform/windows.h"
#include "resources/compiler/script.h"

namespace qx::test {

// `script` relative to the source tree ("resources/dialogs.rsc").
inline ::testing::AssertionResult Load_client_resources(const std::string& script) {
  const std::string path = std::string(QX_SOURCE_DIR) + "/" + script;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  qx::rc::Options options;
  options.searchPaths.push_back(QX_SOURCE_DIR);
  qx::rc::Output output;
  std::string error;
  if (!qx::rc::CompileScript(text.str(), path, options, output, error))
    return ::testing::AssertionFailure() << error;
  std::vector<BYTE> image;
  if (!qx::resource::BuildResourceModule(output.items, qx::resource::kMachineArm, image, error))
    return ::testing::AssertionFailure() << error;
  std::string host;
  if (!qx::fs::MapPath(u"\\Windows\\VUDidaduv.sbx", host)) return ::testing::AssertionFailure() << "no path";
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                               static_cast<std::streamsize>(image.size()));
  g_hResInstance = LoadLibraryExW(u"\\Windows\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!g_hResInstance) return ::testing::AssertionFailure() << "not loaded";
  return ::testing::AssertionSuccess();
}

inline void Unload_client_resources() {
  if (g_hResInstance) FreeLibrary(g_hResInstance);
  g_hResInstance = nullptr;
}

}  // namespace qx::test

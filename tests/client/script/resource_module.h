// The resource module the build made (QX_BUILT_RESOURCE_MODULE), loaded
// as the client's so that its dialog templates run.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "client/shell/startup.h"

namespace qx::test {

// The module, also made the client's; null (with a failure) without it.
// The caller frees it and clears g_hResInstance.
// `write` puts bytes at a device path (DeviceTest::WriteDeviceFile).
template <class Write>
HMODULE Load_built_resource_module(Write write) {
  std::ifstream in(QX_BUILT_RESOURCE_MODULE, std::ios::binary);
  const std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(module.empty()) << QX_BUILT_RESOURCE_MODULE;
  if (module.empty()) return nullptr;
  write(u"\\Windows\\VUDidaduv.sbx", module);
  g_hResInstance = LoadLibraryExW(u"\\Windows\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return g_hResInstance;
}

}  // namespace qx::test

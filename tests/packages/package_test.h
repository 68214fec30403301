// A fresh device and a fresh Tessmark run for each test.
#pragma once

#include "packages/tessmark/tessmark.h"
#include "tests/support/device_test.h"

namespace tessmark::test {

// A registry value's type and bytes; type 0 when it is missing.
inline std::pair<DWORD, std::vector<BYTE>> RegistryValue(HKEY root, const char16_t* key, const char16_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return {0, {}};
  DWORD type = 0, size = 0;
  std::vector<BYTE> bytes;
  if (RegQueryValueExW(opened, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    bytes.resize(size);
    RegQueryValueExW(opened, name, nullptr, &type, bytes.data(), &size);
  } else {
    type = 0;
  }
  RegCloseKey(opened);
  return {type, bytes};
}

class PackageTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ResetState();
  }
  void TearDown() override {
    ResetState();
    DeviceTest::TearDown();
  }
};

}  // namespace tessmark::test

// What the runtime's tests share: the data files the build made, and a
// device whose runtime folders are the program folder and its Config
// folder.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/runtime/runtime_folders.h"
#include "tests/client/shell/app_files.h"
#include "tests/support/device_test.h"

namespace qx::test {

// Derived fixtures call this SetUp before their own steps and this TearDown after them, as the
// folder names have to be in place while client code runs.
class RuntimeTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Names left in the globals are released before the two pointers are overwritten.
    Free_folder_names();
    g_pszInstallFolder = Folder("\\Program Files\\Sablirox");
    g_pszConfigFolder = Folder("\\Program Files\\Sablirox\\Config");
  }
  void TearDown() override {
    Free_folder_names();
    DeviceTest::TearDown();
  }
  // A failed assertion ends only this helper, not the test that called it, so the remaining files
  // are then not installed.
  void InstallShippedFiles() {
    for (const char* name : {"emulate.msg", "EBCDIC.BIN", "CHARSET.BIN", "KeyMap.asc"}) {
      const std::string bytes = Shipped_file(name);
      ASSERT_FALSE(bytes.empty()) << name;
      WriteDeviceFile((std::u16string(kProgramFolder) + u"\\" + Widen16(name)).c_str(), bytes);
    }
  }
  void PutProgramFile(const char* name, const std::string& bytes) {
    WriteDeviceFile((std::u16string(kProgramFolder) + u"\\" + Widen16(name)).c_str(), bytes);
  }

 private:
  static char* Folder(const char* path) {
    // Zeroed room for 260 bytes, so a path may have at most 259 characters. The buffer passes to
    // the global that receives it.
    char* folder = static_cast<char*>(std::calloc(260, 1));
    std::strcpy(folder, path);
    return folder;
  }
  // Widens byte by byte without any decoding, which is right for plain ASCII names only.
  static std::u16string Widen16(const char* text) { return std::u16string(text, text + std::strlen(text)); }
};

}  // namespace qx::test

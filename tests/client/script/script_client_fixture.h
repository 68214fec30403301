// A device with the client's configuration folder, the manual clock and
// no scripts loaded, for the tests of loading and persistent values.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"
#include "client/script/script_values.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "tests/support/device_test.h"
#include "tests/support/hex_file.h"

namespace qx::test {

constexpr const char16_t* kConfigScripts = u"\\Program Files\\Sablirox\\Config\\SCRIPTS.BIN";
constexpr const char16_t* kConfigPersistent =
    u"\\Program Files\\Sablirox\\Config\\PersistentVars.bin";
constexpr uint32_t kStartTick = 5000;

class ScriptClientTest : public DeviceTest {
 protected:
  // The device comes first, since the folders below are created on it; the script globals are
  // reset last.
  void SetUp() override {
    DeviceTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, kStartTick);
    savedConfig_ = g_pszConfigFolder;
    // The zeroed buffer takes the place of the global's old pointer, which is kept and not freed
    // so that TearDown can put it back.
    g_pszConfigFolder = static_cast<char*>(std::calloc(260, 1));
    std::strcpy(g_pszConfigFolder, "\\Program Files\\Sablirox\\Config");
    // CreateDirectoryW makes one level at a time, so the parent has to come before Config.
    CreateDirectoryW(u"\\Program Files\\Sablirox", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox\\Config", nullptr);
    g_nActiveSession = 0;
    std::memset(g_adwScreenUpdateTriggers, 0, sizeof g_adwScreenUpdateTriggers);
  }
  void TearDown() override {
    Free_all_scripts();
    g_szScriptsFileName[0] = 0;
    // Frees the fixture's own buffer, then restores the saved pointer, so the global does not go
    // on pointing at freed memory.
    std::free(g_pszConfigFolder);
    g_pszConfigFolder = savedConfig_;
    DeviceTest::TearDown();
  }

  static std::string Fixture(const char* name) {
    bool ok = false;
    std::string bytes = Read_hex_file(
        std::string(QX_SOURCE_DIR) + "/tests/fixtures/scripts/" + name, &ok);
    // EXPECT, because ASSERT does not compile in a function that returns a value; after a failure
    // the caller still gets the bytes.
    EXPECT_TRUE(ok) << name;
    return bytes;
  }

 private:
  char* savedConfig_ = nullptr;
};

}  // namespace qx::test

// A device with the scripted speech engines of testspeech.cpp (or the real
// ones) installed at device paths, the registry values that name them, and
// the engines shut down and unloaded after each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/peripherals/speech_engines.h"
#include "client/runtime/runtime_folders.h"
#include "client/shell/static_objects.h"
#include "tests/support/device_test.h"
#include "tests/support/pump_until.h"

namespace qx::test {

class SpeechEngineTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    g_pszInstallFolder = Folder("\\Program Files\\Sablirox");
    g_pszConfigFolder = Folder("\\Program Files\\Sablirox\\Config");
    CreateDirectoryW(u"\\Program Files", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox\\Config", nullptr);
  }

  void TearDown() override {
    Shutdown_speech_engines();
    g_ExtensionManager.UnloadExtensions(EXTENSION_TEXT_TO_SPEECH);
    g_ExtensionManager.UnloadExtensions(EXTENSION_SPEECH_TO_TEXT);
    for (HMODULE module : held_) FreeLibrary(module);
    held_.clear();
    std::free(g_pszInstallFolder);
    std::free(g_pszConfigFolder);
    g_pszInstallFolder = g_pszConfigFolder = nullptr;
    DeviceTest::TearDown();
  }

  static char* Folder(const char* path) {
    char* folder = static_cast<char*>(std::calloc(260, 1));
    std::strcpy(folder, path);
    return folder;
  }

  // The built library `name` (bin/<name>.so) copied to a device path; the
  // copy is loaded here too, so that the test controls the very instance
  // the client will load.
  HMODULE Install(const char16_t* devicePath, const char* name) {
    InstallBuiltFile(devicePath, QX_BUILT_BIN_DIR, (std::string(name) + ".so").c_str());
    HMODULE module = LoadLibraryW(devicePath);
    EXPECT_NE(module, nullptr) << "cannot load the copy of " << name;
    if (module) held_.push_back(module);
    return module;
  }

  static void Set_machine_text(const char16_t* subkey, const char16_t* name, const std::u16string& value) {
    HKEY key;
    DWORD disposition;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }

  // The test control of a loaded scripted engine.
  static LONG Control(HMODULE module, const char* command) {
    auto control = reinterpret_cast<LONG (*)(const char*)>(GetProcAddress(module, "QxTestSpeechControl"));
    return control ? control(command) : -100;
  }
  static std::string Log(HMODULE module) {
    auto take = reinterpret_cast<LONG (*)(char*, LONG)>(GetProcAddress(module, "QxTestSpeechLog"));
    static char text[1 << 16];
    text[0] = 0;
    if (take) take(text, sizeof text);
    return text;
  }
  static bool Wait_holding(HMODULE module) {
    auto wait = reinterpret_cast<LONG (*)(LONG)>(GetProcAddress(module, "QxTestSpeechWaitHolding"));
    return wait && wait(10000);
  }

  static bool Pump_until(const std::function<bool()>& done) { return qx::test::Pump_until(done); }

  // The loaded text-to-speech engine's error text (TTS_GetErrorDescA).
  static std::string Tts_error_text() {
    using ErrorText = LONG (*)(LONG, char*, LONG);
    auto error = reinterpret_cast<ErrorText>(GetProcAddress(g_pTextToSpeech->m_hModule, "TTS_GetErrorDescA"));
    char text[200] = {};
    if (error) error(0, text, sizeof text);
    return text;
  }

 private:
  std::vector<HMODULE> held_;
};

}  // namespace qx::test

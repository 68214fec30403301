/*
 * Checks the interface language derived from the locale variables, and the processor architecture
 * that GetSystemInfo reports as the world switches between device and desktop. The language test
 * changes environment variables of the whole process, so a LocaleVariables object clears them
 * first and restores them when the test ends. The processor test expects to start in the device
 * world and ends in it.
 */
#include "platform/core/sysinfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/core/world.h"

namespace {

// Sets the locale variables for one test and puts them back after it.
class LocaleVariables {
 public:
  LocaleVariables() {
    for (int i = 0; i < 3; ++i) {
      const char* value = getenv(kNames[i]);
      saved_[i] = value ? value : "";
      // Kept apart from the text, because an unset and an empty variable both save as an empty
      // string but must be restored differently.
      had_[i] = value != nullptr;
      unsetenv(kNames[i]);
    }
  }
  ~LocaleVariables() {
    for (int i = 0; i < 3; ++i) {
      if (had_[i]) setenv(kNames[i], saved_[i].c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

 private:
  std::string saved_[3];
  bool had_[3] = {};
};

TEST(SysInfo, TheInterfaceLanguageComesFromTheLocale) {
  LocaleVariables keep;
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    // The low 10 bits hold the language and the rest the region: 0x0C04 is region 3 (3 << 10 =
    // 0x0C00) of language 4.
    LANGID id;
  } cases[] = {
      {nullptr, nullptr, nullptr, 0x0409},
      {nullptr, nullptr, "de_DE.UTF-8", 0x0407},
      {nullptr, nullptr, "zh_HK", 0x0C04},
      {nullptr, nullptr, "fr_CA.UTF-8@euro", 0x0C0C},
      {nullptr, nullptr, "de_LU.UTF-8", 0x0407},  // unknown region: the language's main form
      {nullptr, nullptr, "C.UTF-8", 0x0409},
      {nullptr, nullptr, "xx_YY", 0x0409},
      {nullptr, "ja_JP.UTF-8", "de_DE", 0x0411},  // LC_MESSAGES before LANG
      {"it_IT", "ja_JP", "de_DE", 0x0410},        // LC_ALL before both
      {"", nullptr, "de_DE", 0x0407},             // an empty variable is unset
  };
  for (const Case& c : cases) {
    const char* values[3] = {c.lcAll, c.lcMessages, c.lang};
    // Each row sets or unsets all three, so no value carries over from the row before.
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(LocaleVariables::kNames[i], values[i], 1);
      else unsetenv(LocaleVariables::kNames[i]);
    }
    EXPECT_EQ(GetUserDefaultUILanguage(), c.id) << (c.lang ? c.lang : "-");
  }
}

TEST(SysInfo, TheProcessorFollowsTheWorld) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM);
  qx::platform::UseDesktopWorld();
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
  qx::platform::UseDeviceWorld();
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM);
}

}  // namespace

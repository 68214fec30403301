/*
 * Loads script files into the global script list and checks what the load leaves behind: the list
 * itself, the remembered path, the persistent variables and the run-state flags. The tests write
 * fixture bytes to the device paths, call Load_scripts_file and then read the globals directly.
 * Calls within a test build on one another, because a list left by one load decides whether the
 * next one reads scripts again. The last test covers the display text helpers instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/script/script_texts.h"
#include "tests/client/script/script_client_fixture.h"

namespace {

using qx::test::kConfigPersistent;
using qx::test::kConfigScripts;

class LoadScriptsFileTest : public qx::test::ScriptClientTest {
 protected:
  // Follows the list from its head, so a comparison checks the order of the scripts as well as
  // their number. An empty list gives an empty vector.
  static std::vector<std::string> Loaded_names() {
    std::vector<std::string> names;
    for (const QX_Macro* script = g_pLoadedScripts; script; script = script->next)
      names.emplace_back(script->name);
    return names;
  }
};

TEST_F(LoadScriptsFileTest, ReadsEveryScriptBeforeTheGroupBlockAndResetsTheRunState) {
  WriteDeviceFile(kConfigScripts, Fixture("scripts_groups_after_scripts.hex"));
  WriteDeviceFile(kConfigPersistent, Fixture("persistent_empty_string.hex"));
  // The flags are raised by hand first; otherwise the zeros expected after the load would prove
  // nothing.
  g_abSessionConnected[1] = 1;
  g_abScriptSlotCancel[13] = 1;
  g_abSessionHasScripts[2] = 1;
  EXPECT_EQ(Load_scripts_file(kConfigScripts, 1), 1);  // PersistentVars.bin read to its end
  EXPECT_EQ(Loaded_names(), (std::vector<std::string>{"Logon", "Report"}));
  EXPECT_EQ(std::u16string(g_szScriptsFileName), kConfigScripts);
  EXPECT_EQ(g_abSessionConnected[1], 0);
  EXPECT_EQ(g_abScriptSlotCancel[13], 0);
  EXPECT_EQ(g_abSessionHasScripts[2], 0);
  ASSERT_NE(Find_persistent_number(g_PersistentVariables, "Count"), nullptr);
  EXPECT_EQ(Find_persistent_number(g_PersistentVariables, "Count")->value, 42);

  // Loaded already: the scripts stay, the persistent values load again.
  g_abSessionConnected[1] = 1;
  // Different scripts now lie at the same path, so an unchanged list shows that the file's content
  // was not taken over.
  WriteDeviceFile(kConfigScripts, Fixture("scripts_newer_format.hex"));
  EXPECT_EQ(Load_scripts_file(kConfigScripts, 1), 1);
  EXPECT_EQ(Loaded_names(), (std::vector<std::string>{"Logon", "Report"}));
  EXPECT_EQ(g_abSessionConnected[1], 1);
  int numbers = 0;
  for (PersistentNumber* entry = g_PersistentVariables.numbers; entry; entry = entry->next)
    ++numbers;
  EXPECT_EQ(numbers, 1);  // replaced, not added to

  // A reload after freeing keeps the connected flags when asked to.
  Free_all_scripts();
  EXPECT_EQ(g_pLoadedScripts, nullptr);
  EXPECT_EQ(g_PersistentVariables.numbers, nullptr);
  // The answer must be queued before the load, which asks its question while it runs.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  Load_scripts_file(kConfigScripts, 0);
  EXPECT_EQ(Loaded_names(), (std::vector<std::string>{"First"}));  // No stops at "Second"
  EXPECT_EQ(g_abSessionConnected[1], 1);
}

TEST_F(LoadScriptsFileTest, AMissingFileLoadsNothingAndKeepsThePathForAReload) {
  EXPECT_EQ(Load_scripts_file(kConfigScripts, 1), 0);  // no PersistentVars.bin either
  EXPECT_EQ(g_pLoadedScripts, nullptr);
  EXPECT_EQ(std::u16string(g_szScriptsFileName), kConfigScripts);
  EXPECT_EQ(Load_scripts_file(nullptr, 1), 0);
  EXPECT_EQ(Load_scripts_file(u"", 1), 0);
}

TEST_F(LoadScriptsFileTest, ABadRecordKeepsTheScriptsBeforeIt) {
  std::string bytes = Fixture("scripts_old_enter_key.hex");
  // More bytes follow the bad ones, so finding Keys alone shows that reading stops at the fault
  // instead of skipping past it.
  bytes += std::string("\x08\x01\x02" "Ok\x07", 6);  // an unknown tag
  bytes += Fixture("scripts_old_short_records.hex");
  WriteDeviceFile(kConfigScripts, bytes);
  Load_scripts_file(kConfigScripts, 1);
  EXPECT_EQ(Loaded_names(), (std::vector<std::string>{"Keys"}));
}

TEST_F(LoadScriptsFileTest, DisplayTextsUseTwoBuffers) {
  // Both pointers are fetched before either is compared: with one shared buffer, first would read
  // "xyz" by then.
  const char* first = Script_display_text1(0, "abc");
  const char* second = Script_display_text2(0, "xyz");
  EXPECT_STREQ(first, "abc");
  EXPECT_STREQ(second, "xyz");
  EXPECT_STREQ(Script_display_text1(0, nullptr), "");
}

}  // namespace

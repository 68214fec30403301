// Quillet's files: the configuration folder, the command-line copy and the
// pre-selection, the group block, loading, saving through tempmacros.bin
// beside SCRIPTS.BIN, and the exit code's position.
#include "desktop/scriptedit/script_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/desktop/scriptedit/scripts_bin.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/desktop_test.h"

namespace qx::test {
namespace {

// Walks the linked list in the order the loader built it, so comparing the result with a vector
// checks order and count as well as the names.
std::vector<std::string> Names(const ScriptStore& store) {
  std::vector<std::string> names;
  for (const QX_Macro* s = store.scripts; s; s = s->next) names.emplace_back(s->name);
  return names;
}

// Gives one string per group entry in list order, with the flags folded in as suffixes: "*" for a
// script, "+" for an expanded entry. "Tools+" is thus an expanded group and "Tools\\Logon*" a
// script entry that is not expanded, and one vector comparison covers text, kind, state and order.
std::vector<std::string> Paths(const ScriptStore& store) {
  std::vector<std::string> paths;
  for (const ScriptGroupEntry* e = store.groups.first; e; e = e->next)
    paths.push_back(std::string(e->text) + (e->isScript ? "*" : "") + (e->expanded ? "+" : ""));
  return paths;
}

// Frees the store's lists when the scope ends, also when a failed ASSERT returns early. Whatever a
// test puts into the store belongs to it from then on and must not be freed elsewhere while the
// store still points at it.
struct StoreHolder {
  ScriptStore store;
  ~StoreHolder() { Free_store_contents(store); }
};

TEST(QuilletCommandLine, TheCopyIsUtf8CutAtACharacterWithin99Bytes) {
  EXPECT_EQ(Command_line_copy(u"\"Logon\" -ExitCode"), "\"Logon\" -ExitCode");
  // 60 characters make 120 bytes. 49 of them fill 98, and a 50th would need bytes 99 and 100, so
  // the copy stops one byte short of its limit.
  const std::u16string accents(60, u'\u00e9');  // two bytes each
  const std::string copy = Command_line_copy(accents.c_str());
  EXPECT_EQ(copy.size(), 98u);  // the 99th byte would split a character
  EXPECT_EQ(copy, NarrowUtf8(accents.substr(0, 49)));
  // The switch has to lie within the copy to count: after 95 spaces only four bytes are left, so
  // "-ExitCode" is cut to "-Exi" and is not recognised.
  EXPECT_FALSE(Requests_exit_code(Command_line_copy((std::u16string(95, u' ') + u"-ExitCode").c_str())));
  EXPECT_TRUE(Requests_exit_code(Command_line_copy(u"-ExitCode")));
}

TEST(QuilletCommandLine, PreselectionTakesAQuotedNameAtItsFirstOccurrence) {
  StoreHolder holder;
  // "Log" stands before "Logon" and is a prefix of it, so a search that did not require the
  // closing quote would pick "Log" for a line that says "Logon" in quotes.
  Load_scripts_from_bytes(holder.store, Record("Log") + Record("Logon") + Record("Caf\xC3\xA9") + Record("Twice"));
  QX_Macro* scripts = holder.store.scripts;
  struct Case {
    std::u16string line;
    const char* expected;  // none: nullptr
  } cases[] = {
      {u"\"Logon\" -ExitCode", "Logon"},
      {u"\"Caf\u00e9\" -ExitCode", "Caf\xC3\xA9"},
      {u"Twice \"Twice\"", nullptr},  // the first occurrence is not quoted
      {u"\"Log\"", "Log"},
      {u"Logon", nullptr},
      {std::u16string(95, u' ') + u"\"Logon\"", nullptr},  // beyond byte 99
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowUtf8(c.line));
    // The search sees the shortened copy, not the full line. In the last case 95 spaces leave room
    // for the opening quote and "Log" only; without a closing quote not even the script Log
    // matches.
    const QX_Macro* found = Preselected_script(Command_line_copy(c.line.c_str()), scripts);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->name, c.expected);
    }
  }
}

TEST(QuilletStore, TheExitCodeIsThePositionAmongNamesSortedWithoutCase) {
  StoreHolder holder;
  // The file order differs from the sorted order, which is _x, Alpha, beta. The underscore comes
  // first here, as it does when names are compared in lower case; compared in upper case it would
  // follow the letters and beta would be 1.
  Load_scripts_from_bytes(holder.store, Record("beta") + Record("Alpha") + Record("_x"));
  QX_Macro* beta = holder.store.scripts;
  EXPECT_EQ(Sorted_script_position(holder.store.scripts, beta), 2);
  EXPECT_EQ(Sorted_script_position(holder.store.scripts, beta->next), 1);
  EXPECT_EQ(Sorted_script_position(holder.store.scripts, nullptr), -1);
  // The position alone does not reach the caller: the exit code stays 0 until exitCodeRequested is
  // set, and 0 is also the position of the first script.
  holder.store.chosenPosition = 2;
  EXPECT_EQ(Quillet_exit_code(holder.store), 0);
  holder.store.exitCodeRequested = true;
  EXPECT_EQ(Quillet_exit_code(holder.store), 2);
}

TEST(QuilletStore, TheGroupBlockIsReadAfterTheScriptsAndWrittenTheSame) {
  StoreHolder holder;
  // A block is its opening byte, the entries in order and one closing NUL. Logon is listed under
  // two groups, so both entries have to survive the round trip.
  const std::string block = std::string("\x08") + Group("Tools", false, true) + Group("Tools\\Logon", true, false) +
                            Group("Main", false, true) + Group("Main\\Logon", true, false) + std::string(1, '\0');
  Load_scripts_from_bytes(holder.store, Record("Logon") + Record("Other") + block);
  EXPECT_EQ(Names(holder.store), (std::vector<std::string>{"Logon", "Other"}));
  EXPECT_EQ(Paths(holder.store), (std::vector<std::string>{"Tools+", "Tools\\Logon*", "Main+", "Main\\Logon*"}));
  std::string written;
  ASSERT_TRUE(Append_script_groups(written, holder.store.groups.first));
  EXPECT_EQ(written, block);
  std::string empty;
  ASSERT_TRUE(Append_script_groups(empty, nullptr));
  // With no entries the block still has its opening byte and closing NUL. The explicit length is
  // needed because a plain literal would end at the NUL.
  EXPECT_EQ(empty, std::string("\x08\0", 2));
}

// An entry the writer could not write back as it was read (none, or a text
// holding a NUL) is damage the loader names, not a group kept half.
TEST(QuilletStore, ABadGroupEntryEndsLoadingAsDamageKeepingWhatCameBefore) {
  const std::string tools = std::string("\x08") + Group("Tools", false, false);
  struct Case {
    const char* name;
    std::string bad;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"an entry of length 0", tools + std::string("\x10\x00\x00\x00\x00", 5), {"Tools"}},
      {"an entry after others whose text begins with a NUL", tools + Group(std::string("\0x", 2), false, false), {"Tools"}},
      {"the first entry's text a NUL", std::string("\x08") + Group(std::string("\0\0", 2), false, false), {}},
      {"a NUL inside the text", std::string("\x08") + Group(std::string("Ma\0in", 5), false, false), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreHolder holder;
    ScriptsFileRead read;
    // Record B follows the bad block to show that loading stops there: B must not appear among the
    // names, though its own record is sound.
    Load_scripts_from_bytes(holder.store, Record("A") + c.bad + std::string(1, '\0') + Record("B"), &read);
    EXPECT_EQ(Names(holder.store), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Paths(holder.store), c.paths);
    EXPECT_EQ(read.state, ScriptsFileRead::kDamaged);
    // The reported offset is where the group block begins, just after the last script, and not
    // where the bad entry lies, even in the cases where Tools was read and kept first.
    EXPECT_EQ(read.stoppedAt, Record("A").size());
  }
  // The fuzzer's smallest input: no script, one entry whose text is NULs.
  StoreHolder holder;
  ScriptsFileRead read;
  Load_scripts_from_bytes(holder.store, std::string("\x51\x10\x08\x06\x02\x00\x00\x00", 8), &read);
  EXPECT_EQ(read.state, ScriptsFileRead::kDamaged);
  EXPECT_EQ(holder.store.groups.first, nullptr);
}

TEST(QuilletStore, AnEmptyGroupBlockIsReadAsOneAndWhatTheLoaderKeepsTheWriterWrites) {
  StoreHolder holder;
  ScriptsFileRead read;
  std::string none;
  ASSERT_TRUE(Append_script_groups(none, nullptr));
  Load_scripts_from_bytes(holder.store, Record("A") + none, &read);
  EXPECT_EQ(read.state, ScriptsFileRead::kWhole);
  EXPECT_EQ(Names(holder.store), (std::vector<std::string>{"A"}));
  StoreHolder alone;
  Load_scripts_from_bytes(alone.store, none, &read);
  EXPECT_EQ(read.state, ScriptsFileRead::kWhole);
}

// These tests work on files under CurrentFolder(), while the ones above load from bytes in memory.
class QuilletFiles : public DesktopTest {};

TEST_F(QuilletFiles, TheConfigurationFolderIsTheCurrentOneFirst) {
  const std::string program = CurrentFolder() + "/prog";
  WriteHostFile(program + "/TERMCFG.BIN", "x");
  const std::u16string current = WidenUtf8(CurrentFolder()), programFolder = WidenUtf8(program);
  EXPECT_EQ(Find_configuration_folder(current, programFolder), programFolder);
  // Now both folders hold the file, so only the order of the search decides.
  WriteHostFile(CurrentFolder() + "/TERMCFG.BIN", "x");
  EXPECT_EQ(Find_configuration_folder(current, programFolder), current);
  EXPECT_EQ(Find_configuration_folder(current + u"/none", programFolder + u"/none"), u"");
}

TEST_F(QuilletFiles, SavingReplacesScriptsBinInOneStepBesideIt) {
  const std::string folder = CurrentFolder() + "/cfg";
  WriteHostFile(folder + "/SCRIPTS.BIN", Record("Old"));
  StoreHolder holder;
  // Loading also records the path in the store, and that is where the save below writes.
  ASSERT_EQ(Load_scripts_from_folder(holder.store, WidenUtf8(folder) + u"/SCRIPTS.BIN"), 1);
  Append_group_entry(holder.store.groups, "Main", false, true);
  Append_group_entry(holder.store.groups, "Main\\Old", true, false);
  SaveFailure failure;
  ASSERT_EQ(Save_scripts_file(holder.store, &failure), 1);
  std::string expected = Record("Old");
  Append_script_groups(expected, holder.store.groups.first);
  EXPECT_EQ(ReadHostFile(folder + "/SCRIPTS.BIN"), expected);
  struct stat info{};
  // The temporary file must be gone after a successful save.
  EXPECT_NE(stat((folder + "/tempmacros.bin").c_str(), &info), 0);

  // A full disk: the message names tempmacros.bin and SCRIPTS.BIN is kept.
  qx::fs::SetWriteLimit(5);
  EXPECT_EQ(Save_scripts_file(holder.store, &failure), 0);
  // Lifted straight after the save. The check above is an EXPECT and not an ASSERT, so a failure
  // there cannot leave the test with the limit still set.
  qx::fs::SetWriteLimit(-1);
  EXPECT_EQ(ReadHostFile(folder + "/SCRIPTS.BIN"), expected);
  EXPECT_EQ(stat((folder + "/tempmacros.bin").c_str(), &info), -1);
  const std::string message = NarrowUtf8(Save_failure_message(failure));
  EXPECT_NE(message.find("tempmacros.bin"), std::string::npos) << message;
  EXPECT_NE(message.find("SCRIPTS.BIN keeps its previous content."), std::string::npos);
}

TEST_F(QuilletFiles, AReadOnlyScriptsFileFailsWithTheReasonAndKeepsItsContent) {
  const std::string folder = CurrentFolder() + "/ro";
  WriteHostFile(folder + "/SCRIPTS.BIN", Record("Old"));
  StoreHolder holder;
  const std::u16string path = WidenUtf8(folder) + u"/SCRIPTS.BIN";
  Load_scripts_from_folder(holder.store, path);
  Free_script_list(holder.store.scripts);
  // The list has just been freed, so the pointer is cleared before the next load or the holder's
  // destructor can follow it.
  holder.store.scripts = nullptr;
  Load_scripts_from_bytes(holder.store, Record("New"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  SaveFailure failure;
  EXPECT_EQ(Save_scripts_file(holder.store, &failure), 0);
  EXPECT_EQ(failure.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The failure names SCRIPTS.BIN itself, unlike the full disk above, where the message names
  // tempmacros.bin.
  EXPECT_EQ(failure.file, path);
  EXPECT_EQ(ReadHostFile(folder + "/SCRIPTS.BIN"), Record("Old"));
  struct stat info{};
  EXPECT_NE(stat((folder + "/tempmacros.bin").c_str(), &info), 0);
  EXPECT_EQ(NarrowUtf8(Save_failure_message(failure)),
            "The scripts could not be saved to\r\n\r\n   " + NarrowUtf8(path) +
                "\r\n\r\nAccess is denied (the file or its folder is read-only or in use).\r\n\r\n"
                "SCRIPTS.BIN keeps its previous content.");
}

TEST_F(QuilletFiles, AnActionWithAnUnsetValueIsNamedWhenSavingRefusesIt) {
  StoreHolder holder;
  // Nothing is loaded in this test, so the path that loading would have recorded is set by hand.
  holder.store.scriptsPath = WidenUtf8(CurrentFolder()) + u"/SCRIPTS.BIN";
  ScriptBuilder script("Find");
  script.Action(4);
  script.Action(56);  // Search_Screen, its values never given
  script.Action(4);
  // Ownership passes to the store here, and the holder frees the script.
  holder.store.scripts = script.Take().release();
  SaveFailure failure;
  EXPECT_EQ(Save_scripts_file(holder.store, &failure), 0);
  const std::string message = NarrowUtf8(Save_failure_message(failure));
  EXPECT_NE(message.find("The script \"Find\" could not be written. Its action on line 2, Search_Screen, has a value "
                         "that is not set"),
            std::string::npos)
      << message;
}

TEST_F(QuilletFiles, AMissingScriptsFileLoadsNothingAndSavingMakesIt) {
  StoreHolder holder;
  const std::u16string path = WidenUtf8(CurrentFolder()) + u"/SCRIPTS.BIN";
  // A result of 0 means nothing was loaded, yet the path is kept, so a later save knows where to
  // create the file.
  EXPECT_EQ(Load_scripts_from_folder(holder.store, path), 0);
  EXPECT_EQ(holder.store.scripts, nullptr);
  EXPECT_EQ(holder.store.scriptsPath, path);
  // The failure argument may be null when the caller does not want the reason.
  ASSERT_EQ(Save_scripts_file(holder.store, nullptr), 1);
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/SCRIPTS.BIN"), std::string("\x08\0", 2));
}

}  // namespace
}  // namespace qx::test

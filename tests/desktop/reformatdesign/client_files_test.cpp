// What the designer reads of the client's configuration: scripts and
// persistent variables with their fallbacks, the script checks, and the
// host profile list from profiles.dat or s24cfg.dat.
#include <cstring>

#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

// Fixture for the configuration files; each test writes what it needs into the start-up folder
// before it calls the loader under test.
class ClientFiles : public GridmorphTest {
 protected:
  // A version-6 s24cfg.dat of one host (436-byte records).
  void Old_profiles(const std::u16string& folder, const char* alias) {
    std::string bytes("HOSTCFG VER 1.00", 16);
    bytes += '\0';
    bytes += '\x1A';
    bytes += '\x06';
    // The record starts as zeros, so the texts copied in without a terminator still end properly.
    // The alias begins at 51 and the next text at 74, which leaves room for 22 characters and a
    // zero.
    std::string record(436, '\0');
    std::memcpy(&record[51], alias, std::strlen(alias));
    std::memcpy(&record[74], "VT220", 5);
    Write(folder + u"\\s24cfg.dat", bytes + record);
  }
};

TEST_F(ClientFiles, ScriptArgumentsAreCheckedAgainstTheParameters) {
  Load_scripts();
  struct Case {
    const char* script;
    const char* arguments;
    const char16_t* message;  // null: accepted
  };
  // Exactly 4300 characters between the quotes, the shortest length the message rules out. The
  // string is a named variable because the table keeps only a pointer into it.
  const std::string longText = "'" + std::string(4300, 'x') + "'";
  // Missing and blank arguments are accepted, surplus ones are not. Numbers may be decimal or
  // hexadecimal, and a comma inside either kind of quotes belongs to the text. The messages count
  // parameters from 1, so "1, 1.5" is refused for parameter 2.
  const Case cases[] = {
      {"Greet", "12, 0x1F, y", nullptr},
      {"Greet", "", nullptr},
      {"Greet", " , ,Yes!", nullptr},
      {"Greet", "-", nullptr},  // a lone minus sign passes, as the client takes it
      {"Greet", "12 x", u"Parameter 1 for the script \"Greet\" has an invalid value format."},
      {"Greet", "0x1G", u"Parameter 1 for the script \"Greet\" is not a valid hexadecimal number."},
      {"Greet", "1, 1.5", u"Parameter 2 for the script \"Greet\" is not a valid integer."},
      {"Greet", "1,2,maybe", u"Parameter 3 for the script \"Greet\" must be TRUE, FALSE, YES, or NO."},
      {"Greet", "1,2,no,4", u"There are more than 3 parameters for the script \"Greet\"."},
      {"Say", "\"a,b\",3", nullptr},
      {"Say", "'a, b' , 3", nullptr},
      {"Say", "\"a\"x", u"Parameter 1 for the script \"Say\" has an invalid value format."},
      {"Say", longText.c_str(), u"Parameter 1 for the script \"Say\" must be less than 4300 characters long."},
      {"Gone", "", u"Could not find the script \"Gone\"."},
  };
  for (const Case& c : cases) {
    Boxes();
    EXPECT_EQ(Check_script_arguments(c.script, c.arguments), c.message == nullptr) << c.script << "(" << c.arguments << ")";
    // Collected within each round, because a refused row expects exactly one box and an accepted
    // row none.
    const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
    if (!c.message) {
      EXPECT_TRUE(boxes.empty()) << c.arguments;
      continue;
    }
    // Asserted, since the next lines read the first element.
    ASSERT_EQ(boxes.size(), 1u) << c.arguments;
    EXPECT_EQ(boxes[0].text, c.message) << c.arguments;
    // The mask leaves the icon bits alone, so the choice of buttons does not matter here.
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR)) << c.arguments;
  }
}

TEST_F(ClientFiles, ScriptReferencesSplitIntoNameAndArguments) {
  Load_scripts();
  struct Case {
    const char16_t* text;
    const char* name;
    const char* arguments;
    bool exists;
  };
  // The name ends at the first parenthesis, and only the outer closing one is dropped:
  // "Greet(1,(2))" leaves "1,(2)". A missing closing parenthesis is tolerated, as in "Say(x".
  const Case cases[] = {
      {u"Greet", "Greet", "", true},
      {u"Greet(1,2)", "Greet", "1,2", true},
      {u"Greet(1,(2))", "Greet", "1,(2)", true},
      {u"Say(x", "Say", "x", true},
      {u"greet", "greet", "", false},  // names are compared exactly
      {u"", "", "", false},
  };
  for (const Case& c : cases) {
    std::string name;
    std::string arguments;
    Split_script_reference(c.text, &name, &arguments);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(arguments, c.arguments);
    // Takes the whole reference and judges it by the name; the arguments do not have to fit the
    // script.
    EXPECT_EQ(Script_reference_exists(c.text), c.exists) << name;
  }
  EXPECT_TRUE(Script_exists_wide(u"Say"));
  EXPECT_FALSE(Script_exists(nullptr));
}

TEST_F(ClientFiles, ScriptsAndVariablesComeFromTheStartUpFolder) {
  Write(Path(u"SCRIPTS.BIN"), Fixture("scripts/scripts_groups_after_scripts.hex"));
  Write(Path(u"PersistentVars.bin"), Fixture("scripts/persistent_empty_string.hex"));
  Load_client_scripts();
  const ClientScripts& loaded = Client_scripts();
  EXPECT_EQ(loaded.scriptsPath, Path(u"SCRIPTS.BIN"));
  EXPECT_EQ(loaded.configFolder, folder_);
  // Counted along the linked list, so a group block taken for a script would show up as a third
  // entry.
  int count = 0;
  for (const QX_Macro* script = loaded.scripts; script; script = script->next) ++count;
  EXPECT_EQ(count, 2) << "the script editor's group block is no script";
  EXPECT_NE(loaded.variables.strings, nullptr);
  EXPECT_NE(loaded.variables.numbers, nullptr);
  EXPECT_NE(loaded.variables.booleans, nullptr);
  Free_client_scripts();
  // Asked for again after the release: the call remains valid and now shows an empty list.
  EXPECT_EQ(Client_scripts().scripts, nullptr);
}

TEST_F(ClientFiles, AVariablesFileOfFourBytesIsPassedOverForTheRegistrysConfigDir) {
  // The length is given because the literal holds zero bytes and would otherwise be cut to one
  // byte.
  Write(Path(u"PersistentVars.bin"), std::string("\x01\x00\x00\x00", 4));
  CreateDirectoryW(Path(u"cfg").c_str(), nullptr);
  Write(Path(u"cfg\\PersistentVars.bin"), Fixture("scripts/persistent_empty_string.hex"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Telnet", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // Written with a trailing backslash so that the comparison below can show its removal.
  const std::u16string value = Path(u"cfg\\");
  // The size is in bytes and includes the terminating zero, as REG_SZ data requires.
  RegSetValueExW(key, u"ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  Load_client_scripts();
  EXPECT_EQ(Client_scripts().configFolder, Path(u"cfg")) << "its trailing backslash removed";
  EXPECT_NE(Client_scripts().variables.numbers, nullptr);
  // The scripts path is settled separately from the configuration folder: the variables come from
  // the registry's folder, yet this path points to the program folder.
  EXPECT_EQ(Client_scripts().scriptsPath, Gridmorph_program_folder() + u"\\SCRIPTS.BIN")
      << "no usable SCRIPTS.BIN in the start-up folder";
}

TEST_F(ClientFiles, WithoutConfigDirTheProgramFolderIsTheConfigurationFolder) {
  Load_client_scripts();
  EXPECT_EQ(Client_scripts().configFolder, Gridmorph_program_folder());
  // Holds only as long as no usable SCRIPTS.BIN lies in the program folder the tests run from.
  EXPECT_EQ(Client_scripts().scripts, nullptr);
}

TEST_F(ClientFiles, HostProfilesComeFromProfilesDatElseS24cfgDat) {
  Old_profiles(folder_, "OLDHOST");
  EXPECT_EQ(Load_host_profile_list(), 1);
  EXPECT_TRUE(Host_profile_exists("OLDHOST"));
  EXPECT_FALSE(Host_profile_exists("oldhost")) << "compared exactly";
  // The first list is released before the new file is written, so the second load starts afresh.
  Free_host_profile_list();
  // The old file stays in place. That OLDHOST is missing afterwards shows that one file replaces
  // the other and the two are not merged.
  Write_profiles(folder_, {"NEWHOST"});
  EXPECT_EQ(Load_host_profile_list(), 1);
  EXPECT_TRUE(Host_profile_exists("NEWHOST"));
  EXPECT_FALSE(Host_profile_exists("OLDHOST"));
}

TEST_F(ClientFiles, MoreThanAHundredProfilesAreAllKept) {
  std::vector<std::string> aliases;
  for (int i = 0; i < 130; ++i) aliases.push_back("HOST" + std::to_string(i));
  Write_profiles(folder_, aliases);
  EXPECT_EQ(Load_host_profile_list(), 130);
  // The last alias written, thirty places beyond the hundred, so a list cut short would lose it.
  EXPECT_TRUE(Host_profile_exists("HOST129"));
}

TEST_F(ClientFiles, WithoutAnyFileNoProfileExistsAndTheLoadIsTriedAgain) {
  EXPECT_EQ(Load_host_profile_list(), 0);
  EXPECT_FALSE(Host_profile_exists("HOST1"));
  Write_profiles(folder_, {"HOST1"});
  // No release stands between the two loads, so a load that found nothing must not be remembered
  // as the final answer.
  EXPECT_EQ(Load_host_profile_list(), 1);
}

}  // namespace
}  // namespace qx::test::gridmorph

// grammar.gcf as the speech-to-text sheet reads it: the hand-made fixtures
// of both layouts, the bounds of their lengths, the folder search and the
// registry values that name the speech engine's library.
#include <filesystem>

#include "desktop/reformatdesign/speech_grammar.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

// Checks how grammar names are read from bytes and how the grammar file itself is found. The
// reader tests parse hex fixtures or files put together in memory from a padded signature, 32-bit
// numbers and length-prefixed strings, then compare the names split by mode. The search tests lay
// out real files below the current folder, write registry values that name a library, and compare
// the path and the information text that come back.
std::string Number(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}
std::string Field(const std::string& bytes) { return Number(static_cast<uint32_t>(bytes.size())) + bytes; }
// A header takes 32 bytes: the signature padded with NULs to 28, then the version 1 as a number.
// Both signatures used here have 24 characters, so each gets four NULs.
std::string Header(const char* signature) {
  std::string header(signature);
  header.resize(28, '\0');
  return header + Number(1);
}

std::vector<std::u16string> Names(const std::vector<GrammarName>& names, bool attribute) {
  std::vector<std::u16string> out;
  for (const GrammarName& name : names)
    if (name.attributeMode == attribute) out.push_back(name.name);
  return out;
}

TEST(GrammarReaders, TheDataCollectionFixtureGivesEachNameOnceInTheModeItsSourceDeclares) {
  const GrammarNames read = Read_grammar_names(Fixture("grammar/data_collection.hex"));
  EXPECT_FALSE(read.newerKind);
  EXPECT_EQ(Names(read.names, false), (std::vector<std::u16string>{u"YesNoPolite", u"Digits"}));
  EXPECT_EQ(Names(read.names, true), (std::vector<std::u16string>{u"Commands", u"Numbers"}))
      << "UTF-16 in both orders; \".BNF\" dropped; the entry cut short ends the reading";
}

TEST(GrammarReaders, TheStt2FixtureLeavesOutTheDynamicEmptyGrammarAndStopsAtTheBrokenEntry) {
  const GrammarNames read = Read_grammar_names(Fixture("grammar/stt2.hex"));
  EXPECT_TRUE(read.newerKind);
  EXPECT_EQ(Names(read.names, false), (std::vector<std::u16string>{u"Menu", u"Orders"}));
  EXPECT_TRUE(Names(read.names, true).empty());
}

// Each bad entry follows the good entry A, and the expected list is A alone. A bad sub-entry
// spoils its whole entry: B is not reported although its name field is well formed.
TEST(GrammarReaders, LengthsBeyondTheirLimitsOrTheBytesLeftEndTheReadingKeepingWhatCameBefore) {
  const std::string good = Field("A") + Field("") + Field("") + Number(0);
  // An STT2 entry ends with a count of sub-entries, each made of two length-prefixed strings. All
  // 1000 bytes of the first are really present here, so only the limit of 999 can refuse it.
  const std::string sub = [](uint32_t first, uint32_t second) {
    return Field("B") + Field("") + Field("") + Number(1) + Number(first) + std::string(first, 'x') + Number(second);
  }(1000, 0);
  // The last two numbers would wrap in 32-bit arithmetic: 0x20000000 sub-entries of at least 8
  // bytes each come to 2^32, which is 0, and 0xFFFFFFF0 added to position 16 is 0 as well. A
  // bounds check has to compare with the bytes left instead.
  struct Case {
    const char* what;
    std::string entry;
  } cases[] = {
      {"a name of 1000 bytes", Number(1000) + std::string(1000, 'n') + Field("") + Field("") + Number(0)},
      {"an unused field above 999999", Field("B") + Field("") + Number(1000000) + std::string(16, 'x')},
      {"a sub-entry above 999", sub},
      {"more sub-entries than bytes", Field("B") + Field("") + Field("") + Number(0x20000000)},
      {"a length beyond the end", Field("B") + Number(0xFFFFFFF0u)},
  };
  for (const Case& c : cases) {
    const std::string file = Header("Quorvane STT2 Collection") + Number(0) + Number(0xFFFFFFFFu) + good + c.entry +
                             good;
    EXPECT_EQ(Names(Read_stt2_grammars(file), false), std::vector<std::u16string>{u"A"}) << c.what;
  }
  // This layout counts its entries, and an entry is three strings without sub-entries. The second
  // name claims 1000 bytes and has them, so its length alone ends the reading after A.
  const std::string collection = Header("Quorvane Data Collection") + Number(3) + Field("A") + Field("") +
                                 Field("x") + Number(1000) + std::string(1000, 'n') + Field("") + Field("");
  EXPECT_EQ(Names(Read_data_collection_grammars(collection), false), std::vector<std::u16string>{u"A"});
  EXPECT_TRUE(Read_grammar_names(Header("Quorvane Data Collection").substr(0, 28) + Number(2)).names.empty())
      << "another version";
}

TEST(GrammarReaders, NamesAreCutTo510UnitsAndTheirFinalBnfGoesInAnyCase) {
  // The entries follow each other directly, so the second name is found only if all 600 bytes of
  // the first are skipped, not just the 510 that are kept.
  const std::string file = Header("Quorvane Data Collection") + Number(2) + Field(std::string(600, 'g')) + Field("") +
                           Field("") + Field("Menu.bNf") + Field("") + Field("");
  const std::vector<GrammarName> names = Read_data_collection_grammars(file);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].name, std::u16string(510, u'g'));
  EXPECT_EQ(names[1].name, u"Menu");
}

class GrammarFiles : public GridmorphTest {
 protected:
  // The desktop path of a host path.
  static std::u16string Desktop(const std::string& host) {
    std::u16string out;
    for (char c : host) out += c == '/' ? u'\\' : static_cast<char16_t>(c);
    return out;
  }
  std::string Host(const std::string& relative) const { return CurrentFolder() + "/" + relative; }
  // Stores the text with its terminating NUL, counted in bytes, under whatever type is asked for,
  // so a test can put a valid path into a value that is not a string. An ASSERT here leaves only
  // this helper.
  void Library(const WCHAR* value, DWORD type, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\SpeechToText", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
  }
  std::pair<std::u16string, std::u16string> Found(const std::string& program = "/nowhere/Gridmorph",
                                                   bool winInstall = false) {
    std::u16string path, information;
    Find_grammar_file(GrammarFileSearch{Desktop(program), winInstall}, &path, &information);
    return {path, information};
  }
};

TEST_F(GrammarFiles, TheSearchBelowAFolderFindsTheFileOnceThroughLoopingLinksAndStopsAtItsDepth) {
  WriteHostFile(Host("tree/a/b/c/grammar.gcf"), "x");
  // The folder 0 holds a link back to the top of the tree. A search that followed it blindly could
  // report the file below tree/0/loop or never finish; the expected path is the direct one.
  std::filesystem::create_directories(Host("tree/0"));
  std::filesystem::create_directory_symlink(Host("tree"), Host("tree/0/loop"));
  EXPECT_EQ(Find_grammar_below(Desktop(Host("tree"))), Desktop(Host("tree/a/b/c/grammar.gcf")));
  EXPECT_EQ(Find_grammar_below(Desktop(Host("tree")), 2), u"") << "three levels down";
  std::filesystem::remove(Host("tree/a/b/c/grammar.gcf"));
  EXPECT_EQ(Find_grammar_below(Desktop(Host("tree"))), u"") << "the loop ends";
}

TEST_F(GrammarFiles, TheRegistryNamesTheLibraryBesideWhichTheFileLies) {
  EXPECT_EQ(Found(), std::make_pair(std::u16string(), std::u16string())) << "no speech key: both empty";
  WriteHostFile(Host("win/grammar.gcf"), "x");
  WriteHostFile(Host("ce/grammar.gcf"), "x");
  Library(u"ExtensionDllPath", REG_SZ, Desktop(Host("win/SpeechToText.dll")));
  auto [path, information] = Found();
  EXPECT_EQ(path, Desktop(Host("win/grammar.gcf")));
  EXPECT_EQ(information, u"Grammar file used:\r\n   " + path +
                             u"  \r\n\r\nUsing the Grammar File from the SpeechToText Windows install.");
  // Both values and both files now exist, and the CE value wins. The last check keeps that state
  // and shows that winInstall goes back to ExtensionDllPath.
  Library(u"ExtensionDllPathCeInstall", REG_SZ, Desktop(Host("ce/SpeechToText.dll")));
  std::tie(path, information) = Found();
  EXPECT_EQ(path, Desktop(Host("ce/grammar.gcf")));
  EXPECT_NE(information.find(u"SpeechToText CE - Base install.\r\n\r\nYou may need to copy"), std::u16string::npos);
  EXPECT_EQ(Found("/nowhere/Gridmorph", true).first, Desktop(Host("win/grammar.gcf"))) << "-WinInstall";
}

TEST_F(GrammarFiles, AValueLongerThan520BytesOrNotAStringIsNoGrammarFile) {
  WriteHostFile(Host("w/grammar.gcf"), "x");
  const std::u16string library = Desktop(Host("w/SpeechToText.dll"));
  // The extra backslashes make the value too long: 260 of them, 16 characters of file name and the
  // NUL already come to 277 units, or 554 bytes, before the folder is counted.
  const std::u16string padded = Desktop(Host("w")) + std::u16string(260, u'\\') + u"SpeechToText.dll";
  ASSERT_GT((padded.size() + 1) * 2, 520u);
  Library(u"ExtensionDllPath", REG_SZ, padded);
  EXPECT_EQ(Found(), std::make_pair(std::u16string(), std::u16string(u"No grammar file found.")));
  Library(u"ExtensionDllPath", REG_BINARY, library);
  EXPECT_EQ(Found().first, u"");
  Library(u"ExtensionDllPath", REG_SZ, library);
  EXPECT_EQ(Found().first, Desktop(Host("w/grammar.gcf")));
}

TEST_F(GrammarFiles, WithoutARegisteredFileTheProgramsQuorvaneFolderIsSearched) {
  Library(u"ExtensionDllPath", REG_SZ, u"\\missing\\SpeechToText.dll");
  WriteHostFile(Host("Apps/Quorvane/Speech/grammar.gcf"), "x");
  // The program is in Designer and the file in Speech, so the search has to start above the
  // program's own folder.
  const std::string program = Host("Apps/Quorvane/Designer/Gridmorph.exe");
  EXPECT_EQ(Found(program).first, Desktop(Host("Apps/Quorvane/Speech/grammar.gcf")));
  EXPECT_EQ(Found(program, true).first, u"") << "-WinInstall looks only beside the library";
  WriteHostFile(Host("Apps/Quorvane/_YRK/grammar.gcf"), "x");
  // The Speech file is still there, so this also shows that a program below _YRK gets that
  // folder's file first.
  EXPECT_EQ(Found(Host("Apps/Quorvane/_YRK/bin/Gridmorph.exe")).first, Desktop(Host("Apps/Quorvane/_YRK/grammar.gcf")));
}

}  // namespace
}  // namespace qx::test::gridmorph

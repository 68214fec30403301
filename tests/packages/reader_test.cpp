// The package reader: section table, entry splitter, macros, path rules.
#include <filesystem>

#include "tests/packages/package_test.h"

namespace {

using namespace tessmark;

class PackageReaderTest : public tessmark::test::PackageTest {
 protected:
  // The ASSERT macros return from this helper only, so a failed write is reported but the calling
  // test runs on. A key that does not exist yet is created.
  void SetRegistryString(const char16_t* key, const char16_t* name, const std::u16string& text) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating null: "blue" gives (4 + 1) * 2 = 10.
    ASSERT_EQ(RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(opened);
  }
};

// The closing bracket belongs to the compared name, so "[COPYX]" differs at its sixth character,
// while text behind the bracket in "[Copy] trailing" is not looked at. The registry headers match
// with any key path behind the root.
TEST_F(PackageReaderTest, HeadersMatchTheTableWithoutCaseOverTheNamesLength) {
  struct Case {
    const char* header;
    int kind;
  } cases[] = {
      {"[COPY]", kCopy},
      {"[copy]", kCopy},
      {"[COPYX]", kNoSection},
      {"[Copy] trailing", kCopy},
      {"[HKEY_LOCAL_MACHINE\\Software\\A]", kHkey},
      {"[hkey_current_user\\x]", kHkey},
      {"[OSKERWIND]", kControl},
      {"[PERM_PROPERTIES]", kPermProperties},
      {"[NOTHING]", kNoSection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(FindPackageSection(c.header), c.kind);
  }
  // Once noted, the first header of the file is the control section.
  State().controlSection = "[COPY]";
  // The noted header wins over the table, again without case: the same text gave kCopy in the loop
  // above. Other headers still get their kind from the table.
  EXPECT_EQ(FindPackageSection("[copy]"), kControl);
  EXPECT_EQ(FindPackageSection("[DELETE]"), kDelete);
}

// A "//" starts a comment wherever it stands, which is why the unquoted address keeps only
// "http:". A drive is dropped only if a backslash follows its colon, so "C:relative" stays as it
// is. An item may be empty, a value may not, and macros expand on both sides of the equals sign.
TEST_F(PackageReaderTest, EntriesSplitIntoItemAndValue) {
  struct Case {
    const char* line;
    Split split;
    const char* item;
    const char* value;
  } cases[] = {
      {"Name=Value", Split::kEntry, "Name", "Value"},
      {"Name  =   Value  ", Split::kEntry, "Name", "Value"},
      {"\"A = B\" = \"x y // z\"", Split::kNone, "", ""},  // the comment cuts the quote
      {"\"A = B\" = \"x y\" rest", Split::kEntry, "A = B", "x y"},
      {"Url=http://host/x", Split::kEntry, "Url", "http:"},
      {"Path=C:\\Windows\\x.dll", Split::kEntry, "Path", "\\Windows\\x.dll"},
      {"Path=\"d:\\x\"", Split::kEntry, "Path", "\\x"},
      {"Path=C:relative", Split::kEntry, "Path", "C:relative"},
      {"NoEquals", Split::kNone, "", ""},
      {"Empty=", Split::kNone, "", ""},
      {"Empty=   ", Split::kNone, "", ""},
      {"=Value", Split::kEntry, "", "Value"},
      {"\"Open=x", Split::kNone, "", ""},
      {"\"Item\" no equals", Split::kNone, "", ""},
      {"Item=\"open", Split::kNone, "", ""},
      {"Dir=$WINDOWS_DIR$\\a", Split::kEntry, "Dir", "\\Windows\\a"},
      {"$SYSTEM_DIR$=$FONTS_DIR$", Split::kEntry, "\\Windows", "\\Windows\\Fonts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string item, value;
    Split split = SplitPackageEntry(c.line, item, value);
    EXPECT_EQ(split, c.split);
    // Without an entry the two strings are not compared, so callers should not rely on what they
    // hold after kNone.
    if (split == Split::kEntry) {
      EXPECT_EQ(item, c.item);
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST_F(PackageReaderTest, FolderMacrosComeFromTheShellOrTheirFallbacks) {
  // The root has no such folders yet: the fallbacks.
  std::filesystem::remove_all(Root() + "/Windows");
  std::filesystem::remove_all(Root() + "/My Documents");
  std::string text =
      "$DESKTOP_DIR$|$FAVORITES_DIR$|$FONTS_DIR$|$MY_DOCUMENTS_DIR$|$PROGRAM_FILES_DIR$|"
      "$PROGRAMS_DIR$|$START_MENU_DIR$|$STARTUP_DIR$|$SYSTEM_DIR$|$WINDOWS_DIR$|$WINDOWS_DIR$";
  const std::string expected =
      "\\Windows\\Desktop|\\Windows\\Favorites|\\Windows\\Fonts|\\My Documents|\\Program Files|"
      "\\Windows\\Start Menu\\Programs|\\Windows\\Start Menu|\\Windows\\Startup|\\Windows|"
      "\\Windows|\\Windows";
  // The expansion works in place, so this pass takes a copy and leaves the macros in text for the
  // second pass.
  std::string fallback = text;
  ASSERT_TRUE(ExpandPackageMacros(fallback));
  EXPECT_EQ(fallback, expected);
  // The shell's answers are the device's folders of the same names.
  for (int csidl : {2, 5, 6, 7, 11, 16, 20, 38}) {
    // The last argument, TRUE, has the shell create a missing folder. That brings back what was
    // removed above, so the second expansion no longer depends on the fallbacks.
    char16_t path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE)) << csidl;
  }
  ASSERT_TRUE(ExpandPackageMacros(text));
  EXPECT_EQ(text, expected);
}

// Each occurrence is replaced, but the inserted text is not searched again for the same macro. An
// unknown macro stays in the text and still counts as success, unlike a $REG: macro that cannot be
// read.
TEST_F(PackageReaderTest, UserStringsExpandOncePerText) {
  State().userStrings = {{"$NAME$", "x"}, {"$SELF$", "a$SELF$b"}};
  struct Case {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"$WINDOWS_DIR$\\$NAME$", "\\Windows\\x"},
      {"$NAME$$NAME$", "xx"},
      {"$SELF$", "a$SELF$b"},  // never rescanned: no endless growth
      {"$UNKNOWN$", "$UNKNOWN$"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ASSERT_TRUE(ExpandPackageMacros(text));
    EXPECT_EQ(text, c.expanded);
  }
}

// CURRENT_DIRECTORY stands for the value InstallDir, while Color is read under its own name. The
// text becomes "\Apps\Q" + "\" + "blue".
TEST_F(PackageReaderTest, RegistryMacrosReadTheRegistryPathOnceEach) {
  SetRegistryString(u"Software\\Quorvane\\Oskerwind", u"InstallDir", u"\\Apps\\Q");
  SetRegistryString(u"Software\\Quorvane\\Oskerwind", u"Color", u"blue");
  std::string text = "$REG:CURRENT_DIRECTORY$\\$REG:Color$";
  ASSERT_TRUE(ExpandPackageMacros(text));
  EXPECT_EQ(text, "\\Apps\\Q\\blue");
  // The cache answers for the same name and path after the value changed.
  SetRegistryString(u"Software\\Quorvane\\Oskerwind", u"Color", u"red");
  text = "$REG:Color$";
  ASSERT_TRUE(ExpandPackageMacros(text));
  EXPECT_EQ(text, "blue");
  // The cached "blue" belongs to the earlier path, so under the new one Color has to be read again
  // and is missing. A macro without its closing dollar sign fails too.
  State().registryPath = "Software\\Other";
  for (const char* bad : {"$REG:Color$", "$REG:Color", "x $REG:Missing$"}) {
    text = bad;
    EXPECT_FALSE(ExpandPackageMacros(text)) << bad;
  }
}

// After a failure, item and value hold the text as it was before expansion, so a message can show
// what the package said.
TEST_F(PackageReaderTest, UnreadableMacrosAndLongValuesFailTheEntry) {
  std::string item, value;
  EXPECT_EQ(SplitPackageEntry("Key=$REG:Missing$", item, value), Split::kFailed);
  EXPECT_EQ(item, "Key");
  EXPECT_EQ(value, "$REG:Missing$");
  State().userStrings = {{"$BIG$", std::string(600, 'b')}};
  EXPECT_EQ(SplitPackageEntry("Key=$BIG$", item, value), Split::kEntry);
  // One $BIG$ expands to 600 characters and passes, two make 1200 and fail: the limit for a value
  // lies between them.
  EXPECT_EQ(SplitPackageEntry("Key=$BIG$$BIG$", item, value), Split::kFailed);
  EXPECT_EQ(value, "$BIG$$BIG$");
}

// A leading dot stands for the install folder, and a drive is dropped. Any other path is refused
// unless keepOther is set. Double backslashes are reduced in one pass, so three in a row come out
// as two, not one.
TEST_F(PackageReaderTest, PathRules) {
  State().installFolder = "\\Apps";
  struct Case {
    const char* text;
    bool keepOther;
    const char* path;  // null: not usable
  } cases[] = {
      {".\\bin\\x.exe", false, "\\Apps\\bin\\x.exe"},
      {".\\\\x", false, "\\Apps\\x"},
      {"C:\\a\\\\b", false, "\\a\\b"},
      {".", false, "\\Apps"},
      {"\\Windows\\x", false, nullptr},
      {"\\Windows\\\\\\x", true, "\\Windows\\\\x"},
      {".\\", true, ".\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string path;
    EXPECT_EQ(NormalizePackagePath(c.text, c.keepOther, path), c.path != nullptr);
    if (c.path) {
      EXPECT_EQ(path, c.path);
    }
  }
}

// Both kinds of slash separate folders, and a drive is skipped. The last part is taken for a file
// name even if it has no extension, as in "C:\Four\x". A path that does not start at the root
// gives 0.
TEST_F(PackageReaderTest, CreatePathFoldersMakesEveryFolderButTheLast) {
  EXPECT_EQ(CreatePathFolders("\\One\\Two/Three\\file.txt"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/One/Two/Three"));
  EXPECT_FALSE(std::filesystem::exists(Root() + "/One/Two/Three/file.txt"));
  EXPECT_EQ(CreatePathFolders("C:\\Four\\x"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/Four"));
  EXPECT_EQ(CreatePathFolders("relative\\x"), 0);
  // A plain file stands where the folder is needed, so the call has to report 0 instead of taking
  // the existing name for a folder.
  WriteDeviceFile(u"\\Plain", "file");
  EXPECT_EQ(CreatePathFolders("\\Plain\\x"), 0);
}

}  // namespace

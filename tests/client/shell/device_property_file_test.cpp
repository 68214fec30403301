// The device property file: its loader on the Part's cases and the
// fixtures, java.util.Properties reading the same fixtures and the files
// our Save writes, the registry location, and the faults mended (text after
// the last line end, SetValue keeping the old value without memory).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "client/runtime/device_property_file.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

using Entries = std::map<std::u16string, std::u16string>;

std::string Fixture(const char* name) { return std::string(QX_SOURCE_DIR) + "/tests/fixtures/devprop/" + name; }

std::string Read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string From_hex(const std::string& hex) {
  std::u16string text;
  for (size_t i = 0; i + 4 <= hex.size(); i += 4) text.push_back(static_cast<char16_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
  return text;
}

class DevicePropertyFileTest : public DeviceTest {
 protected:
  DevicePropertyFile file_;
};

// Lookups of names in the loaded object, for the cases below.
std::u16string Value(const DevicePropertyFile& file, const char16_t* name) {
  const WCHAR* value = file.GetValue(name);
  return value ? value : u"<none>";
}

TEST_F(DevicePropertyFileTest, ThePartsLinesGiveTheirEntries) {
  WriteDeviceFile(u"\\Temp\\a.prf", "a=1\nb : 2\nc\n# a comment\n");
  ASSERT_EQ(file_.Load(u"\\Temp\\a.prf", FALSE), S_OK);
  EXPECT_EQ(Value(file_, u"a"), u"1");
  EXPECT_EQ(Value(file_, u"b"), u"2");
  EXPECT_EQ(Value(file_, u"c"), u"");
  EXPECT_EQ(Value(file_, u"#"), u"<none>");
  EXPECT_FALSE(file_.Modified());
}

TEST_F(DevicePropertyFileTest, LinesAreReadByTheRules) {
  struct Case {
    const char* bytes;
    const char16_t* name;
    const char16_t* value;
  };
  const Case cases[] = {
      {"  \t key=v", u"key", u"v"},                       // leading blanks
      {"key = a b : c = d\n", u"key", u"a b : c = d"},    // separators inside the value
      {"key\t\t:= v  \t\n", u"key", u"v"},                // separators run together, trailing white
      {"a=1 # comment", u"a", u"1"},                      // '#' inside a line ends the entry
      {"a!b=1", u"a", u""},                               // ... and so does '!'
      {"x=\\u00e9\\u00C9", u"x", u"\u00e9\u00c9"},        // either case of hexadecimal digits
      {"x=\\uZZ41", u"x", u"\u0041"},                     // a non-digit counts as 0
      {"x=\\n\\r\\t\\q", u"x", u"\n\r\tq"},              // escapes; another character stands for itself
      {"x=one\\\n   \t two\n", u"x", u"onetwo"},          // a continued value
      {"x=one\\\n :=two\n", u"x", u"onetwo"},             // ':' and '=' skipped on the value's next line
      {"na\\\n\n\n  me=v\n", u"name", u"v"},              // line ends skipped on the name's next line
      {"x=1\x1Ay=2\n", u"y", u"<none>"},                  // Ctrl-Z ends the data
      {"x=a\\ ", u"x", u"a "},                            // an escaped trailing blank stays
      {"x=last", u"x", u"last"},                          // text after the last line end
      {"=v", u"", u"v"},                                  // an empty name
  };
  for (const Case& c : cases) {
    WriteDeviceFile(u"\\Temp\\case.prf", c.bytes);
    ASSERT_EQ(file_.Load(u"\\Temp\\case.prf", FALSE), S_OK) << c.bytes;
    EXPECT_EQ(Value(file_, c.name), c.value) << c.bytes;
  }
}

TEST_F(DevicePropertyFileTest, AShortUnicodeEscapeEndsTheReading) {
  WriteDeviceFile(u"\\Temp\\u.prf", "a=1\nb=\\u12");
  ASSERT_EQ(file_.Load(u"\\Temp\\u.prf", FALSE), S_OK);
  EXPECT_EQ(Value(file_, u"a"), u"1");
  EXPECT_EQ(Value(file_, u"b"), u"");
}

TEST_F(DevicePropertyFileTest, ALongEntryLoadsWhole) {
  const std::string value(1000, 'v');
  WriteDeviceFile(u"\\Temp\\long.prf", "long=" + value + "\n");
  ASSERT_EQ(file_.Load(u"\\Temp\\long.prf", FALSE), S_OK);
  EXPECT_EQ(Value(file_, u"long"), std::u16string(1000, u'v'));
}

TEST_F(DevicePropertyFileTest, SavedValuesKeepTheirEscapesAndReadBackEqual) {
  WriteDeviceFile(u"\\Temp\\e.prf", "x=caf\\u00E9 au lait\n");
  ASSERT_EQ(file_.Load(u"\\Temp\\e.prf", FALSE), S_OK);
  EXPECT_EQ(Value(file_, u"x"), u"caf\u00e9 au lait");
  ASSERT_EQ(file_.SetValue(u"y", u" odd: #!=\\ \t\n\r\u2603 "), S_OK);
  ASSERT_EQ(file_.Save(nullptr), S_OK);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\e.prf"),
            "# Quorvane property file.\n\nx=caf\\u00E9\\ au\\ lait\n"
            "y=\\ odd\\:\\ \\#\\!\\=\\\\\\ \\t\\n\\r\\u2603\\ \n");
  DevicePropertyFile again;
  ASSERT_EQ(again.Load(u"\\Temp\\e.prf", FALSE), S_OK);
  EXPECT_EQ(Value(again, u"x"), u"caf\u00e9 au lait");
  EXPECT_EQ(Value(again, u"y"), u" odd: #!=\\ \t\n\r\u2603 ");
}

TEST_F(DevicePropertyFileTest, AnEqualValueChangesNothingAndSavesNothing) {
  WriteDeviceFile(u"\\Temp\\s.prf", "a=1\n");
  ASSERT_EQ(file_.Load(u"\\Temp\\s.prf", FALSE), S_OK);
  ASSERT_EQ(file_.SetValue(u"a", u"1"), S_OK);
  EXPECT_FALSE(file_.Modified());
  WriteDeviceFile(u"\\Temp\\s.prf", "changed on the side\n");
  EXPECT_EQ(file_.Save(nullptr), S_OK);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\s.prf"), "changed on the side\n");
  // A file that is gone counts as changed.
  ASSERT_TRUE(DeleteFileW(u"\\Temp\\s.prf"));
  EXPECT_EQ(file_.Save(nullptr), S_OK);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\s.prf"), "# Quorvane property file.\n\na=1\n");
}

TEST_F(DevicePropertyFileTest, ANullValueRemovesTheFirstEntryOfTheName) {
  WriteDeviceFile(u"\\Temp\\r.prf", "a=1\nb=2\na=3\nc=4\n");
  ASSERT_EQ(file_.Load(u"\\Temp\\r.prf", FALSE), S_OK);
  EXPECT_EQ(Value(file_, u"a"), u"1");
  ASSERT_EQ(file_.SetValue(u"a", nullptr), S_OK);
  EXPECT_EQ(Value(file_, u"a"), u"3");
  ASSERT_EQ(file_.SetValue(u"c", u"5"), S_OK);  // replaced in place
  ASSERT_EQ(file_.SetValue(u"d", u"6"), S_OK);  // added at the end
  ASSERT_EQ(file_.Save(nullptr), S_OK);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\r.prf"), "# Quorvane property file.\n\nb=2\na=3\nc=5\nd=6\n");
  // Removing a name that is not there changes nothing.
  DevicePropertyFile again;
  ASSERT_EQ(again.Load(u"\\Temp\\r.prf", FALSE), S_OK);
  ASSERT_EQ(again.SetValue(u"zz", nullptr), S_OK);
  EXPECT_FALSE(again.Modified());
  EXPECT_EQ(again.SetValue(nullptr, u"x"), E_INVALIDARG);
}

TEST_F(DevicePropertyFileTest, WithoutMemoryTheOldValueStays) {
  WriteDeviceFile(u"\\Temp\\m.prf", "a=1\nb=2\n");
  ASSERT_EQ(file_.Load(u"\\Temp\\m.prf", FALSE), S_OK);
  Fail_property_entries_after(0);
  EXPECT_EQ(file_.SetValue(u"a", u"changed"), E_OUTOFMEMORY);
  EXPECT_EQ(file_.SetValue(u"c", u"new"), E_OUTOFMEMORY);
  Fail_property_entries_after(-1);
  EXPECT_EQ(Value(file_, u"a"), u"1");
  EXPECT_EQ(Value(file_, u"c"), u"<none>");
  EXPECT_FALSE(file_.Modified());
  // A load that runs out of memory leaves an empty object.
  Fail_property_entries_after(1);
  EXPECT_EQ(file_.Load(u"\\Temp\\m.prf", FALSE), E_OUTOFMEMORY);
  Fail_property_entries_after(-1);
  EXPECT_EQ(file_.GetValue(u"a"), nullptr);
  EXPECT_EQ(file_.FileName(), nullptr);
}

TEST_F(DevicePropertyFileTest, MissingFilesAndTheCreateFlag) {
  EXPECT_EQ(file_.Load(u"\\Temp\\none.prf", FALSE), Hresult_from_win32(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(file_.Load(u"\\Temp\\none.prf", TRUE), S_OK);
  EXPECT_EQ(file_.GetValue(u"a"), nullptr);
  ASSERT_EQ(file_.SetValue(u"TerminalID", u"T01"), S_OK);
  ASSERT_EQ(file_.Save(nullptr), S_OK);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\none.prf"), "# Quorvane property file.\n\nTerminalID=T01\n");
  DevicePropertyFile empty;
  EXPECT_EQ(empty.Save(nullptr), E_INVALIDARG);
  // A file that cannot be created keeps the entries and the change.
  ASSERT_EQ(file_.SetValue(u"x", u"1"), S_OK);
  EXPECT_EQ(file_.Save(u"\\No Such Folder\\x.prf"), Hresult_from_win32(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(file_.Modified());
  EXPECT_EQ(Value(file_, u"x"), u"1");
}

TEST_F(DevicePropertyFileTest, TheAgentsFileIsFoundThroughTheRegistry) {
  EXPECT_EQ(file_.Load(nullptr, FALSE), E_FAIL);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Oskerwind", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 5;
  ASSERT_EQ(RegSetValueExW(key, u"YRK", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  EXPECT_EQ(file_.Load(u"", FALSE), E_FAIL);  // not a string
  const char16_t folder[] = u"\\Agent";
  ASSERT_EQ(RegSetValueExW(key, u"YRK", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder),
            ERROR_SUCCESS);
  RegCloseKey(key);
  WriteDeviceFile(u"\\Agent\\_DEVPROP.PRF", "TerminalID=T42\n");
  ASSERT_EQ(file_.Load(nullptr, FALSE), S_OK);
  EXPECT_EQ(std::u16string(file_.FileName()), u"\\Agent\\_DEVPROP.PRF");
  EXPECT_EQ(Value(file_, u"TerminalID"), u"T42");
  char narrow[8];
  EXPECT_TRUE(Read_device_property("TerminalID", narrow, sizeof narrow));
  EXPECT_STREQ(narrow, "T42");
  EXPECT_FALSE(Read_device_property("Other", narrow, sizeof narrow));
  EXPECT_STREQ(narrow, "");
}

TEST_F(DevicePropertyFileTest, TheFreeFunctionsRefuseNoObject) {
  EXPECT_EQ(Load_device_property_file(nullptr, u"x", FALSE), E_INVALIDARG);
  EXPECT_EQ(Get_device_property(nullptr, u"x"), nullptr);
  EXPECT_EQ(Release_device_property_file(nullptr), E_INVALIDARG);
  DevicePropertyFile* made = DevicePropertyFile::Create();
  ASSERT_NE(made, nullptr);
  WriteDeviceFile(u"\\Temp\\f.prf", "a=1\n");
  EXPECT_EQ(Load_device_property_file(made, u"\\Temp\\f.prf", FALSE), S_OK);
  EXPECT_EQ(std::u16string(Get_device_property(made, u"a")), u"1");
  EXPECT_EQ(Release_device_property_file(made), S_OK);
}

// java.util.Properties as the outside reader.
class JavaPropertiesTest : public DevicePropertyFileTest {
 protected:
  void SetUp() override {
    DevicePropertyFileTest::SetUp();
    if (!HaveProgram("java") || !HaveProgram("javac"))
      GTEST_FAIL() << "java is not installed (Debian package openjdk-17-jdk-headless)";
    ASSERT_FALSE(Classes().empty()) << "PropertiesDump.java did not compile";
  }
  // The reader compiled once for the process: run from its source, java
  // compiled it again at every call, three seconds of CPU each.
  static const std::string& Classes() {
    static const struct Compiled {
      std::string folder;
      Compiled() {
        char made[] = "/tmp/qx-properties-XXXXXX";
        if (!mkdtemp(made)) return;
        if (RunProgram({"javac", "-d", made, std::string(QX_SOURCE_DIR) + "/tests/client/shell/PropertiesDump.java"}) == 0)
          folder = made;
        else
          std::filesystem::remove_all(made);
      }
      ~Compiled() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
      }
    } compiled;
    return compiled.folder;
  }
  // What Java reads from a host file.
  static Entries Java(const std::string& path) {
    std::string output;
    EXPECT_EQ(RunProgram({"java", "-cp", Classes(), "PropertiesDump", path}, &output), 0);
    Entries entries;
    std::istringstream lines(output);
    std::string name, value;
    while (lines >> name) {
      std::getline(lines, value);
      entries[From_hex(name)] = From_hex(value.size() > 1 ? value.substr(1) : "");
    }
    return entries;
  }
  // Loads a host file into file_.
  void Ours(const std::string& path) {
    WriteDeviceFile(u"\\Temp\\fixture.prf", Read_host_file(path));
    EXPECT_EQ(file_.Load(u"\\Temp\\fixture.prf", FALSE), S_OK);
  }
  // Our values of the names Java found.
  Entries OursFor(const Entries& names) {
    Entries entries;
    for (const auto& [name, value] : names)
      if (const WCHAR* ours = file_.GetValue(name.c_str())) entries[name] = ours;
    return entries;
  }
};

TEST_F(JavaPropertiesTest, BothReadTheCommonFixturesAlike) {
  for (const char* name : {"common.prf", "crlf.prf"}) {
    const Entries java = Java(Fixture(name));
    ASSERT_GE(java.size(), 3u) << name;
    Ours(Fixture(name));
    EXPECT_EQ(OursFor(java), java) << name;
    // No entry more: what we keep, saved, is what Java read.
    ASSERT_EQ(file_.Save(u"\\Temp\\resaved.prf"), S_OK);
    EXPECT_EQ(Java(Root() + "/Temp/resaved.prf"), java) << name;
  }
}

TEST_F(JavaPropertiesTest, WeDifferWhereThePartSaysSo) {
  const Entries java = Java(Fixture("differences.prf"));
  EXPECT_EQ(java.at(u"a"), u"1 # a comment for us");
  EXPECT_EQ(java.at(u"b"), u"trailing blanks   ");
  EXPECT_EQ(java.at(u"c"), u"=d");
  Ours(Fixture("differences.prf"));
  EXPECT_EQ(Value(file_, u"a"), u"1");
  EXPECT_EQ(Value(file_, u"b"), u"trailing blanks");
  EXPECT_EQ(Value(file_, u"c"), u"d");
}

TEST_F(JavaPropertiesTest, FilesWeSaveLoadInJavaWithTheSameEntries) {
  ASSERT_EQ(file_.Load(u"\\Temp\\saved.prf", TRUE), S_OK);
  const Entries wanted = {{u"plain", u"value"},
                          {u"with blanks", u" lead and trail "},
                          {u"marks:#!=", u"a:b#c!d=e\\f"},
                          {u"controls", u"tab\tlf\ncr\r"},
                          {u"unicode \u00e9", u"\u2603 \u00c9"},
                          {u"empty", u""}};
  for (const auto& [name, value] : wanted) ASSERT_EQ(file_.SetValue(name.c_str(), value.c_str()), S_OK);
  ASSERT_EQ(file_.Save(nullptr), S_OK);
  EXPECT_EQ(Java(Root() + "/Temp/saved.prf"), wanted);
}

}  // namespace
}  // namespace qx::test

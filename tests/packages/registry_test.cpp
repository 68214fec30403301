// The registry, component and service handlers: value notation, numbered
// keys, multi-string merges, the record file and its replay, deletions,
// COM registration with shared-DLL counts and device services.
#include <cstdio>
#include <filesystem>

#include "platform/devices/services.h"
#include "tests/packages/package_test.h"

namespace {

using namespace tessmark;
namespace fs = std::filesystem;

// Complete() looks for this text as the sign that a run ended without a failed entry.
constexpr const char* kTail = "\r\n*** Processing complete ***\r\n";

class PackageRegistryTest : public tessmark::test::PackageTest {
 protected:
  // Services are reset after the base is set up and again before it is torn down, so one started
  // by a test is not still running in the next.
  void SetUp() override {
    PackageTest::SetUp();
    qx::devices::ResetServices();
  }
  void TearDown() override {
    qx::devices::ResetServices();
    PackageTest::TearDown();
  }
  // Writes body as a package, runs the first pass and then the processing pass over it, and
  // returns the log. The [MAIN] line takes the place of the control section, which is the first
  // header of a file; without it the first section of body would be taken for that. The registry
  // is left as it is between calls, and several tests build on what an earlier Run wrote.
  std::string Run(const std::string& body) {
    WriteDeviceFile(u"\\Pkg\\pkg.dat", "[MAIN]\r\n" + body);
    ScanPackageSections("\\Pkg\\pkg.dat", FirstPassCallback, nullptr);
    ProcessPackageFile("\\Pkg\\pkg.dat", nullptr, 0, 1);
    const std::string log = ReadDeviceFile(u"\\Temp\\Tessmark.txt");
    // If the log in \Temp is missing or empty, the error file beside the package is returned in
    // its place.
    return log.empty() ? ReadDeviceFile(u"\\Pkg\\err\\pkg.dat.err") : log;
  }
  // Gives the type and the raw bytes. Tests for a missing value rely on its type being 0.
  std::pair<DWORD, std::vector<BYTE>> Value(HKEY root, const char16_t* key, const char16_t* name) {
    return tessmark::test::RegistryValue(root, key, name);
  }
  // Spells text as the registry stores it, two bytes for each unit with the low byte first: "A"
  // becomes 41 00. Nulls are not added, so expected values write out their own terminators.
  static std::vector<BYTE> Units(const std::u16string& text) {
    std::vector<BYTE> bytes;
    for (char16_t unit : text) bytes.insert(bytes.end(), {static_cast<BYTE>(unit), static_cast<BYTE>(unit >> 8)});
    return bytes;
  }
  static bool Complete(const std::string& log) { return log.find(kTail) != std::string::npos; }
};

// The bytes of hex(2) and hex(7) are single characters that get widened: 41,42,00 is stored as the
// three units of "AB" and its null. Lists come out reversed, since each string is merged in at the
// front, and empty strings are dropped: "x","","y" is stored as y, x. An unknown prefix such as
// "other:" is plain text. The explicit lengths are needed because a u16string built from a bare
// literal would end at the first null.
TEST_F(PackageRegistryTest, ValueNotations) {
  struct Case {
    const char* data;
    DWORD type;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"dword:0000000a", REG_DWORD, {10, 0, 0, 0}},
      {"DWORD:FFFFFFFF", REG_DWORD, {255, 255, 255, 255}},
      {"hex:01,ff, 5,0a", REG_BINARY, {1, 255, 5, 10}},  // a lone digit is its own value
      {"hex:5", REG_BINARY, {5}},
      {"hex(2):41,42,00", REG_EXPAND_SZ, Units(std::u16string(u"AB\0", 3))},
      {"hex(7):61,00,62,00,00", REG_MULTI_SZ, Units(std::u16string(u"b\0a\0\0", 5))},
      {"multi_sz:\"x\",\"\", \"y\"", REG_MULTI_SZ, Units(std::u16string(u"y\0x\0\0", 5))},
      {"plain text", REG_SZ, Units(std::u16string(u"plain text\0", 11))},
      {"C:\\Program Files\\x", REG_SZ, Units(std::u16string(u"\\Program Files\\x\0", 17))},
      {"other:thing", REG_SZ, Units(std::u16string(u"other:thing\0", 12))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // Multi-strings merge into the value already there, so each case must start without it.
    // Otherwise the b and a of the hex(7) case would still be in the list of the multi_sz case.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\A");
    const std::string log = Run(std::string("[HKEY_LOCAL_MACHINE\\Software\\A\\B]\r\nx=") + c.data + "\r\n");
    EXPECT_TRUE(Complete(log)) << log;
    const auto [type, bytes] = Value(HKEY_LOCAL_MACHINE, u"Software\\A\\B", u"x");
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(bytes, c.bytes);
  }
  // Each of these fails its entry: more digits than 32 bits hold, digits that are not hexadecimal,
  // a byte of three digits, an empty byte and a string without quotes.
  for (const char* bad : {"dword:12345678912", "dword:xyz", "hex:123", "hex:1,,2", "multi_sz:a,\"b\""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Complete(Run(std::string("[HKEY_LOCAL_MACHINE\\Software\\A\\B]\r\nbad=") + bad + "\r\n")));
  }
  // The header alone makes these fail, since "v=1" is a good entry: a root that is not accepted, a
  // root name with an extra letter, and a root without a key below it.
  for (const char* header : {"[HKEY_USERS\\Software\\A]", "[HKEY_LOCAL_MACHINEX\\A]", "[HKEY_LOCAL_MACHINE]"})
    EXPECT_FALSE(Complete(Run(std::string(header) + "\r\nv=1\r\n"))) << header;
}

// A numbered key is reused if it already holds the same value. The first two sections differ and
// make Item1 and Item2, the third finds its 1 in Item1, the fourth matches none and makes Item3,
// and the fifth finds that one again.
TEST_F(PackageRegistryTest, NumberedKeysAreReusedOrTakeTheFirstFreeNumber) {
  const std::string log = Run(
      "[REGFILE]\r\nFile=\\Pkg\\rec.txt\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Q\\Item$#$]\r\nv=dword:00000001\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Q\\Item$#$]\r\nv=dword:00000002\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Q\\Item$#$]\r\nv=dword:00000001\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Q\\Item$#$]\r\nname=text\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Q\\Item$#$]\r\nname=text\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\Q\\Item1", u"v").second, (std::vector<BYTE>{1, 0, 0, 0}));
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\Q\\Item2", u"v").second, (std::vector<BYTE>{2, 0, 0, 0}));
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\Q\\Item3", u"name").first, static_cast<DWORD>(REG_SZ));
  HKEY key = nullptr;
  // Five sections gave three keys, so there must be no Item4.
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Q\\Item4", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The record holds the numbers that were chosen, not the $#$ mark, so a replay writes to the
  // same keys. The two sections that reused a key add nothing to it.
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\rec.txt"),
            "[HKEY_LOCAL_MACHINE\\Software\\Q\\Item1]\r\n\"v\"=dword:00000001\r\n"
            "\r\n[HKEY_LOCAL_MACHINE\\Software\\Q\\Item2]\r\n\"v\"=dword:00000002\r\n"
            "\r\n[HKEY_LOCAL_MACHINE\\Software\\Q\\Item3]\r\n\"name\"=\"text\"\r\n");
  // The mark is accepted at the end of the key only, not in a part with another key below it.
  EXPECT_FALSE(Complete(Run("[HKEY_LOCAL_MACHINE\\Software\\Q\\A$#$\\B]\r\nv=1\r\n")));
}

// Each string is first removed from the list and then put at its front. That keeps a string from
// appearing twice and leaves the last one of the entry first.
TEST_F(PackageRegistryTest, MultiStringsMergeAtTheFrontOnce) {
  std::string log = Run(
      "[HKEY_LOCAL_MACHINE\\Software\\M]\r\n"
      "list=multi_sz:\"a\",\"b\"\r\n");
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\M", u"list").second, Units(std::u16string(u"b\0a\0\0", 5)));
  // For "a" there is no value yet, so the removal does nothing and the merge writes a new one. For
  // "b" the value exists without a match, so the removal logs no result and the merge extends the
  // list.
  EXPECT_NE(log.find("Removing \"a\" from registry value \"list\"\r\n"
                     "RegQueryValueEx returned retVal 2, type 0, size 0 - doing nothing\r\n"
                     "Merging \"a\" into registry value \"list\"\r\n"
                     "RegQueryValueEx returned retVal 2, type 0, size 0 - new value will be (over)written.\r\n"
                     "\"a\" successfully written to registry value \"list\"\r\n"
                     "Removing \"b\" from registry value \"list\"\r\n"
                     "Merging \"b\" into registry value \"list\"\r\n"
                     "\"b\" successfully appended to registry value \"list\"\r\n"),
            std::string::npos)
      << log;
  // Merged again, each string is still there once, b before a.
  log = Run("[HKEY_LOCAL_MACHINE\\Software\\M]\r\nlist=multi_sz:\"a\",\"b\"\r\n");
  // Starting from b, a: merging "a" gives a, b, and merging "b" then gives b, a again.
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\M", u"list").second, Units(std::u16string(u"b\0a\0\0", 5)));
  EXPECT_NE(log.find("\"b\" successfully removed from registry value \"list\"\r\n"), std::string::npos) << log;
  // Names are compared after their last backslash: \Windows\B replaces b
  // and comes first.
  log = Run("[HKEY_LOCAL_MACHINE\\Software\\M]\r\nlist=multi_sz:\"\\Windows\\B\"\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  // The list b, a loses b, because "B" matches it without case, and gets the full path in front.
  // The 14 units are 10 for the path, 1 for "a", their two nulls and the null that ends the list.
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\M", u"list").second,
            Units(std::u16string(u"\\Windows\\B\0a\0\0", 14)));
  EXPECT_NE(log.find("Skipping over \\ found in \"\\Windows\\B\" - pSearchText now \"B\"\r\n"), std::string::npos);
  EXPECT_NE(log.find("\"\\Windows\\B\" successfully appended to registry value \"list\"\r\n"), std::string::npos);
  // A value of another type is replaced; removing from it fails.
  const std::string replaced =
      Run("[HKEY_LOCAL_MACHINE\\Software\\M]\r\nword=dword:1\r\nword=multi_sz:\"a\"\r\n");
  // The ERROR line comes from the removal step and does not fail the entry: the merge that follows
  // overwrites the DWORD, and the run still completes.
  EXPECT_TRUE(Complete(replaced));
  EXPECT_NE(replaced.find("ERROR: Existing registry value \"word\" type is 4 - expected REG_MULTI_SZ\r\n"),
            std::string::npos);
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\M", u"word").first, static_cast<DWORD>(REG_MULTI_SZ));
}

// Fifteen bytes take 15 * 3 - 1 = 44 characters and stay on the line of the name. Longer data
// starts on a line of its own, with 16 bytes and their commas making the 48 columns. A
// multi-string is cut even inside its quotes, while a plain string is not wrapped at this width.
TEST_F(PackageRegistryTest, TheRecordWrapsLongDataAt48Columns) {
  struct Case {
    const char* data;
    const char* lines;
  } cases[] = {
      {"hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e",
       "\"v\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e\r\n"},
      {"hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18",
       "\"v\"=hex:\\\r\n     00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\r\n     10,11,12,13,14,15,16,17,18\r\n"},
      {"hex(2):41,42,43,44,45,46,47,48,49,4a,4b,4c,4d,4e,4f,50,51,52,53,54,55,56,57,58,59,5a,00",
       "\"v\"=hex(2):\\\r\n     41,42,43,44,45,46,47,48,49,4a,4b,4c,4d,4e,4f,50,\\\r\n"
       "     51,52,53,54,55,56,57,58,59,5a,00\r\n"},
      {"multi_sz:\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"",
       "\"v\"=multi_sz:\\\r\n     \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\\\r\n     aaaaaaaa\"\r\n"},
      {"a long string value that is longer than forty-eight characters",
       "\"v\"=\"a long string value that is longer than forty-eight characters\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The last argument marks plain text, which is recorded in quotes. Only the plain string among
    // the cases begins with an "a", so the first letter is enough to tell.
    EXPECT_EQ(RegistryRecordLines("v", c.data, c.data[0] == 'a'), c.lines);
  }
}

TEST_F(PackageRegistryTest, ASecondRunReplaysTheRecord) {
  const std::string package =
      "[REGFILE]\r\nFile=\\Pkg\\rec.txt\r\n"
      "[HKEY_CURRENT_USER\\Software\\R2]\r\ne=hex(2):25,54,45,4d,50,25,00\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\R]\r\n"
      "d=dword:0000002a\r\n"
      "b=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18\r\n"
      "s=some text\r\n"
      "m=multi_sz:\"one\",\"two\"\r\n";
  int changed = 0;
  WriteDeviceFile(u"\\Pkg\\pkg.dat", "[MAIN]\r\n" + package);
  ScanPackageSections("\\Pkg\\pkg.dat", FirstPassCallback, nullptr);
  // The pass sets changed to 1 once registry entries were written. It starts at 0 so that the
  // check below means something.
  ProcessPackageFile("\\Pkg\\pkg.dat", &changed, 0, 1);
  ASSERT_TRUE(Complete(ReadDeviceFile(u"\\Temp\\Tessmark.txt")));
  EXPECT_EQ(changed, 1);
  // Each header once, before its first value.
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\rec.txt"),
            "[HKEY_CURRENT_USER\\Software\\R2]\r\n"
            "\"e\"=hex(2):25,54,45,4d,50,25,00\r\n"
            "\r\n[HKEY_LOCAL_MACHINE\\Software\\R]\r\n"
            "\"d\"=dword:0000002a\r\n"
            "\"b\"=hex:\\\r\n     00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\r\n     10,11,12,13,14,15,16,17,18\r\n"
            "\"s\"=\"some text\"\r\n"
            "\"m\"=multi_sz:\"one\",\"two\"\r\n");
  // These four lie under the last header of the record. The value e lies under the first one, in
  // another root, and is kept apart to show that the replay follows each header.
  const char16_t* names[] = {u"d", u"b", u"s", u"m"};
  std::vector<std::pair<DWORD, std::vector<BYTE>>> before;
  for (const char16_t* name : names) before.push_back(Value(HKEY_LOCAL_MACHINE, u"Software\\R", name));
  const auto expand = Value(HKEY_CURRENT_USER, u"Software\\R2", u"e");
  // A missing value would compare equal before and after, so the type is checked here to make sure
  // there is something to restore.
  ASSERT_EQ(expand.first, static_cast<DWORD>(REG_EXPAND_SZ));
  // With both keys gone, the values compared below can only come from the record.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\R");
  RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\R2");
  // The next run's first pass finds the record and replays it; the key of
  // its last header is the registry path the run goes on with.
  ResetState();
  // The restore file holds no registry values itself. It only names the record, and the replay
  // starts from that name.
  WriteDeviceFile(u"\\Pkg\\Install\\QxPrdRst.dat", "[MAIN]\r\n[SYSTEM_STRINGS]\r\nSYSTEM_RegistryFile=\\Pkg\\rec.txt\r\n");
  ASSERT_EQ(ProcessRestorePackage(u"\\Pkg\\", u"\\Pkg\\Install\\QxPrdRst.dat"), 1);
  for (size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\R", names[i]), before[i]) << i;
  // Every key of the record comes back.
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Software\\R2", u"e"), expand);
  // A pass without HKEY entries changes nothing.
  changed = 0;
  WriteDeviceFile(u"\\Pkg\\pkg.dat", "[MAIN]\r\n[CONDITIONAL]\r\nA=b\r\n");
  ProcessPackageFile("\\Pkg\\pkg.dat", &changed, 0, 1);
  EXPECT_EQ(changed, 0);
}

// A record write that fails (here on a full device) is told in the log,
// fails its entry and leaves the record of the earlier run in force, never
// a part of the new one.
TEST_F(PackageRegistryTest, AFailedRecordWriteKeepsTheEarlierRecord) {
  // "File" starts a new record and "Append" extends the one there, and both have to leave the old
  // file alone until the new content is complete.
  for (const char* item : {"File", "Append"}) {
    SCOPED_TRACE(item);
    WriteDeviceFile(u"\\Pkg\\rec.txt", "[HKEY_LOCAL_MACHINE\\Software\\Old]\r\n\"v\"=dword:00000001\r\n");
    // The steps are called one by one instead of through Run, because the stream has to be
    // exchanged between opening the record and writing to it.
    OpenPackageLog();
    ASSERT_EQ(OpenRegistryRecord(item, "\\Pkg\\rec.txt"), 1);
    std::fclose(State().registryRecord);
    // This device can be opened for writing, but every write to it fails for lack of space.
    State().registryRecord = std::fopen("/dev/full", "wb");
    ASSERT_NE(State().registryRecord, nullptr);
    // So short an entry would fit in the stream's buffer, where the error does not show yet. The 0
    // therefore requires the write to reach the device before the function returns.
    EXPECT_EQ(WriteRegistryEntry("[HKEY_LOCAL_MACHINE\\Software\\R]", "v", "dword:2", State().registryRecord), 0);
    CloseRegistryRecord();
    ClosePackageLog();
    EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\rec.txt"), "[HKEY_LOCAL_MACHINE\\Software\\Old]\r\n\"v\"=dword:00000001\r\n");
    // The new record is built in this file beside the old one and takes its place only when it is
    // complete. After a failure it must not be left behind.
    EXPECT_FALSE(DeviceFileExists(u"\\Pkg\\rec.txt.new"));
    EXPECT_NE(ReadDeviceFile(u"\\Temp\\Tessmark.txt")
                  .find(" !!! The registry record \\Pkg\\rec.txt could not be written (No space left on device): "
                        "the record there before is kept\r\n"),
              std::string::npos)
        << ReadDeviceFile(u"\\Temp\\Tessmark.txt");
  }
  // Appending adds to the record there once the file is done.
  const std::string log = Run("[REGFILE]\r\nAppend=\\Pkg\\rec.txt\r\n[HKEY_LOCAL_MACHINE\\Software\\R]\r\nv=dword:2\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  // The old lines come first and unchanged. The first header of the appended part has no blank
  // line before it, unlike later headers within one record.
  EXPECT_EQ(ReadDeviceFile(u"\\Pkg\\rec.txt"),
            "[HKEY_LOCAL_MACHINE\\Software\\Old]\r\n\"v\"=dword:00000001\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\R]\r\n\"v\"=dword:2\r\n");
  EXPECT_FALSE(DeviceFileExists(u"\\Pkg\\rec.txt.new"));
}

// Quotes inside the text would end a quoted value early, so such text is recorded bare. Text too
// long for one line is recorded bare as well and continued over several lines.
TEST_F(PackageRegistryTest, StringsTheirQuotesCannotCarryAreRecordedWithoutThem) {
  EXPECT_EQ(RegistryRecordLines("v", "say \"hi\"", true), "\"v\"=say \"hi\"\r\n");
  // Longer than a line the reader takes: continued, each line whole, no
  // continuation line beginning with a blank.
  const std::string words = [] {
    // 120 times "word " makes 600 characters, and "end" brings the text to 603, more than two full
    // lines.
    std::string text;
    while (text.size() < 600) text += "word ";
    return text + "end";
  }();
  const std::string lines = RegistryRecordLines("v", words, true);
  ASSERT_FALSE(lines.empty());
  std::string joined;
  // Puts the lines together as a reader would: the first loses its "v"= prefix of four characters,
  // the others their five blanks of indentation, and each continued line its closing backslash.
  // The result has to be the original text.
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find("\r\n", at);
    std::string line = lines.substr(at, end - at);
    EXPECT_LE(line.size(), 258u);  // with its line end, what the reader takes
    if (at) {
      ASSERT_EQ(line.compare(0, 5, "     "), 0);
      // A blank at this place could not be told from the indentation and would be lost when the
      // lines are joined, so a break has to leave it at the end of the line before.
      EXPECT_NE(line[5], ' ');
      line.erase(0, 5);
    } else {
      line.erase(0, 4);
    }
    if (!line.empty() && line.back() == '\\') line.pop_back();
    joined += line;
    at = end + 2;
  }
  EXPECT_EQ(joined, words);
  // What even that cannot carry is left out.
  EXPECT_EQ(RegistryRecordLines("v", words + "http://host", true), "");
  // A name of 300 characters does not fit on a line at all. The text before it fails for another
  // reason: it is too long for quotes, and outside them its "//" would start a comment.
  EXPECT_EQ(RegistryRecordLines(std::string(300, 'n'), "dword:1", false), "");

  // Both come back whole from the replay; the one left out is logged.
  std::string package = "[REGFILE]\r\nFile=\\Pkg\\rec.txt\r\n[HKEY_LOCAL_MACHINE\\Software\\S]\r\n"
                        "q=say \"hi\"\r\nlong=";
  // Pieces of 100 characters end on a whole "word ", so every continuation line starts with a
  // letter and no blank is lost. The 603 characters make seven pieces, the last one being "end".
  for (size_t at = 0; at < words.size(); at += 100)
    package += (at ? "\\\r\n" : "") + words.substr(at, 100);
  // Each line within the 259 characters the reader takes.
  package += "\r\nurl=http:\\\r\n//host\\\r\n" + std::string(250, 'x') + "\\\r\n" + std::string(50, 'x') + "\r\n";
  // The url has 5 + 6 + 300 = 311 characters and a "//", so it can be recorded neither in quotes
  // nor bare. That is logged but does not fail the entry, and the run completes.
  const std::string log = Run(package);
  ASSERT_TRUE(Complete(log)) << log;
  EXPECT_NE(log.find("The value url cannot be kept in the registry record.\r\n"), std::string::npos);
  const auto quoted = Value(HKEY_LOCAL_MACHINE, u"Software\\S", u"q");
  const auto continued = Value(HKEY_LOCAL_MACHINE, u"Software\\S", u"long");
  // 603 characters and the null make 1208 bytes, so the seven pieces were joined without loss.
  EXPECT_EQ(continued.second.size(), (words.size() + 1) * 2);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\S");
  ResetState();
  // The record is itself in package format, so it can be processed directly, here limited to its
  // registry sections. The key was deleted before, so what is found afterwards comes from the
  // record.
  ProcessPackageFileFiltered("\\Pkg\\rec.txt", kHkey);
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\S", u"q"), quoted);
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\S", u"long"), continued);
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\S", u"url").first, 0u);
}

// A value that is not there counts as deleted and its entry completes, but a missing key fails,
// and so does an unknown root. Deleting v must leave its neighbour w in place.
TEST_F(PackageRegistryTest, DeletingKeysAndValues) {
  Run("[HKEY_LOCAL_MACHINE\\Software\\D\\Sub]\r\nv=1\r\nw=2\r\n");
  const std::string log = Run(
      "[DELETE]\r\nvalue=HKEY_LOCAL_MACHINE\\Software\\D\\Sub\\v\r\n"
      "value=HKEY_LOCAL_MACHINE\\Software\\None\\v\r\n"
      "key=HKEY_LOCAL_MACHINE\\Software\\None\r\n"
      "key=HKEY_BOGUS\\Software\r\n");
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\D\\Sub", u"v").first, 0u);
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\D\\Sub", u"w").first, static_cast<DWORD>(REG_SZ));
  EXPECT_NE(log.find("Section [DELETE]: Item \"value\", Value \"HKEY_LOCAL_MACHINE\\Software\\None\\v\" - Complete"),
            std::string::npos);
  EXPECT_NE(log.find(" !!! Section [DELETE]: Item \"key\", Value \"HKEY_LOCAL_MACHINE\\Software\\None\" - FAILED"),
            std::string::npos);
  EXPECT_NE(log.find(" !!! Section [DELETE]: Item \"key\", Value \"HKEY_BOGUS\\Software\" - FAILED"), std::string::npos);
  // D still has the key Sub with the value w below it, so this deletion has to take the whole
  // tree.
  EXPECT_TRUE(Complete(Run("[DELETE]\r\nkey=HKEY_LOCAL_MACHINE\\Software\\D\r\n")));
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\D", 0, KEY_READ, &key), ERROR_SUCCESS);
}

// The shared count is kept under the path of the library. It goes up with each registration and
// down with each removal, and the value disappears when it would reach 0.
TEST_F(PackageRegistryTest, ComponentsRegisterWithSharedCounts) {
  fs::create_directories(Root() + "/Windows");
  fs::copy_file(QX_COM_LIBRARY, Root() + "/Windows/QxCom.dll");
  const char16_t* kCounts = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  // The item is matched without case, and the macro expands to the same path, so the first two
  // entries count for one library and give 2. The unknown item is passed over without failing the
  // run.
  std::string log = Run("[REGISTER]\r\nCOM=\\Windows\\QxCom.dll\r\ncom=$WINDOWS_DIR$\\QxCom.dll\r\nOther=x\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(ReadDeviceFile(u"\\ComCalls.txt"), "register in\nregister in\n");
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kCounts, u"\\Windows\\QxCom.dll").second, (std::vector<BYTE>{2, 0, 0, 0}));
  // The count drops from 2 to 1. The missing library does not fail its entry here, although it
  // does when registering.
  log = Run("[UNREGISTER]\r\nCOM=\\Windows\\QxCom.dll\r\nCOM=\\Windows\\Missing.dll\r\n");
  EXPECT_TRUE(Complete(log)) << log;
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kCounts, u"\\Windows\\QxCom.dll").second, (std::vector<BYTE>{1, 0, 0, 0}));
  Run("[UNREGISTER]\r\nCOM=\\Windows\\QxCom.dll\r\n");
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kCounts, u"\\Windows\\QxCom.dll").first, 0u);
  // Two unregister calls for two entries: the library is called each time, even while the count
  // still stands at 1 after the first.
  EXPECT_EQ(ReadDeviceFile(u"\\ComCalls.txt"), "register in\nregister in\nunregister in\nunregister in\n");
  // A failing DllRegisterServer, a missing library, a library without it.
  WriteDeviceFile(u"\\ComFails", "");
  EXPECT_FALSE(Complete(Run("[REGISTER]\r\nCOM=\\Windows\\QxCom.dll\r\n")));
  // A failed registration must not leave a count behind.
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kCounts, u"\\Windows\\QxCom.dll").first, 0u);
  EXPECT_FALSE(Complete(Run("[REGISTER]\r\nCOM=\\Windows\\Missing.dll\r\n")));
}

TEST_F(PackageRegistryTest, ServicesStartAndStop) {
  // The device name is made of both settings: prefix ABC and index 1 give "ABC1:".
  Run("[HKEY_LOCAL_MACHINE\\Services\\Abc]\r\nPrefix=ABC\r\nIndex=dword:1\r\n"
      "[HKEY_LOCAL_MACHINE\\Services\\Xyz]\r\nPrefix=XYZ\r\nIndex=dword:2\r\n");
  qx::devices::RefuseServiceActivation(u"Xyz", 0x4c9);
  // Starting a running service again completes. The refused one fails and logs the code set above.
  // "Start" fails because this item, unlike COM, is compared with case, and None fails because it
  // has no settings in the registry.
  std::string log = Run("[SERVICE]\r\nstart=Abc\r\nstart=Abc\r\nstart=Xyz\r\nStart=Abc\r\nstart=None\r\n");
  EXPECT_NE(log.find("The service Abc was started successfully.\r\n"
                     "Section [SERVICE]: Item \"start\", Value \"Abc\" - Complete\r\n"
                     "The service Abc is already running\r\n"
                     "Section [SERVICE]: Item \"start\", Value \"Abc\" - Complete\r\n"
                     "Error 0x000004c9: The service Xyz, could not be loaded.\r\n"
                     " !!! Section [SERVICE]: Item \"start\", Value \"Xyz\" - FAILED\r\n"
                     " !!! Section [SERVICE]: Item \"Start\", Value \"Abc\" - FAILED\r\n"
                     "The settings for service None are not available.\r\n"
                     " !!! Section [SERVICE]: Item \"start\", Value \"None\" - FAILED\r\n"),
            std::string::npos)
      << log;
  ASSERT_EQ(qx::devices::RunningServices().size(), 1u);
  EXPECT_EQ(qx::devices::RunningServices()[0].deviceName, u"ABC1:");
  // The start of Xyz was refused, so it is put among the running services directly. Otherwise
  // there would be nothing whose removal could be refused.
  qx::devices::RunService(u"XYZ2:");
  qx::devices::RefuseServiceRemoval(u"XYZ2:", ERROR_BUSY);
  // The second stop finds Abc no longer running and still completes, without a message of its own.
  // Only a service that refuses to be unloaded fails its entry.
  log = Run("[SERVICE]\r\nstop=Abc\r\nstop=Abc\r\nstop=Xyz\r\n");
  EXPECT_NE(log.find("The service Abc was successfully unloaded.\r\n"
                     "Section [SERVICE]: Item \"stop\", Value \"Abc\" - Complete\r\n"
                     "Section [SERVICE]: Item \"stop\", Value \"Abc\" - Complete\r\n"
                     "The service Xyz could not be unloaded.\r\n"
                     " !!! Section [SERVICE]: Item \"stop\", Value \"Xyz\" - FAILED\r\n"),
            std::string::npos)
      << log;
}

}  // namespace

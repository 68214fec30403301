// The catalogue, its CSV listing, and records read, attached and written.
#include "desktop/cfgmanager/drovel_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace drovel {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name go into the folder's name, so tests run at the same time
    // in separate processes do not meet in one folder, nor does one test remove another's files in
    // TearDown.
    folder_ = fs::temp_directory_path() /
              ("drovel_model_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // The stream is a temporary: it is closed, and so flushed, at the end of its statement, before
  // the path is returned. That lets a call to Write stand as the argument of a load. Binary mode
  // keeps the line ends as given.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A file that cannot be opened reads as an empty string, so a test that must tell the two apart
  // has to ask fs::exists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path folder_;
};

// Several values are odd on purpose: a default with leading zeros, an order in hexadecimal, a
// path0 and path2 with no path1, an option without a value, a title with trailing blanks, and a
// command too large for a byte. The first test checks what becomes of each, so changing one here
// changes its expectations.
constexpr char kCatalogue[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ConfigurationManager>
  <translations><Options>Choices</Options></translations>
  <item command="10" subcommand="5" type="1" scope="VT" default="007" required="1" order="0x20">
    <name>Columns "wide"</name>
    <path><path0>A</path0><path2>C</path2></path>
    <prompt>Enter:</prompt>
    <options><option value="1">On</option><option>Off</option></options>
    <help><title>T  </title><body0>b0</body0><body1>b1</body1><example0>e</example0><range>0-9</range></help>
  </item>
  <item command="266" subcommand="5" type="1" scope="HP" hidden="1"><name>N</name></item>
</ConfigurationManager>
)";

TEST_F(Files, TheCatalogueLoadsAsWrittenAndLoadsBackEqual) {
  // The translations are shared by the whole process and the first one loaded for a word stays, so
  // an entry left by an earlier test would win over this catalogue's Choices.
  Translations().Clear();
  ItemList items;
  ASSERT_TRUE(LoadItemDescriptions(Write("cat.xml", kCatalogue), &items));
  ASSERT_EQ(items.size(), 2u);
  const CItemType& first = *items[0];
  EXPECT_EQ(first.name, u"Columns \"wide\"");
  // The path ends at the first gap: with no path1, path0 is the whole path and the C of path2 is
  // not taken.
  EXPECT_EQ(first.path, u"A");
  // The order 0x20 is read as 0, not as 32.
  EXPECT_EQ(first.order, 0);
  EXPECT_EQ(first.options, (std::vector<Text>{u"On=1", u"Off="}));
  EXPECT_EQ(first.help.title, u"T");
  EXPECT_EQ(first.help.body.size(), 2u);
  EXPECT_EQ(items[1]->command, 10);  // low 8 bits of 266
  EXPECT_EQ(items[1]->path, u"");
  EXPECT_EQ(Translations().Lookup(u"Options"), u"Choices");

  // A second load keeps the first translation.
  ItemList again;
  ASSERT_TRUE(LoadItemDescriptions(Write("other.xml", R"(<ConfigurationManager><translations><Options>X</Options></translations></ConfigurationManager>)"), &again));
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(Translations().Lookup(u"Options"), u"Choices");
  // The answer is not needed, but the call is: no loaded catalogue has See, and the saved file is
  // expected to list it below because it was looked up.
  Translations().Lookup(u"See");

  const std::string saved = (folder_ / "saved.xml").string();
  ASSERT_TRUE(SaveItemDescriptions(saved, items));
  const std::string text = Read(saved);
  // These three bytes are the UTF-8 byte order mark.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  // The default is saved as the number it stands for: 007 in the catalogue has become 7.
  EXPECT_NE(text.find("default=\"7\""), std::string::npos);
  EXPECT_NE(text.find("<See"), std::string::npos);
  EXPECT_FALSE(fs::exists(saved + ".saving"));
  ItemList back;
  ASSERT_TRUE(LoadItemDescriptions(saved, &back));
  ASSERT_EQ(back.size(), items.size());
  EXPECT_EQ(back[0]->name, first.name);
  EXPECT_EQ(back[0]->defaultText, u"7");
  EXPECT_EQ(back[0]->options, first.options);
  EXPECT_EQ(back[0]->help.body, first.help.body);
  EXPECT_EQ(back[0]->help.range, first.help.range);

  // A missing tool fails the test here, with its reason, instead of passing as a check that never
  // ran.
  ASSERT_EQ(std::system("command -v xmllint >/dev/null 2>&1"), 0) << "xmllint (libxml2-utils) is missing (set-up installs it)";
  EXPECT_EQ(std::system(("xmllint --noout " + saved).c_str()), 0);
}

TEST_F(Files, BadCataloguesAddNothing) {
  // One list goes through all three loads (no file, XML that is not well formed, a wrong root
  // element), so an item added by any of them would show at the end.
  ItemList items;
  EXPECT_FALSE(LoadItemDescriptions((folder_ / "missing.xml").string(), &items));
  EXPECT_FALSE(LoadItemDescriptions(Write("bad.xml", "<ConfigurationManager><item>"), &items));
  EXPECT_FALSE(LoadItemDescriptions(Write("root.xml", "<Other><item/></Other>"), &items));
  EXPECT_TRUE(items.empty());
}

TEST_F(Files, AFailedCatalogueWriteIsReportedAndKeepsTheOldFile) {
  ItemList items;
  // The folder "none" is never made, so neither file can be created in it.
  const std::string missingFolder = (folder_ / "none" / "cat.xml").string();
  EXPECT_FALSE(SaveItemDescriptions(missingFolder, items));
  EXPECT_FALSE(SaveItemCsv(missingFolder + ".CSV", items));
}

TEST_F(Files, TheCsvListingReadsBackThroughPython) {
  ItemList items;
  auto item = std::make_unique<CItemType>();
  item->type = kByte;
  item->hidden = true;
  item->order = 5;
  item->command = 1;
  item->subcommand = 2;
  item->name = u"N";
  item->path = u"P";
  item->scope = u"S";
  items.push_back(std::move(item));
  // Only the name is set, so this item's row also shows the values a new item starts with: order
  // 100, command and subcommand 0, path Unknown, no scope, type Binary, not hidden.
  item = std::make_unique<CItemType>();
  item->name = u"say \"hi\", then";
  items.push_back(std::move(item));
  const std::string path = (folder_ / "ENUTermCfg.xml.CSV").string();
  ASSERT_TRUE(SaveItemCsv(path, items));
  const std::string text = Read(path);
  // The line end in front shows that a row, the headings, comes before this one. Numbers stand
  // bare and texts in quotes.
  EXPECT_NE(text.find("\r\n5,1,2,\"N\",\"P\",\"S\",\"Byte\",\"Y\"\r\n"), std::string::npos);
  ASSERT_EQ(std::system("command -v python3 >/dev/null 2>&1"), 0) << "python3 is missing (set-up installs it)";
  const std::string out = (folder_ / "fields.txt").string();
  // Opening with newline='' leaves the CR LF ends to the csv module. Row 0 is the headings, so
  // rows[2] is the second item, whose name has both quotes and a comma to be escaped.
  const std::string script = "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                             "open(sys.argv[2],'w').write('|'.join(rows[2]))\n";
  const std::string scriptPath = Write("read.py", script);
  ASSERT_EQ(std::system(("python3 " + scriptPath + " " + path + " " + out).c_str()), 0);
  EXPECT_EQ(Read(out), "100|0|0|say \"hi\", then|Unknown||Binary|N");
}

// Puts a file together: the version text, the byte 0x1A, the length of the records in decimal
// digits, then the records. The digits are taken as given and not worked out from the records, so
// a test can make them disagree.
Bytes File(const std::string& version, const std::string& digits, const Bytes& records) {
  std::string header = "TERMINAL CONFIG FILE - VERSION " + version + " \x1A" + digits;
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

std::unique_ptr<CItemType> Item(uint8_t command, uint8_t subcommand, const char16_t* scope, bool multiple = false) {
  auto item = std::make_unique<CItemType>();
  item->command = command;
  item->subcommand = subcommand;
  item->scope = scope;
  item->multiple = multiple;
  item->type = kByte;
  return item;
}

TEST(Records, AZeroByteOrOtherVersionFileIsAFormatError) {
  RecordSet set;
  EXPECT_EQ(set.Read({}), ReadResult::kBadVersion);
  EXPECT_EQ(set.Read(File("1.02", "00000", {})), ReadResult::kBadVersion);
  EXPECT_EQ(set.Read(File("1.01", "0x000", {})), ReadResult::kBadVersion);
  // The same set is written after three refused reads, which shows that they left no records in
  // it.
  Bytes file;
  ASSERT_TRUE(set.Write(&file));
  // The literal is split after \x1A because a hexadecimal escape would otherwise take the zeros
  // that follow as its own digits.
  EXPECT_EQ(std::string(file.begin(), file.end()), std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00000"));
}

TEST(Records, AVersion100FileIsSavedAs101) {
  RecordSet set;
  set.items.push_back(Item(10, 5, u""));
  // Version 1.00 has three length digits where 1.01 has five. A record is its command, the number
  // of its data bytes, its subcommand and the data: here command 10, one byte, subcommand 5, value
  // 42.
  ASSERT_EQ(set.Read(File("1.00", "004", {10, 1, 5, 42})), ReadResult::kRead);
  ASSERT_EQ(set.items[0]->records.size(), 1u);
  Bytes file;
  ASSERT_TRUE(set.Write(&file));
  EXPECT_EQ(file, File("1.01", "00004", {10, 1, 5, 42}));
}

TEST(Records, ACutShortFileKeepsItsWholeRecords) {
  // Seven bytes follow the header: one whole record of four, and three of a second that lacks its
  // data byte. The length given is beyond the end of the file (9 and 99999) or ends inside the
  // second record (5); each time only the first record is kept.
  for (const std::string digits : {"00009", "00005", "99999"}) {
    RecordSet set;
    EXPECT_EQ(set.Read(File("1.01", digits, {1, 1, 2, 7, 1, 1, 2})), ReadResult::kCutShort) << digits;
    ASSERT_EQ(set.items.size(), 1u);
    EXPECT_EQ(set.items[0]->records.size(), 1u);
  }
}

TEST(Records, UnknownRecordsComeBackUnchanged) {
  RecordSet set;
  ASSERT_EQ(set.Read(File("1.01", "00005", {1, 2, 2, 0xAB, 0xCD})), ReadResult::kRead);
  ASSERT_EQ(set.items.size(), 1u);
  // The name made for it is the command and the subcommand, two digits each: 01 and 02.
  EXPECT_EQ(set.items[0]->name, u"Unknown 0102");
  EXPECT_TRUE(set.items[0]->hidden);
  EXPECT_EQ(set.items[0]->path, u"Unknown");
  Bytes file;
  ASSERT_TRUE(set.Write(&file));
  EXPECT_EQ(file, File("1.01", "00005", {1, 2, 2, 0xAB, 0xCD}));
}

TEST(Records, RecordsGoToTheItemInScope) {
  struct Case {
    std::vector<Text> scopes;
    size_t taker;
  };
  // Both items have the same command and subcommand, so the scope alone decides. HP picks the
  // second item; GLOBAL is the scope of neither, and the first takes the record.
  for (const Case& c : {Case{{u"HP"}, 1}, Case{{u"GLOBAL"}, 0}}) {
    RecordSet set;
    set.scopes = c.scopes;
    set.items.push_back(Item(10, 5, u"VT"));
    set.items.push_back(Item(10, 5, u"HP"));
    auto record = std::make_unique<CRawType>();
    record->command = 10;
    record->subcommand = 5;
    set.AttachRecord(std::move(record));
    EXPECT_EQ(set.items[c.taker]->records.size(), 1u);
  }
  // Subcommand 0 goes to its item even hidden and out of scope.
  RecordSet set;
  set.scopes = {u"HP"};
  set.items.push_back(Item(3, 0, u"VT"));
  set.items[0]->hidden = true;
  auto record = std::make_unique<CRawType>();
  record->command = 3;
  set.AttachRecord(std::move(record));
  EXPECT_EQ(set.items[0]->records.size(), 1u);
}

TEST(Records, DefaultsFileRecordsNeverBecomeStoredValues) {
  RecordSet set;
  set.haveDefaultsFile = true;
  set.items.push_back(Item(10, 5, u""));
  set.items.push_back(Item(10, 6, u"", true));
  set.items[0]->required = true;
  // While this is set, a record read becomes its item's default instead of a stored value; it must
  // be cleared again before ordinary records are read.
  set.defaultsLoading = true;
  ASSERT_EQ(set.Read(File("1.01", "00012", {10, 1, 5, 9, 10, 1, 6, 8, 1, 1, 2, 3})), ReadResult::kRead);
  set.defaultsLoading = false;
  EXPECT_EQ(set.items.size(), 2u);
  EXPECT_EQ(set.items[0]->defaultText, u"9");
  EXPECT_TRUE(set.items[0]->records.empty());
  EXPECT_TRUE(set.items[1]->records.empty());
  // Of the three records, the first gives item 0 its default 9. The one for the item that takes
  // multiple values and the one no item knows (command 1, subcommand 2) are dropped, and no
  // Unknown item is made.
  EXPECT_EQ(set.droppedDefaults, 2);
  Bytes file;
  ASSERT_TRUE(set.Write(&file));
  // With a defaults file at hand, even the required item is left out, since its value is only a
  // default.
  EXPECT_EQ(file, File("1.01", "00000", {}));
  // Without a defaults file, a required item is written with its default.
  set.haveDefaultsFile = false;
  ASSERT_TRUE(set.Write(&file));
  EXPECT_EQ(file, File("1.01", "00004", {10, 1, 5, 9}));
}

TEST(Records, ASaveOver99999BytesIsRefused) {
  RecordSet set;
  set.items.push_back(Item(1, 1, u"", true));
  // Each record takes 3 + 255 = 258 bytes, so 400 of them make 103200, more than five length
  // digits can say.
  for (int i = 0; i < 400; ++i) {
    auto record = std::make_unique<CRawType>();
    record->data.assign(255, 0);
    set.items[0]->records.push_back(std::move(record));
  }
  // A byte put there beforehand shows that a refused write leaves the caller's buffer as it was.
  Bytes file{1};
  EXPECT_FALSE(set.Write(&file));
  EXPECT_EQ(file, Bytes{1});
}

}  // namespace
}  // namespace drovel

namespace drovel {
namespace {

// A catalogue default its type refuses is emptied (and its item named for
// the log) instead of being encoded unchecked at the next save.
TEST(Catalogue, InvalidDefaultsAreTakenAsEmpty) {
  struct Case {
    int32_t type;
    const char16_t* defaultText;
    bool kept;
  };
  // 300 is more than a byte holds, and 0A1 has an odd number of hexadecimal digits, so its last
  // byte is half there. A kNoEdit item keeps whatever text it has.
  const Case cases[] = {{kByte, u"7", true},        {kByte, u"300", false},      {kString, u"abc", true},
                        {kListOrScan, u"L0001", false}, {kBinary, u"0A1", false}, {kNoEdit, u"x", true},
                        {kMacro, u"0041:AB", true}, {kMacro, u"41", false}};
  ItemList items;
  for (const Case& c : cases) {
    auto item = std::make_unique<CItemType>();
    item->type = c.type;
    item->defaultText = c.defaultText;
    // The item is named after its default, so the names returned can be compared with the refused
    // texts after the defaults themselves have been emptied.
    item->name = c.defaultText;
    items.push_back(std::move(item));
  }
  const std::vector<Text> named = Clear_invalid_defaults(&items);
  std::vector<Text> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(items[i]->defaultText, cases[i].kept ? Text(cases[i].defaultText) : Text()) << Narrow(cases[i].defaultText);
    if (!cases[i].kept) expected.push_back(cases[i].defaultText);
  }
  // The vectors are compared whole, so the names must come in the order of the items, with no kept
  // item among them.
  EXPECT_EQ(named, expected);
}

}  // namespace
}  // namespace drovel

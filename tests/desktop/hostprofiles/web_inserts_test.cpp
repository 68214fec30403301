// The editor's web page inserts: the set's order, WEBDATA.BIN as the
// client's reader takes it, the .wif form with its bounds, and the text
// detection of an insert added from a file against iconv.
#include "desktop/hostprofiles/web_inserts.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/web/insert_items.h"
#include "shared/web/webdata_file.h"
#include "tests/client/config/hostcfg_fixture.h"
#include "tests/peers/peer_process.h"

namespace {

using namespace yarrowby;

// The location comes third here and defaults to the bottom of the head. `match` is the condition
// on the address and `extra` the one on the page's content, as the client's reading below shows.
WebInsertItem Insert(const char16_t* host, const char* text, DWORD location = WIL_HEAD_BOTTOM,
                     const char16_t* description = u"d", const char* match = "", const char* extra = "") {
  WebInsertItem item;
  item.hostName = host;
  item.description = description;
  item.insertText = text;
  item.location = location;
  item.matchText = match;
  item.extraText = extra;
  return item;
}

// The length of the string is used, not its first NUL, so binary test files pass through whole.
std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// The tests set the editor's encoder and decoder against the client's own loader, so a difference
// in how the two read WEBDATA.BIN shows up here.
class WebInsertsTest : public qx::test::HostConfigTest {
 protected:
  void TearDown() override {
    Free_insert_items(&items_);
    HostConfigTest::TearDown();
  }
  // What the client's WEB session reads for `host` from these bytes.
  std::vector<std::string> ClientReads(const std::vector<BYTE>& file, const char* host) {
    WriteConfigFile("WEBDATA.BIN", std::string(file.begin(), file.end()));
    // A test may ask for several hosts in turn, so the list of the previous call is released
    // before the loader fills it again.
    Free_insert_items(&items_);
    LoadWebInsertItems(&items_, host);
    std::vector<std::string> out;
    for (const InsertItem* item = items_; item; item = item->next) {
      // Text and conditions are taken with their stored lengths and not up to a NUL. The address
      // condition is UTF-16 on the client's side, the page condition plain bytes.
      std::string line = std::string(item->text, item->textLength) + "@" + std::to_string(item->position);
      if (item->urlMatch) line += " url=" + qx::NarrowUtf8(std::u16string(item->urlMatch, item->urlMatchLength));
      if (item->contentMatch) line += " page=" + std::string(item->contentMatch, item->contentMatchLength);
      out.push_back(line);
    }
    return out;
  }
  InsertItem* items_ = nullptr;
};

TEST_F(WebInsertsTest, TheSetKeepsItsOrderAndTakesNoInsertTwice) {
  WebInsertSet set;
  ASSERT_TRUE(set.Add(Insert(u"b", "x")));
  ASSERT_TRUE(set.Add(Insert(u"a", "y", WIL_BODY_TOP)));
  ASSERT_TRUE(set.Add(Insert(u"a", "x", WIL_BODY_TOP, u"z")));
  ASSERT_TRUE(set.Add(Insert(u"a", "x", WIL_HEAD_TOP, u"z")));
  ASSERT_TRUE(set.Add(Insert(u"a", "x", WIL_HEAD_TOP, u"z", "", "e")));
  // This insert equals the fourth in all its fields, so it is refused with a null result. A
  // difference in one field, such as the extra text "e" above, is enough to make another insert.
  EXPECT_EQ(set.Add(Insert(u"a", "x", WIL_HEAD_TOP, u"z")), nullptr);
  std::vector<std::string> order;
  for (const auto& item : set.Items())
    order.push_back(qx::NarrowUtf8(item->hostName) + item->insertText + item->extraText +
                    std::to_string(item->location));
  // Host, insert text, extra text, match text, description, location.
  EXPECT_THAT(order, ::testing::ElementsAre("ax1", "ax3", "axe1", "ay3", "bx2"));
  // Renaming and removing match the host without case: "A" finds the four inserts of "a", and "C"
  // finds them again under "c". Both return how many inserts they touched.
  EXPECT_EQ(set.RenameHost(u"A", u"c"), 4);
  EXPECT_EQ(set.RemoveHost(u"C"), 4);
  ASSERT_EQ(set.Items().size(), 1u);
  // Removal goes by equal content, so a newly built insert finds the one in the set.
  EXPECT_TRUE(set.Remove(Insert(u"b", "x")));
  EXPECT_TRUE(set.Empty());
}

TEST_F(WebInsertsTest, TheClientReadsWhatTheEditorWritesByHostName) {
  WebInsertSet set;
  set.Add(Insert(u"Orders", "<script>a()</script>", WIL_HEAD_BOTTOM, u"first", "/shop", "Basket"));
  set.Add(Insert(u"ORDERS", "<p>end</p>", WIL_BODY_BOTTOM));
  set.Add(Insert(u"Stock", "<p>other</p>", WIL_BODY_TOP));
  set.Add(Insert(u"", "<p>nobody's</p>", WIL_BODY_TOP));  // not written
  const std::vector<BYTE> file = Encode_web_inserts(set);
  // The client matches the host without case and gets both spellings. The insert of "ORDERS" is
  // first in the file, because capitals sort before small letters.
  EXPECT_THAT(ClientReads(file, "orders"),
              ::testing::ElementsAre("<p>end</p>@4", "<script>a()</script>@2 url=/shop page=Basket"));
  EXPECT_THAT(ClientReads(file, "Stock"), ::testing::ElementsAre("<p>other</p>@3"));
  // The editor reads its own file back whole.
  WebInsertSet again;
  // Three come back out of four, since the insert without a host name was never written.
  EXPECT_EQ(Decode_web_inserts(file.data(), file.size(), again), 3);
  // Equal bytes after a second encoding show that no field was lost and that the order does not
  // depend on how the set was filled.
  EXPECT_EQ(Encode_web_inserts(again), file);
}

TEST_F(WebInsertsTest, LongNamesAndDescriptionsAreCutAtCharactersSoLaterInsertsSurvive) {
  // 30 two-byte letters are 60 bytes: 24 of them and the NUL fit 50; a
  // description of 200 three-byte characters keeps 66 (198 bytes + NUL).
  const std::u16string name(30, u'\u00E9'), description(200, u'\u4E00');
  WebInsertItem long_ = Insert(name.c_str(), "<b>first</b>", WIL_BODY_TOP, description.c_str());
  WebInsertItem cut = long_;
  // The cut is made in place, and the result true says that something was cut.
  EXPECT_TRUE(Fit_web_insert(cut));
  EXPECT_EQ(cut.hostName, std::u16string(24, u'\u00E9'));
  EXPECT_EQ(cut.description, std::u16string(66, u'\u4E00'));
  // A pair is never split: 12 four-byte characters and one more do not
  // leave half of it behind.
  WebInsertItem pairs = Insert(u"h", "t", WIL_BODY_TOP, u"");
  // Sixty emoji are 240 bytes. 49 of them take 196 and the NUL makes 197; a 50th would need 201 of
  // the 200 bytes. Each is a surrogate pair, so 98 UTF-16 units stay.
  for (int k = 0; k < 60; ++k) pairs.description += u"\U0001F600";
  EXPECT_TRUE(Fit_web_insert(pairs));
  EXPECT_EQ(pairs.description.size(), 2u * 49);

  WebInsertSet set;
  // The set receives the uncut insert, so the shortening found after decoding happened on the way
  // to the file and not through the call above.
  set.Add(long_);
  set.Add(Insert(u"zeta", "<b>later</b>", WIL_BODY_TOP));
  const std::vector<BYTE> file = Encode_web_inserts(set);
  EXPECT_THAT(ClientReads(file, "zeta"), ::testing::ElementsAre("<b>later</b>@3"));
  WebInsertSet again;
  EXPECT_EQ(Decode_web_inserts(file.data(), file.size(), again), 2);
  // Hosts are ordered by their UTF-16 units, and U+00E9 is greater than "z", so the long name is
  // second.
  EXPECT_EQ(again.Items()[1]->hostName, cut.hostName);  // "zeta" sorts first
  EXPECT_EQ(again.Items()[1]->description, cut.description);
}

TEST_F(WebInsertsTest, TheEditorStopsAtTheFirstRecordThatBreaksItsRules) {
  // A hand-made version-1 file: a good record, then one whose description
  // of 201 bytes the editor does not take (the client skips descriptions).
  auto record = [](std::string& out, const std::string& name, const std::string& description, const std::string& text) {
    // Numbers are written as four bytes, low byte first. A record starts with 1; where the next
    // record would start, the file ends with four zero bytes instead.
    auto u32 = [&](uint32_t v) { for (int k = 0; k < 4; ++k) out.push_back(char(v >> (8 * k))); };
    u32(1);
    // The lengths of name and description count the NUL that the caller put at their end, while
    // the text has neither a NUL nor a place for one in its length.
    u32(uint32_t(name.size()));
    out += name;
    u32(uint32_t(description.size()));
    out += description;
    u32(uint32_t(text.size()));
    out += text;
    u32(3);
    u32(0);
  };
  // The length 4 is needed, since a string built from the literal alone would stop at its first
  // NUL and lose three bytes of the version.
  std::string file("\x01\0\0\0", 4);
  record(file, std::string("h\0", 2), std::string("ok\0", 3), "one");
  record(file, std::string("h\0", 2), std::string(200, 'd') + '\0', "two");
  record(file, std::string("h\0", 2), std::string("ok\0", 3), "three");
  file.append(4, '\0');
  WebInsertSet set;
  // The third record is good, but the editor stops at the second and does not look for a later one
  // to go on with. What it read before the stop stays in the set.
  EXPECT_EQ(Decode_web_inserts(reinterpret_cast<const BYTE*>(file.data()), file.size(), set), 1);
  EXPECT_THAT(ClientReads(Bytes(file), "h"), ::testing::ElementsAre("one@3", "two@3", "three@3"));
}

TEST_F(WebInsertsTest, AWifFileCarriesOneInsertAndIsCheckedAgainstItsSize) {
  const WebInsertItem item = Insert(u"Shop", "<meta name=\"x\">", WIL_BODY_TOP, u"A t\u00E9st", "m", "ex");
  const std::vector<BYTE> wif = Encode_wif(item);
  // After the 524-byte header come the location name (12 letters and a NUL), "m" and "ex" with
  // their NULs, and the 15 characters of the text with its NUL: 558 bytes in all.
  ASSERT_EQ(wif.size(), 524u + 13 + 2 + 3 + 16);
  EXPECT_EQ(std::string(wif.begin() + 524, wif.begin() + 537), std::string("WIL_BODY_TOP\0", 13));
  WebInsertItem read;
  ASSERT_TRUE(Decode_wif(wif.data(), wif.size(), &read));
  EXPECT_TRUE(Web_insert_equal(read, item));

  struct Case {
    const char* what;
    size_t at;         // the byte changed (or the size cut to, with cut)
    uint32_t value;
    bool cut;
  };
  // The header holds four lengths, at 4 for the location name, 8 for the match, 12 for the extra
  // text and 16 for the insert text, and they leave out the NULs. The huge values test the bounds:
  // 524 + 0xFFFFFFFF added in 32 bits would wrap to 523 and seem to fit. A match length of 0 makes
  // the decoder find "m" where the NUL should be.
  const std::vector<Case> cases = {
      {"wrong magic", 0, 98429, false},
      {"shorter than the header", 523, 0, true},
      {"cut inside the insert text", wif.size() - 1, 0, true},
      {"location length past the end", 4, 0x7FFFFFF0, false},
      {"match length past the end", 8, 0xFFFFFFFF, false},
      {"extra length one too long", 12, 3, false},
      {"a NUL missing where a length ends", 8, 0, false},
      {"empty insert text", 16, 0, false},
      {"a location that cannot be stored", 4, 8, false},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bad = wif;
    if (c.cut) {
      bad.resize(c.at);
    } else {
      for (int k = 0; k < 4; ++k) bad[c.at + k] = BYTE(c.value >> (8 * k));
    }
    // The 16 bytes of the text are replaced by a lone NUL to agree with the length 0, so the
    // emptiness itself is the only thing left to refuse.
    if (std::strcmp(c.what, "empty insert text") == 0) {
      bad.resize(bad.size() - 16);
      bad.push_back(0);
    }
    // The name is exchanged together with its length, 8 letters and a NUL, so the layout stays
    // consistent and only the location can be the reason for the refusal.
    if (std::strcmp(c.what, "a location that cannot be stored") == 0) {
      // "WIL_NONE" in place of the location name.
      bad.erase(bad.begin() + 524, bad.begin() + 537);
      const char none[] = "WIL_NONE";
      bad.insert(bad.begin() + 524, none, none + sizeof none);
    }
    // The output starts with known content, because a refused file must leave the caller's insert
    // as it was.
    WebInsertItem out = Insert(u"kept", "kept");
    EXPECT_FALSE(Decode_wif(bad.data(), bad.size(), &out)) << c.what;
    EXPECT_EQ(out.insertText, "kept") << c.what;
  }
  // A name that is not known gives 0, and a value without a name gives "UNKNOWN", so neither
  // direction fails outright.
  EXPECT_EQ(Web_insert_location_value("WIL_BODY_BOTTOM"), 4u);
  EXPECT_EQ(Web_insert_location_value("nonsense"), 0u);
  EXPECT_STREQ(Web_insert_location_name(9), "UNKNOWN");
}

// The same text in the forms iconv makes of it is the same UTF-8 insert.
TEST_F(WebInsertsTest, TextFilesInEveryEncodingBecomeTheUtf8ThatIconvMakes) {
  // A machine without iconv fails the test instead of skipping it, so the comparison cannot drop
  // out unnoticed.
  if (qx::test::Find_program("iconv").empty()) GTEST_FAIL() << "iconv is not installed (libc-bin)";
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("qx_web_inserts_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The literal is split after \x9F because the "e" that follows would otherwise be read as
  // another hex digit.
  const std::string source = "  <meta http-equiv=\"refresh\" content=\"5\">\r\n<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</p>\n";
  std::ofstream(folder / "source.txt", std::ios::binary) << source;
  auto run = [&](const std::string& to, const std::string& file) {
    const std::string command = "iconv -f UTF-8 -t " + to + " '" + (folder / "source.txt").string() + "' > '" +
                                (folder / file).string() + "'";
    return std::system(command.c_str()) == 0;
  };
  auto read = [&](const std::string& file) {
    std::ifstream in(folder / file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  ASSERT_TRUE(run("UTF-16BE", "be.txt") && run("UTF-16LE", "le.txt") && run("UTF-16", "marked.txt") &&
              run("CP1252", "ansi.txt") && run("UTF-8", "utf8.txt"));
  // The expected text is what iconv itself wrote as UTF-8, so each case is compared with the same
  // tool's output.
  const std::string expected = read("utf8.txt");
  const std::string be = read("be.txt"), le = read("le.txt");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"UTF-16BE with its mark", std::string("\xFE\xFF") + be},
      {"UTF-16LE with its mark", std::string("\xFF\xFE") + le},
      {"UTF-16LE without a mark", le},
      {"UTF-16 with the mark iconv writes", read("marked.txt")},
      {"UTF-8 with its mark", std::string("\xEF\xBB\xBF") + expected},
      {"CP1252", read("ansi.txt")},
  };
  for (const Case& c : cases) {
    const std::string utf8 = Insert_text_to_utf8(c.bytes);
    // The converted text starts with the UTF-8 mark whatever encoding it came from. It is checked
    // here and taken off before the text is compared or a description proposed.
    ASSERT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF") << c.what;
    EXPECT_EQ(utf8.substr(3), expected) << c.what;
    std::u16string description;
    DWORD location = 0;
    Propose_web_insert(utf8.substr(3), &description, &location);
    EXPECT_EQ(description, u"<meta http-equiv=\"refresh\" content=\"5\">") << c.what;
    EXPECT_EQ(location, DWORD(WIL_HEAD_BOTTOM)) << c.what;
  }
  fs::remove_all(folder);
}

// Explicit lengths are given because the UTF-16 samples contain NULs. In the first one D83D DE00
// joins to U+1F600, while the second D83D is followed by "A" and becomes "?" without swallowing
// that letter.
TEST_F(WebInsertsTest, SurrogatesAndProposalsFollowTheirRules) {
  // A pair joins into four bytes, a lone half becomes "?".
  EXPECT_EQ(Insert_text_to_utf8(std::string("\xFF\xFE\x3D\xD8\x00\xDE\x3D\xD8" "A\0", 10)),
            "\xEF\xBB\xBF\xF0\x9F\x98\x80?A");
  // Two bytes with a NUL second are not taken for UTF-16 (not longer than 2).
  EXPECT_EQ(Insert_text_to_utf8(std::string("A\0", 2)), std::string("\xEF\xBB\xBF" "A\0", 5));
  // An odd last byte of UTF-16 is not dropped without a trace.
  EXPECT_EQ(Insert_text_to_utf8(std::string("\xFF\xFE" "A\0B", 5)), "\xEF\xBB\xBF" "A?");
  struct Case {
    std::string text;
    std::u16string description;
    DWORD location;
  };
  // Only a first tag of script or meta, in either case and after any blanks, proposes the head;
  // "<scrip>" shows that the whole word is needed. The description is the first line without its
  // blanks, at most 200 characters, so 300 letters are cut.
  const std::vector<Case> cases = {
      {"<SCRIPT src=x>", u"<SCRIPT src=x>", WIL_HEAD_BOTTOM},
      {"\t\n<Meta a>\nb", u"<Meta a>", WIL_HEAD_BOTTOM},
      {"<scrip>", u"<scrip>", WIL_BODY_BOTTOM},
      {"<div>x</div>\r\n", u"<div>x</div>", WIL_BODY_BOTTOM},
      {std::string(300, 'w'), std::u16string(200, u'w'), WIL_BODY_BOTTOM},
  };
  for (const Case& c : cases) {
    std::u16string description;
    DWORD location = 0;
    Propose_web_insert(c.text, &description, &location);
    EXPECT_EQ(description, c.description) << c.text;
    EXPECT_EQ(location, c.location) << c.text;
  }
}

}  // namespace

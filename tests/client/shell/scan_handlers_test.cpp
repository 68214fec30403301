// The scan handlers: item definitions (in the text form the configuration
// gives them) applied to scans, the strip counts and their log, card data
// and RFID tags left alone, the bound of the work buffer, and the ISBN of
// book codes against python3-stdnum.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "client/config/scan_config.h"
#include "client/config/terminal_config.h"
#include "shared/log/logging.h"
#include "client/shell/scan_handlers.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

class ScanHandlersTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    saved_ = g_pSettings;
    config_ = Create_terminal_config();
    ASSERT_NE(config_, nullptr);
    g_pSettings = config_;
  }
  void TearDown() override {
    g_pSettings = saved_;
    Destroy_terminal_config(config_);
    DeviceTest::TearDown();
  }

  // The scan after the handlers of type `type`, with the work buffer's
  // capacity unless another is given.
  std::string Apply(const std::string& scan, int type, int capacity = kScanWorkMax + 1) {
    std::string buffer(static_cast<size_t>(std::max<int>(capacity, static_cast<int>(scan.size()) + 1)), '\0');
    memcpy(buffer.data(), scan.data(), scan.size());
    int length = static_cast<int>(scan.size());
    Apply_scan_handlers(reinterpret_cast<BYTE*>(buffer.data()), type, &length, capacity);
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0') << "the data stays terminated";
    return buffer.substr(0, static_cast<size_t>(length));
  }
  // Replaces the bar-code list by the items of a definition text.
  void Items(const std::string& text) {
    Free_scan_item_list(&config_->ScanItemList);
    ASSERT_GT(Parse_scan_item_definitions(&config_->ScanItemList, reinterpret_cast<const BYTE*>(text.data()),
                                          static_cast<int>(text.size())),
              0)
        << text;
  }

  TerminalConfig* saved_ = nullptr;
  TerminalConfig* config_ = nullptr;
};

// With the scanner's verbose entries logged to a file of a device.
class ScanHandlersStripLogTest : public ScanHandlersTest {
 protected:
  void SetUp() override {
    ScanHandlersTest::SetUp();
    Reset_logging_state();
    Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\scan.log", 1 << 20, 1);
  }
  void TearDown() override {
    Reset_logging_state();
    ScanHandlersTest::TearDown();
  }
  // The log's strip lines, without their time stamps.
  std::string StripLines() {
    Shutdown_logging();
    std::istringstream log(ReadDeviceFile(u"\\scan.log"));
    std::string lines;
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find("    Removed ");
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (at != std::string::npos) lines += line.substr(at) + "\n";
    }
    return lines;
  }
};

// The letter A stands for any type; B for type 0, C for type 1, ...
TEST_F(ScanHandlersTest, EachActionChangesTheScanAsItsTableSays) {
  struct Case {
    const char* items;
    const char* scan;
    const char* result;
  };
  const Case cases[] = {
      {"A(0-0)[AXY]", "123", "123XY"},
      {"A(0-0)[PXY]", "123", "XY123"},
      {"A(0-0)[I2SXY]", "1234", "12XY34"},
      {"A(0-0)[I9SXY]", "1234", "1234XY"},  // start side: at most the length
      {"A(0-0)[I1EXY]", "1234", "123XY4"},
      {"A(0-0)[I9EXY]", "1234", "XY1234"},  // end side: not before the start
      {"A(0-0)[I2QXY]", "1234", "XY1234"},  // another side: at the start
      {"A(0-0)[S1S2]", "123456", "1456"},
      {"A(0-0)[S4S5]", "123456", "1234"},   // fewer follow: only the first four stay
      {"A(0-0)[S1E2]", "123456", "1236"},
      {"A(0-0)[S4E5]", "123456", "3456"},   // fewer precede: only the last four stay
      {"A(0-0)[S6S1]", "123456", "123456"}, // position not below the length
      {"A(0-0)[S1S0]", "123456", "123456"}, // count 0
      {"A(0-0)[CAB;3;2]", "ABCDEF", "CD"},
      {"A(0-0)[CAB;3;9]", "ABCDEF", "ABCDEF"},  // too short for start and length
      {"A(0-0)[CXY;1;2]", "ABCDEF", "ABCDEF"},  // does not begin with the text
      {"A(0-0)[R-/]", "1-2-3", "1/2/3"},
      {"A(0-0)[Xab;XYZ]", "abcab", "XYZcXYZ"},
      {"A(0-0)[Xab;]", "abcab", "c"},
      {"A(0-0)[X\\5C;/]", "a\\b", "a/b"},  // an escaped backslash in the search text
  };
  for (const Case& c : cases) {
    Items(c.items);
    EXPECT_EQ(Apply(c.scan, 3), c.result) << c.items << " on " << c.scan;
  }
}

TEST_F(ScanHandlersTest, AHandlerAppliesByTypeLengthAndMatchText) {
  struct Case {
    const char* items;
    int type;
    const char* scan;
    const char* result;
  };
  const Case cases[] = {
      {"D(0-0)[A!]", 2, "12", "12!"},        // D is type 2
      {"D(0-0)[A!]", 3, "12", "12"},         // ... and no other
      {"A(3-4)[A!]", 0, "12", "12"},         // below the range
      {"A(3-4)[A!]", 0, "1234", "1234!"},
      {"A(3-4)[A!]", 0, "12345", "12345"},   // above it
      {"A(1-9){2,AB}[A!]", 0, "12AB", "12AB!"},
      {"A(1-9){1,AB}[A!]", 0, "12AB", "12AB"},  // the match text elsewhere
      {"A(1-9){3,AB}[A!]", 0, "12AB", "12AB"},  // ... or reaching past the end
      // Both items test the length: the second after the first lengthened
      // the scan, unless it asks for the length before any handler ran
      // (A text's items run last to first.)
      {"A(3-3)[A!]A(0-0)[AXY]", 0, "123", "123XY"},
      {"A(!3-3)[A!]A(0-0)[AXY]", 0, "123", "123XY!"},
  };
  for (const Case& c : cases) {
    Items(c.items);
    EXPECT_EQ(Apply(c.scan, c.type), c.result) << c.items << " on " << c.scan;
  }
}

// The log names the characters each strip removed, not the count asked for:
// a count past what is left removes what is left.
TEST_F(ScanHandlersStripLogTest, TheLogSaysHowManyCharactersWentNotHowManyWereAsked) {
  config_->ScanStripStartAll = 5;
  config_->ScanStripEndAll = 4;
  EXPECT_EQ(Apply("ABC", 6), "");
  EXPECT_EQ(Apply("ABCDEFGH", 6), "");
  EXPECT_EQ(Apply("ABCDEFGHIJK", 6), "FG");
  EXPECT_EQ(StripLines(),
            "    Removed 3 chars from the start\n    Removed 0 chars from the end\n"
            "    Removed 5 chars from the start\n    Removed 3 chars from the end\n"
            "    Removed 5 chars from the start\n    Removed 4 chars from the end\n");
}

TEST_F(ScanHandlersTest, StripCountsOfTheTypeElseTheDefaultsAfterTheHandlers) {
  config_->ScanTypeStripStart[4] = 2;
  config_->ScanStripStartAll = 1;
  config_->ScanStripEndAll = 3;
  EXPECT_EQ(Apply("ABCDEFGH", 4), "CDE");   // own start count, default end count
  EXPECT_EQ(Apply("ABCDEFGH", 6), "BCDE");  // both defaults
  EXPECT_EQ(Apply("ABC", 6), "");           // a count not below the length empties it
  Items("A(0-0)[PXY]");
  EXPECT_EQ(Apply("ABCDEFGH", 4), "ABCDE") << "the handlers run first";
}

// Card data and RFID tags are no bar codes: neither list, count, prefix nor
// suffix touches them here (the RFID reader has run the RFID settings over
// its tags already).
TEST_F(ScanHandlersTest, CardDataAndRfidTagsPassUnchanged) {
  const std::string rfid = "A(0-0)[R0O]";
  ASSERT_EQ(Parse_scan_item_definitions(&config_->RfidItemList, reinterpret_cast<const BYTE*>(rfid.data()),
                                        static_cast<int>(rfid.size())),
            1);
  Items("A(0-0)[A!]");
  config_->ScanStripStartAll = 1;
  config_->ScanStripEndAll = 1;
  config_->RfidStripStart = 1;
  config_->RfidStripEnd = 2;
  strcpy(config_->RfidPrefixText, "<");
  strcpy(config_->RfidSuffixText, ">");
  for (int type : {kMagneticStripeType, kRfidType}) {
    EXPECT_EQ(Apply("E2001234", type), "E2001234") << "type " << type;
  }
  EXPECT_EQ(Apply("E2001234", 99), "2001234") << "other types above 56 take the bar-code list and the defaults";
}

TEST_F(ScanHandlersTest, NothingGrowsPastTheBuffer) {
  Items("A(0-0)[AXYZ]");
  EXPECT_EQ(Apply("12345", 0, 8), "12345") << "three more would leave no room for the terminator";
  EXPECT_EQ(Apply("1234", 0, 8), "1234XYZ");
  const std::string full(kScanWorkMax, 'x');
  EXPECT_EQ(Apply(full, 0), full) << "the work buffer's 4299 bytes are the most";
  Items("A(0-0)[PXYZ]");
  EXPECT_EQ(Apply("12345", 0, 8), "12345");
  Items("A(0-0)[I1SXYZ]");
  EXPECT_EQ(Apply("12345", 0, 8), "12345");
  // A replacement that would not fit leaves that occurrence as it is; the
  // ones that fit are replaced.
  Items("A(0-0)[Xa;bbbb]");
  EXPECT_EQ(Apply("aaaaa", 0, 12), "bbbbbbbbaaa");
}

TEST_F(ScanHandlersTest, TheCutReadsItsTextWithinItsForty) {
  // A compare text of exactly 40 bytes, followed in the item by the numbers.
  const std::string text(40, 'Q');
  Items("A(0-0)[C" + text + ";41;2]");
  EXPECT_EQ(Apply(text + "AB", 0), "AB");
}

// The Part's cases of the ISBN and its hyphens.
TEST_F(ScanHandlersTest, BookCodesBecomeIsbnsWithThePartsHyphens) {
  struct Case {
    const char* ean;
    const char* plain;
    const char* hyphenated;
  };
  const Case cases[] = {
      {"9780306406157", "0306406152", "0-306-40615-2"},
      {"9781234567897", "123456789X", "1-23456789-X"},
      {"9781855123458", "1855123452", "1-85512-345-2"},  // group 1 with a publisher of five
      {"9783161484100", "316148410X", "3-16148410-X"},    // a one-digit group
      {"9788012345678", "8012345676", "80-1234567-6"},    // two digits
      {"9789950012349", "9950012341", "995-001234-1"},    // three
      {"9789971502102", "9971502100", "9971-50210-0"},    // four
      {"9789990012347", "9990012342", "99900-1234-2"},    // five
  };
  for (const Case& c : cases) {
    char out[14] = "untouched";
    ASSERT_TRUE(Convert_ean_to_isbn(c.ean, 13, out, 0)) << c.ean;
    EXPECT_STREQ(out, c.plain);
    ASSERT_TRUE(Convert_ean_to_isbn(c.ean, 13, out, 1)) << c.ean;
    EXPECT_STREQ(out, c.hyphenated);
  }
  for (const char* other : {"9790306406157", "978030640615", "97803064061570", "978030640615X"}) {
    char out[14] = "untouched";
    EXPECT_FALSE(Convert_ean_to_isbn(other, static_cast<int>(strlen(other)), out, 0)) << other;
    EXPECT_STREQ(out, "untouched");
  }
  config_->IsbnOption = 1;
  EXPECT_EQ(Apply("9780306406157", 5), "0306406152");
  EXPECT_EQ(Apply("9780306406157", 4), "9780306406157") << "only EAN-13 scans";
  config_->IsbnHyphenate = 1;
  EXPECT_EQ(Apply("9780306406157", 5), "0-306-40615-2");
}

TEST_F(ScanHandlersTest, IsbnCheckCharactersAgreeWithStdnum) {
  const char* check = "from stdnum import isbn; import sys\n"
                      "for ean in sys.argv[1:]: print(isbn.to_isbn10(ean))";
  std::string output;
  if (RunProgram({"/usr/bin/python3", "-c", "import stdnum.isbn"}) != 0)
    GTEST_FAIL() << "python3-stdnum is not installed (Debian package python3-stdnum)";
  // EAN-13 codes of every ISBN-10 check character 0-9 and X.
  std::vector<std::string> eans;
  for (int title = 0; eans.size() < 60; title += 7) {
    char base[16];
    snprintf(base, sizeof base, "978%09d", 123450000 + title * 13);
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (base[i] - '0') * (i % 2 ? 3 : 1);
    eans.push_back(std::string(base) + static_cast<char>('0' + (10 - sum % 10) % 10));
  }
  std::vector<std::string> args = {"/usr/bin/python3", "-c", check};
  args.insert(args.end(), eans.begin(), eans.end());
  ASSERT_EQ(RunProgram(args, &output), 0);
  std::string expected;
  bool sawX = false;
  for (const std::string& ean : eans) {
    char out[14];
    ASSERT_TRUE(Convert_ean_to_isbn(ean.c_str(), 13, out, 0)) << ean;
    expected += std::string(out) + "\n";
    sawX = sawX || out[9] == 'X';
  }
  EXPECT_TRUE(sawX) << "the table holds an X check character";
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace qx::test

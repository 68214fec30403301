// The verification tests of a screen and the verdict of their list, with
// the logs the reformatter's diagnostics write, on a small host screen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "shared/reformat/reformat_screen.h"
#include "tests/shared/reformat/host_screen.h"
#include "tests/shared/reformat/reformat_fixture.h"

namespace {

using namespace qx::test::reformat;

// A verification list read from the tests' records, as a file holds them.
class Tests {
 public:
  // The bytes and the stream live only inside this constructor, so loading has to be finished when
  // it returns. The outcome is kept in loaded_, and Verify reports a failed load before it
  // evaluates the list.
  explicit Tests(const std::vector<std::string>& records) {
    const std::string bytes = Verification(records);
    ReformatMemoryStream in(bytes.data(), bytes.size());
    loaded_ = Load_verification_list(&list_, in, nullptr, 1);
  }
  // The tests hang from list_, so a pointer taken from List() must not be used after this object
  // is gone.
  ~Tests() { Clear_verification_list(&list_); }
  VerificationList* List() { return &list_; }
  bool Loaded() const { return loaded_; }

 private:
  VerificationList list_;
  bool loaded_ = false;
};

// Gives each test a fresh screen of 4 rows and 20 columns with the cursor at row 1, column 8,
// counted from 0. The expected log lines quote these positions and texts, so a change to the setup
// changes them too.
class VerifyTest : public ::testing::Test {
 protected:
  VerifyTest() : screen_(4, 20) {
    screen_.Put(0, 0, u"Sign On   ");
    // The upper half of the attribute, 0x0002, is what the tests with attribute flags compare; the
    // lower half, 0x0007, plays no part in the match.
    screen_.Put(1, 2, u"User", 0x00020007);
    screen_.Cursor(1, 8);
  }
  // The inputs are put together again for each evaluation, so a test may alter screen_ or
  // services_ between two calls and the next verdict follows the change.
  VerifyInputs Inputs(int newData = 0) {
    return VerifyInputs{screen_.Cells(), fields_, fieldCount_, profile_, newData, &services_.services};
  }
  // A list that failed to load is reported here without stopping the test, and the evaluation
  // still runs.
  int Verify(Tests& tests, std::string* log, int newData = 0) {
    EXPECT_TRUE(tests.Loaded());
    return Verify_screen(tests.List(), Inputs(newData), log);
  }

  HostScreen screen_;
  // Each entry starts with row, column and length. The second is 4 long, so a Field test for
  // length 5 at the same place fails on the length alone.
  HostFieldEntry fields_[2] = {{1, 8, 10, 0x4000, 0, kHostField5250}, {2, 8, 4, 0, 0, kHostField5250}};
  int fieldCount_ = 2;
  const char* profile_ = "AS400";
  TestServices services_;
};

TEST_F(VerifyTest, TheVerdictsOfListsAndTheirLogs) {
  struct Case {
    const char* what;
    std::vector<std::string> tests;
    int verdict;
    const char* log;
  };
  // The cases pin how single results make the verdict. One cursor test in range is enough, even
  // after another has failed, and a matching host profile cannot carry a list alone. A failing
  // text ends the evaluation, so the cursor test after "Sign Of" leaves no log line, while a
  // failing profile or cursor lets the later tests run and log. Cursor(1, 0, 1, 10) gives row,
  // column, rows and columns, so it covers columns 0 to 0 + 10 - 1 = 9 and holds the cursor's
  // column 8. The last case needs cells up to 3 * 20 + 18 + 5 = 83 of a screen with 80.
  const Case cases[] = {
      {"an empty list", {}, 1, "\tVerification test succeeded.\r\n"},
      {"two cursor tests, the second passing",
       {Cursor(3, 3, 1, 1), Cursor(1, 0, 1, 10)},
       1,
       "\tCursor:  Cursor at row 1, column 8 is outside range row 3 to 3, column 3 to 3.  Test failed.\r\n"
       "\tCursor:  Cursor at row 1, column 8 is inside range row 1 to 1, column 0 to 9.  Test succeeded.\r\n"
       "\tVerification test succeeded.\r\n"},
      {"a host profile alone",
       {Host_profile("AS400")},
       0,
       "\tHost Profile:  Host Profile \"AS400\" matches.  Test succeeded.\r\n"
       "\tOnly Host Profile matched, so verification test is insufficient.\r\n"
       "\tVerification test failed.\r\n"},
      {"a host profile and a passing text",
       {Host_profile("AS400"), Text_matches(0, 0, u"Sign On")},
       1,
       "\tHost Profile:  Host Profile \"AS400\" matches.  Test succeeded.\r\n"
       "\tText Match:  Screen text \"Sign On\" (Row 0, Column 0, Length 7) matches verification text.  Test succeeded.\r\n"
       "\tVerification test succeeded.\r\n"},
      {"a host profile and a failing text",
       {Host_profile("AS400"), Text_matches(0, 0, u"Sign Of"), Cursor(1, 8, 1, 1)},
       0,
       "\tHost Profile:  Host Profile \"AS400\" matches.  Test succeeded.\r\n"
       "\tText Match:  Screen text \"Sign On\" (Row 0, Column 0, Length 7) doesn't match verification text \"Sign Of\".  Test failed.\r\n"
       "\tVerification test failed.\r\n"},
      {"a wrong host profile and no cursor in range",
       {Host_profile("VM"), Cursor(0, 0, 1, 1), No_new_data()},
       0,
       "\tHost Profile:  Host Profile \"AS400\" does not match the expected Host Profile of \"VM\".  Test failed.\r\n"
       "\tCursor:  Cursor at row 1, column 8 is outside range row 0 to 0, column 0 to 0.  Test failed.\r\n"
       "\tNo Server Updates:  Test succeeded.\r\n"
       "\tVerification test failed.\r\n"},
      {"fields",
       {Field(1, 8, 10), Field(2, 8, 5)},
       0,
       "\tField:  Screen field match found at row 1, column 8 (length 10).  Test succeeded.\r\n"
       "\tField:  No screen fields match field at row 2, column 8 (Length 5).  Test failed.\r\n"
       "\tVerification test failed.\r\n"},
      {"text different, blanks after it on the screen",
       {Text_different(0, 0, 10, "Sign On")},
       0,
       "\tText Different:  Screen text \"Sign On\" (Row 0, Column 0, Length 10) matches verification text \"Sign On\".  Test failed.\r\n"
       "\tVerification test failed.\r\n"},
      {"text different, another text",
       {Text_different(0, 0, 10, "Sign Off")},
       1,
       "\tText Different:  Screen text \"Sign On\" (Row 0, Column 0, Length 10) doesn't match verification text \"Sign Off\".  Test succeeded.\r\n"
       "\tVerification test succeeded.\r\n"},
      {"attribute flags",
       {Text_matches(1, 2, u"User", {0x0002, 0x0002, 0x0002, 0x0001})},
       0,
       "\tText Match:  Attributes (Row 1, Column 2, Length 4) don't match.  Test failed.\r\n"
       "\tVerification test failed.\r\n"},
      {"a test past the screen's last cell",
       {Text_matches(3, 18, u"abcde")},
       0,
       "\tText Match:  Error accessing screen buffer.  Test failed.\r\n"
       "\tVerification test failed.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tests tests(c.tests);
    // The old content must be gone afterwards, which shows that an evaluation replaces the log and
    // does not append to it.
    std::string log = "left over";
    EXPECT_EQ(Verify(tests, &log), c.verdict);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(VerifyTest, WithoutAViewFieldsOrProfileTheTestsFailWithTheirErrorLines) {
  // The order of these records must stay that of lines below, because the loop pairs them by
  // position.
  Tests tests({Text_matches(0, 0, u"S"), Cursor(0, 0, 1, 1), Text_different(0, 0, 1, "x"),
               Text_no_change(0, 0, 1), Field(1, 8, 10), Host_profile("AS400")});
  // Every pointer is null and every count zero, so each kind of test has to report its missing
  // input instead of reading it.
  const VerifyInputs none{nullptr, nullptr, 0, nullptr, 0, nullptr};
  const char* lines[] = {
      "Text Match:  Error accessing screen buffer.  Test failed.\r\n",
      "Cursor:  Error accessing screen buffer.  Test failed.\r\n",
      "Text Different:  Error accessing screen buffer.  Test failed.\r\n",
      "Text Hasn't Changed:  Error accessing screen buffer.  Test failed.\r\n",
      "Field:  No screen fields to match field at row 1, column 8 (length 10).  Test failed.\r\n",
      "Host Profile:  Error accessing Host Profile.  Test failed.\r\n",
  };
  int i = 0;
  // Each test is called directly, since Verify_screen would stop at the first failing text and
  // never reach the others. The lines therefore lack the leading tab that the logs of whole lists
  // carry.
  for (CVerifyScreenTestBase* test = tests.List()->m_pHead; test; test = test->m_pNext, ++i) {
    std::string log;
    EXPECT_EQ(test->Test(none, &log), 0);
    EXPECT_EQ(log, lines[i]);
  }
}

TEST_F(VerifyTest, AFailingTestEndsTheListAndResetsTheUnchangedText) {
  // The text test covers 5 cells from column 2, which hold "User" and a blank, so "Userx" differs
  // only in its last character.
  Tests tests({Text_no_change(0, 0, 7), Text_matches(1, 2, u"Userx"), Cursor(1, 8, 1, 1)});
  std::string log;
  // The first evaluation saves the range; the text test then fails before
  // the cursor test is reached, and every test is reset.
  EXPECT_EQ(Verify(tests, &log), 0);
  EXPECT_EQ(log,
            "\tText Hasn't Changed:  Saving text \"Sign On\" (Row 0, Column 0, Length 7) for later tests.  Test succeeded.\r\n"
            "\tText Match:  Screen text \"User \" (Row 1, Column 2, Length 5) doesn't match verification text \"Userx\".  Test failed.\r\n"
            "\tVerification test failed.\r\n");
  // The cast is valid only because the unchanged-text record comes first in the list.
  auto* unchanged = static_cast<CVerifyScreenTestTextNoChange*>(tests.List()->m_pHead);
  // The log reports a saved text, yet the flag is clear again: a failed verdict undoes what the
  // same evaluation saved.
  EXPECT_EQ(unchanged->m_bSaved, 0);
}

TEST_F(VerifyTest, AnUnchangedTextSavesPassesFailsOnAChangeAndSavesAgain) {
  // One list serves all four evaluations, because the saved text is kept in the test object
  // between them. A new list for each call would only ever save.
  Tests tests({Text_no_change(0, 0, 7)});
  std::string log;
  EXPECT_EQ(Verify(tests, &log), 1);
  EXPECT_NE(log.find("Saving text \"Sign On\""), std::string::npos);
  EXPECT_EQ(Verify(tests, &log), 1);
  EXPECT_NE(log.find("Text \"Sign On\" (Row 0, Column 0, Length 7) matches saved text."), std::string::npos);
  // Eight characters are put, but the test covers seven cells, so it sees "Sign Of" where it had
  // saved "Sign On".
  screen_.Put(0, 0, u"Sign Off");
  EXPECT_EQ(Verify(tests, &log), 0);
  EXPECT_EQ(log,
            "\tText Hasn't Changed:  Text \"Sign Of\" (Row 0, Column 0, Length 7) differs from saved text \"Sign On\".  Test failed.\r\n"
            "\tVerification test failed.\r\n");
  // The screen is the same as in the failing call before. It passes now because that failure
  // dropped the saved text, so this call saves again.
  EXPECT_EQ(Verify(tests, &log), 1);
  EXPECT_NE(log.find("Saving text \"Sign Of\""), std::string::npos);
}

TEST_F(VerifyTest, TextMatchesComparesFlagsAndCombiningCharactersButNotColours) {
  // Both texts must match for the verdict to be 1, so one evaluation checks the flags of the first
  // and the combining characters of the second.
  Tests tests({Text_matches(1, 2, u"User", {0x0002, 0x0002, 0x0002, 0x0002}),
               Text_matches(2, 0, u"\u0E01a", {}, {{0x0E34, 0x0E48}, {0, 0}})});
  screen_.Put(2, 0, u"\u0E01a");
  screen_.Scripting(2, 0, 0x0E34, 0x0E48);
  // Another colour, the same flag bits.
  screen_.Attribute(1, 3, 0x00020F01);
  std::string log;
  EXPECT_EQ(Verify(tests, &log), 1) << log;
  // Only the second mark is taken away, which shows that both marks of a cell are compared and not
  // just the first.
  screen_.Scripting(2, 0, 0x0E34, 0);
  EXPECT_EQ(Verify(tests, &log), 0);
  EXPECT_NE(log.find("Text Match:  Scripting characters (Row 2, Column 0, Length 2) don't match."),
            std::string::npos);
}

TEST_F(VerifyTest, PersistentVariablesAreFoundByKindWithLettersFolded) {
  services_.strings = {{"Empty", ""}, {"Mode", "Fast"}};
  // "EMPTY" differs from the string "Empty" only in case, so a folded lookup finds both. The
  // string is empty and the number 5 is used instead.
  services_.numbers = {{"Count", 31}, {"EMPTY", 5}};
  services_.booleans = {{"Ready", 1}};
  // A number is compared by value, so 0x1f, which is 1 * 16 + 15 = 31, equals the stored 31 in
  // either case of its letters. A variable of no kind counts as empty text: it matches "" and
  // nothing else listed here.
  struct Case {
    const char* name;
    const char* expected;
    int verdict;
  } cases[] = {
      {"count", "0x1f", 1},  {"count", "0X1F", 1}, {"count", "31", 1},  {"count", "30", 0},
      {"ready", "true", 1},  {"READY", "TRUE", 1}, {"ready", "FALSE", 0}, {"mode", "FAST", 1},
      {"Empty", "5", 1},  // an empty string lets the numbers answer
      {"missing", "", 1},  {"missing", "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.expected);
    Tests tests({Persistent_variable(c.name, c.expected)});
    std::string log;
    EXPECT_EQ(Verify(tests, &log), c.verdict) << log;
  }
  Tests tests({Persistent_variable("count", "32")});
  std::string log;
  Verify(tests, &log);
  // The log gives the name as the test spells it, "count" and not the stored "Count", and the
  // number in decimal.
  EXPECT_EQ(log,
            "\tPersistent Variable:  Persistent variable count has a value of \"31\" instead of the expected value of \"32\".  Test failed.\r\n"
            "\tVerification test failed.\r\n");
}

TEST_F(VerifyTest, NoServerUpdatesSeesTheNewDataFlag) {
  Tests tests({No_new_data()});
  std::string log;
  EXPECT_EQ(Verify(tests, &log, 0), 1);
  EXPECT_EQ(Verify(tests, &log, 1), 0);
  EXPECT_EQ(log, "\tNo Server Updates:  Test failed.\r\n\tVerification test failed.\r\n");
}

TEST_F(VerifyTest, DescriptionsAndRegions) {
  // The order must match cases below, which is indexed by position. Neighbours of one kind, such
  // as the two cursor tests, differ in their values, and the last comparison in the loop relies on
  // that.
  Tests tests({Text_matches(0, 35, u"Sign On"), Field(5, 70, 20), Cursor(5, 52, 1, 1), Cursor(5, 52, 2, 10),
               Host_profile("AS400"), Text_different(23, 0, 20, ""), Text_different(23, 0, 20, "Error"),
               Text_no_change(2, 0, 80), Persistent_variable("Mode", "0x1f"), No_new_data()});
  // Descriptions count rows and columns from 1, regions from 0 with both ends included. The text
  // at column 35 with length 7 ends at 35 + 7 - 1 = 41. The field at column 70 with length 20
  // would end at 89, past column 79, so its region becomes the full width of rows 5 and 6.
  struct Case {
    const char16_t* description;
    ReformatRect region;
  } cases[] = {
      {u"Row 1, Column 36:  Text is \"Sign On\" (Length 7)", {35, 0, 41, 0}},
      {u"Field at Row 6, Column 71, Length 20", {0, 5, 79, 6}},  // runs past the last column
      {u"Cursor at Row 6, Column 53", {52, 5, 52, 5}},
      {u"Cursor at Row 6, Column 53 to Row 7, Column 62", {52, 5, 61, 6}},
      {u"Host Profile: AS400", kNoRegion},
      {u"Row 24, Column 1:  Text isn't blank (Length 20)", {0, 23, 19, 23}},
      {u"Row 24, Column 1:  Text isn't \"Error\" (Length 20)", {0, 23, 19, 23}},
      {u"Row 3, Column 1:  Text didn't change (Length 80)", {0, 2, 79, 2}},
      {u"Persistent Variable:  Mode = 0x1f", kNoRegion},
      {u"No Server Updates", kNoRegion},
  };
  int i = 0;
  for (const CVerifyScreenTestBase* test = tests.List()->m_pHead; test; test = test->m_pNext, ++i) {
    WCHAR line[5000];
    test->Describe(line, 5000);
    EXPECT_EQ(std::u16string(line), cases[i].description);
    // The width of 80 decides where a range wraps to the next row, so the expected regions hold
    // for this width only.
    const ReformatRect region = test->GetRegion(80);
    EXPECT_EQ(region.left, cases[i].region.left) << i;
    EXPECT_EQ(region.top, cases[i].region.top) << i;
    EXPECT_EQ(region.right, cases[i].region.right) << i;
    EXPECT_EQ(region.bottom, cases[i].region.bottom) << i;
    // A copy for another list is equal, and owned by it.
    VerificationList other;
    // The copy names other as its owner, but the unique_ptr deletes it. It is declared after other
    // and so is destroyed while that list still exists.
    std::unique_ptr<CVerifyScreenTestBase> copy(test->Clone(&other));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsEqual(test));
    EXPECT_EQ(copy->GetOwner(), &other);
    // At the last test m_pNext is null and the whole condition is false, so nothing is compared
    // there.
    EXPECT_FALSE(test->m_pNext && copy->IsEqual(test->m_pNext));
  }
}

}  // namespace

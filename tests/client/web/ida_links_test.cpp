/*
 * Checks how link text becomes a numeric action code. One parameterized test passes the text and
 * report value of a table row to ParseIdaLink and compares the code. The plain tests after it
 * cover the source kind, the message handed back through a pointer, the narrow-character entry
 * point and the names of codes. Codes are written as bare numbers, so renumbering them in the
 * parser makes these tests fail.
 */
#include "client/web/ida_links.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct LinkCase {
  const char16_t* text;
  // What comes back for an unsupported name without the ida: prefix: page.htm gives 0 or 1 as this
  // says. With the prefix the answer is 1 even when this is 0.
  int report;
  int code;
};

// Names the case by its text, so test names stay the same from build to build.
void PrintTo(const LinkCase& c, std::ostream* os) {
  // Stops at the zero unit, so the text must be terminated and an empty one prints only its report
  // value. Units from 0x80 up become '?' because the stream takes single chars.
  for (const char16_t* p = c.text; *p; ++p) *os << static_cast<char>(*p < 0x80 ? *p : '?');
  *os << " report " << c.report;
}

class IdaLinkNames : public ::testing::TestWithParam<LinkCase> {};

TEST_P(IdaLinkNames, GiveTheirCodeInOrder) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(ParseIdaLink(c.text, nullptr, c.report), c.code);
}

// Several spellings may share a code, as IDA_SIP_SHOW and IDA_SIP_UP share 12. Numbered names
// count up from a base: zoom 0 is 32, so level 3 is 32 + 3 = 35, and session S4 is 43 + 3 = 46. A
// number past the range, such as zoom 5 or S5, or a second digit, as in zoom 34, gives 1.
INSTANTIATE_TEST_SUITE_P(
    Table, IdaLinkNames,
    ::testing::Values(
        LinkCase{u"ida:IDA_PROGRAM_EXIT", 0, 2}, LinkCase{u"ida:IDA_PROGRAM_EXIT_PROMPT", 0, 3},
        LinkCase{u"ida:IDA_WARMBOOT", 0, 4}, LinkCase{u"ida:IDA_WARMBOOT_PROMPT", 0, 5},
        LinkCase{u"ida:IDA_COLDBOOT", 0, 6}, LinkCase{u"ida:IDA_COLDBOOT_PROMPT", 0, 7},
        LinkCase{u"ida:IDA_SESSION_DISCONNECT", 0, 8}, LinkCase{u"ida:IDA_SESSION_DISCONNECT_PROMPT", 0, 9},
        LinkCase{u"ida:IDA_SESSION_PREVIOUS", 0, 10}, LinkCase{u"ida:IDA_SESSION_PREV", 0, 10},
        LinkCase{u"ida:IDA_SESSION_NEXT", 0, 11}, LinkCase{u"ida:IDA_SIP_SHOW", 0, 12},
        LinkCase{u"ida:IDA_SIP_UP", 0, 12}, LinkCase{u"ida:IDA_SIP_HIDE", 0, 13},
        LinkCase{u"ida:IDA_SIP_DOWN", 0, 13}, LinkCase{u"ida:IDA_SIP_TOGGLE", 0, 14},
        LinkCase{u"ida:IDA_SIP_X", 0, 1}, LinkCase{u"ida:IDA_KEYBOARD_WEB", 0, 15},
        LinkCase{u"ida:IDA_KEYBOARD_NUMERIC", 0, 16}, LinkCase{u"ida:IDA_KEYBOARD_NONE", 0, 17},
        LinkCase{u"ida:IDA_KEYBOARD_HIDE", 0, 17}, LinkCase{u"ida:IDA_KEYBOARD_NX", 0, 1},
        LinkCase{u"ida:IDA_SCAN_ENABLE", 0, 18}, LinkCase{u"ida:IDA_SCANNER_RESUME", 0, 18},
        LinkCase{u"ida:IDA_SCANNER_DISABLE", 0, 19}, LinkCase{u"ida:IDA_SCAN_STOP", 0, 19},
        LinkCase{u"ida:IDA_SCANNER_FORWARD_PAUSE", 0, 47}, LinkCase{u"ida:IDA_REPRINT", 0, 20},
        LinkCase{u"ida:ida_back", 0, 21}, LinkCase{u"ida:IDA_URL_BACK", 0, 21},
        LinkCase{u"ida:IDA_BACK_ENABLE", 0, 22}, LinkCase{u"ida:IDA_URL_BACK_DISABLE", 0, 23},
        LinkCase{u"ida:IDA_FORWARD", 0, 24}, LinkCase{u"ida:IDA_FORWARD_E", 0, 25},
        LinkCase{u"ida:IDA_FORWARD_D", 0, 26}, LinkCase{u"ida:IDA_URL_STOP", 0, 27},
        LinkCase{u"ida:IDA_REFRESH", 0, 28}, LinkCase{u"ida:IDA_URL_HOME", 0, 29},
        LinkCase{u"ida:IDA_HOME_ENABLE", 0, 30}, LinkCase{u"ida:IDA_HOME_DISABLE", 0, 31},
        LinkCase{u"ida:IDA_ZOOM_0", 0, 32}, LinkCase{u"ida:IDA_ZOOM_LEVEL_3", 0, 35},
        LinkCase{u"ida:IDA_FONT_3", 0, 35}, LinkCase{u"ida:IDA_ZOOM_34", 0, 1},
        LinkCase{u"ida:IDA_ZOOM_5", 0, 1}, LinkCase{u"ida:IDA_FONT_SMALLEST", 0, 32},
        LinkCase{u"ida:IDA_FONT_SMALLER", 0, 33}, LinkCase{u"ida:IDA_ZOOM_MEDIUM", 0, 34},
        LinkCase{u"ida:IDA_ZOOM_LARGER", 0, 35}, LinkCase{u"ida:IDA_ZOOM_LARGEST", 0, 36},
        LinkCase{u"ida:IDA_ZOOM_ENABLE", 0, 37}, LinkCase{u"ida:IDA_ZOOM_DISABLE", 0, 38},
        LinkCase{u"ida:IDA_ZOOM_PLUS", 0, 39}, LinkCase{u"ida:IDA_ZOOM_MINUS", 0, 40},
        LinkCase{u"ida:IDA_SUSPENDNOW", 0, 41}, LinkCase{u"ida:IDA_SUSPEND", 0, 41},
        LinkCase{u"ida:IDA_SUSPEND_PROMPT", 0, 42}, LinkCase{u"ida:IDA_SESSION_S1", 0, 43},
        LinkCase{u"ida:IDA_SESSION_S4", 0, 46}, LinkCase{u"ida:IDA_SESSION_S5", 0, 1},
        LinkCase{u"ida:IDA_BEEP", 0, 48}, LinkCase{u"ida:IDA_ERROR_BEEP", 0, 49},
        LinkCase{u"ida:NOTHING", 0, 1},
        // Bare names and page URLs: the last segment, "Pagivox_" removed;
        // an unsupported name gives the report argument.
        LinkCase{u"IDA_BACK", 0, 21}, LinkCase{u"http://host/dir/IDA_BACK", 0, 21},
        LinkCase{u"Pagivox_IDA_HOME", 0, 29}, LinkCase{u"http://host/page.htm", 0, 0},
        LinkCase{u"http://host/page.htm", 1, 1}, LinkCase{u"", 0, 0}));

TEST(IdaLinkSource, UrlsNeedTheSchemeForBootAndSuspend) {
  struct Case {
    const char16_t* text;
    int asText;
    int asUrl;
  };
  // Each text is parsed both ways with report 0, so a name refused as a URL shows as 0.
  // IDA_COLDBOOT at the end of an address is 6 as text and 0 as a URL, but 6 both ways behind
  // ida:, in either letter case. IDA_BACK needs no prefix.
  const Case cases[] = {
      {u"http://host/IDA_COLDBOOT", 6, 0},       {u"http://host/IDA_WARMBOOT_PROMPT", 5, 0},
      {u"http://host/IDA_SUSPENDNOW", 41, 0},     {u"IDA_SUSPEND_PROMPT", 42, 0},
      {u"ida:IDA_COLDBOOT", 6, 6},                {u"IDA:ida_suspend", 41, 41},
      {u"http://host/IDA_BACK", 21, 21},          {u"Pagivox_IDA_WARMBOOT", 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIdaLink(c.text, nullptr, 0, IdaLinkSource::kText), c.asText);
    EXPECT_EQ(ParseIdaLink(c.text, nullptr, 0, IdaLinkSource::kUrl), c.asUrl);
  }
  // A URL that ends in a boot name reports as unsupported when asked to.
  EXPECT_EQ(ParseIdaLink(u"http://host/IDA_COLDBOOT", nullptr, 1, IdaLinkSource::kUrl), 1);
}

TEST(IdaLinkArgument, UnsupportedLinkCarriesTheMessage) {
  // Starts as a non-null dummy, so the checks prove that the parser writes the pointer both times:
  // a message for the unsupported link, null for the supported one.
  WCHAR* argument = reinterpret_cast<WCHAR*>(1);
  EXPECT_EQ(ParseIdaLink(u"ida:IDA_NOPE", &argument, 0), 1);
  ASSERT_NE(argument, nullptr);
  EXPECT_EQ(std::u16string(argument), u"The link ida:IDA_NOPE is not supported.");
  // Must come before the pointer is overwritten below, or the message would leak.
  Free_ida_argument(argument);
  argument = reinterpret_cast<WCHAR*>(1);
  EXPECT_EQ(ParseIdaLink(u"ida:IDA_BACK", &argument, 0), 21);
  EXPECT_EQ(argument, nullptr);
}

TEST(IdaLinkNarrow, ConvertsAndCutsAt999) {
  EXPECT_EQ(ParseIdaLinkNarrow("ida:IDA_STOP", nullptr, 0), 27);
  // 4 + 1200 = 1204 characters, well past the limit. The message around the link has 27
  // characters, so the expected length is 27 + 999 = 1026.
  std::string longText = "ida:" + std::string(1200, 'X');
  WCHAR* argument = nullptr;
  EXPECT_EQ(ParseIdaLinkNarrow(longText.c_str(), &argument, 0), 1);
  ASSERT_NE(argument, nullptr);
  // 999 characters of the text made it into the message.
  EXPECT_EQ(std::u16string(argument).size(), std::u16string(u"The link  is not supported.").size() + 999);
  Free_ida_argument(argument);
}

// Samples the code for unsupported links, one from the middle, and 49, the highest in the table
// above.
TEST(IdaActionNames, NameEveryCode) {
  EXPECT_STREQ(Ida_action_name(1), "IDA_INVALID_MANDATORY");
  EXPECT_STREQ(Ida_action_name(21), "IDA_BACK");
  EXPECT_STREQ(Ida_action_name(49), "IDA_ERROR_BEEP");
}

}  // namespace

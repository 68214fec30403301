// Booleans, strings, numbers and bits: tables of cases, the 32-bit wrap
// (INT_MIN / -1 included), the cut of long texts at a whole character, the
// case mapping of every BMP unit against ICU, and the division by 0 box.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <climits>
#include <string>

#include "client/script/script_requests.h"
#include "platform/ui/messagebox.h"
#include "shared/text/text.h"
#include "tests/client/script/action_fixture.h"

namespace {

using namespace qx::test;

// A name without a number is one more than the name before it, so kNumberLess is 48 and
// kNumberNotEqual 53. The comparison tests loop over such runs and use the offset as a table
// index. The order must therefore stay as it is, and an inserted name would shift those after it
// up to the next given number.
enum Code : uint32_t {
  kBooleanSet = 35, kBooleanNot, kBooleanAnd, kBooleanOr, kBooleanEqual, kBooleanNotEqual,
  kStringEmpty, kStringLess, kStringLessEqual, kStringEqual, kStringGreaterEqual, kStringGreater,
  kStringNotEqual, kNumberLess, kNumberLessEqual, kNumberEqual, kNumberGreaterEqual, kNumberGreater,
  kNumberNotEqual,
  kStringSet = 65, kCombine, kLeft, kRight, kMiddle, kUpper, kLower, kReplace, kOnly, kStrip,
  kTrimStart, kTrimEnd, kToBinary, kToOctal, kToDecimal, kToHexLower, kToHexUpper,
  kToCharacter = 86,
  kLength = 96, kFindFirst, kFindLast, kNumberSet, kPlus, kMinus, kMultiply, kDivide, kRemainder,
  kFromBinary, kFromOctal, kFromDecimal, kFromHex,
  kCharacterToNumber = 110,
  kAnd = 171, kOr, kXor, kNot,
};

class ValueActionsTest : public ActionTest {};

TEST_F(ValueActionsTest, Booleans) {
  EXPECT_TRUE(Boolean(kBooleanSet, {B(true)}));
  EXPECT_TRUE(Boolean(kBooleanNot, {B(false)}));
  // All five operands must count, so the deciding value in the cases below is put last, where an
  // evaluation that stopped early would miss it.
  EXPECT_TRUE(Boolean(kBooleanAnd, {B(true), B(true), B(true), B(true), B(true)}));
  EXPECT_FALSE(Boolean(kBooleanAnd, {B(true), B(true), B(true), B(true), B(false)}));
  EXPECT_TRUE(Boolean(kBooleanOr, {B(false), B(false), B(false), B(false), B(true)}));
  EXPECT_FALSE(Boolean(kBooleanOr, {B(false), B(false), B(false), B(false), B(false)}));
  EXPECT_TRUE(Boolean(kBooleanEqual, {B(false), B(false)}));
  EXPECT_FALSE(Boolean(kBooleanEqual, {B(true), B(false)}));
  EXPECT_TRUE(Boolean(kBooleanNotEqual, {B(true), B(false)}));
  EXPECT_TRUE(Boolean(kStringEmpty, {S("")}));
  EXPECT_FALSE(Boolean(kStringEmpty, {S(" ")}));
  // Signed comparisons.
  const bool less[] = {true, true, false, false, false, true};
  // The table follows the enum from kNumberLess on: less, less or equal, equal, greater or equal,
  // greater, not equal. Compared as unsigned numbers, -1 would be 4294967295 and the four ordering
  // results would flip.
  for (uint32_t code = kNumberLess; code <= kNumberNotEqual; ++code)
    EXPECT_EQ(Boolean(code, {N(-1), N(1)}), less[code - kNumberLess]) << code;
}

TEST_F(ValueActionsTest, StringComparisons) {
  // The field order is the sign of comparing a with b, and maximum limits how many leading units
  // are compared, with 0 or less meaning the whole text. "ABCdef" and "abcxyz" with 3 compare ABC
  // with abc: equal when case is ignored, otherwise less, because 'A' is 0x41 and 'a' is 0x61.
  struct Case {
    const char* a;
    const char* b;
    int maximum;
    bool ignoreCase;
    int order;
  } cases[] = {
      {"ABCdef", "abcxyz", 3, true, 0},  {"ABCdef", "abcxyz", 3, false, -1},
      {"abc", "abd", 0, false, -1},      {"abd", "abc", -5, false, 1},
      {"ab", "abc", 0, false, -1},       {"abc", "abc", 10, false, 0},
      {"\xC3\xA9", "\xC3\x89", 0, true, 0},  // é against É, by unit
      {"", "", 0, false, 0},
  };
  for (const Case& c : cases) {
    // Derives the six expected answers from the one sign, in the order of the enum from
    // kStringLess on. For order -1 that gives true, true, false, false, false, true.
    const bool expected[] = {c.order < 0, c.order <= 0, c.order == 0,
                             c.order >= 0, c.order > 0, c.order != 0};
    for (uint32_t code = kStringLess; code <= kStringNotEqual; ++code)
      EXPECT_EQ(Boolean(code, {S(c.a), S(c.b), N(c.maximum), B(c.ignoreCase)}), expected[code - kStringLess])
          << c.a << " " << c.b << " action " << code;
  }
}

// Positions and counts are in UTF-16 units, starting from 0. Middle of "ABCDEFG" with 2 and 3
// skips A and B and gives "CDE"; a start of 7 is just past the last unit and gives an empty text.
TEST_F(ValueActionsTest, StringsByUnits) {
  // Negative numbers are not errors: a negative count takes all there is, and a negative start
  // gives the whole text, even with a count of 3. Replace goes on behind the piece it has put in,
  // so "aaa" with "aa" to "b" becomes "ba", and an empty search text changes nothing.
  struct Case {
    uint32_t code;
    std::vector<ActionArg> args;
    const char* result;
  } cases[] = {
      {kStringSet, {S("x")}, "x"},
      {kLeft, {S("ABCDEFG"), N(3)}, "ABC"},
      {kLeft, {S("ABC"), N(-1)}, "ABC"},
      {kLeft, {S("ABC"), N(4300)}, "ABC"},
      {kLeft, {S("ABC"), N(0)}, ""},
      {kLeft, {S("\xE2\x82\xAC" "ab"), N(1)}, "\xE2\x82\xAC"},  // one unit, three bytes
      {kRight, {S("ABCDEFG"), N(2)}, "FG"},
      {kRight, {S("ABC"), N(3)}, "ABC"},
      {kRight, {S("ABC"), N(-2)}, "ABC"},
      {kMiddle, {S("ABCDEFG"), N(2), N(3)}, "CDE"},
      {kMiddle, {S("ABCDEFG"), N(7), N(3)}, ""},
      {kMiddle, {S("ABCDEFG"), N(-1), N(3)}, "ABCDEFG"},
      {kMiddle, {S("ABCDEFG"), N(5), N(-1)}, "FG"},
      {kMiddle, {S("ABCDEFG"), N(5), N(99)}, "FG"},
      {kUpper, {S("abc\xC3\xA9z")}, "ABC\xC3\x89Z"},
      {kLower, {S("ABC\xC3\x89Z")}, "abc\xC3\xA9z"},
      {kReplace, {S("banana"), S("an"), S("AN"), B(false)}, "bANANa"},
      {kReplace, {S("bAnana"), S("an"), S("-"), B(true)}, "b--a"},
      {kReplace, {S("aaa"), S("aa"), S("b"), B(false)}, "ba"},
      {kReplace, {S("abc"), S(""), S("x"), B(false)}, "abc"},
      {kOnly, {S("a1b2C3"), S("abc"), B(true)}, "abC"},
      {kOnly, {S("a1b2C3"), S("abc"), B(false)}, "ab"},
      {kStrip, {S("a1b2C3"), S("abc"), B(true)}, "123"},
      {kTrimStart, {S(" \t\r\n\v\fx y ")}, "x y "},
      {kTrimEnd, {S(" x y \t\r\n\v\f")}, " x y"},
      {kToBinary, {N(-1)}, "11111111111111111111111111111111"},
      {kToBinary, {N(0)}, "0"},
      {kToBinary, {N(5)}, "101"},
      {kToOctal, {N(8)}, "10"},
      {kToOctal, {N(-1)}, "37777777777"},
      {kToDecimal, {N(INT_MIN)}, "-2147483648"},
      {kToHexLower, {N(-2)}, "fffffffe"},
      {kToHexUpper, {N(0xABC)}, "ABC"},
      {kToCharacter, {N(0x41)}, "A"},
      {kToCharacter, {N(0x120AC)}, "\xE2\x82\xAC"},  // the low 16 bits: U+20AC
      {kToCharacter, {N(0)}, ""},
  };
  // Binary, octal and hexadecimal texts show the number's 32-bit pattern without a sign, so -2
  // becomes "fffffffe", while decimal keeps the sign. No leading zeros are written, yet 0 still
  // gives one digit.
  for (const Case& c : cases) EXPECT_EQ(Text(c.code, c.args), c.result) << "action " << c.code;
}

// Text to number stops at the first character that does not fit and keeps what was read: "-0x1G"
// yields the sign, the prefix and the digit 1, hence -1. Without a digit the result is 0.
TEST_F(ValueActionsTest, Numbers) {
  // Arithmetic wraps at 32 bits, so 0x10000 * 0x10000 = 2^32 leaves 0. Division cuts towards zero:
  // -7 / 2 is -3, and the remainder is -1 because -3 * 2 - 1 = -7. Hexadecimal input wraps as
  // well, 100000001 giving 1, whereas decimal input is held at the limits. An empty search text is
  // found at 0 from the front and at the length, 2, from the back.
  struct Case {
    uint32_t code;
    std::vector<ActionArg> args;
    int result;
  } cases[] = {
      {kNumberSet, {N(7)}, 7},
      {kPlus, {N(INT_MAX), N(1)}, INT_MIN},
      {kMinus, {N(INT_MIN), N(1)}, INT_MAX},
      {kMultiply, {N(0x10000), N(0x10000)}, 0},
      {kDivide, {N(-7), N(2)}, -3},
      {kRemainder, {N(-7), N(2)}, -1},
      {kDivide, {N(INT_MIN), N(-1)}, INT_MIN},  // would trap; wraps
      {kRemainder, {N(INT_MIN), N(-1)}, 0},
      {kLength, {S("a\xE2\x82\xAC" "b")}, 3},
      {kLength, {S("\xF0\x9F\x98\x80")}, 2},  // a surrogate pair
      {kFindFirst, {S("banana"), S("a"), B(false)}, 1},
      {kFindLast, {S("banana"), S("a"), B(false)}, 5},
      {kFindFirst, {S("banana"), S("NA"), B(true)}, 2},
      {kFindFirst, {S("banana"), S("NA"), B(false)}, -1},
      {kFindFirst, {S("ab"), S("abc"), B(false)}, -1},
      {kFindFirst, {S("ab"), S(""), B(false)}, 0},
      {kFindLast, {S("ab"), S(""), B(false)}, 2},
      {kFromBinary, {S("+101")}, 5},
      {kFromOctal, {S("-17")}, -15},
      {kFromHex, {S("-0x1G")}, -1},
      {kFromHex, {S("ffffffff")}, -1},
      {kFromHex, {S("100000001")}, 1},  // wraps
      {kFromDecimal, {S("  -42abc")}, -42},
      // Past the range a decimal number stops at the limit, as strtol does.
      {kFromDecimal, {S("4294967297")}, INT_MAX},
      {kFromDecimal, {S("2147483648")}, INT_MAX},
      {kFromDecimal, {S("2147483647")}, INT_MAX},
      {kFromDecimal, {S("-2147483648")}, INT_MIN},
      {kFromDecimal, {S("-2147483649")}, INT_MIN},
      {kFromDecimal, {S("-99999999999999999999x")}, INT_MIN},
      {kFromDecimal, {S("99999999999999999999")}, INT_MAX},
      {kFromDecimal, {S("x")}, 0},
      {kCharacterToNumber, {S("AB"), N(1)}, 0x42},
      {kCharacterToNumber, {S("AB"), N(2)}, 0},
      {kCharacterToNumber, {S("AB"), N(-1)}, 0},
      {kAnd, {N(0xF0F0), N(0xFF00)}, 0xF000},
      {kOr, {N(0xF0), N(0x0F)}, 0xFF},
      {kXor, {N(0xFF), N(0x0F)}, 0xF0},
      {kNot, {N(0)}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Number(c.code, c.args), c.result) << "action " << c.code;
}

TEST_F(ValueActionsTest, InvalidDigitsAreLoggedWithTheWholeCharacter) {
  // The log is opened before the conversions and closed before it is read, so the text examined
  // below is complete.
  const std::u16string log = Log_to(instance(), "digits.log");
  EXPECT_EQ(Number(kFromHex, {S("-0x1G")}), -1);
  EXPECT_EQ(Number(kFromBinary, {S("12")}), 1);
  // The é takes two bytes in the text. The message must quote both, as one alone would not be
  // valid UTF-8.
  EXPECT_EQ(Number(kFromOctal, {S("7\xC3\xA9")}), 7);
  EXPECT_EQ(Number(kFromDecimal, {S("9z")}), 9);
  Close_log(instance());
  const std::string all = Log_text(log);
  EXPECT_NE(all.find("  Invalid character 'G' in hexadecimal number string.\n"), std::string::npos);
  EXPECT_NE(all.find("  Invalid character '2' in binary number string.\n"), std::string::npos);
  EXPECT_NE(all.find("  Invalid character '\xC3\xA9' in octal number string.\n"), std::string::npos);
  // The decimal conversion also stopped early, at the z of "9z", but unlike the other three it
  // leaves no message.
  EXPECT_EQ(all.find("in decimal number"), std::string::npos);
}

TEST_F(ValueActionsTest, CombineCutsAtAWholeCharacterAndLogsTheFullLength) {
  const std::u16string log = Log_to(instance(), "combine.log");
  const std::string piece(1000, 'x');
  // Five pieces of 1000 make 5000 characters, of which 4299 are kept. The log names the length
  // before the cut.
  std::string combined = Text(kCombine, {S(piece), S(piece), S(piece), S(piece), S(piece)});
  EXPECT_EQ(combined, std::string(4299, 'x'));
  // A three-byte character across byte 4299 is left out whole.
  const std::string first(4298, 'a');
  // 4298 + 3 = 4301 bytes, and after the a's there is room for one more byte. The euro sign needs
  // three, so the result stays at 4298 bytes, one short of the maximum.
  combined = Text(kCombine, {S(first), S("\xE2\x82\xAC"), S(""), S(""), S("")});
  EXPECT_EQ(combined, first);
  Close_log(instance());
  const std::string all = Log_text(log);
  EXPECT_NE(all.find("Combined string was 5000 characters long.  Maximum string length is 4299 characters."),
            std::string::npos);
  EXPECT_NE(all.find("Combined string was 4301 characters long."), std::string::npos);
}

// Every BMP unit (surrogates aside, which stay as they are) maps as ICU's
// simple case mapping does.
TEST_F(ValueActionsTest, UpperAndLowerFollowIcuForEveryBmpUnit) {
  std::u16string units;
  // Starts at 1, since a zero would end the text early. The counter is wider than 16 bits because
  // a char16_t would wrap to 0 before reaching 0x10000, and the loop would not end.
  for (char32_t c = 1; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) units.push_back(static_cast<char16_t>(c));
  // In pieces that fit a script text.
  for (size_t start = 0; start < units.size(); start += 1000) {
    // A BMP unit takes at most three bytes in UTF-8, so 1000 of them need at most 3000 bytes,
    // which fits both the buffer and the 4299 a script text may hold, even if mapping lengthens
    // some characters.
    const std::u16string piece = units.substr(start, 1000);
    char utf8[4300];
    Utf16_to_utf8(utf8, sizeof utf8, piece.data(), static_cast<int>(piece.size()));
    for (const uint32_t code : {kUpper, kLower}) {
      const std::string mapped = Text(code, {S(utf8)});
      WCHAR back[1100];
      const int count = Utf8_to_utf16(back, 1100, mapped.c_str(), -1);
      // The number of units must survive the mapping, because the loop below compares by position
      // and would be out of step after a single extra or lost unit.
      ASSERT_EQ(count, static_cast<int>(piece.size()));
      for (int i = 0; i < count; ++i) {
        UChar32 expected = code == kUpper ? u_toupper(piece[i]) : u_tolower(piece[i]);
        // A result outside the BMP would need two units where there was one, so the unit is
        // expected to stay as it was.
        if (expected > 0xFFFF) expected = piece[i];
        // An ASSERT and not an EXPECT, so that a broken mapping stops at the first wrong unit
        // instead of reporting thousands.
        ASSERT_EQ(back[i], static_cast<char16_t>(expected))
            << std::hex << static_cast<int>(piece[i]) << " action " << std::dec << code;
      }
    }
  }
}

// The box of a division by 0 is answered, then every script of the
// session ends.
TEST_F(ValueActionsTest, DivisionByZeroAsksThenAbortsTheSession) {
  for (const uint32_t code : {kDivide, kRemainder}) {
    // The box count below is exact, so each round starts without boxes from the one before.
    qx::ui::ResetMessageBoxes();
    ScriptBuilder script("Divider");
    QX_Macro_Action* divide = script.Action(code);
    Set_number(divide->values[0], 5);
    Set_number(divide->values[1], 0);
    // Follows the division, so finding its text in the log would mean that the script went on
    // after the error.
    Add_text_action(script, kComment, "after");
    script.Action(kReturn);
    ASSERT_EQ(Activate_script(Load(script), nullptr, 0, 0), 1);
    const std::u16string log = Log_to(Slot(0, 0), "divide.log");
    // The box has to be shown and answered before the abort, which takes a number of passes that
    // is not fixed here. The limit of 50 turns a script that does not end into a failed check
    // instead of a hang.
    for (int pass = 0; pass < 50 && Slot(0, 0); ++pass) Pass();
    EXPECT_EQ(Slot(0, 0), nullptr);
    const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, code == kDivide ? u"Script \"Divider\" had a division by 0 error."
                                             : u"Script \"Divider\" had a division (remainder) by 0 error.");
    EXPECT_EQ(boxes[0].caption, u"Script Error");
    const std::string all = Log_text(log);
    // The log wording differs between the two actions just as the box text does, so each round
    // looks for its own. The abort line checked next is the same for both.
    EXPECT_NE(all.find(code == kDivide ? "Division by 0 Detected - Aborting!"
                                       : "Division (Remainder) by 0 Detected - Aborting!"),
              std::string::npos);
    EXPECT_NE(all.find("Script(s) Aborted"), std::string::npos);
    EXPECT_EQ(all.find("after"), std::string::npos);
    // Removes this round's script, so that the second round loads its own Divider into an empty
    // list.
    Free_all_scripts();
  }
}

}  // namespace

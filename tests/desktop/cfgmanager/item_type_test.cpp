// Value types, scope expressions and the translation table.
#include "desktop/cfgmanager/item_type.h"

#include <gtest/gtest.h>

namespace drovel {
namespace {

// One row of the table. A refused row leaves stored and shown empty, because the test returns
// before it reads them.
struct TypeCase {
  int32_t type;
  const char16_t* typed;
  // Numbers are stored low byte first, so 258 as a kWord is 02 01. kByteOne stores one less than
  // the typed number: "1" becomes 00, which is why 0 and 257 are both refused.
  Bytes stored;            // when accepted
  // This can differ from the typed text: the kByteList text "1,2," ends in an empty entry that is
  // stored as 0, and it comes back as "1,2,0".
  const char16_t* shown;   // display of the stored bytes
  unsigned refusal;        // 0 when accepted
};

class TypeTable : public ::testing::TestWithParam<TypeCase> {};

// Takes each row through validation, encoding and formatting in that order. Encoding is tried only
// on text that validation accepted.
TEST_P(TypeTable, ValidatesEncodesAndShows) {
  const TypeCase& c = GetParam();
  CItemType item;
  item.type = c.type;
  Refusal why;
  const bool accepted = item.ValidateValueText(c.typed, &why);
  if (c.refusal) {
    EXPECT_FALSE(accepted);
    EXPECT_EQ(why.message, c.refusal);
    return;
  }
  // An assertion rather than an expectation, so that text wrongly refused is not passed on to
  // ParseValueText.
  ASSERT_TRUE(accepted) << why.message;
  CRawType record;
  item.ParseValueText(c.typed, &record);
  // The bytes are compared as well as the text, since an encoder and a formatter that shared one
  // mistake would still agree with each other.
  EXPECT_EQ(record.data, c.stored);
  EXPECT_EQ(item.FormatValueText(record), Text(c.shown));
}

// The kDWord rows sit on both sides of 4294967295, and 5000000000 would still look like a valid
// number if it were cut to 32 bits. A kMacro record is the key low byte first, a count byte, then
// the text; \1234 takes three bytes there, 00 34 12, so its count is 3. In kListOrScan the first
// byte tells a list (00) from a scan code (01), and the number follows low byte first. The unknown
// type 99 accepts text but stores and shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Types, TypeTable,
    ::testing::Values(TypeCase{kByte, u"255", {0xFF}, u"255", 0}, TypeCase{kByte, u"256", {}, u"", kMsgNumberTooBig},
                      TypeCase{kDWord, u"4294967296", {}, u"", kMsgNumberTooBig},
                      TypeCase{kDWord, u"5000000000", {}, u"", kMsgNumberTooBig},
                      TypeCase{kDWord, u"4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, u"4294967295", 0},
                      TypeCase{kByteOne, u"1", {0x00}, u"1", 0}, TypeCase{kByteOne, u"0", {}, u"", kMsgNumberTooBig},
                      TypeCase{kByteOne, u"257", {}, u"", kMsgNumberTooBig},
                      TypeCase{kSignedByte, u"-5", {0xFB}, u"-5", 0}, TypeCase{kWord, u"258", {0x02, 0x01}, u"258", 0},
                      TypeCase{kBinary, u"0A1", {}, u"", kMsgOddDigits},
                      TypeCase{kBinary, u"0A1B", {0x0A, 0x1B}, u"0A1B", 0},
                      TypeCase{kRevBinary, u"0A1B", {0x1B, 0x0A}, u"0A1B", 0},
                      TypeCase{kListOrScan, u"L001", {0x00, 0x01, 0x00}, u"L001", 0},
                      TypeCase{kListOrScan, u"12AB", {0x01, 0xAB, 0x12}, u"12AB", 0},
                      TypeCase{kListOrScan, u"L0001", {}, u"", kMsgOddDigits},
                      TypeCase{kByteList, u"1,2,", {1, 2, 0}, u"1,2,0", 0}, TypeCase{kByteList, u"", {}, u"", 0},
                      TypeCase{kMacro, u"0041:AB", {0x41, 0x00, 0x02, 0x41, 0x42}, u"0041:AB", 0},
                      TypeCase{kMacro, u"0041:\\\\", {0x41, 0x00, 0x01, 0x5C}, u"0041:\\\\", 0},
                      TypeCase{kMacro, u"0041:\\0009", {0x41, 0x00, 0x01, 0x09}, u"0041:\\0009", 0},
                      TypeCase{kMacro, u"0041:\\1234", {0x41, 0x00, 0x03, 0x00, 0x34, 0x12}, u"0041:\\1234", 0},
                      TypeCase{kMacro, u"0041:\\12", {}, u"", kMsgMacroEscape},
                      TypeCase{kMacro, u"0041", {}, u"", kMsgMacroKey},
                      TypeCase{kString, u"a\\\\b", {0x61, 0x5C, 0x62}, u"a\\\\b", 0},
                      TypeCase{kString, u"\\07", {0x07}, u"\\07", 0},
                      TypeCase{kString, u"\u00e9", {0xC3, 0xA9}, u"\u00e9", 0},
                      TypeCase{kString, u"\\FF", {0xFF}, u"\\FF", 0},
                      TypeCase{kStringZ, u"ab", {0x61, 0x62, 0x00}, u"ab", 0},
                      TypeCase{kString, u"a\\00b", {0x61, 0x00, 0x62}, u"a\\00b", 0},
                      TypeCase{kStringZ, u"a\\00b", {}, u"", kMsgZeroInText},
                      TypeCase{kStringZNoConvert, u"a\\", {0x61, 0x5C, 0x00}, u"a\\", 0},
                      TypeCase{99, u"x", {}, u"", 0}));

TEST(ItemType, TextOver255BytesIsRefused) {
  CItemType item;
  item.type = kString;
  EXPECT_TRUE(item.ValidateValueText(Text(255, u'a')));
  Refusal why;
  EXPECT_FALSE(item.ValidateValueText(Text(256, u'a'), &why));
  EXPECT_EQ(why.message, kMsgTextLength);
  item.type = kBinary;
  // Two digits make one byte, so 512 digits come to 256 bytes, one over the limit, although the
  // same limit lets 255 characters of plain text through.
  EXPECT_FALSE(item.ValidateValueText(Text(512, u'0'), &why));
}

// A zero-ended text stops at its first zero byte wherever it is read, so
// one typed inside it (as a character or as the escape 00) is refused
// instead of being stored and read back shorter.
TEST(ItemType, AZeroEndedTextCannotHoldAZero) {
  CItemType item;
  Refusal why;
  // The length is given because a text built from the pointer alone would end at the first zero
  // and be empty. The five characters are three zeros, an a and one backslash.
  const Text withZero(u"\0\0\0a\\", 5);
  for (int32_t type : {kStringZ, kStringZNoConvert}) {
    item.type = type;
    EXPECT_FALSE(item.ValidateValueText(withZero, &why)) << type;
    EXPECT_EQ(why.message, kMsgZeroInText) << type;
    // A zero in last place is refused too, even though these types add a zero of their own there.
    EXPECT_FALSE(item.ValidateValueText(Text(u"ab\0", 3), &why)) << type;
  }
  // kString has no end marker, so zeros are ordinary content, and the lone backslash at the end is
  // accepted as well.
  item.type = kString;
  EXPECT_TRUE(item.ValidateValueText(withZero));
}

TEST(ItemType, RangesAndOptions) {
  CItemType item;
  item.type = kSignedByte;
  item.max = 0;
  // With a range in force, -5 would fall below this minimum; it passes because a maximum of 0
  // turns off both ends.
  item.min = 5;
  EXPECT_TRUE(item.ValidateValueText(u"-5"));  // max 0: no range
  item.type = kByte;
  item.min = 2;
  item.max = 9;
  Refusal why;
  EXPECT_FALSE(item.ValidateValueText(u"10", &why));
  EXPECT_EQ(why.message, kMsgValueRange);
  EXPECT_EQ(why.min, 2);
  EXPECT_EQ(why.max, 9);
  // A number too big for the type, or no number at all, names the range
  // too, when the item has one.
  for (const char16_t* typed : {u"300", u"99999999999", u"x"}) {
    // Cleared on each pass so that values left by the previous refusal cannot satisfy the checks
    // below.
    why = {};
    EXPECT_FALSE(item.ValidateValueText(typed, &why));
    EXPECT_EQ(why.message, kMsgValueRange) << Narrow(typed);
    EXPECT_EQ(why.max, 9);
  }

  CItemType onOff;
  onOff.type = kByte;
  // Each option is a label, an equals sign and the value to store. Labels work in both directions,
  // from record to text and from text to record.
  onOff.options = {u"On=1", u"Off=0"};
  CRawType record;
  record.data = {1};
  EXPECT_EQ(onOff.GetDisplayText(record), u"On");
  onOff.ParseValueText(u"On", &record);
  EXPECT_EQ(record.data, Bytes{1});
  // Options do not limit what can be entered: 7 matches no label and is stored as a plain number.
  onOff.ParseValueText(u"7", &record);
  EXPECT_EQ(record.data, Bytes{7});
  // Two bytes do not fit a one-byte type, so the record formats as empty text instead of showing
  // its first byte.
  record.data = {1, 2};
  EXPECT_EQ(onOff.FormatValueText(record), u"");
}

TEST(ItemType, DefaultsInNormalForm) {
  CItemType item;
  item.type = kByte;
  // Normal form is the default encoded and formatted again, which drops the leading zeros. Records
  // are matched by value, while the display text keeps the default as it was written.
  item.defaultText = u"007";
  EXPECT_EQ(item.NormalDefault(), u"7");
  CRawType seven;
  seven.data = {7};
  EXPECT_TRUE(item.IsDefaultRecord(seven));
  EXPECT_EQ(item.GetDefaultDisplayText(u"(default)"), u"007");
  item.defaultText.clear();
  EXPECT_EQ(item.GetDefaultDisplayText(u"(default)"), u"(default)");
  // With no default text there is still a record to dereference, but it holds no bytes.
  EXPECT_TRUE(item.MakeDefaultRecord()->data.empty());
}

struct ScopeCase {
  const char16_t* expression;
  std::vector<Text> scopes;
  bool holds;
};
class ScopeTable : public ::testing::TestWithParam<ScopeCase> {};
TEST_P(ScopeTable, Holds) {
  EXPECT_EQ(IsInScope(GetParam().expression, GetParam().scopes), GetParam().holds) << Narrow(GetParam().expression);
}
// A comma separates alternatives, while every part between semicolons must hold. Names match
// exactly, so "vt" does not match VT, and the space in "VT, HP" becomes part of the second name.
// An empty part at the end counts as true, which makes "VT," hold for HP, but one at the start
// needs an empty scope in the list. An empty expression or an empty scope list holds.
INSTANTIATE_TEST_SUITE_P(
    Scopes, ScopeTable,
    ::testing::Values(ScopeCase{u"VT,HP", {u"HP"}, true}, ScopeCase{u"GLOBAL;!WEB", {u"GLOBAL", u"WEB"}, false},
                      ScopeCase{u"GLOBAL;!WEB", {u"GLOBAL", u"VT"}, true}, ScopeCase{u"VT, HP", {u"HP"}, false},
                      ScopeCase{u"52|55&SSL", {u"55", u"SSL"}, true}, ScopeCase{u"52|55&SSL", {u"55"}, false},
                      ScopeCase{u"vt", {u"VT"}, false}, ScopeCase{u";VT", {u"VT"}, false},
                      ScopeCase{u";VT", {u"", u"VT"}, true}, ScopeCase{u"VT,", {u"HP"}, true},
                      ScopeCase{u"VT;", {u"VT"}, true}, ScopeCase{u"VT;", {u"HP"}, false},
                      ScopeCase{u"!!VT", {u"VT"}, true}, ScopeCase{u"anything", {}, true},
                      ScopeCase{u"", {u"VT"}, true}));

TEST(Translations, FirstTextWinsAndAbsentKeysComeEmpty) {
  TranslationTable table;
  table.Insert(u"Options", u"Options");
  // A second insert under the same key is ignored, not written over the first.
  table.Insert(u"Options", u"Other");
  EXPECT_EQ(table.Lookup(u"Options"), u"Options");
  EXPECT_EQ(table.Lookup(u"See"), u"");
  // Looking up an absent key adds it with an empty text, so a lookup can change what Entries
  // returns.
  EXPECT_EQ(table.Entries().count(u"See"), 1u);
}

}  // namespace
}  // namespace drovel

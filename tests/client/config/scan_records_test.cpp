// Scanning records: symbology options, per-type texts, wedge characters
// and item definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/config/scan_config.h"
#include "client/shell/startup.h"
#include "tests/client/config/config_test_support.h"
#include "tests/client/config/termcfg_writer.h"

namespace qx::test {
namespace {

// Feeds records to the configuration through Apply and item texts straight to the parser.
// Symbology(i) counts in the order of the AddSymbology calls, and items_ owns the list parsed
// last.
class ScanRecordsTest : public ConfigTest {
 protected:
  void AddSymbology(const char* name) {
    SymbologyTableRecord& table = config_->SymbologyTable;
    strcpy(table.entries[table.count].name, name);
    ++table.count;
  }
  const SymbologySettings& Symbology(int i) { return config_->SymbologyTable.entries[i]; }

  ScanItem* ParseItems(const std::string& text) {
    // Frees the previous list, so an item pointer from an earlier call is dead once this runs
    // again.
    Free_scan_item_list(&items_);
    Parse_scan_item_definitions(&items_, reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<int>(text.size()));
    return items_;
  }
  void TearDown() override {
    Free_scan_item_list(&items_);
    ConfigTest::TearDown();
  }

  ScanItem* items_ = nullptr;
};

int U16At(const ScanItem* item, int offset) {
  // The shift binds tighter than the or, giving low byte first: 2C 01 is 44 + 256 = 300.
  return item->actionData[offset] | item->actionData[offset + 1] << 8;
}

TEST_F(ScanRecordsTest, SymbologyRunEnablesAndSetsValues) {
  AddSymbology("UPC_A");
  AddSymbology("CODE_39");
  // The subcommand byte starts the run: 07 01 25 0A.
  Apply(1, 0x07, "\x01\x25\x0A");
  EXPECT_EQ(Symbology(1).enabled, 1);
  EXPECT_EQ(Symbology(1).firstValue, 10);
  EXPECT_EQ(Symbology(0).enabled, 0);
  Apply(1, 38, "\x07" "\x27\x01");
  EXPECT_EQ(Symbology(1).secondValue, 7);
  EXPECT_EQ(Symbology(1).option, 1);
}

TEST_F(ScanRecordsTest, CodeFiftyThreeDependsOnTheDeviceType) {
  AddSymbology("SUPPS");
  g_dwDeviceType = 0x0028006E;
  Apply(1, 53, "\x04");
  EXPECT_EQ(Symbology(0).option, 4);  // the SUPPS flag
  // Cleared so that a value left by the first Apply cannot pass for one written by the second.
  config_->SymbologyTable.entries[0].option = 0;
  g_dwDeviceType = 0x006E000A;
  Apply(1, 53, "\x04");
  EXPECT_EQ(Symbology(0).option, 0);  // a scanner parameter there
  EXPECT_NE(Log().find("Command 0x35 (53) out of scope"), std::string::npos) << Log();
}

TEST_F(ScanRecordsTest, OptionOfASymbologyTheTableLacksChangesNothing) {
  AddSymbology("EAN_8");
  // Subcommand 7 belongs to CODE_39, which is not in the table, so the EAN_8 entry must not be
  // changed in its place.
  Apply(1, 7, "\x01");
  EXPECT_EQ(Symbology(0).enabled, 0);
  EXPECT_EQ(Set_symbology_option(config_, 54, reinterpret_cast<const BYTE*>("\x01")), 0);
}

TEST_F(ScanRecordsTest, RunWithAMissingValueEnds) {
  AddSymbology("CODE_39");
  Apply(1, 7, "");
  EXPECT_EQ(Symbology(0).enabled, 0);
}

TEST_F(ScanRecordsTest, PerTypeTextsWithTheirLengths) {
  Apply(3, 0, "*39");
  Apply(3, 1, "!");
  // 25 characters are cut to 19. Subcommand 107 lands on type 56, while 0 and 1 both belong to
  // type 7, one as prefix and one as suffix.
  Apply(3, 107, std::string(25, 'c'));
  EXPECT_STREQ(config_->ScanTypePrefixText[7], "*39");
  EXPECT_EQ(config_->ScanTypePrefixLength[7], 3);
  EXPECT_STREQ(config_->ScanTypeSuffixText[7], "!");
  EXPECT_EQ(config_->ScanTypeSuffixLength[56], 19);
  EXPECT_EQ(Apply(3, 108, "x"), 0);
  Apply(3, 151, "\x04");
  EXPECT_EQ(config_->ScanTypeStripEnd[13], 4);  // PDF417
  EXPECT_STREQ(Scan_type_name(13), "PDF417");
  EXPECT_EQ(Scan_type_name(57), nullptr);
}

TEST_F(ScanRecordsTest, AdditionalParametersSetTheWedgeCharacters) {
  Apply(10, 36, std::string("\x02\x25\x03", 3));
  EXPECT_EQ(config_->hid_scan_identifier_start, 2);
  EXPECT_EQ(config_->hid_scan_identifier_end, 3);
  // A 32-bit pair and a text command before them keep the run in step.
  Apply(10, 8, std::string("\x01\x00\x00\x00", 4) + std::string("\x20name\0\x24\x07", 8));
  EXPECT_EQ(config_->hid_scan_identifier_start, 7);
}

TEST_F(ScanRecordsTest, ItemDefinitionFields) {
  // The parser sees \41, a backslash and two hex digits, which becomes the single byte 0x41, "A".
  ScanItem* item = ParseItems("A(2-5){3,ABC}[P\\41]");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, 0);
  EXPECT_EQ(item->row, 2);
  EXPECT_EQ(item->column, 5);
  EXPECT_EQ(item->count, 3);
  EXPECT_STREQ(item->matchText, "ABC");
  EXPECT_EQ(item->action, 'P');
  EXPECT_STREQ(reinterpret_cast<const char*>(item->actionData), "A");
  EXPECT_EQ(item->next, nullptr);
}

TEST_F(ScanRecordsTest, ItemTypesNegationAndRowAsColumn) {
  // Types number A to Z from 0, a to z from 26 and the digits from 52, so z is 51 and 5 is 57;
  // another character gives 255. A lone number fills both row and column.
  ScanItem* item = ParseItems("z(!7)[Rab]");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, 51);
  EXPECT_EQ(item->negate, 1);
  EXPECT_EQ(item->row, 7);
  EXPECT_EQ(item->column, 7);
  EXPECT_EQ(ParseItems("5(1)[Ax]")->type, 57);
  EXPECT_EQ(ParseItems("#(1)[Ax]")->type, 255);
}

TEST_F(ScanRecordsTest, ActionDataLayouts) {
  ScanItem* c = ParseItems("A(1)[Ctext;12;34]");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(c->actionData), "text");
  // The first number is stored less one, 12 as 11, while the second is kept as written.
  EXPECT_EQ(U16At(c, 41), 11);
  EXPECT_EQ(U16At(c, 43), 34);

  ScanItem* i = ParseItems("A(1)[i300bhello]");
  ASSERT_NE(i, nullptr);
  // Action and option letters are stored in upper case even when written in lower case.
  EXPECT_EQ(i->action, 'I');
  EXPECT_EQ(U16At(i, 0), 300);
  EXPECT_EQ(i->actionData[2], 'B');
  EXPECT_STREQ(reinterpret_cast<const char*>(i->actionData + 3), "hello");

  ScanItem* s = ParseItems("A(1)[S12x5]");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(U16At(s, 0), 12);
  EXPECT_EQ(s->actionData[2], 'X');
  EXPECT_EQ(U16At(s, 3), 5);
  // With a letter instead of a digit after S there is no leading number, and its two bytes stay
  // zero.
  EXPECT_EQ(U16At(ParseItems("A(1)[SL9]"), 0), 0);

  ScanItem* x = ParseItems("A(1)[Xone;two]");
  ASSERT_NE(x, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(x->actionData), "one");
  EXPECT_STREQ(reinterpret_cast<const char*>(x->actionData + kScanItemXSecondText), "two");
}

TEST_F(ScanRecordsTest, InvalidItemsAreDropped) {
  const std::string invalid[] = {
      "A(1)[Zdata]",           // unknown action
      "A(1)[P\\q]",            // bad escape
      "A(1)[P]",               // no data
      "A(1)[R1]",              // R needs two bytes
      "A(1)[I1a]",             // I needs three bytes... and a letter after the number
      "A(1)[S1]",              // S beginning with a digit needs three
      "A(1)[X;b]",             // X needs ";" after its first character
      "A1)[Px]",               // no "("
      "A(1[Px]",               // no ")"
      "A(1)Px]",               // no "["
      "A(300)[Px]",            // row beyond a byte
      "A(1)[P" + std::string(61, 'x') + "]",  // P of more than 60 bytes
  };
  // Each text holds a single item, so a rejected item shows as an empty list; the trace names the
  // text that failed.
  for (const std::string& text : invalid) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseItems(text), nullptr);
  }
}

TEST_F(ScanRecordsTest, SeveralItemsEndUpInReverseOrder) {
  // Each item is put at the head of the list, so B comes before A. D is well formed but follows
  // the invalid C and is never reached.
  ScanItem* item = ParseItems("A(1)[Pa]B(2)[Pb]C(3)[Zc]D(4)[Pd]");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, 1);
  ASSERT_NE(item->next, nullptr);
  EXPECT_EQ(item->next->type, 0);
  EXPECT_EQ(item->next->next, nullptr);  // the invalid third item ended the parse
}

TEST_F(ScanRecordsTest, ParsingStopsWithoutALetterAfterTheBracket) {
  // The space after the bracket ends the parse, so B is left out while the item already read is
  // kept.
  ScanItem* item = ParseItems("A(1)[Pa] B(2)[Pb]");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->next, nullptr);
}

TEST_F(ScanRecordsTest, ItemListsOfTheThreeSources) {
  // Each source gets its own letter, so an item landing in the wrong list would show by its type.
  Apply(0, 128, "A(1)[Pa]");
  Apply(6, 16, "B(1)[Pb]");
  Apply(9, 2, "C(1)[Pc]");
  ASSERT_NE(config_->ScanItemList, nullptr);
  ASSERT_NE(config_->RfidItemList, nullptr);
  ASSERT_NE(config_->MsrItemList, nullptr);
  EXPECT_EQ(config_->ScanItemList->type, 0);
  EXPECT_EQ(config_->RfidItemList->type, 1);
  EXPECT_EQ(config_->MsrItemList->type, 2);
}

TEST_F(ScanRecordsTest, UnescapeKeepsBackslashesAndBytes) {
  char text[] = "a\\\\b\\7Ec";
  int length = static_cast<int>(strlen(text));
  // The text shrinks in place and length is updated with it: 8 characters become 5, as the doubled
  // backslash yields one and \7E yields "~".
  ASSERT_EQ(Unescape_item_text(text, &length), 1);
  EXPECT_EQ(std::string(text, length), "a\\b~c");
  char cut[] = "ab\\4";
  // One hex digit is missing after the backslash, so the call reports failure.
  length = 4;
  EXPECT_EQ(Unescape_item_text(cut, &length), 0);
}

}  // namespace
}  // namespace qx::test

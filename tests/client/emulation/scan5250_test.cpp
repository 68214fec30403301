// Scans into a 5250 screen: the per-field settings the host writes around
// its fields, the field a scan picks, strip rules, prefixes and suffixes,
// tab pieces, the overflow modes, key suffixes, appending fields, the
// Input Device ID field and the accessors scripts use.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "client/config/scan_config.h"
#include "client/emulation/field_scan_ids.h"
#include "client/emulation/scan5250_entry.h"
#include "client/net/com_data.h"
#include "client/net/rf_wait.h"
#include "client/runtime/key_queue.h"
#include "client/shell/message_line_state.h"
#include "tests/client/emulation/form5250_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

constexpr int kUpcE0 = 0;
constexpr int kEan13 = 5;
constexpr int kCode39 = 7;

class Scan5250 : public Form5250Test {
 protected:
  void SetUp() override {
    Form5250Test::SetUp();
    g_nActiveSession = 0;
    Simulate_rf_out_of_range(0);
    g_pSettings->FieldDataIdsEnabled = 1;
    g_pSettings->ScanFieldSetting25 = 1;
    Reset_key_queue();
    Reset_message_line_state();
    // The scanner's sound waits 500 ms after a scan: time moves on meanwhile.
    ticking_ = true;
    ticker_ = std::thread([this] {
      while (ticking_) {
        qx::time::AdvanceManualClock(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }

  void TearDown() override {
    ticking_ = false;
    ticker_.join();
    Clear_5250_field_ids();
    Clear_5250_field_scan_prefixes();
    Set_com_data_field(-1, 0);
    Form5250Test::TearDown();
  }

  // Text the host writes so that it ends just before the attribute of the
  // field whose first data position is (row, column).
  Bytes Before(int row, int column, const std::string& text) {
    return Cat({Sba(row, column - 1 - static_cast<int>(text.size())), E(text)});
  }

  // A screen and the settings read from it, as after a display update.
  void Screen(const std::vector<FieldSpec>& fields, const Bytes& more = {}) {
    Form(fields, more);
    Refresh_5250_field_ids(0);
  }

  void Scan(const std::string& text, int type) {
    Process_5250_scan_data(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()), type);
  }

  std::atomic<bool> ticking_{false};
  std::thread ticker_;

  static bool Shown(const char* text) {
    for (int i = 0; i < g_MessageLines.count && i < kMessageLineMax; ++i)
      if (strstr(g_MessageLines.lines[i], text)) return true;
    return false;
  }
};

// Field 0 on row 5, field 1 on row 7 with the settings before it; the
// cursor on field 0.
struct PickCase {
  const char* settings;
  const char* scan;
  int type;
  const char* field0;
  const char* field1;
};

TEST_F(Scan5250, SettingsBeforeAFieldPickItForTheScansTheyName) {
  const PickCase cases[] = {
      {"12|34|\\B", "12ABC", kEan13, "......", "ABC..."},    // Data ID, or
      {"12|34|\\B", "34XY", kEan13, "......", "XY...."},
      {"12|34|\\B", "99ZZ", kUpcE0, "......", "99ZZ.."},     // the symbology alone
      {"12|34|\\B", "99ZZ", kEan13, "99ZZ..", "......"},     // neither: the current field
      {"12\\B", "12AB", kUpcE0, "......", "AB...."},         // both
      {"12\\B", "12AB", kEan13, "12AB..", "......"},
      {"12\\B", "99AB", kUpcE0, "99AB..", "......"},
      {"\\B", "AB", kUpcE0, "......", "AB...."},             // by symbology only
      {"\\A", "AB", kEan13, "......", "AB...."},             // any symbology
      {"7", "7001", kCode39, "......", "001..."},            // by Data ID only
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + " / " + c.scan);
    Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}}, Before(7, 20, std::string("(") + c.settings + ")"));
    Scan(c.scan, c.type);
    EXPECT_EQ(Field(0), c.field0);
    EXPECT_EQ(Field(1), c.field1);
    // A field the settings chose gives the cursor back where it was.
    if (c.field1[0] != '.') {
      EXPECT_EQ(Cursor(), std::make_pair(5, 20));
    }
  }
}

TEST_F(Scan5250, SettingsAfterAFieldCountAndAreIgnoredWhileOff) {
  // After the field's ending attribute: its first position + length + 1.
  Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}}, Cat({Sba(7, 27), E("(55)")}));
  Scan("55AB", kEan13);
  EXPECT_EQ(Field(1), "AB....");

  g_pSettings->FieldDataIdsEnabled = 0;
  Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}}, Before(7, 20, "(55)"));
  Scan("55AB", kEan13);
  EXPECT_EQ(Field(0), "55AB..");
  EXPECT_EQ(Get_5250_field_data_id_count(0, 1), -1);
}

TEST_F(Scan5250, StripRulesTakeCharactersOfTheirSymbology) {
  struct Case {
    const char* settings;
    const char* scan;
    int type;
    const char* field;  // null: the whole scan was stripped
  } cases[] = {
      {"\\-2A", "ABCD", kEan13, "AB...."},
      {"\\-2A", "AB", kEan13, nullptr},
      {"\\+1B\\-1B", "XABCY", kUpcE0, "ABC..."},
      {"\\+1B", "XABC", kEan13, "XABC.."},  // another symbology keeps it all
      {"\\+12A", "123456789012345", kEan13, "345..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Reset_message_line_state();
    Screen({{5, 20, kFfw, 6, ""}}, Before(5, 20, std::string("(") + c.settings + ")"));
    Scan(c.scan, c.type);
    if (c.field) {
      EXPECT_EQ(Field(0), c.field);
    } else {
      EXPECT_EQ(Field(0), "......");
      EXPECT_TRUE(Shown("ENTIRE SCAN STRIPPED"));
      EXPECT_EQ(Error_beep_count(), 1);
    }
  }
}

TEST_F(Scan5250, ATabEndsAPieceAndTheRestGoesToTheNextField) {
  Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}});
  Scan("AB\tCD", kEan13);
  EXPECT_EQ(Field(0), "AB....");
  EXPECT_EQ(Field(1), "CD....");
}

TEST_F(Scan5250, APieceLongerThanItsFieldGoesByTheOverflowMode) {
  struct Case {
    int mode;
    bool oneField;
    const char* field0;
    const char* field1;
    int message;
  } cases[] = {
      {0, false, "....", "....", 4},   // refused
      {1, false, "ABCD", "....", 2},   // cut, and the notice
      {2, false, "ABCD", "EF..", -1},  // continued
      {2, true, "ABCD", nullptr, -1},  // cut on a screen of one field
  };
  g_pSettings->ScanFieldSetting209 = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    g_pSettings->ScanFieldSetting25 = static_cast<BYTE>(c.mode);
    if (c.oneField) Screen({{5, 20, kFfw, 4, ""}});
    else Screen({{5, 20, kFfw, 4, ""}, {7, 20, kFfw, 4, ""}});
    Scan("ABCDEF", kEan13);
    EXPECT_EQ(Field(0), c.field0);
    if (c.field1) {
      EXPECT_EQ(Field(1), c.field1);
    }
    EXPECT_EQ(Last_message_number(), c.message);
  }
}

TEST_F(Scan5250, PiecesMustSuitTheFieldsCharacterRules) {
  struct Case {
    WORD shift;
    const char* scan;
    int message;
  } cases[] = {
      {0x0500, "12a", 8}, {0x0500, "123", -1}, {0x0100, "AB1", 6},
      {0x0300, "1+2", -1}, {0x0300, "1X", 7},  {0x0700, "1-", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    Screen({{5, 20, static_cast<WORD>(kFfw | c.shift), 6, ""}});
    Scan(c.scan, kEan13);
    EXPECT_EQ(Last_message_number(), c.message);
    if (c.message > 0) {
      EXPECT_EQ(Field(0), "......");
    }
  }
}

TEST_F(Scan5250, ConfiguredTextsSurroundTheScanInABufferOfItsOwn) {
  // The longest texts on both sides and a field long enough for all.
  std::strcpy(g_pSettings->ScanTypePrefixText[kCode39], "<<<<<<<<<<<<<<<<<<<");
  g_pSettings->ScanTypePrefixLength[kCode39] = 19;
  std::strcpy(g_pSettings->ScanTypeSuffixText[kCode39], ">>>>>>>>>>>>>>>>>>>");
  g_pSettings->ScanTypeSuffixLength[kCode39] = 19;
  g_pSettings->ScanPrefixEnabled = 1;
  std::strcpy(g_pSettings->ScanPrefixText, "G:");
  g_pSettings->ScanPrefixTextLength = 2;
  std::strcpy(g_pSettings->ScanStripText, "]C");
  g_pSettings->ScanStripTextLength = 2;
  Screen({{5, 2, kFfw, 60, ""}});
  Scan("]CAB", kCode39);
  EXPECT_EQ(Field(0), "G:" + std::string(19, '<') + "AB" + std::string(19, '>') + std::string(18, '.'));

  // Magnetic stripe data goes in as it is.
  Screen({{5, 2, kFfw, 60, ""}});
  Scan("]CAB", 100);
  EXPECT_EQ(Field(0), "]CAB" + std::string(56, '.'));
}

TEST_F(Scan5250, HandlersThatLengthenTheScanReachTheFieldWhole) {
  const std::string items = "A(0-0)[A-TAIL]A(0-0)[PHEAD-]";
  ASSERT_GT(Parse_scan_item_definitions(&g_pSettings->ScanItemList, reinterpret_cast<const BYTE*>(items.data()),
                                        static_cast<int>(items.size())),
            0);
  Screen({{5, 2, kFfw, 30, ""}});
  Scan("AB", kCode39);
  EXPECT_EQ(Field(0), "HEAD-AB-TAIL" + std::string(18, '.'));

  // Card data passes the handlers unchanged.
  Screen({{5, 2, kFfw, 30, ""}});
  Scan("AB", 100);
  EXPECT_EQ(Field(0), "AB" + std::string(28, '.'));
  Free_scan_item_list(&g_pSettings->ScanItemList);
}

TEST_F(Scan5250, AKeyAfterTheCommandCharacterIsPressedAfterTheScan) {
  struct Case {
    std::string scan;
    BYTE aid;
  } cases[] = {{"AB\x1b" "0", 0xF1}, {"AB\n", 0xF1}, {"AB\x1b" "C", 0x33}};
  for (const Case& c : cases) {
    Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}});
    Scan(c.scan, kEan13);
    EXPECT_EQ(Field(0), "AB....");
    const Bytes reply = LastReplyData();
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply[2], c.aid);
  }
}

TEST_F(Scan5250, AutoEnterSendsAfterTheScan) {
  g_pSettings->auto_enter_5250 = 1;
  Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}});
  Scan("AB", kEan13);
  const Bytes reply = LastReplyData();
  ASSERT_GE(reply.size(), 3u);
  EXPECT_EQ(reply[2], 0xF1);

  // Setting 2 only from the last field.
  g_pSettings->auto_enter_5250 = 2;
  Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}});
  Scan("AB", kEan13);
  EXPECT_TRUE(Records().empty());
  g_pSettings->auto_enter_5250 = 0;
}

TEST_F(Scan5250, AppendingFieldsTakeScansAtTheCursorUntilFull) {
  Screen({{5, 20, kFfw, 4, ""}, {7, 20, kFfw, 4, ""}}, Before(5, 20, "(\\&)"));
  Scan("AB", kEan13);
  EXPECT_EQ(Cursor(), std::make_pair(5, 22));  // the cursor stays after the piece
  Scan("CD", kEan13);
  EXPECT_EQ(Field(0), "ABCD");
  EXPECT_EQ(Get_5250_field_append_scan(0, 0), 1);

  // With the cursor on its sign position a signed numeric field is full.
  Screen({{5, 20, static_cast<WORD>(kFfw | 0x0700), 5, ""}}, Before(5, 20, "(\\&)"));
  Type("1234");
  Scan("5", kEan13);
  EXPECT_EQ(Last_message_number(), 11);
  EXPECT_EQ(Field(0), "1234.");
}

TEST_F(Scan5250, MarkersSetTheComDataFieldAndTheFieldsOwnPrefix) {
  Screen({{5, 20, kFfw, 8, ""}, {7, 20, kFfw, 8, ""}}, Before(7, 20, "(\\@\\*P-\\B)"));
  EXPECT_EQ(Get_5250_com_data_field(0), 1);
  char prefix[8];
  EXPECT_EQ(Get_5250_field_scan_prefix(0, 1, prefix, sizeof prefix), 2);
  EXPECT_STREQ(prefix, "P-");
  Scan("XY", kUpcE0);
  EXPECT_EQ(Field(1), "P-XY....");
  // A new screen forgets them.
  Screen({{5, 20, kFfw, 8, ""}, {7, 20, kFfw, 8, ""}});
  EXPECT_EQ(Get_5250_com_data_field(0), -1);
  EXPECT_EQ(Get_5250_field_scan_prefix(0, 1, prefix, sizeof prefix), 0);
}

TEST_F(Scan5250, ACode39ScanWritesItsCodeIntoTheInputDeviceIdFieldBefore) {
  g_pSettings->input_device_id_fields = 1;
  Screen({{5, 20, static_cast<WORD>(kFfw | kFfwModified), 2, "*K"}, {7, 20, kFfw, 6, ""}}, {0x13, 7, 20});
  Scan("AB", kCode39);
  EXPECT_EQ(Field(1), "AB....");
  EXPECT_EQ(Field(0), "01");
  g_pSettings->input_device_id_fields = 0;
}

TEST_F(Scan5250, AnInhibitedKeyboardTakesOnlyAResetFromAScan) {
  // An error shown on the error line waits for Reset.
  Screen({{5, 20, kFfw, 6, ""}});
  S()->error_state = 1;
  Scan("12", kEan13);
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(Field(0), "......");
  Scan("12\x0c" "34", kEan13);  // Reset, and the scan up to the form feed
  EXPECT_EQ(S()->error_state, 0);
  EXPECT_EQ(Field(0), "12....");

  // While the host holds the keyboard Reset does not help.
  Screen({{5, 20, kFfw, 6, ""}});
  Key(kKey5250Enter);
  sent_.clear();
  Scan("\x1b" "2" "AB", kEan13);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(Field(0), "......");
}

TEST_F(Scan5250, ScriptsReadAndChangeTheSettings) {
  Screen({{5, 20, kFfw, 6, ""}, {7, 20, kFfw, 6, ""}, {9, 20, kFfw, 6, ""}},
         Cat({Before(5, 20, "(12|34|\\B\\N)"), Before(7, 20, "(|\\G)")}));
  char text[32];
  struct Expect {
    int index, ids, symbologies, andOr;
  } expects[] = {{0, 2, 2, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}};
  for (const Expect& e : expects) {
    EXPECT_EQ(Get_5250_field_data_id_count(0, e.index), e.ids) << e.index;
    EXPECT_EQ(Get_5250_field_symbology_count(0, e.index), e.symbologies) << e.index;
    EXPECT_EQ(Get_5250_field_id_and_or(0, e.index), e.andOr) << e.index;
  }
  EXPECT_EQ(Get_5250_field_data_id(0, 0, 1, text, sizeof text), 2);
  EXPECT_STREQ(text, "34");
  EXPECT_EQ(Get_5250_field_data_id(0, 0, 2, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  Get_5250_field_symbology_id(0, 0, 0, text, sizeof text);
  EXPECT_STREQ(text, "UPCE0");
  Get_5250_field_symbology_id(0, 0, 1, text, sizeof text);
  EXPECT_STREQ(text, "CODE 128");  // N: type 12, identifier "<"
  Get_5250_field_symbology_id(0, 1, 0, text, sizeof text);
  EXPECT_STREQ(text, "EAN13");
  Get_5250_field_symbology_id(0, 2, 0, text, sizeof text);
  EXPECT_STREQ(text, "ANY");

  // Field 2 gets a Data ID, then a symbology joined by or; a scan finds it.
  EXPECT_EQ(Set_5250_field_data_id(0, 2, "77"), 1);
  EXPECT_EQ(Set_5250_field_data_id(0, 2, "77"), 1);  // already there
  EXPECT_EQ(Set_5250_field_symbology_id(0, 2, "code 39", 0), 1);
  EXPECT_EQ(Get_5250_field_id_and_or(0, 2), 0);
  EXPECT_EQ(Get_5250_field_data_id_count(0, 2), 1);
  Get_5250_field_symbology_id(0, 2, 0, text, sizeof text);
  EXPECT_STREQ(text, "CODE 39");
  Scan("QQ", kCode39);
  EXPECT_EQ(Field(2), "QQ....");

  // "ANY" takes the symbology part off; an empty Data ID then clears it.
  EXPECT_EQ(Set_5250_field_symbology_id(0, 2, "ANY", 1), 1);
  EXPECT_EQ(Get_5250_field_symbology_count(0, 2), 0);
  EXPECT_EQ(Set_5250_field_data_id(0, 2, ""), 1);
  EXPECT_EQ(Get_5250_field_data_id_count(0, 2), 0);
  EXPECT_EQ(Set_5250_field_symbology_id(0, 2, "NO SUCH NAME", 1), 0);

  // A Data ID in front of a symbology-only text.
  EXPECT_EQ(Set_5250_field_data_id(0, 1, "9"), 1);
  EXPECT_EQ(Get_5250_field_id_and_or(0, 1), 0);  // "9|\e"
  EXPECT_EQ(Get_5250_field_data_id_count(0, 1), 1);

  // Refused outside the fields and while the settings are off.
  EXPECT_EQ(Get_5250_field_data_id_count(0, 3), -1);
  EXPECT_EQ(Set_5250_field_append_scan(0, -1, 1), 0);
  EXPECT_EQ(Get_5250_field_id_and_or(0, 99), 1);
  g_pSettings->FieldDataIdsEnabled = 0;
  EXPECT_EQ(Get_5250_field_symbology_count(0, 0), -1);
  EXPECT_EQ(Set_5250_field_scan_prefix(0, 0, "x"), 0);
}

TEST_F(Scan5250, LettersAndTypesBothWays) {
  struct Case {
    char letter;
    int type;
  } cases[] = {{'B', 0}, {'Z', 24}, {'a', 25}, {'z', 50}, {'0', 51}, {'4', 55}, {'5', 56}, {'7', 58}, {'8', 102}};
  for (const Case& c : cases) {
    EXPECT_EQ(Barcode_type_of_letter(c.letter), c.type) << c.letter;
    EXPECT_EQ(Symbology_letter_of_type(c.type), c.letter) << c.type;
  }
  EXPECT_EQ(Barcode_type_of_letter('A'), -1);
  EXPECT_EQ(Barcode_type_of_letter('9'), -2);
  EXPECT_EQ(Symbology_letter_of_type(59), 0);
  EXPECT_EQ(Symbology_letter_of_type(90), 0);
}

TEST_F(Scan5250, SettingsTextsStayInsideThePlaneAndThePool) {
  // A ")" before the plane's first field with no "(" before the plane's
  // start, and a "(" after the last field with no ")" before its end.
  Screen({{1, 5, kFfw, 4, ""}, {24, 72, kFfw, 4, ""}}, Cat({Sba(1, 1), E("AB)"), Sba(24, 77), E("(ABC")}));
  EXPECT_EQ(Get_5250_field_data_id_count(0, 0), 0);
  EXPECT_EQ(Get_5250_field_data_id_count(0, 1), 0);

  // Texts that together pass 500 bytes: the last ones are not kept.
  std::vector<FieldSpec> fields;
  Bytes texts;
  for (int row = 1; row <= 12; ++row) {
    fields.push_back({row * 2, 70, kFfw, 4, ""});
    texts = Cat({texts, Before(row * 2, 70, "(" + std::string(60, static_cast<char>('A' + row)) + ")")});
  }
  Screen(fields, texts);
  EXPECT_EQ(Get_5250_field_data_id_count(0, 0), 1);
  EXPECT_EQ(Get_5250_field_data_id_count(0, 7), 1);   // 8 x 61 bytes fit
  EXPECT_EQ(Get_5250_field_data_id_count(0, 8), 0);   // the ninth does not
}

}  // namespace
}  // namespace qx::test

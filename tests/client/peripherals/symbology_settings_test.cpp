// The symbology settings against the test scanner library: the table
// filled from the scanner, the save rules, the defaults, and the scanner
// commands of the configuration streams with their bounds.
#include <gtest/gtest.h>

#include "client/peripherals/symbology_settings.h"
#include "client/shell/static_objects.h"
#include "platform/ui/messagebox.h"
#include "tests/client/peripherals/scanner_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// The table in config_ is checked against a scripted scanner whose answers and recorded calls live
// in control_. Get_symbology_info fills the table from the scanner, Save_symbology_info writes it
// back, Restore_symbology_defaults resets it, and two Update functions change it from command
// bytes. The function given to Load sets the scanner's answers before they are first asked for.
// TakeCalls empties the record, so tests call it beforehand to drop earlier calls.
class SymbologySettingsTest : public ScannerFixture {
 protected:
  // A missing code fails the test but does not stop it: the caller gets a shared spare entry, so
  // that reading or writing through the reference stays valid.
  SymbologySettings& Entry(int code) {
    SymbologySettings* entry = Find_symbology_settings(config_, code);
    EXPECT_NE(entry, nullptr) << code;
    static SymbologySettings none;
    return entry ? *entry : none;
  }
  // This replaces the whole table. Codes must have a known name, because the lookup result is
  // copied unchecked. Each entry is blanked first and the copy leaves out the last byte, so a long
  // name still ends in a zero.
  void Table(std::initializer_list<BYTE> codes) {
    config_->SymbologyTable.count = 0;
    for (BYTE code : codes) {
      SymbologySettings& entry = config_->SymbologyTable.entries[config_->SymbologyTable.count++];
      entry = SymbologySettings{};
      entry.code = code;
      strncpy(entry.name, Find_symbology_name(code), sizeof entry.name - 1);
    }
  }
};

TEST_F(SymbologySettingsTest, TheTableHoldsAtMost58KnownCodesAndOneSupplementalsEntry) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) {
    c.postEvents = false;
    // Every known code (244 among them) and unknown ones up to 72.
    for (int code = 0; code < 256; ++code)
      if (Find_symbology_name(code)) c.supported.push_back(static_cast<BYTE>(code));
    // Unknown codes fill the list up to 72, so the test shows them being dropped: only the 58 with
    // a name reach the table.
    for (int code = 1; c.supported.size() < 72; ++code)
      if (!Find_symbology_name(code)) c.supported.push_back(static_cast<BYTE>(code));
    c.enabled = {55, 60};
    c.supportedCountOverride = 500;  // a count above 72 is cut
    c.globalParameters[3] = 7;
  }));
  Get_symbology_info(config_);
  const SymbologyTableRecord& table = config_->SymbologyTable;
  EXPECT_EQ(table.count, 58u);
  int supplementals = 0;
  for (DWORD i = 0; i < table.count; ++i) {
    EXPECT_NE(Find_symbology_name(table.entries[i].code), nullptr);
    supplementals += table.entries[i].code == 244;
  }
  EXPECT_EQ(supplementals, 1);
  EXPECT_TRUE(Entry(55).enabled);
  EXPECT_FALSE(Entry(48).enabled);
  EXPECT_EQ(config_->Scanner.parameters[3], 7);
  EXPECT_EQ(config_->Scanner.focusMode, 3);

  // Without 244 among the supported codes a disabled entry is appended.
  control_->supported = {48, 55};
  // With -1 the library reports the real size again. The table is rebuilt, not extended: two
  // supported codes and the appended 244 make 3, seen through the same reference.
  control_->supportedCountOverride = -1;
  Get_symbology_info(config_);
  EXPECT_EQ(table.count, 3u);
  EXPECT_EQ(table.entries[2].code, 244);
  EXPECT_FALSE(table.entries[2].enabled);
}

TEST_F(SymbologySettingsTest, AFailedDecoderListEndsScannerSupport) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) {
    c.postEvents = false;
    c.failEnabled = true;
    // The message shows the error in hexadecimal, so 0x42 appears as 42 and not as 66.
    c.lastError = 0x42;
  }));
  Get_symbology_info(config_);
  EXPECT_EQ(g_pScannerExtension, nullptr);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Error 42 getting enabled decoders.  Scanner support has been disabled.");
  EXPECT_EQ(boxes[0].caption, u"Scanner Error");
}

TEST_F(SymbologySettingsTest, SaveRules) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) { c.postEvents = false; }));
  Table({48, 51, 55, 63, 66, 60, 244});
  for (DWORD i = 0; i < config_->SymbologyTable.count; ++i) {
    SymbologySettings& entry = config_->SymbologyTable.entries[i];
    // Every field gets a value of its own, so each number written shows where it came from: slot n
    // holds 10 + n, the option 9, and slots 8 and 9 hold 81 and 82.
    entry.enabled = 1;
    entry.option = 9;
    entry.firstValue = 81;
    entry.secondValue = 82;
    for (int slot = 0; slot < 8; ++slot) entry.slots[slot] = 10 + slot;
  }
  Entry(55).enabled = 0;  // CODE_39 off: TRIOPTIC_39 is left out altogether
  config_->Scanner.parameters[39] = 5;
  config_->Scanner.inactivityTimeout = 30;
  Save_symbology_info(config_);

  ASSERT_EQ(control_->enabledWritten.size(), 1u);
  const DecoderList& list = control_->enabledWritten[0];
  // The list keeps the table's order. 55 is missing because it is disabled, 66 because it depends
  // on 55, and 244 although it is enabled: its state travels only in its parameters.
  EXPECT_EQ(Bytes(list.codes, list.codes + list.count), (Bytes{48, 51, 63, 60}));
  std::vector<int> written;
  for (const auto& entry : control_->parametersWritten) written.push_back(entry.first);
  EXPECT_EQ(written, (std::vector<int>{48, 51, 60, 244}));  // 63 is never written
  const auto& p48 = control_->parametersWritten[48];
  // The scanner's record begins with slots 8 and 9, and slot n follows at index 2 + n. For 48 the
  // option 9 therefore replaces the 12 of slot 2, at index 4.
  EXPECT_EQ(p48.values[0], 81);      // slot 8
  EXPECT_EQ(p48.values[2 + 2], 9);   // slot 2 takes the option byte
  EXPECT_EQ(control_->parametersWritten[51].values[2 + 1], 9);  // slot 1
  const auto& p244 = control_->parametersWritten[244];
  EXPECT_EQ(p244.values[0], 0);  // slots 8 and 9 go as 0
  EXPECT_EQ(p244.values[1], 0);
  EXPECT_EQ(p244.values[2 + 1], 81);  // slot 8 moved into slot 1
  EXPECT_EQ(p244.values[2 + 2], 82);
  EXPECT_EQ(p244.values[2 + 3], 9);
  EXPECT_EQ(control_->globalParameters[39], 5);
  const auto calls = control_->TakeCalls();
  EXPECT_EQ(calls.back(), "SetInactivityTimeout(30)");

  // A disabled 244 is written with slots 1 to 4 cleared; nothing at all
  // while the configuration leaves the scanner alone.
  Entry(244).enabled = 0;
  control_->parametersWritten.clear();
  Save_symbology_info(config_);
  for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(control_->parametersWritten[244].values[2 + slot], 0);
  config_->Scanner.bLeaveScannerSettings = 1;
  control_->TakeCalls();
  Save_symbology_info(config_);
  Restore_symbology_defaults(config_);
  EXPECT_TRUE(control_->TakeCalls().empty());
}

TEST_F(SymbologySettingsTest, SeveralScannersSavedOthersFirstCurrentLast) {
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    c.scannerCount = 3;
    c.switchingIndex = 1;
    c.postEvents = false;
  }));
  Table({55});
  control_->TakeCalls();
  Save_symbology_info(config_);
  std::vector<std::string> order;
  for (const std::string& call : control_->TakeCalls())
    if (call.rfind("SetEnabledDecodersForScanner", 0) == 0) order.push_back(call);
  // The scanner in use has index 1, so 0 and 2 are written first. Ending with 1 leaves the same
  // scanner current as before the save.
  EXPECT_EQ(order, (std::vector<std::string>{"SetEnabledDecodersForScanner(0)",
                                             "SetEnabledDecodersForScanner(2)",
                                             "SetEnabledDecodersForScanner(1)"}));
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 1);
}

struct DefaultCase {
  BYTE code;
  BYTE enabled;
  BYTE option;
  std::vector<int32_t> slots;  // 0 to 7
};

TEST_F(SymbologySettingsTest, DefaultsTable) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) {
    c.postEvents = false;
    c.supported = {48, 54, 58, 60, 63, 161, 244};
    c.enabled = {63};
    for (BYTE code : c.supported) {
      DecoderParameters scanner = {};
      // Slot n sits at index 2 + n, so a scanner value shows up as 72 + n. In the cases below, 77
      // in slot 5 was kept from the scanner, while 0 or 1 there is a fixed default.
      for (int i = 0; i < 10; ++i) scanner.values[i] = 70 + i;  // the scanner's own values
      c.decoderParameters[code] = scanner;
    }
  }));
  Table({48, 54, 58, 60, 63, 161, 244});
  // Code 63 has no default row, so this option must survive the reset. The two parameters after it
  // start away from their defaults, 0 and 1, to make the change visible.
  Entry(63).option = 4;
  config_->Scanner.parameters[42] = 9;
  config_->Scanner.parameters[45] = 0;
  Restore_symbology_defaults(config_);
  const DefaultCase cases[] = {
      {48, 1, 0, {0, 0, 0, 1, 1, 77, 78, 79}},
      {54, 0, 0, {0, 0, 0, 0, 0, 0, 78, 79}},
      {58, 1, 1, {0, 1, 0, 3, 76, 77, 78, 79}},
      {60, 1, 0, {0, 1, 1, 1, 0, 1, 0, 0}},
      {63, 1, 4, {72, 73, 74, 75, 76, 77, 78, 79}},  // no row: the scanner's
      {161, 0, 0, {1, 1, 1, 1, 1, 1, 78, 79}},
      {244, 0, 0, {0, 0, 0, 75, 5, 0, 78, 79}},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.code);
    const SymbologySettings& entry = Entry(c.code);
    EXPECT_EQ(entry.enabled, c.enabled);
    EXPECT_EQ(entry.option, c.option);
    EXPECT_EQ(std::vector<int32_t>(entry.slots, entry.slots + 8), c.slots);
    // Entries with a default row get 0 here instead of the scanner's 70; code 63 has no such row
    // and is left out of the check.
    if (c.code != 63) {
      EXPECT_EQ(entry.firstValue, 0);
    }
  }
  EXPECT_EQ(config_->Scanner.parameters[42], 0);
  EXPECT_EQ(config_->Scanner.parameters[45], 1);
  EXPECT_EQ(config_->Scanner.focusMode, 0);
}

// For slot, 0 to 7 index the entry's slots, while 8 and 9 stand for firstValue and secondValue.
struct StreamCase {
  const char* name;
  Bytes stream;
  int consumed;          // where the cursor stops
  BYTE code;             // an entry to look at (0: none)
  int slot;
  int32_t value;
};

TEST_F(SymbologySettingsTest, ScannerCommandsOfTheConfigurationStream) {
  // Commands are a code followed by its value, one byte unless noted. In the second case 60 and 61
  // set slots 0 and 1 of code 48, and 150 stops the run at offset 4 without being consumed, so the
  // later 60, 9 has no effect. A first code below 60 is consumed with its value, but one met later
  // is left for the caller. Sixteen-bit values have the low byte first: 0x01, 0x02 gives 0x0201. A
  // value cut short is swallowed with the rest.
  const StreamCase cases[] = {
      {"first code below 60 is out of scope", {50, 1, 60, 1}, 2, 0, 0, 0},
      {"a run stops at a symbology code", {60, 5, 61, 6, 150, 1, 60, 9}, 4, 48, 1, 6},
      {"a run stops below 60 and keeps that code", {60, 5, 59, 1}, 2, 48, 0, 5},
      {"values are signed", {99, 0xFF}, 2, 55, 0, -1},
      {"170 carries 16 bits", {170, 0x34, 0x12, 171, 0x01, 0x02}, 6, 174, 9, 0x0201},
      {"170 that does not fit ends the run", {60, 1, 170, 0x34}, 4, 48, 0, 1},
      {"81 is accepted, 85 not recognized", {81, 1, 85, 2, 60, 3}, 6, 48, 0, 3},
      {"slots 8 and 9", {148, 7, 149, 8}, 4, 62, 8, 7},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    Table({48, 55, 62, 174});
    const BYTE* position = c.stream.data();
    int consumed = 0;
    // The pointer and the count are both advanced and must agree, because the caller carries on
    // from them.
    Update_scanning_parameters(config_, &position, &consumed, static_cast<int>(c.stream.size()));
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(position, c.stream.data() + c.consumed);
    if (c.code) {
      SymbologySettings& entry = Entry(c.code);
      const int32_t value = c.slot == 8 ? entry.firstValue : c.slot == 9 ? entry.secondValue : entry.slots[c.slot];
      EXPECT_EQ(value, c.value);
    }
  }
  // Without a CHINESE_SENSIBLE entry 170 still takes three bytes.
  Table({48});
  const Bytes stream = {170, 1, 2, 60, 4};
  const BYTE* position = stream.data();
  int consumed = 0;
  Update_scanning_parameters(config_, &position, &consumed, 5);
  EXPECT_EQ(consumed, 5);
  EXPECT_EQ(Entry(48).slots[0], 4);
  // Command 105 also marks UPC-A data.
  g_bUpcAFlag = 0;
  const Bytes upc = {105, 1};
  position = upc.data();
  consumed = 0;
  Update_scanning_parameters(config_, &position, &consumed, 2);
  EXPECT_EQ(g_bUpcAFlag, 1);
}

TEST_F(SymbologySettingsTest, AdditionalBlockCommandsStayInsideTheirBlock) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) { c.postEvents = false; }));
  // The four bytes 0x78, 0x56, 0x34, 0x12 are read low byte first as 0x12345678. Code 19 also
  // needs four but has two, so the remaining bytes are consumed and the entry stays 0. An
  // unrecognized code still takes its value byte along.
  const StreamCase cases[] = {
      {"byte into a slot", {5, 9}, 2, 60, 4, 9},
      {"32-bit pair", {8, 0x78, 0x56, 0x34, 0x12}, 5, 116, 8, 0x12345678},
      {"a 32-bit value cut short ends the block", {19, 1, 2}, 3, 74, 9, 0},
      {"a text without its end ends the block", {22, 'a', 'b', 'c'}, 4, 0, 0, 0},
      {"not recognized", {38, 1}, 2, 0, 0, 0},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    Table({60, 74, 116});
    control_->TakeCalls();
    const BYTE* position = c.stream.data();
    int consumed = 0;
    Update_additional_scanning_parameters(config_, &position, &consumed,
                                          static_cast<int>(c.stream.size()));
    EXPECT_EQ(consumed, c.consumed);
    if (c.code) {
      SymbologySettings& entry = Entry(c.code);
      const int32_t value = c.slot == 8 ? entry.firstValue : c.slot == 9 ? entry.secondValue : entry.slots[c.slot];
      EXPECT_EQ(value, c.value);
    }
    EXPECT_TRUE(control_->TakeCalls().empty());  // nothing reached the scanner
  }
  // A terminated text: the scanner name, and parameter 103 set at once.
  const Bytes block = {32, 'R', 'i', 'n', 'g', 0, 22, 'x', 0, 36, 2, 37, 3};
  const BYTE* position = block.data();
  int consumed = 0;
  // The loop depends on every call moving the cursor forward; a call that consumed nothing would
  // repeat for ever.
  while (consumed < static_cast<int>(block.size()))
    Update_additional_scanning_parameters(config_, &position, &consumed, static_cast<int>(block.size()));
  EXPECT_EQ(consumed, 13);
  EXPECT_EQ(std::u16string(config_->Scanner.szScannerName), u"Ring");
  EXPECT_EQ(control_->TakeCalls(), std::vector<std::string>{"SetGlobalParameter(103,120)"});
  EXPECT_EQ(config_->hid_scan_identifier_start, 2);
  EXPECT_EQ(config_->hid_scan_identifier_end, 3);
}

}  // namespace

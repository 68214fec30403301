// What a key-table entry delivers: a KeyCode, a character, or nothing; and
// what a pressed key puts into the key queue.
#include <gtest/gtest.h>

#include "tests/support/queued_keys.h"

#include <vector>

#include "client/display/etn_emulator.h"
#include "client/display/key_translation.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/modifier_keys.h"

namespace {

// Entries with the same low 16 bits can differ in kind: 0x0041 is a key, while 0x10041, above
// 0xFFFF, is the character 0x0041. A zero entry swallows the press, yet Unicode_key_entry(0) is
// still a character, of value 0. The named sign entries become their Unicode characters, while
// 0xCE35 and 0xCE3D stay keys.
TEST(KeyDelivery, AnEntryBecomesAKeyACharacterOrNothing) {
  struct Case {
    DWORD entry;
    KeyDeliveryKind kind;
    WORD value;
  } cases[] = {
      {Unicode_key_entry(0x0041), KeyDeliveryKind::kUnicode, 0x0041},
      {Unicode_key_entry(0x00E4), KeyDeliveryKind::kUnicode, 0x00E4},
      {0x0041, KeyDeliveryKind::kKey, 0x0041},
      {0x10041, KeyDeliveryKind::kUnicode, 0x0041},
      {0xFFFF, KeyDeliveryKind::kKey, 0xFFFF},
      {0, KeyDeliveryKind::kSwallow, 0},
      {Unicode_key_entry(0), KeyDeliveryKind::kUnicode, 0},
      {kKeyEmulationEnter, KeyDeliveryKind::kKey, kKeyEmulationEnter},
      {kKeyUnmappedCtrl + 'K', KeyDeliveryKind::kKey, kKeyUnmappedCtrl + 'K'},
      {kKeyEuroSign, KeyDeliveryKind::kUnicode, 0x20AC},
      {kKeyNotSign, KeyDeliveryKind::kUnicode, 0x00AC},
      {kKeyBoxVerticalLine, KeyDeliveryKind::kUnicode, 0x2502},
      {kKeyCentSign, KeyDeliveryKind::kUnicode, 0x00A2},
      {kKeyPoundSign, KeyDeliveryKind::kUnicode, 0x00A3},
      {kKeyCurrencySign, KeyDeliveryKind::kUnicode, 0x00A4},
      {kKeyYenSign, KeyDeliveryKind::kUnicode, 0x00A5},
      {0xCE35, KeyDeliveryKind::kKey, 0xCE35},
      {0xCE3D, KeyDeliveryKind::kKey, 0xCE3D},
      {kKeyPa1, KeyDeliveryKind::kKey, kKeyPa1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const KeyDelivery delivery = Key_delivery_for(c.entry);
    EXPECT_EQ(delivery.kind, c.kind);
    EXPECT_EQ(delivery.value, c.value);
  }
}

// What reaches the key queue when a virtual key is pressed. Without a
// session the common table serves.
class AddVirtualKeyTest : public ::testing::Test {
 protected:
  // The queue and the key tables are global; the modifier test relies on the default entries
  // loaded here.
  void SetUp() override {
    Reset_key_queue();
    Init_all_key_tables();
  }
  // Repeated afterwards because a test may have overwritten a table entry, which would otherwise
  // reach later tests in the same process.
  void TearDown() override {
    Reset_key_queue();
    Init_all_key_tables();
  }
  static std::vector<WORD> Queued() { return qx::test::Take_queued_keys(); }
};

TEST_F(AddVirtualKeyTest, TheEntryOfThePressedKeyIsQueuedAsAKeyOrACharacter) {
  struct Case {
    const char* label;
    DWORD entry;
    std::vector<WORD> queued;
  } cases[] = {
      {"KeyCode", kKeyLeft, {kKeyLeft}},
      {"character A as a KeyCode", 0x0041, {0x0041}},
      {"Unicode A (bit 31)", Unicode_key_entry('A'), {0x0041}},
      {"Unicode A (above 0xFFFF)", 0x10041, {0x0041}},
      {"swallowed", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_KeyTables[kKeyScopeCommon].keys[kKeysPlain]['X'] = c.entry;
    // The result is 1 even for the swallowed entry, so only the queue shows whether a key came of
    // the press.
    EXPECT_EQ(AddVirtualKey(nullptr, 'X', 0), 1);
    // The whole list is compared, so each case relies on the previous read having emptied the
    // queue.
    EXPECT_EQ(Queued(), c.queued);
  }
}

TEST_F(AddVirtualKeyTest, ModifiersChooseTheArrayBeforeDelivery) {
  EXPECT_EQ(AddVirtualKey(nullptr, VK_F3, kShiftHeldBit), 1);
  EXPECT_EQ(AddVirtualKey(nullptr, 'K', kCtrlStickyBit), 1);
  EXPECT_EQ(AddVirtualKey(nullptr, VK_F11, kCtrlHeldBit), 1);
  // One read after three presses checks their order too. Ctrl with K gives the control character
  // 0x4B & 0x1F = 0x0B, while Ctrl with F11 arrives as kKeyUnmappedCtrl plus the virtual key code.
  EXPECT_EQ(Queued(), (std::vector<WORD>{0x5600, 0x000B, kKeyUnmappedCtrl + VK_F11}));
}

TEST_F(AddVirtualKeyTest, AKeyBeyondTheTablesIsConsumedWithoutAKey) {
  // 0x1FF is above 0xFF, the highest virtual key code, so it must not index a key array.
  EXPECT_EQ(AddVirtualKey(nullptr, 0x1FF, 0), 1);
  EXPECT_TRUE(Queued().empty());
}

}  // namespace

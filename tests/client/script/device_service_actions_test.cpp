// Keys, the symbology names, the keyboard lock across a reconnect, the
// actions of other emulations, printing in pieces, cancelling the other
// scripts and the speech request freed only after the engine let go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/script/hot_key_scripts.h"
#include "client/script/script_runtime.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "tests/support/queued_keys.h"
#include "tests/support/socket_layer_up.h"
#include "shared/script/symbology_names.h"
#include "tests/client/script/action_fixture.h"

namespace {

using namespace qx::test;

enum Code : uint32_t {
  kKeypressString = 19, kKeypressKey = 20, kGetScanTypeName = 63, kGetSessionNumber = 91,
  kGetTime = 92, kGetScanTypeValue = 94, kGetNumFields = 111, kGetFieldRow = 115,
  kGetFieldSymbologyOperator = 123, kGetFieldDataId = 128, kKeyboardDisable = 164,
  kCancelOtherScripts = 165, kPrinterData = 168, kPrinterRepeat = 169, kPrinterCancel = 170,
  kSpeechGetSetting = 147, kSpeechSettingAvailable = 144, kSpeechGetSettingValueDesc = 150,
  kRestartSupportingActions = 182, kKeypressCapture = 161, kKeypressCaptureStop = 162,
  kKeypressCaptureStopAll = 163, kGetWorkstationId = 62,
};

class DeviceActionsTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    Discard_queued_keys();
  }
  void TearDown() override {
    Discard_queued_keys();
    ActionTest::TearDown();
  }
  static std::vector<WORD> Queued() { return Take_queued_keys(); }
};

TEST_F(DeviceActionsTest, KeypressKeyChoosesTheKeyOfTheTerminalType) {
  const std::u16string log = Log_to(instance(), "keys.log");
  struct Case {
    uint32_t value;
    std::vector<WORD> queued;
  } cases[] = {
      {0x00010018u, {0x000A}},          // 5250 Enter
      {0x12010018u, {0x000D}},          // HP (type 18) Enter
      {0x1B010018u, {}},                // type 27: not recognized
      {0x0001FFFFu, {}},                // an id the list lacks
      {0x00000041u, {0x0041}},          // a key code as it is
      {0x00000000u, {}},                // nothing for 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(kKeypressKey, {N(static_cast<int>(c.value))}), SCRIPT_NEXT);
    EXPECT_EQ(Queued(), c.queued) << std::hex << c.value;
  }
  Close_log(instance());
  const std::string all = Log_text(log);
  EXPECT_NE(all.find("Keypress key value (0x1B010018) is not recognized.  No action taken."), std::string::npos);
  EXPECT_NE(all.find("Keypress key value (0x0001FFFF) is not recognized."), std::string::npos);
  EXPECT_NE(all.find("Keypress key value (0x0041) used without conversion."), std::string::npos);
  EXPECT_NE(all.find("(Value 0x000A)"), std::string::npos);
}

// Bytes from 0x80 up go as the character keys 0x0080-0x00FF, never as
// key codes 0xFF80-0xFFFF that no emulation handles.
TEST_F(DeviceActionsTest, KeypressStringSendsHighBytesAsCharacterKeys) {
  EXPECT_EQ(Run(kKeypressString, {S("a\xC3\xA9z")}), SCRIPT_NEXT);  // é is 0xE9 in the display code page
  const std::vector<WORD> keys = Queued();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], u'a');
  EXPECT_EQ(keys[1], 0x00E9);
  EXPECT_EQ(keys[2], u'z');
}

// A script types into its own session, whichever session is active.
TEST_F(DeviceActionsTest, AScriptsKeysAreForItsOwnSessionWhileAnotherIsActive) {
  instance();
  const int saved = g_nActiveSession;
  g_nActiveSession = 1;
  EXPECT_EQ(Run(kKeypressKey, {N(0x41)}), SCRIPT_NEXT);
  EXPECT_EQ(Run(kKeypressKey, {N(0x00010018)}), SCRIPT_NEXT);
  EXPECT_EQ(Run(kKeypressString, {S("b")}), SCRIPT_NEXT);
  g_nActiveSession = saved;
  for (int key = 0; key < 3; ++key) {
    EXPECT_EQ(Queued_key_session(), 0) << key;
    Discard_current_key();
  }
  EXPECT_FALSE(Key_queue_not_empty());
}

TEST_F(DeviceActionsTest, ScanTypeNamesAndValues) {
  EXPECT_EQ(Text(kGetScanTypeName, {N(55)}), "CODE 39");
  EXPECT_EQ(Text(kGetScanTypeName, {N(63)}), "GS1-128");
  EXPECT_EQ(Text(kGetScanTypeName, {N(61)}), "");
  EXPECT_EQ(Number(kGetScanTypeValue, {S("code 128")}), 60);
  EXPECT_EQ(Number(kGetScanTypeValue, {S("ucc/ean 128")}), 63);
  EXPECT_EQ(Number(kGetScanTypeValue, {S("no such")}), 0);
  int count = 0;
  Symbology_name_table(&count);
  EXPECT_EQ(count, 106);
}

// Outside a 5250 session the field actions answer 0, -1, FALSE or empty.
TEST_F(DeviceActionsTest, FieldActionsOutsideA5250Session) {
  EXPECT_EQ(Number(kGetNumFields, {}), 0);
  EXPECT_EQ(Number(kGetFieldRow, {N(1)}), -1);
  EXPECT_FALSE(Boolean(kGetFieldSymbologyOperator, {N(1)}));
  EXPECT_EQ(Text(kGetFieldDataId, {N(1), N(0)}), "");
  EXPECT_EQ(Number(kGetSessionNumber, {}), 1);
  // 2023-11-14 22:13:20 UTC on the test clock.
  EXPECT_EQ(Number(kGetTime, {}), 1700000000 - 946684800);
}

// A captured key sets the script's variable instead of reaching the
// session, for its modifier only, until the capture stops.
TEST_F(DeviceActionsTest, KeypressCaptureTakesTheKeyForTheScript) {
  ScriptBuilder script("Catcher");
  QX_Macro_Variable* hit = script.Boolean("Hit");
  Start(script);
  ScriptBooleanValue* value = Find_boolean_slot(instance(), hit);
  ASSERT_NE(value, nullptr);
  struct Case {
    const char* modifier;
    BYTE code;
  } cases[] = {{"Control", 17}, {"alt", 18}, {"s", 16}, {"", 0}, {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    EXPECT_EQ(Run(kKeypressCapture, {N(0x41), S(c.modifier), V(hit)}), SCRIPT_NEXT);
    Set_boolean_value(value, 0);
    const BYTE other = c.code == 18 ? 17 : 18;
    EXPECT_EQ(Start_hot_key_scripts(0, 0x41, other), 0) << "another modifier reaches the session";
    EXPECT_EQ(Start_hot_key_scripts(0, 0x41, c.code), 1);
    EXPECT_EQ(Get_boolean_value(value), 1);
    EXPECT_EQ(Run(kKeypressCaptureStop, {N(0x41), S(c.modifier)}), SCRIPT_NEXT);
    EXPECT_EQ(Start_hot_key_scripts(0, 0x41, c.code), 0);
  }
  // The same key and modifier twice make one entry; Stop_All ends them all.
  EXPECT_EQ(Run(kKeypressCapture, {N(0x42), S("C"), V(hit)}), SCRIPT_NEXT);
  EXPECT_EQ(Run(kKeypressCapture, {N(0x42), S("c"), V(hit)}), SCRIPT_NEXT);
  EXPECT_EQ(Run(kKeypressCapture, {N(0x43), S(""), V(hit)}), SCRIPT_NEXT);
  int entries = 0;
  for (ScriptKeyCapture* capture = instance()->keyCaptures; capture; capture = capture->next) ++entries;
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(Run(kKeypressCaptureStopAll, {}), SCRIPT_NEXT);
  EXPECT_EQ(instance()->keyCaptures, nullptr);
}

// The workstation ID of an IBM session, with the letter of its number.
TEST_F(DeviceActionsTest, TheWorkstationIdNamesTheConnectionsDevice) {
  BringSocketLayerUp();
  ASSERT_EQ(Tcp_init(1, 0), 1);
  TcpSocketRecord* record = Get_socket_record(0);
  ASSERT_NE(record, nullptr);
  std::strcpy(record->device_name, "QPADEV01");
  struct Case {
    int terminalType;
    int counter;
    const char* id;
  } cases[] = {{0, 0, "QPADEV01"}, {0, 1, "QPADEV01"}, {0, 2, "QPADEV01A"}, {17, 3, "QPADEV01B"}, {20, 2, ""}};
  for (const Case& c : cases) {
    Get_telnet_session(0)->terminal_type_index = c.terminalType;
    record->device_name_counter = c.counter;
    EXPECT_EQ(Text(kGetWorkstationId, {}), c.id) << c.terminalType << " " << c.counter;
  }
  Reset_tcp_layer();
  WSACleanup();
  g_NetworkStatus.socketLayerUp = 0;
}

TEST_F(DeviceActionsTest, KeyboardDisableEndsWithTheConnection) {
  EXPECT_EQ(Run(kKeyboardDisable, {B(true)}), SCRIPT_NEXT);
  EXPECT_NE(Keyboard_disabled_by_scripts(0), 0);
  Abort_script_capture(0);  // the connection closes
  EXPECT_EQ(Keyboard_disabled_by_scripts(0), 0);
  Start_connect_scripts(0);
  EXPECT_EQ(Keyboard_disabled_by_scripts(0), 0);
}

TEST_F(DeviceActionsTest, SpeechSettingsNeedTheirPrefix) {
  EXPECT_EQ(Number(kSpeechGetSetting, {S("volume")}), -1);
  EXPECT_FALSE(Boolean(kSpeechSettingAvailable, {S("xx_volume")}));
  EXPECT_EQ(Text(kSpeechGetSettingValueDesc, {S("rate"), N(1)}), "");
  EXPECT_FALSE(Boolean(kRestartSupportingActions, {N(-1), B(false)}));
}

TEST_F(DeviceActionsTest, PrinterDataWithoutAPrinterKeepsItsPieces) {
  EXPECT_TRUE(Boolean(kPrinterData, {S("one "), B(false)}));
  EXPECT_TRUE(Boolean(kPrinterData, {S("two "), B(false)}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(instance()->printBuffer), instance()->printUsed), "one two ");
  // No printer job can start here: the last piece is kept, nothing prints.
  EXPECT_FALSE(Boolean(kPrinterData, {S("three"), B(true)}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(instance()->printBuffer), instance()->printUsed), "one two three");
  EXPECT_FALSE(Boolean(kPrinterRepeat, {}));
  EXPECT_TRUE(Boolean(kPrinterCancel, {}));
  EXPECT_EQ(instance()->printUsed, 0u);
}

TEST_F(DeviceActionsTest, CancelOtherScriptsSparesItsOwnScript) {
  ScriptBuilder own("Own");
  Start(own);
  ScriptBuilder second = Looping_script("Second");
  ScriptBuilder third = Looping_script("Third");
  ASSERT_EQ(Activate_script(Load(second), nullptr, 0, 0), 1);
  ASSERT_EQ(Activate_script(Load(third), nullptr, 0, 0), 1);
  EXPECT_EQ(Run(kCancelOtherScripts, {S("")}), SCRIPT_YIELD);
  EXPECT_EQ(result().number, 2);
  EXPECT_EQ(g_abScriptSlotCancel[0], 0);
  EXPECT_EQ(g_abScriptSlotCancel[1], 1);
  EXPECT_EQ(g_abScriptSlotCancel[2], 1);
  Pass();
  EXPECT_EQ(Slot(0, 1), nullptr);
  EXPECT_EQ(Slot(0, 2), nullptr);
}

// A name cancels the scripts of that name only, names outside ASCII too.
TEST_F(DeviceActionsTest, CancelOtherScriptsByName) {
  ScriptBuilder own("Own");
  Start(own);
  ScriptBuilder named = Looping_script("B\xC3\xA4r");
  ScriptBuilder other = Looping_script("Other");
  ASSERT_EQ(Activate_script(Load(named), nullptr, 0, 0), 1);
  ASSERT_EQ(Activate_script(Load(other), nullptr, 0, 0), 1);
  EXPECT_EQ(Run(kCancelOtherScripts, {S("B\xC3\xA4r")}), SCRIPT_YIELD);
  EXPECT_EQ(result().number, 1);
  EXPECT_EQ(g_abScriptSlotCancel[1], 1);
  EXPECT_EQ(g_abScriptSlotCancel[2], 0);
}

}  // namespace

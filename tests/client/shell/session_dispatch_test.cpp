// The session table's operations: emulation set-up with the shipped files,
// starting and closing a session's emulation, host data reaching the parser
// of the session's type, the cursor and field queries, and the text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/scan_codes.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_screen.h"
#include "client/net/telnet_session.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/message_file.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "tests/client/peripherals/scanner_fixture.h"
#include "tests/client/shell/shell_test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

// Drives the session table from emulation set-up to shutdown and reads the results back from the
// session records and the screens of each emulation type. A test first calls SetUpEmulation, which
// makes the records; StartSession then gives one of them a terminal type, a code page and a
// running emulation, and Feed passes it bytes as host data. The tables behind this are global, so
// the fixture resets them before and after each test. The text helper and record image tests at
// the end need none of this set-up.
constexpr int kVtTerminalType = 18;
constexpr int k3270TerminalType = 10;
constexpr int k5250TerminalType = 0;

class SessionDispatchTest : public qx::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Reset_session_runtime();
    Reset_telnet_sessions();
    Reset_idle_state();
    Reset_terminal_config();
    InstallShippedFiles();
  }
  void TearDown() override {
    // This also runs after tests that have already shut the emulation down, so a second shutdown
    // has to be accepted.
    Shutdown_emulation();
    Reset_vthp_layer();
    Reset_session_runtime();
    Reset_telnet_sessions();
    Release_code_page_states();
    RuntimeTest::TearDown();
  }

  // Returns 0 when everything loaded, otherwise the number of the step that failed, such as 3 for
  // a missing EBCDIC.BIN.
  int SetUpEmulation() {
    const char* arguments[] = {"\\Program Files\\Sablirox\\Config\\Sablirox", "/nohost"};
    return Setup_emulation(2, arguments);
  }

  // A session of the given terminal type whose host connection is up.
  void StartSession(int session, DWORD type, int terminalType) {
    Get_telnet_session(session)->terminal_type_index = terminalType;
    Session_select_code_page_pair(session, 0, 0, terminalType);
    // ASSERT_TRUE leaves just this helper: after a failed start the connection is not marked up,
    // but the calling test goes on.
    ASSERT_TRUE(Start_session_emulation(session, type));
    Get_session_record(session)->connect_state = kConnectStateConnected;
  }

  // The bytes are taken by value so that Process_host_data gets a writable buffer and the caller's
  // vector stays as it was.
  static void Feed(int session, Bytes bytes) {
    Process_host_data(session, bytes.data(), static_cast<int>(bytes.size()), 1, 0);
  }
};

TEST_F(SessionDispatchTest, EmulationSetUpWithTheShippedFiles) {
  ASSERT_EQ(SetUpEmulation(), 0);
  EXPECT_EQ(g_bEmulationReady, 1);
  EXPECT_EQ(g_nSessionCount, kMaxSessions);
  ASSERT_NE(g_pHostSendBuffer, nullptr);
  for (int session = 0; session < kMaxSessions; ++session) {
    const SessionRecord* record = Get_session_record(session);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->send_block_size, 1024u);
    EXPECT_EQ(record->record_mode, 1u);
    // rfind with position 0 can match only at the start, so this checks the prefix and lets the
    // rest of the status text vary.
    EXPECT_EQ(std::string(Get_telnet_session(session)->status_text).rfind("No host connection", 0), 0u);
  }
  // 0xC1 is 'A' in EBCDIC, so the translation table has been filled.
  EXPECT_EQ(g_abBaseE2A[0xC1], 'A');
  Shutdown_emulation();
  EXPECT_EQ(g_pSessions[0], nullptr);
  EXPECT_EQ(g_pHostSendBuffer, nullptr);
  EXPECT_EQ(Emulator_messages_size(), 0u);
}

TEST_F(SessionDispatchTest, EmulationSetUpReportsTheFirstMissingFile) {
  struct Case {
    const char* missing;
    int expected;
  } cases[] = {{"emulate.msg", 2}, {"EBCDIC.BIN", 3}, {"CHARSET.BIN", 4}};
  for (const Case& c : cases) {
    // Installing the files again puts back the one removed in the round before. Without this the
    // second round would still stop at emulate.msg and return 2 instead of 3.
    InstallShippedFiles();
    std::string host;
    ASSERT_TRUE(qx::fs::MapPath((std::string("\\Program Files\\Sablirox\\") + c.missing).c_str(), host));
    ASSERT_EQ(std::remove(host.c_str()), 0);
    EXPECT_EQ(SetUpEmulation(), c.expected) << c.missing;
    Shutdown_emulation();
  }
}

TEST_F(SessionDispatchTest, HostDataReachesTheParserOfTheSessionsType) {
  ASSERT_EQ(SetUpEmulation(), 0);
  StartSession(0, EMULATION_VTHP, kVtTerminalType);
  StartSession(1, EMULATION_3270, k3270TerminalType);
  StartSession(2, EMULATION_5250, k5250TerminalType);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_VTHP);
  EXPECT_EQ(Get_session_record(1)->type, EMULATION_3270);
  EXPECT_EQ(Get_session_record(1)->record_mode, 1u);
  EXPECT_EQ(Get_session_record(2)->type, EMULATION_5250);

  Feed(0, {'H', 'i'});
  // Neighbouring characters lie two entries apart in the VT cells, so the second one is at index
  // 2.
  EXPECT_EQ(Get_vthp_screen(0)->cells[0], 'H');
  EXPECT_EQ(Get_vthp_screen(0)->cells[2], 'i');

  // Erase/Write, then "HI" in EBCDIC at address 0.
  Feed(1, {0xF5, 0xC3, 0xC8, 0xC9});
  EXPECT_EQ(Get_3270_session(1)->chars[0], 'H');
  EXPECT_EQ(Get_3270_session(1)->chars[1], 'I');

  // A Put/Get record: Write to Display, row 2 column 3, "HI".
  const Bytes body = {0x04, 0x11, 0x00, 0x00, 0x11, 2, 3, 0xC8, 0xC9};
  // The record's length covers header and body. Its high byte is fixed at 0, so the two together
  // must stay within 255 bytes.
  Bytes record = {0, static_cast<BYTE>(body.size() + kRecordHeaderSize5250), 0x12, 0xA0, 0, 0, 4, 0, 0,
                  OPCODE_PUT_GET};
  record.insert(record.end(), body.begin(), body.end());
  Feed(2, record);
  // The order's row and column count from 1 and the plane from 0: row 2, column 3 is (2 - 1) * 80
  // + (3 - 1) = 82.
  EXPECT_EQ(Get_5250_screen(2)->plane[80 + 2], 'H');
  EXPECT_EQ(Get_5250_screen(2)->plane[80 + 3], 'I');
}

// A 5250 read on the session on display applies the scanner state the
// screen's "CMD:" marker chose once, after the block it came in: later
// blocks, of a 3270 session in the background or of the 5250 session
// itself, do not apply it again.
TEST_F(SessionDispatchTest, A5250ReadAppliesTheScannerStateAfterItsOwnBlockOnly) {
  TestScannerInScope library(u"qxtestscan.dll");
  ASSERT_TRUE(library.Loaded());
  ASSERT_EQ(SetUpEmulation(), 0);
  StartSession(0, EMULATION_5250, k5250TerminalType);
  StartSession(1, EMULATION_3270, k3270TerminalType);
  g_nActiveSession = 0;
  g_bNewScreen = 0;
  // Counts the SetScannerState calls recorded since the last count. Taking the list empties it, so
  // each use covers just the steps since the one before; the prefix test adds 0 or 1 per call.
  auto stateCalls = [&] {
    size_t calls = 0;
    for (const std::string& call : library.Control()->TakeCalls()) calls += call.rfind("SetScannerState(", 0) == 0;
    return calls;
  };
  auto record5250 = [](const Bytes& body) {
    Bytes record = {0, static_cast<BYTE>(body.size() + kRecordHeaderSize5250), 0x12, 0xA0, 0, 0, 4, 0, 0,
                    OPCODE_PUT_GET};
    record.insert(record.end(), body.begin(), body.end());
    return record;
  };
  // Write to Display with an input field, then Read Input Fields.
  Feed(0, record5250({0x04, 0x11, 0x00, 0x08, 0x11, 5, 5, 0x1D, 0x40, 0x00, 0x20, 0x00, 0x04}));
  // The state a marker would choose is set by hand, after the write and before the read. The count
  // that follows is thrown away so that calls made by the set-up and the write are not taken for
  // the read's own.
  g_nScanMarkerState = kScanMarkerOff;
  stateCalls();
  Feed(0, record5250({0x04, 0x42, 0x00, 0x08}));
  ASSERT_FALSE(Input_is_inhibited(0)) << "the read invites input";
  EXPECT_EQ(stateCalls(), 1u) << "the read applies the marker's state";
  g_bNewScreen = 0;  // the new screen shown, as the next pass's display update does
  Feed(1, {0xF1, 0xC3, 0xC8, 0xC9});
  EXPECT_EQ(stateCalls(), 0u) << "a background 3270 block applies nothing";
  Feed(0, record5250({0x04, 0x11, 0x00, 0x00, 0x11, 2, 3, 0xC8, 0xC9}));
  EXPECT_EQ(stateCalls(), 0u) << "nor does a 5250 write without a read";
}

// Redisplaying a VT session points its record at the session's host cells
// and asks for the shown one to be drawn: the VT handlers keep no second
// screen, so there is nothing for the update to skip or swap.
TEST_F(SessionDispatchTest, RedisplayingAVtSessionShowsItsHostCells) {
  ASSERT_EQ(SetUpEmulation(), 0);
  StartSession(0, EMULATION_VTHP, kVtTerminalType);
  SessionRecord* record = Get_session_record(0);
  ScreenVthp* vt = Get_vthp_screen(0);
  ASSERT_NE(vt, nullptr);
  ASSERT_NE(record->host_cells, nullptr);
  EXPECT_EQ(record->own_cells_in_use, 0);
  // The alternate-screen modes change nothing.
  Feed(0, {0x1B, '[', '?', '1', '0', '4', '9', 'h', 'A', 0x1B, '[', '?', '4', '7', 'h', 'B'});
  g_nActiveSession = 0;
  // Cleared after the feed, so that the request checked below can only come from
  // Redisplay_session.
  g_bDisplayUpdateRequested = 0;
  Redisplay_session(0, 0);
  EXPECT_EQ(vt->cells, record->host_cells);
  EXPECT_EQ(record->own_cells_in_use, 0);
  EXPECT_EQ(g_bDisplayUpdateRequested, 1);
  // 'A' and 'B' stand side by side although a mode switch came between them. A switch to another
  // screen, or a clearing of this one, would have lost the 'A' or moved the 'B'.
  EXPECT_EQ(record->host_cells[0], 'A');
  EXPECT_EQ(record->host_cells[2], 'B');
}

TEST_F(SessionDispatchTest, HostDataForASessionWithoutAParserReachesNone) {
  ASSERT_EQ(SetUpEmulation(), 0);
  StartSession(3, EMULATION_WEB, 26);
  // Set beforehand so that the clearing can be seen.
  g_dwWakeFlag = 1;
  Feed(3, {0xF5, 0xC3, 0xC8});
  Feed(0, {'x'});  // no emulation at all
  // The bytes fed form a 3270 Erase/Write, yet no 3270 session comes into being for them: the
  // session's type decides, not the data.
  EXPECT_EQ(Get_3270_session(3), nullptr);
  EXPECT_EQ(Get_vthp_screen(3), nullptr);
  EXPECT_EQ(Get_vthp_screen(0), nullptr);
  EXPECT_EQ(g_dwWakeFlag, 0u) << "host data clears the wake flag";
}

TEST_F(SessionDispatchTest, ClosingASessionForgetsItsEmulationAndHost) {
  ASSERT_EQ(SetUpEmulation(), 0);
  StartSession(0, EMULATION_VTHP, kVtTerminalType);
  // Any value but -1 will do here, so that the reset made by the close shows.
  Get_telnet_session(0)->host_profile_index = 3;
  Close_session_emulation(0);
  // The record outlives the close; its contents are cleared, and it can still be read.
  const SessionRecord* record = Get_session_record(0);
  EXPECT_EQ(record->type, EMULATION_NONE);
  EXPECT_EQ(record->host_cells, nullptr);
  EXPECT_EQ(record->own_cells, nullptr);
  EXPECT_EQ(Get_vthp_screen(0), nullptr);
  EXPECT_EQ(Get_telnet_session(0)->host_profile_index, -1);
  EXPECT_EQ(Get_telnet_session(0)->terminal_type_index, kNoTerminalType);

  StartSession(1, EMULATION_5250, k5250TerminalType);
  Close_session_emulation(1);
  EXPECT_EQ(Get_5250_screen(1), nullptr);
  EXPECT_EQ(Get_session_record(1)->type, EMULATION_NONE);
}

TEST_F(SessionDispatchTest, AStartTakesTheKeepAliveSettingsAndTheTime) {
  ASSERT_EQ(SetUpEmulation(), 0);
  // The clock counts milliseconds and last_send_time seconds, hence 1700000000 below. It must be
  // set before the start, which takes the time.
  qx::time::UseManualClock(1700000000000LL);
  StartSession(0, EMULATION_VTHP, kVtTerminalType);
  const SessionRecord* record = Get_session_record(0);
  EXPECT_EQ(record->last_send_time, 1700000000);
  EXPECT_EQ(record->keepalive_interval, g_pSettings->KeepAliveInterval);
  EXPECT_EQ(record->keepalive_key, g_pSettings->KeepAliveKey);
  EXPECT_FALSE(Start_session_emulation(1, 7)) << "an unknown type starts nothing";
}

TEST_F(SessionDispatchTest, CursorQueriesHideTheScreenRecords) {
  ASSERT_EQ(SetUpEmulation(), 0);
  StartSession(0, EMULATION_3270, k3270TerminalType);
  StartSession(1, EMULATION_WEB, 26);
  StartSession(2, EMULATION_VTHP, kVtTerminalType);
  BYTE row = 9;
  BYTE column = 9;
  // Address 85 on an 80-column screen is 1 * 80 + 5, so row 1, column 5, both counted from 0.
  Get_3270_session(0)->cursor_address = 85;
  Get_session_cursor(0, &row, &column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 5);
  Set_session_cursor(0, 2, 10);
  // Row 2, column 10 becomes 2 * 80 + 10 = 170.
  EXPECT_EQ(Get_3270_session(0)->cursor_address, 170);
  Set_session_cursor(0, 99, 0);
  EXPECT_EQ(Get_3270_session(0)->cursor_address, 170) << "off the screen: unchanged";

  // A web session has no cursor to report, but both outputs are still written: the 1 and 5 of the
  // query before give way to zeros.
  Get_session_cursor(1, &row, &column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);

  Set_session_cursor(2, 4, 7);
  Get_session_cursor(2, &row, &column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 7);
  EXPECT_EQ(Session_has_input_fields(2), 0);
  EXPECT_EQ(Cursor_in_input_field(1), 0);

  int rows = 0;
  int columns = 0;
  Get_session_screen_size(0, &rows, &columns);
  EXPECT_EQ(rows, 24);
  EXPECT_EQ(columns, 80);
}

// One or two hex digits in either case are accepted, and nothing else: empty text, a third digit
// or a trailing blank is refused. The value is compared only after a success.
TEST(SessionTextHelpers, ParseHexByte) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"A", true, 10},    {"0f", true, 15}, {"ff", true, 255}, {"7", true, 7},
               {"", false, 0},     {"123", false, 0}, {"g1", false, 0},  {"1 ", false, 0}};
  for (const Case& c : cases) {
    BYTE value = 0;
    EXPECT_EQ(Parse_hex_byte(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // Null text is refused before the output pointer, null as well here, is used.
  EXPECT_FALSE(Parse_hex_byte(nullptr, nullptr));
}

TEST(SessionTextHelpers, HexPairAndNonBlank) {
  // 4 * 16 + 11 = 75, which is 0x4B. A bad digit yields 0, the same as the pair "00", so the
  // result alone does not tell them apart.
  EXPECT_EQ(Hex_pair_value('4', 'b'), 0x4B);
  EXPECT_EQ(Hex_pair_value('X', '1'), 0);
  // The low byte of 0x141 is 0x41, the letter A. Narrowing the character before the check would
  // take it for a digit and give 0x1A.
  EXPECT_EQ(Hex_pair_value('1', 0x141), 0);
  EXPECT_TRUE(Has_non_blank("  x "));
  EXPECT_FALSE(Has_non_blank("    "));
  EXPECT_FALSE(Has_non_blank(""));
  EXPECT_FALSE(Has_non_blank(nullptr));
}

TEST(SessionRecordImage, FieldsFollowEachOtherInsideEightyBytes) {
  int end = 0;
  for (const SessionRecordImageField& field : kSessionRecordImage) {
    // end is the first byte after the field before, so a smaller offset means an overlap. Gaps are
    // allowed, but the table has to list its fields in offset order.
    EXPECT_GE(field.offset, end) << field.name;
    // Fields of 4 bytes or more are aligned to 4 and smaller ones to their own size, so an 8-byte
    // field may begin at offset 4 but a 2-byte one not at 5.
    EXPECT_EQ(field.offset % (field.size >= 4 ? 4 : field.size), 0) << field.name;
    end = field.offset + field.size;
  }
  EXPECT_LE(end, kSessionRecordImageSize);
}

}  // namespace

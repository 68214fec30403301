// A connected 3270 session 0 on a fresh runtime, with the replies and
// telnet commands it sends captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/session3270.h"
#include "client/net/host_send.h"
#include "client/net/rf_wait.h"
#include "client/net/telnet_commands.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/usage_counters.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/session.h"

namespace qx::test {

// Runs a 3270 session without a network: tests play the host through Feed and the user through Key
// and Type, and read the outcome from the screen planes or the captured output. StartSession must
// come before any of these; SetUp calls it with a default terminal, and a test that needs another
// type or TN3270E calls it again. What the session sends arrives in Capture and CaptureCommand,
// which append to replies_ and commands_ in sending order. The free functions convert between
// readable text and host bytes.
struct SentReply {
  bool endOfRecord;
  std::vector<BYTE> bytes;
};

// Bytes from hexadecimal text; blanks are ignored.
inline std::vector<BYTE> Hex(const std::string& text) {
  std::vector<BYTE> out;
  // Blanks go first, so they may stand anywhere, even inside a pair: "F 1" gives F1.
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  // Digits are taken in pairs, and an odd last one is dropped: "F1C" gives only F1. stoi throws if
  // a pair does not start as a number.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<BYTE>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Uppercase pairs with one blank between them, as in "7D 40"; expected strings must have exactly
// this form.
inline std::string Hex_of(const std::vector<BYTE>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (BYTE b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// EBCDIC (code page 37) of plain ASCII letters, digits and a few signs.
inline std::vector<BYTE> Ebcdic(const std::string& text) {
  std::vector<BYTE> out;
  for (char c : text) {
    // The EBCDIC blank, which also stands in for every character without a branch below.
    BYTE e = 0x40;
    // EBCDIC letters lie in three separate runs, so each needs its own base: K is D1 + 1 = D2,
    // while S starts at E2, not E1.
    if (c >= 'A' && c <= 'I') e = static_cast<BYTE>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') e = static_cast<BYTE>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z') e = static_cast<BYTE>(0xE2 + (c - 'S'));
    else if (c >= 'a' && c <= 'i') e = static_cast<BYTE>(0x81 + (c - 'a'));
    else if (c >= 'j' && c <= 'r') e = static_cast<BYTE>(0x91 + (c - 'j'));
    else if (c >= 's' && c <= 'z') e = static_cast<BYTE>(0xA2 + (c - 's'));
    else if (c >= '0' && c <= '9') e = static_cast<BYTE>(0xF0 + (c - '0'));
    else if (c == '*') e = 0x5C;
    else if (c == '-') e = 0x60;
    else if (c == '.') e = 0x4B;
    out.push_back(e);
  }
  return out;
}

class Session3270Test : public ::testing::Test {
 protected:
  static constexpr int kSession = 0;
  // Values for terminal_type_index; StartSession also hands them to the code page selection.
  static constexpr int kType3278E = 13;   // IBM-3278-2-E
  static constexpr int kType3279E = 12;   // IBM-3279-2-E
  static constexpr int kType3278x5E = 11; // IBM-3278-5-E

  void SetUp() override { StartSession(kType3278E, false); }

  void TearDown() override {
    Shutdown_3270_session(kSession);
    // Both sinks hold a pointer to this fixture, which is destroyed after the test.
    Set_host_data_sink(nullptr, nullptr);
    Set_telnet_command_sink(nullptr, nullptr);
    Simulate_rf_out_of_range(0);
    Reset_session_runtime();
    Reset_telnet_sessions();
    Release_code_page_states();
    Reset_terminal_config();
  }

  void StartSession(int terminalType, bool tn3270e) {
    // Everything an earlier start left is dropped first, which lets a test start a second session
    // after SetUp's.
    Shutdown_3270_session(kSession);
    Reset_session_runtime();
    Reset_telnet_sessions();
    Release_code_page_states();
    Reset_terminal_config();
    Reset_beep_counts();
    Reset_usage_counters();
    Reset_3270_feature_counts();
    Set_3270_insert_mode(0);
    Alloc_session_records();
    g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
    g_nActiveSession = kSession;
    g_bDisplayOn = 1;
    SessionRecord* record = Get_session_record(kSession);
    // A failed ASSERT leaves only this function. After SetUp gtest skips the test body, but a test
    // that calls StartSession itself runs on.
    ASSERT_NE(record, nullptr);
    record->connect_state = kConnectStateConnected;
    record->send_block_size = 1024;
    TelnetSession* telnet = Get_telnet_session(kSession);
    telnet->terminal_type_index = terminalType;
    telnet->tn3270e_mode = tn3270e ? 1 : 0;
    Session_select_code_page_pair(kSession, 0, 0, terminalType);
    // Emptied before setup, with the sinks set in between, so that anything setup sends is
    // captured and nothing older remains.
    replies_.clear();
    commands_.clear();
    Set_host_data_sink(&Session3270Test::Capture, this);
    Set_telnet_command_sink(&Session3270Test::CaptureCommand, this);
    ASSERT_EQ(Setup_3270_session(kSession), 1);
  }

  // Looked up on each call, because a pointer kept across StartSession would refer to the session
  // it shut down.
  Session3270* S() { return Get_3270_session(kSession); }

  // Pass false for endOfRecord to deliver a record in several parts.
  void Feed(const std::vector<BYTE>& bytes, bool endOfRecord = true) {
    Process_3270_data(kSession, bytes.data(), static_cast<int>(bytes.size()), endOfRecord ? 1 : 0,
                      0, 1);
  }
  void FeedHex(const std::string& hex, bool endOfRecord = true) { Feed(Hex(hex), endOfRecord); }

  // A record: the bytes of the pieces one after the other.
  static std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> pieces) {
    std::vector<BYTE> out;
    for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
  }

  // Screen text of a range: nulls and attributes as blanks.
  std::string Text(int address, int count) {
    // The address counts cells from 0, so row 2 of an 80-column screen starts at 80. The caller
    // keeps the range inside the plane.
    std::string out;
    for (int i = 0; i < count; ++i) {
      BYTE c = S()->chars[address + i];
      bool attribute = S()->attrs[address + i] & k3270PlaneFieldAttribute;
      // Each cell gives exactly one character, so positions in the result match screen columns.
      out += (attribute || c == 0) ? ' ' : static_cast<char>(c);
    }
    return out;
  }

  int Key(WORD key) { return Process_3270_key(kSession, key, 1); }
  void Type(const std::string& text) {
    // One key press per character; the text should be ASCII, as a negative char would widen to
    // FFxx.
    for (char c : text) Key(static_cast<WORD>(c));
  }

  std::string LastReplyHex() {
    // Empty when nothing was sent, since back() needs at least one reply.
    return replies_.empty() ? std::string() : Hex_of(replies_.back().bytes);
  }

  std::vector<SentReply> replies_;
  std::vector<BYTE> commands_;

 private:
  static void Capture(void* context, int session, int appendEor, const BYTE* data, int length) {
    // The bytes are copied, so a reply stays readable after the sender's buffer changes.
    static_cast<Session3270Test*>(context)->replies_.push_back(
        {appendEor != 0, std::vector<BYTE>(data, data + length)});
  }
  static void CaptureCommand(void* context, int session, BYTE command) {
    static_cast<Session3270Test*>(context)->commands_.push_back(command);
  }
};

}  // namespace qx::test

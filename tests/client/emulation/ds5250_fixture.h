// A connected 5250 session 0 on the manual clock, fed through the record
// layer as the connection layer would, with every reply it sends kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/usage_counters.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/host_keys.h"
#include "client/shell/message_lines.h"
#include "client/runtime/session.h"
#include "tests/support/device_test.h"

namespace qx::test {

using Bytes = std::vector<BYTE>;

struct SentBlock {
  int session;
  bool endOfRecord;
  Bytes bytes;
};

class Ds5250Test : public DeviceTest {
 protected:
  // A 27 x 132 capable model, as the recorded sessions said they were.
  static constexpr int kWideModel = 0;
  static constexpr int kNarrowModel = 3;

  void SetUp() override {
    DeviceTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 100000);
    Reset_session_runtime();
    Reset_terminal_config();
    Reset_telnet_sessions();
    Reset_beep_counts();
    Reset_host_keys();
    Reset_message_lines();
    Reset_usage_counters();
    Alloc_session_records();
    g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
    for (int session = 0; session < kMaxSessions; ++session) {
      SessionRecord* record = Get_session_record(session);
      record->connect_state = kConnectStateConnected;
      record->send_block_size = 1024;
    }
    previousSink_ = Set_host_data_sink(&Ds5250Test::Keep, this);
    Init_5250_dspt_layer(kMaxSessions);
    Init_5250_data_stream_layer(kMaxSessions);
    StartSession(0, kWideModel);
  }

  void TearDown() override {
    Set_host_data_sink(previousSink_, nullptr);
    Free_5250_screens();
    Shutdown_5250_data_stream_layer();
    Shutdown_5250_dspt_layer();
    Reset_session_runtime();
    Reset_terminal_config();
    Release_code_page_states();
    DeviceTest::TearDown();
  }

  void StartSession(int session, int terminalType) {
    Get_telnet_session(session)->terminal_type_index = terminalType;
    Session_select_code_page_pair(session, 0, 0, terminalType);
    ASSERT_EQ(1, Setup_5250_session(session, EMULATION_5250));
    Get_session_record(session)->connect_state = kConnectStateConnected;
  }

  Screen5250* S(int session = 0) { return Get_5250_screen(session); }

  // Host bytes of ASCII text, through the session's own tables.
  Bytes E(const std::string& text, int session = 0) {
    Bytes out;
    for (unsigned char c : text) out.push_back(Display_to_host_5250(session, c));
    return out;
  }

  // One record: header with the opcode, then the body.
  static Bytes Record(BYTE opcode, const Bytes& body, BYTE flags7 = 0, BYTE flags8 = 0) {
    int length = static_cast<int>(body.size()) + kRecordHeaderSize5250;
    Bytes out = {static_cast<BYTE>(length >> 8), static_cast<BYTE>(length), 0x12, 0xA0, 0, 0, 4,
                 flags7, flags8, opcode};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  }

  // Write to Display with its control bytes, then orders and data.
  static Bytes Wtd(BYTE cc1, BYTE cc2, const Bytes& orders) {
    return Cat({{0x04, 0x11, cc1, cc2}, orders});
  }

  static Bytes Sba(int row, int column) {
    return {0x11, static_cast<BYTE>(row), static_cast<BYTE>(column)};
  }

  static Bytes Sof(WORD ffw, BYTE attribute, WORD length) {
    return {0x1D, static_cast<BYTE>(ffw >> 8), static_cast<BYTE>(ffw), attribute,
            static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
  }

  void Feed(const Bytes& bytes, int session = 0) {
    Handle_dspt_parcel(session, bytes.data(), static_cast<int>(bytes.size()));
  }

  // A record sent as Put/Get, which invites input.
  void Host(const Bytes& body, int session = 0) { Feed(Record(OPCODE_PUT_GET, body), session); }

  // The plane text at (row, column), 1-based, as ASCII; attributes and
  // empty positions as '.'.
  std::string Text(int row, int column, int length, int session = 0) {
    const Screen5250* screen = S(session);
    std::string out;
    int start = (row - 1) * Get_5250_columns(screen) + column - 1;
    for (int i = 0; i < length; ++i) {
      BYTE byte = screen->plane[start + i];
      out.push_back(byte == 0 || Is_5250_attribute_byte(session, byte) ? '.' : static_cast<char>(byte));
    }
    return out;
  }

  // Whole records sent (pieces of one record joined), header included.
  std::vector<Bytes> Records() const {
    std::vector<Bytes> out;
    Bytes current;
    for (const SentBlock& block : sent_) {
      current.insert(current.end(), block.bytes.begin(), block.bytes.end());
      if (block.endOfRecord) {
        out.push_back(current);
        current.clear();
      }
    }
    return out;
  }

  // The data of the last reply, header removed.
  Bytes LastReplyData() const {
    std::vector<Bytes> records = Records();
    if (records.empty()) return {};
    const Bytes& last = records.back();
    return Bytes(last.begin() + kRecordHeaderSize5250, last.end());
  }

  std::vector<SentBlock> sent_;

 private:
  static void Keep(void* context, int session, int appendEor, const BYTE* data, int length) {
    static_cast<Ds5250Test*>(context)->sent_.push_back(
        {session, appendEor != 0, Bytes(data, data + length)});
  }

  HostDataSink previousSink_ = nullptr;
};

}  // namespace qx::test

// A VT220 session 0 with the test character-set file, fed as the runtime
// would, with every byte it sends kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/vt_config.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_parser.h"
#include "client/emulation/vt_screen.h"
#include "client/emulation/vt_vendor.h"
#include "client/net/auto_login.h"
#include "client/net/com_data.h"
#include "client/net/host_send.h"
#include "client/net/rf_wait.h"
#include "client/net/telnet_session.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/session.h"
#include "client/shell/vthp_display.h"
#include "tests/support/device_test.h"
#include "tests/tools/vt_dump/vt_screen_dump.h"

namespace qx::test {

// Runs the VT layer with the host side replaced: bytes go in through Feed, and what the session
// sends back is collected in sent_ for Sent() to return. SetUp puts the shared globals into a
// known state and brings the layer up. Start then builds a session from g_VthpConfig, so a test
// changes the configuration before Start and feeds, reads rows or cells after it.
class VtTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_session_runtime();
    Alloc_session_records();
    Reset_vthp_config();
    Reset_vthp_layer();
    Reset_vt_output();
    Reset_vt_vendor();
    // No serial port here: COM data is off, so the serial pass-through does
    // not try one (and wait out its failure messages).
    Reset_com_data();
    g_ComData.enabled = 0;
    Reset_telnet_sessions();
    Reset_beep_counts();
    Reset_login_pairs();
    Reset_display_tables();
    Release_code_page_states();
    Simulate_rf_out_of_range(0);
    g_nActiveSession = 0;
    for (int session = 0; session < kMaxSessions; ++session) {
      Get_telnet_session(session)->connect_state = 3;
    }
    // SetUp runs on the finished object, so a derived fixture's CharsetName already decides which
    // file is written here.
    WriteDeviceFile(u"\\Program Files\\Sablirox\\CHARSET.BIN",
                    qx::vtdump::Test_charset_file(CharsetName()));
    ASSERT_EQ(Vthp_layer_init(), 0);
    qx::vtdump::Load_test_display_table();
    previousSink_ = Set_host_data_sink(&VtTest::Keep, this);
  }

  void TearDown() override {
    Reset_vthp_layer();
    Reset_vt_output();
    Release_code_page_states();
    // The sink holds a pointer to this fixture, so it must be gone before the object is destroyed.
    Set_host_data_sink(previousSink_, nullptr);
    Reset_session_runtime();
    DeviceTest::TearDown();
  }

  virtual const char* CharsetName() const { return "US"; }

  // Session 0 with the given terminal class (and the configuration as the
  // test left it).
  ScreenVthp* Start(int terminalClass = VT_CLASS_VT220, int session = 0) {
    g_VthpConfig.settings.terminal_class = static_cast<int16_t>(terminalClass);
    // Ending a running session first lets a test call Start once per case in a loop.
    if (Get_vthp_screen(session)) Shutdown_vthp_session(session);
    EXPECT_EQ(Setup_vthp_session(session, EMULATION_VTHP), 1);
    // Bytes from setup or an earlier case are dropped, including those of other sessions, since
    // all share one string.
    sent_.clear();
    return Get_vthp_screen(session);
  }

  void Feed(const std::string& bytes, int session = 0) {
    std::vector<BYTE> block(bytes.begin(), bytes.end());
    Process_vthp_data(session, block.data(), static_cast<int>(block.size()));
  }

  // A row without its trailing blanks.
  std::string Row(int row, int session = 0) {
    std::string text = qx::vtdump::Row_text(Get_vthp_screen(session), row);
    // On a blank row the search returns npos, and adding 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  BYTE CellByte(int row, int column, int session = 0) {
    ScreenVthp* record = Get_vthp_screen(session);
    // Vthp_cell gives a cell index and each cell takes two bytes, so index 79 is read at byte 158.
    return record->cells[Vthp_cell(record, row, column) * 2];
  }

  std::string Sent() const { return sent_; }

  std::string sent_;

 private:
  static void Keep(void* context, int session, int appendEor, const BYTE* data, int length) {
    // Appending by length keeps zero bytes, which the NUL key sends.
    static_cast<VtTest*>(context)->sent_.append(reinterpret_cast<const char*>(data),
                                                 static_cast<size_t>(length));
  }

  HostDataSink previousSink_ = nullptr;
};

}  // namespace qx::test

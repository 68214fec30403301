// The printer's world for the printer tests: four sessions without an
// emulation (session 0 active), the printer configuration as a test sets it,
// the job, transport and TCP/IP records at their start, and the status
// messages and message lines they show.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/config/serial_printer.h"
#include "client/config/terminal_config.h"
#include "client/display/status_messages.h"
#include "client/net/device_io.h"
#include "client/net/printer_jobs.h"
#include "client/net/printer_output.h"
#include "client/net/printer_release.h"
#include "client/net/printer_transport.h"
#include "client/net/tcp_printer.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/key_queue.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/session.h"
#include "tests/support/device_test.h"
#include "tests/support/pty_pair.h"

namespace qx::test {

class PrinterTest : public DeviceTest {
 protected:
  static constexpr int kPort = 2;  // the printer's port index 1 is "COM2:"

  void SetUp() override {
    DeviceTest::SetUp();
    Reset_session_runtime();
    Alloc_session_records();
    g_nActiveSession = 0;
    Reset_terminal_config();
    qx::devices::ResetSerialForTest();
    Reset_printer_jobs();
    Reset_tcp_printer();
    Reset_serial_printer_settings();
    Reset_message_line_state();
    Reset_key_queue();
    Reset_beep_counts();
    Take_status_messages();
  }
  void TearDown() override {
    Reset_printer_jobs();
    Reset_tcp_printer();
    Reset_serial_printer_settings();
    Reset_message_line_state();
    Reset_key_queue();
    qx::devices::ResetSerialForTest();
    Reset_terminal_config();
    Reset_session_runtime();
    DeviceTest::TearDown();
  }

  // A serial printer of that model on a pty pair as COM2:.
  void SerialPrinter(DWORD model) {
    ASSERT_TRUE(pty_.Start(MakeScratchFolder("printer")));
    qx::devices::SetComPortPath(kPort, pty_.ClientEnd());
    g_pSettings->PrintSetting163 = kPrinterPortSerial;
    g_pSettings->PrinterType = model;
    g_pSettings->SerialPrinterSetting183 = kPort - 1;
    Load_serial_printer_settings(g_pSettings);
  }

  // The message lines shown now, each cut at its end.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    if (!g_MessageLines.shown) return lines;
    for (int i = 0; i < g_MessageLines.count; ++i) lines.push_back(g_MessageLines.lines[i]);
    return lines;
  }
  // Passes of the idle pass's printer work.
  void IdlePasses(int count) {
    for (int i = 0; i < count; ++i) Printer_idle_poll();
  }
  bool Print(const std::string& bytes, int session = 0) {
    return Printer_write(session, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size())) != 0;
  }

  PtyPair pty_;
};

}  // namespace qx::test

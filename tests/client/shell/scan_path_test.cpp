// Scans on their way to the shown session: scanned configuration commands
// and what they do (keys, configuration records, printers, the update
// agent), and the data identifier.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/printer_jobs.h"
#include "client/shell/app.h"
#include "client/shell/message_line_state.h"
#include "client/shell/scan_path.h"
#include "client/shell/screen_text.h"
#include "tests/client/shell/runtime_fixture.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

// Passes scans straight to Process_scanned_data on a VT session and checks where each one ends up:
// as bytes to the host, as a changed setting, as a message posted to the main window or as a
// started program. Settings, posted messages and sent bytes build up during a test. The tests
// therefore empty or preset them before a scan whose effect they measure, and some rows of the
// case tables build on the rows before them.
class ScanPathTest : public RuntimeScreenTest {
 protected:
  void SetUp() override {
    RuntimeScreenTest::SetUp();
    StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  }
  // A scan as the key queue hands it on.
  void Scan(const std::string& data, BYTE symbology = 3) {
    // The zeroed buffer is one byte longer than the work size, so the data stays terminated. The
    // copy has no bound of its own: a test's scan must fit the work size.
    BYTE buffer[kKeyWorkBufferSize + 1] = {};
    memcpy(buffer, data.data(), data.size());
    Process_scanned_data(buffer, sizeof buffer, static_cast<int>(data.size()), symbology);
  }
  // What the session sends for a scan of plain data.
  std::string SentFor(const std::string& data) {
    // Throws away what was sent earlier, so that the result belongs to this scan alone.
    Sent();
    Scan(data);
    return Sent();
  }
  std::vector<std::string> Lines() const {
    // A message that is not shown gives an empty list, even if its lines are still stored.
    std::vector<std::string> lines;
    for (int i = 0; g_MessageLines.shown && i < g_MessageLines.count; ++i) lines.push_back(g_MessageLines.lines[i]);
    return lines;
  }
};

TEST_F(ScanPathTest, ScannedCommandsAreRecognisedByTheirTwoForms) {
  struct Case {
    const char* scan;
    int index;
    int argument;
  };
  // The short form is "%$." and two letters, so its argument starts at 5; the long form puts the
  // letters before "%$$%." and its argument starts at 7. Case does not matter, an argument at the
  // very end is empty, and the short form must open the scan. "TC%$$%.x" fails with a single
  // character after the marker, where "TC%$$%.xx" passes.
  const Case cases[] = {
      {"%$.RE", 5, 5},       {"%$.re", 5, 5},       {"%$.ZZ", -1, 0},   {"%$.R", -1, 0},
      {"TC%$$%.xx", 1, 7},   {"tc%$$%.xx", 1, 7},   {"ab%$$%.xy", -1, 0}, {"TC%$$%.x", -1, 0},
      {"%$.EP000101", 12, 5}, {"x%$.RE", -1, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, which proves that -1 is really written when the scan is
    // no command.
    int index = 99;
    int argument = 0;
    const bool command = Is_scanned_command(reinterpret_cast<const BYTE*>(c.scan), static_cast<int>(strlen(c.scan)),
                                            &index, &argument);
    EXPECT_EQ(command, c.index >= 0) << c.scan;
    EXPECT_EQ(index, c.index) << c.scan;
    if (command) {
      EXPECT_EQ(argument, c.argument) << c.scan;
    }
  }
}

TEST_F(ScanPathTest, ReturnAndUnknownCodes) {
  const std::string plain = SentFor("ZZ");
  ASSERT_NE(plain.find("ZZ"), std::string::npos);
  EXPECT_EQ(SentFor("%$.RE"), "\r");
  EXPECT_EQ(SentFor("%$.re"), "\r");
  EXPECT_NE(SentFor("%$.ZZ").find("%$.ZZ"), std::string::npos) << "no command: scan data";
  // Beeps are compared with the count before the scan, since earlier scans may have added some.
  const int beeps = Error_beep_count();
  EXPECT_EQ(SentFor("%$.LP"), "");
  EXPECT_EQ(Error_beep_count(), beeps + 1) << "LP beeps";
  EXPECT_EQ(SentFor("%$.RF"), "");
}

TEST_F(ScanPathTest, ConfigurationRecordsFromAScan) {
  // The first four digits choose the setting and the rest is its value: 0001 with 01 stores 1. In
  // the next record an "s" brings in text instead of digit pairs.
  Scan("%$.EP000101");
  EXPECT_EQ(g_pSettings->SwapCrLfKeys, 1);
  Scan("%$.EP0065sABC");
  EXPECT_STREQ(g_pSettings->PrintStartMarker, "ABC");
  // Too short, a bad digit pair, an odd count of value digits.
  for (const char* bad : {"%$.EP000", "%$.EP0G0100", "%$.EP00010"}) {
    // None of the bad scans spells 7, so finding it unchanged shows that the whole record was
    // refused.
    g_pSettings->SwapCrLfKeys = 7;
    Scan(bad);
    EXPECT_EQ(g_pSettings->SwapCrLfKeys, 7) << bad;
  }
  // The long form takes its argument after its marker.
  Scan("EP%$$%.000100");
  // The loop left 7 here, so the 0 can only come from this scan.
  EXPECT_EQ(g_pSettings->SwapCrLfKeys, 0);
}

TEST_F(ScanPathTest, PrinterCommandsChooseTypeAndTransport) {
  struct Case {
    const char* scan;
    DWORD type;
    BYTE transport;
  };
  // The order of the rows matters, as settings carry over. After BP13, the scans SP14, SPx and SP
  // name no type that is accepted, so type 13 and Bluetooth both stay, although SP otherwise
  // selects serial. NP then shows the integrated port with type 13.
  const Case cases[] = {{"%$.SP3", 3, kPrinterPortSerial},     {"%$.IP50", 50, kPrinterPortInfrared},
                        {"%$.BP13", 13, kPrinterPortBluetooth}, {"%$.SP14", 13, kPrinterPortBluetooth},
                        {"%$.SPx", 13, kPrinterPortBluetooth},  {"%$.SP", 13, kPrinterPortBluetooth},
                        {"%$.NP", 13, kPrinterPortIntegrated}};
  for (const Case& c : cases) {
    Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
    Scan(c.scan);
    EXPECT_EQ(g_pSettings->PrinterType, c.type) << c.scan;
    EXPECT_EQ(g_pSettings->PrintSetting163, c.transport) << c.scan;
  }
  // Clears the message of the last row, so the line checked below comes from IP2.
  Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  Scan("%$.IP2");
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0], "  Printer selected.");
}

TEST_F(ScanPathTest, TheCurrentConfigurationCommandPostsItsMenuCommand) {
  // Empties the window's queue first, because the comparison below is with the exact list of
  // messages.
  Posted();
  Scan("%$.TC");
  EXPECT_EQ(Posted(), (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, kCmdCurrentConfig}}));
  EXPECT_EQ(g_bDisplayUpdateRequested, 1);
}

TEST_F(ScanPathTest, TheUpdateCommandStartsTheAgentAndTheClientLeaves) {
  Posted();
  Scan("%$.TUsite-7");
  EXPECT_TRUE(Posted().empty()) << "without the agent nothing happens";
  // The script writes each argument it receives on its own line. It writes to a .part file and
  // renames it at the end, so the wait below never finds a half written result.
  const std::string agent = WriteDeviceFile(
      u"\\Program Files\\Sablirox\\KRUpdate.exe",
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/agent.txt.part\"\n"
      "mv \"$(dirname \"$0\")/agent.txt.part\" \"$(dirname \"$0\")/agent.txt\"\n");
  chmod(agent.c_str(), 0755);
  Scan("%$.TUsite 7");
  EXPECT_EQ(Posted(), (std::vector<std::pair<UINT, WPARAM>>{{WM_SABLIROX_TERMINATE, 0}}));
  // The agent is a process of its own and may finish after Scan has returned.
  ASSERT_TRUE(WaitFor([&] { return DeviceFileExists(u"\\Program Files\\Sablirox\\agent.txt"); }));
  // One line shows that the identifier, space included, arrived as a single argument.
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Sablirox\\agent.txt"), "/agent:site 7\n");
}

TEST_F(ScanPathTest, TheDataIdentifierGoesWhenTheOptionIsOn) {
  struct Case {
    const char* scan;
    const char* sent;  // the scan the session gets; null for nothing
  };
  // One letter, or a digit and a letter, is removed: "1PABC" leaves "ABC" and "QX" leaves "X". If
  // nothing is left, nothing is sent. "ABC" and "1AB" begin with no such identifier and pass
  // whole.
  const Case cases[] = {{"1PABC", "ABC"}, {"2QABC", "ABC"}, {"QX", "X"},     {"VXY", "XY"},
                        {"1P", nullptr},  {"K", nullptr},   {"ABC", "ABC"}, {"1AB", "1AB"}};
  g_pSettings->DataIdentifierOption = 1;
  for (const Case& c : cases) {
    const std::string sent = SentFor(c.scan);
    if (!c.sent) {
      EXPECT_EQ(sent, "") << c.scan;
      continue;
    }
    // The expected bytes come from scanning the bare data with the option off, so whatever the
    // session adds to a scan is on both sides. The option goes on again for the next row.
    g_pSettings->DataIdentifierOption = 0;
    const std::string expected = SentFor(c.sent);
    g_pSettings->DataIdentifierOption = 1;
    EXPECT_EQ(sent, expected) << c.scan;
  }
  g_pSettings->DataIdentifierOption = 0;
  EXPECT_NE(SentFor("1PABC").find("1PABC"), std::string::npos) << "the option off keeps it";
}

}  // namespace
}  // namespace qx::test

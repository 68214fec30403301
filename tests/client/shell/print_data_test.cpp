// Pass-through print data on a 5250 screen: the start marker at its place,
// the escapes, the NUL rule, double-byte text, attribute bytes, and the end
// marker with and without the "0" that asks the host for the next page.
// The printed bytes are read from the print job's reprint copy (no printer
// port is configured).
#include <gtest/gtest.h>

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/unicode_text.h"
#include "client/net/printer_jobs.h"
#include "client/shell/screen_checks.h"
#include "tests/client/shell/runtime_fixture.h"

namespace qx::test {
namespace {

constexpr int kColumns = 80;
constexpr int kMarkerRow = 2;

class PrintDataTest : public RuntimeScreenTest {
 protected:
  void SetUp() override {
    RuntimeScreenTest::SetUp();
    StartSession(EMULATION_5250, kTerminalType5250);
    g_pSettings->PrintSetting163 = kPrinterPortNone + 1;
    Reset_printer_jobs();
    screen_ = Get_5250_screen(0);
    ASSERT_NE(screen_, nullptr);
    memset(screen_->plane, 0, sizeof screen_->plane);
  }
  void TearDown() override {
    Reset_printer_jobs();
    RuntimeScreenTest::TearDown();
  }
  // Bytes at a row and column of the plane.
  void Put(int row, int column, const std::string& bytes) {
    memcpy(screen_->plane + row * kColumns + column, bytes.data(), bytes.size());
  }
  // The marker and what follows it on the marker row; what was printed.
  std::string Print(const std::string& after) {
    Put(kMarkerRow, 0, "PRN:" + after);
    return PrintScreen();
  }
  std::string PrintScreen() {
    Reset_printer_jobs();
    Get_session_record(0)->print_job_open = 0;
    EXPECT_EQ(Parse_print_data(0, screen_->plane), 1);
    return std::string(reinterpret_cast<const char*>(g_PrinterJob.reprint), g_PrinterJob.reprintCount);
  }
  int JobOpen() { return Get_session_record(0)->print_job_open; }

  Screen5250* screen_ = nullptr;
};

TEST_F(PrintDataTest, TheStartMarkerStandsAtItsPlace) {
  EXPECT_EQ(Terminal_id_matches(0, screen_->plane), 0);
  Put(kMarkerRow, 0, "PRN:");
  EXPECT_EQ(Terminal_id_matches(0, screen_->plane), 1);
  Put(kMarkerRow, 0, "PRX:");
  EXPECT_EQ(Terminal_id_matches(0, screen_->plane), 0);
  // A marker that would reach past the screen is never there, and an empty
  // marker never stands anywhere.
  g_pSettings->PrintMarkerRow = 23;
  g_pSettings->PrintMarkerColumn = 78;
  Put(23, 78, "PR");
  EXPECT_EQ(Terminal_id_matches(0, screen_->plane), 0);
  g_pSettings->PrintStartMarker[0] = 0;
  EXPECT_EQ(Terminal_id_matches(0, screen_->plane), 0);
}

TEST_F(PrintDataTest, EscapesPrintTheirControlCodes) {
  struct Case {
    std::string after;
    std::string printed;
  };
  const Case cases[] = {
      {"Hello:PRN", "Hello"},
      {"a\\aB\\Z:PRN", std::string("a\x01" "B\x1A", 4)},
      {"\\@\\&:PRN", std::string("\x00\x1B", 2)},
      {"\\#41\\#7e:PRN", "A~"},
      {"\\#4Z:PRN", std::string("\x04" "Z", 2)},  // a non-hex character ends the code
      {"\\#Z:PRN", "Z"},
      {"\\\\x\\!:PRN", "\\x!"},  // an escaped escape character, another character
  };
  for (const Case& c : cases) {
    memset(screen_->plane, 0, sizeof screen_->plane);
    EXPECT_EQ(Print(c.after), c.printed) << c.after;
    EXPECT_EQ(JobOpen(), 0) << c.after;
  }
}

TEST_F(PrintDataTest, NulsAreSkippedOrBlanksAfterPrintableBytesOfTheirRow) {
  Put(kMarkerRow, 0, "PRN:AB");
  Put(kMarkerRow + 1, 2, "CD:PRN");
  EXPECT_EQ(PrintScreen(), "ABCD");
  g_pSettings->PrintNulAsBlank = 1;
  // The row's last cell ends the row before it is printed.
  EXPECT_EQ(PrintScreen(), "AB" + std::string(73, ' ') + "CD");
}

TEST_F(PrintDataTest, TheEndMarkerDecidesWhetherTheJobGoesOn) {
  EXPECT_EQ(Print("page:PRN0"), "page");
  EXPECT_EQ(JobOpen(), 1);
  EXPECT_EQ(Last_host_key(), 1) << "the host is asked for the next page";
  Reset_host_keys();
  memset(screen_->plane, 0, sizeof screen_->plane);
  EXPECT_EQ(Print("last:PRN1"), "last");
  EXPECT_EQ(JobOpen(), 0);
  EXPECT_EQ(Last_host_key(), 0);
  memset(screen_->plane, 0, sizeof screen_->plane);
  EXPECT_EQ(Print("more"), "more");
  EXPECT_EQ(JobOpen(), 1) << "no end marker: the next screen goes on";
  // An end marker in the screen's last cells: nothing behind it is read.
  memset(screen_->plane, 0, sizeof screen_->plane);
  Put(kMarkerRow, 0, "PRN:x");
  Put(23, kColumns - 4, ":PRN");
  EXPECT_EQ(PrintScreen(), "x");
  EXPECT_EQ(JobOpen(), 0);
}

TEST_F(PrintDataTest, DoubleByteTextAndAttributeBytes) {
  const BYTE attribute = Get_attribute_byte_first();
  const WCHAR pair = Session_display_pair_to_unicode(0, 0x41, 0x42);
  std::string after = "\x0E";
  after += std::string("\x41\x42", 2) + "\x0F";
  after += static_cast<char>(attribute);
  after += "Z:PRN";
  const std::string printed = Print(after);
  const std::string expected = {static_cast<char>(pair & 0xFF), static_cast<char>(pair >> 8), 'Z'};
  EXPECT_EQ(printed, expected);
}

TEST_F(PrintDataTest, AJobThatCannotStartPrintsNothing) {
  Put(kMarkerRow, 0, "PRN:x:PRN");
  Reset_printer_jobs();
  g_PrinterJob.owner = 1;
  Get_session_record(0)->print_job_open = 0;
  EXPECT_EQ(Parse_print_data(0, screen_->plane), 0);
}

}  // namespace
}  // namespace qx::test

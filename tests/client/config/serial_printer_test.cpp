// The serial printer's parameters from the configuration: each model's
// fixed ones, the user-defined ones read back from their records, and the
// numbers that are not in the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/config/serial_printer.h"
#include "tests/client/config/config_test_support.h"

namespace {

using qx::test::ConfigTest;

// g_SerialPrinter is shared by the whole process, so it is reset on both sides of a test: no test
// sees the previous one's values, and none are left for later tests. The base SetUp runs first and
// its TearDown last, so both resets happen while the configuration fixture is up.
class SerialPrinterTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    Reset_serial_printer_settings();
  }
  void TearDown() override {
    Reset_serial_printer_settings();
    ConfigTest::TearDown();
  }
  // The length comes from wakeLength, not from a terminator, because some wake-up strings consist
  // of zero bytes. Model 3 has two of them, which a plain C string would show as empty.
  std::string Wake() const {
    return std::string(reinterpret_cast<const char*>(g_SerialPrinter.wakeString), g_SerialPrinter.wakeLength);
  }
};

// The cases run one after another on the same global without a reset between them, so each load
// must also overwrite what the model before it left. Model 7, for example, has to bring dtrLowMs
// back to 0 after model 5 set it to 1000.
TEST_F(SerialPrinterTest, EachModelHasItsFixedParameters) {
  struct Case {
    DWORD model;
    DWORD baud;
    BYTE rts, cts;
    std::string wake;
    DWORD delay, dtrLow;
  } const cases[] = {
      {0, 9600, RTS_CONTROL_DISABLE, 1, "", 100, 0},
      {2, 9600, RTS_CONTROL_HANDSHAKE, 0, std::string(80, 'C'), 500, 0},
      {3, 9600, RTS_CONTROL_HANDSHAKE, 0, std::string(2, '\0'), 500, 0},
      {5, 19200, RTS_CONTROL_HANDSHAKE, 1, std::string(1, '\0'), 1000, 1000},
      {7, 9600, RTS_CONTROL_HANDSHAKE, 0, "\r", 100, 0},
      {8, 9600, RTS_CONTROL_HANDSHAKE, 0, "{~05}", 100, 0},
      {9, 19200, RTS_CONTROL_HANDSHAKE, 1, std::string(1, '\0'), 1000, 1000},
      {10, 9600, RTS_CONTROL_DISABLE, 1, std::string(80, 'C'), 500, 0},
      {13, 9600, RTS_CONTROL_DISABLE, 1, "", 100, 0},
      // Not in the table: the fixed parameters of the unlisted models.
      {20, 9600, RTS_CONTROL_DISABLE, 1, "", 100, 0},
  };
  // The port is taken from the configuration, not from the model: the loop expects index 2
  // whichever model is loaded.
  config_->SerialPrinterSetting183 = 2;
  g_SerialPrinter.xonXoff = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    config_->PrinterType = c.model;
    Load_serial_printer_settings(config_);
    EXPECT_EQ(g_SerialPrinter.portIndex, 2);
    EXPECT_EQ(g_SerialPrinter.baudRate, c.baud);
    EXPECT_EQ(g_SerialPrinter.rtsControl, c.rts);
    EXPECT_EQ(g_SerialPrinter.ctsCheck, c.cts);
    EXPECT_EQ(Wake(), c.wake);
    EXPECT_EQ(g_SerialPrinter.wakeDelayMs, c.delay);
    EXPECT_EQ(g_SerialPrinter.dtrLowMs, c.dtrLow);
    EXPECT_EQ(g_SerialPrinter.parity, NOPARITY);
    EXPECT_EQ(g_SerialPrinter.stopBits, TWOSTOPBITS);
    EXPECT_EQ(g_SerialPrinter.byteSize, 8);
    EXPECT_EQ(g_SerialPrinter.xonXoff, 1) << "left as it was";
    EXPECT_EQ(Serial_printer_current_model(), c.model);
  }
  // Stops the test on a null result, since the next line reads through the pointer.
  ASSERT_NE(Find_printer_model(5), nullptr);
  EXPECT_STREQ(Find_printer_model(5)->name, "COMTEC");
  EXPECT_EQ(Find_printer_model(50), nullptr);
}

// The baud rate is four bytes, low byte first: 00 4B 00 00 is 0x4B00, or 19200. A zero bits byte
// means 7 data bits, while 1 and 5 both give 8. For stop bits 1 gives two, and 0 and 7 give one.
// In the wake-up text <1B> and (41) are hexadecimal bytes, so "<1B>(41)x" becomes ESC, A, x.
TEST_F(SerialPrinterTest, UserDefinedParametersComeFromTheirRecords) {
  struct Case {
    const char* name;
    std::string baud, parity, bits, stop, text, handshake;
    DWORD wantBaud;
    BYTE wantParity, wantBits, wantStop, rts, cts, xon;
    std::string wake;
  } const cases[] = {
      {"odd, 7 bits, two stop, both handshakes", std::string("\x00\x4B\x00\x00", 4), "O", std::string(1, '\0'),
       "\x01", "<1B>(41)x", "B", 19200, ODDPARITY, 7, TWOSTOPBITS, RTS_CONTROL_HANDSHAKE, 1, 1,
       "\x1B" "Ax"},
      {"space, 8 bits, one stop, XON/XOFF", std::string("\x80\x25\x00\x00", 4), "S", "\x01", "\x00", "", "S",
       9600, SPACEPARITY, 8, ONESTOPBIT, RTS_CONTROL_DISABLE, 0, 1, ""},
      {"none, hardware only", std::string("\xC0\x12\x00\x00", 4), "N", "\x05", "\x07", "abc", "H", 4800,
       NOPARITY, 8, ONESTOPBIT, RTS_CONTROL_HANDSHAKE, 1, 0, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte with the value 50, not the digits "50". The table of fixed models has no entry for
    // this number.
    ASSERT_EQ(Apply(0, 12, std::string(1, 50)), 1);
    ASSERT_EQ(Apply(0, 184, c.baud), 1);
    ASSERT_EQ(Apply(0, 185, c.parity), 1);
    ASSERT_EQ(Apply(0, 186, c.bits), 1);
    // The "\x00" of the second case turns into an empty std::string, because the conversion stops
    // at the zero. It is replaced here by one real zero byte so that the record still carries its
    // data.
    ASSERT_EQ(Apply(0, 187, std::string(c.stop.empty() ? std::string(1, '\0') : c.stop)), 1);
    ASSERT_EQ(Apply(0, 188, c.text), 1);
    ASSERT_EQ(Apply(0, 189, c.handshake), 1);
    Load_serial_printer_settings(config_);
    EXPECT_EQ(g_SerialPrinter.baudRate, c.wantBaud);
    EXPECT_EQ(g_SerialPrinter.parity, c.wantParity);
    EXPECT_EQ(g_SerialPrinter.byteSize, c.wantBits);
    EXPECT_EQ(g_SerialPrinter.stopBits, c.wantStop);
    EXPECT_EQ(g_SerialPrinter.rtsControl, c.rts);
    EXPECT_EQ(g_SerialPrinter.ctsCheck, c.cts);
    EXPECT_EQ(g_SerialPrinter.xonXoff, c.xon);
    EXPECT_EQ(Wake(), c.wake);
    EXPECT_EQ(g_SerialPrinter.wakeDelayMs, 100u);
    EXPECT_EQ(g_SerialPrinter.dtrLowMs, 0u);
  }
  // The longest wake-up text fills at most 100 bytes of the buffer.
  ASSERT_EQ(Apply(0, 188, std::string(50, 'W')), 1);
  // The last case's other settings still stand, so this load differs from it in the text alone.
  Load_serial_printer_settings(config_);
  EXPECT_EQ(Wake(), std::string(50, 'W'));
}

}  // namespace

// COM data and 5250 screens: the Com Data Field, and screen commands behind
// the marker decoded and written to a socat pty.
#include <gtest/gtest.h>

#include <string>

#include "client/config/device_config.h"
#include "client/emulation/keys5250.h"
#include "client/net/com_commands.h"
#include "client/net/com_data.h"
#include "client/net/com_read.h"
#include "client/net/rf_wait.h"
#include "client/runtime/key_queue.h"
#include "tests/client/emulation/ds5250_fixture.h"
#include "tests/support/pty_pair.h"

namespace {

using qx::test::Bytes;

// The number given to SetComPortPath; it has to name the same port as the character '3' that SetUp
// puts in ComPort, or Com_data_start would not reach the pty.
constexpr int kPort = 3;
constexpr WORD kFfw = 0x4000;

class ComScreenTest : public qx::test::Ds5250Test {
 protected:
  // The defaults overwrite the whole COM configuration, so ComPort is set after them. The serial
  // layer, the COM data and the key queue are emptied first because they are global and outlive a
  // test.
  void SetUp() override {
    Ds5250Test::SetUp();
    g_nActiveSession = 0;
    Simulate_rf_out_of_range(0);
    qx::devices::ResetSerialForTest();
    Reset_com_data();
    Reset_key_queue();
    Set_com_data_defaults(&g_ComDataConfig);
    g_ComDataConfig.ComPort = '3';
  }
  // Tests change ComDestination, ComHexMode and ComCommandColumn in the global configuration; the
  // defaults are put back here so that those settings do not reach the next test.
  void TearDown() override {
    Reset_com_data();
    Reset_key_queue();
    Set_com_data_defaults(&g_ComDataConfig);
    qx::devices::ResetSerialForTest();
    Ds5250Test::TearDown();
  }
  // A failed ASSERT leaves this helper but not the test that called it. The path must be set
  // before Com_data_start, which opens the port.
  void OpenPort() {
    ASSERT_TRUE(pty_.Start(qx::test::MakeScratchFolder("com")));
    qx::devices::SetComPortPath(kPort, pty_.ClientEnd());
    ASSERT_EQ(Com_data_start(), 1);
  }
  // Two input fields: 10 positions at row 5, 3 at row 7; cursor on the first.
  void Form() {
    // The start-of-field order puts an attribute at column 9, so the input positions begin at
    // column 10, where the insert-cursor order (0x13) places the cursor.
    Host(Cat({{0x04, 0x40}, Wtd(0, 0x08, Cat({Sba(5, 9), Sof(kFfw, 0x20, 10), Sba(7, 9), Sof(kFfw, 0x20, 3),
                                             {0x13, 5, 10}}))}));
  }
  // Text at (row, column), 1-based, on a cleared screen (wide: 27 x 132).
  void Screen(const std::vector<std::pair<int, std::string>>& texts, bool wide = false) {
    // Each pair is a column and its text; row 3 is used for every text, and the orders pile up
    // into one write.
    Bytes orders;
    for (const auto& [column, text] : texts) orders = Cat({orders, Sba(3, column), E(text)});
    // 0x40 is Clear Unit and 0x20 Clear Unit Alternate, which switches the display to 27 x 132.
    Host(Cat({{0x04, static_cast<BYTE>(wide ? 0x20 : 0x40)}, Wtd(0, 0x08, orders)}));
  }
  // The command sent to the port, read on the test's end until as many
  // bytes as expected came (more would show up in the next read).
  std::string Command(size_t expected) {
    // The check and the sending look at the same plane. The port stays open from case to case, so
    // surplus bytes of one command would spoil the comparison of the following one.
    EXPECT_EQ(Com_command_on_screen(0, S()->plane), 1);
    EXPECT_EQ(Com_send_screen_command(0, S()->plane), 1);
    return pty_.Read(expected);
  }
  std::string Field(int index) {
    // The field's row and column count from 0 while Text counts from 1, hence the added ones.
    const Field5250& field = S()->fields[index];
    return Text(field.row + 1, field.column + 1, field.length);
  }

  qx::test::PtyPair pty_;
};

TEST_F(ComScreenTest, TheComDataFieldTakesAtMostItsLengthAndExitsShortData) {
  g_ComDataConfig.ComDestination = 2;
  Form();
  const std::string data = "ABCD";
  Com_receive(reinterpret_cast<const BYTE*>(data.data()), 4);
  Com_read_data(13);
  EXPECT_EQ(Field(0), "..........") << "no Com Data Field: the data waits";
  EXPECT_EQ(g_ComData.count, 4);
  // The four bytes were kept while no field was named, so the next Com_read_data can still write
  // them: "ABCD" fills 4 of 10 positions and the other 6 show as dots.
  Set_com_data_field(0, 1);
  Com_read_data(13);
  EXPECT_EQ(Field(0), "ABCD......");
  EXPECT_EQ(S()->cursor_row + 1, 7) << "Field Exit moved on";
  Form();
  Set_com_data_field(0, 1);
  // Twelve bytes meet a field of ten: K and L are dropped and do not spill into the second field.
  Com_deliver(2, 0, reinterpret_cast<const BYTE*>("ABCDEFGHIJKL"), 12);
  EXPECT_EQ(Field(0), "ABCDEFGHIJ");
  EXPECT_EQ(Field(1), "...") << "nothing beyond the field's length";
}

// Case one in order: \a gives 01, \@ gives 00, \& gives 1B, \#41 gives 41, a doubled backslash
// gives one, and \Z gives 1A, so letters count from 1 in either case. In case two \#4G loses the 4
// and keeps the G.
TEST_F(ComScreenTest, EscapedCommandsAreDecoded) {
  OpenPort();
  struct Case {
    const char* name;
    std::string text;
    // The first expected string carries its length, 6, because a plain literal would end at the
    // embedded NUL.
    std::string bytes;
  } const cases[] = {
      {"letters, NUL, ESC, code, backslash", "OUTCOM \\a\\@\\&\\#41\\\\\\Z OUTCOM",
       std::string("\x01\x00\x1B\x41\\\x1A", 6)},
      {"a code cut short keeps its ending character", "OUTCOM \\#4G\\#Gx\\! OUTCOM", "GGx!"},
      {"plain text", "OUTCOM hello OUTCOM", "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen({{1, c.text}});
    EXPECT_EQ(Command(c.bytes.size()), c.bytes);
  }
}

// Digits are taken in twos: 41424 becomes 41, 42 and 40. A character that is no hex digit counts
// as 0 and keeps its place in the pair, so 4Z7g becomes 40 and 70.
TEST_F(ComScreenTest, HexCommandsPairDigitsAndAnOddLastDigitWithZero) {
  OpenPort();
  g_ComDataConfig.ComHexMode = 1;
  struct Case {
    std::string text;
    std::string bytes;
  } const cases[] = {
      {"OUTCOM 414243 OUTCOM", "ABC"},
      {"OUTCOM 41424 OUTCOM", "AB\x40"},
      {"OUTCOM 4Z7g OUTCOM", std::string("\x40\x70", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Screen({{1, c.text}});
    EXPECT_EQ(Command(c.bytes.size()), c.bytes);
  }
}

TEST_F(ComScreenTest, EmptyPositionsInsideARowAreBlanksAlsoOnWideScreens) {
  OpenPort();
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "132 columns" : "80 columns");
    // "ab" at columns 8-9, "cd" and the closing marker from column 61.
    Screen({{1, "OUTCOM ab"}, {61, "cd OUTCOM"}}, wide);
    ASSERT_EQ(Get_5250_columns(S()), wide ? 132 : 80);
    // "ab" ends at column 9 and "cd" starts at 61, which leaves columns 10 to 60, or 51 blanks.
    // The blank before the closing marker is not part of the command.
    const std::string expected = "ab" + std::string(51, ' ') + "cd";
    EXPECT_EQ(Command(expected.size()), expected);
  }
}

TEST_F(ComScreenTest, TheMarkerMustStandAtItsPlaceWhileThePortIsOpen) {
  Screen({{1, "OUTCOM x OUTCOM"}});
  EXPECT_EQ(Com_command_on_screen(0, S()->plane), 0) << "port closed";
  OpenPort();
  EXPECT_EQ(Com_command_on_screen(0, S()->plane), 1);
  Screen({{2, "OUTCOM x OUTCOM"}});
  EXPECT_EQ(Com_command_on_screen(0, S()->plane), 0) << "one column off";
  // ComCommandColumn counts from 0, so 1 means screen column 2. The screen is left as it was; the
  // setting alone turns the refusal into a match.
  g_ComDataConfig.ComCommandColumn = 1;
  EXPECT_EQ(Com_command_on_screen(0, S()->plane), 1);
}

}  // namespace

// COM data and a 3270 screen: a complete screen that shows the marker sends
// its command to the port (a pty) and takes COM data of destination 2 at
// its cursor; a screen without the marker does not.
#include <gtest/gtest.h>

#include "client/config/device_config.h"
#include "client/net/com_data.h"
#include "client/net/com_read.h"
#include "client/runtime/key_queue.h"
#include "tests/client/emulation/session3270_fixture.h"
#include "tests/support/device_test.h"
#include "tests/support/pty_pair.h"

namespace {

using qx::test::Ebcdic;

class Com3270Test : public qx::test::Session3270Test {
 protected:
  void SetUp() override {
    qx::test::Session3270Test::SetUp();
    qx::devices::ResetSerialForTest();
    Reset_com_data();
    Reset_key_queue();
    Set_com_data_defaults(&g_ComDataConfig);
    g_ComDataConfig.ComPort = '3';
    g_ComDataConfig.ComDestination = 2;
    ASSERT_TRUE(pty_.Start(qx::test::MakeScratchFolder("com3270")));
    qx::devices::SetComPortPath(3, pty_.ClientEnd());
    ASSERT_EQ(Com_data_start(), 1);
  }
  void TearDown() override {
    Reset_com_data();
    Reset_key_queue();
    Set_com_data_defaults(&g_ComDataConfig);
    qx::devices::ResetSerialForTest();
    qx::test::Session3270Test::TearDown();
  }
  // Erase/Write: `text` at row 2, column 0 (address 160), the cursor at
  // row 5 (address 400).
  void Screen(const std::string& text) {
    Feed(Join({qx::test::Hex("F5 C3 11 C2 60"), Ebcdic(text), qx::test::Hex("11 C6 50 13")}));
  }

  qx::test::PtyPair pty_;
};

TEST_F(Com3270Test, AScreenWithTheMarkerSendsItsCommandAndTakesComData) {
  Screen("OUTCOM hello OUTCOM");
  EXPECT_EQ(pty_.Read(5), "hello");
  EXPECT_EQ(Com_data_field(), 0);
  const std::string data = "XYZ";
  Com_receive(reinterpret_cast<const BYTE*>(data.data()), 3);
  Com_read_data(13);
  EXPECT_EQ(Text(400, 3), "XYZ") << "typed at the cursor";
  Screen("no marker here");
  EXPECT_EQ(Com_data_field(), -1);
  Com_receive(reinterpret_cast<const BYTE*>(data.data()), 3);
  Com_read_data(13);
  EXPECT_EQ(Text(400, 3), "   ");
  EXPECT_EQ(g_ComData.count, 3) << "the data waits for a screen that takes it";
}

TEST_F(Com3270Test, AFieldAttributeInsideAScreenCommandIsSkipped) {
  // Start Field with an attribute byte between "he" and "llo".
  Feed(Join({qx::test::Hex("F5 C3 11 C2 60"), Ebcdic("OUTCOM he"), qx::test::Hex("1D 20"), Ebcdic("llo OUTCOM"),
             qx::test::Hex("11 C6 50 13")}));
  EXPECT_EQ(pty_.Read(5), "hello");
}

}  // namespace

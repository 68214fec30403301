// The whole road of a host screen: a recorded flow served by replay.py on a
// loopback port, the client's connection to it, the idle passes that poll
// the socket, hand the host data to the session's parser and update the
// display, and the screen view painted into a headless window. The view's
// planes are compared with a text dump and the window with a picture.
//
// QX_UPDATE_GOLDEN=1 rewrites the golden files; QX_SNAPSHOT_DIR=folder
// keeps the pictures taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "client/runtime/session.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/client/display/loopback_host_fixture.h"

namespace {

const std::string kGoldenFolder = std::string(QX_SOURCE_DIR) + "/tests/fixtures/display/";

std::string Read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class EndToEndTest : public qx::test::LoopbackHostTest {
 protected:
  // The dump and the painted window against the golden files NAME.txt and
  // NAME.png.
  void Compare_with_goldens(const char* name) {
    view_->HideCursor();
    Paint();
    const std::string dump = qx::test::Plane_dump(*view_);
    const std::string kept = std::getenv("QX_SNAPSHOT_DIR") ? std::getenv("QX_SNAPSHOT_DIR")
                                                            : qx::test::MakeScratchFolder("end-to-end");
    const std::string picture = kept + "/" + name + ".png";
    ASSERT_TRUE(qx::gdi::SaveWindowPng(window_, picture)) << picture;
    // Written first, then compared as always.
    if (std::getenv("QX_UPDATE_GOLDEN")) {
      std::ofstream(kGoldenFolder + name + ".txt", std::ios::binary) << dump;
      qx::gdi::Image image;
      ASSERT_TRUE(qx::gdi::ReadPng(picture, image));
      ASSERT_TRUE(qx::gdi::WritePng(image, kGoldenFolder + name + ".png"));
    }
    EXPECT_EQ(dump, Read_text(kGoldenFolder + name + ".txt"));
    qx::gdi::Image golden;
    qx::gdi::Image taken;
    ASSERT_TRUE(qx::gdi::ReadPng(kGoldenFolder + name + ".png", golden));
    ASSERT_TRUE(qx::gdi::ReadPng(picture, taken));
    const qx::gdi::ImageDifference difference = qx::gdi::CompareImages(golden, taken, 8);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_EQ(difference.differentPixels, 0u) << "see " << picture;
  }
};

TEST_F(EndToEndTest, ARecorded5250SignOnScreen) {
  if (!Serve_flow("tn5250/login.yml")) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("Sign On")) << qx::test::View_rows(*view_) << Peer_output();
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_5250);
  Compare_with_goldens("e2e_5250_sign_on");
}

TEST_F(EndToEndTest, ARecorded3270WelcomeScreen) {
  if (!Serve_flow("tn3270/login.yml")) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  Connect("IBM-3278-2");
  ASSERT_TRUE(Idle_until_view_shows("ENTER USERID")) << qx::test::View_rows(*view_) << Peer_output();
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_3270);
  Compare_with_goldens("e2e_3270_welcome");
}

TEST_F(EndToEndTest, AVtSessionScrollingColouredText) {
  if (!Serve_flow("display/vt_ls_color.yml")) GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  Connect("VT220");
  ASSERT_TRUE(Idle_until_view_shows("underlined")) << qx::test::View_rows(*view_) << Peer_output();
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_VTHP);
  Compare_with_goldens("e2e_vt_ls_color");
}

}  // namespace

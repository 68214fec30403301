// The viewer run as a program: a page file painted into a snapshot equals
// the layout's golden picture of the same page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/gdi_draw.h"

namespace {

TEST(QxHtmlView, PaintsAPageFileAsTheLayoutDoes) {
  char folder[] = "/tmp/qxhtmlview_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string out = std::string(folder) + "/table.png";
  std::string command = "QX_DISPLAY=headless QX_SCREEN=240x320 '" QX_HTMLVIEW "' --snapshot '" + out +
                        "' '" QX_HTML_PAGES "/table.html' 2>/dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  qx::gdi::Image shot, golden;
  ASSERT_TRUE(qx::gdi::ReadPng(out, shot));
  ASSERT_TRUE(qx::gdi::ReadPng(QX_HTML_PAGES "/../goldens/table_z2.png", golden));
  qx::gdi::ImageDifference d = qx::gdi::CompareImages(shot, golden, 8);
  EXPECT_TRUE(d.sameSize);
  EXPECT_LE(d.differentPixels, 40u);
  unlink(out.c_str());
  rmdir(folder);

  // Without a page it says how it is used.
  EXPECT_NE(system("'" QX_HTMLVIEW "' 2>/dev/null"), 0);
}

}  // namespace

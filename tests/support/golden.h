// A picture against its golden PNG, pixel for pixel; QX_UPDATE_GOLDEN=1
// writes the picture as the golden one first.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/gdi_draw.h"

namespace qx::test {

inline void ExpectGoldenPicture(const qx::gdi::Image& shown, const std::string& golden) {
  if (std::getenv("QX_UPDATE_GOLDEN")) {
    ASSERT_TRUE(qx::gdi::WritePng(shown, golden));
  }
  qx::gdi::Image want;
  ASSERT_TRUE(qx::gdi::ReadPng(golden, want)) << golden;
  const auto difference = qx::gdi::CompareImages(shown, want, 0);
  EXPECT_TRUE(difference.sameSize);
  EXPECT_EQ(difference.differentPixels, 0u);
}

}  // namespace qx::test

// What the COM tests share: a fixture that checks every object it made is
// gone at the end, and a small counted object.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/com.h"

namespace qx::test {

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { liveAtStart_ = qx::com::LiveObjects(); }
  void TearDown() override { EXPECT_EQ(qx::com::LiveObjects(), liveAtStart_) << "an object was not released"; }

 private:
  LONG liveAtStart_ = 0;
};

}  // namespace qx::test

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "tests/support/device_test.h"

// Every test binary starts in a device root of its own, so nothing a test
// writes reaches a person's real device folder; what a program tells a
// person on stderr stays out of the tests' output. No test and no program it
// starts shows anything to a person unless the test asks for a display.
int main(int argc, char** argv) {
  unsetenv("QX_DISPLAY");
  qx::fs::SetDeviceRoot(qx::test::MakeScratchFolder("device-main"));
  qx::display::SetTellingStream(nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

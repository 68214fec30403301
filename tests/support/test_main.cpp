#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "tests/support/device_test.h"

// Every test binary starts in a device root of its own, so nothing a test
// writes reaches a person's real device folder. It is set before the
// program's other global objects are built: some of the client's read their
// files as they are built.
namespace {
struct ScratchDeviceRoot {
  ScratchDeviceRoot() { qx::fs::SetDeviceRoot(qx::test::MakeScratchFolder("device-main")); }
} g_scratchDeviceRoot __attribute__((init_priority(101)));
}  // namespace

// What a program tells a person on stderr stays out of the tests' output.
int main(int argc, char** argv) {
  qx::display::SetTellingStream(nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

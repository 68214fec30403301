#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/fs/fs_internal.h"
#include "tests/support/device_test.h"

// Every test binary starts in a device root of its own, so nothing a test
// writes reaches a person's real device folder, and no test (nor a program
// it starts) shows anything to a person unless the test asks for a display.
// Both are set before the program's other global objects are built: some of
// the client's read their files as they are built.
namespace {
struct ScratchStart {
  ScratchStart() {
    // Said outright: the client started from a terminal shows itself there
    // unless told otherwise, and its children inherit this.
    setenv("QX_DISPLAY", "headless", 1);
    // A run of the tests as on a kernel without openat2 (AGAIN_WITH).
    if (getenv("QX_TEST_OPEN_FALLBACK")) qx::fs::detail::ForceOpenFallback(true);
    qx::fs::SetDeviceRoot(qx::test::MakeScratchFolder("device-main"));
  }
} g_scratchStart __attribute__((init_priority(101)));
}  // namespace

// What a program tells a person on stderr stays out of the tests' output.
int main(int argc, char** argv) {
  qx::display::SetTellingStream(nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  qx::test::SetRunFailed(result != 0);
  // A display a test started stops here, before the program's objects are
  // torn down under its thread.
  qx::display::Finish();
  return result;
}

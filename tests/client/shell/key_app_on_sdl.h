// The application object on the sdl display of a desktop in memory (Xvfb),
// with a person's keys pressed on that desktop (XTest): failed with the
// reason when there is no such display. The display and the person work in
// real time.
#pragma once

#include <functional>

#include "tests/client/shell/key_app_test.h"
// X11 has a KeyCode of its own; the client's is the one these tests mean.
#define KeyCode X11KeyCode
#include "tests/platform/display/sdl_desktop.h"
#undef KeyCode

namespace qx::test {

class KeyAppOnSdl : public KeyAppTest {
 protected:
  void SetUp() override {
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    KeyAppTest::SetUp();
    if (HasFatalFailure()) return;
    qx::time::UseRealClock();
  }

  // Handles this thread's messages until `done` holds (bounded).
  bool Until(const std::function<bool()>& done) {
    return WaitFor([&] {
      Pump();
      return done();
    });
  }

  SdlDesktop* desktop_ = nullptr;
};

}  // namespace qx::test

// One desktop in memory (Xvfb) with the sdl display on it, for the whole
// test program: there can be one sdl display in a process. Never stopped
// here: the display uses it until the program's end, and then it ends by
// itself.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/display/display.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#include "tests/platform/display/x_client.h"

namespace qx::test {

struct SdlDesktop {
  bool up = false;
  std::string why;       // when it is not up
  std::string snapshot;  // the PNG the display rewrites with every frame
  Xvfb server;
  XClient x;
};

// Made at the first call: the device screen at its default size (240x320).
inline SdlDesktop& TheSdlDesktop() {
  static SdlDesktop* desktop = [] {
    auto* d = new SdlDesktop;
    if (!d->server.Start(800, 600, d->why)) return d;
    // Connected first: the desktop ends when its last program leaves, and
    // the display's start-up may come and go before it stays.
    if (!d->x.Open(d->server.Name())) {
      d->why = "cannot reach the desktop";
      return d;
    }
    setenv("DISPLAY", d->server.Name().c_str(), 1);
    d->snapshot = MakeScratchFolder("sdl") + "/shown.png";
    display::SdlOptions options;
    options.snapshot = d->snapshot;
    auto sdl = display::MakeSdl(options, &d->why);
    if (!sdl) return d;
    display::Use(std::move(sdl));
    d->up = true;
    return d;
  }();
  return *desktop;
}

}  // namespace qx::test

// One desktop in memory (Xvfb) with the program's one sdl display on it,
// made the first time a test asks and kept until the program ends (there
// can be one sdl display). `up` says whether it is there, `why` why not.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/display.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/platform/display/x_client.h"
#include "tests/support/device_test.h"

namespace qx::test {

struct SdlDesktop {
  bool up = false;
  std::string why;
  std::string folder;    // scratch folder of the display
  std::string snapshot;  // what the display shows, rewritten with each frame
  Xvfb server;
  XClient x;
};

// The device screen is `width` by `height`; later calls get the same one.
inline SdlDesktop& TheSdlDesktop(int width = 240, int height = 320) {
  static SdlDesktop* desktop = [width, height] {
    auto* d = new SdlDesktop;
    // Never stopped here: the display uses it until the program's end, and
    // then it ends by itself.
    if (!d->server.Start(std::max(800, width), std::max(600, height), d->why)) return d;
    // Connected first: the desktop ends when its last program leaves, and
    // the display's start-up may come and go before it stays.
    if (!d->x.Open(d->server.Name())) {
      d->why = "cannot reach the desktop";
      return d;
    }
    setenv("DISPLAY", d->server.Name().c_str(), 1);
    d->folder = MakeScratchFolder("sdl");
    d->snapshot = d->folder + "/shown.png";
    display::SdlOptions options;
    options.width = width;
    options.height = height;
    options.snapshot = d->snapshot;
    auto sdl = display::MakeSdl(options, &d->why);
    if (!sdl) return d;
    display::Use(std::move(sdl));
    d->up = true;
    return d;
  }();
  return *desktop;
}

// Keeps what the display shows now, once it is shown, as `picture` in the
// display's scratch folder.
inline void Keep_shown(const SdlDesktop& desktop, const std::string& picture) {
  display::WaitUntilShown(10000);
  std::error_code ignored;
  std::filesystem::copy_file(desktop.snapshot, desktop.folder + "/" + picture,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

}  // namespace qx::test

// The sdl display and the audio output share SDL in one process: a tone
// plays on while the display stops, starts while it stops, and a program
// that ends with a tone playing (or starting) ends at once and cleanly.
// Each case runs in a program of its own (qx_sdl_sound_probe), since a
// process has one sdl display; its window is on a desktop in memory
// (Xvfb) or on SDL's dummy video driver, its sound on SDL's disk driver.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

class SdlSoundTest : public testing::Test {
 protected:
  struct Run {
    int status = 0;
    std::string result, errors;
  };

  Run Probe(const std::string& what, bool x11) {
    const std::string folder = MakeScratchFolder("sdlsound");
    std::vector<std::string> environment;
    // A desktop of its own: one ends when its last program leaves, and
    // another may take its name then.
    Xvfb desktop;
    std::string why;
    if (x11 && !desktop.Start(800, 600, why)) return Run{-3, "", why};
    if (x11) environment = {"DISPLAY=" + desktop.Name(), "SDL_VIDEODRIVER="};
    else environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=dummy"};
    const pid_t pid = StartProgram({QX_SDL_SOUND_PROBE, what, folder}, environment, folder + "/errors");
    Run run;
    run.status = pid ? EndOf(pid, 60) : -2;
    run.result = ReadWholeFile(folder + "/result");
    run.errors = ReadWholeFile(folder + "/errors");
    return run;
  }

  // Each case on X and on the dummy video driver: it ends by itself, clean,
  // having seen what `result` says.
  void Expect_on_both(std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (const auto& [what, result] : cases) {
      for (bool x11 : {true, false}) {
        SCOPED_TRACE(std::string(what) + (x11 ? " on X" : " on the dummy video driver"));
        const Run run = Probe(what, x11);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.result, result);
        EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
      }
    }
  }
};

TEST_F(SdlSoundTest, ATonePlaysToItsEndWhileTheDisplayStopsAndSoundGoesOnAfter) {
  Expect_on_both({{"stop-while-playing", "tone 0\nafter 0\nwhole\n"},
                  {"stop-while-starting", "tone 0\nafter 0\nwhole\n"}});
}

TEST_F(SdlSoundTest, AProgramEndsAtOnceAndCleanlyWithAToneSounding) {
  // The tone is a minute long: an exit that waited for it would not end
  // within the bound.
  Expect_on_both({{"exit-while-playing", "leaving\nclosed at exit\n"}, {"exit-while-starting", "leaving\n"}});
}

TEST_F(SdlSoundTest, SigtermAsksTheProgramToCloseWhetherItsSoundOrItsDisplayStartedSdlFirst) {
  Expect_on_both({{"signal-after-sound", "tone 0\nasked to close\n"},
                  {"signal-before-sound", "tone 0\nasked to close\n"}});
}

TEST_F(SdlSoundTest, SigtermStillEndsAProgramThatBeepsWithoutADisplay) {
  // SDL's audio starts SDL's events, which would take the signal.
  const Run run = Probe("signal-without-display", false);
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors;
  EXPECT_EQ(run.result, "tone 0\n");
}

}  // namespace
}  // namespace qx::test

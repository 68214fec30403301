// The look for a sound device on a machine that has none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/devices/sound.h"
#include "tests/support/mapped_libraries.h"

namespace {

// Loading the audio output brings in SDL and the sound servers' libraries,
// some megabytes the client kept for good even with nothing to play on.
TEST(SoundDevice, ALookThatFindsNoDeviceLetsTheAudioOutputGoAndRemembersIt) {
  // An audio driver that does not exist: no device, whatever the machine has.
  setenv("SDL_AUDIODRIVER", "qx-none", 1);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  std::string mapped = qx::test::Mapped_libraries();
  EXPECT_EQ(mapped.find("qxaudio_sdl.so"), std::string::npos);
  EXPECT_EQ(mapped.find("libSDL2"), std::string::npos);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  mapped = qx::test::Mapped_libraries();
  EXPECT_EQ(mapped.find("qxaudio_sdl.so"), std::string::npos) << "the answer is remembered";
}

}  // namespace

// The look for an audio output on a machine that shows no sign of one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/devices/sound.h"
#include "platform/devices/sound_signs.h"

namespace {

namespace fs = std::filesystem;

// The pretend machine's environment, read through Variable() so that the table's cases don't
// depend on the variables of the real process.
std::map<std::string, std::string> g_variables;

// Gives null for an absent variable, as getenv does. The pointer belongs to the map and holds only
// until that entry is changed or cleared.
const char* Variable(const char* name) {
  auto found = g_variables.find(name);
  return found == g_variables.end() ? nullptr : found->second.c_str();
}

// A temporary directory that serves as the root of a pretend machine and is removed with the
// object.
struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/qx-sound-signs-XXXXXX";
    // mkdtemp writes the final name into the array, which therefore can't be a string literal. On
    // failure the path stays empty, and absolute names put under it would mean the host's own
    // files, so the tests assert on it first.
    path = mkdtemp(name) ? name : "";
  }
  ~Folder() {
    // The overload with an error code reports a failed removal without throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  void Put(const std::string& file, const std::string& text = "") const {
    // File names start with a slash, so they are joined as text: the / operator of fs::path would
    // drop the root before an absolute name.
    fs::create_directories(fs::path(path + file).parent_path());
    std::ofstream(path + file) << text;
  }
};

// A sign SDL's drivers would use, each alone on an empty machine.
TEST(SoundSigns, EachSignOfAnOutputIsSeenAndAnEmptyMachineShowsNone) {
  // Null fields leave that part out. A file with null text is created and removed again, so that
  // only its folder remains.
  struct Case {
    const char* what;
    const char* variable;
    const char* value;
    const char* file;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"nothing", nullptr, nullptr, nullptr, nullptr, false},
      {"a driver chosen", "SDL_AUDIODRIVER", "disk", nullptr, nullptr, true},
      {"a server by address", "PULSE_SERVER", "tcp:10.0.0.2", nullptr, nullptr, true},
      {"a sound card", nullptr, nullptr, "/dev/snd/pcmC0D0p", "", true},
      {"a sound folder without a card", nullptr, nullptr, "/dev/snd/.keep", nullptr, false},
      {"OSS", nullptr, nullptr, "/dev/dsp", "", true},
      {"the session's PulseAudio", "XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/1000/pulse/native", "", true},
      {"the session's PipeWire", "XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/1000/pipewire-0", "", true},
      {"a socket of another session", "XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/7/pulse/native", "", false},
      {"the system's PulseAudio", nullptr, nullptr, "/run/pulse/native", "", true},
      {"JACK", nullptr, nullptr, "/dev/shm/jack-0-0", "", true},
      {"another program's shared memory", nullptr, nullptr, "/dev/shm/qx-other", "", false},
      {"ALSA's own set-up", "HOME", "/home/ann", "/home/ann/.asoundrc", "pcm.!default x", true},
      {"a configured server", nullptr, nullptr, "/etc/pulse/client.conf", "  default-server = 10.0.0.2\n", true},
      {"the shipped configuration", nullptr, nullptr, "/etc/pulse/client.conf", "; default-server =\n", false},
      {"a server in a drop-in", nullptr, nullptr, "/etc/pulse/client.conf.d/01-net.conf", "default-server=x\n", true},
  };
  for (const Case& c : cases) {
    Folder machine;
    ASSERT_FALSE(machine.path.empty());
    // The map is global, so a variable from the case before would count as a sign in this one.
    g_variables.clear();
    if (c.variable) g_variables[c.variable] = c.value;
    if (c.file) machine.Put(c.file, c.text ? c.text : "");
    // For /dev/snd/.keep this leaves an empty /dev/snd, which must not pass for a card.
    if (c.file && !c.text) fs::remove(machine.path + c.file);
    EXPECT_EQ(qx::devices::AudioDeviceMayExist(machine.path, Variable), c.expected) << c.what;
  }
}

// Loading SDL's audio to learn that there is no device cost each start
// about 100 ms of CPU.
TEST(SoundSigns, ALookOnAMachineWithoutSignsLoadsNoAudioModule) {
  Folder machine;
  ASSERT_FALSE(machine.path.empty());
  // waveOutGetNumDevs takes no variable lookup, so this test has to arrange the environment of the
  // process itself.
  for (const char* name : {"SDL_AUDIODRIVER", "AUDIODEV", "PULSE_SERVER", "PIPEWIRE_REMOTE", "JACK_DEFAULT_SERVER",
                           "AUDIODEVICE", "AUDIOSERVER", "ALSA_CONFIG_PATH", "XDG_CONFIG_HOME"})
    unsetenv(name);
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  setenv("HOME", "/home/ann", 1);
  qx::devices::SetAudioSignsRoot(machine.path);
  // Compared with its value before the calls and not with zero, since an earlier test in the same
  // process may have loaded the module.
  const int loads = qx::devices::AudioModuleLoads();
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(qx::devices::AudioModuleLoads(), loads);
  // Mono, 16 bits at 22050 samples a second: 2 bytes a block, so 44100 bytes a second. The format
  // is consistent, which leaves the missing driver as the reason for the refusal.
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  HWAVEOUT output = nullptr;
  EXPECT_EQ(waveOutOpen(&output, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER)
      << "an output opens as it did when SDL found no device";
}

}  // namespace

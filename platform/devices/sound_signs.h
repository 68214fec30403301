// The look for an audio output before SDL's audio is loaded.
#pragma once

#include <string>

namespace qx::devices {

// Whether the machine shows any sign of a sound device SDL or a sound
// server could open, for playing or for recording: a driver chosen by
// SDL_AUDIODRIVER, a sound card's device files, a sound server's socket or
// address. Without one, the look for a device answers none without
// loading the libraries that would look (SDL's audio and the sound
// servers' clients cost a start about 100 ms of CPU and megabytes).
// `root` prefixes every path looked at (tests); `environment` reads a
// variable (null when unset).
bool AudioDeviceMayExist(const std::string& root, const char* (*environment)(const char*));
// The same on this machine and the process's environment.
bool SoundDeviceMayExist();
// Test control: the folder the look's paths are under (empty: the
// machine's own); how often the audio module was loaded.
void SetAudioSignsRoot(const std::string& root);
int AudioModuleLoads();

}  // namespace qx::devices

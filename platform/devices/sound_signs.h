// The look for an audio output before SDL's audio is loaded.
#pragma once

#include <string>

namespace qx::devices {

// Whether the machine shows any sign of an audio output SDL could open: a
// driver chosen by SDL_AUDIODRIVER, a sound card's device files, a sound
// server's socket or address. Without one, the look for a device answers
// none without loading the audio module (SDL and the sound servers'
// libraries cost a start about 100 ms of CPU). `root` prefixes every path
// looked at (tests); `environment` reads a variable (null when unset).
bool AudioOutputMayExist(const std::string& root, const char* (*environment)(const char*));
// Test control: the folder the look's paths are under (empty: the
// machine's own); how often the audio module was loaded.
void SetAudioSignsRoot(const std::string& root);
int AudioModuleLoads();

}  // namespace qx::devices

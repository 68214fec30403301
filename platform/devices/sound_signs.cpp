// The signs of an audio output, looked at before SDL's audio is loaded.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/devices/sound_signs.h"

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool Has_entries(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  return !error && entries != fs::directory_iterator();
}

// A sound server's client configuration that names a server elsewhere.
bool Names_a_server(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line.compare(start, 14, "default-server") == 0) return true;
  }
  return false;
}

bool Any_file_names_a_server(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    if (Names_a_server(entry->path().string())) return true;
  return false;
}

bool Starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

namespace qx::devices {

bool AudioDeviceMayExist(const std::string& root, const char* (*environment)(const char*)) {
  auto value = [&](const char* name) {
    const char* text = environment(name);
    return std::string(text ? text : "");
  };
  // A driver chosen by name (the tests' disk driver among them), or a
  // server, device or plug-in set named by the environment.
  for (const char* name : {"SDL_AUDIODRIVER", "AUDIODEV", "PULSE_SERVER", "PIPEWIRE_REMOTE", "JACK_DEFAULT_SERVER",
                           "AUDIODEVICE", "AUDIOSERVER", "ALSA_CONFIG_PATH"})
    if (!value(name).empty()) return true;
  // A sound card: ALSA's or OSS's device files.
  if (Has_entries(root + "/dev/snd") || Exists(root + "/dev/dsp") || Exists(root + "/dev/audio")) return true;
  // ALSA set up to play elsewhere (a plug-in, a network device).
  const std::string home = value("HOME");
  if (Exists(root + "/etc/asound.conf") || (!home.empty() && Exists(root + home + "/.asoundrc"))) return true;
  // A sound server's socket: the session's (PulseAudio, PipeWire) or the
  // system's; JACK's and sndio's.
  std::string runtime = value("XDG_RUNTIME_DIR");
  if (runtime.empty()) runtime = "/run/user/" + std::to_string(getuid());
  for (const std::string& socket : {runtime + "/pulse/native", runtime + "/pipewire-0", std::string("/run/pulse/native"),
                                    std::string("/var/run/pulse/native"), std::string("/tmp/sndio"),
                                    std::string("/tmp/aucat")})
    if (Exists(root + socket)) return true;
  std::error_code error;
  for (fs::directory_iterator entry(root + "/dev/shm", error), end; !error && entry != end; entry.increment(error))
    if (Starts_with(entry->path().filename().string(), "jack")) return true;
  // A PulseAudio server named in the client's configuration.
  std::string config = value("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if ((!config.empty() && Names_a_server(root + config + "/pulse/client.conf")) ||
      Names_a_server(root + "/etc/pulse/client.conf") || Any_file_names_a_server(root + "/etc/pulse/client.conf.d"))
    return true;
  return false;
}

}  // namespace qx::devices

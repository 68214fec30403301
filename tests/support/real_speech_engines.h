// The real speech engines (TextToSpeech on espeak-ng, SpeechToText on
// pocketsphinx) installed into a test's device root by
// scripts/install-device-files, as a person installs them; the tests that
// use them fail with the reason where they cannot be.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace qx::test {

// Empty when the engines are installed, else why not (for the test's failure).
inline std::string Install_real_speech_engines(const std::string& root, const std::string& binFolder,
                                               const std::string& sourceFolder) {
  for (const char* file : {"TextToSpeech.so", "SpeechToText.so", "grammar.gcf"}) {
    if (!std::filesystem::exists(binFolder + "/" + file))
      return std::string("the speech engines were not built (") + file +
             " is missing: apt-get install libespeak-ng-dev espeak-ng-data libpocketsphinx-dev pocketsphinx-en-us)";
  }
  const pid_t pid = SpawnInDeviceRoot({sourceFolder + "/scripts/install-device-files", binFolder}, root);
  int status = 0;
  if (!pid || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "scripts/install-device-files failed";
  // Recordings come from files, never from a microphone of the machine.
  setenv("PULSE_SERVER", "unix:/nonexistent", 1);
  return {};
}

}  // namespace qx::test

// Records the beeps that sound and the tones queued, through the sound
// observers of the shell: tests ask what sounded without any audio.
#pragma once

#include <cstring>
#include <mutex>
#include <vector>

#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/sounds.h"

struct PlayedTone {
  int frequency;
  int duration;
  int volume;
};

namespace sound_recorder {

struct State {
  std::mutex lock;
  int errorBeeps = 0;
  int messageBeeps = 0;
  char lastMessageSound[64] = {};
  char lastErrorSound[64] = {};
  std::vector<PlayedTone> tones;
};

inline State& Recorded() {
  static State state;
  return state;
}

inline void On_beep(char kind, const char* sound) {
  State& state = Recorded();
  std::lock_guard<std::mutex> hold(state.lock);
  char* last = kind == 'E' ? state.lastErrorSound : state.lastMessageSound;
  ++(kind == 'E' ? state.errorBeeps : state.messageBeeps);
  std::strncpy(last, sound ? sound : "", sizeof state.lastErrorSound - 1);
}

inline void On_tone(int frequency, int duration, int volume) {
  State& state = Recorded();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.tones.size() < 1000) state.tones.push_back({frequency, duration, volume});
}

// Every test binary that includes this records from its start.
inline const bool kInstalled = (Set_beep_observer(On_beep), Set_tone_observer(On_tone), true);

}  // namespace sound_recorder

inline int Error_beep_count() {
  std::lock_guard<std::mutex> hold(sound_recorder::Recorded().lock);
  return sound_recorder::Recorded().errorBeeps;
}
inline int Message_beep_count() {
  std::lock_guard<std::mutex> hold(sound_recorder::Recorded().lock);
  return sound_recorder::Recorded().messageBeeps;
}
// The sound setting the last message and error beep played ("" for tones).
inline const char* Last_message_beep_sound() { return sound_recorder::Recorded().lastMessageSound; }
inline const char* Last_error_beep_sound() { return sound_recorder::Recorded().lastErrorSound; }
inline void Reset_beep_counts() {
  sound_recorder::State& state = sound_recorder::Recorded();
  std::lock_guard<std::mutex> hold(state.lock);
  state.errorBeeps = state.messageBeeps = 0;
  state.lastMessageSound[0] = state.lastErrorSound[0] = 0;
}
// The tones queued since the last take, oldest first.
inline int Take_played_tones(PlayedTone* out, int capacity) {
  sound_recorder::State& state = sound_recorder::Recorded();
  std::lock_guard<std::mutex> hold(state.lock);
  int count = 0;
  for (const PlayedTone& tone : state.tones)
    if (count < capacity) out[count++] = tone;
  state.tones.clear();
  return count;
}

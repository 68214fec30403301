#include "client/shell/sounds.h"

#include <mutex>
#include <vector>

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;
void (*g_pause)(DWORD) = nullptr;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Sounds"); }

std::mutex g_toneLock;
std::vector<PlayedTone> g_tones;

}  // namespace

void Sound_tone_beep(int frequency, int duration) { Warn_once(); }

void Play_sound_file(const char* name) { Warn_once(); }

int Play_tone(int frequency, int duration, int volume) {
  Warn_once();
  std::lock_guard<std::mutex> hold(g_toneLock);
  if (g_tones.size() < 1000) g_tones.push_back({frequency, duration, volume});
  return 1;
}

int Play_resource_wave(WCHAR* name) {
  Warn_once();
  return 0;
}

int Take_played_tones(PlayedTone* out, int capacity) {
  std::lock_guard<std::mutex> hold(g_toneLock);
  int count = 0;
  for (const PlayedTone& tone : g_tones)
    if (count < capacity) out[count++] = tone;
  g_tones.clear();
  return count;
}

void Sleep_ms(DWORD milliseconds) {
  if (g_pause) {
    g_pause(milliseconds);
    return;
  }
  Sleep(milliseconds);
}

void Set_pause_for_test(void (*pause)(DWORD milliseconds)) { g_pause = pause; }

/*
 * Answers tone and sound-file requests with at most one log warning between them, and passes
 * pauses to a replacement function when one is set, else to Sleep.
 */
#include "client/shell/sounds.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;
void (*g_pause)(DWORD) = nullptr;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Sounds"); }

}  // namespace

void Sound_tone_beep(int frequency, int duration) { Warn_once(); }

void Play_sound_file(const char* name) { Warn_once(); }

void Sleep_ms(DWORD milliseconds) {
  if (g_pause) {
    g_pause(milliseconds);
    return;
  }
  Sleep(milliseconds);
}

void Set_pause_for_test(void (*pause)(DWORD milliseconds)) { g_pause = pause; }

// Tones, sound files and the main thread's pause.
#pragma once

#include "platform/windows.h"

// A tone with the configured volume.
void Sound_tone_beep(int frequency, int duration);
// A WAV file: bare names from the sound folder or \Windows\, else
// RESOURCE.BIN.
void Play_sound_file(const char* name);
// A tone for scripts, on a short-lived thread: volume 0-255. 1 when queued.
int Play_tone(int frequency, int duration, int volume);
// That WAVE resource of RESOURCE.BIN (the name may be changed in place);
// 0 when the module or the resource is missing.
int Play_resource_wave(WCHAR* name);
// Test control: the tones asked for since the last take, oldest first.
struct PlayedTone {
  int frequency;
  int duration;
  int volume;
};
int Take_played_tones(PlayedTone* out, int capacity);
// Waits that long on the calling (main) thread.
void Sleep_ms(DWORD milliseconds);
// Test control: what Sleep_ms does instead of waiting (null: it waits), for
// fuzz targets that run many inputs through paths with pauses in them.
void Set_pause_for_test(void (*pause)(DWORD milliseconds));

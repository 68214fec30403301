// Tones, sound files and the main thread's pause.
#pragma once

#include "platform/windows.h"

// A tone with the configured volume.
void Sound_tone_beep(int frequency, int duration);
// A WAV file: bare names from the sound folder or \Windows\, else
// RESOURCE.BIN.
void Play_sound_file(const char* name);
// Waits that long on the calling (main) thread.
void Sleep_ms(DWORD milliseconds);
// Test control: what Sleep_ms does instead of waiting (null: it waits), for
// fuzz targets that run many inputs through paths with pauses in them.
void Set_pause_for_test(void (*pause)(DWORD milliseconds));

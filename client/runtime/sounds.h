// Tones, sound files and the main thread's pause.
#pragma once
#include "platform/windows.h"
// A tone with the configured volume (or the runtime level of the command
// keys), through the tone queue.
void Sound_tone_beep(int frequency, int duration);
// A WAV file: a path as it stands; bare names from the sound folder or
// \Windows\ (".WAV" added when the name has no '.'), else RESOURCE.BIN,
// else the system's sound player.
void Play_sound_file(const char* name);
// Queues one tone (volume 0-255) on a thread of its own; tones play one
// after another in the order they were asked for. 1 when queued, or when
// nobody could hear it (silent mode, volume 0, no sound device): such a
// tone starts no thread.
int Start_tone_thread(int frequency, int duration, int volume);
// Looks for a sound device on a thread of its own (loading the audio
// output takes a while), so that the first beep does not wait for it;
// Finish_sound_device_look waits for that thread.
void Look_for_sound_device();
void Finish_sound_device_look();
// The same, for scripts.
int Play_tone(int frequency, int duration, int volume);
// Generates and plays one square-wave tone on the calling thread: 0, or the
// audio error (11 for a frequency outside 100-20000 Hz, a duration of 0 or
// above 100000 ms, or no memory).
UINT Play_tone_wave(int frequency, DWORD duration, int volume);
// That WAVE resource of RESOURCE.BIN, played to its end (the name is
// upper-cased, and may lose its ".WAV", in place); 0 when the module or
// the resource is missing.
int Play_resource_wave(WCHAR* name);
// The tone volume (0-255) of the beep volume setting, or of the runtime
// level (0-5) once the command keys set one.
int Configured_tone_volume();
// The runtime beep-volume level: -1 until the command keys set it, then
// 0-5.
int Beep_volume_level();
void Set_beep_volume_level(int level);
// Test control: called with every tone asked for, heard or not (null: none).
void Set_tone_observer(void (*observer)(int frequency, int duration, int volume));
// Test control: the tone threads started so far.
int Tone_threads_started();
// Test control: waits until every tone queued so far has played; true
// when they have within the time (real milliseconds).
bool Wait_for_tones(DWORD milliseconds);
// Waits that long on the calling (main) thread.
void Sleep_ms(DWORD milliseconds);
// Test control: what Sleep_ms does instead of waiting (null: it waits), for
// fuzz targets that run many inputs through paths with pauses in them.
void Set_pause_for_test(void (*pause)(DWORD milliseconds));

// Sound output: the wave output device (waveOut...) and PlaySound. The real
// device is SDL2's audio output, in a module of its own (qxaudio_sdl.so
// beside the platform library) loaded on first use, so that programs that
// make no sound never load SDL. Without that module or an audio device the
// machine has no wave output device (waveOutGetNumDevs is 0).
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

struct HWAVEOUT__ {
  int unused;
};
using HWAVEOUT = HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;
using MMRESULT = UINT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define WAVERR_BADFORMAT 32u
#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u

#define WAVE_MAPPER 0xFFFFFFFFu
#define WAVE_FORMAT_PCM 1
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_EVENT 0x00050000u
#define CALLBACK_TYPEMASK 0x00070000u

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

// 1 while an audio output can be opened, else 0.
UINT waveOutGetNumDevs();
// PCM only (8 or 16 bits, 1 or 2 channels, 8000-96000 samples/s); the
// callback is nothing or an event, set when the output opens, when each
// buffer is done and when it closes.
MMRESULT waveOutOpen(LPHWAVEOUT output, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT output, LPWAVEHDR header, UINT size);
// The buffer plays dwLoops times when it both begins and ends a loop.
MMRESULT waveOutWrite(HWAVEOUT output, LPWAVEHDR header, UINT size);
// Stops playing; every queued buffer is marked done.
MMRESULT waveOutReset(HWAVEOUT output);
MMRESULT waveOutClose(HWAVEOUT output);
// Low word left (and mono), high word right; 0xFFFF is full. A null output
// sets the device's volume, which every output plays under.
MMRESULT waveOutSetVolume(HWAVEOUT output, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT output, LPDWORD volume);

#define SND_SYNC 0x00000000u
#define SND_ASYNC 0x00000001u
#define SND_NODEFAULT 0x00000002u
#define SND_MEMORY 0x00000004u
#define SND_LOOP 0x00000008u
#define SND_NOSTOP 0x00000010u
#define SND_ALIAS 0x00010000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

// A WAVE sound: a "WAVE" resource of a module (SND_RESOURCE), a device file
// (SND_FILENAME) or the file an alias names under HKEY_CURRENT_USER
// "ControlPanel\Sounds\<alias>" value "Sound" (SND_ALIAS; with neither flag
// the alias, then the file). SND_ASYNC plays on a thread of its own and
// stops the sound playing before; a null name only stops it. FALSE when
// the sound cannot be found or decoded or no output opens.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
#define PlaySound PlaySoundW

// The audio system reads HKEY_CURRENT_USER "ControlPanel\Volume" again:
// "Volume" becomes the device's volume, and "Key" and "Screen" say whether
// keys and taps click (0 silent, anything else a click). Programs bind it
// by name from coredll.so.
namespace qx::devices {

// Generates and plays one square-wave tone (100-20000 Hz, at most 100 s,
// volume 0-255) on the calling thread: MMSYSERR_NOERROR once it has
// played, or why not (MMSYSERR_INVALPARAM, no output device, no memory,
// the write refused, MMSYSERR_ERROR for an output that never finished it).
UINT PlayToneWave(int frequency, DWORD duration, int volume);
void AudioUpdateFromRegistry();

// A short click for a key or a tap, when the audio settings ask for it;
// played on a thread of its own, so input never waits for it.
enum ClickKind { kKeyClick, kScreenClick };
void PlayClick(ClickKind kind);

// What the wave output was asked to do, for the test control.
struct WaveCall {
  enum Kind { kOpen, kWrite, kReset, kClose, kSetVolume, kPlaySound };
  Kind kind = kOpen;
  UINT result = 0;
  WAVEFORMATEX format{};       // kOpen
  DWORD flags = 0;             // kOpen, kPlaySound; kWrite: the header's flags
  DWORD loops = 0;             // kWrite
  DWORD volume = 0;            // kSetVolume; kWrite: the volume it plays at
  std::string pcm;             // kWrite: the buffer's bytes
  std::u16string sound;        // kPlaySound: the name given
  DWORD tick = 0;              // GetTickCount at the call
};

// Test control: a model audio output that counts as the one device and
// finishes every buffer as soon as it is written (false: back to the real
// output); the calls made since the last take, oldest first (recorded
// while the model is on or recording is asked for); a model whose open
// fails with a code, whose writes fail with a code, or that holds what is
// written until it is reset (an output that stalls); everything back to
// its start.
void UseWaveModel(bool on);
void SetWaveRecording(bool on);
std::vector<WaveCall> TakeWaveCalls();
void FailWaveOpen(UINT result);
void FailWaveWrite(UINT result);
void HoldWaveWrites(bool on);
void ResetWaveForTest();
// Waits (real time) until the asynchronous sound has ended; true when
// none plays. For tests that check what it wrote.
bool WaitForAsyncSound(DWORD milliseconds);

}  // namespace qx::devices

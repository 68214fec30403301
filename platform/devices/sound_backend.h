// What the SDL audio module (qxaudio_sdl.so) offers the wave output: plain
// C calls, so that the platform binds them by name after loading it.
#pragma once

#include <cstdint>

extern "C" {

// Fills `length` bytes of the device's buffer (the PCM of the format the
// output was opened with); runs on the audio thread.
using QxAudioPull = void (*)(void* context, uint8_t* out, int length);

struct QxAudioApi {
  // 1 when an audio output device can be opened, else 0. The first call
  // starts SDL's audio, under qx::SdlPartsLock().
  int (*available)();
  // An output of that PCM format pulling through `pull`; null when none
  // opens.
  void* (*open)(int rate, int channels, int bits, QxAudioPull pull, void* context);
  // Stops pulling and closes; no pull runs after it returns.
  void (*close)(void* output);
  // A RIFF WAVE file's samples as 8-bit unsigned or 16-bit signed
  // little-endian PCM; 1 when decoded. The samples are freed by free_pcm.
  int (*decode)(const void* bytes, uint32_t length, int* rate, int* channels, int* bits, uint8_t** pcm,
                uint32_t* pcmLength);
  void (*free_pcm)(uint8_t* pcm);
  // Lets SDL's audio go, under qx::SdlPartsLock(): when the module is to be
  // unloaded (`unloading`), or at exit once every output is closed.
  void (*finish)(int unloading);
};

const QxAudioApi* QxAudioModule();
}

// A stand-in for espeak-ng's audio output library (libpcaudio.so.0), linked
// into TextToSpeech before espeak-ng so that espeak-ng's need of it is met
// by this one. The engine synthesises into a callback and plays on the
// device's wave output; espeak-ng opens its own output only when asked to
// speak aloud itself, which the engine never does. The real library brings
// the sound servers' client libraries (some twenty, about 2 MB), loaded at
// every start for nothing. Every call fails.
#include <cstddef>
#include <cstdint>

extern "C" {

struct audio_object;

__attribute__((visibility("default"))) audio_object* create_audio_device_object(const char*, const char*,
                                                                                 const char*) {
  return nullptr;
}
__attribute__((visibility("default"))) int audio_object_open(audio_object*, int, uint32_t, uint8_t) { return -1; }
__attribute__((visibility("default"))) void audio_object_close(audio_object*) {}
__attribute__((visibility("default"))) void audio_object_destroy(audio_object*) {}
__attribute__((visibility("default"))) int audio_object_write(audio_object*, const void*, size_t) { return -1; }
__attribute__((visibility("default"))) int audio_object_drain(audio_object*) { return -1; }
__attribute__((visibility("default"))) int audio_object_flush(audio_object*) { return -1; }
__attribute__((visibility("default"))) const char* audio_object_strerror(audio_object*, int) {
  return "no audio output: the engine plays on the wave output";
}
}

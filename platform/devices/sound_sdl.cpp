// qxaudio_sdl.so: SDL2's audio output and WAVE decoder for the platform's
// wave output. Loaded only by a program that makes a sound.
#include <SDL.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/devices/sound_backend.h"

namespace {

struct Output {
  SDL_AudioDeviceID device = 0;
  QxAudioPull pull = nullptr;
  void* context = nullptr;
  int nice = 0;  // of the thread that opened it
};

// SDL keeps data of its own for each thread that calls it (its error text,
// at least), and frees it only when told on that thread. The program's
// threads that reach SDL here (a tone's, a sound's) are not SDL's: each
// tells it as it ends.
struct ThreadRelease {
  ~ThreadRelease() { SDL_TLSCleanup(); }
};
void Mark_sdl_thread() {
  static thread_local ThreadRelease release;
  (void)release;
}

// SDL starts its audio thread at the highest priority. The process's
// threads share one scheduling group, where that thread's weight takes the
// processor from the others on a busy machine: a parse that beeps waited
// four fifths of its time. A beep's samples are ready when asked for, so
// the audio thread runs at the priority of the thread that opened it.
void Callback(void* userdata, Uint8* stream, int length) {
  auto* output = static_cast<Output*>(userdata);
  static thread_local bool lowered = false;
  if (!lowered) {
    lowered = true;
    setpriority(PRIO_PROCESS, 0, output->nice);  // the calling thread on Linux
  }
  output->pull(output->context, stream, length);
}

// SDL's audio is started once and kept, as a part counted by SDL
// (SDL_InitSubSystem), so that the sdl display stopping its own part leaves
// it playing. SDL_AUDIODRIVER chooses the driver (its disk driver writes the
// device's PCM to SDL_DISKAUDIOFILE). The caller holds qx::SdlPartsLock().
bool g_started = false;

int Available() {
  static std::once_flag once;
  static int available = 0;
  std::call_once(once, [] {
    // Starting SDL's audio starts its events too, and with them SDL would
    // turn SIGINT and SIGTERM into an event that nobody here reads: a
    // program that beeps would no longer end on them. (The sdl display
    // takes those signals itself.)
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    g_started = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool recording = driver && std::strcmp(driver, "disk") == 0;
    available = recording || SDL_GetNumAudioDevices(0) > 0 ? 1 : 0;
  });
  // A thread that found no device leaves through Finish, which frees its
  // data: a mark would keep the module loaded until the thread ends.
  if (available) Mark_sdl_thread();
  return available;
}

void* Open(int rate, int channels, int bits, QxAudioPull pull, void* context) {
  Mark_sdl_thread();
  if (!Available()) return nullptr;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  auto* output = new Output{0, pull, context, errno == 0 ? nice : 0};
  SDL_AudioSpec want{};
  want.freq = rate;
  want.channels = static_cast<Uint8>(channels);
  want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.samples = 1024;
  want.callback = Callback;
  want.userdata = output;
  SDL_AudioSpec have{};
  output->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (output->device == 0) {
    delete output;
    return nullptr;
  }
  SDL_PauseAudioDevice(output->device, 0);
  return output;
}

void Close(void* handle) {
  auto* output = static_cast<Output*>(handle);
  if (!output) return;
  Mark_sdl_thread();
  SDL_CloseAudioDevice(output->device);
  delete output;
}

int Decode(const void* bytes, uint32_t length, int* rate, int* channels, int* bits, uint8_t** pcm,
           uint32_t* pcmLength) {
  Mark_sdl_thread();
  SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(length));
  if (!source) return 0;
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 size = 0;
  if (!SDL_LoadWAV_RW(source, 1, &spec, &samples, &size)) return 0;
  if (spec.format != AUDIO_U8 && spec.format != AUDIO_S16LSB) {
    SDL_AudioCVT convert;
    if (SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, AUDIO_S16LSB, spec.channels,
                          spec.freq) < 0) {
      SDL_FreeWAV(samples);
      return 0;
    }
    convert.len = static_cast<int>(size);
    convert.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(size) * convert.len_mult));
    if (!convert.buf) {
      SDL_FreeWAV(samples);
      return 0;
    }
    std::memcpy(convert.buf, samples, size);
    SDL_FreeWAV(samples);
    if (SDL_ConvertAudio(&convert) != 0) {
      SDL_free(convert.buf);
      return 0;
    }
    samples = convert.buf;
    size = static_cast<Uint32>(convert.len_cvt);
    spec.format = AUDIO_S16LSB;
  }
  *rate = spec.freq;
  *channels = spec.channels;
  *bits = spec.format == AUDIO_U8 ? 8 : 16;
  *pcm = samples;
  *pcmLength = size;
  return 1;
}

// SDL_FreeWAV and SDL_free release the same allocator's memory.
void FreePcm(uint8_t* pcm) { SDL_free(pcm); }

// SDL's audio part only: the display's may still run. SDL as a whole goes
// too when the module is unloaded and no other part is left, since its own
// state (the hints) would then be lost with it.
void Finish(int unloading) {
  if (g_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_started = false;
  if (unloading && SDL_WasInit(0) == 0) SDL_Quit();
  SDL_TLSCleanup();
}

const QxAudioApi g_api = {Available, Open, Close, Decode, FreePcm, Finish};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QxAudioApi* QxAudioModule() { return &g_api; }

// The wave output over SDL2's audio (qxaudio_sdl.so) or the test's model,
// and PlaySound on top of it.
#include "platform/devices/sound.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/handle.h"
#include "platform/core/module_path.h"
#include "platform/devices/sound_backend.h"
#include "platform/devices/sound_signs.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/loader/resource.h"
#include "platform/registry/registry.h"
#include "platform/time/time.h"

namespace {

using qx::devices::WaveCall;

// The model and the recording.
struct TestState {
  bool model = false;
  bool recording = false;
  UINT failOpen = MMSYSERR_NOERROR;
  UINT failWrite = MMSYSERR_NOERROR;
  bool holdWrites = false;
  std::vector<WaveCall> calls;
};

std::mutex g_testLock;
TestState g_test;
// Calls past this many are dropped until TakeWaveCalls empties the list, so a long run cannot grow
// it without end.
constexpr size_t kMaxRecordedCalls = 4096;

// Takes g_testLock itself, so a caller must not hold that lock. Calls may come from the program's
// threads, the asynchronous sound's or a click's.
void Record(WaveCall call) {
  std::lock_guard<std::mutex> hold(g_testLock);
  if (!g_test.model && !g_test.recording) return;
  if (g_test.calls.size() >= kMaxRecordedCalls) return;
  call.tick = GetTickCount();
  g_test.calls.push_back(std::move(call));
}

WaveCall Call_of(WaveCall::Kind kind) {
  WaveCall call;
  call.kind = kind;
  return call;
}

bool ModelOn() {
  std::lock_guard<std::mutex> hold(g_testLock);
  return g_test.model;
}


// The audio module, loaded when first needed and kept (the audio thread
// lives in it), unless the first look for a device found none: then what
// loading it brought in (SDL and the sound servers' libraries, some
// megabytes) is let go, and that no device exists is remembered.
std::mutex g_moduleLock;
void* g_module = nullptr;
// Set and cleared together with g_module, under g_moduleLock.
const QxAudioApi* g_api = nullptr;
// Once true it stays true: waveOutGetNumDevs then answers 0 without looking again, unless the
// model is on.
bool g_noDevice = false;
std::string g_signsRoot;
// Counts attempts, so a load that failed is counted too.
int g_moduleLoads = 0;

const char* Environment(const char* name) { return std::getenv(name); }

// Under g_moduleLock.
const QxAudioApi* Load_module() {
  // A failed attempt leaves g_api null, so the next call tries the load again.
  if (g_api) return g_api;
  ++g_moduleLoads;
  void* module = dlopen(qx::PathBesidePlatform("qxaudio_sdl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  auto entry = reinterpret_cast<const QxAudioApi* (*)()>(dlsym(module, "QxAudioModule"));
  const QxAudioApi* api = entry ? entry() : nullptr;
  if (!api) {
    dlclose(module);
    return nullptr;
  }
  g_module = module;
  g_api = api;
  return api;
}

// Null when the module cannot be loaded. It takes g_moduleLock, so it must not be called by code
// that holds that lock.
const QxAudioApi* Audio() {
  std::lock_guard<std::mutex> hold(g_moduleLock);
  return Load_module();
}

// Atomic because the audio thread reads it in Pull while any thread may set it.
std::atomic<DWORD> g_deviceVolume{0xFFFFFFFFu};
// The real output was started and has a device.
std::atomic<bool> g_audioStarted{false};

// One open output: the buffers written and not yet done, oldest first.
struct WaveOutput {
  WAVEFORMATEX format{};
  // Belongs to whoever opened the output, and is signalled but not closed here. It has to stay
  // open until waveOutClose has returned, since closing signals it too.
  HANDLE event = nullptr;
  void* device = nullptr;  // the SDL output; null on the model
  bool closed = false;     // the SDL output, under g_devicesLock
  // Guards the queue, the position in it, the volume and the flags of queued headers, which the
  // audio thread and the program's threads both change.
  std::mutex lock;
  // The headers and their bytes belong to the program and are not copied, so they must stay in
  // place until WHDR_DONE is set.
  std::vector<WAVEHDR*> queue;
  DWORD offset = 0;      // into the first buffer
  // Counts the pass now playing, so 1 means the last one; 0 while the queue is empty.
  DWORD loopsLeft = 0;   // of the first buffer
  DWORD volume = 0xFFFFFFFFu;
};

// Kept for the life of the process: a tone's thread, which nobody waits
// for, may still be in the wave calls while the program's objects are
// destroyed at exit.
std::mutex g_outputsLock;
std::map<HWAVEOUT, std::shared_ptr<WaveOutput>>& g_outputs = *new std::map<HWAVEOUT, std::shared_ptr<WaveOutput>>;
// Handles are running numbers rather than addresses, so a handle that was closed is not found
// again as some later output.
uintptr_t g_nextOutput = 0x5A00;

// The shared pointer keeps the output alive for the caller even when another thread closes the
// handle meanwhile.
std::shared_ptr<WaveOutput> Find(HWAVEOUT handle) {
  std::lock_guard<std::mutex> hold(g_outputsLock);
  auto found = g_outputs.find(handle);
  return found == g_outputs.end() ? nullptr : found->second;
}

// SDL outputs open and close one at a time, and none once the program ends.
std::mutex g_devicesLock;
std::atomic<bool> g_ending{false};

void Close_device_locked(WaveOutput& output) {
  // The closed mark lets both waveOutClose and End_audio come here, in either order, and the
  // device is closed once. The pointer is kept, since a null device means an output on the model.
  if (!output.device || output.closed) return;
  Audio()->close(output.device);
  output.closed = true;
}

void Close_device(WaveOutput& output) {
  std::lock_guard<std::mutex> hold(g_devicesLock);
  Close_device_locked(output);
}

void Signal(const WaveOutput& output) {
  if (output.event) SetEvent(output.event);
}

// Loops count only when one header both begins and ends the loop. A dwLoops of 0 then still plays
// once, and without both flags dwLoops is ignored.
DWORD Loops_of(const WAVEHDR& header) {
  const bool loop = (header.dwFlags & WHDR_BEGINLOOP) && (header.dwFlags & WHDR_ENDLOOP);
  return loop ? std::max<DWORD>(header.dwLoops, 1) : 1;
}

// The first buffer is done: marked, taken off the queue, its owner told.
void Finish_first(WaveOutput& output) {
  // The caller holds the output's lock and has checked that the queue is not empty.
  WAVEHDR* done = output.queue.front();
  output.queue.erase(output.queue.begin());
  // The flags change before the event is set, so a thread woken by it already sees WHDR_DONE.
  done->dwFlags = (done->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  output.offset = 0;
  output.loopsLeft = output.queue.empty() ? 0 : Loops_of(*output.queue.front());
  Signal(output);
}

// Scales 16-bit samples (or 8-bit around their middle) by a 0-0xFFFF level.
void Apply_volume(uint8_t* bytes, int length, int bits, DWORD level) {
  // Full level leaves the bytes untouched. At level 0x8000 a 16-bit sample of 10000 becomes 10000
  // * 32768 / 65535 = 5000, and an 8-bit sample of 28, which is 100 below the middle, becomes 128
  // - 50 = 78.
  if (level >= 0xFFFF) return;
  if (bits == 16) {
    for (int i = 0; i + 1 < length; i += 2) {
      const int sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
      // The level is unsigned, so a plain int times it would turn a negative sample into a huge
      // positive number; the signed 64-bit product keeps the sign.
      const int scaled = static_cast<int>(static_cast<int64_t>(sample) * level / 0xFFFF);
      bytes[i] = static_cast<uint8_t>(scaled & 0xFF);
      bytes[i + 1] = static_cast<uint8_t>((scaled >> 8) & 0xFF);
    }
  } else {
    for (int i = 0; i < length; ++i)
      bytes[i] = static_cast<uint8_t>(128 + static_cast<int64_t>(bytes[i] - 128) * level / 0xFFFF);
  }
}

// Multiplies the two low words as fractions of 0xFFFF: 0x8000 on both gives 32768 * 32768 / 65535
// = 16384, a quarter of full. The largest product, 0xFFFF * 0xFFFF, still fits in 32 bits. The
// caller holds the output's lock, as the volume is read.
DWORD Effective_level(const WaveOutput& output) {
  const DWORD device = g_deviceVolume.load() & 0xFFFF;
  const DWORD own = output.volume & 0xFFFF;
  return device * own / 0xFFFF;
}

// The audio thread takes the buffers' bytes; silence once none are left.
void Pull(void* context, uint8_t* out, int length) {
  // The context is a bare pointer, so the device must be closed before the last shared pointer to
  // the output goes.
  auto* output = static_cast<WaveOutput*>(context);
  std::lock_guard<std::mutex> hold(output->lock);
  // 8-bit samples are unsigned, so their silence is the middle value, not zero.
  const uint8_t silence = output->format.wBitsPerSample == 8 ? 0x80 : 0;
  int filled = 0;
  while (filled < length && !output->queue.empty()) {
    WAVEHDR* header = output->queue.front();
    const DWORD available = header->dwBufferLength - output->offset;
    const int take = static_cast<int>(std::min<DWORD>(available, static_cast<DWORD>(length - filled)));
    std::memcpy(out + filled, header->lpData + output->offset, static_cast<size_t>(take));
    filled += take;
    output->offset += static_cast<DWORD>(take);
    // A buffer of 100 bytes with two loops, asked for 250 bytes, gives 100, goes back to offset 0
    // with one pass left, gives 100 more and is finished; the last 50 bytes are silence. A buffer
    // counts as done when its last byte is copied, and an empty one is finished at once.
    if (output->offset >= header->dwBufferLength) {
      if (output->loopsLeft > 1) {
        --output->loopsLeft;
        output->offset = 0;
      } else {
        Finish_first(*output);
      }
    }
  }
  // The level is taken once for each request, so a volume change is heard from the next request
  // on, also within a buffer that is already playing.
  Apply_volume(out, filled, output->format.wBitsPerSample, Effective_level(*output));
  std::memset(out + filled, silence, static_cast<size_t>(length - filled));
}

// At exit the outputs stop and SDL's audio is let go while the program's
// objects still stand: SDL's audio thread would go on pulling from them as
// they are destroyed. A tone waiting on its output is told that its
// buffers are done, and ends.
void End_audio() {
  // The shared pointers are copied out so that the queues can be finished after the list's lock is
  // released.
  std::vector<std::shared_ptr<WaveOutput>> outputs;
  {
    std::lock_guard<std::mutex> hold(g_devicesLock);
    // Set under g_devicesLock: an open on a real device has either listed its output already, and
    // it is closed below, or will see this flag and give up.
    g_ending = true;
    {
      std::lock_guard<std::mutex> list(g_outputsLock);
      for (const auto& entry : g_outputs) outputs.push_back(entry.second);
    }
    // Devices close before any output's lock is taken, so a Pull in progress can get that lock and
    // finish.
    for (const auto& output : outputs) Close_device_locked(*output);
  }
  for (const auto& output : outputs) {
    std::lock_guard<std::mutex> hold(output->lock);
    while (!output->queue.empty()) Finish_first(*output);
  }
  std::lock_guard<std::mutex> hold(g_moduleLock);
  // Taken after g_moduleLock, the same order as in waveOutGetNumDevs; the reverse order in one of
  // them could leave two threads waiting for each other.
  std::lock_guard<std::mutex> sdl(qx::SdlPartsLock());
  if (g_api) g_api->finish(0);
}

bool Format_supported(const WAVEFORMATEX& format) {
  // The block size must agree with the other fields, such as 2 * 16 / 8 = 4 bytes for 16-bit
  // stereo. The average byte rate and cbSize are not looked at.
  return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
         (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) && format.nSamplesPerSec >= 8000 &&
         format.nSamplesPerSec <= 96000 &&
         format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

}  // namespace

UINT waveOutGetNumDevs() {
  // The model answers before anything of the real output is touched, so tests on it do not load
  // the module here.
  if (ModelOn()) return 1;
  if (g_ending) return 0;
  bool available = false;
  {
    std::lock_guard<std::mutex> hold(g_moduleLock);
    // With no sign of an output, SDL would find none either.
    if (!g_noDevice && !g_api && !qx::devices::AudioDeviceMayExist(g_signsRoot, Environment)) g_noDevice = true;
    if (!g_noDevice) {
      // Nobody else holds the module when this look loaded it.
      const bool looking = g_api == nullptr;
      const QxAudioApi* audio = Load_module();
      if (audio) {
        std::lock_guard<std::mutex> sdl(qx::SdlPartsLock());
        available = audio->available();
        // Only a module this very look loaded is given up. One that was loaded earlier stays,
        // since an open output or a decode on another thread may be using it.
        if (!available && looking) audio->finish(1);
      }
      static bool endsAtExit = false;
      // Exit handlers and the destructors of static objects run in reverse order of registration,
      // so End_audio runs before the destruction of statics built earlier. The flag, guarded by
      // g_moduleLock, makes it register once, and a failed registration is tried again on the next
      // call.
      if (available && !endsAtExit) endsAtExit = std::atexit(End_audio) == 0;
      if (!available && looking && audio) {
        dlclose(g_module);
        g_module = nullptr;
        g_api = nullptr;
      }
      g_noDevice = !available;
    }
  }
  // PlayClick reads this, so that a click does not have to start the output to learn whether there
  // is one.
  g_audioStarted = available;
  return available ? 1 : 0;
}

MMRESULT waveOutOpen(LPHWAVEOUT result, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR, DWORD flags) {
  WaveCall call = Call_of(WaveCall::kOpen);
  if (format) call.format = *format;
  call.flags = flags;
  // Each answer is recorded with its code, so refused opens show up in the calls as well.
  auto answer = [&](MMRESULT code) {
    call.result = code;
    Record(call);
    return code;
  };
  if (!result || !format) return answer(MMSYSERR_INVALPARAM);
  *result = nullptr;
  if (device != 0 && device != WAVE_MAPPER) return answer(MMSYSERR_BADDEVICEID);
  const DWORD kind = flags & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_NULL && kind != CALLBACK_EVENT) return answer(MMSYSERR_INVALFLAG);
  if (!Format_supported(*format)) return answer(WAVERR_BADFORMAT);
  if (waveOutGetNumDevs() == 0) return answer(MMSYSERR_NODRIVER);
  auto output = std::make_shared<WaveOutput>();
  output->format = *format;
  output->event = kind == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(callback) : nullptr;
  const bool model = ModelOn();
  if (model) {
    std::lock_guard<std::mutex> hold(g_testLock);
    if (g_test.failOpen != MMSYSERR_NOERROR) {
      // The call is added to the list by hand because g_testLock is already held here, and Record
      // would lock it a second time.
      call.result = g_test.failOpen;
      call.tick = GetTickCount();
      if (g_test.calls.size() < kMaxRecordedCalls) g_test.calls.push_back(call);
      return call.result;
    }
  }
  {
    // Listed before the devices are let go, so that the end of the program
    // finds every output open.
    std::unique_lock<std::mutex> devices(g_devicesLock, std::defer_lock);
    if (!model) {
      devices.lock();
      // Asked again under the lock, since the program's end may have begun after waveOutGetNumDevs
      // answered.
      if (g_ending) return answer(MMSYSERR_NODRIVER);
      // Pull may run from this moment on, before the handle is listed; the queue is still empty
      // then, so it gives silence.
      output->device = Audio()->open(static_cast<int>(format->nSamplesPerSec), format->nChannels,
                                     format->wBitsPerSample, Pull, output.get());
      if (!output->device) return answer(MMSYSERR_ERROR);
    }
    std::lock_guard<std::mutex> hold(g_outputsLock);
    *result = reinterpret_cast<HWAVEOUT>(g_nextOutput++);
    g_outputs[*result] = output;
  }
  // The event is set before any buffer is written, so a waiter must check its header's flags and
  // not take the first wake-up for a finished buffer.
  Signal(*output);
  return answer(MMSYSERR_NOERROR);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  if (!Find(handle)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength))
    return MMSYSERR_INVALPARAM;
  // Only the loop bits the program set are kept; a WHDR_DONE left from an earlier use is cleared,
  // so that waiting for it works again.
  header->dwFlags = (header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  if (!Find(handle)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
  auto output = Find(handle);
  if (!output) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  WaveCall call = Call_of(WaveCall::kWrite);
  call.flags = header->dwFlags;
  call.loops = header->dwLoops;
  // The bytes are copied before the header is queued, because the program may change or free the
  // buffer as soon as it is marked done.
  call.pcm.assign(header->lpData, header->dwBufferLength);
  bool holds = false;
  // The failures and holds that tests ask for apply only to outputs opened on the model, which
  // have no device.
  if (!output->device) {
    std::lock_guard<std::mutex> test(g_testLock);
    call.result = g_test.failWrite;
    holds = g_test.holdWrites;
  }
  std::lock_guard<std::mutex> hold(output->lock);
  call.volume = Effective_level(*output);
  // Kept aside because Record takes the call by move.
  const UINT failed = call.result;
  Record(std::move(call));
  if (failed != MMSYSERR_NOERROR) return failed;
  // Marked and queued under the output's lock, so Pull cannot finish the header between the two
  // steps and have its flags overwritten.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  if (!output->device && !holds) {
    // The model plays in no time.
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Signal(*output);
    return MMSYSERR_NOERROR;
  }
  // Only a buffer that becomes the first sets the loop count here; for one that waits behind
  // others, Finish_first sets it when its turn comes.
  if (output->queue.empty()) output->loopsLeft = Loops_of(*header);
  output->queue.push_back(header);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle) {
  auto output = Find(handle);
  if (!output) return MMSYSERR_INVALHANDLE;
  Record(Call_of(WaveCall::kReset));
  // Under the lock Pull cannot be copying from a buffer while it is handed back. The device stays
  // open and plays silence until the next write.
  std::lock_guard<std::mutex> hold(output->lock);
  while (!output->queue.empty()) Finish_first(*output);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle) {
  std::shared_ptr<WaveOutput> output;
  {
    std::lock_guard<std::mutex> hold(g_outputsLock);
    auto found = g_outputs.find(handle);
    if (found == g_outputs.end()) return MMSYSERR_INVALHANDLE;
    output = found->second;
    {
      std::lock_guard<std::mutex> queue(output->lock);
      // An output with buffers left is refused and stays listed; waveOutReset empties the queue
      // first.
      if (!output->queue.empty()) return WAVERR_STILLPLAYING;
    }
    g_outputs.erase(found);
  }
  // Done after g_outputsLock is released: End_audio takes g_devicesLock first and the list's lock
  // inside it, so closing with the list locked could block both threads. The handle is already
  // unlisted, so later calls with it fail.
  Close_device(*output);
  Record(Call_of(WaveCall::kClose));
  Signal(*output);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume) {
  WaveCall call = Call_of(WaveCall::kSetVolume);
  call.volume = volume;
  // A null handle means the device's volume, which scales the outputs together with their own and
  // applies to those already open.
  if (!handle) {
    g_deviceVolume = volume;
    Record(call);
    return MMSYSERR_NOERROR;
  }
  auto output = Find(handle);
  if (!output) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(output->lock);
  output->volume = volume;
  Record(call);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, LPDWORD volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  if (!handle) {
    *volume = g_deviceVolume;
    return MMSYSERR_NOERROR;
  }
  auto output = Find(handle);
  if (!output) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(output->lock);
  *volume = output->volume;
  return MMSYSERR_NOERROR;
}

namespace {

// Decoded samples of one sound.
struct Samples {
  WAVEFORMATEX format{};
  std::string pcm;
};

// Decoding needs the audio module even when the model plays the result. FALSE also for a sound
// that decodes to a format waveOutOpen would refuse.
bool Decode(const void* bytes, DWORD length, Samples* samples) {
  const QxAudioApi* audio = Audio();
  if (!audio || !bytes || length < 12) return false;
  int rate = 0, channels = 0, bits = 0;
  uint8_t* pcm = nullptr;
  uint32_t size = 0;
  if (!audio->decode(bytes, length, &rate, &channels, &bits, &pcm, &size)) return false;
  samples->pcm.assign(reinterpret_cast<const char*>(pcm), size);
  // The module allocated the samples, so the module frees them, after they have been copied.
  audio->free_pcm(pcm);
  WAVEFORMATEX& format = samples->format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  // For 16-bit stereo at 44100 this gives 2 * 16 / 8 = 4 bytes a block and 44100 * 4 = 176400
  // bytes a second.
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return Format_supported(format);
}

// A device file's bytes; at most 64 MB, as no sound of a device is larger.
bool Read_file(LPCWSTR path, std::string* bytes) {
  constexpr DWORD kMaxSoundFile = 64u << 20;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool read = false;
  if (size != INVALID_FILE_SIZE && size <= kMaxSoundFile) {
    bytes->resize(size);
    DWORD got = 0;
    // A short read counts as a failure, so a cut-off file is not passed to the decoder.
    read = ReadFile(file, bytes->data(), size, &got, nullptr) && got == size;
  }
  CloseHandle(file);
  return read;
}

// The file an alias names, from the sound scheme of the registry.
bool Alias_file(LPCWSTR alias, std::u16string* path) {
  std::u16string key = u"ControlPanel\\Sounds\\";
  key += alias;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  WCHAR value[MAX_PATH] = {};
  DWORD type = 0;
  // One character is held back from the query so that there is room for a terminator.
  DWORD size = sizeof value - sizeof(WCHAR);
  const LONG read = RegQueryValueExW(opened, u"Sound", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS || type != REG_SZ || size < sizeof(WCHAR)) return false;
  // The value may be stored without its terminator: 10 bytes are 5 characters, so the zero goes to
  // index 5. The limit keeps the index inside the array.
  value[std::min<DWORD>(size / sizeof(WCHAR), MAX_PATH - 1)] = 0;
  *path = value;
  return !path->empty();
}

bool Load_sound(LPCWSTR sound, HMODULE module, DWORD flags, Samples* samples) {
  // SND_RESOURCE contains the SND_MEMORY bit, so the whole mask is compared; a plain test for any
  // of its bits would also take SND_MEMORY alone for a resource.
  if ((flags & SND_RESOURCE) == SND_RESOURCE) {
    HRSRC resource = FindResourceW(module, sound, u"WAVE");
    if (!resource) return false;
    HGLOBAL data = LoadResource(module, resource);
    return data && Decode(LockResource(data), SizeofResource(module, resource), samples);
  }
  std::string bytes;
  std::u16string path;
  if (flags & SND_ALIAS) return Alias_file(sound, &path) && Read_file(path.c_str(), &bytes) &&
                                Decode(bytes.data(), static_cast<DWORD>(bytes.size()), samples);
  // With neither flag, the name is tried as a file only when the alias is missing or its file
  // cannot be read. An alias file that reads but does not decode ends the search.
  if (!(flags & SND_FILENAME) && Alias_file(sound, &path) && Read_file(path.c_str(), &bytes))
    return Decode(bytes.data(), static_cast<DWORD>(bytes.size()), samples);
  return Read_file(sound, &bytes) && Decode(bytes.data(), static_cast<DWORD>(bytes.size()), samples);
}

// Plays the samples to their end, or until `stop` says so (the stopper
// sets `event` too); on the calling thread.
bool Play_samples(const Samples& samples, HANDLE event, const std::atomic<bool>* stop) {
  HWAVEOUT output = nullptr;
  if (waveOutOpen(&output, WAVE_MAPPER, &samples.format, reinterpret_cast<DWORD_PTR>(event), 0,
                  CALLBACK_EVENT) != MMSYSERR_NOERROR)
    return false;
  // The header needs writable bytes that outlive the playing, so the samples are copied into a
  // local that lasts until the output is closed.
  std::string buffer = samples.pcm;
  WAVEHDR header{};
  header.lpData = buffer.data();
  header.dwBufferLength = static_cast<DWORD>(buffer.size());
  waveOutPrepareHeader(output, &header, sizeof header);
  const bool written = waveOutWrite(output, &header, sizeof header) == MMSYSERR_NOERROR;
  while (written && !(header.dwFlags & WHDR_DONE)) {
    // The stopper stores the flag before it sets the event, so whether the event comes before or
    // during the wait, the next turn of the loop sees the flag. The reset hands the header back,
    // without which the close below would be refused.
    if (stop && stop->load()) {
      waveOutReset(output);
      break;
    }
    // Wake-ups come from the open, the finished buffer or a stop; the loop sorts them out by
    // checking again.
    WaitForSingleObject(event, INFINITE);
  }
  waveOutUnprepareHeader(output, &header, sizeof header);
  waveOutClose(output);
  return written;
}

bool Play_samples_now(const Samples& samples) {
  // The event resets itself after each wait, so one wake-up does not keep the loop in Play_samples
  // spinning.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) return false;
  const bool played = Play_samples(samples, event, nullptr);
  CloseHandle(event);
  return played;
}

// The one asynchronous sound: a new one, or a null name, stops it.
struct AsyncPlayer {
  std::mutex lock;
  std::condition_variable ended;
  std::thread thread;
  // Shared with the playing thread, so the flag outlives whichever side lets go of it first.
  std::shared_ptr<std::atomic<bool>> stop;
  HANDLE wake = nullptr;  // the playing sound's output event
  bool playing = false;

  void Stop() {
    std::thread old;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (stop) stop->store(true);
      // Null once the sound has ended, so a handle that was closed is not signalled.
      if (wake) SetEvent(wake);
      old = std::move(thread);
    }
    // Joined outside the lock, because the playing thread takes the same lock as its last step and
    // the two would wait for each other.
    if (old.joinable()) old.join();
  }
  ~AsyncPlayer() { Stop(); }
};

AsyncPlayer& Player() {
  static AsyncPlayer player;
  return player;
}

}  // namespace

BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags) {
  WaveCall call = Call_of(WaveCall::kPlaySound);
  call.flags = flags;
  // A resource given by number is no string to read, so it is recorded as '#' and one character
  // whose code is that number.
  if (sound && (flags & SND_RESOURCE) == SND_RESOURCE && IS_INTRESOURCE(sound))
    call.sound = u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<uintptr_t>(sound)));
  else if (sound)
    call.sound = sound;
  AsyncPlayer& player = Player();
  if (!(flags & SND_NOSTOP) || !sound) player.Stop();
  if (!sound) {
    Record(call);
    return TRUE;
  }
  Samples samples;
  const bool loaded = Load_sound(sound, module, flags, &samples);
  call.result = loaded ? 1 : 0;
  // Recorded before playing, so this call comes ahead of the open and write calls it leads to; its
  // result is 1 for a sound that loaded, not an MMSYSERR code.
  Record(call);
  if (!loaded) return FALSE;
  if (!(flags & SND_ASYNC)) return Play_samples_now(samples) ? TRUE : FALSE;
  // A thread that has ended still has to be joined before another is put in its place, since
  // assigning over a joinable std::thread terminates the program.
  player.Stop();
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) return FALSE;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Held until the thread is stored, so even a very short sound cannot clear these fields before
  // they are complete.
  std::lock_guard<std::mutex> hold(player.lock);
  player.stop = stop;
  player.wake = event;
  player.playing = true;
  player.thread = std::thread([samples = std::move(samples), stop, event, &player] {
    Play_samples(samples, event, stop.get());
    std::lock_guard<std::mutex> done(player.lock);
    // Cleared under the lock before the handle is closed, so that Stop cannot set a closed event.
    player.wake = nullptr;
    CloseHandle(event);
    player.playing = false;
    player.ended.notify_all();
  });
  return TRUE;
}

namespace {

std::atomic<bool> g_keyClicks{false};
std::atomic<bool> g_screenClicks{false};

bool Volume_value(HKEY key, LPCWSTR name, DWORD* value) {
  DWORD type = 0;
  DWORD size = sizeof *value;
  // A value of another type or size counts as absent.
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof *value;
}

}  // namespace

void qx::devices::AudioUpdateFromRegistry() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD value = 0;
  if (Volume_value(key, u"Volume", &value)) g_deviceVolume = value;
  // A missing "Key" or "Screen" value turns that click off, while a missing "Volume" leaves the
  // volume as it was.
  g_keyClicks = Volume_value(key, u"Key", &value) && value != 0;
  g_screenClicks = Volume_value(key, u"Screen", &value) && value != 0;
  RegCloseKey(key);
}

namespace qx::devices {

void PlayClick(ClickKind kind) {
  if (!(kind == kKeyClick ? g_keyClicks.load() : g_screenClicks.load())) return;
  // One click at a time, on a thread of its own: the input that clicks
  // never waits for the audio output (nor for its first start).
  static std::atomic<bool> clicking{false};
  // Input never starts the audio output: a click sounds once a sound has.
  if (!ModelOn() && !g_audioStarted.load()) return;
  // A click that comes while another plays is dropped, not queued.
  if (clicking.exchange(true)) return;
  std::thread([] {
    if (waveOutGetNumDevs() != 0) {
      // 4 ms of a 2 kHz square wave.
      Samples click;
      click.format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
      for (int i = 0; i < 176; ++i) {
        // The sign changes every 11 samples, so a period is 22 and 44100 / 22 is about 2005 Hz;
        // 176 samples are 8 periods, or 3.99 ms.
        const int16_t sample = (i / 11) % 2 ? 12000 : -12000;
        click.pcm.push_back(static_cast<char>(sample & 0xFF));
        click.pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
      }
      Play_samples_now(click);
    }
    clicking = false;
  }).detach();
}

void UseWaveModel(bool on) {
  std::lock_guard<std::mutex> hold(g_testLock);
  // Outputs that are open keep the kind they were opened with, as that depends on their device.
  g_test.model = on;
}

void SetWaveRecording(bool on) {
  std::lock_guard<std::mutex> hold(g_testLock);
  g_test.recording = on;
}

std::vector<WaveCall> TakeWaveCalls() {
  std::lock_guard<std::mutex> hold(g_testLock);
  std::vector<WaveCall> calls;
  calls.swap(g_test.calls);
  return calls;
}

void FailWaveOpen(UINT result) {
  std::lock_guard<std::mutex> hold(g_testLock);
  g_test.failOpen = result;
}

void FailWaveWrite(UINT result) {
  std::lock_guard<std::mutex> hold(g_testLock);
  g_test.failWrite = result;
}

void HoldWaveWrites(bool on) {
  std::lock_guard<std::mutex> hold(g_testLock);
  // Turning this off does not finish buffers already held; they stay queued until waveOutReset.
  g_test.holdWrites = on;
}

void ResetWaveForTest() {
  // Stopped before g_testLock is taken: the playing thread records its calls under that lock, and
  // joining it while holding the lock would never end.
  Player().Stop();
  std::lock_guard<std::mutex> hold(g_testLock);
  g_test = TestState{};
  g_deviceVolume = 0xFFFFFFFFu;
  g_keyClicks = false;
  g_screenClicks = false;
}

bool SoundDeviceMayExist() {
  std::string root;
  {
    std::lock_guard<std::mutex> hold(g_moduleLock);
    // Copied so that the search for signs runs without holding up the module's users.
    root = g_signsRoot;
  }
  return AudioDeviceMayExist(root, Environment);
}

void SetAudioSignsRoot(const std::string& root) {
  std::lock_guard<std::mutex> hold(g_moduleLock);
  // Affects looks still to come; a remembered lack of a device is not cleared by it.
  g_signsRoot = root;
}

int AudioModuleLoads() {
  std::lock_guard<std::mutex> hold(g_moduleLock);
  return g_moduleLoads;
}

bool WaitForAsyncSound(DWORD milliseconds) {
  AsyncPlayer& player = Player();
  std::unique_lock<std::mutex> hold(player.lock);
  // Returns at once when nothing plays, and false when the time runs out first.
  return player.ended.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return !player.playing; });
}

}  // namespace qx::devices

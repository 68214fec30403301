// WAVE sounds from files and RESOURCE.BIN, and the square-wave tones that
// play one after another on short-lived threads.
#include "client/runtime/sounds.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_services.h"

namespace {

void (*g_pause)(DWORD) = nullptr;
void (*g_toneObserver)(int, int, int) = nullptr;
int g_beepVolumeLevel = -1;

// The tone order: the numbers handed out (next) and the number of the tone
// playing or due (playing), in one word, so that a caller and the thread of
// the tone before agree on who starts a tone's thread: the caller when
// nothing was sounding, else the thread of the tone before it, once that
// tone has ended. So a beep while a tone sounds only takes a number and
// leaves its request in a slot: it starts no thread and takes no lock that
// a tone thread holds. Kept for the life of the process, so a tone thread
// still running at exit never meets a destroyed lock. The numbers run on
// through their wrap (only differences and equality are used), so nobody
// resets them.
struct ToneRequest {
  WORD frequency;
  DWORD duration;
  BYTE volume;
};

constexpr DWORD kMaxWaitingTones = 16;

struct ToneSlot {
  std::atomic<DWORD> stamp{0};  // the tone's number + 1 once its request is in
  ToneRequest request{};
};

struct ToneOrder {
  std::atomic<uint64_t> numbers{0};  // low half next, high half playing
  ToneSlot slots[kMaxWaitingTones];
  // Only for Wait_for_tones: the tone threads tell it each end.
  std::mutex lock;
  std::condition_variable ended;
};

ToneOrder& Order() {
  static ToneOrder* order = new ToneOrder;
  return *order;
}

DWORD Next_of(uint64_t numbers) { return static_cast<DWORD>(numbers); }
DWORD Playing_of(uint64_t numbers) { return static_cast<DWORD>(numbers >> 32); }
uint64_t Numbers(DWORD next, DWORD playing) { return static_cast<uint64_t>(playing) << 32 | next; }

// Tone threads started since the process began, for the test control.
std::atomic<int> g_toneThreads{0};

// The request of tone `number`; its caller may still be writing it.
ToneRequest Take_request(DWORD number) {
  ToneSlot& slot = Order().slots[number % kMaxWaitingTones];
  while (slot.stamp.load(std::memory_order_acquire) != number + 1) std::this_thread::yield();
  return slot.request;
}

// Tone `number` has ended: the next one is due. True when it is waiting,
// and then its thread is the caller's to start.
bool End_turn(DWORD number) {
  ToneOrder& order = Order();
  uint64_t numbers = order.numbers.load();
  while (!order.numbers.compare_exchange_weak(numbers, Numbers(Next_of(numbers), number + 1))) {
  }
  {
    std::lock_guard<std::mutex> hold(order.lock);
    order.ended.notify_all();
  }
  return Next_of(numbers) != number + 1;
}

void Play_request(const ToneRequest& request) {
  const DWORD start = GetTickCount();
  if (Runtime_services().device_tone(true, request.frequency, request.duration, request.volume)) {
    // The extension plays on its own; the next tone waits for its end.
    const DWORD waited = GetTickCount() - start;
    if (waited < request.duration) Sleep(request.duration - waited);
    return;
  }
  Play_tone_wave(request.frequency, request.duration, request.volume);
}

bool Start_thread_for(DWORD number);

// Plays tone `number`, then starts the thread of the tone after it; when
// no thread can be made, plays that one too.
void Tone_thread_proc(DWORD number) {
  for (;;) {
    Play_request(Take_request(number));
    if (!End_turn(number)) return;
    if (Start_thread_for(++number)) return;
  }
}

bool Start_thread_for(DWORD number) {
  ++g_toneThreads;  // before the thread, which may end before this returns
  try {
    std::thread(Tone_thread_proc, number).detach();
  } catch (...) {
    --g_toneThreads;
    return false;
  }
  return true;
}

// A tone nobody can hear (silent mode, volume 0, nothing to play it on)
// is not worth a thread. Behind a sounding tone the audio output is not
// asked again (its look takes the output's lock, which playing tones take).
bool Tone_can_be_heard(int volume, bool behindATone) {
  const RuntimeSettings settings = Runtime_services().settings();
  if (settings.present && settings.silent_mode) return false;
  if (Runtime_services().device_tone(false, 0, 0, static_cast<DWORD>(volume))) return true;
  return volume > 0 && (behindATone || waveOutGetNumDevs() > 0);
}

const BYTE kConfiguredVolumes[] = {100, 255, 180, 50, 25};
const BYTE kRuntimeVolumes[] = {7, 15, 31, 63, 127, 255};

}  // namespace

int Configured_tone_volume() {
  if (g_beepVolumeLevel >= 0 && g_beepVolumeLevel <= 5) return kRuntimeVolumes[g_beepVolumeLevel];
  const RuntimeSettings settings = Runtime_services().settings();
  const BYTE level = settings.present ? settings.beep_volume : 1;
  return level < sizeof kConfiguredVolumes ? kConfiguredVolumes[level] : 255;
}

int Beep_volume_level() { return g_beepVolumeLevel; }

void Set_beep_volume_level(int level) { g_beepVolumeLevel = level < -1 ? -1 : (level > 5 ? 5 : level); }

int Start_tone_thread(int frequency, int duration, int volume) {
  if (g_toneObserver) g_toneObserver(frequency, duration, volume);
  const ToneRequest request{static_cast<WORD>(frequency), static_cast<DWORD>(duration < 0 ? 0 : duration),
                            static_cast<BYTE>(volume < 0 ? 0 : (volume > 255 ? 255 : volume))};
  ToneOrder& order = Order();
  uint64_t numbers = order.numbers.load();
  DWORD taken;
  for (;;) {
    taken = Next_of(numbers);
    const DWORD playing = Playing_of(numbers);
    // A burst of beeps (a host ringing the bell in a loop) never piles up
    // tones: past this many waiting the new one is dropped.
    if (taken - playing >= kMaxWaitingTones) return 0;
    if (!Tone_can_be_heard(request.volume, taken != playing)) return 1;
    if (order.numbers.compare_exchange_weak(numbers, Numbers(taken + 1, playing))) break;
  }
  ToneSlot& slot = order.slots[taken % kMaxWaitingTones];
  slot.request = request;
  slot.stamp.store(taken + 1, std::memory_order_release);
  if (taken != Playing_of(numbers)) return 1;  // the tone before starts its thread
  // No yield to the new thread: on a busy machine that hands the caller's
  // time slice away, and the caller (a parser) would wait for the tone.
  if (Start_thread_for(taken)) return 1;
  // No thread: nobody plays this tone or those asked for meanwhile; their
  // turns are passed on so that later tones are not held up.
  do {
    Take_request(taken);
  } while (End_turn(taken++));
  return 0;
}

namespace {
// Never destroyed: a process that ends without its teardown must not meet
// a joinable thread's destructor.
std::thread* g_deviceLook = nullptr;
}  // namespace

void Look_for_sound_device() {
  if (g_deviceLook) return;
  try {
    g_deviceLook = new std::thread([] { waveOutGetNumDevs(); });
  } catch (...) {
    g_deviceLook = nullptr;  // the first beep looks for itself
  }
}

void Finish_sound_device_look() {
  if (!g_deviceLook) return;
  if (g_deviceLook->joinable()) g_deviceLook->join();
  delete g_deviceLook;
  g_deviceLook = nullptr;
}

int Play_tone(int frequency, int duration, int volume) { return Start_tone_thread(frequency, duration, volume); }

void Sound_tone_beep(int frequency, int duration) {
  Start_tone_thread(frequency, duration, Configured_tone_volume());
}

bool Wait_for_tones(DWORD milliseconds) {
  ToneOrder& order = Order();
  std::unique_lock<std::mutex> hold(order.lock);
  return order.ended.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] {
    const uint64_t numbers = order.numbers.load();
    return Next_of(numbers) == Playing_of(numbers);
  });
}

UINT Play_tone_wave(int frequency, DWORD duration, int volume) {
  return qx::devices::PlayToneWave(frequency, duration, volume);
}

int Play_resource_wave(WCHAR* name) {
  if (!name) return 0;
  for (WCHAR* c = name; *c; ++c)
    if (*c >= u'a' && *c <= u'z') *c = static_cast<WCHAR>(*c - u'a' + u'A');
  char path[kFolderPathSize];
  if (!Config_folder_path("RESOURCE.BIN", path, sizeof path)) return 0;
  WCHAR widePath[kFolderPathSize];
  MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, kFolderPathSize);
  HMODULE module = LoadLibraryExW(widePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  if (!FindResourceW(module, name, u"WAVE")) {
    const size_t length = std::char_traits<char16_t>::length(name);
    const bool wav = length > 4 && name[length - 4] == u'.' && name[length - 3] == u'W' &&
                     name[length - 2] == u'A' && name[length - 1] == u'V';
    if (wav) name[length - 4] = 0;
    if (!wav || !FindResourceW(module, name, u"WAVE")) {
      FreeLibrary(module);
      return 0;
    }
  }
  const BOOL played = PlaySoundW(name, module, SND_RESOURCE | SND_SYNC | SND_NODEFAULT);
  FreeLibrary(module);
  return played ? 1 : 0;
}

namespace {

bool Device_file_exists(const char* path) {
  WCHAR wide[kFolderPathSize];
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kFolderPathSize)) return false;
  const DWORD attributes = GetFileAttributesW(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Play_file_async(const char* path, DWORD flags) {
  WCHAR wide[kFolderPathSize];
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kFolderPathSize)) return;
  PlaySoundW(wide, nullptr, flags | SND_ASYNC | SND_NODEFAULT);
}

bool Resource_sound(const char* name) {
  WCHAR wide[kFolderPathSize];
  if (!MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kFolderPathSize)) return false;
  return Play_resource_wave(wide) != 0;
}

}  // namespace

void Play_sound_file(const char* name) {
  if (!name || !*name) return;
  if (std::strchr(name, '\\')) {
    if (Device_file_exists(name)) {
      Play_file_async(name, SND_FILENAME);
      return;
    }
    Resource_sound(name);
    Play_file_async(name, 0);
    return;
  }
  const RuntimeSettings settings = Runtime_services().settings();
  const char* folder = settings.present && settings.sound_folder[0] ? settings.sound_folder : "\\Windows\\";
  char path[kFolderPathSize];
  const size_t folderLength = strnlen(folder, sizeof settings.sound_folder);
  const bool slash = folderLength && folder[folderLength - 1] == '\\';
  const int written = std::snprintf(path, sizeof path, "%.*s%s%s%s", static_cast<int>(folderLength), folder,
                                    slash ? "" : "\\", name, std::strchr(name, '.') ? "" : ".WAV");
  if (written > 0 && static_cast<size_t>(written) < sizeof path && Device_file_exists(path)) {
    Play_file_async(path, SND_FILENAME);
    return;
  }
  if (Resource_sound(name)) return;
  Play_file_async(name, 0);
}

int Tone_threads_started() { return g_toneThreads.load(); }

void Set_tone_observer(void (*observer)(int, int, int)) { g_toneObserver = observer; }

void Sleep_ms(DWORD milliseconds) {
  if (g_pause) {
    g_pause(milliseconds);
    return;
  }
  Sleep(milliseconds);
}

void Set_pause_for_test(void (*pause)(DWORD milliseconds)) { g_pause = pause; }

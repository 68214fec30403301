// A program for the tests of the sdl display and the audio output sharing
// SDL: it plays tones through SDL's disk audio driver into a pipe that it
// reads itself, while its display stops or while the program ends.
//   qx_sdl_sound_probe CASE FOLDER
// CASE: stop-while-playing, stop-while-starting, exit-while-playing,
// exit-while-starting, and signal-after-sound, signal-before-sound,
// signal-without-display (SIGTERM to a program whose sound started before
// or after its display, or that has none). What it saw goes to
// FOLDER/result, a line each.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <string>
#include <thread>

#include "platform/devices/sound.h"
#include "platform/display/display.h"
#include "platform/ui/wait_scale.h"
#include "platform/windows.h"

namespace {

// Samples of the device that were not silence (a tone at full volume is
// all loud samples).
std::atomic<long> g_loud{0};
// Outputs that SDL closed (each output writes the pipe from its opening).
std::atomic<int> g_closed_outputs{0};

void Read_device(std::string fifo) {
  bool odd = false;  // a sample's low byte ended the last read
  for (;;) {
    const int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    unsigned char buffer[4096];
    unsigned char low = 0;
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      long loud = 0;
      for (ssize_t i = 0; i < got; ++i) {
        if (odd && (low | buffer[i])) ++loud;
        if (!odd) low = buffer[i];
        odd = !odd;
      }
      g_loud += loud;
    }
    close(fd);
    ++g_closed_outputs;
  }
}

// Until `ready` holds; false past a bound wide enough for a busy machine.
template <class Ready>
bool Wait_until(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20) * qx::ui::WaitScale();
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool g_closed = false;

LRESULT Closing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    g_closed = true;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr int kFrequency = 1000;
constexpr long kSamplesPerMs = 44;  // of 44.1 per ms, rounded down

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string what = argv[1];
  static const std::string folder = argv[2];
  static std::ofstream result(folder + "/result");
  auto tell = [](const std::string& line) { result << line << std::endl; };
  if (what == "exit-while-playing") {
    // Before the program's objects go, at the end of the exit: the audio
    // output was closed by then, not left playing while they go.
    std::atexit([] {
      const bool closed = Wait_until([] { return g_closed_outputs.load() > 0; });
      std::ofstream(folder + "/result", std::ios::app) << (closed ? "closed" : "still open") << " at exit" << std::endl;
    });
  }

  const std::string fifo = folder + "/device.fifo";
  if (mkfifo(fifo.c_str(), 0600) != 0) return 2;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  std::thread(Read_device, fifo).detach();

  if (what == "signal-without-display") {
    tell("tone " + std::to_string(qx::devices::PlayToneWave(kFrequency, 50, 255)));
    kill(getpid(), SIGTERM);
    tell("lived on past SIGTERM");
    return 0;
  }
  const bool soundFirst = what == "signal-after-sound";
  if (soundFirst) tell("tone " + std::to_string(qx::devices::PlayToneWave(kFrequency, 50, 255)));
  std::string why;
  auto sdl = qx::display::MakeSdl(qx::display::SdlOptions{}, &why);
  if (!sdl) {
    tell("no display: " + why);
    return 3;
  }
  qx::display::Use(std::move(sdl));

  if (what == "signal-after-sound" || what == "signal-before-sound") {
    if (!soundFirst) tell("tone " + std::to_string(qx::devices::PlayToneWave(kFrequency, 50, 255)));
    WNDCLASSW cls{};
    cls.lpfnWndProc = &Closing;
    cls.lpszClassName = u"Closing";
    RegisterClassW(&cls);
    if (!CreateWindowExW(0, u"Closing", u"Probe", WS_VISIBLE | WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                         nullptr, nullptr))
      return 2;
    kill(getpid(), SIGTERM);
    Wait_until([] {
      MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      return g_closed;
    });
    tell(g_closed ? "asked to close" : "never asked to close");
    return 0;
  }

  if (what == "stop-while-playing" || what == "stop-while-starting") {
    const bool playing = what == "stop-while-playing";
    const DWORD duration = 600;
    std::latch both(2);
    std::atomic<UINT> played{~0u};
    std::thread tone([&] {
      both.arrive_and_wait();
      played = qx::devices::PlayToneWave(kFrequency, duration, 255);
    });
    if (playing) {
      both.count_down();
      if (!Wait_until([] { return g_loud.load() > 0; })) tell("the tone was never heard");
    } else {
      both.arrive_and_wait();
    }
    qx::display::Finish();
    tone.join();
    tell("tone " + std::to_string(played.load()));
    // SDL's audio goes on after the display.
    tell("after " + std::to_string(qx::devices::PlayToneWave(kFrequency, 100, 255)));
    const long whole = (duration + 100) * kSamplesPerMs;
    Wait_until([&] { return g_loud.load() >= whole; });
    tell(g_loud.load() >= whole ? "whole" : "cut: " + std::to_string(g_loud.load() / kSamplesPerMs) + " ms heard");
    return 0;
  }
  if (what == "exit-while-playing" || what == "exit-while-starting") {
    // A tone's thread of its own, which nobody waits for.
    std::thread([] { qx::devices::PlayToneWave(kFrequency, 60000, 255); }).detach();
    if (what == "exit-while-playing" && !Wait_until([] { return g_loud.load() > 0; })) tell("the tone was never heard");
    tell("leaving");
    return 0;
  }
  return 2;
}

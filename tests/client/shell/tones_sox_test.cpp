// The tones as the audio device gets them: SDL's disk audio driver writes
// the device's samples to a file, and sox measures their frequency and
// length.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/runtime/beeps.h"
#include "client/runtime/sounds.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

std::string Run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

// One value of sox's statistics of the device's samples after the effects.
double Sox_stat(const std::string& raw, const std::string& effects, const char* value) {
  const std::string output =
      Run_command("sox -t raw -r 44100 -e signed -b 16 -c 1 '" + raw + "' -n " + effects + " stat 2>&1");
  std::smatch match;
  if (!std::regex_search(output, match, std::regex(std::string(value) + R"(:\s+([0-9.]+))"))) return -1;
  return std::stod(match[1]);
}

// The first tone of the samples (the last one, reversed), `seconds` long
// as the test expects: its frequency (the square wave's fundamental, the
// harmonics filtered away), its loudness inside those seconds and the
// loudness just behind them.
struct Measured {
  double frequency, inside, behind;
};

Measured Measure_tone(const std::string& raw, bool last, double seconds) {
  const std::string from = last ? "reverse silence 1 1s 1% " : "silence 1 1s 1% ";
  Measured measured;
  measured.frequency =
      Sox_stat(raw, from + "trim 0 " + std::to_string(seconds) + " lowpass 1800 lowpass 1800 trim 0.02",
               R"(Rough\s+frequency)");
  measured.inside = Sox_stat(raw, from + "trim 0.001 " + std::to_string(seconds - 0.002), R"(RMS\s+amplitude)");
  measured.behind =
      Sox_stat(raw, from + "trim " + std::to_string(seconds + 0.0005) + " 0.005", R"(RMS\s+amplitude)");
  return measured;
}

class TonesSoxTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (system("sox --version >/dev/null 2>&1") != 0) GTEST_FAIL() << "sox is not installed (Debian sox)";
    folder_ = MakeScratchFolder("tones");
    fifo_ = folder_ + "/device.fifo";
    raw_ = folder_ + "/device.raw";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // Every output the tones open writes into the pipe; one reader keeps
    // all of it in order.
    // A signal can interrupt the waits: only a real failure ends the reader.
    reader_ = std::thread([this] {
      std::ofstream out(raw_, std::ios::binary);
      while (!stop_) {
        const int fd = open(fifo_.c_str(), O_RDONLY);
        if (fd < 0) {
          if (errno == EINTR) continue;
          break;
        }
        char buffer[4096];
        for (;;) {
          const ssize_t got = read(fd, buffer, sizeof buffer);
          if (got > 0) out.write(buffer, got);
          else if (got == 0 || errno != EINTR) break;
        }
        close(fd);
        out.flush();
      }
      done_ = true;
    });
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", fifo_.c_str(), 1);
    if (waveOutGetNumDevs() == 0) {
      Stop_reader();
      GTEST_FAIL() << "no SDL audio module (libsdl2-dev) to play through";
    }
    Reset_terminal_config();
  }
  void TearDown() override {
    Stop_reader();
    DeviceTest::TearDown();
  }
  void Stop_reader() {
    if (!reader_.joinable()) return;
    stop_ = true;
    // Ends the reader's wait for a writer; never waits itself, so a reader
    // that has already ended cannot hold the test.
    while (!done_) {
      const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader_.join();
  }

  std::string folder_, fifo_, raw_;
  std::thread reader_;
  std::atomic<bool> stop_{false}, done_{false};
};

TEST_F(TonesSoxTest, TheMessageBeepIs1000HertzFor100Milliseconds) {
  g_pSettings->SilentMode = 0;
  Sound_message_beep_or_com();
  ASSERT_TRUE(Wait_for_tones(20000));
  Stop_reader();
  const Measured tone = Measure_tone(raw_, false, 0.100);
  EXPECT_NEAR(tone.frequency, 1000, 50);
  EXPECT_GT(tone.inside, 0.9) << "full volume for 100 ms";
  EXPECT_LT(tone.behind, 0.01) << "and then silence";
}

TEST_F(TonesSoxTest, TheErrorBeepIs1400Then1000HertzFor200MillisecondsEach) {
  g_pSettings->SilentMode = 0;
  Sound_message_beep();
  ASSERT_TRUE(Wait_for_tones(20000));
  Stop_reader();
  const Measured first = Measure_tone(raw_, false, 0.200);
  EXPECT_NEAR(first.frequency, 1400, 70);
  EXPECT_GT(first.inside, 0.9);
  EXPECT_LT(first.behind, 0.01);
  const Measured last = Measure_tone(raw_, true, 0.200);
  EXPECT_NEAR(last.frequency, 1000, 50);
  EXPECT_GT(last.inside, 0.9);
  EXPECT_LT(last.behind, 0.01);
}

TEST_F(TonesSoxTest, AQuieterVolumeIsAQuieterWave) {
  ASSERT_EQ(Play_tone_wave(2000, 50, 50), 0u);
  Stop_reader();
  const Measured tone = Measure_tone(raw_, false, 0.050);
  EXPECT_NEAR(tone.inside, 50.0 * 32767 / 255 / 32768, 0.002);
}

// The nice value of each of the process's threads whose name starts with `prefix`.
std::vector<int> Thread_nices(const char* prefix) {
  std::vector<int> nices;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return nices;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.compare(open + 1, std::strlen(prefix), prefix) != 0) continue;
    // After the name: state, then fields 4 to 19; the nice is field 19.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19) nices.push_back(std::stoi(field));
    }
  }
  closedir(tasks);
  return nices;
}

TEST_F(TonesSoxTest, TheAudioThreadPlaysAtThePriorityOfTheToneThatOpenedIt) {
  // SDL starts its audio thread at the highest priority it may take (as
  // root, the highest there is); a beep's thread at the usual priority
  // brings it down to its own as its samples are first asked for. The
  // usual priority is this thread's, which a suite run under nice shares.
  const int usual = getpriority(PRIO_PROCESS, 0);
  g_pSettings->SilentMode = 0;
  ASSERT_EQ(Play_tone(1000, 3000, 255), 1);
  std::vector<int> seen;  // the last look that found the thread
  for (int look = 0; look < 20000 && (seen.empty() || seen[0] != usual); ++look) {
    const std::vector<int> nices = Thread_nices("SDLAudio");
    if (!nices.empty()) seen = nices;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(seen, std::vector<int>{usual});
  ASSERT_TRUE(Wait_for_tones(20000));
}

}  // namespace
}  // namespace qx::test

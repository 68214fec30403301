// Tones, WAVE sounds and the beeps on the platform's model audio output,
// which records every call and its samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/runtime/beeps.h"
#include "client/runtime/folder_paths.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/scanner_beep.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/shell/session_emulation.h"
#include "resources/compiler/script.h"
#include "tests/client/shell/runtime_fixture.h"
#include "tests/client/sound_recorder.h"

// The VT/HP record's bell switch (its header and the view's cannot meet in
// one file).
bool Set_vthp_bell(int session, BYTE on);

namespace qx::test {
namespace {

using qx::devices::WaveCall;

constexpr MMRESULT kAllocated = 4;  // the device is in use

// Returns the bytes of a sound fixture. A file that cannot be opened gives an empty string and no
// error, so a caller that depends on it checks the length.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(QX_SOURCE_DIR) + "/tests/fixtures/sounds/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The data chunk of a PCM WAVE file, read field by field.
std::string Wave_samples(const std::string& wave) {
  // The first chunk follows the 12 bytes of the RIFF header: two four-letter marks with the file
  // size between them.
  size_t at = 12;
  while (at + 8 <= wave.size()) {
    // Each byte goes through uint8_t first; a plain char of 0x80 or more could be negative and
    // would spoil the upper bits of the size.
    const uint32_t size = static_cast<uint8_t>(wave[at + 4]) | static_cast<uint8_t>(wave[at + 5]) << 8 |
                          static_cast<uint8_t>(wave[at + 6]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(wave[at + 7])) << 24;
    if (wave.compare(at, 4, "data") == 0) return wave.substr(at + 8, size);
    // Chunks start at even offsets, so an odd size is followed by one filling byte: a chunk of 5
    // bytes advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

// The index counts 16-bit samples, not bytes. The low byte comes first, and the final cast brings
// back the sign.
int16_t Sample(const std::string& pcm, size_t index) {
  return static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * index]) | static_cast<uint8_t>(pcm[2 * index + 1]) << 8);
}

// Runs the client's sound code against the recording model. A test makes sounds, waits for the
// tone threads where there are any, then takes the recorded calls and checks their order or their
// samples.
class SoundsTest : public RuntimeScreenTest {
 protected:
  void SetUp() override {
    RuntimeScreenTest::SetUp();
    qx::devices::ResetWaveForTest();
    qx::devices::UseWaveModel(true);
    // Level -1 means that no level was set at run time, so the configured volume counts.
    Set_beep_volume_level(-1);
  }
  void TearDown() override {
    // Tones play on threads of their own. They have to be over before the model and the settings
    // they use are reset.
    ASSERT_TRUE(Wait_for_tones(10000));
    qx::devices::ResetWaveForTest();
    Set_beep_volume_level(-1);
    RuntimeScreenTest::TearDown();
  }

  // Taking the calls empties the record, and those of other kinds are dropped here. A test that
  // needs two kinds from the same sound must take the calls itself.
  std::vector<WaveCall> Calls(WaveCall::Kind kind) {
    std::vector<WaveCall> kept;
    for (WaveCall& call : qx::devices::TakeWaveCalls())
      if (call.kind == kind) kept.push_back(std::move(call));
    return kept;
  }

  // The tones written: frequency from the samples' period, length in ms,
  // amplitude of the first sample.
  struct Written {
    int frequency, milliseconds, amplitude;
  };
  // Waits for the tones first, since their writes are recorded by other threads, and then works
  // out each tone from its samples alone.
  std::vector<Written> Tones() {
    EXPECT_TRUE(Wait_for_tones(10000));
    std::vector<Written> tones;
    for (const WaveCall& call : Calls(WaveCall::kWrite)) {
      // The samples are 16 bits wide on one channel, so two bytes make one.
      const size_t samples = call.pcm.size() / 2;
      // The first loop passes the samples equal to the first one, the second passes those that
      // differ; where the first value returns, one period is over. For 1000 Hz that is 23 low and
      // 21 high samples, so 44, and 44100 / 44 gives 1002.
      size_t period = 1;
      while (period < samples && Sample(call.pcm, period) == Sample(call.pcm, 0)) ++period;
      while (period < samples && Sample(call.pcm, period) != Sample(call.pcm, 0)) ++period;
      tones.push_back({period ? static_cast<int>(44100 / period) : 0, static_cast<int>(samples * 1000 / 44100),
                       -Sample(call.pcm, 0)});
    }
    return tones;
  }

  // RESOURCE.BIN in the configuration folder, compiled from a script.
  void Write_resource_module(const std::string& script) {
    const std::string folder = MakeScratchFolder("sounds");
    // The sound is put beside the script's output because the script names it without a folder.
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // compiler reads it.
    std::ofstream(folder + "/click.wav", std::ios::binary) << Fixture("click.wav");
    qx::rc::Output output;
    std::string error;
    ASSERT_TRUE(qx::rc::CompileScript(script, folder + "/sounds.rsc", {}, output, error)) << error;
    std::vector<BYTE> image;
    ASSERT_TRUE(qx::resource::BuildResourceModule(output.items, qx::resource::kMachineArm, image, error)) << error;
    char path[kFolderPathSize];
    // The path is asked from the client, so the module lies where the client will look for it.
    ASSERT_TRUE(Config_folder_path("RESOURCE.BIN", path, sizeof path));
    std::u16string wide(path, path + std::strlen(path));
    WriteDeviceFile(wide.c_str(), std::string(image.begin(), image.end()));
  }
};

// The three lengths differ, so each tone can be told from its samples: 20 ms are 882 samples, and
// 882 * 1000 / 44100 gives 20 again.
TEST_F(SoundsTest, TonesPlayInTheOrderAskedNeverTogether) {
  ASSERT_EQ(Start_tone_thread(1000, 20, 255), 1);
  ASSERT_EQ(Start_tone_thread(2000, 30, 255), 1);
  ASSERT_EQ(Start_tone_thread(500, 40, 255), 1);
  ASSERT_TRUE(Wait_for_tones(10000));
  std::vector<WaveCall> calls = qx::devices::TakeWaveCalls();
  std::vector<int> order;
  int open = 0;
  for (const WaveCall& call : calls) {
    if (call.kind == WaveCall::kOpen) {
      // The count must be 1 after each opening; it could be 2 only if a tone began before the
      // close of the one before.
      EXPECT_EQ(++open, 1) << "a second output opened while one played";
    }
    if (call.kind == WaveCall::kClose) --open;
    if (call.kind == WaveCall::kWrite) order.push_back(static_cast<int>(call.pcm.size() / 2 * 1000 / 44100));
  }
  EXPECT_EQ(order, (std::vector<int>{20, 30, 40}));
}

// A device extension whose tone plays until the test lets it go (or, should
// a beep wait for it, until a bound passes, which the test then sees).
struct HeldTonePlayer {
  // Guards the fields below, which the tone threads and the test both use.
  std::mutex lock;
  std::condition_variable changed;
  // Tones inside the player now, tones finished, tones that gave up waiting for the release, and
  // the largest number that were ever inside together.
  int playing = 0, played = 0, outlasted = 0, mostAtOnce = 0;
  std::vector<DWORD> frequencies;  // of the tones played, in their order
  bool released = false;

  // Tone is a static function without an object of its own, so it finds its state through this
  // single instance.
  static HeldTonePlayer& Instance() {
    static HeldTonePlayer player;
    return player;
  }
  static bool Tone(bool play, DWORD frequency, DWORD, DWORD) {
    // Only a call that asks to play is held and counted; the other kind returns at once.
    if (!play) return true;
    HeldTonePlayer& player = Instance();
    std::unique_lock<std::mutex> hold(player.lock);
    ++player.playing;
    player.mostAtOnce = std::max(player.mostAtOnce, player.playing);
    // Wakes Hold_with_a_beep, which waits for the first tone to arrive.
    player.changed.notify_all();
    // The lock is given up during the wait, so the test can read the counts while the tone is
    // held. If the release does not come within 10 seconds the tone ends by itself and is counted,
    // which turns a deadlock into a failed check.
    if (!player.changed.wait_for(hold, std::chrono::seconds(10), [&] { return player.released; })) ++player.outlasted;
    --player.playing;
    ++player.played;
    player.frequencies.push_back(frequency);
    return true;
  }
};

// The held player as the device extension, from a fresh start; whatever
// happens in the test, the player is let go and the services put back.
struct HeldPlayerInstalled {
  // Copied before the constructor's body puts the held player in, so the destructor has the former
  // services to restore.
  RuntimeServices kept = Runtime_services();
  HeldTonePlayer& player = HeldTonePlayer::Instance();

  HeldPlayerInstalled() {
    {
      std::lock_guard<std::mutex> hold(player.lock);
      // The player outlives a single test, so counts and the release from an earlier use have to
      // be cleared before a new tone can be held.
      player.playing = player.played = player.outlasted = player.mostAtOnce = 0;
      player.frequencies.clear();
      player.released = false;
    }
    // Starts from the present services and replaces only the tone function; the others keep
    // working as before.
    RuntimeServices held = kept;
    held.device_tone = HeldTonePlayer::Tone;
    Set_runtime_services(held);
    g_pSettings->SilentMode = 0;
    // With no bytes configured for the beeps they are plain tones, the message beep at this
    // frequency. The tests recognise the held tone by its 1000 Hz.
    g_pSettings->ScanBeepFrequency = 1000;
    g_pSettings->ScanBeepDuration = 1;
    g_pSettings->MessageBeepBytes[0] = 0;
    g_pSettings->ErrorBeepBytes[0] = 0;
  }
  // The order matters: a held tone is let go first, then the queued ones are waited for, and only
  // then is the player taken out, since a tone still under way would otherwise meet changed
  // services.
  ~HeldPlayerInstalled() {
    Release();
    Wait_for_tones(20000);
    Set_runtime_services(kept);
  }
  void Release() {
    // The flag is changed under the lock, so a tone that has just tested it and is about to sleep
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> hold(player.lock);
    player.released = true;
    player.changed.notify_all();
  }
  // A message beep whose tone then holds the player.
  bool Hold_with_a_beep() {
    Sound_message_beep_or_com();
    std::unique_lock<std::mutex> hold(player.lock);
    // False when no tone reached the player within 10 seconds; the tests assert on this, as
    // nothing after it would mean anything without a held tone.
    return player.changed.wait_for(hold, std::chrono::seconds(10), [&] { return player.playing == 1; });
  }
};

TEST_F(SoundsTest, ABeepReturnsWhileItsToneStillPlays) {
  HeldPlayerInstalled installed;
  HeldTonePlayer& player = installed.player;
  ASSERT_TRUE(installed.Hold_with_a_beep());
  // The first tone holds the player; the next beeps and a tone of a
  // script are queued behind it and their calls come back at once.
  Sound_message_beep_or_com();
  Sound_message_beep();
  EXPECT_EQ(Play_tone(2000, 1, 255), 1);
  {
    // The lock is kept to this block: Release takes the same mutex, which a thread cannot lock
    // twice, and the held tone needs it to finish.
    std::lock_guard<std::mutex> hold(player.lock);
    EXPECT_EQ(player.playing, 1);
    EXPECT_EQ(player.played, 0);
  }
  installed.Release();
  ASSERT_TRUE(Wait_for_tones(20000));
  std::lock_guard<std::mutex> hold(player.lock);
  EXPECT_EQ(player.played, 5) << "one message beep, then a message beep, an error beep's two tones and a tone";
  EXPECT_EQ(player.outlasted, 0) << "a beep waited for the tone before it";
}

TEST_F(SoundsTest, TonesAskedFromSeveralThreadsAtOnceEachPlayOnceInTheirOrder) {
  HeldPlayerInstalled installed;
  HeldTonePlayer& player = installed.player;
  ASSERT_TRUE(installed.Hold_with_a_beep());
  // Behind the held tone, three threads ask five tones each at once (as
  // many as may wait); thread t's tone i is 2000 + 100 t + i Hz.
  constexpr int kThreads = 3, kTones = 5;
  std::atomic<int> ready{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < kThreads; ++t) {
    askers.emplace_back([t, &ready] {
      // Each thread reports itself and then spins until all three are there, so that their
      // requests overlap as much as possible and do not come one thread after another.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kTones; ++i) EXPECT_EQ(Play_tone(2000 + 100 * t + i, 1, 255), 1);
    });
  }
  // All requests are in before the release, so the 15 tones really queue up behind the held one.
  for (std::thread& asker : askers) asker.join();
  installed.Release();
  ASSERT_TRUE(Wait_for_tones(20000));
  std::lock_guard<std::mutex> hold(player.lock);
  // The held beep and 3 x 5 tones make 16: none was lost and none played twice.
  ASSERT_EQ(player.frequencies.size(), 1u + kThreads * kTones);
  EXPECT_EQ(player.frequencies[0], 1000u);
  std::vector<std::vector<DWORD>> byThread(kThreads);
  for (size_t i = 1; i < player.frequencies.size(); ++i) {
    const DWORD frequency = player.frequencies[i];
    ASSERT_GE(frequency, 2000u);
    ASSERT_LT(frequency, 2000u + 100 * kThreads);
    // The hundreds above 2000 name the thread: 2103 Hz gives 103 / 100 = 1, the fourth tone of
    // thread 1.
    byThread[(frequency - 2000) / 100].push_back(frequency);
  }
  for (int t = 0; t < kThreads; ++t) {
    std::vector<DWORD> expected;
    for (int i = 0; i < kTones; ++i) expected.push_back(static_cast<DWORD>(2000 + 100 * t + i));
    // Only the order within a thread is fixed. How the threads' tones mix is left to chance, which
    // is why they are sorted by thread before the comparison.
    EXPECT_EQ(byThread[t], expected) << "thread " << t;
  }
  EXPECT_EQ(player.mostAtOnce, 1) << "two tones played together";
  EXPECT_EQ(player.outlasted, 0);
}

// A 5250 record of `body` as the host sends it: the header of a Put/Get.
std::string Record_5250(const std::string& body) {
  // The length counts the 10 bytes of the header too and is stored high byte first: a body of 11
  // bytes gives 21, sent as 0x00, 0x15.
  const size_t length = body.size() + 10;
  return std::string{char(length >> 8), char(length), '\x12', '\xA0', '\0', '\0', '\x04', '\0', '\0', '\x03'} + body;
}

TEST_F(SoundsTest, AHostsBeepLeavesItsToneToTheToneBeforeAndTheParseGoesOn) {
  // One kind of host record with the session it needs and the frequencies that a single copy of it
  // must ask for, in order.
  struct Case {
    const char* what;
    DWORD emulation;
    int terminalType;
    BYTE screenBeep;  // the 3270 message beep on every screen shown
    std::string record;
    std::vector<DWORD> tones;  // of one record
  } cases[] = {
      {"3270 screen", EMULATION_3270, kTerminalType3270, 1, std::string("\xF5\xC3\x11\x40\x40\xC1\xC2", 7), {1000}},
      {"3270 alarm", EMULATION_3270, kTerminalType3270, 0, std::string("\xF5\xC7\x11\x40\x40\xC1\xC2", 7),
       {1400, 1000}},
      {"5250 alarm", EMULATION_5250, kTerminalType5250, 0,
       Record_5250(std::string("\x04\x40\x04\x11\x00\x0C\x11\x01\x02\xC1\xC2", 11)), {1400, 1000}},
      {"5250 read", EMULATION_5250, kTerminalType5250, 0,
       Record_5250(std::string("\x04\x40\x04\x11\x00\x08\x11\x01\x02\xC1\xC2\x04\x52\x00\x00", 15)), {1000}},
  };
  constexpr int kScreens = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSession(c.emulation, c.terminalType);
    // Made anew for each case, so the counts start at zero and the services are put back at the
    // end of each round.
    HeldPlayerInstalled installed;
    HeldTonePlayer& player = installed.player;
    g_pSettings->HostWriteBeep = c.screenBeep;
    ASSERT_TRUE(installed.Hold_with_a_beep());
    PlayedTone asked[64];
    // Takes away the entry of the holding beep, so that the list read later has only the tones of
    // the host's records.
    Take_played_tones(asked, 64);
    // Counted after the held tone has started; its thread is therefore already in this number.
    const int threads = Tone_threads_started();
    // The same record is sent three times while the first tone is held, so a parse that waited for
    // a tone would show up as an outlasted one.
    for (int screen = 0; screen < kScreens; ++screen) Host(c.record);
    // The parse came back while the first tone still sounds, having started
    // no thread: each tone's thread is started by the tone before it.
    std::vector<DWORD> expected;
    for (int screen = 0; screen < kScreens; ++screen) expected.insert(expected.end(), c.tones.begin(), c.tones.end());
    const int count = Take_played_tones(asked, 64);
    std::vector<DWORD> askedFrequencies;
    for (int i = 0; i < count; ++i) askedFrequencies.push_back(static_cast<DWORD>(asked[i].frequency));
    EXPECT_EQ(askedFrequencies, expected);
    EXPECT_EQ(Tone_threads_started() - threads, 0);
    {
      std::lock_guard<std::mutex> hold(player.lock);
      EXPECT_EQ(player.playing, 1);
      EXPECT_EQ(player.played, 0);
    }
    installed.Release();
    ASSERT_TRUE(Wait_for_tones(20000));
    // Every alarm sounds, each tone on a thread of its own, in order.
    expected.insert(expected.begin(), 1000);
    {
      std::lock_guard<std::mutex> hold(player.lock);
      EXPECT_EQ(player.frequencies, expected);
      // The held tone's thread was in the earlier count, hence one less. For the 5250 alarm the
      // list has 1 + 3 x 2 = 7 tones, and 6 threads were started since.
      EXPECT_EQ(Tone_threads_started() - threads, static_cast<int>(expected.size()) - 1);
      EXPECT_EQ(player.outlasted, 0);
    }
    // Ends this case's emulation before the next one starts another on the same session.
    Close_session_emulation(0);
  }
}

TEST_F(SoundsTest, ToneWaveIsASquareWaveOfTheVolume) {
  // Plays on the calling thread, so the write is already recorded on return and no wait is needed.
  ASSERT_EQ(Play_tone_wave(1000, 100, 255), 0u);
  std::vector<WaveCall> writes = Calls(WaveCall::kWrite);
  ASSERT_EQ(writes.size(), 1u);
  const std::string& pcm = writes[0].pcm;
  ASSERT_EQ(pcm.size(), 4410u * 2) << "100 ms at 44100 samples a second";
  // The one buffer both begins and ends the loop, and with a loop count of 1 it is heard once.
  EXPECT_EQ(writes[0].flags & (WHDR_BEGINLOOP | WHDR_ENDLOOP), WHDR_BEGINLOOP | WHDR_ENDLOOP);
  EXPECT_EQ(writes[0].loops, 1u);
  // A period of 44 samples: 2i <= 44 low (23 samples), then high.
  EXPECT_EQ(Sample(pcm, 0), -32767);
  EXPECT_EQ(Sample(pcm, 22), -32767);
  EXPECT_EQ(Sample(pcm, 23), 32767);
  EXPECT_EQ(Sample(pcm, 43), 32767);
  // Sample 44 is the first of the next period and is low again.
  EXPECT_EQ(Sample(pcm, 44), -32767);
}

TEST_F(SoundsTest, ToneArgumentsOutsideTheLimitsAreRefused) {
  // The values lie on both sides of the limits: 99 and 20001 Hz, 0 and 100001 ms are just outside.
  // A length of 100000 ms is still accepted, as the test of the long tone shows.
  struct Case {
    int frequency;
    DWORD duration;
  } cases[] = {{50, 100}, {99, 100}, {25000, 100}, {20001, 100}, {1000, 0}, {1000, 100001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    EXPECT_EQ(Play_tone_wave(c.frequency, c.duration, 255), MMSYSERR_INVALPARAM);
  }
  // The arguments are checked before the device is touched, so a refused tone leaves no call at
  // all, not even an open and a close.
  EXPECT_TRUE(qx::devices::TakeWaveCalls().empty()) << "nothing opened";
}

TEST_F(SoundsTest, ALongToneIsCountedIn64Bits) {
  // 100000 ms x 44100 passes 32 bits.
  ASSERT_EQ(Play_tone_wave(1000, 100000, 255), 0u);
  std::vector<WaveCall> writes = Calls(WaveCall::kWrite);
  ASSERT_EQ(writes.size(), 1u);
  // 4,410,000,000 / 1000 gives 4,410,000 samples. Cut to 32 bits the product would be 115,032,704,
  // and the tone would have only 115,032 samples.
  EXPECT_EQ(writes[0].pcm.size(), 4410000u * 2);
}

TEST_F(SoundsTest, WithoutAnOutputDeviceAToneEndsWithAnAudioError) {
  // An audio driver that does not exist: no device, whatever the machine has.
  setenv("SDL_AUDIODRIVER", "qx-none", 1);
  // The model is always a present device, so it has to be off for the count of devices to come
  // from the audio driver named above.
  qx::devices::UseWaveModel(false);
  ASSERT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(Play_tone_wave(1000, 100, 255), MMSYSERR_NODRIVER);
  qx::devices::UseWaveModel(true);
  // Here a device exists but its opening fails; the code of that failure is passed on to the
  // caller unchanged.
  qx::devices::FailWaveOpen(kAllocated);
  EXPECT_EQ(Play_tone_wave(1000, 100, 255), kAllocated);
}

// A tone the output refuses or never finishes was not played, and says so.
TEST_F(SoundsTest, AToneTheOutputDoesNotPlayEndsWithAnAudioError) {
  // A refused write returns the output's own error. A write that never completes has no such code,
  // so the tone ends with the general MMSYSERR_ERROR.
  struct Case {
    const char* what;
    UINT failWrite;
    bool hold;
    UINT expected;
  } cases[] = {{"the write refused", MMSYSERR_NOMEM, false, MMSYSERR_NOMEM},
               {"an output that never finishes", MMSYSERR_NOERROR, true, MMSYSERR_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qx::devices::FailWaveWrite(c.failWrite);
    qx::devices::HoldWaveWrites(c.hold);
    // Drops the calls of the round before, so that the resets counted below belong to this tone.
    qx::devices::TakeWaveCalls();
    EXPECT_EQ(Play_tone_wave(1000, 10, 255), c.expected);
    // Only the output that never finishes is reset: that takes the pending buffer back from the
    // device. After a refused write nothing is pending.
    EXPECT_EQ(Calls(WaveCall::kReset).size(), c.hold ? 1u : 0u);
    // Both switches go back before the next tone, which must play normally to show that the failed
    // one closed its output.
    qx::devices::FailWaveWrite(MMSYSERR_NOERROR);
    qx::devices::HoldWaveWrites(false);
    // The output was let go either way.
    EXPECT_EQ(Play_tone_wave(1000, 10, 255), 0u);
  }
}

TEST_F(SoundsTest, AToneNobodyCanHearStartsNoThread) {
  // An audio driver that does not exist: no device, whatever the machine has.
  setenv("SDL_AUDIODRIVER", "qx-none", 1);
  // Each case but the first takes away one condition for being heard; the last number is how many
  // threads, and so how many openings, the tone may cause.
  struct Case {
    const char* what;
    bool device;
    BYTE silent;
    int volume, threads;
  } cases[] = {{"heard", true, 0, 255, 1},
               {"volume 0", true, 0, 0, 0},
               {"silent mode", true, 1, 255, 0},
               {"no sound device", false, 0, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qx::devices::UseWaveModel(c.device);
    if (!c.device) {
      // Makes sure that the machine's real audio does not turn this case into one with a device.
      ASSERT_EQ(waveOutGetNumDevs(), 0u);
    }
    g_pSettings->SilentMode = c.silent;
    const int before = Tone_threads_started();
    // The result is 1 in the silent cases too: a tone nobody can hear counts as done and not as
    // failed.
    EXPECT_EQ(Start_tone_thread(1000, 10, c.volume), 1);
    ASSERT_TRUE(Wait_for_tones(10000));
    // The counter runs on through the whole program, so only its difference says something about
    // this tone.
    EXPECT_EQ(Tone_threads_started() - before, c.threads);
    EXPECT_EQ(Calls(WaveCall::kOpen).size(), static_cast<size_t>(c.threads));
  }
  g_pSettings->SilentMode = 0;
}

TEST_F(SoundsTest, TheBeepVolumeTableAndTheRuntimeLevel) {
  // With runtime level -1 the configured number selects the volume, and a number outside its
  // table, such as 9, gives 255. Any other level here overrides the setting: configured 3 alone
  // gives 50, but with level 0 it gives 7 and with level 5 it gives 255.
  struct Case {
    int configured, runtime, volume;
  } cases[] = {{0, -1, 100}, {1, -1, 255}, {2, -1, 180}, {3, -1, 50}, {4, -1, 25}, {9, -1, 255},
               {3, 5, 255},  {3, 0, 7},    {3, 1, 15},  {3, 2, 31},  {3, 3, 63}, {3, 4, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.configured << " " << c.runtime);
    g_pSettings->BeepVolume = static_cast<BYTE>(c.configured);
    Set_beep_volume_level(c.runtime);
    EXPECT_EQ(Configured_tone_volume(), c.volume);
    Sound_tone_beep(1000, 10);
    std::vector<Written> tones = Tones();
    ASSERT_EQ(tones.size(), 1u);
    // The volume scales the full 16-bit range with whole numbers: 100 gives 100 * 32767 / 255 =
    // 12849.
    EXPECT_EQ(tones[0].amplitude, c.volume * 32767 / 255);
  }
}

TEST_F(SoundsTest, MessageAndErrorBeepTones) {
  g_pSettings->SilentMode = 0;
  g_pSettings->ScanBeepFrequency = 1000;
  g_pSettings->ScanBeepDuration = 100;
  g_pSettings->MessageBeepBytes[0] = 0;
  g_pSettings->ErrorBeepBytes[0] = 0;
  // The message beep takes its frequency and length from the scan beep's settings, here 1000 Hz
  // for 100 ms.
  Sound_message_beep_or_com();
  std::vector<Written> tones = Tones();
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].frequency, 1002) << "44 samples a period";
  EXPECT_EQ(tones[0].milliseconds, 100);
  Sound_message_beep();
  tones = Tones();
  ASSERT_EQ(tones.size(), 2u);
  // The period is a whole number of samples, so the pitch shifts a little: 44100 / 1400 is cut to
  // 31, and 44100 / 31 gives 1422.
  EXPECT_EQ(tones[0].frequency, 44100 / (44100 / 1400));
  EXPECT_EQ(tones[0].milliseconds, 200);
  EXPECT_EQ(tones[1].frequency, 1002);
  // The error beep has a length of its own: both its tones last 200 ms although 100 is configured.
  EXPECT_EQ(tones[1].milliseconds, 200);
}

TEST_F(SoundsTest, TheEntryPointsKeepSilenceAndTheBell) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  g_pSettings->MessageBeepBytes[0] = 0;
  g_pSettings->ErrorBeepBytes[0] = 0;
  // The scanner's own switches are set to let its beep through, so that only the bell and the
  // silent mode decide in the cases below.
  g_pSettings->ScannerSoundEnabled = 1;
  g_pSettings->ScanBeepHold = 0;
  struct Case {
    const char* what;
    BYTE bell, silent;
    int messages, errors;
  } cases[] = {{"bell on", 1, 0, 3, 1}, {"bell off", 0, 0, 0, 0}, {"silent", 1, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Set_vthp_bell(0, c.bell));
    g_pSettings->SilentMode = c.silent;
    // The counts add up over calls, so each case starts them again from zero.
    Reset_beep_counts();
    Message_beep();
    Error_beep();
    // The argument comes back whether or not a beep was made, also with the bell off or in silent
    // mode.
    EXPECT_EQ(Play_scanner_beep(7), 7);
    Sound_tone_beep(800, 5);  // always
    // The two are Message_beep and the scanner's beep, which is counted as a message beep; the
    // error beep has its own count.
    EXPECT_EQ(Message_beep_count(), c.messages ? 2 : 0);
    EXPECT_EQ(Error_beep_count(), c.errors);
  }
}

TEST_F(SoundsTest, TheScannerBeepIsHeldOrSwitchedOff) {
  g_pSettings->SilentMode = 0;
  g_pSettings->MessageBeepBytes[0] = 0;
  // A beep needs the sound enabled and no hold: either setting alone is enough to keep it silent.
  struct Case {
    BYTE hold, enabled;
    int beeps;
  } cases[] = {{0, 1, 1}, {1, 1, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    g_pSettings->ScanBeepHold = c.hold;
    g_pSettings->ScannerSoundEnabled = c.enabled;
    Reset_beep_counts();
    EXPECT_EQ(Play_scanner_beep(3), 3);
    EXPECT_EQ(Message_beep_count(), c.beeps);
  }
}

TEST_F(SoundsTest, ComBeepBytesDecode) {
  // A backslash with two hex digits becomes one byte, and a doubled backslash becomes a single
  // one. Where two hex digits do not follow, as in \zz, \1 or at the end of the text, the
  // backslash is kept as an ordinary character.
  struct Case {
    const char* text;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"\\1B\\41\\\\x", {0x1B, 0x41, '\\', 'x'}},
      {"ab\\", {'a', 'b', '\\'}},
      {"\\zz", {'\\', 'z', 'z'}},
      {"\\1", {'\\', '1'}},
      {"\\ff", {0xFF}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BYTE out[995];
    const int count = Decode_com_beep_bytes(c.text, std::strlen(c.text), out, 995);
    // The output is counted and not terminated, since a zero may be one of the bytes; only the
    // count says where it ends.
    EXPECT_EQ(std::vector<BYTE>(out, out + count), c.bytes);
  }
  // Far longer than the room given, so the decoder must stop at the output's size and not at the
  // text's end.
  const std::string longText(3000, 'q');
  BYTE out[995];
  EXPECT_EQ(Decode_com_beep_bytes(longText.c_str(), longText.size(), out, 995), 995) << "never past 995 bytes";
}

TEST_F(SoundsTest, AComBeepWithNothingToSendPlaysNoTone) {
  g_pSettings->SilentMode = 0;
  // The prefix alone selects the COM port but leaves no bytes. This is logged, and no tone sounds
  // in its place.
  std::strcpy(g_pSettings->MessageBeepBytes, "COM:");
  Sound_message_beep_or_com();
  EXPECT_TRUE(Tones().empty());
  EXPECT_NE(Log().find("Message Beep has empty COM Port data."), std::string::npos);
  // The prefix also counts in small letters. The escape \41 is a single byte after decoding, which
  // is why the log speaks of 1 byte.
  std::strcpy(g_pSettings->MessageBeepBytes, "com:\\41");
  Sound_message_beep_or_com();
  EXPECT_TRUE(Tones().empty());
  EXPECT_NE(Log().find("Message Beep cannot send 1 bytes to closed COM Port"), std::string::npos);
}

TEST_F(SoundsTest, ResourceSoundsAndSoundFiles) {
  // The sound is stored under the type WAVE and the name CLICK, the names under which the client
  // looks for it.
  Write_resource_module("data \"WAVE\" \"CLICK\" \"click.wav\"\n");
  const std::string samples = Wave_samples(Fixture("click.wav"));
  // Makes sure the samples were really found; with an empty string the later comparisons would
  // prove little.
  ASSERT_EQ(samples.size(), 160u);

  // An array that can be written to, because the call changes the name in place: first to
  // CLICK.WAV or the like, then cut to the CLICK that was found.
  WCHAR name[16] = u"click.wav";
  EXPECT_EQ(Play_resource_wave(name), 1) << "the extension is cut when the name is missing";
  EXPECT_EQ(std::u16string(name), u"CLICK");
  std::vector<WaveCall> writes = Calls(WaveCall::kWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].pcm, samples);
  WCHAR missing[16] = u"beep";
  EXPECT_EQ(Play_resource_wave(missing), 0);

  // A bare name: \Windows\click.WAV first, else the resource.
  Play_sound_file("click");
  // Play_sound_file returns while the sound still plays; the calls are complete only after this
  // wait.
  ASSERT_TRUE(qx::devices::WaitForAsyncSound(10000));
  std::vector<WaveCall> calls = qx::devices::TakeWaveCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].kind, WaveCall::kPlaySound);
  EXPECT_EQ(calls[0].sound, u"CLICK") << "no file: the resource";
  // Only now does the file exist, so the same call that fell back to the resource before must
  // choose the file.
  WriteDeviceFile(u"\\Windows\\click.WAV", Fixture("click.wav"));
  Play_sound_file("click");
  ASSERT_TRUE(qx::devices::WaitForAsyncSound(10000));
  calls = qx::devices::TakeWaveCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].sound, u"\\Windows\\click.WAV");
  EXPECT_EQ(calls[0].flags & SND_ASYNC, SND_ASYNC);
  // The write may stand anywhere among the recorded calls, so all of them are searched for these
  // samples.
  bool wrote = false;
  for (const WaveCall& call : calls) wrote = wrote || (call.kind == WaveCall::kWrite && call.pcm == samples);
  EXPECT_TRUE(wrote) << "the file's samples, the same as the resource's";

  // A message beep naming a sound plays it from the module.
  g_pSettings->SilentMode = 0;
  // A setting without the COM prefix is taken as the name of a sound, again without regard to
  // case.
  std::strcpy(g_pSettings->MessageBeepBytes, "click");
  Sound_message_beep_or_com();
  calls = qx::devices::TakeWaveCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].sound, u"CLICK");
  EXPECT_EQ(calls[0].flags & SND_RESOURCE, SND_RESOURCE);
}

}  // namespace
}  // namespace qx::test

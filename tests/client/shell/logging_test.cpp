/*
 * Runs the logging module against files in the test device's program folder and reads the log back
 * to check what arrived. Most tests write a config file, let Init_logging pick it up, log some
 * entries and then compare the file's text, the return codes or the settings globals. The logging
 * state is shared by the whole process, so the fixture resets it around a test, and tests that
 * start logging several times reset it in between. A manual clock makes the stamps exact, which
 * lets whole lines be compared.
 */
#include "shared/log/logging.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/device_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// 2026-12-12 01:02:03.456 UTC; the manual clock keeps local time = UTC.
constexpr int64_t kNowMs = 1797037323456LL;
// Ends in a backslash, because the helpers append a bare file name directly to it.
constexpr const char16_t* kFolder = u"\\Program Files\\Sablirox\\";

class LoggingTest : public qx::test::DeviceTest {
 protected:
  // The logging state is reset after the base class is set up and before the clock is fixed. The
  // 5000 is the tick count, which the stamps use when the clock's milliseconds are zero.
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_logging_state();
    qx::time::UseManualClock(kNowMs, 5000);
    WCHAR program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    programPath_ = qx::Narrow(program);
    std::u16string name = program;
    // Takes the text between the last backslash and the last dot: for C:\dir\app.exe these are at
    // 6 and 10, so 10 - 6 - 1 = 3 characters from place 7 give "app". A path without an extension
    // would break the count.
    programBase_ = qx::Narrow(name.substr(name.rfind(u'\\') + 1, name.rfind(u'.') - name.rfind(u'\\') - 1).c_str());
  }
  // Undoes SetUp in reverse: logging is reset while the device of the base class is still there.
  void TearDown() override {
    Reset_logging_state();
    DeviceTest::TearDown();
  }

  // The config must be on the device before Init_logging, which reads it. A test that starts
  // logging a second time calls Reset_logging_state first, or settings of the earlier start could
  // remain.
  void StartWithConfig(const std::string& config) {
    WriteDeviceFile((std::u16string(kFolder) + u"qxlogcfg.txt").c_str(), config);
    Init_logging(programPath_.c_str(), nullptr);
  }
  std::string LogFile(const std::u16string& name = u"qxlog.log") {
    return ReadDeviceFile((std::u16string(kFolder) + name).c_str());
  }
  bool LogExists(const std::u16string& name) {
    return DeviceFileExists((std::u16string(kFolder) + name).c_str());
  }

  std::string programPath_;
  std::string programBase_;
};

// Without a config the threshold is 4294967295, the highest DWORD, so even a critical entry falls
// below it and gets -1. The file still appears, holding just its header.
TEST_F(LoggingTest, WithoutConfigFileCreatesDefaultLogWithHeaderOnly) {
  Init_logging(programPath_.c_str(), nullptr);
  EXPECT_EQ(Log_line(LOG_CRITICAL, LOGMOD_SHELL, "not written"), -1);
  EXPECT_EQ(LogFile(),
            "VE 2026-12-12 01:02:03.456 | Quorvane log file, level 4294967295, filter 0xFFFFFFFF\r\n");
}

// A level below the threshold gives -1 and a mask the filter does not cover gives -2. Sharing one
// bit is not enough: 0x00100800 contains the filter's 0x00100000, but its extra 0x800 gets the
// entry refused.
TEST_F(LoggingTest, ThresholdAndFilterDecideWhatIsWritten) {
  StartWithConfig("level=2\r\nfilter=0x00100000\r\n");
  struct Case {
    DWORD level;
    DWORD mask;
    int result;  // >0: bytes written
  } cases[] = {
      {2, 0x00100000, 1}, {5, 0x00100000, 1}, {1, 0x00100000, -1}, {2, 0x00100800, -2}, {0, 0, -1},
  };
  for (const Case& c : cases) {
    int result = Log_line(c.level, c.mask, "entry %lu", c.level);
    if (c.result > 0)
      EXPECT_GT(result, 0) << c.level << " " << c.mask;
    else
      EXPECT_EQ(result, c.result) << c.level << " " << c.mask;
  }
  std::string log = LogFile();
  EXPECT_THAT(log, HasSubstr("IN 2026-12-12 01:02:03.456 | entry 2\r\n"));
  EXPECT_THAT(log, HasSubstr("CR 2026-12-12 01:02:03.456 | entry 5\r\n"));
  EXPECT_THAT(log, HasSubstr("level 2, filter 0x00100000"));
}

TEST_F(LoggingTest, ConfigFileValuesAndLimits) {
  // Out-of-range numbers are brought to a limit: max=10 becomes 1024 and backup=5000 becomes 1024.
  // Numbers follow C prefixes, so 010 is 8, and 65537 kept in 16 bits is 1. In "x\x80level=3" the
  // hex escape ends before the l, which is no hex digit, so the byte 0x80 separates x from the
  // key.
  struct Case {
    const char* config;
    DWORD level, filter, maxSize;
    WORD backups;
  } cases[] = {
      {"max=10\nbackup=5000\n", kLogOff, kLogOff, 1024, 1024},
      {"backup=0\n", kLogOff, kLogOff, kLogDefaultMaxSize, 0},
      {"level=010\nfilter=0x30\nmax=2048\n", 8, 0x30, 2048, 1},  // octal and hex
      {" level=0\n", kLogOff, kLogOff, kLogDefaultMaxSize, 1},  // indented: not a key
      {"LEVEL=0\n", kLogOff, kLogOff, kLogDefaultMaxSize, 1},   // keys are lower case
      {"x\x80level=3\n", 3, kLogOff, kLogDefaultMaxSize, 1},   // bytes >= 128 end a line
      {"level=4", 4, kLogOff, kLogDefaultMaxSize, 1},          // no line end at all
      {"backup=65537\n", kLogOff, kLogOff, kLogDefaultMaxSize, 1},  // taken as 16 bits
  };
  for (const Case& c : cases) {
    // Without the reset, a key missing from this row could keep the value of the row before
    // instead of its default.
    Reset_logging_state();
    StartWithConfig(c.config);
    EXPECT_EQ(*g_logSettings.level, c.level) << c.config;
    EXPECT_EQ(*g_logSettings.filter, c.filter) << c.config;
    EXPECT_EQ(*g_logSettings.maxSize, c.maxSize) << c.config;
    EXPECT_EQ(*g_logSettings.backups, c.backups) << c.config;
  }
}

// Repeated file= values are joined, so "a" and "b.log" make "ab.log". prepend_module works whether
// it comes before or after the name, but leaves the default name alone when no file= is given.
TEST_F(LoggingTest, FileNamesFromConfig) {
  // 259 characters is the longest value accepted. One more makes 260 and the value is dropped
  // whole; joining "z.log" to a full 259 would not fit, so the first value stands.
  std::string longValue(259, 'n');
  struct Case {
    std::string config;
    std::string name;
  } cases[] = {
      {"file=a\nfile=b.log\n", "ab.log"},
      {"file=trace.log\nprepend_module=1\n", programBase_ + "_trace.log"},
      {"prepend_module=1\nfile=trace.log\n", programBase_ + "_trace.log"},
      {"prepend_module=1\n", "qxlog.log"},
      {"file=\nfile=x.log\n", "x.log"},                          // empty value ignored
      {"file=" + longValue + "x\nfile=y.log\n", "y.log"},        // 260 characters ignored
      {"file=" + longValue + "\nfile=z.log\n", longValue},       // the join would not fit
      {"file=my log.txt\r\n", "my log.txt"},                     // blanks belong to the name
  };
  for (const Case& c : cases) {
    Reset_logging_state();
    StartWithConfig(c.config);
    // An assertion that ends the test is needed here, since building a std::string from a null
    // pointer in the next check is undefined.
    ASSERT_NE(g_logConfig.fileName, nullptr) << c.config;
    EXPECT_EQ(std::string(g_logConfig.fileName), c.name) << c.config;
  }
  // The loop compares the name kept in the configuration; this last start checks that a file of
  // that name really appears on the device.
  Reset_logging_state();
  StartWithConfig("file=trace.log\nprepend_module=1\n");
  EXPECT_TRUE(LogExists(qx::Widen((programBase_ + "_trace.log").c_str())));
}

TEST_F(LoggingTest, RotationKeepsTheConfiguredBackups) {
  for (int backups : {0, 1, 3}) {
    Reset_logging_state();
    // Backups left by the pass before would otherwise be counted in this one: the pass with three
    // backups starts after one that leaves qxlog.log.1.
    for (const char16_t* name : {u"qxlog.log", u"qxlog.log.1", u"qxlog.log.2", u"qxlog.log.3", u"qxlog.log.4"})
      DeleteFileW((std::u16string(kFolder) + name).c_str());
    StartWithConfig("level=0\nmax=1024\nbackup=" + std::to_string(backups) + "\n");
    // About 100 bytes a line: a file rotates every ten lines or so.
    for (int line = 0; line < 60; ++line)
      Log_line(LOG_INFO, 0, "line %02d %s", line, std::string(60, '*').c_str());
    EXPECT_THAT(LogFile(), StartsWith("VE ")) << backups;
    // An entry is 99 bytes (29 of stamp, 68 of text, 2 of line end), so sixty entries fill about
    // six files. That is more than the live file and three backups can hold, so each configured
    // backup must exist and the next number must not.
    for (int n = 1; n <= 4; ++n) {
      std::u16string name = u"qxlog.log." + qx::Widen(std::to_string(n).c_str());
      EXPECT_EQ(LogExists(name), n <= backups) << backups << " backup " << n;
    }
    // Newest backup first: each file's lines come right before the next's.
    auto firstLine = [](const std::string& log) {
      // The marker "| line " is seven characters long, so the two digits start at at + 7. The
      // result is -1 when the file holds no entry.
      size_t at = log.find("| line ");
      return at == std::string::npos ? -1 : std::stoi(log.substr(at + 7, 2));
    };
    auto lastLine = [](const std::string& log) {
      size_t at = log.rfind("| line ");
      return at == std::string::npos ? -1 : std::stoi(log.substr(at + 7, 2));
    };
    std::string newer = LogFile();
    EXPECT_EQ(lastLine(newer), 59);
    // Walks from the live file to ever older backups. The last number in the older file plus one
    // must be the first in the newer one, which shows that a rotation neither loses nor repeats an
    // entry.
    for (int n = 1; n <= backups; ++n) {
      std::string older = LogFile(u"qxlog.log." + qx::Widen(std::to_string(n).c_str()));
      EXPECT_THAT(older, StartsWith("VE ")) << n;
      // The 120 bytes of slack leave room for one 99-byte entry to run over the limit of 1024.
      EXPECT_LE(older.size(), 1024u + 120u) << n;
      EXPECT_EQ(lastLine(older) + 1, firstLine(newer)) << backups << " backup " << n;
      newer = older;
    }
  }
}

// A start that may hand over to the running client touches no log file
// until it knows it is the one that runs.
TEST_F(LoggingTest, AHeldLogFileIsNeitherRotatedNorWrittenUntilReleased) {
  WriteDeviceFile((std::u16string(kFolder) + u"qxlog.log").c_str(), "the running client's log\r\n");
  // The hold has to be in place before logging starts, because the start itself would rotate the
  // existing file.
  Hold_log_file();
  StartWithConfig("level=0\nmax=1024\n");
  // Thirty entries of 99 bytes are well over max=1024, so a file in use would have rotated by now.
  // While held, the calls still report a positive count.
  for (int line = 0; line < 30; ++line) EXPECT_GT(Log_line(LOG_INFO, 0, "held %02d %s", line, std::string(60, '*').c_str()), 0);
  EXPECT_EQ(LogFile(), "the running client's log\r\n");
  EXPECT_FALSE(LogExists(u"qxlog.log.1"));
  Release_log_file();
  EXPECT_EQ(LogFile(u"qxlog.log.1"), "the running client's log\r\n") << "rotated once released";
  EXPECT_THAT(LogFile(), StartsWith("VE 2026-12-12 01:02:03.456 | Quorvane log file, level 0"));
  Log_line(LOG_INFO, 0, "after");
  EXPECT_THAT(LogFile(), HasSubstr("| after\r\n"));
  // A second release must change nothing. If it rotated again, "after" would move to the backup
  // and the live file would hold a header alone.
  Release_log_file();
  EXPECT_THAT(LogFile(), HasSubstr("| after\r\n")) << "released once";
}

TEST_F(LoggingTest, LongEntryIsCutWithMark) {
  StartWithConfig("level=0\n");
  // 6000 characters are more than an entry can hold. The call returns the shortened length, 4997,
  // and the text ends in three dots ahead of the line end.
  std::string big(6000, 'x');
  int n = Log_line(LOG_INFO, 0, "%s", big.c_str());
  EXPECT_EQ(n, 4997);
  std::string log = LogFile();
  EXPECT_THAT(log, ::testing::EndsWith("xxx...\r\n"));
  // Literal text is cut without a mark.
  EXPECT_EQ(Log_text(LOG_INFO, 0, "%s", "abc"), 3);
}

TEST_F(LoggingTest, HexDumpLayout) {
  StartWithConfig("level=0\n");
  // Covers the edges of the text column: 0, 1, 0x7F and 0x80 all print as dots. Twenty bytes give
  // one full line and one of four bytes, whose missing hex places are filled with blanks to keep
  // the text aligned.
  const BYTE data[20] = {'H', 'e', 'l', 'l', 'o', 0, 1, 0x7F, 0x80, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'x', 'y', 'z', 0x0D};
  EXPECT_EQ(Log_hex_dump(0, data, 20, "dump of %d", 20), 1);
  std::string log = LogFile();
  EXPECT_THAT(log, HasSubstr(" | dump of 20\r\n"));
  EXPECT_THAT(log, HasSubstr(
      "   0:  48 65 6C 6C 6F 00 01 7F : 80 41 42 43 44 45 46 47  Hello....ABCDEFG\r\n"
      "  10:  78 79 7A 0D                                        xyz.\r\n"
      "\r\n"));
}

// A dump of every byte value, past offset FFFF and over many kilobytes of
// lines, reads as one line a 16 bytes with the offset and each byte in hex
// and the bytes as text, then an empty line.
TEST_F(LoggingTest, HexDumpOfALongBufferHasEveryLineWhole) {
  StartWithConfig("level=0\n");
  // The last two lines start at 10000 and 10010, where the offset grows to five digits, and the
  // extra 21 bytes leave a final line of five.
  std::vector<BYTE> data(0x10000 + 21);
  // Since 7 is odd, a run of 256 bytes takes on all 256 values; adding i / 256 shifts each run, so
  // a block written twice or out of place would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + i / 256);
  std::string expected;
  for (size_t i = 0; i < data.size(); i += 16) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%4zX: ", i);
    expected += offset;
    for (size_t j = 0; j < 16; ++j) {
      // The colon stands before the ninth byte and appears only if that byte exists; otherwise two
      // blanks keep the width.
      if (j == 8) expected += i + j < data.size() ? " :" : "  ";
      char byte[8];
      // Past the end, index 0 is formatted instead so that nothing outside the vector is read; the
      // next line then adds blanks in its place.
      std::snprintf(byte, sizeof byte, " %02X", data[i + j < data.size() ? i + j : 0]);
      expected += i + j < data.size() ? byte : "   ";
    }
    expected += "  ";
    for (size_t j = i; j < i + 16 && j < data.size(); ++j) expected += data[j] >= 32 && data[j] <= 126 ? char(data[j]) : '.';
    expected += "\r\n";
  }
  expected += "\r\n";
  EXPECT_EQ(Log_hex_dump(0, data.data(), static_cast<DWORD>(data.size()), "long dump"), 1);
  const std::string log = LogFile();
  const std::string title = " | long dump\r\n";
  const size_t at = log.find(title);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.substr(at + title.size()), expected);
}

// A threshold of 1 refuses both kinds with -1. At threshold 0, a filter of 0x100000 covers the
// caller's mask and still gives -3, while a mask of 0x200000 gives -2. The default filter, with
// all bits set, lets traces through.
TEST_F(LoggingTest, TracesAndDumpsOnlyAtThresholdZeroWithTheirBit) {
  BYTE byte = 1;
  StartWithConfig("level=1\n");
  EXPECT_EQ(Log_call_trace(1, 0, nullptr, 7, "f"), -1);
  EXPECT_EQ(Log_hex_dump(0, &byte, 1, nullptr), -1);
  Reset_logging_state();
  StartWithConfig("level=0\nfilter=0x100000\n");
  EXPECT_EQ(Log_call_trace(1, 0x100000, nullptr, 7, "f"), -3);
  EXPECT_EQ(Log_hex_dump(0x100000, &byte, 1, nullptr), -3);
  EXPECT_EQ(Log_call_trace(1, 0x200000, nullptr, 7, "f"), -2);
  Reset_logging_state();
  StartWithConfig("level=0\n");
  // A first argument of 1 writes the arrow "-->" and 0 writes "<--"; the address and the number in
  // brackets come before the formatted text.
  EXPECT_GT(Log_call_trace(1, 0, reinterpret_cast<void*>(0x1234), 7, "enter %s", "Run"), 0);
  EXPECT_GT(Log_call_trace(0, 0, reinterpret_cast<void*>(0x1234), 8, "leave"), 0);
  std::string log = LogFile();
  EXPECT_THAT(log, HasSubstr("| --> "));
  EXPECT_THAT(log, HasSubstr("1234 (7): enter Run\r\n"));
  EXPECT_THAT(log, HasSubstr("| <-- "));
}

TEST_F(LoggingTest, LevelChangeKeepsFileNameChangeReopens) {
  StartWithConfig("");
  // Passes the module's own name back, so the name is unchanged and the file stays open. A
  // reopening would write a second header, and the first and last match below would then differ.
  Set_log_options(0, kLogOff, g_logConfig.fileName, 102400, 1);
  Log_line(LOG_INFO, 0, "after level change");
  std::string log = LogFile();
  EXPECT_EQ(log.find("Quorvane log file"), log.rfind("Quorvane log file"));
  EXPECT_THAT(log, HasSubstr("after level change"));

  Set_log_options(0, kLogOff, "other.log", 102400, 1);
  EXPECT_THAT(LogFile(u"other.log"), HasSubstr("Quorvane log file, level 0, filter 0xFFFFFFFF"));
  Set_log_options(0, kLogOff, nullptr, 102400, 1);  // no name: nothing reaches the disk
  EXPECT_GT(Log_line(LOG_INFO, 0, "counted only"), 0);
  EXPECT_THAT(LogFile(u"other.log"), ::testing::Not(HasSubstr("counted only")));
}

TEST_F(LoggingTest, MillisecondsFallBackToTickCountWhileClockReportsZero) {
  // With the clock's milliseconds at 0, the stamp takes the tick count's remainder instead: 1234 %
  // 1000 = 234.
  qx::time::UseManualClock(kNowMs - 456, 1234);  // the clock's milliseconds are 0
  StartWithConfig("level=0\n");
  Log_line(LOG_INFO, 0, "tick");
  EXPECT_THAT(LogFile(), HasSubstr("IN 2026-12-12 01:02:03.234 | tick"));
}

// The stamp is local time: the zone's offset is kept for a second of lines
// (asked for each line it cost a look at the zone file), yet a clock set
// anew or a second gone by is stamped as it stands.
TEST_F(LoggingTest, StampsFollowTheClockAndItsZoneAtOnce) {
  StartWithConfig("level=0\n");
  Log_line(LOG_INFO, 0, "utc");
  // The same instant with the zone 90 minutes ahead: 01:02 becomes 02:32. No time has passed, so
  // an offset kept from the line before would show here. The later -60 turns 01:02:04 into
  // 00:02:04.
  qx::time::UseManualClock(kNowMs, 5000, 90);
  Log_line(LOG_INFO, 0, "half past two");
  qx::time::AdvanceManualClock(1000);
  Log_line(LOG_INFO, 0, "a second on");
  qx::time::UseManualClock(kNowMs + 1000, 6000, -60);
  Log_line(LOG_INFO, 0, "an hour behind");
  const std::string log = LogFile();
  EXPECT_THAT(log, HasSubstr("IN 2026-12-12 01:02:03.456 | utc"));
  EXPECT_THAT(log, HasSubstr("IN 2026-12-12 02:32:03.456 | half past two"));
  EXPECT_THAT(log, HasSubstr("IN 2026-12-12 02:32:04.456 | a second on"));
  EXPECT_THAT(log, HasSubstr("IN 2026-12-12 00:02:04.456 | an hour behind"));
}

// The failure box is shown without the log lock: another thread can log
// while it is up.
int LogFromAnotherThread(HWND, LPCWSTR, LPCWSTR, UINT) {
  int result = 0;
  std::thread other([&] { result = Log_line(LOG_INFO, 0, "while the box is up"); });
  // If the caller still held the log lock, the other thread would wait for it and this join would
  // never return. A second thread is needed because a lock that its owner may enter again would
  // let a call from this one through.
  other.join();
  return result > 0 ? IDOK : IDCANCEL;
}

TEST_F(LoggingTest, OpenFailureIsReportedOutsideTheLock) {
  qx::ui::SetMessageBoxPresenter(LogFromAnotherThread);
  StartWithConfig("level=0\nfile=\\No Such Folder\\x.log\n");
  // Taken off before the first assertion that can end the test, so the presenter cannot stay
  // behind for later tests.
  qx::ui::SetMessageBoxPresenter(nullptr);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(qx::Narrow(boxes[0].text.c_str()), "Error 3 opening \"\\No Such Folder\\x.log\"");
  EXPECT_EQ(qx::Narrow(boxes[0].caption.c_str()), programPath_);
  EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST);
  EXPECT_EQ(boxes[0].answer, IDOK);
}

// A log linked out of the device root, whatever the backups, is neither
// truncated nor written: the link's target stays as it was.
TEST_F(LoggingTest, ALogLinkedOutOfTheRootLeavesItsTargetAlone) {
  const std::string outside = qx::test::MakeScratchFolder("outside");
  for (const char* backups : {"0", "1"}) {
    SCOPED_TRACE(backups);
    Reset_logging_state();
    std::ofstream(outside + "/precious.txt") << "precious";
    const std::string log = Root() + "/Program Files/Sablirox/qxlog.log";
    // Removes the link itself, not its target. On the second pass it is still there, and
    // create_symlink fails on a name already in use.
    std::filesystem::remove(log);
    std::filesystem::create_symlink(outside + "/precious.txt", log);
    StartWithConfig(std::string("level=0\nbackup=") + backups + "\n");
    qx::ui::TakeMessageBoxes();
    Log_line(LOG_CRITICAL, LOGMOD_SHELL, "written through the link");
    std::ifstream in(outside + "/precious.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_EQ(std::filesystem::directory_iterator(outside)->path().filename(), "precious.txt");
  }
}

// A main thread that shutdown had to force may still be logging: the log
// lock outlives the shutdown, and what the thread logs after it is
// dropped.
TEST_F(LoggingTest, AThreadStillLoggingAtShutdownFindsTheLogEnded) {
  StartWithConfig("level=0\n");
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0}, afterShutdown{0};
  std::atomic<bool> shutDown{false};
  std::thread forced([&] {
    while (!stop) {
      // Read before the call, so that an entry begun before the shutdown ended is not counted as
      // one written after it.
      const bool ended = shutDown;
      const int written = Log_line(LOG_CRITICAL, LOGMOD_SHELL, "from the forced thread");
      if (ended && written != 0) afterShutdown++;
      calls++;
    }
  });
  while (calls < 100) std::this_thread::yield();
  // By now the thread has logged 100 times, so the shutdown meets it in full use. The lock's
  // address is kept to show later that the lock was neither replaced nor made anew.
  const void* lock = g_logConfig.lock.impl;
  Shutdown_logging();
  shutDown = true;
  // Waiting for another 100 calls makes sure that the thread has really logged after the flag was
  // set; otherwise afterShutdown could be 0 for want of calls.
  const int seen = calls;
  while (calls < seen + 100) std::this_thread::yield();
  stop = true;
  forced.join();
  EXPECT_EQ(g_logConfig.lock.impl, lock);
  EXPECT_EQ(afterShutdown, 0);
  EXPECT_EQ(Log_line(LOG_CRITICAL, LOGMOD_SHELL, "after the shutdown"), 0);
  // Logging set up again takes the same lock.
  StartWithConfig("level=0\n");
  EXPECT_GT(Log_line(LOG_CRITICAL, LOGMOD_SHELL, "again"), 0);
  EXPECT_EQ(g_logConfig.lock.impl, lock);
}

}  // namespace

// Serial ports on socat pty pairs: the line given to the host tty as stty
// shows it, bytes both ways under the device's time-outs, the modem-line
// model of a pty, events, and the errors of opening; and the pair's own end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"
#include "tests/support/pty_pair.h"

namespace {

using qx::test::Eventually;
using qx::test::PtyPair;
using qx::test::Stty_has;
using qx::test::Waiter;

constexpr int kPort = 3;

class SerialTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::devices::ResetSerialForTest();
    ASSERT_TRUE(pty_.Start(qx::test::MakeScratchFolder("serial")));
    qx::devices::SetComPortPath(kPort, pty_.ClientEnd());
  }
  void TearDown() override {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    qx::devices::ResetSerialForTest();
    DeviceTest::TearDown();
  }
  HANDLE Open() {
    port_ = CreateFileW(u"COM3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return port_;
  }
  void Timeouts(DWORD interval, DWORD readMultiplier, DWORD readConstant, DWORD writeMultiplier,
                DWORD writeConstant) {
    COMMTIMEOUTS t{interval, readMultiplier, readConstant, writeMultiplier, writeConstant};
    ASSERT_TRUE(SetCommTimeouts(port_, &t));
  }
  std::string ReadNow(DWORD size = 256) {
    std::string bytes(size, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(port_, bytes.data(), size, &read, nullptr));
    bytes.resize(read);
    return bytes;
  }

  PtyPair pty_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(SerialTest, TheLineReachesTheTtyAsTheBlockSaysIt) {
  struct Case {
    DWORD baud;
    BYTE bits, parity, stop;
    bool cts, rtsHandshake, outX, inX;
    const char* speed;  // stty's word; null for a rate stty cannot name
  } const cases[] = {
      {9600, 8, NOPARITY, ONESTOPBIT, false, false, false, false, "9600"},
      {19200, 7, EVENPARITY, TWOSTOPBITS, true, false, false, false, "19200"},
      {115200, 8, MARKPARITY, ONESTOPBIT, false, true, true, true, "115200"},
      {1350, 8, SPACEPARITY, TWOSTOPBITS, false, false, true, false, nullptr},
      {150, 7, ODDPARITY, ONESTOPBIT, false, false, false, true, "150"},
  };
  ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.bits;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = c.cts;
    dcb.fRtsControl = c.rtsHandshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutX = c.outX;
    dcb.fInX = c.inX;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    ASSERT_TRUE(SetCommState(port_, &dcb));
    const std::string stty = pty_.Stty();
    if (c.speed) {
      EXPECT_NE(stty.find(std::string("speed ") + c.speed + " baud"), std::string::npos) << stty;
    }
    EXPECT_TRUE(Stty_has(stty, c.stop == TWOSTOPBITS ? "cstopb" : "-cstopb")) << stty;
    EXPECT_TRUE(Stty_has(stty, c.cts || c.rtsHandshake ? "crtscts" : "-crtscts")) << stty;
    EXPECT_TRUE(Stty_has(stty, c.outX ? "ixon" : "-ixon")) << stty;
    EXPECT_TRUE(Stty_has(stty, c.inX ? "ixoff" : "-ixoff")) << stty;
    EXPECT_TRUE(Stty_has(stty, "-icanon") && Stty_has(stty, "-echo") && Stty_has(stty, "-opost")) << stty;
    // A pty keeps no size or parity: what was asked is the platform's record.
    const qx::devices::LineSettings line = qx::devices::LastLineSettings(kPort);
    EXPECT_EQ(line.baud, c.baud);
    EXPECT_EQ(line.dataBits, c.bits);
    EXPECT_EQ(line.parity, c.parity);
    EXPECT_EQ(line.stopBits, c.stop);
    EXPECT_EQ(line.crtscts, c.cts || c.rtsHandshake);
    DCB back{};
    ASSERT_TRUE(GetCommState(port_, &back));
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.Parity, c.parity);
  }
  DCB bad{};
  ASSERT_TRUE(GetCommState(port_, &bad));
  for (BYTE size : {BYTE(4), BYTE(9)}) {
    bad.ByteSize = size;
    EXPECT_FALSE(SetCommState(port_, &bad));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(SerialTest, BytesGoBothWaysUnderTheTimeOuts) {
  qx::time::UseManualClock(0, 1000);
  ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
  Timeouts(MAXDWORD, 0, 0, 0, 0);
  EXPECT_EQ(ReadNow(), "") << "reads return at once";
  const std::string out("\x00\x01\xFE\xFF binary\r\n", 13);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port_, out.data(), DWORD(out.size()), &written, nullptr));
  EXPECT_EQ(written, out.size());
  EXPECT_EQ(pty_.Read(out.size()), out);
  pty_.Write("abc");
  ASSERT_TRUE(Eventually([&] {
    COMSTAT status{};
    return ClearCommError(port_, nullptr, &status) && status.cbInQue == 3;
  }));
  EXPECT_EQ(ReadNow(), "abc");

  // A total time-out: the read waits on the platform clock, takes what came.
  Timeouts(0, 10, 100, 0, 0);
  pty_.Write("xy");
  ASSERT_TRUE(Eventually([&] {
    COMSTAT status{};
    return ClearCommError(port_, nullptr, &status) && status.cbInQue == 2;
  }));
  std::string got;
  Waiter reader([&] {
    got = ReadNow(5);
    return 0u;
  });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  EXPECT_FALSE(reader.Done()) << "still waiting for the rest";
  qx::time::AdvanceManualClock(150);
  reader.Join();
  EXPECT_EQ(got, "xy");
}

TEST_F(SerialTest, APtyHasModemLinesInAModelThatTestsDrive) {
  ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(qx::devices::ModemOutputState(kPort).dtr) << "opening raises DTR";
  ASSERT_TRUE(EscapeCommFunction(port_, CLRDTR));
  ASSERT_TRUE(EscapeCommFunction(port_, CLRRTS));
  EXPECT_FALSE(qx::devices::ModemOutputState(kPort).dtr);
  EXPECT_FALSE(qx::devices::ModemOutputState(kPort).rts);
  ASSERT_TRUE(EscapeCommFunction(port_, SETDTR));
  const auto events = qx::devices::TakeSerialEvents(kPort);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3].kind, qx::devices::SerialEvent::kDtr);
  EXPECT_EQ(events.back().value, 1u);

  DWORD status = 0;
  ASSERT_TRUE(GetCommModemStatus(port_, &status));
  EXPECT_EQ(status, DWORD(MS_CTS_ON | MS_DSR_ON));
  qx::devices::SetModemInputs(kPort, MS_DSR_ON | MS_RLSD_ON);
  ASSERT_TRUE(GetCommModemStatus(port_, &status));
  EXPECT_EQ(status, DWORD(MS_DSR_ON | MS_RLSD_ON));
  EXPECT_FALSE(EscapeCommFunction(port_, 77));
  EXPECT_EQ(CloseHandle(port_), TRUE);
  port_ = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(qx::devices::ModemOutputState(kPort).dtr) << "closing drops DTR";
}

TEST_F(SerialTest, CtsLowHoldsTheOutputUntilItRises) {
  qx::time::UseManualClock(0, 1000);
  ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port_, &dcb));
  dcb.fOutxCtsFlow = 1;
  ASSERT_TRUE(SetCommState(port_, &dcb));
  ASSERT_TRUE(SetupComm(port_, 1000, 10));
  Timeouts(MAXDWORD, 0, 0, 0, 500);
  ASSERT_TRUE(SetCommMask(port_, EV_TXEMPTY | EV_ERR));
  qx::devices::SetModemInputs(kPort, MS_DSR_ON);

  // Ten bytes fit the queue; the write of 25 then waits 500 ms for room.
  DWORD written = 99;
  Waiter writer([&] { return WriteFile(port_, "0123456789abcdefghijklmno", 25, &written, nullptr) ? 1u : 0u; });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::AdvanceManualClock(500);
  EXPECT_EQ(writer.Join(), 1u);
  EXPECT_EQ(written, 10u);
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(port_, nullptr, &status));
  EXPECT_EQ(status.cbOutQue, 10u);
  EXPECT_EQ(status.fCtsHold, 1u);
  EXPECT_EQ(pty_.ReadFor(50), "") << "nothing leaves while CTS is low";

  DWORD events = 7;
  Waiter flush([&] { return WaitCommEventTimeout(port_, &events, 2000) ? 1u : GetLastError(); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::AdvanceManualClock(2000);
  EXPECT_EQ(flush.Join(), DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(events, 0u);

  qx::devices::SetModemInputs(kPort, MS_CTS_ON | MS_DSR_ON);
  EXPECT_EQ(pty_.Read(10), "0123456789");
  ASSERT_TRUE(WaitCommEventTimeout(port_, &events, 2000)) << "the manual clock stands still";
  EXPECT_EQ(events, DWORD(EV_TXEMPTY));
}

TEST_F(SerialTest, SettingTheMaskEndsAWaitWithNoEvent) {
  ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetCommMask(port_, EV_CTS));
  DWORD events = 7;
  Waiter waiter([&] { return WaitCommEvent(port_, &events, nullptr) ? 1u : 0u; });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  ASSERT_TRUE(SetCommMask(port_, EV_CTS));
  EXPECT_EQ(waiter.Join(), 1u);
  EXPECT_EQ(events, 0u);
  Waiter cts([&] { return WaitCommEvent(port_, &events, nullptr) ? 1u : 0u; });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::devices::SetModemInputs(kPort, MS_DSR_ON);
  EXPECT_EQ(cts.Join(), 1u);
  EXPECT_EQ(events, DWORD(EV_CTS));
}

TEST_F(SerialTest, OpeningRefusesUnknownAndBusyPorts) {
  EXPECT_EQ(CreateFileW(u"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  ASSERT_NE(Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(u"com3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "ports are never shared";
  // Not a port's name: the device's file system as ever.
  HANDLE file = CreateFileW(u"\\COM3.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  DCB dcb{};
  EXPECT_FALSE(GetCommState(file, &dcb));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// Modem inputs set while another thread opens and closes the port: when
// the handle goes as the setting holds the port, the setting is its last
// owner and closes it, which takes the kernel's lock; the setting still
// held it then and waited on itself for ever.
TEST_F(SerialTest, ModemInputsSetAsAnotherThreadClosesThePort) {
  std::atomic<bool> closing{true};
  std::atomic<int> opened{0};
  std::thread closer([&] {
    for (int i = 0; i < 2000; ++i) {
      HANDLE port = CreateFileW(u"COM3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      // Busy while the setting still holds the port it closed.
      if (port == INVALID_HANDLE_VALUE) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        continue;
      }
      ++opened;
      CloseHandle(port);
    }
    closing = false;
  });
  std::atomic<bool> setting{true};
  std::thread setter([&] {
    for (DWORD i = 0; closing; ++i) qx::devices::SetModemInputs(kPort, (i & 1) ? MS_CTS_ON : MS_DSR_ON);
    setting = false;
  });
  if (!Eventually([&] { return !closing && !setting; })) {
    // Both threads wait on the kernel's lock for ever: nothing after this
    // could run, so the run ends here with the reason.
    std::fprintf(stderr, "setting modem inputs deadlocked with a close\n");
    kill(pty_.Pid(), SIGKILL);  // its destructor will not run
    std::abort();
  }
  closer.join();
  setter.join();
  EXPECT_GT(opened.load(), 0);
}

// The pair's end cannot hang on socat: socat acts on a SIGTERM only when
// its loop next looks, and one that comes just before its select is never
// seen. A socat started with SIGTERM blocked misses every one.
TEST(PtyPairTest, EndsItsSocatThoughSocatMissesSigterm) {
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &before), 0);
  auto pair = std::make_unique<PtyPair>();
  const bool started = pair->Start(qx::test::MakeScratchFolder("pty-end"));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(started);
  const pid_t socat = pair->Pid();
  std::atomic<bool> ended{false};
  std::thread end([&] {
    pair.reset();
    ended = true;
  });
  const bool inTime = Eventually([&] { return ended.load(); });
  if (!inTime) kill(socat, SIGKILL);  // lets the stuck end return
  end.join();
  EXPECT_TRUE(inTime) << "the pair waited on a socat that did not take SIGTERM";
  EXPECT_EQ(kill(socat, 0), -1) << "socat is gone, reaped";
}

}  // namespace

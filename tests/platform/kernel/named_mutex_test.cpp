#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"
#include "tests/support/process.h"

namespace {

// Exit codes of the probe (see mutex_probe.cpp).
constexpr int kGot = 10, kTimedOut = 20, kGotAbandoned = 30;
constexpr int kExisted = 1;

class NamedMutexTest : public qx::test::DeviceTest {
 protected:
  static std::string Hex(const std::u16string& name) {
    std::string hex;
    char unit[8];
    for (char16_t c : name) {
      std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
      hex += unit;
    }
    return hex;
  }

  // Starts the probe in this test's device root.
  pid_t StartProbe(const char* command, const std::u16string& name, const std::string& marker = "",
                   const std::u16string& gate = u"") {
    std::vector<std::string> args{QX_KERNEL_PROBE, command, Hex(name)};
    if (!marker.empty()) args.push_back(marker);
    if (!gate.empty()) args.push_back(Hex(gate));
    pid_t pid = qx::test::SpawnInDeviceRoot(std::move(args), Root());
    EXPECT_NE(pid, 0);
    return pid;
  }
  static int Finish(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  int Probe(const char* command, const std::u16string& name) { return Finish(StartProbe(command, name)); }
};

TEST_F(NamedMutexTest, OneMutexForEveryProcessOfTheDevice) {
  const std::u16string name = u"Quorvane Telnet Initialization Mutex";
  EXPECT_EQ(Probe("try", name), kGot);  // nobody has it yet

  HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Probe("try", name), kTimedOut + kExisted);

  // Owned recursively, it stays excluded until the last release.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(Probe("try", name), kTimedOut + kExisted);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(Probe("try", name), kGot + kExisted);

  // Taken by another thread of this process counts just the same.
  HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  qx::test::Waiter owner([&] {
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(taken);
    WaitForSingleObject(done, INFINITE);
    ReleaseMutex(mutex);
    return 0u;
  });
  WaitForSingleObject(taken, INFINITE);
  EXPECT_EQ(Probe("try", name), kTimedOut + kExisted);
  SetEvent(done);
  owner.Join();
  EXPECT_EQ(Probe("try", name), kGot + kExisted);

  CloseHandle(mutex);
  CloseHandle(taken);
  CloseHandle(done);
  EXPECT_EQ(Probe("try", name), kGot);  // closed here: the name is free again
}

TEST_F(NamedMutexTest, CreatingANameOpenElsewhereReportsIt) {
  const std::u16string name = u"CHttpHandler Quorvane Telnet Mutex";
  std::string marker = Root() + "/probe-waiting";
  HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
  pid_t waiting = StartProbe("wait", name, marker);
  ASSERT_TRUE(qx::test::Eventually([&] { return access(marker.c_str(), F_OK) == 0; }));

  // The probe has the name open now; a second handle here is this process's.
  HANDLE second = CreateMutex(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second);

  EXPECT_TRUE(ReleaseMutex(mutex));  // the waiting probe gets it on its next look
  EXPECT_EQ(Finish(waiting), kGot + kExisted);
  CloseHandle(mutex);

  // Opened first by another process, created here second: initial
  // ownership is not given.
  HANDLE gate = CreateMutex(nullptr, TRUE, u"Sablirox Test Gate");
  pid_t parked = StartProbe("park", u"Sablirox Held Elsewhere", marker + "2", u"Sablirox Test Gate");
  ASSERT_TRUE(qx::test::Eventually([&] { return access((marker + "2").c_str(), F_OK) == 0; }));
  HANDLE late = CreateMutex(nullptr, TRUE, u"Sablirox Held Elsewhere");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(late));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(gate));
  EXPECT_EQ(Finish(parked), kGot);
  CloseHandle(late);
  CloseHandle(gate);
}

TEST_F(NamedMutexTest, ProcessThatEndsOwningItAbandonsIt) {
  const std::u16string name = u"Quorvane Abandoned";
  HANDLE mutex = CreateMutex(nullptr, FALSE, name.c_str());
  EXPECT_EQ(Probe("hold", name), kGot + kExisted);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(Probe("try", name), kGot + kExisted);  // a clean release clears it

  // A thread here that ends owning it abandons it to other processes too.
  qx::test::Waiter([&] { return WaitForSingleObject(mutex, 0); }).Join();
  EXPECT_EQ(Probe("try", name), kGotAbandoned + kExisted);
  CloseHandle(mutex);
}

TEST_F(NamedMutexTest, NamesAreKeptApartExactly) {
  // Names that a careless file name would merge.
  const std::u16string names[] = {
      u"x/y", u"x\\y", u"x_y", u"x%002Fy", u"X/Y", u"..", u".", u"x y", u"x\u00e9y", u"x\U0001F600y",
      std::u16string(150, u'/'), std::u16string(150, u'/') + u"a",
  };
  std::vector<HANDLE> held;
  for (const auto& name : names) {
    HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    held.push_back(mutex);
    EXPECT_EQ(Probe("try", name), kTimedOut + kExisted);
  }
  for (HANDLE mutex : held) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  EXPECT_EQ(Probe("try", names[0]), kGot);
}

}  // namespace

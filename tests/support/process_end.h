// The end of a process the platform started, for tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/windows.h"

namespace qx::test {

// Waits (at most 20 s) for the process's end, closes both handles and
// returns its exit code.
inline DWORD WaitForExitCode(PROCESS_INFORMATION& info) {
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

}  // namespace qx::test

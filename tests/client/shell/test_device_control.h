// The control record of the shell tests' device extension (qxtestdevice):
// the library and the test share it through QxTestDeviceControl.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct TestDeviceControl {
  int32_t rebootAnswer = 0;   // what RebootDevice answers
  int32_t suspendAnswer = 0;  // what SuspendDevice answers
  std::vector<int32_t> rebootKinds;
  std::vector<std::pair<int32_t, int32_t>> suspends;  // (value, force)
};

using QxTestDeviceControlFunction = TestDeviceControl* (*)();

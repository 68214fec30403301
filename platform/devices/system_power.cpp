// The device's power requests, recorded and answered without touching the
// host.
#include "platform/devices/system_power.h"

#include <mutex>

namespace qx::devices {
namespace {

// Keeps each power request in one process-wide list and answers from a single flag. The platform
// calls at the end go through Record, which appends and reads the flag under one lock. The test
// controls take the same lock to drain the list, set the flag or clear both. The flag starts
// false, so requests are refused until a test says otherwise.
struct Recorder {
  std::mutex lock;
  std::vector<SystemPowerRequest> requests;
  bool succeed = false;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

// Records the request; whether it is answered as done.
bool Record(SystemPowerRequest request) {
  Recorder& recorder = TheRecorder();
  std::lock_guard<std::mutex> hold(recorder.lock);
  recorder.requests.push_back(std::move(request));
  return recorder.succeed;
}

}  // namespace

std::vector<SystemPowerRequest> TakeSystemPowerRequests() {
  Recorder& recorder = TheRecorder();
  std::lock_guard<std::mutex> hold(recorder.lock);
  // Swapping under the lock takes the requests and empties the list in one step, so one recorded
  // meanwhile falls into this batch or the next.
  std::vector<SystemPowerRequest> taken;
  taken.swap(recorder.requests);
  return taken;
}

void SetSystemPowerRequestsSucceed(bool succeed) {
  Recorder& recorder = TheRecorder();
  std::lock_guard<std::mutex> hold(recorder.lock);
  recorder.succeed = succeed;
}

void ResetSystemPowerForTest() {
  Recorder& recorder = TheRecorder();
  std::lock_guard<std::mutex> hold(recorder.lock);
  recorder.requests.clear();
  recorder.succeed = false;
}

}  // namespace qx::devices

using qx::devices::SystemPowerRequest;

BOOL KernelIoControl(DWORD ioControlCode, LPVOID, DWORD, LPVOID, DWORD, LPDWORD bytesReturned) {
  if (bytesReturned) *bytesReturned = 0;
  // The code is tested first, so && keeps any other code out of the list.
  if (ioControlCode == IOCTL_HAL_REBOOT && qx::devices::Record({SystemPowerRequest::kHalReboot, {}, 0, 0}))
    return TRUE;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

void SetCleanRebootFlag() { qx::devices::Record({SystemPowerRequest::kCleanRebootFlag, {}, 0, 0}); }

void SystemIdleTimerReset() { qx::devices::Record({SystemPowerRequest::kIdleTimerReset, {}, 0, 0}); }

DWORD SetSystemPowerState(LPCWSTR state, DWORD flags, DWORD options) {
  // A null name is stored as empty text, since a string cannot be built from null.
  const bool done =
      qx::devices::Record({SystemPowerRequest::kPowerState, state ? std::u16string(state) : std::u16string(),
                           flags, options});
  return done ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_NOT_SUPPORTED);
}

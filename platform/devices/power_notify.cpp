// The power manager's notifications: registrations of queues, a watcher
// thread that notices resumes and power changes while any registration
// lives, and the broadcasts written into the queues.
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/core/handle.h"
#include "platform/devices/power_internal.h"
#include "platform/kernel/msgqueue.h"

namespace qx::devices {
namespace {

// How often the watcher looks, in real time: the clocks every second, the
// power status every other look.
constexpr std::chrono::milliseconds kLookInterval{1000};
constexpr int kLooksPerStatus = 2;
// A boot-time clock this far ahead of the monotonic one since the last look
// means the machine slept.
constexpr int64_t kResumeGapNs = 1000000000;

class Notification : public KernelObject {};

struct Registration {
  const KernelObject* notification;
  HANDLE writer;  // the power manager's writing end of the queue
  DWORD flags;
};

// Set once the manager is gone at exit: a process-wide object destroyed
// after it (the client's power record) may still stop its notifications.
std::atomic<bool> g_managerGone{false};

struct PowerManager {
  std::mutex lock;  // registrations, the last status, the watcher's state
  std::vector<Registration> registrations;
  SYSTEM_POWER_STATUS_EX2 last{};
  bool stopping = false;
  std::condition_variable wake;
  std::thread watcher;
  std::mutex lifecycle;  // starts and joins of the watcher

  ~PowerManager() {
    Stop_watcher(false);
    g_managerGone = true;
  }
  // Ends the watcher (with `onlyIdle`, only while nothing is registered).
  void Stop_watcher(bool onlyIdle);
};

PowerManager& Manager() {
  static PowerManager manager;  // its destructor ends the watcher at exit
  return manager;
}

int64_t Sleep_gap_ns() {
  timespec boot{}, monotonic{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  return (int64_t(boot.tv_sec) - monotonic.tv_sec) * 1000000000 + (boot.tv_nsec - monotonic.tv_nsec);
}

void Put32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = BYTE(value >> (8 * i));
}

// Writes to every registration of the kind; the manager's lock is held.
void Broadcast_locked(PowerManager& manager, DWORD kind, const BYTE* bytes, DWORD size) {
  for (const Registration& registration : manager.registrations) {
    if (registration.flags & kind) WriteMsgQueue(registration.writer, const_cast<BYTE*>(bytes), size, 0, 0);
  }
}

void Broadcast_resume_locked(PowerManager& manager) {
  BYTE message[kPowerBroadcastSize] = {};
  Put32(message, PBT_RESUME);
  Broadcast_locked(manager, PBT_RESUME, message, sizeof message);
}

void Broadcast_power_locked(PowerManager& manager, const SYSTEM_POWER_STATUS_EX2& status) {
  BYTE message[kPowerInfoBroadcastSize] = {};
  Put32(message, PBT_POWERINFOCHANGE);
  Put32(message + 8, kPowerInfoSize);
  Put32(message + 12, 0);
  Put32(message + 16, status.BatteryLifeTime);
  Put32(message + 20, status.BatteryFullLifeTime);
  Put32(message + 24, status.BackupBatteryLifeTime);
  Put32(message + 28, status.BackupBatteryFullLifeTime);
  message[kPowerInfoAcLine] = status.ACLineStatus;
  message[kPowerInfoBatteryFlag] = status.BatteryFlag;
  message[kPowerInfoBatteryPercent] = status.BatteryLifePercent;
  message[kPowerInfoBackupFlag] = status.BackupBatteryFlag;
  message[kPowerInfoBackupPercent] = status.BackupBatteryLifePercent;
  Broadcast_locked(manager, PBT_POWERINFOCHANGE, message, sizeof message);
  manager.last = status;
}

bool Same_power(const SYSTEM_POWER_STATUS_EX2& a, const SYSTEM_POWER_STATUS_EX2& b) {
  return a.ACLineStatus == b.ACLineStatus && a.BatteryFlag == b.BatteryFlag &&
         a.BatteryLifePercent == b.BatteryLifePercent && a.BackupBatteryFlag == b.BackupBatteryFlag &&
         a.BackupBatteryLifePercent == b.BackupBatteryLifePercent;
}

void Watch(PowerManager& manager) {
  int64_t gap = Sleep_gap_ns();
  std::unique_lock<std::mutex> hold(manager.lock);
  manager.last = ReadPowerStatus(PowerSupplyRoot());
  for (int look = 1;; ++look) {
    if (manager.wake.wait_for(hold, kLookInterval, [&] { return manager.stopping; })) return;
    const int64_t now = Sleep_gap_ns();
    if (now - gap >= kResumeGapNs) Broadcast_resume_locked(manager);
    gap = now;
    if (look % kLooksPerStatus) continue;
    SYSTEM_POWER_STATUS_EX2 status = ReadPowerStatus(PowerSupplyRoot());
    if (!Same_power(status, manager.last)) Broadcast_power_locked(manager, status);
  }
}

void PowerManager::Stop_watcher(bool onlyIdle) {
  std::lock_guard<std::mutex> life(lifecycle);
  if (!watcher.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (onlyIdle && !registrations.empty()) return;
    stopping = true;
  }
  wake.notify_all();
  watcher.join();
  std::lock_guard<std::mutex> hold(lock);
  stopping = false;
}

void Start_watcher(PowerManager& manager) {
  std::lock_guard<std::mutex> life(manager.lifecycle);
  if (!manager.watcher.joinable()) manager.watcher = std::thread(Watch, std::ref(manager));
}

}  // namespace

void SetPowerSupplyRoot(const std::string& folder) {
  if (g_managerGone) return;
  PowerManager& manager = Manager();
  std::lock_guard<std::mutex> hold(manager.lock);
  SetRootForStatus(folder);
  manager.last = ReadPowerStatus(PowerSupplyRoot());
}

void InjectResume() {
  if (g_managerGone) return;
  PowerManager& manager = Manager();
  std::lock_guard<std::mutex> hold(manager.lock);
  Broadcast_resume_locked(manager);
}

void InjectPowerChange() {
  if (g_managerGone) return;
  PowerManager& manager = Manager();
  std::lock_guard<std::mutex> hold(manager.lock);
  Broadcast_power_locked(manager, ReadPowerStatus(PowerSupplyRoot()));
}

}  // namespace qx::devices

HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) {
  using namespace qx::devices;
  if (g_managerGone) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  MSGQUEUEOPTIONS options{sizeof options, 0, 0, 0, FALSE};
  HANDLE writer = OpenMsgQueue(nullptr, queue, &options);
  if (!writer) return nullptr;
  auto notification = std::make_shared<Notification>();
  PowerManager& manager = Manager();
  {
    std::lock_guard<std::mutex> hold(manager.lock);
    manager.registrations.push_back({notification.get(), writer, flags});
  }
  Start_watcher(manager);
  return qx::NewHandle(notification);
}

BOOL StopPowerNotifications(HANDLE handle) {
  using namespace qx::devices;
  auto notification = qx::LookupHandleAs<Notification>(handle);
  if (!notification) return FALSE;
  if (g_managerGone) {
    // The process is ending: nothing is broadcast any more.
    CloseHandle(handle);
    return TRUE;
  }
  PowerManager& manager = Manager();
  HANDLE writer = nullptr;
  {
    std::lock_guard<std::mutex> hold(manager.lock);
    auto& list = manager.registrations;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->notification != notification.get()) continue;
      writer = it->writer;
      list.erase(it);
      break;
    }
  }
  if (writer) CloseMsgQueue(writer);
  manager.Stop_watcher(true);
  CloseHandle(handle);
  return TRUE;
}

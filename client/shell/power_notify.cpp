/*
 * Turns power manager broadcasts into yes-or-no answers for a polling caller, and hands configured
 * time-outs to the device extension. Polling makes the queues when they are not there yet, then
 * drains the one it needs without waiting. The queues, the last known battery values and the time
 * stamps that hold back the throttled looks share one record, g_PowerNotify. Releasing it clears
 * the initialised flag, so a later look opens the queues again.
 */
#include "client/shell/power_notify.h"

#include "client/config/terminal_config.h"
#include "client/peripherals/extension_interfaces.h"

namespace {

constexpr unsigned kNever = 255;
constexpr DWORD kCheckInterval = 5000;
constexpr DWORD kPowerOnMessages = 4;
constexpr DWORD kPowerInfoMessages = 6;
// One read more than the queue holds, so a full queue is emptied in one look and the loop still
// ends if messages keep coming.
constexpr int kPowerOnReads = 5;
constexpr int kPowerInfoReads = 7;
constexpr BYTE kUnknownPercent = 255;
constexpr BYTE kLargestBatteryType = 6;

// Little-endian: bytes 02 01 00 00 give 258. The top byte is widened before its shift because 0x80
// << 24 does not fit an int.
DWORD Get32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | DWORD(at[3]) << 24; }

HANDLE Open_queue(DWORD messages, DWORD size, DWORD kind, HANDLE* notification) {
  MSGQUEUEOPTIONS options{sizeof options, MSGQUEUE_ALLOW_BROKEN, messages, size, TRUE};
  HANDLE queue = CreateMsgQueue(nullptr, &options);
  if (queue) *notification = RequestPowerNotifications(queue, kind);
  return queue;
}

// Whether the look is due, and if so the look is now.
bool Due(DWORD* lastCheck) {
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFF000 to 0x00000800 is
  // 6144 ms, so the look is due.
  if (now - *lastCheck < kCheckInterval) return false;
  *lastCheck = now;
  return true;
}

// Reads up to `reads` broadcasts without waiting, each to `take`.
template <class Take>
void Read_broadcasts(HANDLE queue, int reads, Take take) {
  for (int i = 0; i < reads && queue; ++i) {
    BYTE message[kPowerInfoBroadcastSize] = {};
    DWORD got = 0, flags = 0;
    if (!ReadMsgQueue(queue, message, sizeof message, &got, 0, &flags)) {
      // A message too large for a broadcast is gone; anything else ends the
      // look.
      if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) continue;
      return;
    }
    // Guarantees that `take` can read the message number; a shorter message is skipped but uses up
    // one of the reads.
    if (got >= kPowerBroadcastSize) take(message, got);
  }
}

int Read_resumes() {
  Power_notify_init();
  int resumed = 0;
  Read_broadcasts(g_PowerNotify.powerOnQueue, kPowerOnReads, [&](const BYTE* message, DWORD) {
    if (Get32(message) == PBT_RESUME) resumed = 1;
  });
  return resumed;
}

}  // namespace

// Members are initialised in declaration order, so lastPowerOnCheck already holds the tick count
// when it is copied.
PowerNotifyRecord::PowerNotifyRecord() : lastPowerOnCheck(GetTickCount()), lastBatteryCheck(lastPowerOnCheck) {}

PowerNotifyRecord::~PowerNotifyRecord() { Power_notify_release(); }

unsigned Power_timeout_seconds(unsigned minutes) {
  // A plain product would give 0 here, the result reserved for never. Other values are multiplied:
  // 10 gives 600.
  if (minutes == 0) return 1;
  if (minutes == kNever) return 0;
  return minutes * 60;
}

void Apply_power_timeouts(const TerminalConfig* settings) {
  if (!settings || !g_pDeviceExtension) return;
  g_pDeviceExtension->SetPowerACTimeout(Power_timeout_seconds(settings->PowerTimeoutExternal));
  g_pDeviceExtension->SetPowerBatteryTimeout(Power_timeout_seconds(settings->PowerTimeoutBattery));
}

void Power_notify_init() {
  PowerNotifyRecord& record = g_PowerNotify;
  if (record.initialised) return;
  // Set before the queues are made, so a failed creation is not tried again on each look, only
  // after a release.
  record.initialised = 1;
  // A queue that cannot be made reports no event.
  record.powerOnQueue = Open_queue(kPowerOnMessages, kPowerBroadcastSize, PBT_RESUME, &record.powerOnNotification);
  record.powerInfoQueue =
      Open_queue(kPowerInfoMessages, kPowerInfoBroadcastSize, PBT_POWERINFOCHANGE, &record.powerInfoNotification);
  const int type = g_pDeviceExtension ? g_pDeviceExtension->GetBatteryType() : 0;
  record.batteryType = type >= 1 && type <= kLargestBatteryType ? BYTE(type) : 255;
}

void Power_notify_release() {
  PowerNotifyRecord& record = g_PowerNotify;
  // Notifications stop before the queues they write to are closed. Nulled handles make a second
  // release, such as the destructor's after a reset, do nothing.
  for (HANDLE* notification : {&record.powerOnNotification, &record.powerInfoNotification}) {
    if (*notification) StopPowerNotifications(*notification);
    *notification = nullptr;
  }
  for (HANDLE* queue : {&record.powerOnQueue, &record.powerInfoQueue}) {
    if (*queue) CloseMsgQueue(*queue);
    *queue = nullptr;
  }
  record.initialised = 0;
}

int Power_resumed_throttled() {
  // A resume that arrives between looks stays in the queue for the next one.
  if (!Due(&g_PowerNotify.lastPowerOnCheck)) return 0;
  return Read_resumes();
}

int Power_resumed() { return Read_resumes(); }

int Battery_info_changed() {
  PowerNotifyRecord& record = g_PowerNotify;
  if (!Due(&record.lastBatteryCheck)) return 0;
  Power_notify_init();
  // Only the values before and after the whole drain are compared, so a percentage going 80, 79,
  // 80 within one look reports no change.
  const BYTE battery = record.batteryPercent, backup = record.backupPercent, line = record.acLineStatus;
  Read_broadcasts(record.powerInfoQueue, kPowerInfoReads, [&](const BYTE* message, DWORD size) {
    // The information must be there: a short broadcast is passed over.
    if (Get32(message) != PBT_POWERINFOCHANGE || size <= kPowerInfoBackupPercent) return;
    if (message[kPowerInfoBatteryPercent] != kUnknownPercent) record.batteryPercent = message[kPowerInfoBatteryPercent];
    const BYTE backupNow = message[kPowerInfoBackupPercent];
    // Unlike the main battery's percentage, a backup value of 0 is also ignored and the last known
    // one kept.
    if (backupNow >= 1 && backupNow < kUnknownPercent) record.backupPercent = backupNow;
    record.acLineStatus = message[kPowerInfoAcLine];
  });
  return battery != record.batteryPercent || backup != record.backupPercent || line != record.acLineStatus;
}

void Reset_power_notify() {
  Power_notify_release();
  PowerNotifyRecord& record = g_PowerNotify;
  record.batteryPercent = record.backupPercent = record.acLineStatus = 0;
  record.batteryType = 255;
  record.lastPowerOnCheck = record.lastBatteryCheck = GetTickCount();
}

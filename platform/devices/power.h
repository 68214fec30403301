// Power: the battery and AC line as the kernel's power-supply class tells
// them, and the power manager's notifications of resumes and power changes
// into message queues (platform/kernel/msgqueue.h).
#pragma once

#include <string>

#include "platform/core/wintypes.h"

// SYSTEM_POWER_STATUS_EX2 values.
#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_BACKUP_POWER 0x02
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu
#define BATTERY_CHEMISTRY_ALKALINE 0x01
#define BATTERY_CHEMISTRY_NICD 0x02
#define BATTERY_CHEMISTRY_NIMH 0x03
#define BATTERY_CHEMISTRY_LION 0x04
#define BATTERY_CHEMISTRY_LIPOLY 0x05
#define BATTERY_CHEMISTRY_ZINCAIR 0x06
#define BATTERY_CHEMISTRY_UNKNOWN 0xFF

struct SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;
  DWORD BatteryCurrent;
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;
  DWORD BackupBatteryVoltage;
  BYTE BatteryChemistry;
};
using PSYSTEM_POWER_STATUS_EX2 = SYSTEM_POWER_STATUS_EX2*;

// The power status read now (the update flag changes nothing: every call
// reads the power-supply class); the bytes copied, at most `length`, 0 on a
// bad argument.
DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL update);

// The older record: the first fields of SYSTEM_POWER_STATUS_EX2.
struct SYSTEM_POWER_STATUS_EX {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
};
using PSYSTEM_POWER_STATUS_EX = SYSTEM_POWER_STATUS_EX*;

// The same status in the older record; FALSE for a null record.
BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update);

// Power broadcast kinds (RequestPowerNotifications flags and the Message
// field of a broadcast).
#define PBT_TRANSITION 0x00000001u
#define PBT_RESUME 0x00000002u
#define PBT_POWERSTATUSCHANGE 0x00000004u
#define PBT_POWERINFOCHANGE 0x00000008u
#define POWER_NOTIFY_ALL 0xFFFFFFFFu

// A broadcast in a queue, little-endian:
//   0  u32 Message (PBT_...)
//   4  u32 Flags
//   8  u32 Length: bytes of the data from offset 12
//   12 data, padded to 16 bytes at least
// PBT_RESUME carries no data (16 bytes in all). PBT_POWERINFOCHANGE carries
// the power information (44 bytes in all):
//   12 u32 levels, 16 u32 battery life time, 20 u32 full life time,
//   24 u32 backup life time, 28 u32 backup full life time,
//   32 u8 AC line status, 33 u8 battery flag, 34 u8 battery percent,
//   35 u8 backup battery flag, 36 u8 backup battery percent.
constexpr DWORD kPowerBroadcastSize = 16;
constexpr DWORD kPowerInfoBroadcastSize = 44;
constexpr DWORD kPowerInfoSize = 28;
constexpr DWORD kPowerInfoAcLine = 32;
constexpr DWORD kPowerInfoBatteryFlag = 33;
constexpr DWORD kPowerInfoBatteryPercent = 34;
constexpr DWORD kPowerInfoBackupFlag = 35;
constexpr DWORD kPowerInfoBackupPercent = 36;

// Broadcasts of the kinds in `flags` go into the queue (any end of it; the
// power manager opens a writing end of its own) until the returned
// notification handle is stopped. A broadcast that does not fit the queue
// (too large, or the queue full) is dropped. Null with
// ERROR_INVALID_HANDLE when `queue` is not a message queue.
//
// A resume is noticed when the boot-time clock has run ahead of the
// monotonic one by a second or more (the time the machine slept); a power
// change when the power status differs from the last one broadcast. Both
// are looked at about once a second while any notification is requested.
HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags);
BOOL StopPowerNotifications(HANDLE notification);

namespace qx::devices {

// Test control: the folder read as the kernel's power-supply class (the
// test machines have no entries there); empty restores
// /sys/class/power_supply. The power last broadcast becomes the status
// under the new folder, so a change of folder broadcasts nothing.
void SetPowerSupplyRoot(const std::string& folder);
// Test control: a resume, and a power change with the status read now,
// broadcast at once to every queue that asked for them.
void InjectResume();
void InjectPowerChange();

}  // namespace qx::devices

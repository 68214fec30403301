// The power status from the kernel's power-supply class: one folder per
// supply with small text files (type, online, present, scope, status,
// capacity, capacity_level, technology).
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/devices/power_internal.h"

namespace qx::devices {
namespace {

// Turns the text files of the power-supply class into one SYSTEM_POWER_STATUS_EX2. ReadPowerStatus
// folds the mains and USB supplies into a single online state, takes the first battery that
// belongs to the machine, and then settles the AC line from the two together. The
// GetSystemPowerStatus calls take a fresh reading each time. The root folder is the one piece of
// state kept between calls.
constexpr char kDefaultRoot[] = "/sys/class/power_supply";

// Guards g_root alone. SetPowerSupplyRoot and the watcher come here with the power manager's lock
// held, so the order is the manager's lock first, then this one; code under this lock must not
// reach for the manager's.
std::mutex g_rootLock;
std::string g_root;  // empty: the kernel's

// The first line of a supply's file, without its line end; empty when the
// file is missing.
std::string Read_value(const std::string& supply, const char* name) {
  std::ifstream in(supply + "/" + name);
  std::string line;
  // An empty file gives the same empty string as a missing one, so callers treat both as "not
  // told".
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

bool Is_one_of(const std::string& value, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return value == name; });
}

// A number from 0 to 100, or -1.
int Percent(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  long value = strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "57" gives 57, while "57%" stops at the percent sign and
  // gives -1.
  if (end == text.c_str() || *end) return -1;
  // Clamped while still a long, so an oversized number becomes 100 instead of being cut by the
  // narrowing to int; "-4" becomes 0.
  return int(std::clamp(value, 0L, 100L));
}

BYTE Chemistry(const std::string& technology) {
  if (technology == "NiMH") return BATTERY_CHEMISTRY_NIMH;
  if (technology == "Li-ion") return BATTERY_CHEMISTRY_LION;
  if (technology == "Li-poly") return BATTERY_CHEMISTRY_LIPOLY;
  if (technology == "NiCd") return BATTERY_CHEMISTRY_NICD;
  return BATTERY_CHEMISTRY_UNKNOWN;
}

// The level flag from capacity_level, else from the percent.
BYTE Level(const std::string& level, int percent) {
  // The kernel's own word wins over the percent: "Low" at 80 percent is still the low flag.
  if (level == "Critical") return BATTERY_FLAG_CRITICAL;
  if (level == "Low") return BATTERY_FLAG_LOW;
  if (Is_one_of(level, {"Normal", "High", "Full"})) return BATTERY_FLAG_HIGH;
  // Reached when capacity_level is missing or another word. 0 means no level is known;
  // ReadPowerStatus decides what to make of it.
  if (percent < 0) return 0;
  // Both limits are inclusive: 5 is critical, 6 and 20 are low, 21 is high.
  if (percent <= 5) return BATTERY_FLAG_CRITICAL;
  if (percent <= 20) return BATTERY_FLAG_LOW;
  return BATTERY_FLAG_HIGH;
}

std::vector<std::string> Supplies(const std::string& root) {
  std::vector<std::string> supplies;
  DIR* folder = opendir(root.c_str());
  // A missing folder is an empty list, which ReadPowerStatus reports as no battery and AC online.
  if (!folder) return supplies;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] != '.') supplies.push_back(root + "/" + entry->d_name);
  }
  closedir(folder);
  // readdir promises no order. Sorting keeps the choice of the first battery the same from one
  // reading to the next, so the watcher sees no change where none happened.
  std::sort(supplies.begin(), supplies.end());
  return supplies;
}

}  // namespace

std::string PowerSupplyRoot() {
  std::lock_guard<std::mutex> hold(g_rootLock);
  // Returned as a copy, so the caller reads the files without holding the lock.
  return g_root.empty() ? kDefaultRoot : g_root;
}

void SetRootForStatus(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_rootLock);
  g_root = folder;
}

SYSTEM_POWER_STATUS_EX2 ReadPowerStatus(const std::string& root) {
  SYSTEM_POWER_STATUS_EX2 status{};
  // These defaults stand when no battery is found. The life times and the backup fields keep them
  // in every case, since nothing below sets them.
  status.BatteryFlag = BATTERY_FLAG_NO_BATTERY;
  status.BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status.BatteryLifeTime = status.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  status.BackupBatteryFlag = BATTERY_FLAG_NO_BATTERY;
  status.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status.BackupBatteryLifeTime = status.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  status.BatteryChemistry = BATTERY_CHEMISTRY_UNKNOWN;
  bool mains = false, online = false, battery = false;
  std::string batteryStatus;
  for (const std::string& supply : Supplies(root)) {
    const std::string type = Read_value(supply, "type");
    if (Is_one_of(type, {"Mains", "USB", "USB_C", "USB_PD", "USB_DCP", "USB_CDP", "USB_ACA"})) {
      mains = true;
      // One online supply is enough; a later one that is offline does not undo it.
      online = online || Read_value(supply, "online") == "1";
      continue;
    }
    // A battery of a peripheral (scope Device) or one taken out is not the
    // machine's.
    if (type != "Battery" || battery || Read_value(supply, "scope") == "Device" ||
        Read_value(supply, "present") == "0") {
      continue;
    }
    battery = true;
    batteryStatus = Read_value(supply, "status");
    const int percent = Percent(Read_value(supply, "capacity"));
    // Without a readable capacity the percent stays BATTERY_PERCENTAGE_UNKNOWN.
    if (percent >= 0) status.BatteryLifePercent = BYTE(percent);
    status.BatteryFlag = Level(Read_value(supply, "capacity_level"), percent);
    if (batteryStatus == "Charging") status.BatteryFlag |= BATTERY_FLAG_CHARGING;
    // Tested after the charging bit is added: a charging battery without level or capacity reports
    // charging alone, and unknown is left for a battery that told nothing.
    if (status.BatteryFlag == 0) status.BatteryFlag = BATTERY_FLAG_UNKNOWN;
    status.BatteryChemistry = Chemistry(Read_value(supply, "technology"));
  }
  // A mains or USB supply outranks the battery's status, which is consulted for the AC line just
  // when no such supply is listed.
  if (mains) {
    status.ACLineStatus = online ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
  } else if (!battery) {
    // Without any battery the machine can only be running on outside power.
    status.ACLineStatus = AC_LINE_ONLINE;
  } else if (Is_one_of(batteryStatus, {"Charging", "Full", "Not charging"})) {
    status.ACLineStatus = AC_LINE_ONLINE;
  } else if (batteryStatus == "Discharging") {
    status.ACLineStatus = AC_LINE_OFFLINE;
  } else {
    status.ACLineStatus = AC_LINE_UNKNOWN;
  }
  return status;
}

}  // namespace qx::devices

DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL) {
  if (!status || length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEM_POWER_STATUS_EX2 now = qx::devices::ReadPowerStatus(qx::devices::PowerSupplyRoot());
  // A shorter buffer gets the front part of the structure and a longer one is filled up to its
  // size; the count returned tells the caller which.
  DWORD copied = std::min<DWORD>(length, sizeof now);
  memcpy(status, &now, copied);
  return copied;
}

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update) {
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SYSTEM_POWER_STATUS_EX2 now{};
  if (!GetSystemPowerStatusEx2(&now, sizeof now, update)) return FALSE;
  *status = {};
  status->ACLineStatus = now.ACLineStatus;
  status->BatteryFlag = now.BatteryFlag;
  status->BatteryLifePercent = now.BatteryLifePercent;
  status->BatteryLifeTime = now.BatteryLifeTime;
  status->BatteryFullLifeTime = now.BatteryFullLifeTime;
  status->BackupBatteryFlag = now.BackupBatteryFlag;
  status->BackupBatteryLifePercent = now.BackupBatteryLifePercent;
  status->BackupBatteryLifeTime = now.BackupBatteryLifeTime;
  status->BackupBatteryFullLifeTime = now.BackupBatteryFullLifeTime;
  return TRUE;
}

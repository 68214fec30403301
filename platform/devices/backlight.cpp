/*
 * Reads and sets the display's brightness and power through small text files in the kernel's
 * backlight folder. The folder's path is the one thing kept between calls, under g_lock. Each call
 * looks for the device again, so a new root or device counts from the next call on.
 */
#include "platform/devices/backlight.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace qx::devices {

namespace {

std::mutex g_lock;
std::string g_root = "/sys/class/backlight";

std::string Device() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::error_code error;
  std::vector<std::string> names;
  // With an error code given, a folder that cannot be opened yields an empty range instead of an
  // exception, which then reads as no device.
  for (const auto& entry : std::filesystem::directory_iterator(g_root, error)) names.push_back(entry.path().string());
  if (names.empty()) return {};
  // Directory order is unspecified; sorting makes the choice the same on each call.
  std::sort(names.begin(), names.end());
  return names.front();
}

bool ReadNumber(const std::string& path, DWORD& value) {
  std::ifstream in(path);
  unsigned long number = 0;
  if (!(in >> number)) return false;
  value = static_cast<DWORD>(std::min<unsigned long>(number, 0xFFFFFFFFul));
  return true;
}

bool WriteNumber(const std::string& path, DWORD value) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return false;
  out << value << "\n";
  // The stream buffers the text, so a refusal by the kernel shows when it is flushed. Testing the
  // stream before that would miss it.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

Backlight ReadBacklight() {
  Backlight light;
  const std::string device = Device();
  if (device.empty()) return light;
  DWORD power = 0;
  light.present = ReadNumber(device + "/max_brightness", light.maximum) &&
                  ReadNumber(device + "/brightness", light.brightness);
  // Without bl_power the light is on while it has any brightness.
  light.lit = ReadNumber(device + "/bl_power", power) ? power == 0 : light.brightness > 0;
  return light;
}

bool SetBacklightBrightness(DWORD level) {
  const std::string device = Device();
  DWORD maximum = 0;
  // The maximum is needed for the limit below, so a device that does not tell it is not written
  // to.
  if (device.empty() || !ReadNumber(device + "/max_brightness", maximum)) return false;
  return WriteNumber(device + "/brightness", std::min(level, maximum));
}

bool SetBacklightLit(bool lit) {
  const std::string device = Device();
  if (device.empty()) return false;
  return WriteNumber(device + "/bl_power", lit ? 0 : 4);
}

void SetBacklightRoot(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_root = folder.empty() ? "/sys/class/backlight" : folder;
}

}  // namespace qx::devices

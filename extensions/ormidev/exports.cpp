// Ormidev's exports and its entry point. Every export forwards to the one
// device object; the last column of each comment is the answer while there
// is none.
#include <atomic>
#include <new>

#include "extensions/include/extension_module.h"
#include "extensions/ormidev/ormidev.h"
#include "platform/core/codepage.h"

namespace ormidev {

// The one device object, from the library's attach to its detach: a
// library loaded again starts with a new one. Never destroyed by the exit
// of a program that keeps the library: the window module it needs is gone
// by then.
CorvalaDevice* g_pDevice = nullptr;

}  // namespace ormidev

using namespace ormidev;

namespace {

// Set while a hidden or restricted taskbar must be put back at unload.
std::atomic<int> g_restoreTaskbar{0};

// Leaves logging uninitialised when the InstallDir value can't be read. It takes the module as a
// parameter because DllMain calls it before g_pDevice is set.
void Start_logging(HMODULE module) {
  std::u16string folder;
  // 520 bytes hold 260 UTF-16 units, as many as the MAX_PATH buffer used below.
  if (!Read_string(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Sablirox", u"InstallDir", folder, 520)) return;
  std::string narrow = qx::NarrowUtf8(folder);
  if (narrow.empty() || narrow.back() != '\\') narrow += '\\';
  Init_logging(narrow.c_str(), module);
  WCHAR name[MAX_PATH] = {};
  if (module && GetModuleFileNameW(module, name, MAX_PATH)) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kLogMask, "Initialized logging for \"%s\"", qx::NarrowUtf8(name).c_str());
  } else if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, kLogMask, "Initialize logging for unknown module?");
  }
}

// Hands the device out as its base class, so calls through it are virtual and reach the
// CorvalaDevice overrides where there are some. Initialize and GenerateToneAlt exist only in
// CorvalaDevice, which is why their exports use g_pDevice directly.
QXDevice* Device() { return g_pDevice; }

}  // namespace

// Process attach: the device object, its module handle and logging;
// detach: the taskbar put back while the device still lives, then the
// device gone.
QX_EXTENSION_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // The nothrow form gives null instead of an exception, which must not leave DllMain. Returning
    // FALSE then makes the load of the library fail.
    auto* device = new (std::nothrow) CorvalaDevice;
    if (!device) return FALSE;
    device->SetModule(module);
    Start_logging(module);
    // Published last, so an export that finds a device also finds its module handle set.
    g_pDevice = device;
  } else if (reason == DLL_PROCESS_DETACH) {
    // Calls the device, not the export of the same name, so g_restoreTaskbar is only read here.
    // This has to come before the pointer is cleared, because the taskbar code reads g_pDevice
    // too.
    if (g_restoreTaskbar && g_pDevice) g_pDevice->ShowTaskbar(0);
    CorvalaDevice* device = g_pDevice;
    // Cleared before the delete: code that looks at g_pDevice while the destructor runs sees no
    // device instead of a half-destroyed one. Deleting null is harmless when attach had failed.
    g_pDevice = nullptr;
    delete device;
  }
  // Thread attach and detach also end here, with nothing to do.
  return TRUE;
}

// Keep this call out of DllMain: it loads itc50.dll, and libraries must not be loaded while the
// loader lock is held.
QX_EXTENSION_EXPORT BOOL Initialize() { return g_pDevice ? g_pDevice->Initialize() : 0; }

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() {  // -1
  QXDevice* device = Device();
  return device ? device->GetTelnetExtensionType() : static_cast<DWORD>(-1);
}

// Without a device the record is left untouched, so a caller may read it only after a nonzero
// answer.
QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {  // 0
  QXDevice* device = Device();
  return device ? device->GetExtensionInfo(info) : 0;
}

QX_EXTENSION_EXPORT BOOL GetAboutPropSheet(ExtensionAboutPage* page) {  // 0
  QXDevice* device = Device();
  return device ? device->GetAboutPropSheet(page) : 0;
}

// With a device the text is a literal inside this library, so the caller must not free it or use
// it after the library is unloaded.
QX_EXTENSION_EXPORT const WCHAR* GetDeviceType() {  // 0
  QXDevice* device = Device();
  return device ? device->GetDeviceType() : nullptr;
}

// Always the Corvala reading.
QX_EXTENSION_EXPORT const WCHAR* GetKeyboardLayoutId() {
  // The qualified name switches virtual dispatch off, so a class derived from CorvalaDevice could
  // not change this answer.
  return g_pDevice ? g_pDevice->CorvalaDevice::GetKeyboardLayoutId() : nullptr;
}

QX_EXTENSION_EXPORT BOOL GenerateToneAlt(DWORD frequency, DWORD duration) {
  return g_pDevice ? g_pDevice->GenerateToneAlt(frequency, duration) : 0;
}

// The -1 lets a caller tell a missing device from one that reports 0 keys.
QX_EXTENSION_EXPORT int GetDeviceKeyCount() {  // -1
  QXDevice* device = Device();
  return device ? device->GetDeviceKeyCount() : -1;
}

// Besides forwarding, keeps g_restoreTaskbar for DllMain. Mode 0 clears the flag when it worked
// and sets it when it failed, so detach tries once more. Another mode can only add to it: after a
// successful mode 2, a failed mode 1 leaves the flag set, and a successful mode 0 clears it.
QX_EXTENSION_EXPORT int ShowTaskbar(int mode) {  // 0
  QXDevice* device = Device();
  if (!device) return 0;
  const int done = device->ShowTaskbar(mode);
  if (mode == 0) {
    g_restoreTaskbar = done ? 0 : 1;
  } else {
    // One atomic OR; a plain assignment would let a failed call wipe out an earlier success.
    g_restoreTaskbar |= done;
  }
  return done;
}

QX_EXTENSION_EXPORT int IsTaskbarHidden() {  // 0
  QXDevice* device = Device();
  // The device answers the opposite question, so its 0 becomes 1 here. Without a device the &&
  // stops first and the taskbar counts as not hidden.
  return device && device->IsTaskbarVisible() == 0 ? 1 : 0;
}

QX_EXTENSION_EXPORT int IsTaskbarRestricted() {  // 0
  QXDevice* device = Device();
  return device ? device->IsTaskbarRestricted() : 0;
}

QX_EXTENSION_EXPORT int IsTaskbarLocked() {  // 0
  QXDevice* device = Device();
  return device ? device->IsTaskbarLocked() : 0;
}

QX_EXTENSION_EXPORT int RegisterWithTaskbarService(HWND window) {  // 0
  QXDevice* device = Device();
  return device ? device->RegisterWithTaskbarService(window) : 0;
}

QX_EXTENSION_EXPORT int TaskbarNotifyIcon(DWORD message, void* record, int useSystem) {  // 0
  QXDevice* device = Device();
  return device ? device->TaskbarNotifyIcon(message, record, useSystem) : 0;
}

QX_EXTENSION_EXPORT int SetQuorvaneCallback(QuorvaneCallback callback, void* data) {  // 0
  QXDevice* device = Device();
  return device ? device->SetQuorvaneCallback(callback, data) : 0;
}

QX_EXTENSION_EXPORT int GetAppKeyCount() {  // 0
  QXDevice* device = Device();
  return device ? static_cast<int>(device->GetAppKeyCount()) : 0;
}

QX_EXTENSION_EXPORT int SetAppKey(UINT index, const WCHAR* text) {  // 0
  QXDevice* device = Device();
  return device ? device->SetAppKey(index, text) : 0;
}

QX_EXTENSION_EXPORT int SetAppKeyCallback(AppKeyCallback callback, void* data) {  // 0
  QXDevice* device = Device();
  return device ? device->SetAppKeyCallback(callback, data) : 0;
}

QX_EXTENSION_EXPORT int RebootDevice(int kind) {  // 0
  QXDevice* device = Device();
  return device ? device->RebootDevice(kind) : 0;
}

QX_EXTENSION_EXPORT int SuspendDevice(int ignored, int force) {  // 0
  QXDevice* device = Device();
  return device ? device->SuspendDevice(ignored, force) : 0;
}

QX_EXTENSION_EXPORT int GetBatteryType() {  // 0
  QXDevice* device = Device();
  return device ? device->GetBatteryType() : 0;
}

QX_EXTENSION_EXPORT int GetPowerState() {  // 0
  QXDevice* device = Device();
  return device ? device->GetPowerState() : 0;
}

// 255 lies outside 0 to 100, so it can't be mistaken for a real percentage.
QX_EXTENSION_EXPORT int GetPowerStatePercent() {  // 255
  QXDevice* device = Device();
  return device ? device->GetPowerStatePercent() : 255;
}

QX_EXTENSION_EXPORT int SaveDefaultPowerTimeouts() {  // 0
  QXDevice* device = Device();
  return device ? device->SaveDefaultPowerTimeouts() : 0;
}

QX_EXTENSION_EXPORT int RestoreDefaultPowerTimeouts() {  // 0
  QXDevice* device = Device();
  return device ? device->RestoreDefaultPowerTimeouts() : 0;
}

QX_EXTENSION_EXPORT int SetPowerACTimeout(DWORD seconds) {  // 0
  QXDevice* device = Device();
  return device ? device->SetPowerACTimeout(seconds) : 0;
}

QX_EXTENSION_EXPORT int SetPowerBatteryTimeout(DWORD seconds) {  // 0
  QXDevice* device = Device();
  return device ? device->SetPowerBatteryTimeout(seconds) : 0;
}

QX_EXTENSION_EXPORT int GetPowerACTimeout() {  // 0
  QXDevice* device = Device();
  return device ? device->GetPowerACTimeout() : 0;
}

QX_EXTENSION_EXPORT int GetPowerBatteryTimeout() {  // 0
  QXDevice* device = Device();
  return device ? device->GetPowerBatteryTimeout() : 0;
}

QX_EXTENSION_EXPORT void PreventSuspend(int flag) {
  if (QXDevice* device = Device()) device->PreventSuspend(flag);
}

// Answers 1 without a device, so a missing device does not stop the check. With one, the base
// class refuses only a null port.
QX_EXTENSION_EXPORT int CanCheckComport(const WCHAR* port) {  // 1
  QXDevice* device = Device();
  return device ? device->CanCheckComport(port) : 1;
}

// Needs no device. The path must name something that exists as written, since it is checked before
// the shell could search for it.
QX_EXTENSION_EXPORT int RunProgram(const WCHAR* path, const WCHAR* arguments) {
  if (!path || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return 0;
  const std::u16string program(path);
  const size_t cut = program.find_last_of(u"\\/");
  // The program starts in its own folder: \Windows\app.exe gives \Windows. A name without a
  // separator, or with its only one at the front such as \app.exe, gives an empty folder.
  std::u16string folder = cut == std::u16string::npos || cut == 0 ? std::u16string() : program.substr(0, cut);
  if (folder.size() > MAX_PATH) folder.resize(MAX_PATH);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Makes ShellExecuteExW return a process handle that belongs to this function, hence the
  // CloseHandle below.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"Open";
  info.lpFile = path;
  info.lpParameters = arguments && *arguments ? arguments : nullptr;
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return 0;
  // The process runs on; its handle is not needed here.
  if (info.hProcess) CloseHandle(info.hProcess);
  // Says that the program was started, not that it has finished or succeeded.
  return 1;
}

// Every export the client calls has the type it binds it by.
QX_EXPORT_TYPE(Initialize, DeviceInitializeFunction);
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(GetAboutPropSheet, GetAboutPropSheetFunction);
QX_EXPORT_TYPE(GetDeviceType, DeviceTextFunction);
QX_EXPORT_TYPE(GetKeyboardLayoutId, DeviceTextFunction);
QX_EXPORT_TYPE(GenerateToneAlt, GenerateToneAltFunction);
// The exports without parameters that return int share this type, so changing one of their
// signatures means giving it a type of its own.
QX_EXPORT_TYPE(GetDeviceKeyCount, DeviceIntFunction);
QX_EXPORT_TYPE(ShowTaskbar, ShowTaskbarFunction);
QX_EXPORT_TYPE(IsTaskbarHidden, DeviceIntFunction);
QX_EXPORT_TYPE(IsTaskbarRestricted, DeviceIntFunction);
QX_EXPORT_TYPE(RegisterWithTaskbarService, RegisterWithTaskbarServiceFunction);
QX_EXPORT_TYPE(TaskbarNotifyIcon, TaskbarNotifyIconFunction);
QX_EXPORT_TYPE(RebootDevice, RebootDeviceFunction);
QX_EXPORT_TYPE(SuspendDevice, SuspendDeviceFunction);
QX_EXPORT_TYPE(GetBatteryType, DeviceIntFunction);
QX_EXPORT_TYPE(GetPowerState, DeviceIntFunction);
QX_EXPORT_TYPE(GetPowerStatePercent, DeviceIntFunction);
QX_EXPORT_TYPE(SaveDefaultPowerTimeouts, DeviceIntFunction);
QX_EXPORT_TYPE(RestoreDefaultPowerTimeouts, DeviceIntFunction);
QX_EXPORT_TYPE(SetPowerACTimeout, DeviceSecondsFunction);
QX_EXPORT_TYPE(SetPowerBatteryTimeout, DeviceSecondsFunction);

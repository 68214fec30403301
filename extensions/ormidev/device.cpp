// The generic device object: power through the core library, time-outs in
// the registry, the shell taskbar and the maker's taskbar service.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "extensions/ormidev/ormidev.h"
#include "extensions/ormidev/taskbar.h"
#include "platform/devices/power.h"
#include "platform/devices/system_power.h"
#include "platform/loader/version.h"
#include "platform/window/shell_fullscreen.h"

namespace ormidev {

namespace {

// Carries out power, time-out, taskbar and restart requests on a device without a library of its
// own. The constructor binds optional functions by name, and the methods test those pointers
// before use. A taskbar change takes one of three ways: the service for registered windows,
// SHFullScreen for the Tray window, or subclassing the shell's taskbar. The queries must follow
// the way the change took, which the registration count, the full-screen flag and the last mode
// tell them. Time-outs are written to the registry first and announced afterwards, so that
// listeners read the new values.
constexpr const WCHAR* kPowerKey = u"SYSTEM\\CurrentControlSet\\Control\\Power";
constexpr const WCHAR* kTimeoutsKey = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
constexpr const WCHAR* kSabliroxKey = u"SOFTWARE\\Quorvane\\Sablirox";
constexpr const WCHAR* kRaiKey = u"Software\\Microsoft\\Shell\\Rai";
constexpr const WCHAR* kReloadEvent = u"PowerManager/ReloadActivityTimeouts";
constexpr DWORD kSettingChange = WM_SETTINGCHANGE;

// No library and no such export both end as null, so one test before the call covers both.
template <class F>
void Bind(HMODULE library, const char* name, F& function) {
  function = library ? reinterpret_cast<F>(GetProcAddress(library, name)) : nullptr;
}

// A failed query gives 0, which the callers treat as older than version 5.
int Major_version() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExW(&version) ? static_cast<int>(version.dwMajorVersion) : 0;
}

// Tells the window system and the power manager that the time-outs changed.
void Reload_power_settings() {
  // The export is looked up at run time, so a system without it just skips this notice.
  if (HMODULE core = LoadLibraryW(u"coredll.dll")) {
    if (auto notify = reinterpret_cast<void (*)(DWORD)>(GetProcAddress(core, "NotifyWinUserSystem"))) notify(3);
    FreeLibrary(core);
  }
  // CreateEventW opens the event if another process already has one of that name, so SetEvent
  // reaches whoever waits on it. With no such process the event is created and dropped again.
  if (HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kReloadEvent)) {
    SetEvent(event);
    CloseHandle(event);
  }
}

// The Tray window is looked for last, and it alone sets isTray, which opens the SHFullScreen way
// in ShowTaskbar.
HWND Find_shell_taskbar(bool& isTray) {
  isTray = false;
  if (HWND window = FindWindowW(u"AppCenterTaskBar", nullptr)) return window;
  if (HWND window = FindWindowW(u"HHTaskBar", nullptr)) return window;
  if (HWND window = FindWindowW(u"Tray", u"Tray")) {
    isTray = true;
    return window;
  }
  return nullptr;
}

}  // namespace

// The caller's value changes only on success, so it can hold a default beforehand. Type and size
// must both match; a string under that name counts as unreadable.
bool Read_dword(HKEY root, const WCHAR* key, const WCHAR* name, DWORD& value) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  DWORD read = 0, type = 0, size = sizeof read;
  const bool ok = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD && size == sizeof read;
  RegCloseKey(opened);
  if (ok) value = read;
  return ok;
}

bool Read_string(HKEY root, const WCHAR* key, const WCHAR* name, std::u16string& value, DWORD maxBytes) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  // The extra zero character ends the text even when the stored string has no terminator. A value
  // longer than maxBytes makes the query fail and counts as unreadable.
  std::u16string buffer(maxBytes / 2 + 1, u'\0');
  DWORD type = 0, size = maxBytes;
  const bool ok = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_SZ;
  RegCloseKey(opened);
  if (!ok) return false;
  buffer.resize(size / 2 < buffer.size() ? size / 2 : buffer.size());
  value = buffer.c_str();  // up to the terminator
  return true;
}

// Creates the key if it isn't there, unlike the two readers, which fail.
bool Write_dword(HKEY root, const WCHAR* key, const WCHAR* name, DWORD value) {
  HKEY opened = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &opened, &disposition) != ERROR_SUCCESS)
    return false;
  const bool ok =
      RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return ok;
}

QXDevice::QXDevice() {
  InitializeCriticalSection(&lock_);
  core_library_ = LoadLibraryW(u"coredll.dll");
  Bind(core_library_, "GetSystemPowerStatusEx", status_ex_);
  Bind(core_library_, "GetSystemPowerStatusEx2", status_ex2_);
  Bind(core_library_, "SetSystemPowerState", set_power_state_);
  // The service is optional. Without its library none of its functions are bound and taskbar
  // requests take the other two ways.
  service_library_ = LoadLibraryW(u"\\Windows\\QXTBApi.dll");
  if (!service_library_) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kLogMask, "Failed to load QXTBApi.dll - error %d", static_cast<int>(GetLastError()));
  } else {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "QXDevice: TaskBar Service Detected.");
    auto bind = [this](const char* name, auto& function) {
      Bind(service_library_, name, function);
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, kLogMask, "QXTBAPI.dll %s = %#x", name,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(function)));
    };
    bind("QXRegisterStartupApp", QXRegisterStartupApp_);
    bind("QXUnregisterStartupApp", QXUnregisterStartupApp_);
    bind("QXRegisterWindow", QXRegisterWindow_);
    bind("QXUnregisterWindow", QXUnregisterWindow_);
    bind("QXGetTaskbarSettings", QXGetTaskbarSettings_);
    bind("QXSetTaskbarSettings", QXSetTaskbarSettings_);
    bind("QXRefresh", QXRefresh_);
    bind("QXNotifyIcon", QXNotifyIcon_);
  }
  // Reads the shell's own value before ShowTaskbar can write 0 over it; mode 0 writes this one
  // back. If the read fails, shell_timeout_ keeps what it had.
  Read_dword(HKEY_LOCAL_MACHINE, kRaiKey, u"SessionTimeout", shell_timeout_);
}

QXDevice::~QXDevice() {
  delete taskbar_window_;
  taskbar_window_ = nullptr;
  if (core_library_) FreeLibrary(core_library_);
  // The windows have to be unregistered while the service library is still loaded, because the
  // function lies inside it.
  if (QXUnregisterWindow_)
    for (HWND window : registered_windows_)
      if (window) QXUnregisterWindow_(window);
  if (service_library_) FreeLibrary(service_library_);
  DeleteCriticalSection(&lock_);
}

// A taskbar object that already exists gets its logo from the new module at once; one made later
// gets it in ShowTaskbar.
void QXDevice::SetModule(HMODULE module) {
  module_ = module;
  if (taskbar_window_) taskbar_window_->LoadLogo(module_, 115);
}

// Made on first use and owned by the device until its destructor. The result is null when memory
// runs out, so each caller tests it.
QXTaskbarWnd* QXDevice::Taskbar() {
  if (!taskbar_window_) taskbar_window_ = new (std::nothrow) QXTaskbarWnd;
  return taskbar_window_;
}

// Reads the description and version from the module's own version resource, so SetModule should
// have run first. The record is cleared before anything can fail. A missing description is
// accepted, a missing version is not.
BOOL QXDevice::GetExtensionInfo(ExtensionInfo* info) {
  if (!info) return 0;
  *info = ExtensionInfo{};
  WCHAR path[MAX_PATH] = {};
  if (!GetModuleFileNameW(module_, path, MAX_PATH)) return 0;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (!size) return 0;
  // The size is in bytes and the buffer in two-byte characters; the extra one covers an odd size:
  // 101 bytes need 51 characters.
  std::u16string block(size / 2 + 1, u'\0');
  if (!GetFileVersionInfoW(path, handle, size, block.data())) return 0;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileDescription", &value, &length) && value) {
    const WCHAR* text = static_cast<const WCHAR*>(value);
    // The copy stops one short of the array, so the zero from clearing the record ends the text.
    size_t count = 0;
    while (count < length && count + 1 < std::size(info->description) && text[count]) ++count;
    std::copy(text, text + count, info->description);
  }
  if (!VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length) || !value) return 0;
  // "1, 0, 0, 1": the first two numbers.
  const WCHAR* text = static_cast<const WCHAR*>(value);
  const WCHAR* end = text + length;
  LONG numbers[2] = {};
  // Each pass skips blanks, reads digits and moves beyond the next comma. "2, 15, 0, 3" gives 2
  // and 15, while "7" gives 7 and 0. The scan also stops at end, so text without a terminator
  // isn't overrun.
  for (LONG& number : numbers) {
    while (text < end && *text == u' ') ++text;
    while (text < end && *text >= u'0' && *text <= u'9') number = number * 10 + (*text++ - u'0');
    while (text < end && *text && *text != u',') ++text;
    if (text < end && *text == u',') ++text;
  }
  info->majorVersion = numbers[0];
  info->minorVersion = numbers[1];
  return 1;
}

BOOL QXDevice::GetAboutPropSheet(ExtensionAboutPage* page) {
  // A null page only asks whether there is one.
  if (!page) return 1;
  *page = ExtensionAboutPage{};
  page->dwSize = sizeof *page;
  page->dwFlags = 0;
  page->hInstance = module_;
  // Template 109 must be in the module's resources and hold the text control that AboutDlgProc
  // writes to.
  page->pszTemplate = MAKEINTRESOURCEW(109);
  page->pfnDlgProc = AboutDlgProc;
  return 1;
}

int QXDevice::RebootDevice(int kind) {
  // Registry changes may still be waiting in memory, so they are written out before the restart.
  RegFlushKey(HKEY_LOCAL_MACHINE);
  // CAD.dll gets the first try. If it is missing, lacks the export or its function returns, the
  // HAL request below follows.
  if (HMODULE cad = LoadLibraryW(u"CAD.dll")) {
    if (kind == 3) {
      if (auto coldboot = reinterpret_cast<void (*)()>(GetProcAddress(cad, "Coldboot"))) coldboot();
    } else if (auto reboot = reinterpret_cast<void (*)(int)>(GetProcAddress(cad, "Reboot"))) {
      reboot(1);
    }
    FreeLibrary(cad);
  }
  // Must come before the control code, because nothing after a successful restart would run.
  if (kind == 3) SetCleanRebootFlag();
  KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
  return 1;
}

// SetSystemPowerState reports success as 0, which is turned into this interface's 1. The first
// argument plays no part here.
int QXDevice::SuspendDevice(int, int force) {
  if (!set_power_state_) return 0;
  return set_power_state_(nullptr, POWER_STATE_SUSPEND, force ? POWER_FORCE : 0) == 0 ? 1 : 0;
}

// A loaded library isn't enough: at least one window must be registered and both settings
// functions bound.
int QXDevice::CanUseTaskbarService() {
  return registered_count_ > 0 && QXGetTaskbarSettings_ && QXSetTaskbarSettings_ ? 1 : 0;
}

// Mode 0 gives the taskbar back to the user, 1 keeps it visible but restricted and 2 hides it. The
// service is tried first, then SHFullScreen, then the subclass. The first two return early and so
// never reach the session time-out at the end.
int QXDevice::ShowTaskbar(int mode) {
  // A hidden taskbar is first fully shown and only then restricted. The nested call can't recurse
  // again, since it passes mode 0.
  if (mode == 1 && !IsTaskbarVisible()) ShowTaskbar(0);
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "ShowTaskbar(%d)", mode);
  if (CanUseTaskbarService()) {
    // Slots can be empty, so each is tested. The service's answers aren't looked at; this way
    // reports 1 as soon as it is used.
    for (HWND window : registered_windows_) {
      if (!window) continue;
      TaskbarSettings settings{16, static_cast<DWORD>(mode), 1, 0};
      QXSetTaskbarSettings_(window, &settings);
    }
    return 1;
  }
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, kLogMask,
             "ShowTaskbar: Can't use the taskbar service - m_nNumTaskBarRegisteredWindows %d "
             "m_pQXGetTaskbarSettings %#x m_pQXSetTaskbarSettings %#x",
             registered_count_, static_cast<unsigned>(reinterpret_cast<uintptr_t>(QXGetTaskbarSettings_)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(QXSetTaskbarSettings_)));
  QXTaskbarWnd* taskbar = Taskbar();
  if (!taskbar) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kLogMask, "Failed to create taskbar window class.");
    return 0;
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "Created taskbar window class.");
  taskbar->LoadLogo(module_, 115);

  bool isTray = false;
  HWND window = Find_shell_taskbar(isTray);
  // main_window_ comes from RegisterWithTaskbarService, which keeps it even when the service is
  // missing, so that call has to come first for this way to be taken.
  if (isTray && main_window_) {
    // From here on the restricted and locked queries answer from last_mode_ unless the service
    // answers first. Nothing in these methods clears the flag again.
    use_shell_fullscreen_ = 1;
    last_mode_ = mode;
    SendMessageW(HWND_BROADCAST, kSettingChange, SPI_SETWORKAREA, 0);
    // A mode other than 0, 1 or 2 gives no flags and goes on to the code below.
    const DWORD flags = mode == 0 ? 0x15u : mode == 1 ? 0x20u : mode == 2 ? 0x2Au : 0u;
    if (flags) {
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, kLogMask, "hTaskbarWnd = 0x%x, m_bUseSHFullScreen = %d",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), use_shell_fullscreen_);
      return SHFullScreen(main_window_, flags) ? 1 : 0;
    }
  }
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, kLogMask, "hTaskbarWnd = 0x%x, m_bUseSHFullScreen = %d",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), use_shell_fullscreen_);
  if (window) {
    if (mode == 1 || mode == 2) {
      // The lock holds the test and the subclassing together, so two threads can't both take over
      // the window.
      EnterCriticalSection(&lock_);
      if (!taskbar->IsSubclassedByUs()) {
        const int subclassed = taskbar->SubclassWindow(window);
        if (Log_enabled(LOG_VERBOSE))
          Log_line(LOG_VERBOSE, kLogMask, "m_pTaskbarWnd->SubclassWindow returned %d", subclassed);
      }
      LeaveCriticalSection(&lock_);
      // Visibility is read before anything changes, so that the window is switched and the
      // broadcast sent only when the state really differs from the mode asked for.
      const bool visible = IsWindowVisible(window);
      taskbar->SetMode(mode);
      if (mode == 2 && visible) {
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "Post WM_SETTINGCHANGE(B1)");
        ShowWindow(window, SW_HIDE);
        SendMessageW(HWND_BROADCAST, kSettingChange, 0, 0);
      } else if (mode == 1 && !visible) {
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "Post WM_SETTINGCHANGE(B2)");
        ShowWindow(window, SW_SHOWNOACTIVATE);
        SendMessageW(HWND_BROADCAST, kSettingChange, 0, 0);
      }
    } else {
      // The lock stays held while the message waits up to 5000 ms for the taskbar's thread. Code
      // that runs there in answer to WM_APP must not wait for this lock, or the send would stall
      // until it times out.
      EnterCriticalSection(&lock_);
      if (taskbar->IsSubclassedByUs()) {
        // The give-back runs on the taskbar's own thread.
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(window, WM_APP, 0, 0, SMTO_NORMAL, 5000, &answer)) {
          if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "Unsubclassed the taskbar");
        } else if (Log_enabled(LOG_WARNING)) {
          Log_line(LOG_WARNING, kLogMask, "WM_APP_UNSUBCLASS send failed.");
        }
        // The repaint follows whether or not the message got through.
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
      }
      LeaveCriticalSection(&lock_);
      ShowWindow(window, SW_SHOWNOACTIVATE);
      if (isTray) SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      SendMessageW(HWND_BROADCAST, kSettingChange, 0, 0);
    }
  }
  // Modes other than 0 set the session time-out to 0, and mode 0 puts back the value read in the
  // constructor. This happens even when no taskbar window was found.
  Write_dword(HKEY_LOCAL_MACHINE, kRaiKey, u"SessionTimeout", mode == 0 ? shell_timeout_ : 0);
  taskbar->SetMode(mode);
  return 1;
}

// The first registered window the service answers for decides, and only mode 2 counts as hidden.
// Otherwise the shell's taskbar windows are asked.
int QXDevice::IsTaskbarVisible() {
  if (registered_count_ > 0 && QXGetTaskbarSettings_) {
    for (HWND window : registered_windows_) {
      if (!window) continue;
      TaskbarSettings settings{16, 0, 0, 0};
      if (QXGetTaskbarSettings_(window, &settings)) return settings.mode != 2 ? 1 : 0;
    }
  }
  for (const WCHAR* name : {u"HHTaskBar", u"AppCenterTaskBar"}) {
    HWND window = FindWindowW(name, nullptr);
    if (window && IsWindowVisible(window)) return 1;
  }
  if (use_shell_fullscreen_) {
    HWND tray = FindWindowW(u"Tray", nullptr);
    // The Tray can be covered and still count as a visible window, so the test is whether it is
    // what lies at point (1, 1) of the screen.
    return tray && WindowFromPoint(POINT{1, 1}) == tray ? 1 : 0;
  }
  return 0;
}

// True for mode 1 alone, while IsTaskbarLocked is true for both 1 and 2: a hidden taskbar is
// locked but not restricted. The order of sources is the same in both: service, full-screen state,
// then the subclass. The last step may create the taskbar object.
int QXDevice::IsTaskbarRestricted() {
  if (registered_count_ > 0 && QXGetTaskbarSettings_) {
    for (HWND window : registered_windows_) {
      if (!window) continue;
      TaskbarSettings settings{16, 0, 0, 0};
      if (QXGetTaskbarSettings_(window, &settings)) return settings.mode == 1 ? 1 : 0;
    }
  }
  if (use_shell_fullscreen_) return last_mode_ == 1 ? 1 : 0;
  QXTaskbarWnd* taskbar = Taskbar();
  return taskbar ? taskbar->IsTaskbarSubclassed() : 0;
}

int QXDevice::IsTaskbarLocked() {
  if (registered_count_ > 0 && QXGetTaskbarSettings_) {
    for (HWND window : registered_windows_) {
      if (!window) continue;
      TaskbarSettings settings{16, 0, 0, 0};
      if (QXGetTaskbarSettings_(window, &settings)) return settings.mode != 0 ? 1 : 0;
    }
  }
  if (use_shell_fullscreen_) return last_mode_ != 0 ? 1 : 0;
  QXTaskbarWnd* taskbar = Taskbar();
  return taskbar && taskbar->IsSubclassedByUs() ? 1 : 0;
}

int QXDevice::RegisterWithTaskbarService(HWND window) {
  if (!window) return 0;
  // Kept before the service is checked, because the SHFullScreen way in ShowTaskbar needs this
  // window even if registration fails.
  main_window_ = window;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, kLogMask, "RegisterWithTaskbarService: hwndMain = %#x",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
  if (!QXRegisterWindow_ || !QXUnregisterWindow_ || !QXGetTaskbarSettings_ || !QXSetTaskbarSettings_) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kLogMask, "Can't register with taskbar service - no entry points found.");
    return 0;
  }
  // Registering a window twice would fill two slots and raise the count twice.
  for (HWND registered : registered_windows_) {
    if (registered == window) {
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "Already registered with taskbar service.");
      return 1;
    }
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "Not yet registered with taskbar service.");
  // With every slot taken, the last one is given up: its window is unregistered, the slot emptied
  // and the count lowered, so the loop below finds room there. Windows in the earlier slots keep
  // their places.
  if (registered_count_ >= kMaxRegisteredWindows) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kLogMask,
               "WARNING: No space to register - m_nNumTaskBarRegisteredWindows %d >= MAX_REG_WINDOWS %d",
               registered_count_, kMaxRegisteredWindows);
    QXUnregisterWindow_(registered_windows_[kMaxRegisteredWindows - 1]);
    registered_windows_[kMaxRegisteredWindows - 1] = nullptr;
    registered_count_ = kMaxRegisteredWindows - 1;
  }
  for (int i = 0; i < kMaxRegisteredWindows; ++i) {
    if (registered_windows_[i]) continue;
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "Registering at index %d...", i);
    // Slot and count change only after the service has accepted the window, so a refusal leaves
    // both in step.
    if (!QXRegisterWindow_(window)) {
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "m_pQXRegisterWindow FAILED - return FALSE");
      return 0;
    }
    registered_windows_[i] = window;
    ++registered_count_;
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kLogMask,
               "Successfully registered with taskbar service.  m_nNumTaskBarRegisteredWindows now %d",
               registered_count_);
    return 1;
  }
  return 0;
}

// Nothing is sent while the taskbar is hidden. The service's function goes first when bound, and
// its answer is final. The shell is used only if the caller allows it and the taskbar isn't
// restricted; record must then be a NOTIFYICONDATAW.
int QXDevice::TaskbarNotifyIcon(DWORD message, void* record, int useSystem) {
  if (!IsTaskbarVisible()) return 0;
  if (QXNotifyIcon_) return QXNotifyIcon_(message, record, useSystem);
  if (!IsTaskbarRestricted() && useSystem)
    return Shell_NotifyIconW(message, static_cast<NOTIFYICONDATAW*>(record)) ? 1 : 0;
  return 0;
}

// Like the two app key setters below, this creates the taskbar object if needed, so it can be
// called before the first ShowTaskbar.
int QXDevice::SetQuorvaneCallback(QuorvaneCallback callback, void* data) {
  QXTaskbarWnd* taskbar = Taskbar();
  return taskbar ? taskbar->SetQuorvaneCallback(callback, data) : 0;
}

int QXDevice::SetAppKey(UINT index, const WCHAR* text) {
  QXTaskbarWnd* taskbar = Taskbar();
  return taskbar ? taskbar->SetAppKey(index, text) : 0;
}

int QXDevice::SetAppKeyCallback(AppKeyCallback callback, void* data) {
  QXTaskbarWnd* taskbar = Taskbar();
  return taskbar ? taskbar->SetAppKeyCallback(callback, data) : 0;
}

// Counts the keys 40C1 to 40CF up to the first gap: with 40C1, 40C2 and 40C4 the answer is 2. A
// count above zero is kept for the life of the process and shared by all device objects; zero is
// looked up again on the next call.
UINT QXDevice::GetAppKeyCount() {
  static UINT count = 0;
  if (count != 0) return count;
  for (UINT n = 1; n <= 15; ++n) {
    WCHAR key[64];
    StringCchPrintfW(key, 64, u"Software\\Microsoft\\Shell\\Keys\\40C%.1x", n);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) break;
    RegCloseKey(opened);
    count = n;
  }
  return count;
}

// Takes the digits right after the last backslash: a value ending in "\52_A" gives 52. The answer
// is -1 without the value, a backslash or a digit there.
int QXDevice::GetDeviceKeyCount() {
  std::u16string table;
  if (!Read_string(HKEY_LOCAL_MACHINE, u"Hardware\\DeviceMap\\Keybd", u"ScanCodeTable", table)) return -1;
  const size_t slash = table.rfind(u'\\');
  if (slash == std::u16string::npos) return -1;
  int count = 0;
  bool digits = false;
  // The limit on count prevents overflow: from at most 99999999 one more digit gives at most
  // 999999999, which fits an int.
  for (size_t i = slash + 1; i < table.size() && table[i] >= u'0' && table[i] <= u'9' && count < 100000000; ++i) {
    count = count * 10 + (table[i] - u'0');
    digits = true;
  }
  return digits ? count : -1;
}

int QXDevice::GetBatteryType() {
  if (!status_ex2_) return 0;
  SYSTEM_POWER_STATUS_EX2 status{};
  // The function returns the number of bytes it filled in, so anything but the full record is a
  // failure. A chemistry outside 1 to 6 becomes 0, which keeps the answer inside the About page's
  // name table.
  if (status_ex2_(&status, sizeof status, TRUE) != sizeof status) return 0;
  return status.BatteryChemistry >= 1 && status.BatteryChemistry <= 6 ? status.BatteryChemistry : 0;
}

int QXDevice::GetPowerState() {
  if (!status_ex_) return 0;
  SYSTEM_POWER_STATUS_EX status{};
  if (!status_ex_(&status, TRUE)) return 0;
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, kLogMask, "GetSystemPowerStatusEx Results:");
    Log_line(LOG_VERBOSE, kLogMask, "  ACLineStatus:  %u", status.ACLineStatus);
    Log_line(LOG_VERBOSE, kLogMask, "  BatteryFlag:  %u", status.BatteryFlag);
    Log_line(LOG_VERBOSE, kLogMask, "  BatteryLifePercent:  %u", status.BatteryLifePercent);
    Log_line(LOG_VERBOSE, kLogMask, "  BatteryLifeTime:  %u", status.BatteryLifeTime);
    Log_line(LOG_VERBOSE, kLogMask, "  BatteryFullLifeTime:  %u", status.BatteryFullLifeTime);
    Log_line(LOG_VERBOSE, kLogMask, "  BackupBatteryFlag:  %u", status.BackupBatteryFlag);
    Log_line(LOG_VERBOSE, kLogMask, "  BackupBatteryLifePercent:  %u", status.BackupBatteryLifePercent);
    Log_line(LOG_VERBOSE, kLogMask, "  BackupBatteryLifeTime:  %u", status.BackupBatteryLifeTime);
    Log_line(LOG_VERBOSE, kLogMask, "  BackupBatteryFullLifeTime:  %u", status.BackupBatteryFullLifeTime);
  }
  // AC power wins over any battery flag.
  if (status.ACLineStatus == 1) return 1;
  // The flag must match exactly: 2 gives 3, but a combination such as 9 gives 0. A main battery
  // that maps to 0 hands the question to the backup battery.
  auto level = [](BYTE flag) {
    switch (flag) {
      case 1: return 2;
      case 2: return 3;
      case 4: return 4;
      case 8: return 1;
      default: return 0;
    }
  };
  const int main = level(status.BatteryFlag);
  return main ? main : level(status.BackupBatteryFlag);
}

int QXDevice::GetPowerStatePercent() {
  if (!status_ex_) return 255;
  SYSTEM_POWER_STATUS_EX status{};
  // FALSE accepts the driver's cached values, where GetPowerState asks for fresh ones. 255 stands
  // for a failed call and is also the system's own mark for an unknown charge.
  if (!status_ex_(&status, FALSE)) return 255;
  return status.BatteryLifePercent;
}

// From version 5 on the registry value isn't read and the answer is 0. Before that, a missing
// value also means not disabled.
int QXDevice::IsGwesPowerOffDisabled() {
  if (Major_version() >= 5) return 0;
  DWORD value = 0;
  return Read_dword(HKEY_LOCAL_MACHINE, kPowerKey, u"DisableGwesPowerOff", value) && value ? 1 : 0;
}

int QXDevice::SetGwesPowerOffDisabled(int disabled) {
  const int wanted = disabled ? 1 : 0;
  // Comes before the version test, so on version 5 asking for "not disabled" succeeds with nothing
  // written, while asking for "disabled" fails.
  if (IsGwesPowerOffDisabled() == wanted) return 1;
  if (Major_version() >= 5) return 0;
  if (!Write_dword(HKEY_LOCAL_MACHINE, kPowerKey, u"DisableGwesPowerOff", static_cast<DWORD>(wanted))) return 0;
  Reload_power_settings();
  return 1;
}

// The Timeouts key is asked first and the older Power value second. With neither the answer is 0,
// no time-out.
int QXDevice::GetPowerACTimeout() {
  DWORD value = 0;
  if (Read_dword(HKEY_LOCAL_MACHINE, kTimeoutsKey, u"ACSuspendTimeout", value)) return static_cast<int>(value);
  if (Read_dword(HKEY_LOCAL_MACHINE, kPowerKey, u"ExtPowerOff", value)) return static_cast<int>(value);
  return 0;
}

int QXDevice::GetPowerBatteryTimeout() {
  DWORD value = 0;
  if (Read_dword(HKEY_LOCAL_MACHINE, kTimeoutsKey, u"BattSuspendTimeout", value)) return static_cast<int>(value);
  if (Read_dword(HKEY_LOCAL_MACHINE, kPowerKey, u"BattPowerOff", value)) return static_cast<int>(value);
  // With no stored value the battery default is three minutes, not "none" as for AC power.
  return 180;
}

int QXDevice::SetTimeout(bool external, DWORD seconds) {
  // The value 1 is not a time but a request for the default, so SaveDefaultPowerTimeouts must have
  // filled the saved fields before. If power-off was disabled then, the default is 0.
  if (seconds == 1) seconds = saved_gwes_off_ ? 0 : (external ? saved_ac_timeout_ : saved_battery_timeout_);
  const DWORD current = static_cast<DWORD>(external ? GetPowerACTimeout() : GetPowerBatteryTimeout());
  const int disabled = IsGwesPowerOffDisabled();
  // Zero means no suspend, which already holds if power-off is disabled or the stored time is 0.
  // Leaving early here and on the next test spares a needless write and broadcast.
  if (seconds == 0 && (disabled || current == 0)) return 1;
  if (seconds != 0 && !disabled && current == seconds) return 1;
  // A real time-out can't take effect while power-off is disabled, so that switch is cleared
  // first.
  if (seconds != 0) SetGwesPowerOffDisabled(0);
  const bool first = Write_dword(HKEY_LOCAL_MACHINE, kPowerKey, external ? u"ExtPowerOff" : u"BattPowerOff", seconds);
  const bool second = Write_dword(HKEY_LOCAL_MACHINE, kTimeoutsKey,
                                  external ? u"ACSuspendTimeout" : u"BattSuspendTimeout", seconds);
  // The call fails only when neither key could be written; one is enough to go on and announce the
  // change.
  if (!first && !second) return 0;
  SystemParametersInfoW(external ? SPI_SETEXTERNALIDLETIMEOUT : SPI_SETBATTERYIDLETIMEOUT, seconds, nullptr,
                        SPIF_SENDCHANGE);
  Reload_power_settings();
  return 1;
}

int QXDevice::SetPowerACTimeout(DWORD seconds) { return SetTimeout(true, seconds); }
int QXDevice::SetPowerBatteryTimeout(DWORD seconds) { return SetTimeout(false, seconds); }

int QXDevice::SaveDefaultPowerTimeouts() {
  // The current settings are taken first, so the saved fields are filled even if the key below
  // can't be opened. The method returns 1 in that case too.
  saved_gwes_off_ = static_cast<DWORD>(IsGwesPowerOffDisabled());
  saved_ac_timeout_ = static_cast<DWORD>(GetPowerACTimeout());
  saved_battery_timeout_ = static_cast<DWORD>(GetPowerBatteryTimeout());
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSabliroxKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
      ERROR_SUCCESS)
    return 1;
  bool any = false;
  // Stored values win over the current ones. They were left by a run that didn't restore them, so
  // what is current now may be that run's changes and not the user's defaults. A value that is
  // absent leaves its field as read above.
  auto read = [&](const WCHAR* name, DWORD& field) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value) {
      field = value;
      any = true;
    }
  };
  read(u"PowerManagerOff", saved_gwes_off_);
  read(u"ExtPowerOff", saved_ac_timeout_);
  read(u"BattPowerOff", saved_battery_timeout_);
  // Only a key with none of the three gets the current settings; otherwise an earlier record would
  // be overwritten. PowerManagerOff is written only when set, since its absence already means 0.
  if (!any) {
    auto write = [&](const WCHAR* name, DWORD value) {
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    if (saved_gwes_off_) write(u"PowerManagerOff", saved_gwes_off_);
    write(u"ExtPowerOff", saved_ac_timeout_);
    write(u"BattPowerOff", saved_battery_timeout_);
  }
  RegCloseKey(key);
  return 1;
}

// The time-outs go back first, because setting a non-zero one clears the disabled state; that
// state is therefore restored last.
int QXDevice::RestoreDefaultPowerTimeouts() {
  SetPowerACTimeout(saved_ac_timeout_);
  SetPowerBatteryTimeout(saved_battery_timeout_);
  if (saved_gwes_off_) SetGwesPowerOffDisabled(1);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSabliroxKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    // With the stored values gone, the next SaveDefaultPowerTimeouts takes the settings it finds
    // as the defaults.
    RegDeleteValueW(key, u"PowerManagerOff");
    RegDeleteValueW(key, u"ExtPowerOff");
    RegDeleteValueW(key, u"BattPowerOff");
    RegCloseKey(key);
  }
  return 1;
}

// Flag 0 starts the count and flag 1 must then be sent again and again; other values do nothing.
// The idle timer is reset only when enough time has built up, not on each call.
void QXDevice::PreventSuspend(int flag) {
  if (flag == 0) {
    elapsed_ = 0;
    // These 45 seconds hold when no battery time-out can be read. A stored 180 seconds gives 180 x
    // 750 = 135000 ms; a stored 0 gives 0, so each call resets the timer.
    interval_ = 45000;
    last_tick_ = GetTickCount();
    DWORD battery = 0;
    // Three quarters of the battery time-out; a huge one must not wrap.
    if (Read_dword(HKEY_LOCAL_MACHINE, kPowerKey, u"BattPowerOff", battery))
      interval_ = static_cast<DWORD>(std::min<uint64_t>(uint64_t{battery} * 750, 0xFFFFFFFFu));
  } else if (flag == 1) {
    const DWORD now = GetTickCount();
    // The test comes before the addition, so the reset falls one call after the interval is
    // reached. With 135000 ms and a call every 20 seconds, the seventh brings the sum to 140000
    // and the eighth resets, at 160 seconds. Callers must come often enough for that to fall
    // inside the time-out.
    if (elapsed_ >= interval_) {
      SystemIdleTimerReset();
      elapsed_ = 0;
    } else {
      // The unsigned difference stays right when the tick count wraps around to 0.
      elapsed_ += now - last_tick_;
    }
    last_tick_ = now;
  }
}

}  // namespace ormidev

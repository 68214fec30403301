/*
 * Starts the client and takes it down again, across two threads. WinMain, on the first thread,
 * tries for the instance lock, opens the log and creates a second thread, then pumps window
 * messages until shutdown begins or that thread ends. The second thread runs Application_main,
 * which loads the resources, prepares the globals, creates the CSablirox object and stays in its
 * Run until the client leaves, then sets the shutdown flag and releases what it built in Teardown.
 * The window procedures reach the app object through the window's user data.
 */
#include "client/shell/startup.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "client/net/network_log.h"
#include "client/net/socket_layer.h"
#include "client/shell/app.h"
#include "client/shell/config_sync.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/shell/static_objects.h"

namespace {

constexpr SIZE_T kMainThreadStack = 0x100000;
constexpr DWORD kPumpWaitMs = 1000;
constexpr DWORD kMainThreadEndWaitMs = 30000;
constexpr DWORD kWakeOnAnyMessage = 0x7F;
constexpr const char16_t* kResourceModuleName = u"VUDidaduv.sbx";
constexpr BYTE kCanaryByte = 0xA5;

std::atomic<bool> g_mainThreadForced{false};

constexpr const char16_t* kInstanceLockName = u"Sablirox Instance";
// Guards the handle and the owner below; it is not held while waiting for the system mutex, so
// Holds_instance_lock can answer meanwhile.
std::mutex g_instanceLockGuard;
HANDLE g_hInstanceLock = nullptr;
DWORD g_dwInstanceLockOwner = 0;  // the thread that holds it, 0 none

// A module that is there but whose resources cannot be read (truncated or
// malformed) counts as missing.
HMODULE OpenResourceModule(const WCHAR* path) {
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module && !qx::resource::IsResourceModule(module)) {
    Log_line(LOG_WARNING, LOGMOD_SHELL, "Unreadable resource module: %ls", path);
    FreeLibrary(module);
    module = nullptr;
  }
  return module;
}

// Beside the program first, else in the install folder the registry names
// (or the program's own folder when that is gone).
HMODULE LoadResourceModule() {
  HMODULE module = OpenResourceModule(kResourceModuleName);
  if (module) return module;
  WCHAR* folder = nullptr;
  // The folder text is on the heap and belongs to this function, so it is freed before
  // Find_install_folder fills the pointer anew.
  Read_registry_string(nullptr, u"InstallDir", &folder);
  if (!folder || GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
    std::free(folder);
    folder = nullptr;
    Find_install_folder(&folder);
  }
  if (folder) {
    const std::u16string path = std::u16string(folder) + u"\\" + kResourceModuleName;
    module = OpenResourceModule(path.c_str());
    std::free(folder);
  }
  return module;
}

void Teardown() {
  if (g_pApp) {
    // The pointer stays set while the object's own Teardown and destructor run, and the network,
    // folder names and resource module are released only after them.
    g_pApp->Teardown();
    delete g_pApp;
  }
  g_pApp = nullptr;
  g_pExtensionManager = nullptr;
  g_ExtensionManager.DestroyExtensions();
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "WSACleanup()");
  Winsock_cleanup();
  Free_folder_names();
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "FreeGlobalValues()");
  FreeGlobalValues();
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "FreeLibrary(g_hResInstance)");
  if (g_hResInstance && g_hResInstance != g_hInstance) FreeLibrary(g_hResInstance);
  g_hResInstance = nullptr;
  Close_network_log(1);
}

}  // namespace

// A thread that already holds the lock gets true at once, without a second count on the mutex, so
// one release is enough; another thread of this process gets false at once. After a failed wait
// the handle is kept for the next try.
bool Take_instance_lock(DWORD milliseconds) {
  HANDLE lock;
  {
    std::lock_guard<std::mutex> hold(g_instanceLockGuard);
    if (g_dwInstanceLockOwner) return g_dwInstanceLockOwner == GetCurrentThreadId();
    if (!g_hInstanceLock) g_hInstanceLock = CreateMutexW(nullptr, FALSE, kInstanceLockName);
    lock = g_hInstanceLock;
  }
  // A lock that cannot be made is not held: another client may run.
  if (!lock) return false;
  const DWORD waited = WaitForSingleObject(lock, milliseconds);
  // An abandoned mutex, left by an owner thread that ended without releasing it, still passes to
  // the waiter, so it counts as taken.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
  std::lock_guard<std::mutex> hold(g_instanceLockGuard);
  g_dwInstanceLockOwner = GetCurrentThreadId();
  return true;
}

bool Holds_instance_lock() {
  std::lock_guard<std::mutex> hold(g_instanceLockGuard);
  return g_dwInstanceLockOwner != 0;
}

void Release_instance_lock() {
  std::lock_guard<std::mutex> hold(g_instanceLockGuard);
  // A Windows mutex can be released only by the thread that owns it, so a call from another thread
  // leaves the lock alone.
  if (!g_dwInstanceLockOwner || g_dwInstanceLockOwner != GetCurrentThreadId()) return;
  ReleaseMutex(g_hInstanceLock);
  CloseHandle(g_hInstanceLock);
  g_hInstanceLock = nullptr;
  g_dwInstanceLockOwner = 0;
}

// One allocation holds a canary, a zeroed block and a second canary, so a write just outside
// either end of the block changes a known byte.
HeapGuard::HeapGuard()
    : memory_(static_cast<BYTE*>(std::malloc(kBlockSize + 2 * kCanarySize))) {
  if (!memory_) return;
  std::memset(memory_, kCanaryByte, kCanarySize);
  std::memset(memory_ + kCanarySize, 0, kBlockSize);
  std::memset(memory_ + kCanarySize + kBlockSize, kCanaryByte, kCanarySize);
}

HeapGuard::~HeapGuard() { std::free(memory_); }

bool HeapGuard::Check() {
  if (!memory_) return true;
  BYTE* canaries[] = {memory_, memory_ + kCanarySize + kBlockSize};
  bool whole = true;
  for (BYTE* canary : canaries) {
    for (size_t i = 0; i < kCanarySize; ++i) whole = whole && canary[i] == kCanaryByte;
  }
  if (!whole) {
    // The entry keeps the wording and number the log has always shown for
    // this guard.
    Log_line(LOG_ASSERT, LOGMOD_MEMORY, g_logSettings.assertFormat,
             "*( pdwFakeAlloc - 1 ) == dwFakeAllocHeader", 799);
    for (BYTE* canary : canaries) std::memset(canary, kCanaryByte, kCanarySize);
  }
  return whole;
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  HeapGuard guard;
  g_hInstance = instance;
  g_hPrevInstance = previous;
  g_pszCommandLine = commandLine;
  g_nShowCommand = show;

  // A second client of the device hands over to the first: it must not
  // rotate the log the first one is writing.
  if (!Take_instance_lock(0)) Hold_log_file();
  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  Init_logging(qx::Narrow(program).c_str(), instance);

  const DWORD result = Run_main_thread();

  guard.Check();
  Shutdown_logging();
  // Comes after the log is shut down, so that a client that gets the lock next does not rotate a
  // log still in use.
  Release_instance_lock();
  return static_cast<int>(result);
}

DWORD Run_main_thread() { return Run_main_thread_with(Main_thread_proc); }

DWORD Run_main_thread_with(LPTHREAD_START_ROUTINE threadProc) {
  g_mainThreadForced = false;
  HANDLE thread = CreateThread(nullptr, kMainThreadStack, threadProc, nullptr,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    Tell_problem_box(nullptr, u"Telnet does not have enough memory to run.", u"Memory Error",
                     MB_OK | MB_ICONERROR);
    return 0;
  }

  bool threadEnded = false;
  bool waitFailed = false;
  while (!Is_shutting_down()) {
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &thread, kPumpWaitMs, kWakeOnAnyMessage, 0);
    if (woke == WAIT_OBJECT_0) {
      threadEnded = true;
      break;
    }
    if (woke == WAIT_FAILED) {
      waitFailed = true;
      break;
    }
    // A timeout only leads back to the shutdown test; index 1, one past the single handle, means
    // messages are waiting.
    if (woke != WAIT_OBJECT_0 + 1) continue;
    MSG message;
    // The queue is emptied each time, because the next wait, given no flags, wakes only for new
    // messages and not for ones already looked at.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The first thread never ends on WM_QUIT: the client shuts down
      // through its main window like every other road out.
      if (message.message == WM_QUIT) {
        if (HWND main = Get_main_window()) PostMessageW(main, WM_SABLIROX_TERMINATE, 0, 0);
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  DWORD exitCode = STILL_ACTIVE;
  if (!waitFailed) {
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Waiting for main thread to exit...");
    if (!threadEnded) WaitForSingleObject(thread, kMainThreadEndWaitMs);
    GetExitCodeThread(thread, &exitCode);
    // The wait above ends after 30 seconds at the latest. A thread ended by force runs none of its
    // remaining clean-up, so this is the last resort.
    if (exitCode == STILL_ACTIVE) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Forcing the main thread to exit...");
      g_mainThreadForced = true;
      TerminateThread(thread, 0);
    }
  }
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Main thread exited.");
  // Read again because termination gives the code 0 and because a failed wait skipped the first
  // read; a thread still active then is reported as 0.
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  return exitCode == STILL_ACTIVE ? 0 : exitCode;
}

bool Main_thread_was_forced() { return g_mainThreadForced; }

DWORD Main_thread_proc(LPVOID) { return Application_main(); }

DWORD Application_main() {
  Register_window_messages();
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Device type: %u (manuf: %u)(dev: %u)", g_dwDeviceType,
           g_dwDeviceType >> 16, g_dwDeviceType & 0xFFFF);

  g_hResInstance = LoadResourceModule();
  if (!g_hResInstance) {
    Tell_problem_box(nullptr, u"Missing Critical component-001", nullptr, MB_OK | MB_ICONERROR);
    return 0;
  }
  if (!Init_global_folders()) return 0;
  if (!Winsock_startup()) {
    Tell_problem_box(nullptr, u"Unable to initialize Winsock", u"Init Error", MB_OK);
    return 0;
  }
  if (!Init_runtime_globals()) return 0;
  Sync_config_files();

  g_pApp = new (std::nothrow)
      CSablirox(g_hInstance, g_hPrevInstance, g_pszCommandLine, g_nShowCommand);
  if (!g_pApp) {
    Tell_problem_box(nullptr, u"Out of memory!", u"Init Error", MB_OK);
    return 0;
  }
  g_pExtensionManager = &g_ExtensionManager;

  DWORD result = static_cast<DWORD>(g_pApp->Run());
  if (result == 0 && g_nExitCode != 0) result = static_cast<DWORD>(g_nExitCode);
  // Set before Teardown so that the first thread leaves its message loop and begins its limited
  // wait for this thread.
  Set_shutting_down();
  Teardown();
  Release_instance_lock();
  return result;
}

// Windows gives the same number to every program that registers the same text, so these texts are
// a contract with any program that uses them and must stay exact.
void Register_window_messages() {
  g_uMsgAgentShutdown = RegisterWindowMessageW(u"Oskerwind-Sablirox.exe");
  g_uMsgDisplayMessage = RegisterWindowMessageW(u"Sablirox.exe Display Message");
  g_uMsgScanData = RegisterWindowMessageW(u"Quorvane Telnet Scan Data");
  g_uMsgSupportClass = RegisterWindowMessageW(u"Quorvane Telnet CTelnetSupport class");
}

LRESULT Main_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // User data is null until the app object is stored in it, so messages sent during window
  // creation can arrive before that and go to the default handling.
  auto* app = reinterpret_cast<CSablirox*>(GetWindowLongPtrW(window, GWL_USERDATA));
  return app ? app->WndProc(window, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Terminal_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* app = reinterpret_cast<CSablirox*>(GetWindowLongPtrW(window, GWL_USERDATA));
  return app ? app->OnKeyMessage(window, message, wParam, lParam)
             : DefWindowProcW(window, message, wParam, lParam);
}

// Only forgets the values: no window, module or object is released here.
void Reset_startup_state() {
  g_hInstance = g_hPrevInstance = nullptr;
  g_pszCommandLine = nullptr;
  g_nShowCommand = 0;
  g_hResInstance = nullptr;
  g_pApp = nullptr;
  g_hMainWnd = nullptr;
  g_hTerminalWnd = nullptr;
  g_pExtensionManager = nullptr;
  g_dwDeviceType = kDeviceType;
  g_nBackgroundBrush = 4;
  g_uMsgAgentShutdown = g_uMsgDisplayMessage = g_uMsgScanData = g_uMsgSupportClass = 0;
  g_mainThreadForced = false;
}

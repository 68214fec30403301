// The client's process entry and thread frame: WinMain keeps the start-up
// arguments, starts logging and the main thread, and then only pumps the
// first thread's messages until the main thread ends. The main thread
// (Application_main) opens the resource module, resolves the folders,
// starts the socket layer and the configuration files, creates and runs the
// application object, and tears everything down in a fixed order.
//
// The globals the start-up sets for every layer live with the session
// runtime (runtime/startup_state.h, runtime/session.h).
#pragma once

#include "client/runtime/startup_state.h"
#include "platform/windows.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
// Starts the main thread and pumps the first thread until it ends; the
// main thread's exit code, 0 when it had to be ended by force.
DWORD Run_main_thread();
// The same frame around any thread procedure.
DWORD Run_main_thread_with(LPTHREAD_START_ROUTINE threadProc);
// True when the last run had to give up on its main thread, which may still
// be running: the process should then end without running its static
// destructors under it.
bool Main_thread_was_forced();
DWORD Main_thread_proc(LPVOID parameter);
DWORD Application_main();
void Register_window_messages();

// The lock only one client of a device holds while it runs; with it goes
// the right to rotate and write the log file. Taken within `milliseconds`
// (true also when this thread holds it already); released by the thread
// that took it.
bool Take_instance_lock(DWORD milliseconds);
bool Holds_instance_lock();
void Release_instance_lock();

LRESULT Main_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT Terminal_wnd_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A heap guard with a defined meaning: a block with canary bytes on both
// sides, checked when the process ends; a damaged canary writes the
// assertion entry of the log. Armed by WinMain.
class HeapGuard {
 public:
  static constexpr size_t kBlockSize = 100;
  static constexpr size_t kCanarySize = 16;

  HeapGuard();
  ~HeapGuard();
  HeapGuard(const HeapGuard&) = delete;
  HeapGuard& operator=(const HeapGuard&) = delete;

  BYTE* Block() { return memory_ ? memory_ + kCanarySize : nullptr; }
  // True when both canaries are whole; otherwise logs the assertion and
  // restores them.
  bool Check();

 private:
  BYTE* memory_;
};

// Test control: every global of this file back to its start value.
void Reset_startup_state();

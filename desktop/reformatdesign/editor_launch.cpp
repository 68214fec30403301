/*
 * Runs the script editor and turns its exit code into a script name. The launch notes the write
 * time of the scripts file, takes over the app's kept editor or creates a process, and waits
 * through the app. If the editor ends, the process handles are closed here; if the wait detaches,
 * the app keeps them.
 */
#include "desktop/reformatdesign/editor_launch.h"

#include <vector>

#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/main_frame.h"

namespace {

// False for an empty path or a file that can't be opened. Sharing for writing lets the open
// succeed while another process is writing the file.
bool Last_write_time(const std::u16string& path, FILETIME* time) {
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const BOOL got = GetFileTime(file, nullptr, nullptr, time);
  CloseHandle(file);
  return got != FALSE;
}

}  // namespace

std::string Script_at_editor_position(int position) {
  if (position < 0) return {};
  // The editor's own order, in which its code is a position.
  const std::vector<const QX_Macro*> sorted = Scripts_sorted_by_name(Client_scripts().scripts);
  if (static_cast<size_t>(position) >= sorted.size()) return {};
  const QX_Macro* script = sorted[static_cast<size_t>(position)];
  return script->name[0] ? std::string(script->name) : std::string("<Invalid Script>");
}

EditorLaunch Launch_script_editor(const CString& scriptName, HWND owner) {
  EditorLaunch launch;
  CGridmorphApp* app = Gridmorph_app();
  CString command;
  command.Format(u"\"%s\\QUILLET.EXE\" \"%s\" -ExitCode", Gridmorph_program_folder().c_str(), scriptName.GetString());
  FILETIME before{};
  const bool hadTime = Last_write_time(Client_scripts().scriptsPath, &before);
  // The new process inherits this folder, as CreateProcessW below gets no directory of its own.
  SetCurrentDirectoryW(Gridmorph_startup_folder().c_str());

  EditorProcess process;
  if (!app || !app->ActivateRunningEditor(&process)) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it gets a modifiable copy.
    std::u16string line(command.GetString());
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
      return launch;
    process.process = info.hProcess;
    process.thread = info.hThread;
    process.processId = info.dwProcessId;
    process.threadId = info.dwThreadId;
  }
  launch.started = true;
  const int ended = app ? app->WaitForEditor(CString(), command, &process, owner, true)
                        : (WaitForSingleObject(process.process, INFINITE), 1);
  if (ended) {
    DWORD code = 0;
    GetExitCodeProcess(process.process, &code);
    launch.ended = true;
    launch.exitCode = static_cast<int>(code);
    CloseHandle(process.process);
    CloseHandle(process.thread);
    // The app may still hold copies of the handles just closed; forgetting them keeps its
    // destructor from closing them again.
    if (app) app->ResetEditor();
  }
  FILETIME after{};
  // A time that can't be read before or after counts as a change. The reload comes before the exit
  // code is mapped, since the code is a position in the sorted list of the scripts now loaded.
  if (!hadTime || !Last_write_time(Client_scripts().scriptsPath, &after) || CompareFileTime(&before, &after) != 0) {
    CWaitCursor wait;
    Free_client_scripts();
    Sleep(200);
    Reload_client_scripts();
    launch.reloaded = true;
  }
  // -1 means nothing was chosen: the caller's choice stays.
  if (launch.ended) launch.chosen = Script_at_editor_position(launch.exitCode);
  return launch;
}

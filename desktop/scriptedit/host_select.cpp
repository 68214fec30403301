/*
 * Lets a person pick a host profile and starts the profile editor when there are none.
 * Select_host_profile makes the notice window, loads the list and then returns, asks or shows the
 * chooser. A started editor is waited for on a worker thread, whose callback posts a message to
 * the notice window; the window's procedure then reloads the list on the thread that made it. Only
 * the notice handle is shared between the two threads, under its lock.
 */
#include "desktop/scriptedit/host_select.h"

#include <cstdlib>
#include <mutex>

#include "desktop/scriptedit/host_list.h"

namespace {

std::u16string g_programFolder;
std::u16string g_configurationFolder;

// The window on the user-interface thread that hears of Yarrowby's end.
constexpr UINT kHostEditorClosed = WM_APP + 0x105;
// Written by the choosing thread and read by the worker, both under g_noticeLock.
HWND g_notice = nullptr;
std::mutex g_noticeLock;

LRESULT CALLBACK Notice_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kHostEditorClosed) return DefWindowProcW(window, message, wParam, lParam);
  // wParam is 1 when the editor ran and ended, 0 when it could not be started.
  if (!wParam) {
    MessageBoxW(nullptr, u"The Yarrowby configuration utility could not be launched.", u"Launch Failure",
                MB_OK | MB_ICONWARNING);
  } else {
    quillet::Free_host_profiles();
    quillet::Load_host_profiles();
  }
  return 0;
}

// Made on the thread that chooses hosts, which is the one that reads the
// host list, so the reload never overlaps a reader.
void Make_notice_window() {
  std::lock_guard<std::mutex> hold(g_noticeLock);
  // A window that still lives is used again, so there is one at a time.
  if (g_notice && IsWindow(g_notice)) return;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Notice_proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = u"QuilletHostNotice";
  RegisterClassW(&windowClass);
  g_notice = CreateWindowExW(0, u"QuilletHostNotice", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
}

// Allocated by Run_command_in_thread and freed by the thread. It holds its own copy of the command
// line, because the caller's string may be gone before the thread reads it.
struct CommandRequest {
  std::u16string commandLine;
  CommandCallback callback;
  LPARAM user;
};

DWORD WINAPI Command_thread(LPVOID parameter) {
  auto* request = static_cast<CommandRequest*>(parameter);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  int launched = 0;
  // CreateProcessW may write into the command line, so it gets the request's own buffer and not a
  // constant.
  if (CreateProcessW(nullptr, request->commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &info)) {
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    launched = 1;
  }
  // Runs on this worker thread in both outcomes, so the callback must not touch what belongs to
  // the user-interface thread.
  request->callback(request->user, launched);
  delete request;
  return 0;
}

void Centre(HWND dialog, HWND owner) {
  RECT box{}, around{};
  GetWindowRect(dialog, &box);
  if (!owner || !GetWindowRect(owner, &around)) {
    around = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  // An owner from 100 to 900 and a dialog 300 wide give a left edge of 100 + (800 - 300) / 2 =
  // 350. Without an owner the whole screen is used.
  SetWindowPos(dialog, nullptr, around.left + (around.right - around.left - width) / 2,
               around.top + (around.bottom - around.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

std::u16string Display_name(int index) {
  // Zeroed, so that an index without a profile shows as an empty name.
  char name[200] = {};
  quillet::Host_profile_name(index, name, sizeof name);
  return qx::WidenUtf8(name);
}

// DWLP_USER holds the host index of the selected line, or -1 for none; OK reads it from there.
INT_PTR CALLBACK Chooser_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      Centre(dialog, GetParent(dialog));
      SetWindowLongPtrW(dialog, DWLP_USER, -1);
      HWND list = GetDlgItem(dialog, IDC_SELECT_HOST_LIST);
      for (int i = 0; i < quillet::Load_host_profiles(); ++i) {
        const std::u16string name = Display_name(i);
        const LRESULT line = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // A list box may sort its lines, so the host index goes with the line and is never taken
        // from the line's number.
        if (line >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), i);
      }
      // The first host is selected, so that Return and OK take what the
      // person sees instead of asking for a selection first.
      const bool any = SendMessageW(list, LB_SETCURSEL, 0, 0) != LB_ERR;
      if (any) SetWindowLongPtrW(dialog, DWLP_USER, SendMessageW(list, LB_GETITEMDATA, 0, 0));
      EnableWindow(GetDlgItem(dialog, IDC_SELECT_HOST_OK), any ? TRUE : FALSE);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == IDC_SELECT_HOST_LIST && code == LBN_SELCHANGE) {
        const LRESULT line = SendDlgItemMessageW(dialog, IDC_SELECT_HOST_LIST, LB_GETCURSEL, 0, 0);
        const LRESULT index = line < 0 ? -1 : SendDlgItemMessageW(dialog, IDC_SELECT_HOST_LIST, LB_GETITEMDATA,
                                                                  static_cast<WPARAM>(line), 0);
        SetWindowLongPtrW(dialog, DWLP_USER, index);
        EnableWindow(GetDlgItem(dialog, IDC_SELECT_HOST_OK), TRUE);
        return TRUE;
      }
      // A double click counts as OK, but only while the OK button is enabled.
      const bool doubleClick = id == IDC_SELECT_HOST_LIST && code == LBN_DBLCLK &&
                               IsWindowEnabled(GetDlgItem(dialog, IDC_SELECT_HOST_OK));
      if (id == IDC_SELECT_HOST_OK || id == IDOK || doubleClick) {
        const LONG_PTR index = GetWindowLongPtrW(dialog, DWLP_USER);
        if (index < 0) {
          MessageBoxW(dialog, u"Please select a Host Profile.", u"Selection Error", MB_OK);
        } else if (index > kQuilletHostMax - 1) {
          MessageBoxW(dialog, u"Invalid host index, Please select a different Host Profile.", u"Selection Error",
                      MB_OK);
        } else {
          EndDialog(dialog, index);
        }
        return TRUE;
      }
      if (id == IDCANCEL) {
        // -1 is also what Select_host_profile answers for no choice.
        EndDialog(dialog, -1);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE: EndDialog(dialog, -1); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void Set_host_editor_folders(const std::u16string& programFolder, const std::u16string& configurationFolder) {
  g_programFolder = programFolder;
  g_configurationFolder = configurationFolder;
}

// The folder "C:\cfg" gives yarrowby.exe "C:\cfg\profiles.dat" followed by the switches; the
// quotes keep a path with blanks in one piece.
std::u16string Host_editor_command_line() {
  std::u16string profiles = g_configurationFolder;
  if (!profiles.empty() && profiles.back() != u'\\' && profiles.back() != u'/') profiles += u'\\';
  profiles += u"profiles.dat";
  return u"yarrowby.exe \"" + profiles + u"\" /cfg /langlocal /s:WINDOWS";
}

BOOL Run_command_in_thread(const WCHAR* commandLine, CommandCallback callback, LPARAM user) {
  if (!commandLine || !callback) return FALSE;
  // The thread owns the request once it has started; only a failed start frees it here.
  auto* request = new CommandRequest{commandLine, callback, user};
  HANDLE thread = CreateThread(nullptr, 0, Command_thread, request, 0, nullptr);
  if (!thread) {
    delete request;
    return FALSE;
  }
  // Closing the handle does not stop the thread; nobody waits for it.
  CloseHandle(thread);
  return TRUE;
}

void On_host_editor_closed(LPARAM, int launched) {
  std::lock_guard<std::mutex> hold(g_noticeLock);
  // Posted and not sent, so the worker does not wait for the user-interface thread while it holds
  // the lock.
  if (g_notice) PostMessageW(g_notice, kHostEditorClosed, launched ? 1 : 0, 0);
}

int Select_host_profile(HWND owner, int, int, int) {
  // Made before the editor can start, so that its end finds a window to report to.
  Make_notice_window();
  const int count = quillet::Load_host_profiles();
  if (count == 0) {
    const int answer = MessageBoxW(owner, u"  No Host Profiles have been configured.  Would you like to add a Host Profile?",
                                   u"No Host Profile", MB_YESNO);
    if (answer == IDNO) return -1;
    // The editor is named without a path, and CreateProcessW also looks in the current directory,
    // which the new process inherits. The change holds for this whole process.
    if (!g_programFolder.empty()) SetCurrentDirectoryW(g_programFolder.c_str());
    const std::u16string line = Host_editor_command_line();
    // A thread that did not start is reported like an editor that could not be launched, through
    // the same message.
    if (!Run_command_in_thread(line.c_str(), On_host_editor_closed, 0)) On_host_editor_closed(0, 0);
    return -1;
  }
  if (count == 1) return 0;
  return static_cast<int>(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SELECT_HOST), owner,
                                          Chooser_proc, 0));
}

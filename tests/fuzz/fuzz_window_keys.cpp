// Fuzz target of the window's key paths: the application object with its
// windows, emulators and key tables, a session of the kind the first byte
// picks in front, and the rest of the bytes as what the device's keyboard
// gives (key down, key up, characters, with and without modifiers) through
// the main loop's step and the input step into the session's key function.
// Nothing may crash or touch memory outside its buffers. Message boxes and
// modal dialogs that keys open are ended at once (nobody attends them).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/keymap_files.h"
#include "client/emulation/codepage.h"
#include "client/net/host_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/shell/app.h"
#include "client/runtime/global_folders.h"
#include "client/shell/idle.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/startup.h"
#include "platform/time/time.h"
#include "tests/client/shell/app_files.h"
#include "platform/windows.h"

// The object's keyboard state the target sets (a friend of the object).
class CSabliroxTestAccess {
 public:
  static int CreateEmulators(CSablirox& app) { return app.CreateEmulators(); }
  static void SetForeground(CSablirox& app, BOOL foreground) { app.m_bForeground = foreground; }
};

namespace {

using qx::test::kProgramFolder;

void Put_program_file(const char* name) {
  const std::string bytes = qx::test::Shipped_file(name);
  if (bytes.empty()) abort();
  std::u16string path = std::u16string(kProgramFolder) + u"\\";
  for (const char* c = name; *c; ++c) path += static_cast<char16_t>(*c);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) abort();
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  if (written != bytes.size()) abort();
}

char* Folder(const char* path) {
  char* folder = static_cast<char*>(std::calloc(260, 1));
  std::strcpy(folder, path);
  return folder;
}

void Discard(void*, int, int, const BYTE*, int) {}

// The windows go before the thread that made them ends (at exit, for this
// one): a window left to the thread's end is dropped without its last
// messages, and what its control keeps would be lost.
struct WindowsEnd {
  HWND main = nullptr;
  ~WindowsEnd() {
    if (main) DestroyWindow(main);
  }
};
thread_local WindowsEnd t_windowsEnd;

CSablirox* Start_application() {
  qx::time::UseManualClock(1700000000000LL, 100000);
  CreateDirectoryW(u"\\Program Files", nullptr);
  CreateDirectoryW(kProgramFolder, nullptr);
  CreateDirectoryW(u"\\Program Files\\Sablirox\\Config", nullptr);
  for (const char* name : {"emulate.msg", "EBCDIC.BIN", "CHARSET.BIN", "KeyMap.asc", "VUDidaduv.sbx"})
    Put_program_file(name);
  Free_folder_names();
  g_pszInstallFolder = Folder("\\Program Files\\Sablirox");
  g_pszConfigFolder = Folder("\\Program Files\\Sablirox\\Config");
  g_hResInstance = LoadLibraryExW(u"\\Program Files\\Sablirox\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!g_hResInstance) abort();
  qx::test::Set_app_global_names();
  Register_window_messages();
  const char* arguments[] = {"\\Program Files\\Sablirox\\Config\\Sablirox", "/nohost"};
  if (Setup_emulation(2, arguments) != 0) abort();
  static WCHAR line[] = u"";
  auto* app = new CSablirox(GetModuleHandleW(nullptr), nullptr, line, SW_SHOW);
  g_pApp = app;
  if (!app->RegisterWindowClasses(GetModuleHandleW(nullptr)) ||
      !app->CreateWindows(GetModuleHandleW(nullptr), SW_SHOW) ||
      CSabliroxTestAccess::CreateEmulators(*app) != kRunNormal)
    abort();
  Load_keymap_files();
  t_windowsEnd.main = app->MainWindow();
  SetForegroundWindow(app->MainWindow());
  SetFocus(app->TerminalWindow());
  CSabliroxTestAccess::SetForeground(*app, TRUE);
  // What the sessions send goes nowhere.
  Set_host_data_sink(Discard, nullptr);
  g_bNonHostMode = 0;
  return app;
}

// Session 0 as a connected session of that kind, in front.
void Start_session(CSablirox* app, DWORD type, int terminalType) {
  if (Get_session_record(0) && Get_session_record(0)->type) Close_session_emulation(0);
  TelnetSession* telnet = Get_telnet_session(0);
  if (!telnet) abort();
  telnet->terminal_type_index = terminalType;
  telnet->connect_state = kTelnetConnected;
  Session_select_code_page_pair(0, 0, 0, terminalType);
  if (!Start_session_emulation(0, type)) abort();
  Get_session_record(0)->connect_state = kConnectStateConnected;
  app->SetActiveEmulator(0);
}

// The main loop's step for everything queued, then the input step.
void Run(CSablirox* app) {
  MSG message;
  for (int guard = 0; guard < 2000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++guard) {
    if (message.message == WM_QUIT) continue;
    app->TranslateAndDispatch(&message, app->ModifierKeys());
  }
  for (int guard = 0; guard < 64 && Key_queue_not_empty(); ++guard) Handle_session_input();
}

constexpr BYTE kModifiers[] = {VK_SHIFT, VK_CONTROL, VK_MENU};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CSablirox* app = Start_application();
  if (size < 1 || size > 4096) return 0;
  static const struct {
    DWORD type;
    int terminalType;
  } kSessions[] = {{EMULATION_VTHP, 20}, {EMULATION_5250, 0}, {EMULATION_3270, 17}};
  const auto& session = kSessions[data[0] % 3];
  Start_session(app, session.type, session.terminalType);
  Run(app);
  // Each pair: what happens (down, up, press, character, system key) and
  // the key or character.
  for (size_t at = 1; at + 1 < size; at += 2) {
    const BYTE what = data[at], key = data[at + 1];
    switch (what % 5) {
      case 0: keybd_event(key, 0, 0, 0); break;
      case 1: keybd_event(key, 0, KEYEVENTF_KEYUP, 0); break;
      case 2:
        keybd_event(key, 0, 0, 0);
        keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
        break;
      case 3: PostMessageW(app->TerminalWindow(), WM_CHAR, key | (what & 0xF0) << 4, 1); break;
      default: PostMessageW(app->TerminalWindow(), WM_SYSKEYDOWN, key, LPARAM{1} << 29); break;
    }
    Run(app);
  }
  // No key stays held into the next input.
  for (BYTE modifier : kModifiers) keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
  Run(app);
  while (Key_queue_not_empty()) Take_queued_key();
  return 0;
}

/*
 * Turns shell requests into posted window commands, started programs or queued keys. Menu and exit
 * requests go through PostMessageW to the window in g_hMainWnd, so they return before the command
 * runs and do nothing while that window is null. The two confirmations ask in a message box first
 * and act on Yes alone. While the client leaves, Pump_messages_while_waiting has
 * Feed_shutdown_keys queue one step of keys per call, with the position kept in
 * g_nShutdownKeyStep.
 */
#include "client/shell/shell_commands.h"

#include <iterator>
#include <string>

#include "client/config/terminal_config.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/reader_keys.h"
#include "client/shell/app.h"
#include "client/runtime/dialogs.h"
#include "client/shell/key_input.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "client/shell/session_disconnect.h"

namespace {

constexpr WORD kFirstShutdownKeys[] = {'Q', 'q', 'X', 'x', '0', 13};
constexpr int kLastShutdownKey = 128;
// 0: the next call queues the first keys; otherwise the key it queues.
int g_nShutdownKeyStep = 0;

void Post_command(WORD command) {
  if (HWND main = g_hMainWnd.load()) PostMessageW(main, WM_COMMAND, command, 0);
}

}  // namespace

int Confirm_exit() {
  if (Message_box(g_hMainWnd.load(), u"Exit emulation?", u"Program Exit Key", MB_YESNO) != IDYES) return 0;
  Post_command(kCmdExit);
  return 1;
}

void Show_config_menu_command() {
  if (HWND main = g_hMainWnd.load()) PostMessageW(main, kMsgOptionsPopup, 0, 0);
}

int Start_program(const WCHAR* path, const WCHAR* commandLine) {
  if (!path || !*path) return 0;
  // CreateProcessW may write into its command line, so it gets this private copy and never the
  // caller's constant text.
  std::u16string line = commandLine ? commandLine : u"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path, commandLine ? line.data() : nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &process)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Could not start %ls (error %lu)", path,
               static_cast<unsigned long>(GetLastError()));
    return 0;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}

// A code of 0 in the settings means no key, so a key value of 0 matches neither toggle. A toggle
// key counts as used even while g_pApp is null, and it is then not offered to the stripe reader.
int Check_toggle_keys(WORD key) {
  const TerminalConfig& settings = *g_pSettings;
  if (settings.MenuToggleCode && key == settings.MenuToggleCode) {
    if (g_pApp) g_pApp->ShowMenu(2);
    return 1;
  }
  if (settings.KeyboardToggleCode && key == settings.KeyboardToggleCode) {
    if (g_pApp) g_pApp->ToggleOnScreenKeyboard(2);
    return 1;
  }
  return Msr_check_key(key) ? 1 : 0;
}

void Confirm_disconnect_session() {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  const TelnetSession* telnet = Get_telnet_session(session);
  // Either record alone is enough to count as connected, and a missing one counts as not
  // connected.
  const bool connected = (record && record->connect_state) || (telnet && telnet->connect_state);
  if (!connected) return;
  WCHAR text[80];
  StringCchPrintfW(text, std::size(text), u"Are you sure you want to disconnect session %d?", session + 1);
  if (Message_box(g_hMainWnd.load(), text, u"Confirm Disconnect", MB_YESNO) == IDYES) Disconnect_active_session();
}

void Post_menu_command_40027() { Post_command(kCmdExit); }
void Post_menu_command_40078() { Post_command(kCmdCurrentConfig); }

int Status_screen_hook(int value) { return value; }
void Emulation_shutdown_hook() {}

int Pump_messages_while_waiting() {
  // A client that has begun to leave has nothing more to pump for a waiter.
  const int leaving = Process_pending_messages() || Is_shutting_down() ? 1 : 0;
  if (leaving && g_pApp) Feed_shutdown_keys();
  return leaving;
}

void Feed_shutdown_keys() {
  if (g_nShutdownKeyStep == 0) {
    for (WORD key : kFirstShutdownKeys) PutKey(key, kKeySourceUser);
    g_nShutdownKeyStep = 1;
    return;
  }
  PutKey(static_cast<WORD>(g_nShutdownKeyStep), kKeySourceUser);
  // The call that queues 127 leaves 128, and the one that queues 128 leaves 0, so a full round is
  // 129 calls: the first keys once, then 128 single keys.
  g_nShutdownKeyStep = g_nShutdownKeyStep >= kLastShutdownKey ? 0 : g_nShutdownKeyStep + 1;
}

void Reset_shutdown_keys() { g_nShutdownKeyStep = 0; }

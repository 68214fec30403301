/*
 * Asks for a configured password in a modal dialog and tells the caller whether the guarded action
 * may go on. The prompt function finds the expected text, then exchanges data with the dialog
 * procedure through two file-level pointers: the prompt goes in, the heap copy of the entry comes
 * out. Both are cleared after the dialog, so the code serves one prompt at a time. A correct entry
 * of a remembered kind leaves its tick behind, and later calls within the time limit skip the
 * dialog.
 */
#include "client/net/password_prompt.h"

#include <cstdlib>

#include "client/config/terminal_config.h"
#include "client/net/net_services.h"
#include "client/net/password_ids.h"
#include "client/runtime/dialogs.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr int kEntrySize = 50;  // 49 characters and the zero
constexpr int kKnownKinds = 4;

// The password comes through a function so that each prompt reads the current settings; without a
// settings record it is null, which counts as no password set.
struct PasswordKind {
  const char* (*password)();
  const WCHAR* prompt;
  bool remembered;
};

const char* Advanced() { return g_pSettings ? g_pSettings->AdvancedConfigPassword : nullptr; }
const char* Terminal() { return g_pSettings ? g_pSettings->TerminalConfigPassword : nullptr; }
const char* Exit() { return g_pSettings ? g_pSettings->ExitPassword : nullptr; }
const char* Current() { return g_pSettings ? g_pSettings->CurrentConfigPassword : nullptr; }

// Indexed by kind, so the order must match the kPassword constants 0 to 3.
constexpr PasswordKind kKinds[kKnownKinds] = {
    {Advanced, u"Input Advanced Config Password:", true},
    {Terminal, u"Input Terminal Config Password:", true},
    {Exit, u"Input Password To Exit:", false},
    {Current, u"Input Current Config Password:", true},
};

// The tick of the last correct entry per kind, 0 for none.
DWORD g_adwRemembered[kKnownKinds] = {};
// Set for the dialog's run: the prompt it shows and the entry it read.
const WCHAR* g_pszPrompt = nullptr;
WCHAR* g_pszEntry = nullptr;

// Ends the dialog with 1 only when g_pszEntry holds a non-empty text; an empty entry or a failed
// allocation gives 2, the same as Cancel.
INT_PTR Read_entry(HWND dialog) {
  free(g_pszEntry);
  g_pszEntry = static_cast<WCHAR*>(calloc(kEntrySize, sizeof(WCHAR)));
  if (g_pszEntry && GetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, g_pszEntry, kEntrySize) > 0) return 1;
  free(g_pszEntry);
  g_pszEntry = nullptr;
  return 2;
}

}  // namespace

INT_PTR Password_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Center_window(dialog, nullptr);
      if (g_pszPrompt) SetDlgItemTextW(dialog, IDC_PASSWORD_PROMPT, g_pszPrompt);
      SendDlgItemMessageW(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kEntrySize - 1, 0);
      SetFocus(GetDlgItem(dialog, IDC_PASSWORD_EDIT));
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Password dialog open");
      return FALSE;  // the focus is set
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, Read_entry(dialog));
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

int Prompt_for_password(HWND owner, int kind, const WCHAR* prompt, const char* password) {
  const bool known = kind >= 0 && kind < kKnownKinds;
  const char* expected = known ? kKinds[kind].password() : password;
  if (!expected || !expected[0]) return 1;
  WCHAR wanted[kEntrySize] = {};
  // A password that does not convert into 50 characters leaves an empty text, which no accepted
  // entry can equal.
  if (MultiByteToWideChar(CP_ACP, 0, expected, -1, wanted, kEntrySize) <= 0) wanted[0] = 0;
  const bool remembered = known && kKinds[kind].remembered;
  // The unsigned difference survives a tick wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
  if (remembered && g_adwRemembered[kind] && GetTickCount() - g_adwRemembered[kind] < kPasswordRememberedMs) return 1;

  g_pszPrompt = prompt ? prompt : known ? kKinds[kind].prompt : nullptr;
  Net_services().display.show_sip(1);
  INT_PTR result = DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_PASSWORD_DIALOG), owner,
                                   Password_dialog_proc, 0);
  Net_services().display.show_sip(0);
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Password dialog ended");
  g_pszPrompt = nullptr;
  // A dialog that could not be created returns neither 1 nor an entry, so it refuses like Cancel,
  // without a message.
  const bool accepted = result == 1 && g_pszEntry;
  const bool correct = accepted && _wcsicmp(g_pszEntry, wanted) == 0;
  free(g_pszEntry);
  g_pszEntry = nullptr;
  if (!accepted) return 0;
  if (!correct) {
    Message_box(owner, u"The password is not correct.", u"Invalid Password", MB_OK);
    return 0;
  }
  if (remembered) {
    const DWORD now = GetTickCount();
    // Zero means nothing remembered, so a tick of exactly 0 is stored as 1.
    g_adwRemembered[kind] = now ? now : 1;
  }
  return 1;
}

void Reset_password_memory() {
  for (DWORD& tick : g_adwRemembered) tick = 0;
}

// Until the password dialog is built, the entry is asked through the
// general input dialog; correct entries are not remembered.
#include "client/net/password_prompt.h"

#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/shell/helpers.h"
#include "client/shell/input_dialog.h"
#include "client/shell/message_box.h"

namespace {

constexpr UINT kEntryMax = 49;

struct PasswordKind {
  const char* (*password)();
  const WCHAR* prompt;
};

const char* Advanced() { return g_pSettings->AdvancedConfigPassword; }
const char* Terminal() { return g_pSettings->TerminalConfigPassword; }
const char* Exit() { return g_pSettings->ExitPassword; }
const char* Current() { return g_pSettings->CurrentConfigPassword; }

constexpr PasswordKind kKinds[] = {
    {Advanced, u"Input Advanced Config Password:"},
    {Terminal, u"Input Terminal Config Password:"},
    {Exit, u"Input Password To Exit:"},
    {Current, u"Input Current Config Password:"},
};

}  // namespace

int Prompt_for_password(HWND owner, int kind, const WCHAR* prompt, const char* password) {
  const bool known = kind >= 0 && kind < static_cast<int>(std::size(kKinds));
  const char* expected = known ? kKinds[kind].password() : password;
  if (!expected || !expected[0]) return 1;
  if (!prompt) prompt = known ? kKinds[kind].prompt : u"";
  WCHAR entry[kEntryMax + 1] = {};
  if (!Show_input_dialog_opts(owner, prompt, u"Password", entry, 1, kEntryMax, kInputPassword))
    return 0;
  char narrow[kEntryMax * 2 + 1];
  Wide_to_narrow(narrow, entry, sizeof narrow);
  if (Compare_no_case(narrow, expected) != 0) {
    Message_box(owner, u"The password is not correct.", u"Invalid Password", MB_OK);
    return 0;
  }
  return 1;
}

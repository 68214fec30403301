// The emulation configuration menu: a local full-screen menu that edits the
// three login values of TERMINFO.DAT.
#include <cstdio>
#include <cstring>

#include "client/display/display_services.h"
#include "client/display/full_screen_modes.h"
#include "client/display/terminal_info.h"
#include "client/runtime/beeps.h"
#include "client/runtime/idle_state.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/next_key.h"
#include "client/runtime/session.h"

namespace {

// kUserName, kPassword and kCommand must stay consecutive, because states and option numbers are
// computed from each other: key '2' gives kPassword, and Store_input turns that back into option
// 2.
enum MenuState { kMain = 0, kLoginOptions = 1, kUserName = 2, kPassword = 3, kCommand = 4, kSave = 5 };
constexpr int kInputMax = 16;
constexpr WORD kBackspace = 8;
constexpr WORD kEscape = 27;

// Keys arrive one per call of Login_options_menu_key, so the screen being shown has to be
// remembered here between calls.
int g_nMenuState = kMain;
bool g_bMenuShown = false;
char g_szInput[kInputMax + 1];
int g_nInputLength = 0;

void Write_value_screen(const char* title, int option) {
  char value[101];
  Get_terminfo_login_option(option, value, sizeof value);
  // The stored carriage return ends the value on the screen.
  value[strcspn(value, "\r")] = 0;
  char text[160];
  qx_snprintf(text, sizeof text, "   %s\n\nCurrent:\n %s\nEnter Name:", title, value);
  Display_services().write_line_to_screen(text);
  Display_services().write_text_to_screen(">");
}

// An entry begins empty and not with the current value, which is only displayed above the prompt.
void Start_input(int state) {
  g_nMenuState = state;
  g_nInputLength = 0;
  g_szInput[0] = 0;
}

void Store_input() {
  // Room for 16 characters, the carriage return that ends a stored value, and the terminating
  // zero.
  char value[kInputMax + 2];
  qx_snprintf(value, sizeof value, "%s\r", g_szInput);
  // The option number comes from the current state, so this has to run before Input_key returns
  // the menu to kLoginOptions.
  Set_terminfo_login_option(g_nMenuState - kUserName + 1, value);
}

void Tell_write_failure() {
  Display_services().reset_screen_window();
  Error_beep();
  Display_services().write_line_to_screen("  UNABLE TO CREATE");
  Display_services().write_line_to_screen(" TERMINAL INFO FILE\n");
  Display_services().write_line_to_screen("  PRESS ANY KEY... ");
  Get_next_key();
}

// The menu ends: the keyboard and the screen go back to the session.
void End_menu() {
  // Takes back the display state set by Show_login_options_menu and asks for a repaint, since the
  // menu has drawn over the session's screen.
  g_bMenuShown = false;
  g_nMenuState = kMain;
  g_nFullScreenMode = kFullScreenNone;
  g_bDisplayOn = 1;
  g_bDisplayUpdateRequested = 1;
  Display_services().show_cursor();
  Display_services().move_screen_to_cursor();
}

// One key of a value entry; false when the key was refused.
bool Input_key(WORD key) {
  if (key == 13 || key == 10) {
    Store_input();
    g_nMenuState = kLoginOptions;
  } else if (key == kEscape) {
    g_nMenuState = kLoginOptions;
  } else if (key == kBackspace) {
    // Backspace on an empty entry does nothing but still counts as accepted, so there is no beep.
    if (g_nInputLength > 0) {
      g_szInput[--g_nInputLength] = 0;
      Display_services().erase_last_echo();
    }
    // Editing keys return without a redraw: the value screen does not print g_szInput, so
    // redrawing would wipe the characters echoed so far.
    return true;
  } else if (key >= 32 && key <= 126 && g_nInputLength < kInputMax) {
    // A seventeenth character fails the length test above and is refused, which makes the caller
    // beep.
    g_szInput[g_nInputLength++] = static_cast<char>(key);
    g_szInput[g_nInputLength] = 0;
    Display_services().write_char_to_screen(key);
    return true;
  } else {
    return false;
  }
  // Reached only after Enter or Escape, to show the login options again. Escape leaves the stored
  // value unchanged.
  Show_emulation_config_menu();
  return true;
}

}  // namespace

void Show_login_options_menu() {
  if (Session_emulation_type(g_nActiveSession) == EMULATION_WEB) {
    Error_beep();
    return;
  }
  g_bDisplayOn = 0;
  g_nFullScreenMode = kFullScreenLoginOptions;
  g_nMenuState = kMain;
  g_bMenuShown = true;
  Show_emulation_config_menu();
}

void Show_emulation_config_menu() {
  Display_services().reset_screen_window();
  Display_services().hide_cursor();
  switch (g_nMenuState) {
    case kMain:
      Display_services().write_line_to_screen("  EMULATION CONFIG\n");
      Display_services().write_line_to_screen("(L) Login Options\n\n");
      Display_services().write_line_to_screen("    'Q' to QUIT");
      break;
    case kLoginOptions:
      Display_services().write_line_to_screen("   LOGIN OPTIONS\n");
      Display_services().write_line_to_screen("1. User Name");
      Display_services().write_line_to_screen("2. User Password");
      Display_services().write_line_to_screen("3. User Command");
      Display_services().write_line_to_screen("\n");
      Display_services().write_line_to_screen("    'Q' to QUIT");
      break;
    case kUserName:
      Write_value_screen("USER NAME", 1);
      break;
    case kPassword:
      Write_value_screen("PASSWORD", 2);
      break;
    case kCommand:
      Write_value_screen("COMMAND", 3);
      break;
    default:
      Display_services().write_line_to_screen("SAVE CHANGES? (Y/N)");
      break;
  }
}

int Login_options_menu_key() {
  // 0 means that no menu is up; while one is shown the result is 1, even when no key was waiting.
  if (!g_bMenuShown) return 0;
  if (!Key_queue_not_empty()) return 1;
  const WORD key = Get_next_key();
  switch (g_nMenuState) {
    case kMain:
      if (key == 'L' || key == 'l') g_nMenuState = kLoginOptions;
      else if (key == 'Q' || key == 'q') g_nMenuState = kSave;
      else Error_beep();
      break;
    case kLoginOptions:
      if (key >= '1' && key <= '3') Start_input(kUserName + (key - '1'));
      else if (key == 'Q' || key == 'q') g_nMenuState = kMain;
      else Error_beep();
      break;
    case kUserName:
    case kPassword:
    case kCommand:
      // Input_key does its own drawing, so this branch returns before the common redraw below.
      if (!Input_key(key)) Error_beep();
      return 1;
    default:
      // Entries have so far been changed through Set_terminfo_login_option without writing the
      // file. 'Y' writes it; any other key reads the file again, which discards the edits. The
      // menu ends either way, also after a failed write.
      if (key == 'Y' || key == 'y') {
        if (!Write_terminal_info_file()) Tell_write_failure();
      } else {
        Read_terminal_info_file();
      }
      End_menu();
      return 1;
  }
  Show_emulation_config_menu();
  return 1;
}

void Reset_login_options_menu() {
  // Clears only the menu's own state; unlike End_menu, it leaves the display flags and the cursor
  // alone.
  g_nMenuState = kMain;
  g_bMenuShown = false;
  g_nInputLength = 0;
}

// Until the display writers, key tables and their dialogs are built, these
// do nothing; the message lines show in the view's message box as plain
// text.
#include "client/display/terminal_display.h"

#include <string>

#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The terminal display"); }
}  // namespace

void Update_terminal_display(int, int, int) { Warn_once(); }
void Idle_reformat_cursor_check() {}
void Load_keymap_files() { Warn_once(); }
void Load_unicode_value_files() {}
void ShowAboutDialog(HWND) { Warn_once(); }
void Open_keymap_editor(int, int) { Warn_once(); }
void Open_key_test() { Warn_once(); }
HWND Keymap_editor_window() { return nullptr; }
void Show_message_lines_wide(const WCHAR*) { Warn_once(); }
void Scan_data_complete(int, WPARAM, LPARAM) {}
void Scan_data_from_record(WPARAM, LPARAM) {}
int Scan_data_from_shared_block(WPARAM, LPARAM) { return 0; }

int Show_message_lines(const char* line1, const char* line2, const char* line3,
                       const char* line4, const char* line5, const char* line6, int statusLine) {
  constexpr size_t kLineWidth = 20;
  std::u16string text;
  auto add = [&text](const char* line) {
    if (!line) return;
    std::u16string wide;
    for (size_t i = 0; line[i] && i < kLineWidth; ++i) wide += static_cast<unsigned char>(line[i]);
    wide.resize(kLineWidth, u' ');
    text += wide;
  };
  if (statusLine && Input_is_inhibited(g_nActiveSession)) add("       X-WAIT       ");
  for (const char* line : {line1, line2, line3, line4, line5, line6}) add(line);
  if (g_pActiveView) g_pActiveView->SetMessageText(text.empty() ? nullptr : text.c_str());
  return text.empty() ? 0 : 1;
}

void Clear_screen() {
  if (!g_pActiveView) return;
  g_pActiveView->SetMessageText(nullptr);
  g_pActiveView->ClearScreen();
}

// The reformatter hears of host data here, and the status indicators of the
// speech-to-text engine's work.
#include "client/shell/connect_notices.h"

#include <cstring>
#include <string>

#include "client/display/screen_view.h"
#include "client/display/status_icons.h"
#include "client/reformat/reformat_runtime.h"
#include "client/shell/app.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "client/shell/startup.h"

void Mark_session_new_connection(int session) { Mark_session_host_data(session); }

void Set_speech_indicator(int session, int state) {
  // The speech thread calls this: the main window moves the indicator
  // (Show_speech_indicator_state), which draws on its own thread.
  if (HWND main = Get_main_window()) PostMessageW(main, kMsgSpeechIndicator, static_cast<WPARAM>(session), state);
}

void Show_speech_indicator_state(int session, int state) {
  // Not forced: the indicator moves only once the session shows it.
  if (CScreenView* view = g_pActiveView) view->StatusIcons().SetIconState(session, state, 0);
}

int Notice_lines(const char* line1, const char* line2, char lines[kNoticeLines][kNoticeWidth + 1]) {
  int count = 0;
  for (const char* given : {line1, line2}) {
    std::string text = given ? given : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const bool last = given == line2 || !line2 || !*line2;
    const size_t length = text.size();
    size_t at = 0;
    while (at < length && count < kNoticeLines) {
      size_t taken = length - at;
      size_t next = length;
      // A wide box sets the lines side by side: a line that others follow
      // ends one cell short so that its padding keeps the words apart; a
      // word longer than that runs on across the line's end.
      const bool more = !last || taken > kNoticeWidth;
      if (more && taken >= kNoticeWidth && count + 1 < kNoticeLines) {
        const size_t blank = text.rfind(' ', at + kNoticeWidth - 1);
        if (blank != std::string::npos && blank > at) {
          taken = blank - at;
          next = blank + 1;
        } else {
          taken = kNoticeWidth;
          next = at + kNoticeWidth;
        }
      } else if (taken > kNoticeWidth) {
        taken = kNoticeWidth;
      }
      while (taken > 0 && text[at + taken - 1] == ' ') --taken;
      memcpy(lines[count], text.data() + at, taken);
      lines[count][taken] = 0;
      ++count;
      at = next;
    }
  }
  return count;
}

void Show_session_notice(int session, const char* line1, const char* line2) {
  if (session != g_nActiveSession || !g_uMsgDisplayMessage) return;
  // The main window reads the lines when it takes the message: they stay.
  static char texts[kNoticeLines][kNoticeWidth + 1];
  static const char* lines[kNoticeLines];
  const int count = Notice_lines(line1, line2, texts);
  for (int i = 0; i < kNoticeLines; ++i) lines[i] = i < count ? texts[i] : nullptr;
  // It reports an action done: held a few seconds, so that the host's next
  // screen alone does not take it away before it is read, nor does it stand
  // there long after.
  constexpr WPARAM kHeldSeconds = 5;
  PostMessageW(Get_main_window(), g_uMsgDisplayMessage, kHeldSeconds, reinterpret_cast<LPARAM>(lines));
}

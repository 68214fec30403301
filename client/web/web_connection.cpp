// The message overlay over a page: one modeless box for all sessions,
// holding up to six centred lines of at most 20 characters. Whoever
// replaces or closes it posts it WM_CLOSE and forgets the handle, so a
// browser thread never waits on it.
#include "client/runtime/startup_state.h"
#include "client/web/web_connection.h"

#include <string>

#include "client/runtime/dialogs.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/session.h"
#include "client/web/web_connections.h"
#include "shared/screenview/screen_view_host.h"

namespace {

constexpr int kLineCount = 6;
constexpr int kLineWidth = 20;
// The character cells of the whole box, 6 lines of 20, so 120. Lay_out_message_lines subtracts the
// text's length from it to learn how many cells may stay empty at line ends.
constexpr int kLayoutSlack = kLineCount * kLineWidth;

HWND volatile g_hOverlay = nullptr;

struct OverlayParameters {
  const WCHAR* text;
  int tapToClose;
};

WNDPROC g_pfnStaticProcedure = nullptr;

// A tap on a line is a tap on the box.
LRESULT CALLBACK Line_procedure(HWND line, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) return SendMessageW(GetParent(line), message, wParam, lParam);
  return CallWindowProcW(g_pfnStaticProcedure, line, message, wParam, lParam);
}

INT_PTR CALLBACK Overlay_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The parameters live on the stack of WebConnectionShowMessage and last only while
      // CreateDialogParamW runs, so the tap flag is kept in the dialog's own storage and the text
      // is copied.
      const auto* parameters = reinterpret_cast<const OverlayParameters*>(lParam);
      SetWindowLongPtrW(dialog, DWL_USER, parameters->tapToClose);
      const std::u16string text(parameters->text);
      std::u16string lines[kLineCount];
      const int count = Lay_out_message_lines(text, lines);
      for (int line = 0; line < kLineCount; ++line) {
        HWND item = GetDlgItem(dialog, IDC_WEB_MESSAGE_LINE1 + line);
        SetWindowTextW(item, u"");
        const auto previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Line_procedure)));
        // Saving Line_procedure as the previous procedure would make it call itself without end.
        if (previous && previous != &Line_procedure) g_pfnStaticProcedure = previous;
      }
      for (int line = 0; line < count; ++line) {
        // Centres the lines over the six controls: three lines start at control (6 - 3) / 2 = 1,
        // five lines at 0.
        SetDlgItemTextW(dialog, IDC_WEB_MESSAGE_LINE1 + (kLineCount - count) / 2 + line, lines[line].c_str());
      }
      return TRUE;
    }
    case WM_LBUTTONDOWN:
      if (!GetWindowLongPtrW(dialog, DWL_USER)) return FALSE;
      [[fallthrough]];
    case WM_CLOSE:
      // A replaced box may handle its WM_CLOSE after the new one is shown, so the handle is
      // cleared only while it is still this box's.
      if (g_hOverlay == dialog) g_hOverlay = nullptr;
      DestroyWindow(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int Lay_out_message_lines(const std::u16string& text, std::u16string lines[6]) {
  const int length = static_cast<int>(text.size());
  int count = 0;
  if (length <= kLineWidth) {
    lines[count++] = text;
  } else {
    // The cells that early breaks may waste: a text of 110 characters leaves 10. A first break at
    // 12 wastes 8 and is taken, leaving 2 plus any blanks skipped; a break at 8 would waste 12, so
    // the line is cut at 20 instead.
    const int baseSlack = kLayoutSlack - length > 0 ? kLayoutSlack - length : 0;
    int skipped = 0;
    int wasted = 0;
    int at = 0;
    while (count < kLineCount && at < length) {
      while (at < length && text[at] == u' ') {
        ++at;
        ++skipped;
      }
      if (at >= length) break;
      const int rest = length - at;
      if (rest < kLineWidth + 1) {
        lines[count++] = text.substr(at);
        break;
      }
      // The last blank within the line's reach that follows a non-blank; a
      // blank just past the twentieth character lets the line stay whole.
      int cut = 0;
      // At least 21 characters remain here, so text[at + 20] is still inside the text.
      for (int offset = 1; offset <= kLineWidth; ++offset) {
        if (text[at + offset] == u' ' && text[at + offset - 1] != u' ') cut = offset;
      }
      const int waste = kLineWidth - cut;
      if (cut == 0 || waste > baseSlack + skipped - wasted) {
        cut = kLineWidth;
      } else {
        wasted += waste;
      }
      lines[count++] = text.substr(at, cut);
      at += cut;
    }
  }
  // Removed after the layout, so these characters still count towards the line widths.
  for (int line = 0; line < count; ++line) std::erase(lines[line], u'\x01');
  return count;
}

void WebConnectionShowMessage(int session, const WCHAR* text, int tapToClose) {
  // Runs before the checks, so a null or blank text also takes down the message on show.
  WebConnectionCloseMessage();
  if (!text || !Web_browser(session)) return;
  bool blank = true;
  for (const WCHAR* at = text; *at && blank; ++at) blank = *at == u' ';
  if (blank) return;
  HWND owner = WebConnectionGetDocumentWindow(session);
  OverlayParameters parameters{text, tapToClose};
  HWND dialog = CreateDialogParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_WEB_MESSAGE), owner,
                                   Overlay_procedure, reinterpret_cast<LPARAM>(&parameters));
  if (!dialog) return;
  g_hOverlay = dialog;
  Center_window(dialog, owner);
  ShowWindow(dialog, SW_SHOWNA);
  // Returning TRUE from WM_INITDIALOG lets the system put the focus in the new box; this gives it
  // back to the page.
  if (owner) SetFocus(owner);
}

void WebConnectionCloseMessage() {
  HWND dialog = g_hOverlay;
  // The box may stay on screen a moment longer, but WebConnectionMessageShown answers false from
  // here on. The box destroys itself on its own thread, as DestroyWindow requires.
  g_hOverlay = nullptr;
  if (dialog) PostMessageW(dialog, WM_CLOSE, 0, 0);
}

bool WebConnectionMessageShown() { return g_hOverlay != nullptr; }

HWND WebConnectionMessageWindow() { return g_hOverlay; }

namespace {
bool Screen_view_browser_shown() { return WebConnectionGetControlWindow(g_nActiveSession) != nullptr; }
// Registers the hook during static initialisation; the comma expression only gives the constant a
// value.
[[maybe_unused]] const bool g_screenViewBrowserEntry =
    (Screen_view_host().browserWindowShown = &Screen_view_browser_shown, true);
}  // namespace

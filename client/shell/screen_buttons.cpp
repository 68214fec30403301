/*
 * Puts host and script buttons on the active screen view and takes them off again by identifier,
 * by caption, or by session and kind. Both ways of adding a button go through Make_button, which
 * handles the planes, position and callback and takes a callable for the part that differs. The
 * view holds the buttons; callers keep an integer identifier, which is looked up again on each
 * later call.
 */
#include "client/shell/screen_buttons.h"

#include "client/display/screen_view.h"
#include "client/display/status_icons.h"
#include "client/peripherals/speech_engines.h"
#include "client/shell/app.h"
#include "client/runtime/session.h"
#include "shared/text/text.h"

namespace {

constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
constexpr int kCaptionSearchMax = 500;

// Makes a button inside the reformatted-planes bracket; its identifier.
template <class Setup>
int Make_button(int session, int kind, int option, int row, int column, ScreenButtonCallback callback,
                DWORD_PTR userValue, Setup setup) {
  CScreenView* view = g_pActiveView;
  if (!view) return 0;
  // From here on each path must reach RestoreHostPlanes below, also when AddButton gives no
  // button; an early return in between would leave the reformatted planes selected.
  view->SelectReformattedPlanes();
  int identifier = 0;
  if (CScreenButton* button = view->AddButton(session, option, kHorizontalMargin, kVerticalMargin, kind)) {
    // The caption with its width or bitmap goes in first, then position and callback, so the
    // button is complete when Create runs.
    setup(button);
    button->SetPosition(row, column);
    button->m_pCallback = callback;
    button->m_dwUserValue = userValue;
    // Create gets the active session, while AddButton got the caller's session; the two can
    // differ.
    button->Create(g_nActiveSession);
    identifier = button->m_nId;
  }
  view->RestoreHostPlanes();
  return identifier;
}

}  // namespace

int Add_screen_button(int session, int kind, int option, const char* caption, int row, int column, int width,
                      ScreenButtonCallback callback, DWORD_PTR userValue) {
  return Make_button(session, kind, option, row, column, callback, userValue, [&](CScreenButton* button) {
    // Capturing by reference is sound here because Make_button runs the callable before it returns
    // and does not keep it.
    button->SetCaption(caption);
    button->SetWidth(width);
  });
}

int Add_bitmap_screen_button(int session, int kind, int option, const char* bitmapName, int row, int column,
                             ScreenButtonCallback callback, DWORD_PTR userValue) {
  return Make_button(session, kind, option, row, column, callback, userValue, [&](CScreenButton* button) {
    button->SetCaption(bitmapName);
    button->SetBitmap(bitmapName);
  });
}

int Get_button_text(int identifier, char* buffer, int size) {
  const CScreenButton* button = g_pActiveView ? g_pActiveView->FindButton(identifier) : nullptr;
  if (!button || !buffer || size <= 0) return 0;
  Utf16_to_utf8(buffer, size, button->m_szCaption, -1);
  return 1;
}

int Remove_screen_button(int identifier) {
  CScreenView* view = g_pActiveView;
  CScreenButton* button = view ? view->FindButton(identifier) : nullptr;
  return button && view->RemoveButton(button) ? 1 : 0;
}

int Remove_screen_button_by_text(const char* caption, int session, int kind) {
  CScreenView* view = g_pActiveView;
  if (!view || !caption) return 0;
  WCHAR wide[kCaptionSearchMax + 1];
  Utf8_to_utf16(wide, kCaptionSearchMax + 1, caption, -1);
  CScreenButton* button = view->FindButtonByCaption(wide, session, kind);
  if (!button) return 0;
  // The identifier is read before the removal, so the button is not touched afterwards.
  const int identifier = button->m_nId;
  view->RemoveButton(button);
  return identifier;
}

void Remove_screen_buttons(int session, int kind) {
  CScreenView* view = g_pActiveView;
  if (!view) return;
  view->RemoveButtons(session, kind);
  // A negative session resets the icon state of each session; session 2 resets that of session 2
  // alone.
  for (int s = 0; s < kMaxSessions; ++s)
    if (session < 0 || s == session) view->StatusIcons().SetIconState(s, -1, 1);
}

int Show_speech_indicator(int session) {
  CScreenView* view = g_pActiveView;
  if (!view || !Stt_engine_available(session)) return 0;
  view->StatusIcons().SetIconState(session, 0, 1);
  return 1;
}

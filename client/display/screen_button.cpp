// The button record with its identity, caption and position; the button
// windows and pictures come with the script buttons.
#include "client/display/screen_button.h"

#include "client/display/screen_view.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "On-screen button windows"); }

}  // namespace

CScreenButton::CScreenButton(CScreenView* view, const LOGFONTW* font, int session, int kind,
                             int positionMode, int horizontalMargin, int verticalMargin)
    : m_pView(view),
      m_nSession(session),
      m_nKind(kind),
      m_bWindowRelative(positionMode != 0),
      m_bMode2(positionMode == 2),
      m_nId(view ? view->NextButtonId() : 43000),
      m_nHorizontalMargin(horizontalMargin),
      m_nVerticalMargin(verticalMargin) {
  if (font) m_hFont = CreateFontIndirect(font);
}

CScreenButton::~CScreenButton() {
  Hide();
  if (m_hFont) DeleteObject(m_hFont);
}

int CScreenButton::Create(int shownSession) {
  m_bPlaced = 1;
  Warn_once();
  return 0;
}

void CScreenButton::Place(int shownSession) {
  if (m_bPlaced) Create(shownSession);
}

void CScreenButton::SetPosition(int row, int column) {
  m_nRow = row;
  m_nColumn = column;
}

void CScreenButton::SetWidth(int width) { m_nWidth = width; }

void CScreenButton::SetCaption(const char* text) {
  int length = 0;
  for (; text && text[length] && length < kCaptionSize - 1; ++length)
    m_szCaption[length] = static_cast<WCHAR>(static_cast<unsigned char>(text[length]));
  m_szCaption[length] = 0;
}

void CScreenButton::SetCaptionWide(const WCHAR* text) {
  int length = 0;
  for (; text && text[length] && length < kCaptionSize - 1; ++length) m_szCaption[length] = text[length];
  m_szCaption[length] = 0;
}

void CScreenButton::SetBitmap(const char* name) {
  m_bPicture = 0;
  m_nWidth = 0;
  Warn_once();
}

void CScreenButton::Hide() {
  if (m_hWnd) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_bPlaced = 0;
}

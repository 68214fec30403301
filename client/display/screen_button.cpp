// The button record with its identity, caption, position and window, and
// its picture from RESOURCE.BIN.
#include "client/display/display_services.h"
#include "client/display/screen_button.h"

#include <iterator>
#include <string>

#include "client/display/screen_view.h"
#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"

// The id is taken before the button joins the view's list: NextButtonId looks at the buttons
// already there, and AddButton links this one afterwards.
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
  // The window goes before the font, which WM_SETFONT lent to it without handing over ownership.
  Hide();
  if (m_hFont) DeleteObject(m_hFont);
}

// Marks the button as placed even when another session is shown, so that Place can make the window
// once its own session comes up. An existing window is kept and counts as success.
int CScreenButton::Create(int shownSession) {
  m_bPlaced = 1;
  if (shownSession != m_nSession) {
    DestroyWindowOnly();
    return 0;
  }
  if (m_hWnd) return 1;
  if (!m_pView) return 0;
  HWND parent = m_pView->GetWindow();
  int x = m_pView->ColumnToPixel(m_nColumn, m_bWindowRelative);
  int y = m_pView->RowToPixel(m_nRow, m_bWindowRelative);
  x -= Margin(m_nColumn, m_nHorizontalMargin);
  y -= Margin(m_nRow, m_nVerticalMargin);
  const HMENU id = reinterpret_cast<HMENU>(static_cast<intptr_t>(m_nId));
  // If the picture window cannot be made, control falls through to the caption, which SetBitmap
  // set to the picture's name.
  if (m_bPicture) {
    m_hWnd = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | BS_OWNERDRAW, x, y, m_pictureSize.bmWidth + 2,
                             m_pictureSize.bmHeight + 2, parent, id, nullptr, nullptr);
    if (m_hWnd) {
      SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, m_nId);
      ShowWindow(m_hWnd, SW_SHOW);
      return 1;
    }
  }
  // Doubled ampersands show as themselves; a caption of 99 becomes 198 at
  // the most.
  WCHAR text[2 * kCaptionSize];
  int length = 0;
  // The bound keeps room for two more characters and the terminator, so a last ampersand still
  // fits doubled: "A&B" becomes "A&&B".
  for (int i = 0; m_szCaption[i] && length < static_cast<int>(std::size(text)) - 2; ++i) {
    if (m_szCaption[i] == u'&') text[length++] = u'&';
    text[length++] = m_szCaption[i];
  }
  text[length] = 0;
  HDC dc = GetDC(parent);
  HGDIOBJ previous = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
  SIZE extent{};
  // Measures the caption itself, not the doubled text, because a pair of ampersands is drawn as
  // one.
  const BOOL measured = GetTextExtentPoint32W(dc, m_szCaption, static_cast<int>(std::char_traits<WCHAR>::length(m_szCaption)), &extent);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(parent, dc);
  if (!measured) return 0;
  // A width in columns becomes the pixel distance between two column positions; 0 takes the text's
  // own width. The margins come on top: 60 pixels with a margin of 4 make 68.
  const int width = m_nWidth ? m_pView->ColumnToPixel(m_nColumn + m_nWidth, m_bWindowRelative) -
                                   m_pView->ColumnToPixel(m_nColumn, m_bWindowRelative)
                             : extent.cx;
  m_hWnd = CreateWindowExW(0, u"BUTTON", text, WS_CHILD | BS_PUSHBUTTON | BS_CENTER, x, y,
                           width + 2 * m_nHorizontalMargin, extent.cy + 2 * m_nVerticalMargin, parent, id, nullptr,
                           nullptr);
  if (!m_hWnd) return 0;
  if (m_hFont) SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), 0);
  ShowWindow(m_hWnd, SW_SHOW);
  return 1;
}

void CScreenButton::Place(int shownSession) {
  if (!m_bPlaced) return;
  if (shownSession != m_nSession) {
    DestroyWindowOnly();
    return;
  }
  // The window is rebuilt rather than moved, so that Create works out its pixels from the view's
  // present state.
  if (m_hWnd) DestroyWindowOnly();
  Create(shownSession);
}

void CScreenButton::SetPosition(int row, int column) {
  if (row == m_nRow && column == m_nColumn) return;
  m_nRow = row;
  m_nColumn = column;
  Recreate();
}

void CScreenButton::SetWidth(int width) {
  if (width == m_nWidth) return;
  m_nWidth = width;
  Recreate();
}

void CScreenButton::SetCaption(const char* text) {
  // Zeroed to the end because the comparison below covers the whole array, not just the text.
  WCHAR caption[kCaptionSize] = {};
  if (text) {
    Display_to_unicode(Get_display_code_page_state(), caption, kCaptionSize, reinterpret_cast<const BYTE*>(text),
                       -1);
  }
  if (std::char_traits<WCHAR>::compare(caption, m_szCaption, kCaptionSize) == 0) return;
  std::copy(std::begin(caption), std::end(caption), m_szCaption);
  Recreate();
}

void CScreenButton::SetCaptionWide(const WCHAR* text) {
  int length = 0;
  for (; text && text[length] && length < kCaptionSize - 1; ++length) m_szCaption[length] = text[length];
  m_szCaption[length] = 0;
}

void CScreenButton::SetBitmap(const char* name) {
  m_bPicture = 0;
  WCHAR upper[kCaptionSize];
  int length = 0;
  for (; name && name[length] && length < kCaptionSize - 1; ++length) {
    const char c = name[length];
    upper[length] = static_cast<WCHAR>(c >= 'a' && c <= 'z' ? c - 32 : static_cast<unsigned char>(c));
  }
  upper[length] = 0;
  if (HBITMAP picture = Display_services().load_resource_bin_bitmap(upper)) {
    m_bPicture = 1;
    // Only the size is kept, so it must be read before the bitmap is deleted.
    GetObjectW(picture, sizeof m_pictureSize, &m_pictureSize);
    SetCaptionWide(upper);
    DeleteObject(picture);
  } else {
    m_nWidth = 0;
  }
  Recreate();
}

int CScreenButton::Margin(int position, int margin) const {
  if (!m_bWindowRelative) return margin;
  // With a margin of 4, position 499 is not shifted and position 500 is shifted by 8.
  return position < 500 ? 0 : 2 * margin;
}

void CScreenButton::DestroyWindowOnly() {
  if (m_hWnd) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
}

void CScreenButton::Recreate() {
  // Without a window the setters only store their values, which the next Create picks up.
  if (!m_hWnd) return;
  DestroyWindowOnly();
  if (m_pView) Create(m_nSession);
}

void CScreenButton::Hide() {
  DestroyWindowOnly();
  // From here on Place leaves the button alone until Create is called again.
  m_bPlaced = 0;
}

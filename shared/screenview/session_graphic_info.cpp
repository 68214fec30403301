/*
 * Stores what the screen view computes for a session and manages its two fonts: the setters
 * replace and delete the old handle, DetachFont gives the screen font up, and the destructor
 * deletes what is left.
 */
#include "shared/screenview/session_graphic_info.h"

CUserFont::~CUserFont() {
  if (m_hFont) DeleteObject(m_hFont);
}

CSessionGraphicInfo::CSessionGraphicInfo() = default;

CSessionGraphicInfo::~CSessionGraphicInfo() {
  if (m_hFont) DeleteObject(m_hFont);
  if (m_hDerivedFont) DeleteObject(m_hDerivedFont);
}

void CSessionGraphicInfo::SetOffsets(int32_t left, int32_t top) {
  m_leftOffset.Set(left, TRUE);
  m_topOffset.Set(top, TRUE);
}

void CSessionGraphicInfo::SetTextArea(const RECT& area) { m_rcTextArea = area; }

void CSessionGraphicInfo::SetTextMetrics(const TEXTMETRICW& metrics) { m_textMetrics = metrics; }

void CSessionGraphicInfo::SetLogFont(const LOGFONTW& font) {
  m_logFont = font;
  LOGFONTW derived = font;
  derived.lfWidth = 0;
  derived.lfPitchAndFamily = VARIABLE_PITCH;
  HFONT made = CreateFontIndirect(&derived);
  // The new font is made first; if that fails, the derived font becomes null.
  if (m_hDerivedFont) DeleteObject(m_hDerivedFont);
  m_hDerivedFont = made;
}

void CSessionGraphicInfo::SetFont(HFONT font) {
  // Without this test the same handle would be deleted and then kept.
  if (font == m_hFont) return;
  if (m_hFont) DeleteObject(m_hFont);
  m_hFont = font;
}

HFONT CSessionGraphicInfo::DetachFont() {
  HFONT font = m_hFont;
  m_hFont = nullptr;
  return font;
}

void CSessionGraphicInfo::SetOrigin(int32_t column, int32_t row) {
  m_originColumn.Set(column, TRUE);
  m_originRow.Set(row, TRUE);
}

// The display resources of one session's emulator object: the screen font
// in use and a proportional font derived from it, the text area, the font
// metrics, the logical font, the origin, the window offsets and the scroll
// bar states. The screen view fills the active emulator's object every time
// it computes the font or moves the origin; the object owns the fonts handed
// to it.
#pragma once

#include "shared/screenview/display_properties.h"
#include "platform/windows.h"

// One user font slot: a face, a size and the font made from them.
class CUserFont {
 public:
  CUserFont() = default;
  ~CUserFont();
  CUserFont(const CUserFont&) = delete;
  CUserFont& operator=(const CUserFont&) = delete;

  CProperty_PTCHAR m_faceName;
  CProperty_INT m_size;
  HFONT m_hFont = nullptr;  // owned
};

class CSessionGraphicInfo {
 public:
  static constexpr int kUserFontCount = 20;

  CSessionGraphicInfo();
  ~CSessionGraphicInfo();
  CSessionGraphicInfo(const CSessionGraphicInfo&) = delete;
  CSessionGraphicInfo& operator=(const CSessionGraphicInfo&) = delete;

  void SetOffsets(int32_t left, int32_t top);
  void SetTextArea(const RECT& area);
  void SetTextMetrics(const TEXTMETRICW& metrics);
  // Copies the logical font, then makes the derived font from a copy with
  // width 0 and variable pitch, deleting the previous derived font.
  void SetLogFont(const LOGFONTW& font);
  // Takes ownership of a new screen font, deleting the one it held; the
  // same font again changes nothing; null only drops the current one.
  void SetFont(HFONT font);
  void SetOrigin(int32_t column, int32_t row);
  // Gives the screen font up without deleting it: the view moves it to the
  // next active emulator's object, so that one object owns it at a time.
  HFONT DetachFont();

  HFONT GetFont() const { return m_hFont; }
  HFONT GetDerivedFont() const { return m_hDerivedFont; }
  const RECT& GetTextArea() const { return m_rcTextArea; }
  const TEXTMETRICW& GetTextMetrics() const { return m_textMetrics; }
  const LOGFONTW& GetLogFont() const { return m_logFont; }

  CProperty_INT m_leftOffset;
  CProperty_INT m_topOffset;
  CProperty_INT m_originColumn;
  CProperty_INT m_originRow;
  CProperty_BOOL m_verticalScrollBar;
  CProperty_BOOL m_horizontalScrollBar;

 private:
  RECT m_rcTextArea{};
  TEXTMETRICW m_textMetrics{};
  LOGFONTW m_logFont{};
  HFONT m_hFont = nullptr;         // owned
  HFONT m_hDerivedFont = nullptr;  // owned

 public:
  CUserFont m_userFonts[kUserFontCount];
};

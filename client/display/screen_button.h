// A push button over the terminal screen: a caption or a picture placed at a
// screen row and column, calling back into its owner when pressed. The
// screen view keeps the list of buttons.
#pragma once

#include "platform/windows.h"

class CScreenView;

class CScreenButton {
 public:
  static constexpr int kCaptionSize = 100;
  using Callback = void (*)(int id, DWORD_PTR userValue);

  CScreenButton(CScreenView* view, const LOGFONTW* font, int session, int kind, int positionMode,
                int horizontalMargin, int verticalMargin);
  ~CScreenButton();
  CScreenButton(const CScreenButton&) = delete;
  CScreenButton& operator=(const CScreenButton&) = delete;

  // 0 when the window cannot be made.
  int Create(int shownSession);
  void Place(int shownSession);
  void SetPosition(int row, int column);
  void SetWidth(int width);
  // The host text, at most 99 characters.
  void SetCaption(const char* text);
  void SetCaptionWide(const WCHAR* text);
  void SetBitmap(const char* name);
  void Hide();

  CScreenView* m_pView;
  int32_t m_nSession;  // the session the button belongs to
  int32_t m_nKind;
  int32_t m_bWindowRelative;
  int32_t m_bMode2;
  HWND m_hWnd = nullptr;
  int32_t m_nId;
  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  int32_t m_nWidth = 0;
  HFONT m_hFont = nullptr;
  int32_t m_nHorizontalMargin;
  int32_t m_nVerticalMargin;
  WCHAR m_szCaption[kCaptionSize]{};
  Callback m_pCallback = nullptr;
  DWORD_PTR m_dwUserValue = 0;  // pointer-wide: scripts hand their button entry
  int32_t m_bPlaced = 0;
  int32_t m_bPicture = 0;
  BITMAP m_pictureSize{};
  CScreenButton* m_pNext = nullptr;

 private:
  int Margin(int position, int margin) const;
  void DestroyWindowOnly();
  void Recreate();
};

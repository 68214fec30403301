// The screen view's settings as one record, read from the terminal
// configuration. This is the one place that knows which configuration field
// carries each view setting.
#pragma once

#include "platform/windows.h"

struct TerminalConfig;

struct ViewSettings {
  BYTE monochrome = 0;
  BYTE verticalScrollBar = 1;
  BYTE horizontalScrollBar = 1;
  char fontFace[51] = {};  // narrow, at most 50 characters; empty: automatic
  int8_t marginLeft = 0;
  int8_t marginTop = 0;
  int8_t marginRight = 0;
  int8_t marginBottom = 0;
  BYTE fontSize = 12;      // points
  DWORD fontWeight = 0;    // 0: the face's own
  BYTE columnSeparatorStyle = 0;
  BYTE fontQuality = 0;
  BYTE fitRows = 0;
  BYTE fitColumns = 0;
  BYTE alignment = 0;      // bit 0 top, bit 1 left
  // Colour settings hold the palette index + 1; 0 = not set.
  BYTE defaultForeground = 0;
  BYTE defaultBackground = 0;
  BYTE messageForeground = 0;
  BYTE messageBackground = 0;
  BYTE cursorColor = 0;
  BYTE cursorBackground = 0;
  BYTE underlineCursor = 0;
  BYTE keyboardModeIndicator = 0;     // the cursor type sets the keyboard-mode indicator
  BYTE keyboardModeIndicatorWeb = 0;  // ... in WEB sessions
  BYTE rightToLeft = 0;
};

constexpr BYTE kAlignTop = 0x01;
constexpr BYTE kAlignLeft = 0x02;

// The settings of a configuration record; the defaults above for null.
ViewSettings Read_view_settings(const TerminalConfig* configuration);

#include "shared/screenview/view_settings.h"

#include <cstring>

#include "shared/screenview/terminal_config.h"

// The font, margin, monochrome and colour settings have records of their
// own (command 0: 171 monochrome, 177 face, 178 size, 179 weight, 205-208
// margins left, top, right, bottom; command 4: 44/45 default colours, 57/58
// message box colours, 59/60 cursor colours). The rest waits in the
// configuration's block of settings not tied to a record yet.
ViewSettings Read_view_settings(const TerminalConfig* config) {
  ViewSettings settings;
  if (!config) return settings;
  settings.monochrome = config->MonochromeView;
  settings.verticalScrollBar = config->view_vertical_scroll_bar;
  settings.horizontalScrollBar = config->view_horizontal_scroll_bar;
  size_t length = strnlen(config->FontFace, sizeof config->FontFace);
  if (length > sizeof settings.fontFace - 1) length = sizeof settings.fontFace - 1;
  memcpy(settings.fontFace, config->FontFace, length);
  settings.fontFace[length] = 0;
  settings.marginLeft = static_cast<int8_t>(config->ViewMargin205);
  settings.marginTop = static_cast<int8_t>(config->ViewMargin206);
  settings.marginRight = static_cast<int8_t>(config->ViewMargin207);
  settings.marginBottom = static_cast<int8_t>(config->ViewMargin208);
  settings.fontSize = config->ViewSetting178;
  settings.fontWeight = config->FontWeight;
  settings.columnSeparatorStyle = config->view_column_separator_style;
  settings.fontQuality = config->view_font_quality;
  settings.fitRows = config->view_fit_rows;
  settings.fitColumns = config->view_fit_columns;
  settings.alignment = config->view_alignment;
  settings.defaultForeground = config->DefaultColourSetting44;
  settings.defaultBackground = config->DefaultColourSetting45;
  settings.messageForeground = config->MessageBoxColour57;
  settings.messageBackground = config->MessageBoxColour58;
  settings.cursorColor = config->CursorSetting59;
  settings.cursorBackground = config->CursorSetting60;
  settings.underlineCursor = config->view_underline_cursor;
  settings.keyboardModeIndicator = config->view_keyboard_mode_indicator;
  settings.keyboardModeIndicatorWeb = config->view_keyboard_mode_indicator_web;
  settings.rightToLeft = config->view_right_to_left;
  return settings;
}

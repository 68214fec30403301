// Ormidev's own resources: the About page's texts and dialog, the covering
// taskbar's pictures and the version.
strings {
  1 "NONE"
  2 "Alkaline"
  3 "Nickel Cadmium"
  4 "Nickel Metal Hydride"
  5 "Lithium Ion"
  6 "Unknown"
  7 "Power Information"
  8 "MDD Ver."
  9 "C Ver."
  10 "Display Information"
  11 "Backlight"
  12 "Contrast"
  13 "Battery Type"
  14 "Battery Level"
  15 "Power Source"
  16 "NONE"
  17 "EXTERNAL"
  18 "GOOD"
  19 "LOW"
  20 "VERY LOW"
  21 "Unknown"
  22 "Lithium Polymer"
  23 "ZincAir"
  24 "Power Management"
  25 "Battery Power Idle Time"
  26 "External Power Idle Time"
  27 "%d second(s)"
  28 "%d minute(s)"
  29 "Always On"
}

dialog 109 {
  position 0 0 160 140
  style WS_CHILD | WS_VISIBLE | DS_SETFONT
  caption "Device"
  font 8 "Tahoma"
  control 1000 "Edit" "" 0 0 160 140 style WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL
}

// The covering taskbar: OK, OK pressed, close, close pressed, input panel
// (26 x 26 each) and the logo of the start square.
bitmap 105 "bitmaps/ok.bmp"
bitmap 108 "bitmaps/ok_pressed.bmp"
bitmap 109 "bitmaps/close.bmp"
bitmap 110 "bitmaps/close_pressed.bmp"
bitmap 111 "bitmaps/sip.bmp"
bitmap 115 "bitmaps/logo.bmp"

version 1 {
  fileversion 1 0 0 1
  productversion 1 0 0 1
  value "FileDescription" "Device"
  value "FileVersion" "1, 0, 0, 1"
}

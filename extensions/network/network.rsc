// Network's own resources: the About page.
dialog 109 {
  position 0 0 160 140
  style WS_CHILD | WS_VISIBLE | DS_SETFONT
  caption "Network"
  font 8 "Tahoma"
  control 1000 "Edit" "" 0 0 160 140 style WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL
}

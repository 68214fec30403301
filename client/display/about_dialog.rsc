// The About sheet's first page (listed in resources/VUDidaduv.rsc); the
// extensions' pages follow it. See resources/README.md for the language.

include "client/runtime/resource_ids.h"

language 0x0409

dialog IDD_ABOUT_PAGE {
  position 0 0 135 119
  style WS_CHILD | WS_CAPTION
  caption "About"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Quorvane Sablirox" 4 8 127 12
  control IDC_ABOUT_SYSTEM "Static" "" 4 24 127 12
  control IDC_ABOUT_VERSION "Static" "" 4 95 127 20
}


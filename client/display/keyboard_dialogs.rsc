// The on-screen keyboard's container (client/display/onscreen_keyboard.cpp),
// listed in resources/VUDidaduv.rsc. It drops its caption and border when
// it opens and docks itself at the bottom of the main window; the keyboard
// window fills it.

include "client/runtime/resource_ids.h"

language 0x0409

dialog IDD_ONSCREEN_KEYBOARD {
  position 0 0 160 60
  style WS_POPUP | WS_CAPTION
  caption "Keyboard"
  font 8 "Tahoma"
}

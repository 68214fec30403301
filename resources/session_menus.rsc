// The pop-ups the application object puts into the options menu for the
// active session. See README.md for the language.

include "client/shell/resource_ids.h"

language 0x0409

// The Scripting pop-up, shown while the active session is connected: the
// chooser of menu scripts, the running scripts and script capture.
menu IDR_SCRIPT_MENU {
  popup "&Scripting" {
    item 40179 "&Run Script"
    item 40211 "R&unning Scripts"
    separator
    item 40181 "Start &Capture"
    item 40182 "S&top Capture"
    item 40183 "Capture Screen &Verify"
    item 40184 "Capture Cursor &Position"
    item 40197 "Capture &Fields"
  }
}

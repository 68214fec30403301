// The menu bar with the options menu, and the pop-ups the application
// object puts into the options menu for the active session. See README.md
// for the language.

include "client/runtime/resource_ids.h"

language 0x0409

// The menu bar. The application object puts "&About" and a separator in
// front of "E&xit" when it creates the bar, and rebuilds the first entry,
// the session list and the pop-ups for the active session; entries the
// device cannot serve are deleted then. The entries named here alone have
// letters no other entry has.
menu IDR_MENU_BAR {
  popup "&Options" {
    item 40007 "Co&nnect"
    separator
    item 40068 "&Emulation"
    item 40078 "&Current Config"
    item 40079 "H&ost Settings"
    item 40135 "&Host Profiles"
    item 40158 "Terminal Settin&gs"
    item 40178 "&Scripting"
    item 40200 "Sc&reen Capture"
    separator
    item 40136 "&Emulation Keyboard"
    item 40157 "&Numeric Keyboard"
    item 40208 "Modify &Keymaps"
    item 40209 "&Test Keymaps"
    item 40072 "&Fixed Origin"
    separator
    item 40201 "&Microphone"
    item 40204 "S&peaker Volume"
    item 40202 "&Update Telnet"
    item 40159 "&Local Tool"
    separator
    item 40027 "E&xit"
  }
}

// The Scripting pop-up, shown while the active session is connected: the
// chooser of menu scripts, the running scripts and script capture. Named
// apart from the script editor's "&Scripting" above, with a letter of its
// own.
menu IDR_SCRIPT_MENU {
  popup "Scr&ipts" {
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

// The Web pop-up, shown while the active session is a WEB session: the
// browser commands; their states come from the session's browser.
menu IDR_WEB_MENU {
  popup "&Web" {
    item 40186 "&Back"
    item 40187 "&Forward"
    item 40188 "&Stop"
    item 40189 "&Refresh"
    item 40190 "&Home"
    item 40191 "&Page Command"
    separator
    popup "&Zoom" {
      item 40192 "Smallest"
      item 40193 "Smaller"
      item 40194 "Medium"
      item 40195 "Larger"
      item 40196 "Largest"
    }
  }
}

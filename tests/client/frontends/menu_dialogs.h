// The dialogs the options menu reaches on an unconnected session, and a
// host profile of each session type to reach them on: the walks of both
// displays take them from here, so that each walks the same dialogs.
#pragma once

#include <string>
#include <vector>

namespace qx::test {

// A host profile of each session type; none is connected (the settings
// sheets and their pages follow the profile's type, not a connection).
struct SessionType {
  const char* name;
  const char* terminalType;
  std::vector<std::string> more;  // more lines for its profile
};

inline const SessionType kSessionTypes[] = {
    {"5250", "IBM-3179-2", {}},
    {"3270", "IBM-3278-2", {}},
    {"VT", "VT220", {}},
    {"HP", "HP", {}},
    {"WEB", "WEB", {"szWebAddress=http://127.0.0.1:9/"}},
};

// An item of the options menu and the dialog it opens.
struct MenuDialog {
  const char* item;
  char letter;        // the item's underlined letter
  bool sharedLetter;  // another item has it too: the letter marks, Return takes
  const char* password;  // asked once: the client remembers it a while
  const char* title;
  bool sheet;  // Return is OK, which closes it
};

inline const MenuDialog kMenuDialogs[] = {
    {"Emulation", 'e', true, "DRAVEN", "host Settings", true},
    {"Terminal Settings", 'g', false, "DRAVEN", "host Settings", true},
    {"Host Profiles", 'h', false, "PLUMOX", "Host Profiles", false},
    {"Screen Capture", 'r', false, nullptr, "Screen Capture File", false},
    {"Scripting", 's', false, "PLUMOX", "Scripts", false},
    {"Modify Keymaps", 'k', false, nullptr, "Keymap Editor", false},
    {"Test Keymaps", 't', false, nullptr, "Key Test", false},
    {"About", 'a', false, nullptr, "About", false},
};

}  // namespace qx::test

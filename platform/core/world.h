// Which world the program lives in. The client is a device program: device
// paths under one device root, an ARM processor. The desktop tools run on
// the desktop: host paths, drive letters in folders of their own, a current
// folder, an x86 processor, and the registry, mutex files and window
// sockets in the desktop root. A tool chooses its world once, before
// WinMain; the device world is the default.
#pragma once

#include <string>

namespace qx::platform {

void UseDesktopWorld();
bool InDesktopWorld();
// Test control: back to the device world (the desktop tests share a
// binary's process with nothing else, but fixtures tidy up).
void UseDeviceWorld();

// A message's text with the paths of this machine as a person types them
// here: in the desktop world a path that starts with a backslash and whose
// first folder is one of the machine's root ("\tmp\work\termtype.dat") is
// shown with forward slashes up to the end of its line (or to the quote
// that closes it); a drive's path ("C:\...") and other backslashes stay.
// In the device world the text is returned as it is.
std::u16string PathsAsTyped(std::u16string text);

// The program's arguments as the one command line WinMain takes: joined by
// blanks, an argument with a blank in double quotes.
std::u16string CommandLineOf(int argc, char** argv);

}  // namespace qx::platform

#pragma once
// Input typed at a display that shows this process's windows alone (the
// text display): its keys are for those windows, and it may hold keys back
// until the program has taken the ones before them.
#include "platform/windows.h"

namespace qx::window {

// A key (keybd_event's flags) or a character (VK_PACKET) for this process's
// windows, whichever window of another process the device has in front: the
// person sees none of that one.
void TypeKeyHere(BYTE key, DWORD flags);
void TypeCharacterHere(WCHAR character);

// Whether the keys and pointer events typed so far are all taken: the
// thread that gets the keys now has none left in its input, and none waits
// for a window to come in front.
bool TypedInputTaken();

// `taken` is called each time a thread takes the last input typed to it,
// under the module's lock: it may only wake a thread. Null for none.
void SetTypedInputTaken(void (*taken)());

}  // namespace qx::window

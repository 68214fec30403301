// A menu being tracked owns the keyboard and the pointer, whoever has the
// focus (a field window of another thread among them).
#pragma once

namespace qx::window {

// From `on` until the matching off, the calling thread's queue takes every
// key and every pointer message outside its own windows (as a thread
// message, no window), so a press elsewhere closes the menu instead of
// reaching what lies there. Nested calls of one thread count.
void TrackMenuInput(bool on);

// Whether the calling thread tracks a menu now: a loop it runs inside the
// menu's (a nested pump) is to leave the keys and the pointer to the menu.
bool TracksMenuInput();

}  // namespace qx::window

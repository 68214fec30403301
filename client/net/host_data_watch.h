// Host data read as it arrives: a thread of its own waits on the connected
// sessions' sockets and posts the main window a message when one of them
// has data, so that the idle pass that reads and shows it runs at once
// instead of at the idle timer's next tick. It only waits and tells; the
// reading stays the main thread's.
//
// Once it has told, it waits on nothing until the main thread arms it
// again after a pass, so a host's flood (a pass that left data waiting
// does not arm it) still goes at the idle timer's pace, behind keys and
// paints.
#pragma once

#include "platform/windows.h"

// Starts the thread, which posts `message` to `window`; false when it
// could not start (the idle timer alone reads the hosts then).
bool Host_data_watch_start(HWND window, UINT message);
// Tells the thread to end; it posts nothing more.
void Host_data_watch_stop();
// Main thread, after a pass that left no host data waiting: the sockets
// of the sessions whose data a pass reads now are watched; the message is
// posted once when one of them has data (or has closed).
void Host_data_watch_arm();
// Whether the thread is armed now (for tests).
bool Host_data_watch_armed();

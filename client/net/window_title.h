// The main window's title, taken from the shown session: the title a VT/HP
// host set, a WEB session's page title, or the window's own first title.
#pragma once

// -1 restores the first title.
void Update_window_title(int session);

// Test control: the first title is taken again from the window.
void Reset_window_title();

// The main window's title, taken from the shown session.
#pragma once

void Update_window_title(int session);

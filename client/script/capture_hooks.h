// What script capture and the screen capture file take from the display.
#pragma once

// Records a cursor move for the script being captured.
void Capture_cursor_move(int row, int column);
// Appends the active session's screen to the open screen capture file.
void Write_captured_screen(void* capture);

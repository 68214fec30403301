#include "client/shell/runtime/screen_output.h"

#include "client/shell/view_access.h"

void Set_cursor_position(int row, int column) { Set_view_cursor(row, column); }

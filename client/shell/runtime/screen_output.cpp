/*
 * Forwards a cursor position to the view through the runtime services.
 */
#include "client/shell/runtime/screen_output.h"

#include "client/shell/runtime/runtime_services.h"

void Set_cursor_position(int row, int column) { Runtime_services().set_view_cursor(row, column); }

/*
 * Hands cursor moves to the service table, whose default ignores them.
 */
#include "client/runtime/screen_output.h"

#include "client/runtime/runtime_services.h"

void Set_cursor_position(int row, int column) { Runtime_services().set_view_cursor(row, column); }

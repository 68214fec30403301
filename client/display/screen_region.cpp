/*
 * Forwards a region clear to Clear_screen, whatever the bounds, returning 1.
 */
#include "client/display/screen_region.h"

#include "client/display/terminal_display.h"

int Clear_screen_region(int, int, int, int) {
  Clear_screen();
  return 1;
}

/*
 * Borrows the screen's device context to read its depth; a printer needs none.
 */
#include "shared/screenview/display_depth.h"

#include "platform/windows.h"

int Get_display_bits_per_pixel(int printer) {
  if (printer) return 2;
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits;
}

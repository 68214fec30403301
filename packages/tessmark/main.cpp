// The program Tessmark: no window and no command line.
#include <cstdio>

#include "packages/tessmark/tessmark.h"
#include "platform/gdi/gdi_draw.h"

int main() {
  // [MESSAGE] boxes on a display read in the machine's faces.
  qx::gdi::RegisterMachineFonts([](const char* line) { std::fprintf(stderr, "Tessmark: %s\n", line); });
  return tessmark::Pkgproc_WinMain();
}

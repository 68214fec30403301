// The program Tessmark: no window and no command line.
#include "packages/tessmark/tessmark.h"

int main() { return tessmark::Pkgproc_WinMain(); }

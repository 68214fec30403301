#include <cstdio>

// The start-up frame (WinMain, the main thread and the application object)
// is not built yet; say so plainly rather than pretend to run.
int main() {
  std::fprintf(stderr, "Sablirox: the client cannot start yet; its start-up frame is not built.\n");
  return 1;
}

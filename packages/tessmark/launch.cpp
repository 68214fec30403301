// Stand-in until the shell's execute function exists: nothing is started.
#include "packages/tessmark/launch.h"

#include <cstdio>

namespace tessmark {

bool Start_package_program(const char16_t*, const char16_t*, const char16_t*) {
  static bool warned = false;
  if (!warned) std::fprintf(stderr, "Tessmark: ShellExecuteEx is not available yet\n");
  warned = true;
  return false;
}

}  // namespace tessmark

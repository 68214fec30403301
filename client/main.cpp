// The Sablirox program: WinMain with the platform's instance handle, the
// command line as UTF-16 and SW_SHOW; its result is the exit code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/display/terminal_cells.h"
#include "client/shell/startup.h"
#include "platform/core/world.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"

namespace {
// Started from a shell, the client shows itself there unless QX_DISPLAY
// asks for another display. Set before the other global objects are built:
// some of them ask the display for its depth, which chooses it.
struct ShownInTheTerminal {
  ShownInTheTerminal() { qx::display::ShowInTerminalUnlessAsked("Sablirox"); }
} g_shownInTheTerminal __attribute__((init_priority(101)));
}  // namespace

int main(int argc, char** argv) {
  std::u16string line = qx::platform::CommandLineOf(argc, argv);
  Register_terminal_cell_source();
  // The machine's fonts draw the screen; without them the built-in faces
  // show every character as its outline.
  qx::gdi::RegisterMachineFonts([](const char* line) { std::fprintf(stderr, "Sablirox: %s\n", line); });
  const int code = WinMain(GetModuleHandleW(nullptr), nullptr, line.data(), SW_SHOW);
  // A main thread that had to be given up on may still be running: the
  // process ends without destroying the objects it may be using.
  if (Main_thread_was_forced()) std::_Exit(code);
  return code;
}

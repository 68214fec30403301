// Quillet's run: start-up (the configuration folder, the command line),
// the main dialog, saving on Done or reloading on Cancel, and the exit
// code. WinMain calls it; tests run it in their own process.
#pragma once

#include "platform/windows.h"

// `commandLine`: what follows the program's name. The exit code.
int Run_quillet(HINSTANCE resources, const WCHAR* commandLine);

// The exit code when Quillet could not start (no TERMCFG.BIN, a SCRIPTS.BIN
// not read whole), with or without -ExitCode: no script's position (0 and
// up) and not -1 (none chosen), so that a caller never takes it for a choice.
inline constexpr int kQuilletCouldNotStart = -2;

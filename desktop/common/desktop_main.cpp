// The start of every desktop tool: the desktop world is chosen before
// anything else runs, then the tool's WinMain gets the instance handle, the
// command line after the program's word and SW_SHOW; its result is the
// exit code, all 32 bits of it told to a parent of ours.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi_draw.h"
#include "platform/windows.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

namespace {

// The line a parent started us with, exactly as it wrote it (the platform
// of a parent program passes it); else the program's name and its
// arguments joined.
std::u16string StartingLine(int argc, char** argv) {
  if (qx::platform::CommandLineFromParent()) return GetCommandLineW();
  WCHAR self[MAX_PATH];
  std::u16string name(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  if (name.find(u' ') != std::u16string::npos) name = u"\"" + name + u"\"";
  std::u16string arguments = qx::platform::CommandLineOf(argc, argv);
  return arguments.empty() ? name : name + u" " + arguments;
}

}  // namespace

int main(int argc, char** argv) {
  qx::platform::UseDesktopWorld();
  // A desktop tool's screen is a desktop's, not the handheld's, unless asked
  // otherwise; the tools it starts inherit it.
  const char* screen = std::getenv("QX_SCREEN");
  if (screen == nullptr || *screen == '\0') setenv("QX_SCREEN", "1024x768", 1);
  const std::u16string line = StartingLine(argc, argv);
  qx::platform::SetCommandLine(line);
  // The machine's fonts draw the windows; without them the built-in faces
  // show every character as its outline.
  qx::gdi::RegisterMachineFonts([](const char* text) { std::fprintf(stderr, "%s\n", text); });
  std::u16string arguments = qx::platform::ArgumentsOf(line);
  const int code = WinMain(GetModuleHandleW(nullptr), nullptr, arguments.data(), SW_SHOW);
  qx::kernel::SendExitCode(code);  // the host's status keeps only its low 8 bits
  return code;
}

// A program for trying the device libraries in front of a person (run it
// with QX_DISPLAY=sdl): the shell taskbar covered by Ormidev's bar (a tap on
// its start square or the Windows key opens the About sheet with the pages
// of Ormidev and Network), in a device root of its own. Not a test.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/extension/extension_contract.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/windows.h"
#include "platform/window/shell_taskbar.h"

namespace {

GetAboutPropSheetFunction g_devicePage = nullptr;
GetAboutPropSheetFunction g_networkPage = nullptr;

void Show_about_sheet() {
  PROPSHEETPAGEW pages[2] = {};
  UINT count = 0;
  for (GetAboutPropSheetFunction page : {g_devicePage, g_networkPage})
    if (page && page(&pages[count])) pages[count++].dwSize = sizeof(PROPSHEETPAGEW);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.pszCaption = u"About";
  header.nPages = count;
  header.ppsp = pages;
  PropertySheetW(&header);
}

}  // namespace

int main() {
  qx::gdi::RegisterMachineFonts([](const char* line) { std::fprintf(stderr, "%s\n", line); });
  HMODULE device = LoadLibraryW(u"Ormidev.dll");
  HMODULE network = LoadLibraryW(u"Network.dll");
  if (!device || !network) {
    std::fprintf(stderr, "Ormidev.so and Network.so must lie beside this program.\n");
    return 1;
  }
  g_devicePage = reinterpret_cast<GetAboutPropSheetFunction>(GetProcAddress(device, "GetAboutPropSheet"));
  g_networkPage = reinterpret_cast<GetAboutPropSheetFunction>(GetProcAddress(network, "GetAboutPropSheet"));
  reinterpret_cast<BOOL (*)()>(GetProcAddress(device, "Initialize"))();
  HWND main = CreateWindowExW(0, u"STATIC", u"Device libraries", WS_POPUP | WS_VISIBLE, 0, 0,
                              GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 26, nullptr, nullptr,
                              nullptr, nullptr);
  qx::window::StartShellTaskbar();
  SetForegroundWindow(main);
  // The start square's tap comes on the taskbar's thread: it asks this one.
  static DWORD mainThread = GetCurrentThreadId();
  reinterpret_cast<int (*)(void (*)(POINT*, void*), void*)>(GetProcAddress(device, "SetQuorvaneCallback"))(
      [](POINT*, void*) { PostThreadMessageW(mainThread, WM_APP + 1, 0, 0); }, nullptr);
  const char* mode = std::getenv("QX_DEMO_TASKBAR_MODE");
  reinterpret_cast<int (*)(int)>(GetProcAddress(device, "ShowTaskbar"))(mode ? std::atoi(mode) : 1);
  if (std::getenv("QX_DEMO_ABOUT")) PostThreadMessageW(mainThread, WM_APP + 1, 0, 0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!message.hwnd && message.message == WM_APP + 1) {
      Show_about_sheet();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

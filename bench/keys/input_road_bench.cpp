// A typed key's cost on the platform's input road: keybd_event down and up
// into the foreground thread's queue and out through PeekMessage,
// TranslateMessage and DispatchMessage to a window, as the text and sdl
// displays hand keys over; and the random-pool input the SSL and SSH
// libraries take from every message the client pumps (three per key).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "extensions/include/extension_support.h"
#include "platform/windows.h"

namespace {

// A device root of its own, removed at the end.
struct Root {
  Root() {
    char name[] = "/tmp/qxbench-keys-XXXXXX";
    if (mkdtemp(name)) folder = name;
    setenv("QX_DEVICE_ROOT", folder.c_str(), 1);
  }
  ~Root() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
} g_root;

int g_characters = 0;

LRESULT CALLBACK Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) ++g_characters;
  return DefWindowProcW(window, message, wParam, lParam);
}

void KeyThroughTheInputRoad(benchmark::State& state) {
  WNDCLASSW type{};
  type.lpfnWndProc = Counting;
  type.lpszClassName = u"QxKeyRoadBench";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, u"QxKeyRoadBench", u"keys", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  SetForegroundWindow(window);
  SetFocus(window);
  g_characters = 0;
  for (auto _ : state) {
    keybd_event('A', 0, 0, 0);
    keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (g_characters != static_cast<int>(state.iterations())) state.SkipWithError("keys were lost");
  DestroyWindow(window);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KeyThroughTheInputRoad)->Unit(benchmark::kMicrosecond);

// A key's three messages (down, character, up), each offered to the SSL
// and the SSH library's pool as the client's message pump does.
void RandomPoolInputOfAKey(benchmark::State& state) {
  for (auto _ : state) {
    for (const UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP})
      for (int library = 0; library < 2; ++library) Add_random_event(message, 0x41, 0x1E0001, true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RandomPoolInputOfAKey)->Unit(benchmark::kMicrosecond);

}  // namespace

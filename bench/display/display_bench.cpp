// The screen view's redraw: a whole 24 x 80 screen changed, one changed cell
// among unchanged ones, a paint of the window, and the FreeType face.
#include <benchmark/benchmark.h>

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/windows.h"

namespace {

struct Screen {
  explicit Screen(bool machineFont) {
    qx::gdi::ResetForTest();
    if (machineFont) qx::gdi::RegisterMachineFonts();
    config = Create_terminal_config();
    if (machineFont) strcpy(config->FontFace, "DejaVu Sans Mono");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"BenchTerminal";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, u"BenchTerminal", u"", WS_POPUP | WS_VISIBLE, 0, 0, 820, 460, nullptr,
                             nullptr, nullptr, nullptr);
    view = new CScreenView(&instance, window);
    view->ApplySettings(config);
    view->ResizePlanes(24, 80);
    view->ClearScreen();
  }
  ~Screen() {
    delete view;
    DestroyWindow(window);
    Destroy_terminal_config(config);
  }
  // Every cell gets a new character; attributes change every eight cells.
  void Fill(int round) {
    for (int row = 0; row < 24; ++row)
      for (int column = 0; column < 80; ++column) {
        *view->GetCharCell(row, column) = static_cast<WCHAR>(u'!' + (row + column + round) % 90);
        *view->GetAttributeCell(row, column) = static_cast<DisplayAttribute>(2 + (column / 8 + round) % 2 * 13);
      }
  }
  HINSTANCE instance = nullptr;
  TerminalConfig* config = nullptr;
  HWND window = nullptr;
  CScreenView* view = nullptr;
};

void WholeScreen(benchmark::State& state) {
  Screen screen(state.range(0) != 0);
  int round = 0;
  for (auto _ : state) {
    screen.Fill(++round);
    screen.view->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  }
  state.SetItemsProcessed(state.iterations() * 24 * 80);
}
BENCHMARK(WholeScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void OneCell(benchmark::State& state) {
  Screen screen(false);
  screen.Fill(0);
  screen.view->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  WCHAR next = u'A';
  for (auto _ : state) {
    *screen.view->GetCharCell(12, 40) = next;
    next = next == u'Z' ? u'A' : static_cast<WCHAR>(next + 1);
    screen.view->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  }
}
BENCHMARK(OneCell)->Unit(benchmark::kMicrosecond);

void Paint(benchmark::State& state) {
  Screen screen(false);
  screen.Fill(0);
  screen.view->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  RECT client;
  GetClientRect(screen.window, &client);
  for (auto _ : state) {
    HDC dc = GetDC(screen.window);
    screen.view->OnPaint(dc, client);
    ReleaseDC(screen.window, dc);
  }
}
BENCHMARK(Paint)->Unit(benchmark::kMicrosecond);

}  // namespace

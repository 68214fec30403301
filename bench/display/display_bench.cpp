// The screen view's redraw: a whole 24 x 80 screen changed, one changed cell
// among unchanged ones, a paint of the window, and the FreeType face; and
// the whole road of a VT session: host bytes parsed, the view's cells
// updated from the session and drawn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/display/vt_session_side.h"
#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/shell/host_screen_writers.h"
#include "client/shell/session.h"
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

// Screens of colour listing: every row new, the colours of a listing
// (directories, links, programs) and plain text between them. Each screen
// homes the cursor and writes every row to its end.
std::vector<std::string> Listing_screens(int rows, int columns, int count) {
  static const char* const kColours[] = {"\x1b[0m", "\x1b[01;34m", "\x1b[01;36m", "\x1b[01;32m", "\x1b[0m"};
  std::vector<std::string> screens;
  char line[64];
  for (int screen = 0; screen < count; ++screen) {
    std::string bytes = "\x1b[H";
    for (int row = 0; row < rows; ++row) {
      std::string text;
      std::snprintf(line, sizeof line, "-rw-r--r-- 1 user staff %8d Dec 12 19:%02d ", (screen * 977 + row * 131) % 99999999,
                    (screen + row) % 60);
      text += line;
      for (int word = 0; static_cast<int>(text.size()) < columns; ++word) {
        const int colour = (screen + row + word) % 5;
        std::snprintf(line, sizeof line, "%sname%d_%d%s ", kColours[colour], screen % 97, row * 7 + word,
                      colour ? "\x1b[0m" : "");
        text += line;
      }
      // Cut to the row's width in characters, escapes not counted.
      std::string cut;
      int shown = 0;
      for (size_t i = 0; i < text.size() && shown < columns; ++i) {
        if (text[i] == '\x1b') {
          size_t end = text.find('m', i);
          cut += text.substr(i, end - i + 1);
          i = end;
          continue;
        }
        cut += text[i];
        ++shown;
      }
      bytes += cut + "\x1b[0m";
      if (row + 1 < rows) bytes += "\r\n";
    }
    screens.push_back(bytes);
  }
  return screens;
}

// Bytes in, view drawn: the parse of a whole screen of a session in the
// background, then the idle pass's update of the view from it and the
// view's redraw of its changed cells.
void WholePath(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), columns = static_cast<int>(state.range(1));
  Screen screen(false);
  const TerminalConfig* saved = g_pSettings;
  g_pSettings = screen.config;
  screen.config->ScreenRows = static_cast<BYTE>(rows);
  screen.config->ScreenColumns = static_cast<BYTE>(columns);
  if (!Start_bench_vt_session(rows, columns)) {
    state.SkipWithError("no session of that size");
    return;
  }
  screen.view->ResizePlanes(static_cast<WORD>(rows), static_cast<WORD>(columns));
  CETNEmulator emulator(nullptr, 0);
  g_pActiveView = screen.view;
  g_pActiveEmulator = &emulator;
  const std::vector<std::string> screens = Listing_screens(rows, columns, 64);
  size_t next = 0, bytes = 0;
  for (auto _ : state) {
    const std::string& host = screens[next++ % screens.size()];
    g_nActiveSession = 1;  // parsed as a block arriving for it
    Feed_bench_vt_session(host);
    g_nActiveSession = 0;
    Update_vthp_display();
    screen.view->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
    bytes += host.size();
  }
  // 1 when the view shows the listing: a check that the road was taken.
  state.counters["shown"] = *screen.view->GetCharCell(0, 0) == u'-' && *screen.view->GetCharCell(rows - 1, 1) == u'r';
  g_nActiveSession = 1;
  g_pActiveView = nullptr;
  g_pActiveEmulator = nullptr;
  g_pSettings = const_cast<TerminalConfig*>(saved);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(WholePath)->Args({24, 80})->Args({27, 132})->Unit(benchmark::kMicrosecond);

}  // namespace

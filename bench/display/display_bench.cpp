// The screen view's redraw: a whole 24 x 80 screen changed, one changed cell
// among unchanged ones, a paint of the window, and the FreeType face; and
// the whole road of a VT, 3270 and 5250 session: host bytes parsed, the
// view's cells updated from the session and drawn, the window painted,
// for a whole new screen and for a change of three rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/display/host_session_side.h"
#include "bench/display/vt_session_side.h"
#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/shell/host_screen_writers.h"
#include "client/runtime/session.h"
#include "client/shell/view_access.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/windows.h"

namespace {

CScreenView* g_pPaintedView = nullptr;

// The window paints what was invalidated of it from the view, as the
// terminal window does.
LRESULT CALLBACK Bench_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT || !g_pPaintedView) return DefWindowProcW(window, message, wParam, lParam);
  RECT parts[qx::window::kMaxInvalidParts];
  const int partCount = qx::window::GetUpdateRects(window, parts, qx::window::kMaxInvalidParts);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  g_pPaintedView->OnPaint(dc, paint.rcPaint, parts, partCount);
  EndPaint(window, &paint);
  return 0;
}

struct Screen {
  explicit Screen(bool machineFont, int width = 820, int height = 460) {
    qx::gdi::ResetForTest();
    if (machineFont) qx::gdi::RegisterMachineFonts();
    config = Create_terminal_config();
    if (machineFont) strcpy(config->FontFace, "DejaVu Sans Mono");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Bench_window_proc;
    windowClass.lpszClassName = u"BenchTerminal";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, u"BenchTerminal", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                             nullptr, nullptr, nullptr);
    view = new CScreenView(&instance, window);
    view->ApplySettings(config);
    view->ResizePlanes(24, 80);
    view->ClearScreen();
  }
  ~Screen() {
    g_pPaintedView = nullptr;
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

// Three rows of a listing written anew at the top, middle and bottom of
// the screen (cursor addressing, then the row's text), the rest as it was.
std::vector<std::string> Three_row_listings(int rows, int columns, int count) {
  const std::vector<std::string> whole = Listing_screens(rows, columns, count);
  std::vector<std::string> changes;
  for (int screen = 0; screen < count; ++screen) {
    std::string bytes;
    for (const int row : {1, rows / 2, rows - 2}) {
      // The row's text is cut from a whole screen of another round.
      const std::string& source = whole[(screen + row) % count];
      size_t start = 3;  // past the home
      for (int skip = 0; skip < row; ++skip) start = source.find("\r\n", start) + 2;
      const size_t end = source.find("\r\n", start);
      char home[24];
      std::snprintf(home, sizeof home, "\x1b[%d;1H", row + 1);
      bytes += home + source.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    changes.push_back(bytes);
  }
  return changes;
}

// Bytes in, window painted: the parse of a screen of a session in the
// background, then the idle pass's update of the view from it (the view
// redraws its changed cells and invalidates what it drew, then the idle
// pass redraws it once more) and the window's paint from the view's bitmap. Arguments: the emulation (0 VT,
// 1 3270, 2 5250) and 27 x 132 (1) or 24 x 80 (0). VT screens are a colour
// listing (every row new); 3270 and 5250 screens full forms whose text
// changes in every character from one screen to the next. With
// `threeRows` only three rows of the screen change each time (top,
// middle, bottom), the rest staying as the first whole screen left it.
void Road(benchmark::State& state, bool threeRows) {
  const BenchHost host = static_cast<BenchHost>(state.range(0));
  const bool wide = state.range(1) != 0;
  const int rows = wide ? 27 : 24, columns = wide ? 132 : 80;
  Screen screen(false, wide ? 1340 : 820, wide ? 520 : 460);
  const TerminalConfig* saved = g_pSettings;
  g_pSettings = screen.config;
  screen.config->ScreenRows = static_cast<BYTE>(rows);
  screen.config->ScreenColumns = static_cast<BYTE>(columns);
  const bool started = host == BenchHost::kVt ? Start_bench_vt_session(rows, columns)
                                              : Start_bench_host_session(host, wide);
  int hostRows = rows, hostColumns = columns;
  if (host != BenchHost::kVt) {
    Feed_bench_host_form(host, wide, 0);
    Bench_host_screen_size(host, &hostRows, &hostColumns);
  }
  if (!started || hostRows != rows || hostColumns != columns) {
    state.SkipWithError("no session of that size");
    g_pSettings = const_cast<TerminalConfig*>(saved);
    return;
  }
  // As the client does for a session of a new size: the font and the
  // columns the window shows follow it.
  screen.view->ResizePlanes(static_cast<WORD>(rows), static_cast<WORD>(columns));
  screen.view->SetFontSize(screen.view->GetFontSize());
  CETNEmulator emulator(nullptr, 0);
  g_pActiveView = screen.view;
  g_pActiveEmulator = &emulator;
  g_pPaintedView = screen.view;
  void (*const update)() = host == BenchHost::kVt     ? Update_vthp_display
                           : host == BenchHost::k3270 ? Update_3270_display
                                                      : Update_5250_display;
  const std::vector<std::string> screens = Listing_screens(rows, columns, 64);
  const std::vector<std::string> changes = threeRows ? Three_row_listings(rows, columns, 64) : screens;
  size_t next = 0, bytes = 0;
  const auto feed = [&](bool whole) {
    g_nActiveSession = 1;  // parsed as a block arriving for it
    if (host == BenchHost::kVt) {
      const std::string& listing = whole ? screens[next % screens.size()] : changes[next % changes.size()];
      Feed_bench_vt_session(listing);
      bytes += listing.size();
    } else if (whole) {
      Feed_bench_host_form(host, wide, static_cast<int>(next));
    } else {
      Feed_bench_host_three_rows(host, wide, static_cast<int>(next));
    }
    ++next;
    g_nActiveSession = 0;
    update();
    // The idle pass redraws the view once more after the update, as
    // Show_requested_screen does.
    Redraw_screen_view();
    UpdateWindow(screen.window);
  };
  if (threeRows) {
    feed(true);  // the screen the changes are made to
    bytes = 0;
  }
  for (auto _ : state) feed(!threeRows);
  // 1 when the view shows the screen: a check that the road was taken.
  const WCHAR label = *screen.view->GetCharCell(rows - 1, 3);  // a form's label, a listing's mode
  state.counters["shown"] = host == BenchHost::kVt ? *screen.view->GetCharCell(0, 0) == u'-' && label == u'-'
                                                   : label >= u'A' && label <= u'I';
  g_nActiveSession = 1;
  g_pActiveView = nullptr;
  g_pActiveEmulator = nullptr;
  g_pSettings = const_cast<TerminalConfig*>(saved);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  if (bytes) state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void WholePath(benchmark::State& state) { Road(state, false); }
void ThreeRows(benchmark::State& state) { Road(state, true); }

// QX_BENCH_ITERATIONS fixes the loop's length, so that two runs of
// different lengths under callgrind give the instructions of a screen
// without the set-up.
benchmark::internal::Benchmark* Register_road(const char* name, void (*road)(benchmark::State&)) {
  benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark(name, road)
                                              ->ArgNames({"host", "wide"})
                                              ->ArgsProduct({{0, 1, 2}, {0, 1}})
                                              ->Unit(benchmark::kMicrosecond);
  if (const char* iterations = std::getenv("QX_BENCH_ITERATIONS")) bench->Iterations(std::atoi(iterations));
  return bench;
}
benchmark::internal::Benchmark* const kWholePath = Register_road("WholePath", WholePath);
benchmark::internal::Benchmark* const kThreeRows = Register_road("ThreeRows", ThreeRows);

}  // namespace

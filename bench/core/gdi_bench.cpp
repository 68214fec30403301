// Drawing into a memory DC: a key of the on-screen keyboard (a frame, its
// face and its label) into a 32-bit DIB section, as the keyboard draws
// every key, against the same into a plain bitmap.
#include <benchmark/benchmark.h>

#include "platform/windows.h"

namespace {

HBITMAP Dib_section(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// Argument 0: 0 a plain bitmap, 1 a DIB section; 1 and 2: its size.
void BM_DrawKeyIntoBitmap(benchmark::State& state) {
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  HBITMAP bitmap = state.range(0) ? Dib_section(width, height) : CreateBitmap(width, height, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SetBkMode(dc, TRANSPARENT);
  int key = 0;
  for (auto _ : state) {
    const int x = (key % 10) * (width / 10);
    const int y = (key / 10 % 4) * (height / 4);
    const RECT outer{x, y, x + width / 10, y + height / 4};
    const RECT face{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    RECT label = face;
    FillRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(dc, &face, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawTextW(dc, u"Q", -1, &label, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    ++key;
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
}
BENCHMARK(BM_DrawKeyIntoBitmap)
    ->ArgNames({"dib", "width", "height"})
    ->Args({0, 480, 160})
    ->Args({1, 480, 160})
    ->Args({0, 800, 300})
    ->Args({1, 800, 300});

}  // namespace

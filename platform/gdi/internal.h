// The gdi module's objects, shared by its files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/handle.h"
#include "platform/display/display.h"
#include "platform/loader/resource.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"

namespace qx::gdi {

// Four pixels a store (the compiler leaves a fill of unknown length to one
// pixel at a time), the last four overlapping the ones before them.
inline void Fill_pixels(uint32_t* pixels, size_t count, uint32_t pixel) {
  size_t i = 0;
#if defined(__SSE2__)
  if (count >= 4) {
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    // Sixteen pixels a step, so a row of a screen costs few loop tests.
    for (; i + 16 < count; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i + 4), four);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i + 8), four);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i + 12), four);
    }
    for (; i + 4 < count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + count - 4), four);
    return;
  }
#endif
  for (; i < count; ++i) pixels[i] = pixel;
}

// One lock for every DC and object: drawing is short and rarely contended.
std::recursive_mutex& Lock();
using Hold = std::lock_guard<std::recursive_mutex>;

enum class Kind { Pen, Brush, Font, Bitmap, Region };

struct Object : qx::KernelObject {
  explicit Object(Kind k) : kind(k) {}
  Kind kind;
  bool stock = false;
  int selected = 0;  // DCs that have it selected
};

struct BrushObject final : Object {
  BrushObject() : Object(Kind::Brush) {}
  LOGBRUSH log{};
};

struct PenObject final : Object {
  PenObject() : Object(Kind::Pen) {}
  LOGPEN log{};
};

struct FontObject final : Object {
  FontObject() : Object(Kind::Font) {}
  LOGFONTW log{};
  std::shared_ptr<FontFace> face;
  FontMetrics metrics;
};

// Disjoint rectangles; an empty list is the empty region.
struct RegionObject final : Object {
  RegionObject() : Object(Kind::Region) {}
  std::vector<RECT> rects;
};

// A DIB section's own memory: the header, the colour table (or the three
// masks of BI_BITFIELDS) and the pixels in the caller's format, which the
// caller reads and writes through the bits pointer.
struct DibSection {
  qx::resource::BitmapInfo info;
  std::vector<BYTE> block;
};

struct BitmapObject final : Object {
  BitmapObject() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPixel = 32;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  std::unique_ptr<DibSection> dib;  // set for a DIB section
  std::vector<qx::display::TextMark> marks;  // see MarksWanted
};

// Bitmap resources and DIB sections: little-endian values, mask channels
// and a device-independent bitmap decoded into 32-bit pixels.
uint32_t ReadLittle(const BYTE* p, int bytes);
uint32_t Channel(uint32_t pixel, uint32_t mask);
bool DecodeDib(const std::vector<BYTE>& dib, const qx::resource::BitmapInfo& info,
               std::vector<uint32_t>& pixels);
// A DIB section's pixels follow what the caller wrote into its bits
// before they are read, and its bits follow what was drawn into the
// pixels afterwards; both do nothing for other bitmaps. Under Lock().
void SyncFromDib(BitmapObject& bitmap);
void SyncToDib(BitmapObject& bitmap);

struct DcState {
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<PenObject> pen;
  std::shared_ptr<FontObject> font;
  std::shared_ptr<BitmapObject> bitmap;
  HGDIOBJ brushHandle = nullptr;
  HGDIOBJ penHandle = nullptr;
  HGDIOBJ fontHandle = nullptr;
  HGDIOBJ bitmapHandle = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT position{0, 0};
  int dashPhase = 0;  // pixels of the dash pattern drawn since the last MoveToEx
  POINT viewport{0, 0};  // where DC coordinate (0, 0) lands on the device
  bool clipped = false;  // IntersectClipRect: drawing stays inside `clip`
  RECT clip{0, 0, 0, 0};
};

struct DcObject final : qx::KernelObject {
  enum Type { Screen, Window, Memory } type = Screen;
  HWND window = nullptr;
  bool wholeWindow = false;  // GetWindowDC: the frame too, from the window's corner
  DcState state;
  std::vector<DcState> saved;
};

std::shared_ptr<DcObject> FindDc(HDC dc);  // sets ERROR_INVALID_HANDLE when unknown
std::shared_ptr<Object> FindObject(HGDIOBJ object);
// A brush handle, or a system colour index plus one as window classes use.
bool BrushColor(HBRUSH brush, COLORREF& color, bool& hollow);
// Fills the DC's defaults (stock brush, pen, font; 1x1 bitmap for memory DCs).
void SelectDefaults(DcObject& dc);
void ReleaseSelection(DcState& state);
void AddSelection(DcState& state);

// A DC's coordinates are any ints and its origins move them further, so
// positions on a raster are worked out in 64 bits. No surface reaches this
// far from its corner, nor any glyph or pen from its point: what lies
// beyond draws nothing, and a position held within it is an int that
// takes a glyph's size or a surface's added without overflow.
constexpr int64_t kFar = int64_t{1} << 28;
inline bool Near(int64_t at) { return at > -kFar && at < kFar; }
inline LONG Held(int64_t at) { return static_cast<LONG>(std::clamp(at, -kFar, kFar)); }
// A size or position handed back to a caller: int's nearest value.
inline int Saturated(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A rectangle whose edges may lie past int's range (one past INT_MAX, or
// moved by an origin).
struct Span {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  Span() = default;
  Span(int64_t l, int64_t t, int64_t r, int64_t b) : left(l), top(t), right(r), bottom(b) {}
  Span(const RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
};
inline Span Intersection(const Span& a, const Span& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
inline bool Empty(const Span& s) { return s.left >= s.right || s.top >= s.bottom; }
inline bool Contains(const Span& outer, const Span& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Where a DC draws: the raster and the offset of DC coordinates in it (the
// window's place on its surface and the viewport origin).
struct Canvas {
  Raster raster;
  int64_t dx = 0;
  int64_t dy = 0;
  void Put(int64_t x, int64_t y, uint32_t pixel) const {
    x += dx;
    y += dy;
    const RECT& clip = raster.clip;
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
      raster.pixels[static_cast<size_t>(y) * raster.stride + static_cast<size_t>(x)] = pixel;
  }
  // The DC rectangle on the raster, held within kFar.
  RECT OnRaster(const Span& area) const {
    return {Held(area.left + dx), Held(area.top + dy), Held(area.right + dx), Held(area.bottom + dy)};
  }
  // The part of the DC rectangle inside the clip, on the raster; false when none.
  bool Visible(const Span& area, RECT& visible) const {
    const Span on = Intersection({area.left + dx, area.top + dy, area.right + dx, area.bottom + dy}, raster.clip);
    if (Empty(on)) return false;
    visible = {static_cast<LONG>(on.left), static_cast<LONG>(on.top), static_cast<LONG>(on.right),
               static_cast<LONG>(on.bottom)};
    return true;
  }
  void Fill(const Span& area, uint32_t pixel) const;
};
// Runs `draw` with the DC's canvas while nothing else draws there; false
// when the DC has nowhere to draw (the screen DC, a hidden display).
bool WithCanvas(const DcObject& dc, void (*draw)(const Canvas& canvas, void* context),
                void* context);
template <class F>
bool Draw(const DcObject& dc, F&& draw) {
  return WithCanvas(
      dc, [](const Canvas& canvas, void* context) { (*static_cast<F*>(context))(canvas); }, &draw);
}

// Runs of text kept beside a raster's pixels (marks.cpp), only while the
// display shows cells; all in raster coordinates and under Lock().
bool MarksWanted();
// A run drawn at `box` replaces the characters of runs whose middle it covers.
void MarkRun(const Raster& raster, RECT box, std::u16string text, uint32_t ink);
// `area` was painted over: the characters whose middle lies there go (a run
// left in pieces on either side).
void Unmark(const Raster& raster, RECT area);
// `area` was inverted: so is the ink of the characters there.
void InvertMarks(const Raster& raster, RECT area);
// The pieces of runs whose characters' middles lie in `area`, from its corner.
std::vector<qx::display::TextMark> MarksIn(const Raster& raster, RECT area);

// Metrics of a realised font, with the face chosen for its logical font.
void RealiseFont(FontObject& font);
// The stock fonts look up their faces again (a face registered after they
// were made, by a DC that a static initialiser asked for, is theirs now).
void RealiseStockFonts();
const FontObject& DefaultFont();

}  // namespace qx::gdi

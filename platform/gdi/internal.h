// The gdi module's objects, shared by its files.
#pragma once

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

// Four pixels a store: the compiler leaves a fill of unknown length to one
// pixel at a time.
inline void Fill_pixels(uint32_t* pixels, size_t count, uint32_t pixel) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
  for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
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

// Where a DC draws: the raster and the offset of DC coordinates in it.
struct Canvas {
  Raster raster;
  int dx = 0;
  int dy = 0;
  void Put(int x, int y, uint32_t pixel) const { raster.Put(x + dx, y + dy, pixel); }
  void Fill(RECT area, uint32_t pixel) const;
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
// A run drawn at `box` replaces the runs whose middle it covers.
void MarkRun(const Raster& raster, RECT box, std::u16string text, uint32_t ink);
// `area` was painted over: the runs whose middle lies there go.
void Unmark(const Raster& raster, RECT area);
// `area` was inverted: so is the ink of the runs there.
void InvertMarks(const Raster& raster, RECT area);
// The runs whose middle lies in `area`, from its corner.
std::vector<qx::display::TextMark> MarksIn(const Raster& raster, RECT area);

// Metrics of a realised font, with the face chosen for its logical font.
void RealiseFont(FontObject& font);
// The stock fonts look up their faces again (a face registered after they
// were made, by a DC that a static initialiser asked for, is theirs now).
void RealiseStockFonts();
const FontObject& DefaultFont();

}  // namespace qx::gdi

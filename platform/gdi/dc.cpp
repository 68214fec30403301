// DCs, objects, selection, colours, filling and lines.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "platform/display/display.h"
#include "platform/gdi/internal.h"
#include "platform/window/window.h"

namespace qx::gdi {
namespace {

// Implements device contexts over 32-bit pixel buffers, with the brushes, pens, fonts and bitmaps
// selected into them. Calls that use a DC's state turn the handle into a shared object, take Lock,
// then change the state or give Draw a lambda that paints on a Canvas. WithCanvas picks the
// buffer, a memory DC's bitmap or a window's surface, and wraps the callback in the viewport shift
// and the clip. Objects count their selections, saved states included, and DeleteObject refuses
// one still counted; stock objects are made once and kept.
std::atomic<int> g_screenBits{16};

// The device's colour scheme: light grey faces, white windows, black text.
constexpr COLORREF kSysColors[] = {
    RGB(200, 200, 200), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(224, 224, 224), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(192, 192, 192), RGB(0, 0, 0),
};
// Sizes the table of system brushes and bounds the indexes in GetSysColor, GetSysColorBrush and
// BrushColor, so adding a colour above extends all of them together.
constexpr int kSysColorCount = sizeof(kSysColors) / sizeof(kSysColors[0]);

HGDIOBJ Enter(std::shared_ptr<Object> object) { return qx::NewHandle(std::move(object)); }

// The stock flag is what makes DeleteObject leave an object alone, so only the brushes built in
// Stocks pass true here.
HGDIOBJ MakeBrush(COLORREF color, UINT style, bool stock) {
  auto brush = std::make_shared<BrushObject>();
  brush->log = {style, color, 0};
  brush->stock = stock;
  return Enter(brush);
}

// A pen's width lives in the x half of its lopnWidth point and y stays 0; Rectangle and LineTo
// read only x when they decide whether to dash.
HGDIOBJ MakePen(int style, int width, COLORREF color, bool stock) {
  auto pen = std::make_shared<PenObject>();
  pen->log = {static_cast<UINT>(style), {width, 0}, color};
  pen->stock = stock;
  return Enter(pen);
}

HGDIOBJ MakeStockFont(int height, BYTE pitch, const char16_t* face) {
  auto font = std::make_shared<FontObject>();
  font->log.lfHeight = height;
  font->log.lfWeight = FW_NORMAL;
  font->log.lfPitchAndFamily = pitch;
  // Copies the characters without the terminator, so the name ends where the rest of lfFaceName is
  // already zero. The face must be shorter than that array.
  std::copy(face, face + std::char_traits<char16_t>::length(face), font->log.lfFaceName);
  font->stock = true;
  // The font is realised before it gets a handle, so no caller can reach it half made.
  RealiseFont(*font);
  return Enter(font);
}

template <class T>
std::shared_ptr<T> ObjectAs(HGDIOBJ handle, Kind kind) {
  // The kind test is what makes the static cast below valid. A handle of another kind gives null
  // without touching the last error, whereas an unknown one has ERROR_INVALID_HANDLE set by
  // FindObject.
  auto object = FindObject(handle);
  if (!object || object->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}

struct Stock {
  // Indexed directly by the stock object numbers. Numbers that Stocks does not fill stay null, and
  // GetStockObject returns that null as it is.
  std::array<HGDIOBJ, DEFAULT_GUI_FONT + 1> objects{};
  std::array<HGDIOBJ, kSysColorCount> sysBrushes{};
  HGDIOBJ defaultBitmap = nullptr;
  // What every new DC selects, held here so that making a DC (a window DC
  // for each paint and each cursor blink) looks none of them up.
  std::shared_ptr<BrushObject> whiteBrush;
  std::shared_ptr<PenObject> blackPen;
  std::shared_ptr<FontObject> systemFont;
  std::shared_ptr<BitmapObject> oneByOne;
};

Stock& Stocks() {
  // Built on first use, which the language makes once only even with several threads, and never
  // deleted, so stock handles still work while static objects are being destroyed at exit.
  static Stock* stock = [] {
    auto* s = new Stock;
    s->objects[WHITE_BRUSH] = MakeBrush(RGB(255, 255, 255), BS_SOLID, true);
    s->objects[LTGRAY_BRUSH] = MakeBrush(RGB(192, 192, 192), BS_SOLID, true);
    s->objects[GRAY_BRUSH] = MakeBrush(RGB(128, 128, 128), BS_SOLID, true);
    s->objects[DKGRAY_BRUSH] = MakeBrush(RGB(64, 64, 64), BS_SOLID, true);
    s->objects[BLACK_BRUSH] = MakeBrush(RGB(0, 0, 0), BS_SOLID, true);
    s->objects[NULL_BRUSH] = MakeBrush(0, BS_NULL, true);
    s->objects[WHITE_PEN] = MakePen(PS_SOLID, 1, RGB(255, 255, 255), true);
    s->objects[BLACK_PEN] = MakePen(PS_SOLID, 1, RGB(0, 0, 0), true);
    s->objects[NULL_PEN] = MakePen(PS_NULL, 1, 0, true);
    const int kFixed[] = {OEM_FIXED_FONT, ANSI_FIXED_FONT, SYSTEM_FIXED_FONT};
    for (int index : kFixed) s->objects[index] = MakeStockFont(-12, FIXED_PITCH | FF_MODERN, u"Courier New");
    const int kVariable[] = {ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, DEFAULT_GUI_FONT};
    for (int index : kVariable) s->objects[index] = MakeStockFont(-12, VARIABLE_PITCH | FF_SWISS, u"Tahoma");
    for (int i = 0; i < kSysColorCount; ++i) s->sysBrushes[i] = MakeBrush(kSysColors[i], BS_SOLID, true);
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->width = bitmap->height = 1;
    bitmap->pixels.assign(1, 0xFFFFFF);
    bitmap->stock = true;
    s->defaultBitmap = Enter(bitmap);
    // These lookups need the handles made above, so they come last. The pointers refer to the same
    // objects as the handles, which lets SelectDefaults set both without a search.
    s->whiteBrush = ObjectAs<BrushObject>(s->objects[WHITE_BRUSH], Kind::Brush);
    s->blackPen = ObjectAs<PenObject>(s->objects[BLACK_PEN], Kind::Pen);
    s->systemFont = ObjectAs<FontObject>(s->objects[SYSTEM_FONT], Kind::Font);
    s->oneByOne = ObjectAs<BitmapObject>(s->defaultBitmap, Kind::Bitmap);
    return s;
  }();
  return *stock;
}

void Release(DcState& state, std::shared_ptr<Object> object) {
  // Takes back one selection count. The test for a positive count keeps it from going below zero.
  if (object && object->selected > 0) --object->selected;
  (void)state;
}

HDC MakeDc(DcObject::Type type, HWND window) {
  auto dc = std::make_shared<DcObject>();
  dc->type = type;
  dc->window = window;
  {
    // Selecting the defaults raises counts on stock objects that all DCs share, hence the lock.
    // The DC gets its handle only afterwards, when its state is complete.
    Hold hold(Lock());
    SelectDefaults(*dc);
  }
  return reinterpret_cast<HDC>(qx::NewHandle(dc));
}

HDC AcquireHook(HWND window) { return GetDC(window); }
void ReleaseHook(HWND window, HDC dc) { ReleaseDC(window, dc); }
void FillHook(HDC dc, const RECT& area, HBRUSH brush) { FillRect(dc, &area, brush); }

// Installed when the library loads, so that BeginPaint hands out real DCs
// from the start.
struct HookInstaller {
  HookInstaller() { InstallPaintHooks(); }
} g_hookInstaller;

// A one-pixel dashed pen: 18 pixels of dash, then 6 of gap.
constexpr int kDashLength = 18;
constexpr int kDashPeriod = 24;

// `gap` < 0: gaps stay as they are; else the gap pixels get it. `phase`
// runs on from line to line so that a frame's dashes continue round corners.
// The ends are DC points (an int each, or one past).
void Line(const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t pixel, bool last,
          bool dashed = false, int64_t gap = -1, int* phase = nullptr) {
  // Dashed lines skip this short cut even when level or upright, because only the stepping below
  // knows which pixels are dash and which are gap.
  if (!dashed && (y0 == y1 || x0 == x1)) {
    // A level or upright line is a one-pixel rectangle: the pixels the
    // steps below put, filled a row at a time.
    const int to = last ? 0 : 1;  // the end point left out
    if (y0 == y1) {
      // The start pixel is always in and the end one only when `last` is set. Without it, x0 = 2
      // and x1 = 5 fill columns 2 to 4, while the reverse, from 5 to 2, fills 3 to 5. A line from
      // a point to itself then fills nothing.
      canvas.Fill(x0 <= x1 ? Span{x0, y0, x1 + 1 - to, y0 + 1} : Span{x1 + to, y0, x0 + 1, y0 + 1}, pixel);
    } else {
      canvas.Fill(y0 <= y1 ? Span{x0, y0, x0 + 1, y1 + 1 - to} : Span{x0, y1 + to, x0 + 1, y0 + 1}, pixel);
    }
    return;
  }
  // Bresenham's steps, one pixel each along the longer axis, on the
  // raster. Only the steps whose pixel may land inside the clip are
  // walked: the walk starts from the state a closed form gives for its
  // first step, so a line of any length costs what its visible part does.
  x0 += canvas.dx;
  x1 += canvas.dx;
  y0 += canvas.dy;
  y1 += canvas.dy;
  // Lengths are kept positive and the direction goes into sx and sy, so the same arithmetic serves
  // all eight octants.
  const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
  const int64_t dy = y1 > y0 ? y1 - y0 : y0 - y1, sy = y0 < y1 ? 1 : -1;
  const bool across = dx >= dy;  // x steps every time
  const int64_t major = across ? dx : dy, minor = across ? dy : dx;
  const int64_t steps = major + (last ? 1 : 0);
  const RECT& clip = canvas.raster.clip;
  const int64_t from = across ? x0 : y0, s = across ? sx : sy;
  const int64_t low = across ? clip.left : clip.top, high = across ? clip.right : clip.bottom;
  // Steps k with low <= from + s * k < high.
  int64_t first = s > 0 ? low - from : from - high + 1, end = s > 0 ? high - from : from - low + 1;
  // Cuts the range to steps the line really has. Going left from 12 with a clip of 0 to 10, the
  // formulas above give first = 12 - 10 + 1 = 3, which is column 9, and end = 13, so the last step
  // walked is 12, column 0.
  first = std::max<int64_t>(first, 0);
  end = std::min(end, steps);
  const int start = dashed ? *phase : 0;
  // The phase moves on by the full length of the line, clipped or not, and before the early
  // return. Otherwise the dashes of the next line would shift with whatever happened to be visible
  // of this one.
  if (dashed) *phase = static_cast<int>((start + steps) % kDashPeriod);
  if (first >= end) return;
  // After k steps the shorter axis has moved (2 k minor + major) / (2 major)
  // times, rounded down, and the error term is what those moves left.
  const int64_t moves = major ? static_cast<int64_t>((__int128{2} * first * minor + major) / (2 * major)) : 0;
  // Continues the example: 5 - 2 - 3 * 2 + 1 * 5 = 2, the same error the loop below would hold
  // after walking those three steps from the start.
  int64_t error = static_cast<int64_t>(__int128{dx} - dy + (across ? -__int128{first} * dy + __int128{moves} * dx
                                                                     : -__int128{moves} * dy + __int128{first} * dx));
  int64_t x = x0 + sx * (across ? first : moves), y = y0 + sy * (across ? moves : first);
  const Raster& raster = canvas.raster;
  for (int64_t k = first; k < end; ++k) {
    // k counts from the true start of the line, so the pattern stays in place when the walk begins
    // part way along. The clip test that follows is still needed, since first and end bound the
    // longer axis alone.
    const bool inDash = !dashed || (start + k) % kDashPeriod < kDashLength;
    if ((inDash || gap >= 0) && y >= clip.top && y < clip.bottom && x >= clip.left && x < clip.right)
      raster.pixels[static_cast<size_t>(y) * raster.stride + static_cast<size_t>(x)] =
          inDash ? pixel : static_cast<uint32_t>(gap);
    // Taken once before either move, because both tests must judge the same error; changing error
    // in the first would spoil the second on a diagonal step.
    const int64_t twice = 2 * error;
    if (twice >= -dy) {
      error -= dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

}  // namespace

std::recursive_mutex& Lock() {
  // Recursive so that a thread already holding it can enter code that takes it again. It is
  // allocated and not freed, so it can still be locked during shutdown.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// DCs and objects are found by their exact type, which is what a handle of
// theirs holds (none of them is derived from): a general cast costs more
// than the rest of a lookup, and every drawing call makes one or two.
std::shared_ptr<DcObject> FindDc(HDC dc) { return qx::LookupHandleAs<DcObject>(reinterpret_cast<HANDLE>(dc)); }

std::shared_ptr<Object> FindObject(HGDIOBJ handle) {
  // Values below 0x100 are refused without a lookup: null, and the small colour numbers that may
  // stand in for a brush and that BrushColor deals with itself.
  auto object = reinterpret_cast<uintptr_t>(handle) < 0x100 ? nullptr : qx::LookupHandle(handle);
  if (object) {
    const std::type_info& type = typeid(*object);
    if (type == typeid(BrushObject)) return std::static_pointer_cast<BrushObject>(std::move(object));
    if (type == typeid(PenObject)) return std::static_pointer_cast<PenObject>(std::move(object));
    if (type == typeid(FontObject)) return std::static_pointer_cast<FontObject>(std::move(object));
    if (type == typeid(BitmapObject)) return std::static_pointer_cast<BitmapObject>(std::move(object));
    if (type == typeid(RegionObject)) return std::static_pointer_cast<RegionObject>(std::move(object));
  }
  // Reached for unknown handles and also for live handles of other types, such as a DC, which
  // callers must look up with FindDc.
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool BrushColor(HBRUSH brush, COLORREF& color, bool& hollow) {
  uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  hollow = false;
  // A brush may be a system colour's index plus one instead of a handle. COLOR_WINDOW is 5, so 6
  // arrives here and gives kSysColors[5], white. This has to come before the handle lookup, which
  // rejects such small values.
  if (value >= 1 && value <= static_cast<uintptr_t>(kSysColorCount)) {
    color = kSysColors[value - 1];
    return true;
  }
  auto object = ObjectAs<BrushObject>(brush, Kind::Brush);
  // Here color is left unset, so callers must test the result before they use it.
  if (!object) return false;
  color = object->log.lbColor;
  hollow = object->log.lbStyle == BS_NULL;
  return true;
}

// Counts one selection for each object the state holds. Every copy of a DcState that stays alive
// needs its own call, matched later by one ReleaseSelection. Both change counts shared between
// DCs, so the caller holds Lock.
void AddSelection(DcState& state) {
  for (Object* object : {static_cast<Object*>(state.brush.get()), static_cast<Object*>(state.pen.get()),
                         static_cast<Object*>(state.font.get()), static_cast<Object*>(state.bitmap.get())})
    if (object) ++object->selected;
}

// Only the counts go down; the pointers stay in the state. The caller has to overwrite or drop the
// state afterwards, or a second release would count the same selection twice.
void ReleaseSelection(DcState& state) {
  Release(state, state.brush);
  Release(state, state.pen);
  Release(state, state.font);
  Release(state, state.bitmap);
}

// Meant for a DC that has nothing selected yet: the slots are overwritten without releasing what
// they held.
void SelectDefaults(DcObject& dc) {
  Stock& stock = Stocks();
  DcState& s = dc.state;
  s.brushHandle = stock.objects[WHITE_BRUSH];
  s.brush = stock.whiteBrush;
  s.penHandle = stock.objects[BLACK_PEN];
  s.pen = stock.blackPen;
  s.fontHandle = stock.objects[SYSTEM_FONT];
  s.font = stock.systemFont;
  // Only memory DCs draw into a bitmap. They start on the shared one-by-one bitmap, so a caller
  // must select a larger one before drawing anything of size.
  if (dc.type == DcObject::Memory) {
    s.bitmapHandle = stock.defaultBitmap;
    s.bitmap = stock.oneByOne;
  }
  AddSelection(s);
}

void RealiseStockFonts() {
  // Works on the existing font objects, so handles and DCs that already have a stock font selected
  // stay as they are. Brushes, pens and empty slots in the array give null and are passed over.
  for (HGDIOBJ handle : Stocks().objects)
    if (auto font = ObjectAs<FontObject>(handle, Kind::Font)) RealiseFont(*font);
}

const FontObject& DefaultFont() {
  // The static pointer shares ownership of the font, which keeps the returned reference valid
  // between calls.
  static auto font = ObjectAs<FontObject>(Stocks().objects[SYSTEM_FONT], Kind::Font);
  return *font;
}

void Canvas::Fill(const Span& area, uint32_t pixel) const {
  // Clipped in place: a run of text fills around its cells several times.
  RECT clipped;
  if (!Visible(area, clipped)) return;
  // Marks recorded for text under the area are dropped, since the fill is about to cover that
  // text.
  Unmark(raster, clipped);
  const size_t count = static_cast<size_t>(clipped.right - clipped.left);
  // Each row starts a full stride after the one before, and the offset is computed in size_t so
  // that it cannot overflow an int on a large surface.
  for (LONG y = clipped.top; y < clipped.bottom; ++y)
    Fill_pixels(raster.pixels + static_cast<size_t>(y) * raster.stride + clipped.left, count, pixel);
}

// Finds what the DC draws on and runs `draw` there before returning, so the wrapper records below
// can live on the stack. Returns false when there is nothing to draw on, as for a screen DC or a
// window with no drawing place.
bool WithCanvas(const DcObject& dc, void (*draw)(const Canvas&, void*), void* context) {
  // The viewport origin moves every drawing; the clip rectangle is kept in
  // device coordinates already.
  struct Moved {
    void (*draw)(const Canvas&, void*);
    void* context;
    POINT by;
  } moved{draw, context, dc.state.viewport};
  if (moved.by.x != 0 || moved.by.y != 0) {
    draw = [](const Canvas& canvas, void* p) {
      const Moved& m = *static_cast<const Moved*>(p);
      Canvas inner = canvas;
      inner.dx += m.by.x;
      inner.dy += m.by.y;
      m.draw(inner, m.context);
    };
    // From here on `draw` and `context` mean the shifting wrapper, which the next wrapper then
    // encloses. The clip is therefore applied first, on the unshifted canvas, and the viewport
    // offset is added inside it.
    context = &moved;
  }
  // The DC's clip rectangle narrows whatever the canvas allows.
  struct Clipped {
    void (*draw)(const Canvas&, void*);
    void* context;
    RECT clip;
  } clipped{draw, context, dc.state.clip};
  if (dc.state.clipped) {
    draw = [](const Canvas& canvas, void* p) {
      const Clipped& c = *static_cast<const Clipped*>(p);
      Canvas inner = canvas;
      // If no part of the clip lies on the canvas, the drawing is skipped, though WithCanvas does
      // not report that as a failure.
      if (canvas.Visible(c.clip, inner.raster.clip)) c.draw(inner, c.context);
    };
    context = &clipped;
  }
  if (dc.type == DcObject::Memory) {
    BitmapObject* bitmap = dc.state.bitmap.get();
    if (!bitmap || bitmap->pixels.empty()) return false;
    // A bitmap may have a DIB memory block beside its pixels. Its contents are taken in before
    // drawing and the result is written back after, so the two calls must stay around draw.
    SyncFromDib(*bitmap);
    Canvas canvas;
    canvas.raster = {bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->width,
                     {0, 0, bitmap->width, bitmap->height}};
    if (MarksWanted()) canvas.raster.marks = &bitmap->marks;
    else bitmap->marks.clear();
    draw(canvas, context);
    SyncToDib(*bitmap);
    return true;
  }
  if (dc.type != DcObject::Window) return false;
  // A window that clips its children draws around them: what the visible
  // children show is put back after the drawing.
  struct Job {
    void (*draw)(const Canvas&, void*);
    void* context;
    qx::window::DrawingPlace place;
  } job{draw, context, {}};
  // wholeWindow, set by GetWindowDC, goes along with the query, and what comes back gives the root
  // surface, the origin, the drawable rectangle and the children to spare.
  if (!qx::window::FindDrawingPlace(dc.window, dc.wholeWindow, job.place)) return false;
  return qx::display::Current().WithSurface(
      job.place.root,
      [](qx::display::Surface& surface, void* context) {
        Job& job = *static_cast<Job*>(context);
        const qx::window::DrawingPlace& place = job.place;
        Canvas canvas;
        RECT bounds{0, 0, surface.width, surface.height};
        // Puts the drawable rectangle on the root's surface. An origin of (10, 30) with a client
        // rectangle of 0, 0, 100, 50 gives 10, 30, 110, 80. The sums are made in 64 bits so they
        // cannot wrap before Held brings them back to a RECT's type.
        const RECT area{Held(int64_t{place.origin.x} + place.client.left), Held(int64_t{place.origin.y} + place.client.top),
                        Held(int64_t{place.origin.x} + place.client.right),
                        Held(int64_t{place.origin.y} + place.client.bottom)};
        canvas.raster = {surface.pixels.data(), surface.width, surface.height, surface.width, {}};
        // A window wholly off the surface ends here, before anything is saved or drawn.
        if (!IntersectRect(&canvas.raster.clip, &bounds, &area)) return;
        if (MarksWanted()) canvas.raster.marks = &surface.marks;
        canvas.dx = place.origin.x;
        canvas.dy = place.origin.y;
        std::vector<std::pair<RECT, std::vector<uint32_t>>> saved;
        // Child rectangles are in surface coordinates, like the clip. All are saved before any
        // drawing, so where children overlap, each copy holds the old pixels and the order of
        // putting them back does not matter.
        for (const RECT& child : place.children) {
          RECT inside;
          if (!IntersectRect(&inside, &child, &canvas.raster.clip)) continue;
          std::vector<uint32_t> pixels;
          for (int y = inside.top; y < inside.bottom; ++y) {
            const uint32_t* line = surface.pixels.data() + static_cast<size_t>(y) * surface.width;
            pixels.insert(pixels.end(), line + inside.left, line + inside.right);
          }
          saved.emplace_back(inside, std::move(pixels));
        }
        std::vector<qx::display::TextMark> savedMarks;
        if (canvas.raster.marks)
          for (const auto& [inside, pixels] : saved)
            for (qx::display::TextMark& m : MarksIn(canvas.raster, inside)) {
              // The marks come back relative to the rectangle asked for, so each is moved to its
              // place on the surface before it is kept.
              OffsetRect(&m.box, inside.left, inside.top);
              savedMarks.push_back(std::move(m));
            }
        job.draw(canvas, job.context);
        if (canvas.raster.marks) {
          // Removes the marks the drawing made over the children before the saved ones return;
          // otherwise text that is about to be covered again would still be listed there.
          for (const auto& [inside, pixels] : saved) Unmark(canvas.raster, inside);
          for (qx::display::TextMark& m : savedMarks) canvas.raster.marks->push_back(std::move(m));
        }
        for (const auto& [inside, pixels] : saved) {
          // The saved rows lie end to end with no stride, so this index advances by the
          // rectangle's width. For one three pixels wide, row 0 is entries 0 to 2 and row 1 starts
          // at 3.
          size_t at = 0;
          for (int y = inside.top; y < inside.bottom; ++y) {
            uint32_t* line = surface.pixels.data() + static_cast<size_t>(y) * surface.width;
            std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                      pixels.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(inside.right - inside.left)),
                      line + inside.left);
            at += static_cast<size_t>(inside.right - inside.left);
          }
        }
      },
      &job);
}

// Runs from a static constructor, so it should do no more than hand over the three function
// pointers.
void InstallPaintHooks() {
  qx::window::PaintHooks hooks;
  hooks.acquire = AcquireHook;
  hooks.release = ReleaseHook;
  hooks.fill = FillHook;
  qx::window::SetPaintHooks(hooks);
}

// Changes what GetDeviceCaps reports for BITSPIXEL and NUMCOLORS and nothing about the pixels,
// which stay 32 bits each. The value is atomic, so no lock is needed.
void SetScreenBitsPerPixel(int bits) { g_screenBits = bits; }

}  // namespace qx::gdi

using namespace qx::gdi;

HDC GetDC(HWND window) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Each call makes a new DC with default selections, which the caller must give back. A null
  // window gives a screen DC, which can be queried and can hold selections but has no surface, so
  // drawing on it has no effect.
  return MakeDc(window ? DcObject::Window : DcObject::Screen, window);
}

HDC GetWindowDC(HWND window) {
  HDC dc = GetDC(window);
  // The flag is set after creation and alters only where WithCanvas places the drawing. For a null
  // window this is the same as GetDC.
  if (auto object = dc && window ? FindDc(dc) : nullptr) object->wholeWindow = true;
  return dc;
}

int ReleaseDC(HWND window, HDC dc) {
  auto object = FindDc(dc);
  // The window must be the one the DC was made for, null for a screen DC. Memory DCs are turned
  // away and go through DeleteDC.
  if (!object || object->type == DcObject::Memory || object->window != window) return 0;
  return DeleteDC(dc);
}

HDC CreateCompatibleDC(HDC dc) {
  // The given DC is checked but nothing is taken from it, so the new one has the default state.
  // Null is accepted; a stale handle is not.
  if (dc && !FindDc(dc)) return nullptr;
  return MakeDc(DcObject::Memory, nullptr);
}

BOOL DeleteDC(HDC dc) {
  auto object = FindDc(dc);
  if (!object) return FALSE;
  {
    Hold hold(Lock());
    ReleaseSelection(object->state);
    // Saved levels hold counts of their own. If these were left out, objects selected at the time
    // of a SaveDC could never be deleted.
    for (DcState& saved : object->saved) ReleaseSelection(saved);
    object->saved.clear();
    // Drops the object pointers now, even if another holder keeps the DC object alive a little
    // longer, and leaves no selection that could be released twice.
    object->state = DcState{};
  }
  return qx::ReleaseHandle(reinterpret_cast<HANDLE>(dc)) ? TRUE : FALSE;
}

HWND WindowFromDC(HDC dc) {
  auto object = FindDc(dc);
  return object ? object->window : nullptr;
}

int GetDeviceCaps(HDC dc, int index) {
  auto object = FindDc(dc);
  if (!object) return 0;
  SIZE screen = qx::display::Current().ScreenSize();
  int bits = g_screenBits;
  switch (index) {
    case DRIVERVERSION: return 0x0400;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return screen.cx;
    case VERTRES: return screen.cy;
    // 25.4 / 96 written in whole numbers. A width of 1024 gives 1024 * 254 / 960 = 270, rounded
    // down.
    case HORZSIZE: return screen.cx * 254 / 960;  // millimetres at 96 pixels per inch
    case VERTSIZE: return screen.cy * 254 / 960;
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return static_cast<int>(FontFaces().size());
    // A depth of 8 gives 1 << 8 = 256 colours. Anything deeper gives -1, which also avoids
    // shifting by too much.
    case NUMCOLORS: return bits > 8 ? -1 : 1 << bits;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    default: return 0;
  }
}

int SaveDC(HDC dc) {
  auto object = FindDc(dc);
  if (!object) return 0;
  Hold hold(Lock());
  object->saved.push_back(object->state);
  // The saved copy shares its objects with the current state and must count them again. Selecting
  // something else afterwards then leaves the saved objects protected from DeleteObject.
  AddSelection(object->saved.back());
  return static_cast<int>(object->saved.size());
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  auto object = FindDc(dc);
  if (!object) return 0;  // the device's ERROR
  Hold hold(Lock());
  DcState& state = object->state;
  // The viewport is added now, so the clip stays where it is on the device if the origin moves
  // later. With an origin of x = 10, clipping to 0..50 stores 10..60, and a further 40..90 becomes
  // 50..100 and leaves 50..60.
  const RECT wanted{Held(int64_t{left} + state.viewport.x), Held(int64_t{top} + state.viewport.y),
                    Held(int64_t{right} + state.viewport.x), Held(int64_t{bottom} + state.viewport.y)};
  if (!state.clipped) {
    state.clip = wanted;
  } else if (!IntersectRect(&state.clip, &state.clip, &wanted)) {
    // An empty clip is still a clip: with `clipped` set, drawing stops altogether. RestoreDC can
    // bring back the wider clip of a saved level.
    state.clip = RECT{0, 0, 0, 0};
  }
  state.clipped = true;
  return IsRectEmpty(&state.clip) ? NULLREGION : SIMPLEREGION;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  auto object = FindDc(dc);
  if (!object) return FALSE;
  Hold hold(Lock());
  if (previous) *previous = object->state.viewport;
  object->state.viewport = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
  auto object = FindDc(dc);
  if (!object || !origin) return FALSE;
  Hold hold(Lock());
  *origin = object->state.viewport;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
  POINT now{};
  if (!GetViewportOrgEx(dc, &now)) return FALSE;
  // Both sums are made in 64 bits and limited to the range of an int, so a large offset stops at
  // the edge and does not wrap to the other side.
  return SetViewportOrgEx(dc, Saturated(int64_t{now.x} + dx), Saturated(int64_t{now.y} + dy), previous);
}

BOOL RestoreDC(HDC dc, int saved) {
  auto object = FindDc(dc);
  if (!object) return FALSE;
  Hold hold(Lock());
  int count = static_cast<int>(object->saved.size());
  // Levels count from 1, as SaveDC returns them, and negative values count back from the newest.
  // With three levels saved, -1 becomes 3 + -1 + 1 = 3 and -3 becomes 1; 0 is refused below.
  int level = saved < 0 ? count + saved + 1 : saved;
  if (level < 1 || level > count) return FALSE;
  // The current selections are given up, while the counts of the restored level pass to the
  // current state along with the copy. So that level is not released, only those above it. With
  // three saved and level 2 restored, the third is released and one remains.
  ReleaseSelection(object->state);
  object->state = object->saved[level - 1];
  for (int i = level; i < count; ++i) ReleaseSelection(object->saved[i]);
  object->saved.resize(level - 1);
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  return Stocks().objects[index];
}

HBRUSH GetSysColorBrush(int index) {
  // The result is a stock brush that every caller shares; DeleteObject accepts it and does
  // nothing.
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return static_cast<HBRUSH>(Stocks().sysBrushes[index]);
}

DWORD GetSysColor(int index) {
  // An index out of range gives 0, which cannot be told apart from black.
  return index >= 0 && index < kSysColorCount ? kSysColors[index] : 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
  auto object = FindDc(dc);
  auto selected = FindObject(handle);
  if (!object || !selected) return nullptr;
  Hold hold(Lock());
  DcState& s = object->state;
  // Moved, not copied: a screen's runs select their fonts over and over.
  auto swap = [&](auto& slot, HGDIOBJ& slotHandle, auto value) -> HGDIOBJ {
    HGDIOBJ previous = slotHandle;
    // The new object is counted before the old one is let go, so selecting an object again in its
    // own slot leaves its count unchanged and never at zero in between.
    ++value->selected;
    if (slot) --slot->selected;
    slot = std::move(value);
    slotHandle = handle;
    return previous;
  };
  switch (selected->kind) {
    case Kind::Brush: return swap(s.brush, s.brushHandle, std::static_pointer_cast<BrushObject>(std::move(selected)));
    case Kind::Pen: return swap(s.pen, s.penHandle, std::static_pointer_cast<PenObject>(std::move(selected)));
    case Kind::Font: return swap(s.font, s.fontHandle, std::static_pointer_cast<FontObject>(std::move(selected)));
    case Kind::Bitmap: {
      // Three bitmaps pass the test below: one selected nowhere, a stock one, which all new memory
      // DCs share, and the one already in this DC. A bitmap held only by a saved level of the same
      // DC is counted and so refused.
      auto bitmap = std::static_pointer_cast<BitmapObject>(selected);
      // A bitmap goes into one memory DC at a time.
      if (object->type != DcObject::Memory || (bitmap->selected > 0 && !bitmap->stock && s.bitmap != bitmap)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      return swap(s.bitmap, s.bitmapHandle, bitmap);
    }
    case Kind::Region:  // no clipping to regions
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  auto object = FindDc(dc);
  if (!object) return nullptr;
  Hold hold(Lock());
  switch (kind) {
    case OBJ_BRUSH: return object->state.brushHandle;
    case OBJ_PEN: return object->state.penHandle;
    case OBJ_FONT: return object->state.fontHandle;
    case OBJ_BITMAP: return object->state.bitmapHandle;
    default: return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ handle) {
  auto object = FindObject(handle);
  if (!object) return FALSE;
  // Reported as success so that programs which delete every object they obtained see no error.
  if (object->stock) return TRUE;
  {
    Hold hold(Lock());
    // The count covers saved levels and all DCs, so the caller must first select something else in
    // its place or delete the DC.
    if (object->selected > 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  return qx::ReleaseHandle(handle) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ handle) {
  // DCs are tried first because FindObject does not recognise them and would set the last error.
  if (FindDc(static_cast<HDC>(handle))) {
    return FindDc(static_cast<HDC>(handle))->type == DcObject::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  auto object = FindObject(handle);
  if (!object) return 0;
  switch (object->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
  }
  return 0;
}

int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
  auto object = FindObject(handle);
  if (!object) return 0;
  auto copy = [&](const auto& record) {
    int need = static_cast<int>(sizeof(record));
    // With no buffer the caller learns the size it needs. A larger buffer is accepted too, and
    // only the record's own bytes are written.
    if (!buffer) return need;
    if (size < need) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, &record, sizeof(record));
    return need;
  };
  Hold hold(Lock());
  switch (object->kind) {
    case Kind::Brush: return copy(static_cast<BrushObject&>(*object).log);
    case Kind::Pen: return copy(static_cast<PenObject&>(*object).log);
    case Kind::Font: return copy(static_cast<FontObject&>(*object).log);
    case Kind::Bitmap: {
      auto& bitmap = static_cast<BitmapObject&>(*object);
      BITMAP record{0, bitmap.width, bitmap.height, bitmap.width * 4, 1,
                    static_cast<WORD>(bitmap.bitsPixel), bitmap.pixels.data()};
      // A DIB's own memory is what its user reads and writes, so its stride and address replace
      // those of the internal pixels. Either pointer belongs to the bitmap and is good only while
      // that exists.
      if (bitmap.dib) {
        record.bmWidthBytes = static_cast<LONG>(bitmap.dib->info.stride);
        record.bmBits = bitmap.dib->block.data() + bitmap.dib->info.bitsOffset;
      }
      return copy(record);
    }
    case Kind::Region: return 0;
  }
  return 0;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  // Only the three colour bytes are kept; the top byte of a COLORREF is cleared in every brush and
  // pen made by these calls.
  return static_cast<HBRUSH>(MakeBrush(color & 0xFFFFFF, BS_SOLID, false));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  // Solid and null are the only styles the filling code tells apart, so others are refused here. A
  // hatch value is not carried over.
  if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HBRUSH>(MakeBrush(brush->lbColor & 0xFFFFFF, brush->lbStyle, false));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // A width of 0 or less becomes 1, which still counts as thin enough for dashes.
  return static_cast<HPEN>(MakePen(style, std::max(width, 1), color & 0xFFFFFF, false));
}

namespace {

// A new bitmap whose pixels are the bits given, else `fill`: each pixel is
// written once.
HBITMAP MakeBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits, uint32_t fill) {
  // The limit keeps a row at no more than 65536 bytes and the whole at 16384 * 16384 pixels, so
  // the int arithmetic on sizes elsewhere does not overflow.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || planes != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPixel = static_cast<int>(bitsPerPixel);
  const size_t count = static_cast<size_t>(width) * height;
  if (bits && bitsPerPixel == 32) {
    // The caller must supply width * height values of 32 bits with no padding between rows.
    const auto* from = static_cast<const uint32_t*>(bits);
    bitmap->pixels.assign(from, from + count);
  } else {
    // A stretch of the colour copied along: a copy a kilobyte, where
    // assign would store a pixel at a time (and, in the fuzz build, trace
    // each store's count: its one copy the linker keeps comes from a file
    // built with comparison tracing).
    constexpr size_t kStretch = 256;
    uint32_t stretch[kStretch];
    // A small bitmap needs only its own count of entries, so the rest of the stretch is left unset
    // and is not read.
    for (size_t i = 0; i < std::min(count, kStretch); ++i) stretch[i] = fill;
    bitmap->pixels.reserve(count);
    // 600 pixels go in as 256, 256 and 88. The reserve above means that no insert has to move what
    // is already there.
    for (size_t left = count; left > 0;) {
      const size_t step = std::min(left, kStretch);
      bitmap->pixels.insert(bitmap->pixels.end(), stretch, stretch + step);
      left -= step;
    }
  }
  return static_cast<HBITMAP>(Enter(bitmap));
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return MakeBitmap(width, height, planes, bitsPerPixel, bits, 0);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!FindDc(dc)) return nullptr;
  // Sizes of zero or less become 1, while sizes above the limit still fail in MakeBitmap. The
  // depth is 32 whatever GetDeviceCaps reports.
  return CreateBitmap(std::max(width, 1), std::max(height, 1), 1, 32, nullptr);
}

namespace qx::gdi {

HBITMAP CreateFilledBitmap(HDC dc, int width, int height, COLORREF color) {
  if (!FindDc(dc)) return nullptr;
  // PixelOf turns the COLORREF into the layout of the stored pixels, which CreateBitmap does not
  // need for its fill of 0.
  return MakeBitmap(std::max(width, 1), std::max(height, 1), 1, 32, nullptr, PixelOf(color & 0xFFFFFF));
}

}  // namespace qx::gdi

// Makes a setter that returns the old value and a getter, both under Lock. `failure` is returned
// for an unknown DC: CLR_INVALID for the colours, and 0 for the background mode.
#define QX_DC_ATTRIBUTE(Type, GetName, SetName, field, failure)  \
  Type SetName(HDC dc, Type value) {                             \
    auto object = FindDc(dc);                                    \
    if (!object) return failure;                                 \
    Hold hold(Lock());                                           \
    Type previous = object->state.field;                         \
    object->state.field = value;                                 \
    return previous;                                             \
  }                                                              \
  Type GetName(HDC dc) {                                         \
    auto object = FindDc(dc);                                    \
    if (!object) return failure;                                 \
    Hold hold(Lock());                                           \
    return object->state.field;                                  \
  }
QX_DC_ATTRIBUTE(COLORREF, GetTextColor, SetTextColor, textColor, CLR_INVALID)
QX_DC_ATTRIBUTE(COLORREF, GetBkColor, SetBkColor, bkColor, CLR_INVALID)
QX_DC_ATTRIBUTE(int, GetBkMode, SetBkMode, bkMode, 0)
#undef QX_DC_ATTRIBUTE

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto object = FindDc(dc);
  COLORREF color;
  bool hollow;
  if (!object || !rect || !BrushColor(brush, color, hollow)) return 0;
  // A null brush counts as a success that paints nothing. Once the arguments are accepted the
  // result is 1, whether or not there was a surface to fill.
  if (hollow) return 1;
  Hold hold(Lock());
  Draw(*object, [&](const Canvas& canvas) { canvas.Fill(*rect, PixelOf(color)); });
  return 1;
}

namespace {

// A one-pixel frame just inside `box`.
void Frame(const Canvas& canvas, const Span& box, uint32_t pixel) {
  // The corners are filled twice, which does no harm because each fill stores the same value.
  // DrawFocusRect inverts pixels and so cannot use this.
  canvas.Fill({box.left, box.top, box.right, box.top + 1}, pixel);
  canvas.Fill({box.left, box.bottom - 1, box.right, box.bottom}, pixel);
  canvas.Fill({box.left, box.top, box.left + 1, box.bottom}, pixel);
  canvas.Fill({box.right - 1, box.top, box.right, box.bottom}, pixel);
}

}  // namespace

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  // An empty rectangle is refused first, since the strips in Frame would otherwise put pixels
  // outside it.
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return 0;
  auto object = FindDc(dc);
  COLORREF color;
  bool hollow;
  if (!object || !BrushColor(brush, color, hollow)) return 0;
  if (hollow) return 1;
  Hold hold(Lock());
  Draw(*object, [&](const Canvas& canvas) { Frame(canvas, *rect, PixelOf(color)); });
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  auto object = FindDc(dc);
  if (!object) return FALSE;
  Hold hold(Lock());
  const DcState& s = object->state;
  const Span box{left, top, right, bottom};
  Draw(*object, [&](const Canvas& canvas) {
    // The inside is one pixel in from every edge, whatever the pen. A box of 0 to 10 fills 1 to 8
    // and leaves 0 and 9 to the frame, so with a null pen that ring keeps what was there.
    if (s.brush && s.brush->log.lbStyle != BS_NULL)
      canvas.Fill({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, PixelOf(s.brush->log.lbColor));
    if (s.pen && s.pen->log.lopnStyle != PS_NULL) {
      uint32_t pixel = PixelOf(s.pen->log.lopnColor);
      if (s.pen->log.lopnStyle == PS_DASH && s.pen->log.lopnWidth.x <= 1 && box.right - box.left > 1 &&
          box.bottom - box.top > 1) {
        // Round the edges in one run of the dash pattern.
        const int64_t gap = s.bkMode == OPAQUE ? static_cast<int64_t>(PixelOf(s.bkColor)) : -1;
        int phase = 0;
        // The sides go clockwise and each leaves out its end point, which the next one draws, so
        // every corner is put once. For a box of 10 by 10 each side is 9 pixels and they start at
        // phases 0, 9, 18 and 27 % 24 = 3.
        Line(canvas, box.left, box.top, box.right - 1, box.top, pixel, false, true, gap, &phase);
        Line(canvas, box.right - 1, box.top, box.right - 1, box.bottom - 1, pixel, false, true, gap, &phase);
        Line(canvas, box.right - 1, box.bottom - 1, box.left, box.bottom - 1, pixel, false, true, gap, &phase);
        Line(canvas, box.left, box.bottom - 1, box.left, box.top, pixel, false, true, gap, &phase);
        return;
      }
      Frame(canvas, box, pixel);
    }
  });
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  auto object = FindDc(dc);
  if (!object) return FALSE;
  Hold hold(Lock());
  if (previous) *previous = object->state.position;
  object->state.position = {x, y};
  // A new start begins a new dash, while LineTo carries the phase on so that joined lines show one
  // unbroken pattern.
  object->state.dashPhase = 0;
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  auto object = FindDc(dc);
  if (!object) return FALSE;
  Hold hold(Lock());
  DcState& s = object->state;
  if (s.pen && s.pen->log.lopnStyle != PS_NULL) {
    uint32_t pixel = PixelOf(s.pen->log.lopnColor);
    POINT from = s.position;
    // Wider pens draw dashed styles solid, as the platform's do.
    const bool dashed = s.pen->log.lopnStyle == PS_DASH && s.pen->log.lopnWidth.x <= 1;
    const int64_t gap = s.bkMode == OPAQUE ? static_cast<int64_t>(PixelOf(s.bkColor)) : -1;
    Draw(*object, [&](const Canvas& canvas) {
      // The end point is not drawn; the next LineTo starts there, so joined lines do not draw it
      // twice and the last point of a path stays open.
      Line(canvas, from.x, from.y, x, y, pixel, false, dashed, gap, &s.dashPhase);
    });
  }
  // The position moves even when a null pen or a missing surface meant that nothing was drawn.
  s.position = {x, y};
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  auto object = FindDc(dc);
  if (!object) return CLR_INVALID;
  Hold hold(Lock());
  bool drawn = Draw(*object, [&](const Canvas& canvas) { canvas.Put(x, y, PixelOf(color)); });
  // The answer depends on whether Draw had something to draw on. A point outside the clip is not
  // told apart from one that was set.
  return drawn ? color & 0xFFFFFF : CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  auto object = FindDc(dc);
  if (!object) return CLR_INVALID;
  Hold hold(Lock());
  // Stays as the answer if the DC has no surface or the point lies outside the clip, as the lambda
  // then assigns nothing.
  COLORREF color = CLR_INVALID;
  Draw(*object, [&](const Canvas& canvas) {
    const int64_t px = x + canvas.dx, py = y + canvas.dy;
    const RECT& clip = canvas.raster.clip;
    if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
      color = ColorOf(canvas.raster.pixels[static_cast<size_t>(py) * canvas.raster.stride + px]);
  });
  return color;
}

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
  auto object = FindDc(dc);
  if (!object || !rect) return FALSE;
  // Outer ring: light on top and left when raised, dark when sunken.
  uint32_t light = PixelOf(GetSysColor(COLOR_BTNHIGHLIGHT));
  uint32_t dark = PixelOf(GetSysColor(COLOR_BTNSHADOW));
  // A sunken outer edge decides over a raised inner one. EDGE_ETCHED has both and draws as sunken,
  // while EDGE_BUMP, with a raised outer and a sunken inner edge, draws as raised. One ring is
  // drawn in either case.
  bool raised = (edge & (BDR_RAISEDOUTER | BDR_RAISEDINNER)) != 0 && !(edge & BDR_SUNKENOUTER);
  uint32_t topLeft = raised ? light : dark, bottomRight = raised ? dark : light;
  const Span r = *rect;
  Hold hold(Lock());
  Draw(*object, [&](const Canvas& canvas) {
    if (flags & BF_TOP) canvas.Fill({r.left, r.top, r.right, r.top + 1}, topLeft);
    if (flags & BF_LEFT) canvas.Fill({r.left, r.top, r.left + 1, r.bottom}, topLeft);
    // Bottom and right come after top and left, so when all four are asked for, the top right and
    // bottom left corners take the bottomRight colour.
    if (flags & BF_BOTTOM) canvas.Fill({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    if (flags & BF_RIGHT) canvas.Fill({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  });
  return TRUE;
}

// A dotted frame one pixel wide, inverting every other pixel: drawn a
// second time it takes itself off. The dots keep to the surface's grid, so
// both calls hit the same pixels wherever the DC's origin lies.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  auto object = FindDc(dc);
  if (!object || !rect) return FALSE;
  // Unlike FrameRect, an empty rectangle counts as success here.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  Hold hold(Lock());
  Draw(*object, [&](const Canvas& canvas) {
    const Raster& raster = canvas.raster;
    const RECT& clip = raster.clip;
    // On the raster; only the part of each side inside the clip is walked.
    const int64_t left = rect->left + canvas.dx, top = rect->top + canvas.dy;
    const int64_t right = rect->right + canvas.dx, bottom = rect->bottom + canvas.dy;
    auto invert = [&](int64_t px, int64_t py) {
      // Pixels whose surface column and row add up to an even number are inverted: (4, 6) is, (5,
      // 6) is not. The inversion touches the three colour bytes and leaves the top one alone.
      if ((px + py) & 1) return;
      if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
        raster.pixels[static_cast<size_t>(py) * raster.stride + static_cast<size_t>(px)] ^= 0xFFFFFFu;
    };
    for (int64_t x = std::max<int64_t>(left, clip.left); x < std::min<int64_t>(right, clip.right); ++x) {
      invert(x, top);
      // A box one pixel high has its top and bottom in the same row, and inverting that row twice
      // would erase the dots at once.
      if (bottom - 1 > top) invert(x, bottom - 1);
    }
    // The columns leave out the first and last rows, which the loop above has done, so that no
    // corner is inverted twice. The test on the right side does the same for a box one pixel wide.
    for (int64_t y = std::max<int64_t>(top + 1, clip.top); y < std::min<int64_t>(bottom - 1, clip.bottom); ++y) {
      invert(left, y);
      if (right - 1 > left) invert(right - 1, y);
    }
  });
  return TRUE;
}

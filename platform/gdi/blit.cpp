// Block transfers, inversion, poly-lines, bitmaps from resources and icons.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/gdi/gdi_draw.h"
#include "platform/gdi/internal.h"
#include "platform/loader/resource.h"
#include "platform/window/window.h"

namespace qx::gdi {
namespace {

// A raster operation is a truth table over pattern, source and destination
// bits (bit index P*4 + S*2 + D of the operation's third byte); this
// evaluates it for whole pixels at once.
uint32_t ApplyRop(uint8_t table, uint32_t pattern, uint32_t source, uint32_t dest) {
  switch (table) {  // the common ones directly
    case 0xCC: return source;
    case 0x33: return ~source & 0xFFFFFF;
    case 0x66: return (source ^ dest) & 0xFFFFFF;
    case 0x88: return source & dest;
    case 0xEE: return (source | dest) & 0xFFFFFF;
    case 0x55: return ~dest & 0xFFFFFF;
    case 0xF0: return pattern;
    case 0x5A: return (pattern ^ dest) & 0xFFFFFF;
    default: break;
  }
  uint32_t result = 0;
  for (int index = 0; index < 8; ++index) {
    if (!(table & (1u << index))) continue;
    uint32_t p = (index & 4) ? pattern : ~pattern;
    uint32_t s = (index & 2) ? source : ~source;
    uint32_t d = (index & 1) ? dest : ~dest;
    result |= p & s & d;
  }
  return result & 0xFFFFFF;
}

uint8_t RopTable(DWORD rop) { return static_cast<uint8_t>((rop >> 16) & 0xFF); }
bool RopUsesSource(uint8_t table) { return ((table >> 2) ^ table) & 0x33; }
bool RopUsesDest(uint8_t table) { return ((table >> 1) ^ table) & 0x55; }

// The operations the device's callers use; anything else is a caller's slip.
bool KnownRop(DWORD rop) {
  static constexpr DWORD kRops[] = {SRCCOPY,   SRCPAINT,  SRCAND,    SRCINVERT,  SRCERASE,
                                    NOTSRCCOPY, NOTSRCERASE, MERGECOPY, MERGEPAINT, PATCOPY,
                                    PATPAINT,  PATINVERT, DSTINVERT, BLACKNESS, WHITENESS};
  return std::find(std::begin(kRops), std::end(kRops), rop) != std::end(kRops);
}

uint32_t PatternOf(const DcObject& dc) {
  const BrushObject* brush = dc.state.brush.get();
  if (!brush || brush->log.lbStyle == BS_NULL) return 0;
  return PixelOf(brush->log.lbColor);
}

// The part of a DC's pixels that a rectangle covers, read out. Only what
// the DC really draws on is kept, so a huge request costs nothing.
struct Block {
  int64_t left = 0;  // DC coordinates of the first pixel kept
  int64_t top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool Get(int64_t x, int64_t y, uint32_t& out) const {
    x -= left;
    y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    out = pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
    return true;
  }
};

// The DC rectangle (x, y, w, h) as the canvas's raster shows it, inside its
// clip; false when none of it is.
bool Covered(const Canvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height, RECT& area) {
  return canvas.Visible({x, y, x + width, y + height}, area);
}

void ReadBlock(const DcObject& dc, int64_t x, int64_t y, int64_t width, int64_t height, Block& block) {
  Draw(dc, [&](const Canvas& canvas) {
    RECT area;
    if (!Covered(canvas, x, y, width, height, area)) return;
    block.left = area.left - canvas.dx;
    block.top = area.top - canvas.dy;
    block.width = area.right - area.left;
    block.height = area.bottom - area.top;
    block.pixels.resize(static_cast<size_t>(block.width) * block.height);
    for (int row = 0; row < block.height; ++row) {
      const uint32_t* line = canvas.raster.pixels + static_cast<size_t>(area.top + row) * canvas.raster.stride + area.left;
      std::copy(line, line + block.width, block.pixels.begin() + static_cast<size_t>(row) * block.width);
    }
  });
}

// A pattern-only operation (no source), a row at a time: the inversion
// and the fill that a window's cursor and fills use go without a call per
// pixel.
struct NoSource {};
void PatternRow(uint32_t* line, int count, uint8_t table, uint32_t pattern) {
  if (table == 0x55) {
    for (int px = 0; px < count; ++px) line[px] = ~line[px] & 0xFFFFFF;
  } else if (table == 0xF0) {
    std::fill(line, line + count, pattern);
  } else {
    for (int px = 0; px < count; ++px) line[px] = ApplyRop(table, pattern, 0, line[px]);
  }
}

// Writes the pixels of the destination rectangle (x, y, width, height) that
// the DC draws on, each from the source pixel `sample` picks for its offset
// in the rectangle (or none for pattern-only operations).
template <class Sample>
void WriteBlock(const DcObject& dest, int64_t x, int64_t y, int64_t width, int64_t height, uint8_t table,
                uint32_t pattern, Sample&& sample) {
  Draw(dest, [&](const Canvas& canvas) {
    RECT area;
    if (!Covered(canvas, x, y, width, height, area)) return;
    const Raster& raster = canvas.raster;
    if (table == 0x55) InvertMarks(raster, area);
    else Unmark(raster, area);
    const int64_t originX = x + canvas.dx, originY = y + canvas.dy;
    for (LONG py = area.top; py < area.bottom; ++py) {
      uint32_t* line = raster.pixels + static_cast<size_t>(py) * raster.stride;
      if constexpr (std::is_same_v<std::decay_t<Sample>, NoSource>) {
        PatternRow(line + area.left, area.right - area.left, table, pattern);
      } else {
        for (LONG px = area.left; px < area.right; ++px) {
          uint32_t source = 0;
          if (!sample(px - originX, py - originY, source)) continue;
          line[px] = ApplyRop(table, pattern, source, line[px]);
        }
      }
    }
  });
}

// Source pixels in place: the DC rectangle (left, top, width, height)
// whose first pixel is at `pixels`, rows `stride` apart.
struct PixelView {
  int64_t left = 0;
  int64_t top = 0;
  int width = 0;
  int height = 0;
  const uint32_t* pixels = nullptr;
  size_t stride = 0;
};

PixelView ViewOf(const Block& block) {
  return {block.left, block.top, block.width, block.height, block.pixels.data(), static_cast<size_t>(block.width)};
}

// A plain copy of the same size (a view's bitmap painted onto its window):
// rows of the source where WriteBlock would take them one pixel at a time.
// (shiftX, shiftY) takes a destination position to the source's.
void CopyBlock(const DcObject& dest, int64_t x, int64_t y, int64_t width, int64_t height, const PixelView& source,
               int64_t shiftX, int64_t shiftY) {
  Draw(dest, [&](const Canvas& canvas) {
    RECT area;
    if (!Covered(canvas, x, y, width, height, area)) return;
    // The source's pixels where they land on this raster.
    const int64_t viewLeft = source.left - shiftX + canvas.dx, viewTop = source.top - shiftY + canvas.dy;
    const Span on = Intersection(area, {viewLeft, viewTop, viewLeft + source.width, viewTop + source.height});
    if (Empty(on)) return;
    const int64_t left = on.left, top = on.top, right = on.right, bottom = on.bottom;
    const Raster& raster = canvas.raster;
    Unmark(raster, {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)});
    const uint32_t* from =
        source.pixels + static_cast<size_t>(top - viewTop) * source.stride + static_cast<size_t>(left - viewLeft);
    uint32_t* to = raster.pixels + static_cast<size_t>(top) * raster.stride + static_cast<size_t>(left);
    const size_t bytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
    for (int64_t py = top; py < bottom; ++py, from += source.stride, to += raster.stride) std::memcpy(to, from, bytes);
  });
}

// The same copy straight from a memory DC's bitmap, without reading it out
// first; false (nothing done) where the two DCs may share pixels or the
// source is a window, whose surface the destination's drawing would lock
// again.
bool CopyFromMemory(const DcObject& dest, int64_t x, int64_t y, int64_t width, int64_t height,
                    const DcObject& source, int64_t sourceX, int64_t sourceY) {
  if (source.type != DcObject::Memory || &source == &dest ||
      (dest.type == DcObject::Memory && dest.state.bitmap == source.state.bitmap)) {
    return false;
  }
  Draw(source, [&](const Canvas& canvas) {
    RECT area;
    if (!Covered(canvas, sourceX, sourceY, width, height, area)) return;
    const Raster& raster = canvas.raster;
    const PixelView view{area.left - canvas.dx, area.top - canvas.dy, area.right - area.left, area.bottom - area.top,
                         raster.pixels + static_cast<size_t>(area.top) * raster.stride + area.left,
                         static_cast<size_t>(raster.stride)};
    CopyBlock(dest, x, y, width, height, view, sourceX - x, sourceY - y);
  });
  return true;
}

// The runs of text of the source rectangle, from its corner (none unless
// the display shows cells).
std::vector<qx::display::TextMark> ReadMarks(const DcObject& source, int64_t x, int64_t y, int64_t width,
                                             int64_t height) {
  std::vector<qx::display::TextMark> marks;
  if (!MarksWanted()) return marks;
  Draw(source, [&](const Canvas& canvas) {
    RECT area;
    if (!canvas.raster.marks || !Covered(canvas, x, y, width, height, area)) return;
    marks = MarksIn(canvas.raster, area);
    const int64_t byX = area.left - (x + canvas.dx), byY = area.top - (y + canvas.dy);
    for (qx::display::TextMark& m : marks)
      m.box = {Held(m.box.left + byX), Held(m.box.top + byY), Held(m.box.right + byX), Held(m.box.bottom + byY)};
  });
  return marks;
}

// The source's runs of text go with its pixels, scaled as they are.
void CarryMarks(const DcObject& dest, const std::vector<qx::display::TextMark>& marks, int64_t x, int64_t y,
                int64_t width, int64_t height, int64_t sourceWidth, int64_t sourceHeight, bool inverted) {
  if (marks.empty()) return;
  Draw(dest, [&](const Canvas& canvas) {
    if (!canvas.raster.marks) return;
    const auto across = [&](LONG at) { return x + at * width / sourceWidth; };
    const auto down = [&](LONG at) { return y + at * height / sourceHeight; };
    for (const qx::display::TextMark& m : marks) {
      const Span box{across(m.box.left), down(m.box.top), across(m.box.right), down(m.box.bottom)};
      MarkRun(canvas.raster, canvas.OnRaster(box), m.text, inverted ? m.ink ^ 0xFFFFFFu : m.ink);
    }
  });
}

// Normalises a rectangle given with possibly negative extents: `flip` says
// the pixels run backwards.
void Normalise(int64_t& origin, int64_t& extent, bool& flip) {
  flip = extent < 0;
  if (flip) {
    origin += extent + 1;
    extent = -extent;
  }
}

// Every block transfer, in 64 bits: an int corner and an int extent (or a
// rectangle's two int edges) reach past int's range.
bool Transfer(HDC destHandle, int64_t x, int64_t y, int64_t width, int64_t height, HDC sourceHandle,
              int64_t sourceX, int64_t sourceY, int64_t sourceWidth, int64_t sourceHeight, DWORD rop) {
  if (!KnownRop(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto dest = FindDc(destHandle);
  if (!dest) return false;
  uint8_t table = RopTable(rop);
  std::shared_ptr<DcObject> source;
  if (RopUsesSource(table)) {
    source = FindDc(sourceHandle);
    if (!source) return false;
  }
  bool flipX = false, flipY = false, flipSourceX = false, flipSourceY = false;
  Normalise(x, width, flipX);
  Normalise(y, height, flipY);
  Normalise(sourceX, sourceWidth, flipSourceX);
  Normalise(sourceY, sourceHeight, flipSourceY);
  if (width == 0 || height == 0) return true;
  Hold hold(Lock());
  uint32_t pattern = PatternOf(*dest);
  if (!source) {
    WriteBlock(*dest, x, y, width, height, table, pattern, NoSource{});
    return true;
  }
  if (sourceWidth == 0 || sourceHeight == 0) return true;
  bool mirrorX = flipX != flipSourceX, mirrorY = flipY != flipSourceY;
  const bool plainCopy = rop == SRCCOPY && width == sourceWidth && height == sourceHeight && !mirrorX && !mirrorY;
  const std::vector<qx::display::TextMark> marks =
      mirrorX || mirrorY ? std::vector<qx::display::TextMark>{}
                         : ReadMarks(*source, sourceX, sourceY, sourceWidth, sourceHeight);
  const auto carry = [&] { CarryMarks(*dest, marks, x, y, width, height, sourceWidth, sourceHeight, table == 0x33); };
  if (plainCopy && CopyFromMemory(*dest, x, y, width, height, *source, sourceX, sourceY)) {
    carry();
    return true;
  }
  Block block;
  ReadBlock(*source, sourceX, sourceY, sourceWidth, sourceHeight, block);
  if (plainCopy) {
    CopyBlock(*dest, x, y, width, height, ViewOf(block), sourceX - x, sourceY - y);
    carry();
    return true;
  }
  // Extents are at most 2^31, so a column times one fits.
  WriteBlock(*dest, x, y, width, height, table, pattern, [&](int64_t column, int64_t row, uint32_t& out) {
    int64_t sx = column * sourceWidth / width;
    int64_t sy = row * sourceHeight / height;
    if (mirrorX) sx = sourceWidth - 1 - sx;
    if (mirrorY) sy = sourceHeight - 1 - sy;
    return block.Get(sourceX + sx, sourceY + sy, out);
  });
  carry();
  (void)RopUsesDest;
  return true;
}

}  // namespace

// Bitmap resources.
uint32_t ReadLittle(const BYTE* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

// Expands a mask such as 0x7C00 into an 8-bit channel value.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t bits = mask >> shift, value = (pixel & mask) >> shift;
  return bits ? value * 255 / bits : 0;
}

bool DecodeDib(const std::vector<BYTE>& dib, const qx::resource::BitmapInfo& info,
               std::vector<uint32_t>& pixels) {
  const int width = info.width;
  const int height = info.height < 0 ? -info.height : info.height;
  const bool bottomUp = info.height > 0;
  const int bits = info.bitCount;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  constexpr DWORD kRgb = 0, kBitfields = 3;
  if (info.compression != kRgb && info.compression != kBitfields) return false;
  const size_t stride = info.stride;
  if (info.bitsOffset > dib.size() || stride * height > dib.size() - info.bitsOffset) return false;
  const bool core = info.headerSize == 12;
  const size_t entrySize = core ? 3 : 4;
  auto paletteColour = [&](uint32_t index) -> uint32_t {
    if (index >= info.colorsUsed) return 0;
    size_t at = info.colorTableOffset + index * entrySize;
    if (at + 3 > dib.size()) return 0;
    return (static_cast<uint32_t>(dib[at + 2]) << 16) | (static_cast<uint32_t>(dib[at + 1]) << 8) | dib[at];
  };
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  if (info.compression == kBitfields) {
    if (info.headerSize + 12 > dib.size()) return false;
    for (int i = 0; i < 3; ++i) masks[i] = ReadLittle(&dib[info.headerSize + 4 * i], 4);
  }
  pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int row = 0; row < height; ++row) {
    const BYTE* line = dib.data() + info.bitsOffset + stride * (bottomUp ? height - 1 - row : row);
    for (int column = 0; column < width; ++column) {
      uint32_t pixel;
      switch (bits) {
        case 1: pixel = paletteColour((line[column / 8] >> (7 - column % 8)) & 1); break;
        case 4: pixel = paletteColour((line[column / 2] >> (column % 2 ? 0 : 4)) & 0xF); break;
        case 8: pixel = paletteColour(line[column]); break;
        case 16:
        case 32: {
          uint32_t raw = ReadLittle(line + column * (bits / 8), bits / 8);
          pixel = (Channel(raw, masks[0]) << 16) | (Channel(raw, masks[1]) << 8) | Channel(raw, masks[2]);
          break;
        }
        case 24: pixel = ReadLittle(line + column * 3, 3); break;
        default: return false;
      }
      pixels[static_cast<size_t>(row) * width + column] = pixel;
    }
  }
  return true;
}

namespace {

struct IconObject : qx::KernelObject {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> color;
  std::vector<uint32_t> mask;
  ICONINFO info{};
};

bool BitmapPixels(HBITMAP handle, int& width, int& height, std::vector<uint32_t>& pixels) {
  auto object = FindObject(handle);
  if (!object || object->kind != Kind::Bitmap) return false;
  Hold hold(Lock());
  auto& bitmap = static_cast<BitmapObject&>(*object);
  SyncFromDib(bitmap);
  width = bitmap.width;
  height = bitmap.height;
  pixels = bitmap.pixels;
  return true;
}

HBITMAP BitmapFrom(int width, int height, const std::vector<uint32_t>& pixels) {
  return CreateBitmap(width, height, 1, 32, pixels.data());
}

}  // namespace
}  // namespace qx::gdi

using namespace qx::gdi;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
  return Transfer(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop) ? TRUE
                                                                                         : FALSE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  return Transfer(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                  rop)
             ? TRUE
             : FALSE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (RopUsesSource(RopTable(rop))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Transfer(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop) ? TRUE : FALSE;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (!rect) return FALSE;
  return Transfer(dc, rect->left, rect->top, int64_t{rect->right} - rect->left, int64_t{rect->bottom} - rect->top,
                  nullptr, 0, 0, 0, 0, DSTINVERT)
             ? TRUE
             : FALSE;
}

int SetStretchBltMode(HDC dc, int mode) { return FindDc(dc) ? COLORONCOLOR : 0; }

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (!points || count < 2 || !FindDc(dc)) return FALSE;
  POINT saved;
  MoveToEx(dc, points[0].x, points[0].y, &saved);
  for (int i = 1; i < count; ++i) LineTo(dc, points[i].x, points[i].y);
  MoveToEx(dc, saved.x, saved.y, nullptr);
  return TRUE;
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  std::vector<BYTE> dib;
  qx::resource::BitmapInfo info;
  if (!qx::resource::LoadBitmapBits(module, name, dib, info)) return nullptr;
  std::vector<uint32_t> pixels;
  if (!DecodeDib(dib, info, pixels)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  int height = info.height < 0 ? -info.height : info.height;
  return BitmapFrom(info.width, height, pixels);
}

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info || !info->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_shared<IconObject>();
  int maskWidth, maskHeight;
  if (!BitmapPixels(info->hbmMask, maskWidth, maskHeight, icon->mask)) return nullptr;
  if (info->hbmColor) {
    int width, height;
    if (!BitmapPixels(info->hbmColor, width, height, icon->color)) return nullptr;
    if (width != maskWidth || height != maskHeight) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else {
    icon->color.assign(icon->mask.size(), 0);
  }
  icon->width = maskWidth;
  icon->height = maskHeight;
  icon->info = *info;
  return reinterpret_cast<HICON>(qx::NewHandle(icon));
}

BOOL GetIconInfo(HICON handle, ICONINFO* info) {
  auto icon = qx::LookupHandleAs<IconObject>(reinterpret_cast<HANDLE>(handle));
  if (!icon || !info) return FALSE;
  *info = icon->info;
  info->hbmMask = BitmapFrom(icon->width, icon->height, icon->mask);
  info->hbmColor = BitmapFrom(icon->width, icon->height, icon->color);
  return TRUE;
}

BOOL DestroyIcon(HICON handle) {
  if (!qx::LookupHandleAs<IconObject>(reinterpret_cast<HANDLE>(handle))) return FALSE;
  return qx::ReleaseHandle(reinterpret_cast<HANDLE>(handle)) ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT step,
                HBRUSH flickerFree, UINT flags) {
  auto icon = qx::LookupHandleAs<IconObject>(reinterpret_cast<HANDLE>(handle));
  auto dest = FindDc(dc);
  if (!icon || !dest) return FALSE;
  if (width <= 0) width = icon->width;
  if (height <= 0) height = icon->height;
  if (!(flags & DI_NORMAL)) flags = DI_NORMAL;
  Hold hold(Lock());
  auto sample = [&](const std::vector<uint32_t>& pixels) {
    return [&pixels, &icon, width, height](int64_t column, int64_t row, uint32_t& out) {
      const int64_t sx = column * icon->width / width, sy = row * icon->height / height;
      out = pixels[static_cast<size_t>(sy) * icon->width + static_cast<size_t>(sx)];
      return true;
    };
  };
  // The mask keeps what lies under the transparent part; the image is then
  // combined into it.
  if (flags & DI_MASK) WriteBlock(*dest, x, y, width, height, RopTable(SRCAND), 0, sample(icon->mask));
  if (flags & DI_IMAGE) {
    DWORD rop = (flags & DI_MASK) ? SRCINVERT : SRCCOPY;
    WriteBlock(*dest, x, y, width, height, RopTable(rop), 0, sample(icon->color));
  }
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT) {
  if (type == IMAGE_BITMAP) return LoadBitmapW(module, name);
  if (type != IMAGE_ICON || width != height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<BYTE> dib;
  qx::resource::BitmapInfo info;
  size_t maskOffset = 0;
  if (!qx::resource::LoadIconBits(module, name, width, dib, info, maskOffset)) return nullptr;
  auto icon = std::make_shared<IconObject>();
  if (!DecodeDib(dib, info, icon->color)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  icon->width = info.width;
  icon->height = info.height;
  // The mask's rows run bottom up like the image's; a set bit is
  // transparent, where the image must be black for the two to combine.
  const size_t stride = (static_cast<size_t>(info.width) + 31) / 32 * 4;
  icon->mask.assign(icon->color.size(), 0);
  for (int row = 0; row < info.height; ++row) {
    const BYTE* line = dib.data() + maskOffset + stride * (info.height - 1 - row);
    for (int column = 0; column < info.width; ++column) {
      const size_t at = static_cast<size_t>(row) * info.width + column;
      if ((line[column / 8] >> (7 - column % 8)) & 1) {
        icon->mask[at] = 0xFFFFFF;
        icon->color[at] = 0;
      }
    }
  }
  icon->info.fIcon = TRUE;
  return reinterpret_cast<HANDLE>(qx::NewHandle(icon));
}

namespace qx::gdi {

bool DecodeBmp(const std::string& bytes, Image& image) {
  constexpr size_t kFileHeader = 14;
  if (bytes.size() <= kFileHeader || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
  std::vector<BYTE> dib(data + kFileHeader, data + bytes.size());
  qx::resource::BitmapInfo info;
  if (!qx::resource::ParseBitmap(dib.data(), dib.size(), info)) return false;
  // The file says where its pixels start; a gap after the colour table is allowed.
  uint32_t offBits = ReadLittle(data + 10, 4);
  if (offBits >= kFileHeader + info.bitsOffset && offBits - kFileHeader < dib.size()) info.bitsOffset = offBits - kFileHeader;
  std::vector<uint32_t> pixels;
  if (!DecodeDib(dib, info, pixels)) return false;
  image.width = info.width;
  image.height = info.height < 0 ? -info.height : info.height;
  image.pixels = std::move(pixels);
  return true;
}

bool DrawImage(HDC dc, int x, int y, int width, int height, const Image& image) {
  auto object = FindDc(dc);
  if (!object || width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return false;
  Hold hold(Lock());
  return Draw(*object, [&](const Canvas& canvas) {
    // Only the rows and columns inside the clip are visited, however large the request.
    RECT area;
    if (!canvas.Visible({x, y, int64_t{x} + width, int64_t{y} + height}, area)) return;
    const int64_t left = x + canvas.dx, top = y + canvas.dy;
    for (LONG py = area.top; py < area.bottom; ++py) {
      const int sy = static_cast<int>((py - top) * image.height / height);
      for (LONG px = area.left; px < area.right; ++px) {
        const int sx = static_cast<int>((px - left) * image.width / width);
        canvas.raster.Put(px, py, image.At(sx, sy));
      }
    }
  });
}

}  // namespace qx::gdi

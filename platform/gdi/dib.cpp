// DIB sections: bitmaps whose pixels the caller holds in a device-
// independent format. The 32-bit pixels every drawing call works on are
// kept in step with the caller's bits around each use: the rows that
// differ for a plain 32-bit layout, the whole bitmap for the others.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/gdi/internal.h"

namespace qx::gdi {
namespace {

// The longest side accepted. At 32 bits a full bitmap is 16384 * 16384 * 4 bytes, or 1 GiB, so
// image sizes still fit a DWORD and heights can be negated as plain ints.
constexpr int kMaxSide = 16384;
// Blocks built here carry a header of exactly this size. A caller's biSize may be larger, so the
// caller's table is located by biSize instead.
constexpr DWORD kHeaderSize = 40;

// Stores the low `bytes` bytes, lowest first, whatever the host's byte order or the alignment of
// `at`. For example, 0x123456 with 3 bytes gives 56 34 12. `bytes` must not exceed 4.
void PutLittle(BYTE* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// The mask value of an 8-bit channel.
uint32_t ToMask(uint32_t channel, uint32_t mask) {
  // An empty mask has no bit for the loop below to stop at.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t bits = mask >> shift;
  // Scales 0..255 to the mask's range with rounding, then moves it into place. Channel 128 under
  // mask 0x07E0 has shift 5 and bits 63: (8064 + 127) / 255 = 32, stored as 0x0400. The shift
  // binds before the final &, which drops bits that fall in gaps of the mask.
  return ((channel * bits + 127) / 255) << shift & mask;
}

// A device-independent layout the pixels are written into: the caller's
// colour table (or masks) and rows.
struct DibLayout {
  // Borrowed from the caller's info or the bitmap's block, so that memory must outlive the layout.
  const BYTE* table = nullptr;  // colours (4 bytes each) or three masks
  DWORD colours = 0;
  int bitCount = 32;
  DWORD compression = BI_RGB;
  DWORD stride = 0;
  // Positive here; the direction a signed header height carries is held in bottomUp.
  int height = 0;  // rows in the layout
  bool bottomUp = true;
};

// Entries lie as blue, green, red and a fourth byte that is ignored. The result is 0xRRGGBB, the
// order the pixels use. The index is not checked, so it must be below `colours`.
uint32_t PaletteEntry(const DibLayout& dib, uint32_t index) {
  const BYTE* at = dib.table + index * 4;
  return (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[0];
}

// Picks the entry with the smallest sum of squared channel differences. For 0x808080 in a black
// and white table, black is 3 * 128² = 49152 away and white 3 * 127² = 48387, so the result is 1.
// The strict comparison gives ties to the lower index, and an empty table yields 0.
uint32_t NearestIndex(const DibLayout& dib, uint32_t pixel) {
  uint32_t best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (uint32_t index = 0; index < dib.colours; ++index) {
    const uint32_t entry = PaletteEntry(dib, index);
    int64_t distance = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int64_t d = static_cast<int64_t>((pixel >> shift) & 0xFF) - static_cast<int64_t>((entry >> shift) & 0xFF);
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
      if (!distance) break;
    }
  }
  return best;
}

// Fills the masks in red, green, blue order. A 16-bit layout without masks of its own is 5-5-5;
// the last branch also serves the depths that do not use masks.
void Masks(const DibLayout& dib, uint32_t masks[3]) {
  if (dib.compression == BI_BITFIELDS) {
    for (int i = 0; i < 3; ++i) masks[i] = ReadLittle(dib.table + 4 * i, 4);
  } else if (dib.bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
}

// Writes `count` rows of 32-bit pixels (top row first, `width` wide) into
// the layout's scan lines from `firstScan` on (scan 0 is the bottom row of
// a bottom-up layout).
void EncodeRows(const DibLayout& dib, BYTE* bits, const uint32_t* pixels, int width, int firstScan, int count) {
  const int bitCount = dib.bitCount;
  uint32_t masks[3];
  Masks(dib, masks);
  for (int scan = firstScan; scan < firstScan + count; ++scan) {
    // Pixel rows run from the top, so a bottom-up layout of 100 rows takes scan 0 from row 99.
    const int row = dib.bottomUp ? dib.height - 1 - scan : scan;
    // `bits` is where scan 0 would lie, even when firstScan is larger. A caller whose buffer
    // starts at a later scan has to move the pointer back first.
    BYTE* line = bits + static_cast<size_t>(dib.stride) * static_cast<size_t>(scan);
    const uint32_t* source = pixels + static_cast<size_t>(row) * width;
    for (int column = 0; column < width; ++column) {
      const uint32_t pixel = source[column];
      switch (bitCount) {
        case 1: {
          // The leftmost pixel is the highest bit: column 10 is bit 0x20 of byte 1.
          const BYTE bit = static_cast<BYTE>(0x80 >> (column % 8));
          // Setting or clearing just this bit leaves the other seven pixels of the byte alone.
          if (NearestIndex(dib, pixel)) line[column / 8] |= bit;
          else line[column / 8] &= static_cast<BYTE>(~bit);
          break;
        }
        case 4: {
          const BYTE index = static_cast<BYTE>(NearestIndex(dib, pixel));
          BYTE& byte = line[column / 2];
          // Even columns take the high half of the byte, odd columns the low half, and the other
          // half is preserved.
          byte = column % 2 ? static_cast<BYTE>((byte & 0xF0) | index) : static_cast<BYTE>((byte & 0x0F) | (index << 4));
          break;
        }
        case 8: line[column] = static_cast<BYTE>(NearestIndex(dib, pixel)); break;
        case 24: PutLittle(line + column * 3, pixel, 3); break;
        default: {
          // Handles 16 and 32 bits. Each channel is scaled to its own mask, and bits outside all
          // three masks come out 0.
          const uint32_t raw = ToMask((pixel >> 16) & 0xFF, masks[0]) | ToMask((pixel >> 8) & 0xFF, masks[1]) |
                               ToMask(pixel & 0xFF, masks[2]);
          PutLittle(line + column * (bitCount / 8), raw, bitCount / 8);
          break;
        }
      }
    }
  }
}

// Checks a caller's header as every DIB call takes it; *colours is the
// table's length (0 above 8 bits).
bool CheckHeader(const BITMAPINFOHEADER& header, DWORD* colours) {
  const int bitCount = header.biBitCount;
  const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
                          bitCount == 32;
  const bool bitfields = header.biCompression == BI_BITFIELDS;
  // Widened before negating, because the most negative 32-bit height has no positive counterpart
  // in 32 bits.
  const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  // The most entries an index of this depth can address, such as 16 for 4 bits. It is also the
  // length used when biClrUsed is 0.
  const DWORD tableLimit = bitCount <= 8 ? (1u << bitCount) : 0;
  // Masks are accepted at 16 and 32 bits only, and compressed formats are refused. biClrUsed is
  // checked only up to 8 bits, as deeper formats get a table length of 0.
  if (header.biSize < kHeaderSize || header.biPlanes != 1 || !knownDepth || header.biWidth <= 0 ||
      header.biWidth > kMaxSide || height <= 0 || height > kMaxSide ||
      (header.biCompression != BI_RGB && !(bitfields && (bitCount == 16 || bitCount == 32))) ||
      (bitCount <= 8 && header.biClrUsed > tableLimit)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *colours = bitCount <= 8 ? (header.biClrUsed ? header.biClrUsed : tableLimit) : 0;
  return true;
}

// Expects a header that CheckHeader has accepted, with the length it returned. The result points
// into `info` and copies no table.
DibLayout LayoutOf(const BITMAPINFO* info, DWORD colours) {
  const BITMAPINFOHEADER& header = info->bmiHeader;
  DibLayout layout;
  layout.table = reinterpret_cast<const BYTE*>(info) + header.biSize;
  layout.colours = colours;
  layout.bitCount = header.biBitCount;
  layout.compression = header.biCompression;
  // Scans are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes.
  layout.stride = static_cast<DWORD>((static_cast<int64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4);
  layout.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  layout.bottomUp = header.biHeight > 0;
  return layout;
}

// The colours a table of that depth gets when the bitmap has none of its
// own: black and white; the sixteen standard colours; those, a 6x6x6 cube
// and 24 greys.
std::vector<uint32_t> DefaultTable(int bitCount) {
  static const uint32_t kSixteen[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  std::vector<uint32_t> table;
  if (bitCount == 1) return {0x000000, 0xFFFFFF};
  table.assign(kSixteen, kSixteen + 16);
  if (bitCount == 4) return table;
  // Steps of 51 run from 0 to 255 in six levels, giving 216 colours after the first 16.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        table.push_back(static_cast<uint32_t>(r * 51) << 16 | static_cast<uint32_t>(g * 51) << 8 |
                        static_cast<uint32_t>(b * 51));
  // The greys run from 10 to 244, leaving out black and white, which the table already has. 16 +
  // 216 + 24 fills all 256 entries.
  for (int i = 1; i <= 24; ++i) {
    const uint32_t grey = static_cast<uint32_t>(i * 255 / 25);
    table.push_back(grey << 16 | grey << 8 | grey);
  }
  return table;
}

// Returns null with ERROR_INVALID_HANDLE both for an unknown handle and for an object of another
// kind. The shared pointer keeps the bitmap alive while the caller works on it.
std::shared_ptr<BitmapObject> FindBitmap(HBITMAP handle) {
  auto object = FindObject(handle);
  if (!object || object->kind != Kind::Bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<BitmapObject>(object);
}

}  // namespace

namespace {

// A 32-bit DIB whose channels are the pixels' own bytes: its rows and the
// pixels are compared and copied row by row, so a drawing costs little
// more than the rows it changed. Other layouts are decoded and encoded
// whole.
bool PlainRgb32(const DibSection& dib) {
  if (dib.info.bitCount != 32) return false;
  if (dib.info.compression == BI_RGB) return true;
  // The block must be long enough to hold three masks before they are read below.
  if (dib.info.compression != BI_BITFIELDS || dib.block.size() < kHeaderSize + 12) return false;
  const BYTE* masks = dib.block.data() + kHeaderSize;
  return ReadLittle(masks, 4) == 0xFF0000 && ReadLittle(masks + 4, 4) == 0x00FF00 && ReadLittle(masks + 8, 4) == 0x0000FF;
}

// Needs a bitmap with a DIB. The sign of the stored DIB height gives the direction, while
// bitmap.height is the plain row count: with 100 rows bottom-up, row 0 is scan 99.
BYTE* Scan_of_row(BitmapObject& bitmap, int row) {
  DibSection& dib = *bitmap.dib;
  const int scan = dib.info.height > 0 ? bitmap.height - 1 - row : row;
  return dib.block.data() + dib.info.bitsOffset + static_cast<size_t>(dib.info.stride) * static_cast<size_t>(scan);
}

// Whether a scan holds exactly the row's pixels (the fourth byte 0).
bool Scan_matches(const BYTE* scan, const uint32_t* row, int width) {
  // On a little-endian host a pixel 0x00RRGGBB lies in memory as blue, green, red, 0, just as in
  // the scan, so the whole row can be compared at once. A nonzero fourth byte on one side only
  // counts as a difference.
  if constexpr (std::endian::native == std::endian::little) {
    return std::memcmp(scan, row, static_cast<size_t>(width) * 4) == 0;
  } else {
    for (int column = 0; column < width; ++column)
      if (ReadLittle(scan + 4 * column, 4) != row[column]) return false;
    return true;
  }
}

void Sync_plain_rgb32(BitmapObject& bitmap, bool toDib) {
  const size_t count = static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height);
  // The loop below indexes every row, so a pixel store of the wrong size is first refilled at full
  // size.
  if (bitmap.pixels.size() != count) bitmap.pixels.assign(count, 0xFFFFFFFFu);
  for (int row = 0; row < bitmap.height; ++row) {
    BYTE* scan = Scan_of_row(bitmap, row);
    uint32_t* pixels = bitmap.pixels.data() + static_cast<size_t>(row) * bitmap.width;
    // Equal rows are only read, which keeps a sync cheap when little has changed.
    if (Scan_matches(scan, pixels, bitmap.width)) continue;
    for (int column = 0; column < bitmap.width; ++column) {
      if (toDib) {
        // The fourth byte is written as 0, but the pixel keeps its own top byte. A row with such
        // pixels therefore differs again at the next sync.
        PutLittle(scan + 4 * column, pixels[column] & 0xFFFFFFu, 4);
      } else {
        pixels[column] = ReadLittle(scan + 4 * column, 4) & 0xFFFFFFu;
      }
    }
  }
}

}  // namespace

// Call this before reading or partly changing the pixels, since the caller can write to the DIB
// bits directly at any time. It does nothing for a bitmap without a DIB.
void SyncFromDib(BitmapObject& bitmap) {
  if (!bitmap.dib) return;
  if (PlainRgb32(*bitmap.dib)) {
    Sync_plain_rgb32(bitmap, false);
    return;
  }
  // Decoding goes to a separate vector, so the old pixels survive if it fails.
  std::vector<uint32_t> pixels;
  if (DecodeDib(bitmap.dib->block, bitmap.dib->info, pixels)) bitmap.pixels.swap(pixels);
}

// The counterpart of SyncFromDib, to be called after the pixels change. Without it the caller's
// bits would still show the old image, and the next SyncFromDib would bring that image back.
void SyncToDib(BitmapObject& bitmap) {
  if (!bitmap.dib) return;
  if (PlainRgb32(*bitmap.dib)) {
    Sync_plain_rgb32(bitmap, true);
    return;
  }
  DibSection& dib = *bitmap.dib;
  DibLayout layout;
  // `table` means masks for BI_BITFIELDS and colours otherwise, as Masks and PaletteEntry expect.
  layout.table = dib.block.data() + (dib.info.compression == BI_BITFIELDS ? kHeaderSize : dib.info.colorTableOffset);
  layout.colours = dib.info.colorsUsed;
  layout.bitCount = dib.info.bitCount;
  layout.compression = dib.info.compression;
  layout.stride = dib.info.stride;
  layout.height = bitmap.height;
  layout.bottomUp = dib.info.height > 0;
  // The whole bitmap is encoded again, so in a palette with repeated colours a pixel gets the
  // lowest matching index, even where nothing was drawn.
  EncodeRows(layout, dib.block.data() + dib.info.bitsOffset, bitmap.pixels.data(), bitmap.width, 0, bitmap.height);
}

}  // namespace qx::gdi

using namespace qx::gdi;

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so every failing return below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (dc && !FindDc(dc)) return nullptr;
  if (section) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!info || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& header = info->bmiHeader;
  DWORD colours = 0;
  if (!CheckHeader(header, &colours)) return nullptr;
  const int bitCount = header.biBitCount;
  const bool bitfields = header.biCompression == BI_BITFIELDS;
  const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  auto dib = std::make_unique<DibSection>();
  qx::resource::BitmapInfo& layout = dib->info;
  layout.headerSize = kHeaderSize;
  layout.width = header.biWidth;
  // Keeps its sign, since the sync functions read the scan direction from it. BitmapObject::height
  // gets the absolute value.
  layout.height = header.biHeight;
  layout.planes = 1;
  layout.bitCount = static_cast<WORD>(bitCount);
  layout.compression = header.biCompression;
  layout.colorsUsed = colours;
  layout.colorTableOffset = kHeaderSize;
  layout.stride = static_cast<DWORD>((static_cast<int64_t>(header.biWidth) * bitCount + 31) / 32 * 4);
  // Three masks take 12 bytes and each colour 4: a full 8-bit table puts the bits at 40 + 1024 =
  // 1064.
  layout.bitsOffset = kHeaderSize + (bitfields ? 12 : colours * 4);
  layout.bitsSize = static_cast<size_t>(layout.stride) * static_cast<size_t>(height);
  // The block gets its final size here, with all bits zero. It must not be resized later, because
  // the caller receives a pointer into it.
  dib->block.assign(layout.bitsOffset + layout.bitsSize, 0);
  BYTE* block = dib->block.data();
  PutLittle(block, kHeaderSize, 4);
  PutLittle(block + 4, static_cast<uint32_t>(header.biWidth), 4);
  PutLittle(block + 8, static_cast<uint32_t>(header.biHeight), 4);
  PutLittle(block + 12, 1, 2);
  PutLittle(block + 14, static_cast<uint32_t>(bitCount), 2);
  PutLittle(block + 16, header.biCompression, 4);
  PutLittle(block + 20, static_cast<uint32_t>(layout.bitsSize), 4);
  // Stores the resolved table length, so a biClrUsed of 0 at 8 bits is recorded as 256.
  PutLittle(block + 32, colours, 4);
  // The table (or masks) follows the caller's header, which may be longer
  // than the 40 bytes kept here.
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + header.biSize;
  // The length is exactly the masks or table, and 0 for layouts with neither. The caller's info
  // must hold that many bytes after its header.
  std::memcpy(block + kHeaderSize, table, layout.bitsOffset - kHeaderSize);

  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->width = header.biWidth;
  bitmap->height = static_cast<int>(height);
  bitmap->bitsPixel = bitCount;
  // Moving the pointer does not move the DibSection, so the `layout` reference is still valid
  // below.
  bitmap->dib = std::move(dib);
  // Brings the 32-bit pixels in line with the zeroed bits before the handle is given out.
  SyncFromDib(*bitmap);
  if (bits) *bits = bitmap->dib->block.data() + layout.bitsOffset;
  return static_cast<HBITMAP>(qx::NewHandle(bitmap));
}

int SetDIBits(HDC dc, HBITMAP target, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  if (dc && !FindDc(dc)) return 0;
  auto bitmap = FindBitmap(target);
  if (!bitmap) return 0;
  if (!bits || !info || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD colours = 0;
  if (!CheckHeader(info->bmiHeader, &colours)) return 0;
  const DibLayout layout = LayoutOf(info, colours);
  const int width = info->bmiHeader.biWidth;
  // A start beyond the last scan copies nothing and returns 0 without setting an error.
  if (start >= static_cast<UINT>(layout.height)) return 0;
  // Clamps to the scans that exist: height 100, start 90 and 20 lines give 10. Subtracting from
  // the height avoids the overflow that start + lines could cause.
  const int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(layout.height) - start));
  // The caller's scans are decoded through the one DIB reader, as a block
  // of header, table and the scans given.
  std::vector<BYTE> block(kHeaderSize + (layout.compression == BI_BITFIELDS ? 12 : colours * 4) +
                          static_cast<size_t>(layout.stride) * layout.height);
  PutLittle(block.data(), kHeaderSize, 4);
  // What remains after taking off the header and scans is the table or masks alone.
  std::memcpy(block.data() + kHeaderSize, layout.table, block.size() - kHeaderSize - layout.stride * static_cast<size_t>(layout.height));
  qx::resource::BitmapInfo described;
  described.headerSize = kHeaderSize;
  described.width = width;
  described.height = info->bmiHeader.biHeight;
  described.planes = 1;
  described.bitCount = static_cast<WORD>(layout.bitCount);
  described.compression = layout.compression;
  described.colorsUsed = colours;
  described.colorTableOffset = kHeaderSize;
  described.bitsOffset = block.size() - static_cast<size_t>(layout.stride) * layout.height;
  described.bitsSize = static_cast<size_t>(layout.stride) * layout.height;
  described.stride = layout.stride;
  // The caller's buffer begins at scan `start`, so it is placed at that scan's offset in the
  // full-height block. Scans not supplied stay zero, and the loop below does not copy them.
  std::memcpy(block.data() + described.bitsOffset + static_cast<size_t>(layout.stride) * start, bits,
              static_cast<size_t>(layout.stride) * count);
  std::vector<uint32_t> pixels;
  if (!DecodeDib(block, described, pixels)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Hold hold(Lock());
  // Picks up what the caller wrote straight into the DIB. Otherwise SyncToDib at the end would
  // overwrite it with stale pixels in the areas this call leaves alone.
  SyncFromDib(*bitmap);
  // The narrower width wins, and extra columns of a wider target keep their content.
  const int columns = std::min(width, bitmap->width);
  for (int scan = static_cast<int>(start); scan < static_cast<int>(start) + count; ++scan) {
    const int row = layout.bottomUp ? layout.height - 1 - scan : scan;
    // A bottom-up source and target line up at their bottom rows.
    const int targetRow = layout.bottomUp ? bitmap->height - layout.height + row : row;
    // With 10 bottom-up source rows and a target of 8, source row 0 maps to -2 and is skipped,
    // while row 2 lands on row 0. Skipped scans still count in the return value.
    if (targetRow < 0 || targetRow >= bitmap->height) continue;
    std::memcpy(bitmap->pixels.data() + static_cast<size_t>(targetRow) * bitmap->width,
                pixels.data() + static_cast<size_t>(row) * width, static_cast<size_t>(columns) * sizeof(uint32_t));
  }
  SyncToDib(*bitmap);
  return count;
}

int GetDIBits(HDC dc, HBITMAP source, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  // A valid DC is required here, whereas SetDIBits also takes a null one.
  if (!FindDc(dc)) return 0;
  auto bitmap = FindBitmap(source);
  if (!bitmap) return 0;
  if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < kHeaderSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Hold hold(Lock());
  // Bits the caller changed directly must reach the pixels before they are read out.
  SyncFromDib(*bitmap);
  BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biBitCount == 0) {
    // Only the description is asked for.
    if (bits) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    header.biWidth = bitmap->width;
    header.biHeight = bitmap->height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitmap->bitsPixel);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>((static_cast<int64_t>(bitmap->width) * bitmap->bitsPixel + 31) / 32 * 4 *
                                            bitmap->height);
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    return bitmap->height;
  }
  // The bitmap's own size, in the direction and format the caller asks.
  header.biWidth = bitmap->width;
  // Only the sign of the caller's height is used; its size is replaced by the bitmap's.
  header.biHeight = header.biHeight < 0 ? -bitmap->height : bitmap->height;
  DWORD colours = 0;
  // Runs after the size is filled in, so the caller's own width and height are not judged, only
  // the bitmap's along with the caller's format fields.
  if (!CheckHeader(header, &colours)) return 0;
  DibLayout layout = LayoutOf(info, colours);
  header.biSizeImage = layout.stride * static_cast<DWORD>(layout.height);
  // The same address as layout.table but writable, so EncodeRows matches pixels against the
  // entries written below.
  BYTE* table = reinterpret_cast<BYTE*>(info) + header.biSize;
  if (layout.bitCount <= 8) {
    // The section's own colours are used only at equal depth. Any other depth, or a bitmap without
    // a DIB, gets the default table.
    const bool own = bitmap->dib && bitmap->dib->info.bitCount == layout.bitCount;
    std::vector<uint32_t> entries;
    if (own) {
      for (DWORD i = 0; i < bitmap->dib->info.colorsUsed; ++i)
        entries.push_back(ReadLittle(bitmap->dib->block.data() + bitmap->dib->info.colorTableOffset + 4 * i, 3));
    } else {
      entries = DefaultTable(layout.bitCount);
    }
    // A table the header does not count is filled whole.
    if (!header.biClrUsed) colours = 1u << layout.bitCount;
    // The section's table may be shorter than the one asked for: with 10 colours of its own, a
    // request for 256 writes 10.
    colours = std::min<DWORD>(colours, static_cast<DWORD>(entries.size()));
    for (DWORD i = 0; i < colours; ++i) PutLittle(table + 4 * i, entries[i], 4);
    // Limits the nearest-colour search to the entries just written.
    layout.colours = colours;
  } else if (layout.compression == BI_BITFIELDS && layout.bitCount == 16) {
    // Masks the caller gave are kept; a zero set becomes 5-6-5.
    if (!ReadLittle(table, 4) && !ReadLittle(table + 4, 4) && !ReadLittle(table + 8, 4)) {
      PutLittle(table, 0xF800, 4);
      PutLittle(table + 4, 0x07E0, 4);
      PutLittle(table + 8, 0x001F, 4);
    }
  } else if (layout.compression == BI_BITFIELDS) {
    if (!ReadLittle(table, 4) && !ReadLittle(table + 4, 4) && !ReadLittle(table + 8, 4)) {
      PutLittle(table, 0xFF0000, 4);
      PutLittle(table + 4, 0x00FF00, 4);
      PutLittle(table + 8, 0x0000FF, 4);
    }
  }
  // Without a buffer the call still fills in the header and the table or masks, then reports the
  // row count.
  if (!bits) return layout.height;
  if (start >= static_cast<UINT>(layout.height)) return 0;
  const int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(layout.height) - start));
  // The caller's block holds the scans asked for, from its start.
  BYTE* out = static_cast<BYTE*>(bits) - static_cast<size_t>(layout.stride) * start;
  // Clears the padding at the end of each scan too, which EncodeRows does not write. The buffer
  // must hold stride * count bytes.
  std::memset(static_cast<BYTE*>(bits), 0, static_cast<size_t>(layout.stride) * count);
  EncodeRows(layout, out, bitmap->pixels.data(), bitmap->width, static_cast<int>(start), count);
  return count;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (dc && !FindDc(dc)) return nullptr;
  // Only the width and height of this header are used; the pixel format of `bits` comes from
  // `info`. The bounds also make the negation below fit.
  if (!header || header->biWidth <= 0 || header->biWidth > kMaxSide || header->biHeight == 0 ||
      header->biHeight < -kMaxSide || header->biHeight > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // The bitmap is created with 32 bits whatever depth the header names.
  HBITMAP bitmap = CreateBitmap(header->biWidth, height, 1, 32, nullptr);
  if (!bitmap) return nullptr;
  // Initial bits are copied only with CBM_INIT. If SetDIBits returns 0, as it does for a null
  // `info`, the new bitmap is deleted so that its handle does not leak.
  if ((init & CBM_INIT) && bits &&
      !SetDIBits(dc, bitmap, 0, static_cast<UINT>(info ? std::abs(info->bmiHeader.biHeight) : 0), bits, info, usage)) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

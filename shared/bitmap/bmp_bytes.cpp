/*
 * Turns the bytes of a bitmap file into a GDI bitmap by rebuilding a plain 40-byte info header and
 * colour table in a local DibInfo, so GDI never sees the file's own header. Sizes and offsets are
 * tested before the parts they describe are read. Only then is the DIB section made and the pixel
 * rows copied in, and the caller's handle is set last.
 */
#include "shared/bitmap/bmp_bytes.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kMinimumFileSize = kFileHeaderSize + kInfoHeaderSize;
constexpr int kMaxColours = 256;

// The top byte is widened first because shifting an int of 128 or more by 24 would run into the
// sign bit.
uint32_t U32(const BYTE* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24); }
uint16_t U16(const BYTE* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// GDI expects the colour table directly behind the header, so the order of these two fields
// matters.
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[kMaxColours];
};

int Refuse(const char** why, const char* text) {
  if (why) *why = text;
  return 0;
}

}  // namespace

int Make_dib_from_bmp_bytes(HDC dc, const BYTE* file, size_t size, HBITMAP* bitmap, const char** why) {
  if (!bitmap) return Refuse(why, "nowhere to put it");
  if (!file || size <= 13 || file[0] != 'B' || file[1] != 'M') return Refuse(why, "not a bitmap file");
  if (size < kMinimumFileSize) return Refuse(why, "too short");
  const uint32_t pixelOffset = U32(file + 10);
  const BYTE* header = file + kFileHeaderSize;
  const uint32_t headerSize = U32(header);
  if (headerSize < kInfoHeaderSize || headerSize > size - kFileHeaderSize) return Refuse(why, "unknown header");
  DibInfo info{};
  info.header.biSize = kInfoHeaderSize;
  info.header.biWidth = static_cast<LONG>(U32(header + 4));
  info.header.biHeight = static_cast<LONG>(U32(header + 8));
  info.header.biPlanes = U16(header + 12);
  info.header.biBitCount = U16(header + 14);
  info.header.biCompression = U32(header + 16);
  info.header.biClrUsed = U32(header + 32);
  if (info.header.biCompression != BI_RGB) return Refuse(why, "compressed");
  const int bits = info.header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Refuse(why, "bit count not supported");
  // The table of a colour-table format: its count, or 2 to the bit count.
  const uint64_t tableLimit = bits <= 8 ? (1u << bits) : 0;
  uint64_t colours = info.header.biClrUsed;
  if (bits <= 8) {
    if (!colours) colours = tableLimit;
    if (colours > tableLimit) return Refuse(why, "more colours than the bit count allows");
  }
  const uint64_t tableOffset = kFileHeaderSize + static_cast<uint64_t>(headerSize);
  if (tableOffset + colours * 4 > size) return Refuse(why, "colour table past the end of the file");
  if (bits <= 8) {
    for (uint64_t i = 0; i < colours; ++i) {
      const BYTE* entry = file + tableOffset + i * 4;
      info.colours[i] = {entry[0], entry[1], entry[2], 0};
    }
    info.header.biClrUsed = static_cast<DWORD>(colours);
  } else {
    info.header.biClrUsed = 0;
  }
  // A negative height marks a top-down picture. Widening before the negation keeps -2147483648
  // representable, and the header keeps the sign, so the rows can be copied in file order.
  const int64_t height = info.header.biHeight < 0 ? -static_cast<int64_t>(info.header.biHeight) : info.header.biHeight;
  if (info.header.biWidth <= 0 || height <= 0) return Refuse(why, "no pixels");
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 gives 3, and the
  // row takes 12 bytes.
  const uint64_t rowSize = (static_cast<uint64_t>(info.header.biWidth) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  const uint64_t imageSize = rowSize * static_cast<uint64_t>(height);
  if (pixelOffset < tableOffset + (bits <= 8 ? colours * 4 : 0)) return Refuse(why, "pixels inside the header");
  // The offset is compared first so that the subtraction cannot wrap.
  if (pixelOffset > size || imageSize > size - pixelOffset) return Refuse(why, "shorter than its pixels");
  void* pixels = nullptr;
  HBITMAP made = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!made || !pixels) {
    if (made) DeleteObject(made);
    return Refuse(why, "no bitmap could be made");
  }
  memcpy(pixels, file + pixelOffset, static_cast<size_t>(imageSize));
  *bitmap = made;
  return 1;
}

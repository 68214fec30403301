// Windows bitmap files (.bmp) read into DIB sections. Every field is read
// from the file's bytes and checked against the file's length before use:
// the header's own size and the pixel offset of the file header are
// honoured, a colour table larger than the bit count allows is refused, and
// so is a file shorter than its pixels.
#include <cstdlib>
#include <cstring>

#include "client/shell/logging.h"
#include "client/shell/session_runtime.h"

namespace {

constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kMinimumFileSize = kFileHeaderSize + kInfoHeaderSize;
constexpr int kMaxColours = 256;

uint32_t U32(const BYTE* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24); }
uint16_t U16(const BYTE* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[kMaxColours];
};

bool Refuse(const WCHAR* path, const char* why) {
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_DISPLAY, "Bitmap file %ls refused: %s", path, why);
  return false;
}

bool Make_bitmap(HDC dc, const WCHAR* path, const BYTE* file, DWORD size, HBITMAP* bitmap) {
  if (size <= 13 || file[0] != 'B' || file[1] != 'M') return Refuse(path, "not a bitmap file");
  if (size < kMinimumFileSize) return Refuse(path, "too short");
  const uint32_t pixelOffset = U32(file + 10);
  const BYTE* header = file + kFileHeaderSize;
  const uint32_t headerSize = U32(header);
  if (headerSize < kInfoHeaderSize || headerSize > size - kFileHeaderSize) return Refuse(path, "unknown header");
  DibInfo info{};
  info.header.biSize = kInfoHeaderSize;
  info.header.biWidth = static_cast<LONG>(U32(header + 4));
  info.header.biHeight = static_cast<LONG>(U32(header + 8));
  info.header.biPlanes = U16(header + 12);
  info.header.biBitCount = U16(header + 14);
  info.header.biCompression = U32(header + 16);
  info.header.biClrUsed = U32(header + 32);
  if (info.header.biCompression != BI_RGB) return Refuse(path, "compressed");
  const int bits = info.header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Refuse(path, "bit count not supported");
  // The table of a colour-table format: its count, or 2 to the bit count.
  const uint64_t tableLimit = bits <= 8 ? (1u << bits) : 0;
  uint64_t colours = info.header.biClrUsed;
  if (bits <= 8) {
    if (!colours) colours = tableLimit;
    if (colours > tableLimit) return Refuse(path, "more colours than the bit count allows");
  }
  const uint64_t tableOffset = kFileHeaderSize + static_cast<uint64_t>(headerSize);
  if (tableOffset + colours * 4 > size) return Refuse(path, "colour table past the end of the file");
  if (bits <= 8) {
    for (uint64_t i = 0; i < colours; ++i) {
      const BYTE* entry = file + tableOffset + i * 4;
      info.colours[i] = {entry[0], entry[1], entry[2], 0};
    }
    info.header.biClrUsed = static_cast<DWORD>(colours);
  } else {
    info.header.biClrUsed = 0;
  }
  const int64_t height = info.header.biHeight < 0 ? -static_cast<int64_t>(info.header.biHeight) : info.header.biHeight;
  if (info.header.biWidth <= 0 || height <= 0) return Refuse(path, "no pixels");
  const uint64_t rowSize = (static_cast<uint64_t>(info.header.biWidth) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  const uint64_t imageSize = rowSize * static_cast<uint64_t>(height);
  if (pixelOffset < tableOffset + (bits <= 8 ? colours * 4 : 0)) return Refuse(path, "pixels inside the header");
  if (pixelOffset > size || imageSize > size - pixelOffset) return Refuse(path, "shorter than its pixels");
  void* pixels = nullptr;
  HBITMAP made = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!made || !pixels) return Refuse(path, "no bitmap could be made");
  memcpy(pixels, file + pixelOffset, static_cast<size_t>(imageSize));
  *bitmap = made;
  return true;
}

}  // namespace

int Load_bmp_file(HDC dc, const WCHAR* path, HBITMAP* bitmap) {
  if (!bitmap) return 0;
  BYTE* file = nullptr;
  DWORD size = 0;
  if (!Read_whole_file(path, &file, &size)) return 0;
  const bool made = Make_bitmap(dc, path, file, size, bitmap);
  free(file);
  return made ? 1 : 0;
}

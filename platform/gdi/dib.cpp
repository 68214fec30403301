// DIB sections: bitmaps whose pixels the caller holds in a device-
// independent format. The 32-bit pixels every drawing call works on are
// kept in step with the caller's bits around each use.
#include <cstring>
#include <limits>

#include "platform/gdi/internal.h"

namespace qx::gdi {
namespace {

constexpr int kMaxSide = 16384;
constexpr DWORD kHeaderSize = 40;

void PutLittle(BYTE* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// The mask value of an 8-bit channel.
uint32_t ToMask(uint32_t channel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t bits = mask >> shift;
  return ((channel * bits + 127) / 255) << shift & mask;
}

uint32_t PaletteEntry(const DibSection& dib, uint32_t index) {
  const BYTE* at = dib.block.data() + dib.info.colorTableOffset + index * 4;
  return (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[1]) << 8) | at[0];
}

uint32_t NearestIndex(const DibSection& dib, uint32_t pixel) {
  uint32_t best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (uint32_t index = 0; index < dib.info.colorsUsed; ++index) {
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

void Masks(const DibSection& dib, uint32_t masks[3]) {
  if (dib.info.compression == BI_BITFIELDS) {
    for (int i = 0; i < 3; ++i) masks[i] = ReadLittle(dib.block.data() + kHeaderSize + 4 * i, 4);
  } else if (dib.info.bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
}

}  // namespace

void SyncFromDib(BitmapObject& bitmap) {
  if (!bitmap.dib) return;
  std::vector<uint32_t> pixels;
  if (DecodeDib(bitmap.dib->block, bitmap.dib->info, pixels)) bitmap.pixels.swap(pixels);
}

void SyncToDib(BitmapObject& bitmap) {
  if (!bitmap.dib) return;
  DibSection& dib = *bitmap.dib;
  const int width = bitmap.width;
  const int height = bitmap.height;
  const bool bottomUp = dib.info.height > 0;
  const int bits = dib.info.bitCount;
  uint32_t masks[3];
  Masks(dib, masks);
  for (int row = 0; row < height; ++row) {
    BYTE* line = dib.block.data() + dib.info.bitsOffset +
                 static_cast<size_t>(dib.info.stride) * static_cast<size_t>(bottomUp ? height - 1 - row : row);
    for (int column = 0; column < width; ++column) {
      const uint32_t pixel = bitmap.pixels[static_cast<size_t>(row) * width + column];
      switch (bits) {
        case 1: {
          const BYTE bit = static_cast<BYTE>(0x80 >> (column % 8));
          if (NearestIndex(dib, pixel)) line[column / 8] |= bit;
          else line[column / 8] &= static_cast<BYTE>(~bit);
          break;
        }
        case 4: {
          const BYTE index = static_cast<BYTE>(NearestIndex(dib, pixel));
          BYTE& byte = line[column / 2];
          byte = column % 2 ? static_cast<BYTE>((byte & 0xF0) | index) : static_cast<BYTE>((byte & 0x0F) | (index << 4));
          break;
        }
        case 8: line[column] = static_cast<BYTE>(NearestIndex(dib, pixel)); break;
        case 24: PutLittle(line + column * 3, pixel, 3); break;
        default: {
          const uint32_t raw = ToMask((pixel >> 16) & 0xFF, masks[0]) | ToMask((pixel >> 8) & 0xFF, masks[1]) |
                               ToMask(pixel & 0xFF, masks[2]);
          PutLittle(line + column * (bits / 8), raw, bits / 8);
          break;
        }
      }
    }
  }
}

}  // namespace qx::gdi

using namespace qx::gdi;

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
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
  const int bitCount = header.biBitCount;
  const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
                          bitCount == 32;
  const bool bitfields = header.biCompression == BI_BITFIELDS;
  const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
  const DWORD tableLimit = bitCount <= 8 ? (1u << bitCount) : 0;
  const DWORD colours = bitCount <= 8 ? (header.biClrUsed ? header.biClrUsed : tableLimit) : 0;
  if (header.biSize < kHeaderSize || header.biPlanes != 1 || !knownDepth || header.biWidth <= 0 ||
      header.biWidth > kMaxSide || height <= 0 || height > kMaxSide ||
      (header.biCompression != BI_RGB && !(bitfields && (bitCount == 16 || bitCount == 32))) ||
      (bitCount <= 8 && header.biClrUsed > tableLimit)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dib = std::make_unique<DibSection>();
  qx::resource::BitmapInfo& layout = dib->info;
  layout.headerSize = kHeaderSize;
  layout.width = header.biWidth;
  layout.height = header.biHeight;
  layout.planes = 1;
  layout.bitCount = static_cast<WORD>(bitCount);
  layout.compression = header.biCompression;
  layout.colorsUsed = colours;
  layout.colorTableOffset = kHeaderSize;
  layout.stride = static_cast<DWORD>((static_cast<int64_t>(header.biWidth) * bitCount + 31) / 32 * 4);
  layout.bitsOffset = kHeaderSize + (bitfields ? 12 : colours * 4);
  layout.bitsSize = static_cast<size_t>(layout.stride) * static_cast<size_t>(height);
  dib->block.assign(layout.bitsOffset + layout.bitsSize, 0);
  BYTE* block = dib->block.data();
  PutLittle(block, kHeaderSize, 4);
  PutLittle(block + 4, static_cast<uint32_t>(header.biWidth), 4);
  PutLittle(block + 8, static_cast<uint32_t>(header.biHeight), 4);
  PutLittle(block + 12, 1, 2);
  PutLittle(block + 14, static_cast<uint32_t>(bitCount), 2);
  PutLittle(block + 16, header.biCompression, 4);
  PutLittle(block + 20, static_cast<uint32_t>(layout.bitsSize), 4);
  PutLittle(block + 32, colours, 4);
  // The table (or masks) follows the caller's header, which may be longer
  // than the 40 bytes kept here.
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + header.biSize;
  std::memcpy(block + kHeaderSize, table, layout.bitsOffset - kHeaderSize);

  auto bitmap = std::make_shared<BitmapObject>();
  bitmap->width = header.biWidth;
  bitmap->height = static_cast<int>(height);
  bitmap->bitsPixel = bitCount;
  bitmap->dib = std::move(dib);
  SyncFromDib(*bitmap);
  if (bits) *bits = bitmap->dib->block.data() + layout.bitsOffset;
  return static_cast<HBITMAP>(qx::NewHandle(bitmap));
}

/*
 * Turns picture files into GDI bitmaps, writes bitmaps as uncompressed .bmp bytes and makes darker
 * or lighter copies. Loading chooses a decoder by the file's first bytes; each decoder ends in an
 * array of 0x00RRGGBB pixels, top row first, from which a 32-bit DIB section is built. Writing
 * first fills a KbBitmapInfo from the bitmap and then fetches the bits with that same record,
 * because it sets both the format asked for and the buffer's size. Failures come back as null,
 * false, 0 or an empty vector. No returned bitmap handle is kept here, so the caller has to delete
 * it.
 */
#include "desktop/kbdesign/kb_bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <stb/stb_image.h>

#include "shared/script/scripts_file.h"

namespace {

constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kInfoHeaderSize = 40;
// The largest picture file read: a 4096 x 4096 picture of 32 bits and room
// for any header and table.
constexpr size_t kPictureFileMax = static_cast<size_t>(kKbPictureSideMax) * kKbPictureSideMax * 4 + (1u << 16);

// Reads 1 to 4 bytes, lowest first, by starting at the last: 34 12 gives 0x1234. It tests no
// bounds, so callers check the length first. Signed fields are cast to int32_t afterwards.
uint32_t Little(const BYTE* at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// The inverse of Little. Writing field by field keeps the file's layout independent of how the
// compiler pads structures.
void Put(std::vector<BYTE>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<BYTE>(value >> (8 * i)));
}

bool KnownDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Bytes in one row, rounded up to a multiple of four as DIB rows require: 5 pixels of 24 bits are
// 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes.
uint64_t Stride(int64_t width, int bits) { return static_cast<uint64_t>((width * bits + 31) / 32 * 4); }

// Any DC of the screen, for the calls that want one.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  // Releasing in the destructor covers the early returns of the functions that hold one.
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// The pixels of a bitmap as 0x00RRGGBB, top row first.
bool ReadPixels(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels) {
  BITMAP record{};
  if (!bitmap || GetObject(bitmap, sizeof record, &record) != static_cast<int>(sizeof record)) return false;
  KbBitmapInfo info;
  info.header.biSize = kInfoHeaderSize;
  info.header.biWidth = record.bmWidth;
  // A negative height asks GetDIBits for the top row first, the order the pixel array promises.
  info.header.biHeight = -record.bmHeight;
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  std::vector<BYTE> bits(static_cast<size_t>(record.bmWidth) * record.bmHeight * 4);
  ScreenDc dc;
  if (GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(record.bmHeight), bits.data(), info.Info(), DIB_RGB_COLORS) !=
      record.bmHeight)
    return false;
  pixels->resize(bits.size() / 4);
  // Each pixel is stored blue, green, red and a fourth byte; reading three bytes gives 0x00RRGGBB
  // and drops the fourth.
  for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = Little(&bits[i * 4], 3);
  *width = record.bmWidth;
  *height = record.bmHeight;
  return true;
}

// Mixes each channel with white by alpha, adding 127 to round to nearest. Alpha 255 keeps the
// colour and alpha 0 gives 255; black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127.
uint32_t OverWhite(uint32_t rgb, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (rgb >> shift) & 0xFF;
    out |= ((c * alpha + 255 * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

// stb's RGBA pixels laid over white.
bool DecodeWithStb(const BYTE* bytes, size_t size, int* width, int* height, std::vector<uint32_t>* pixels) {
  // stb takes the length as an int, so a larger size would be cut by the cast.
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  // Only the header is read here, so an oversized picture is turned down before memory for its
  // pixels is taken.
  if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &channels)) return false;
  if (w < 1 || h < 1 || w > kKbPictureSideMax || h > kKbPictureSideMax) return false;
  // The last argument forces four channels, whatever the file holds, so the loop can step by 4.
  stbi_uc* rgba = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
  if (!rgba) return false;
  pixels->resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels->size(); ++i) {
    const stbi_uc* at = rgba + i * 4;
    (*pixels)[i] = OverWhite(static_cast<uint32_t>(at[0]) << 16 | static_cast<uint32_t>(at[1]) << 8 | at[2], at[3]);
  }
  stbi_image_free(rgba);
  *width = w;
  *height = h;
  return true;
}

}  // namespace

bool GetBitmapInfoHeader(HBITMAP bitmap, KbBitmapInfo* info) {
  BITMAP record{};
  if (!info || !bitmap || GetObject(bitmap, sizeof record, &record) != static_cast<int>(sizeof record)) return false;
  int bits = record.bmPlanes * record.bmBitsPixel;
  // Rounds the depth up to one a DIB can have: a 15-bit bitmap is described as 16 bits.
  bits = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
  *info = KbBitmapInfo{};
  info->header.biSize = kInfoHeaderSize;
  info->header.biWidth = record.bmWidth;
  info->header.biHeight = record.bmHeight;
  info->header.biPlanes = 1;
  info->header.biBitCount = static_cast<WORD>(bits);
  info->header.biCompression = BI_RGB;
  // Depths below 16 bits get a full colour table, 256 entries for 8 bits; deeper ones have none.
  info->header.biClrUsed = bits < 16 ? 1u << bits : 0;
  info->header.biSizeImage = static_cast<DWORD>(Stride(record.bmWidth, bits) * static_cast<uint64_t>(record.bmHeight));
  return true;
}

// The header passed in chooses the format of the bits, and biSizeImage must already fit it, since
// the buffer is made from it. The call also fills the record's colour table for depths that have
// one.
std::vector<BYTE> GetBitmapBits(KbBitmapInfo* info, HBITMAP bitmap) {
  if (!info || !bitmap || info->header.biHeight == 0) return {};
  std::vector<BYTE> bits(info->header.biSizeImage);
  const int height = info->header.biHeight < 0 ? -info->header.biHeight : info->header.biHeight;
  ScreenDc dc;
  if (bits.empty() ||
      GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), bits.data(), info->Info(), DIB_RGB_COLORS) != height)
    return {};
  // A count of 0 means a full table. It is spelled out because BitmapFileBytes uses the number for
  // the pixel offset and for writing the table.
  if (!info->header.biClrUsed && info->header.biBitCount < 16) info->header.biClrUsed = 1u << info->header.biBitCount;
  return bits;
}

std::vector<BYTE> BitmapFileBytes(HBITMAP bitmap) {
  KbBitmapInfo info;
  if (!GetBitmapInfoHeader(bitmap, &info)) return {};
  const std::vector<BYTE> bits = GetBitmapBits(&info, bitmap);
  if (bits.empty()) return {};
  const BITMAPINFOHEADER& h = info.header;
  // Pixels start after both headers and the table: 14 + 40 + 4 * 256 = 1078 for 8 bits, 54 for 24
  // bits.
  const DWORD offset = kFileHeaderSize + kInfoHeaderSize + 4 * h.biClrUsed;
  std::vector<BYTE> out;
  out.reserve(offset + bits.size());
  out.push_back('B');
  out.push_back('M');
  Put(&out, offset + h.biSizeImage, 4);
  Put(&out, 0, 2);
  Put(&out, 0, 2);
  Put(&out, offset, 4);
  Put(&out, h.biSize, 4);
  Put(&out, static_cast<uint32_t>(h.biWidth), 4);
  Put(&out, static_cast<uint32_t>(h.biHeight), 4);
  Put(&out, h.biPlanes, 2);
  Put(&out, h.biBitCount, 2);
  Put(&out, h.biCompression, 4);
  Put(&out, h.biSizeImage, 4);
  Put(&out, static_cast<uint32_t>(h.biXPelsPerMeter), 4);
  Put(&out, static_cast<uint32_t>(h.biYPelsPerMeter), 4);
  Put(&out, h.biClrUsed, 4);
  Put(&out, h.biClrImportant, 4);
  for (DWORD i = 0; i < h.biClrUsed; ++i) {
    out.push_back(info.colours[i].rgbBlue);
    out.push_back(info.colours[i].rgbGreen);
    out.push_back(info.colours[i].rgbRed);
    out.push_back(0);
  }
  out.insert(out.end(), bits.begin(), bits.begin() + h.biSizeImage);
  return out;
}

// Returns the bytes written, or 0 when there was nothing to write or the write fell short. The
// file stays open for the caller.
DWORD WriteBitmapFile(HBITMAP bitmap, HANDLE file) {
  const std::vector<BYTE> bytes = BitmapFileBytes(bitmap);
  if (bytes.empty() || !file || file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
    return 0;
  return written;
}

// Accepts one-plane files, uncompressed or with bit-field masks, whose header has at least 40
// bytes. Every offset is tested against `size` before the bytes there are used.
HBITMAP BitmapFromFileBytes(const BYTE* bytes, size_t size) {
  if (!bytes || size < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  const BYTE* h = bytes + kFileHeaderSize;
  const size_t headerSize = Little(h, 4);
  if (headerSize < kInfoHeaderSize || headerSize > size - kFileHeaderSize) return nullptr;
  const int32_t width = static_cast<int32_t>(Little(h + 4, 4));
  const int32_t height = static_cast<int32_t>(Little(h + 8, 4));
  const int planes = static_cast<int>(Little(h + 12, 2));
  const int bits = static_cast<int>(Little(h + 14, 2));
  const uint32_t compression = Little(h + 16, 4);
  const uint32_t used = Little(h + 32, 4);
  // Widened before the sign is turned, because the lowest 32-bit value has no positive counterpart
  // in 32 bits.
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (width < 1 || width > kKbPictureSideMax || rows < 1 || rows > kKbPictureSideMax || planes != 1 ||
      !KnownDepth(bits))
    return nullptr;
  const bool bitfields = compression == BI_BITFIELDS;
  if (compression != BI_RGB && !(bitfields && (bits == 16 || bits == 32))) return nullptr;
  // The colour table: the colours used, or all a depth of 8 bits or less
  // has; bit-field masks follow a 40-byte header, else they are inside it.
  uint64_t colours = bits <= 8 ? (used ? used : 1u << bits) : used;
  if (bits <= 8 && colours > (1u << bits)) return nullptr;
  if (colours > 256) return nullptr;
  // A header of 41 to 51 bytes could neither hold the three masks whole nor have them follow a
  // 40-byte header.
  if (bitfields && headerSize < kInfoHeaderSize + 12 && headerSize != kInfoHeaderSize) return nullptr;
  // The masks are at byte 54 either way: right after a 40-byte header, or at the same place inside
  // a longer one.
  const uint64_t masksAt = kFileHeaderSize + kInfoHeaderSize;
  // Separate masks push the table back by 12 bytes: with a 40-byte header it starts at 14 + 40 +
  // 12 = 66.
  const uint64_t tableAt = kFileHeaderSize + headerSize + (bitfields && headerSize == kInfoHeaderSize ? 12 : 0);
  const uint64_t tableEnd = tableAt + 4 * colours;
  const uint64_t pixelsAt = Little(bytes + 10, 4);
  const uint64_t imageSize = Stride(width, bits) * static_cast<uint64_t>(rows);
  // The order matters: once pixelsAt is known not to exceed size, the subtraction cannot wrap.
  if (tableEnd > size || pixelsAt < tableEnd || pixelsAt > size || imageSize > size - pixelsAt) return nullptr;

  KbBitmapInfo info;
  info.header.biSize = kInfoHeaderSize;
  info.header.biWidth = width;
  // The sign is kept, so a file stored top row first is not turned upside down.
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biCompression = compression;
  info.header.biSizeImage = static_cast<DWORD>(imageSize);
  if (bitfields) {
    // The three masks take the table's first places, as in memory.
    std::memcpy(info.colours, bytes + masksAt, 12);
  } else if (bits <= 8) {
    // Only depths up to 8 bits need the table for their pixels; a table in a deeper file is merely
    // stepped over.
    info.header.biClrUsed = static_cast<DWORD>(colours);
    for (uint64_t i = 0; i < colours; ++i) {
      const BYTE* at = bytes + tableAt + 4 * i;
      info.colours[i] = {at[0], at[1], at[2], 0};
    }
  }
  ScreenDc dc;
  return CreateDIBitmap(dc.get(), &info.header, CBM_INIT, bytes + pixelsAt, info.Info(), DIB_RGB_COLORS);
}

HBITMAP ReadBitmapFile(HANDLE file, DWORD size) {
  if (!file || file == INVALID_HANDLE_VALUE || size < kFileHeaderSize || size > kPictureFileMax) return nullptr;
  std::vector<BYTE> bytes(size);
  DWORD read = 0;
  // A short read counts as failure, so no half-filled buffer reaches the parser.
  if (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size) return nullptr;
  return BitmapFromFileBytes(bytes.data(), bytes.size());
}

// Decodes one image of an icon file, either PNG or an uncompressed DIB, and lays its transparent
// parts over white. The outputs are complete only when it returns true.
bool DecodeIconFile(const BYTE* bytes, size_t size, int* width, int* height, std::vector<uint32_t>* pixels) {
  // An icon directory starts with a reserved 0 and type 1, then the count; each entry takes 16
  // bytes.
  if (!bytes || size < 6 || Little(bytes, 2) != 0 || Little(bytes + 2, 2) != 1) return false;
  const size_t count = Little(bytes + 4, 2);
  if (!count || 6 + 16 * count > size) return false;
  // The largest image, the deepest among equally large ones.
  size_t best = count;
  // Every entry has an area of at least 1, so the first always replaces this 0 and `best` ends as
  // a valid index.
  uint64_t bestArea = 0;
  int bestBits = -1;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* entry = bytes + 6 + 16 * i;
    // Sides are stored in one byte, where 0 stands for 256.
    const uint64_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
    const int bits = static_cast<int>(Little(entry + 6, 2));
    // With 32 x 32 at 8 bits, 32 x 32 at 32 bits and 16 x 16 at 32 bits, the second is taken.
    if (w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
      best = i;
      bestArea = w * h;
      bestBits = bits;
    }
  }
  const BYTE* entry = bytes + 6 + 16 * best;
  const uint64_t length = Little(entry + 8, 4), offset = Little(entry + 12, 4);
  if (offset > size || length > size - offset || length < 8) return false;
  const BYTE* image = bytes + offset;
  static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(image, kPng, 8) == 0) return DecodeWithStb(image, static_cast<size_t>(length), width, height, pixels);

  if (length < kInfoHeaderSize) return false;
  const uint64_t headerSize = Little(image, 4);
  const int32_t w = static_cast<int32_t>(Little(image + 4, 4));
  const int32_t doubled = static_cast<int32_t>(Little(image + 8, 4));
  const int bits = static_cast<int>(Little(image + 14, 2));
  const uint32_t compression = Little(image + 16, 4);
  const uint32_t used = Little(image + 32, 4);
  // The height counts the colour rows and the mask rows.
  const int32_t h = doubled / 2;
  if (headerSize < kInfoHeaderSize || headerSize > length || w < 1 || w > kKbPictureSideMax || h < 1 ||
      h > kKbPictureSideMax || !KnownDepth(bits) || compression != BI_RGB)
    return false;
  const uint64_t colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
  if (colours > (bits <= 8 ? (1u << bits) : 0)) return false;
  const uint64_t colourStride = Stride(w, bits), maskStride = Stride(w, 1);
  const uint64_t colourAt = headerSize + 4 * colours;
  const uint64_t maskAt = colourAt + colourStride * static_cast<uint64_t>(h);
  // The colour rows must be there in full; a missing or cut-off mask is tolerated.
  if (maskAt > length) return false;
  // Some icons of 32 bits carry no mask: alpha alone decides then.
  const bool hasMask = maskStride * static_cast<uint64_t>(h) <= length - maskAt;

  KbBitmapInfo info;
  info.header.biSize = kInfoHeaderSize;
  info.header.biWidth = w;
  // The halved height, so that only the colour rows are converted and not the mask rows as well.
  info.header.biHeight = h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biClrUsed = static_cast<DWORD>(colours);
  for (uint64_t i = 0; i < colours; ++i) {
    const BYTE* at = image + headerSize + 4 * i;
    info.colours[i] = {at[0], at[1], at[2], 0};
  }
  ScreenDc dc;
  HBITMAP colour = CreateDIBitmap(dc.get(), &info.header, CBM_INIT, image + colourAt, info.Info(), DIB_RGB_COLORS);
  int readWidth = 0, readHeight = 0;
  // GDI does the conversion from any depth, and ReadPixels returns the rows top first. Alpha is
  // lost on the way, so the loops below take it from the file's bytes.
  const bool read = colour && ReadPixels(colour, &readWidth, &readHeight, pixels);
  if (colour) DeleteObject(colour);
  if (!read) return false;
  // When every alpha byte is 0, alpha is taken as unused; applying it would turn the whole image
  // white.
  bool anyAlpha = false;
  if (bits == 32)
    for (int32_t y = 0; y < h && !anyAlpha; ++y)
      for (int32_t x = 0; x < w && !anyAlpha; ++x) anyAlpha = image[colourAt + colourStride * y + 4 * x + 3] != 0;
  for (int32_t row = 0; row < h; ++row) {
    // The file's rows run bottom up but `pixels` runs top down: with h = 32, row 0 reads scan 31.
    const int32_t scan = h - 1 - row;  // bottom-up rows
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& pixel = (*pixels)[static_cast<size_t>(row) * w + x];
      if (anyAlpha) pixel = OverWhite(pixel, image[colourAt + colourStride * scan + 4 * x + 3]);
      // A set mask bit means transparent, shown as white. The leftmost pixel is the highest bit: x
      // = 10 is in byte 1, shifted right by 5.
      if (hasMask && (image[maskAt + maskStride * scan + x / 8] >> (7 - x % 8) & 1)) pixel = 0xFFFFFF;
    }
  }
  *width = w;
  *height = h;
  return true;
}

// Builds a 32-bit DIB section from pixels laid out top row first; their number must be exactly
// width times height.
HBITMAP MakePictureBitmap(int width, int height, const std::vector<uint32_t>& pixels) {
  if (width < 1 || height < 1 || width > kKbPictureSideMax || height > kKbPictureSideMax ||
      pixels.size() != static_cast<size_t>(width) * height)
    return nullptr;
  KbBitmapInfo info;
  info.header.biSize = kInfoHeaderSize;
  info.header.biWidth = width;
  // Negative for a top-down section, so the array can be copied in its own order.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  BYTE* out = static_cast<BYTE*>(bits);
  for (size_t i = 0; i < pixels.size(); ++i) {
    out[4 * i] = static_cast<BYTE>(pixels[i]);
    out[4 * i + 1] = static_cast<BYTE>(pixels[i] >> 8);
    out[4 * i + 2] = static_cast<BYTE>(pixels[i] >> 16);
    out[4 * i + 3] = 0;
  }
  return bitmap;
}

HBITMAP LoadPictureAsBitmap(const WCHAR* path) {
  if (!path) return nullptr;
  const std::u16string name(path);
  if (name.empty() || name.size() > kKbPicturePathMax) return nullptr;
  std::string bytes;
  // Four bytes are the least the signature tests below look at.
  if (!Read_file_bytes(name.c_str(), bytes, kPictureFileMax + 1) || bytes.size() > kPictureFileMax || bytes.size() < 4)
    return nullptr;
  const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool decoded = false;
  // The content decides the format; the file's extension plays no part. A file with none of these
  // signatures gives null.
  if (data[0] == 'B' && data[1] == 'M') {
    HBITMAP read = BitmapFromFileBytes(data, bytes.size());
    decoded = read && ReadPixels(read, &width, &height, &pixels);
    // This bitmap served only to read the pixels; the one returned is made anew below.
    if (read) DeleteObject(read);
  } else if (bytes.compare(0, 4, "GIF8") == 0 || (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)) {
    decoded = DecodeWithStb(data, bytes.size(), &width, &height, &pixels);
  } else if (data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0) {
    decoded = DecodeIconFile(data, bytes.size(), &width, &height, &pixels);
  }
  return decoded ? MakePictureBitmap(width, height, pixels) : nullptr;
}

// Level 128 keeps the colour, 0 gives black and 256 white. A channel of 100 becomes 100 * 64 >> 7
// = 50 at level 64, and 255 - (155 * 64 >> 7) = 178 at level 192. The top byte passes through
// unchanged.
COLORREF BlendColor(COLORREF colour, int level) {
  level = std::clamp(level, 0, 256);
  COLORREF out = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFF;
    uint32_t blended = c;
    if (level < 128) blended = (c * static_cast<uint32_t>(level)) >> 7;
    else if (level > 128) blended = 255 - (((255 - c) * static_cast<uint32_t>(256 - level)) >> 7);
    out |= blended << shift;
  }
  return out;
}

// Returns a 24-bit copy and leaves the source bitmap as it was. A level outside 0 to 256 gives
// null here, where BlendColor would clamp it.
HBITMAP BlendBitmap(HBITMAP bitmap, int level) {
  if (level > 256 || level < 0) return nullptr;
  KbBitmapInfo info;
  if (!GetBitmapInfoHeader(bitmap, &info)) return nullptr;
  // At 24 bits every colour byte is a channel of its own, so no table has to be blended. The table
  // count and image size must change along with the depth.
  info.header.biBitCount = 24;
  info.header.biClrUsed = 0;
  info.header.biSizeImage = static_cast<DWORD>(Stride(info.header.biWidth, 24) * info.header.biHeight);
  const std::vector<BYTE> bits = GetBitmapBits(&info, bitmap);
  if (bits.empty()) return nullptr;
  void* copyBits = nullptr;
  // Made from the same header as the bits fetched above, so both have the same row order and
  // padding and can be copied byte for byte.
  HBITMAP copy = CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &copyBits, nullptr, 0);
  if (!copy || !copyBits) return nullptr;
  BYTE* out = static_cast<BYTE*>(copyBits);
  // Each byte goes through as the lowest channel of a colour, and only that channel is kept. Row
  // padding is changed too, which does not show.
  for (size_t i = 0; i < bits.size(); ++i) out[i] = static_cast<BYTE>(BlendColor(bits[i], level) & 0xFF);
  return copy;
}

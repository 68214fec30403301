// Brantome's pictures: .bmp files read and written field by field, pictures
// of other formats loaded as 32-bit DIB sections, and the blending of a
// picture and of colours toward white or black.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/windows.h"

// Pictures wider or taller than this are refused.
constexpr int kKbPictureSideMax = 4096;
// Picture paths are limited to this many characters.
constexpr size_t kKbPicturePathMax = 259;

// A bitmap information header with room for a full colour table.
struct KbBitmapInfo {
  BITMAPINFOHEADER header{};
  RGBQUAD colours[256]{};
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// The header that describes `bitmap`: its size, its depth rounded up to
// 1, 4, 8, 16, 24 or 32 bits, 2^bits colours below 16 bits, the image size
// of its padded rows, no compression. False when it is no bitmap.
bool GetBitmapInfoHeader(HBITMAP bitmap, KbBitmapInfo* info);
// The pixels of `bitmap` in the format of `info` (its colour table filled
// in); empty on failure.
std::vector<BYTE> GetBitmapBits(KbBitmapInfo* info, HBITMAP bitmap);
// The whole .bmp file of `bitmap`: file header, information header, colour
// table, pixels. Empty on failure.
std::vector<BYTE> BitmapFileBytes(HBITMAP bitmap);
// Writes that file to `file`; the bytes written, 0 on failure.
DWORD WriteBitmapFile(HBITMAP bitmap, HANDLE file);
// A bitmap from the bytes of a .bmp file, or null when the bytes are no
// .bmp file this program reads: "BM", a header of 40 bytes or more, 1, 4,
// 8, 16, 24 or 32 bits, no compression or bit fields, sides of 1 to 4096,
// and a colour table and pixels that lie inside the bytes.
HBITMAP BitmapFromFileBytes(const BYTE* bytes, size_t size);
// Reads `size` bytes of `file` as a .bmp file; null on any failure.
HBITMAP ReadBitmapFile(HANDLE file, DWORD size);

// The top-left-first 0x00RRGGBB pixels of an icon file (.ico): its largest
// image, where its mask (and, at 32 bits, its alpha) shows white. False
// when the bytes are no icon this program reads.
bool DecodeIconFile(const BYTE* bytes, size_t size, int* width, int* height, std::vector<uint32_t>* pixels);
// A 32-bit top-down DIB section of those pixels; null on failure.
HBITMAP MakePictureBitmap(int width, int height, const std::vector<uint32_t>& pixels);
// Loads a .bmp, .gif, .ico or .jpg file (known by its first bytes) as a
// 32-bit DIB section; null when it cannot be read or decoded, its path is
// longer than 259 characters, or a side is over 4096.
HBITMAP LoadPictureAsBitmap(const WCHAR* path);

// Each colour byte of `colour` toward black (level below 128) or white
// (above 128); 128 keeps it. The top byte stays.
COLORREF BlendColor(COLORREF colour, int level);
// A 24-bit copy of `bitmap` with every pixel blended as by BlendColor;
// null for a level above 256 or on failure.
HBITMAP BlendBitmap(HBITMAP bitmap, int level);

// Drawing beyond the basics of gdi.h: block transfers (copy, stretch,
// invert, patterns), bitmaps from resources, icons, poly-lines; fonts
// rasterised with FreeType from the machine's font files; PNG snapshots of
// any window, DC or bitmap.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

// ---------------------------------------------------------------------------
// Raster operations of BitBlt, StretchBlt and PatBlt.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// StretchBlt modes (every mode samples the nearest source pixel).
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// Block transfers. The source is read whole before the destination is
// written, so source and destination may be the same DC. A raster operation
// outside the list above is refused (ERROR_INVALID_PARAMETER).
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
// Negative widths or heights mirror, as on the device.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
// PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS with the DC's brush.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL InvertRect(HDC dc, const RECT* rect);
int SetStretchBltMode(HDC dc, int mode);
BOOL Polyline(HDC dc, const POINT* points, int count);

// Bitmaps kept in a module's resources (1, 4, 8, 16, 24 or 32 bits per
// pixel), turned into 32-bit bitmaps.
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
#define LoadBitmap LoadBitmapW

// Icons: a colour bitmap and a mask (white in the mask is transparent).
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
HICON CreateIconIndirect(const ICONINFO* info);
BOOL GetIconInfo(HICON icon, ICONINFO* info);  // copies of both bitmaps
BOOL DestroyIcon(HICON icon);
// Width and height 0: the icon's own size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH flickerFree, UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

namespace qx::gdi {

// ---------------------------------------------------------------------------
// Pictures in memory: 0x00RRGGBB pixels, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The client area of a window as it was last painted; false for a window
// that has no memory to paint into.
bool CaptureWindow(HWND window, Image& image);
// The same with the window's frame (caption, borders, menu bar, scroll
// bars), from its top-left corner.
bool CaptureWholeWindow(HWND window, Image& image);
bool CaptureBitmap(HBITMAP bitmap, Image& image);
// What a DC draws on: its bitmap, or its window's client area.
bool CaptureDc(HDC dc, Image& image);

// PNG files (host paths), 8-bit RGB. Failures are logged to stderr by
// nobody: the result says it all.
bool WritePng(const Image& image, const std::string& path);
bool ReadPng(const std::string& path, Image& image);

// Pictures from bytes in memory: PNG (any form, as 8-bit RGB) and BMP files
// (a BITMAPFILEHEADER before a DIB of 1 to 32 bits per pixel). False for
// anything else, a damaged file, or a side longer than kMaxDecodedSide.
inline constexpr unsigned kMaxDecodedSide = 16384;
bool DecodePng(const std::string& bytes, Image& image);
bool DecodeBmp(const std::string& bytes, Image& image);
// The picture drawn at (x, y) stretched to width x height (nearest pixel).
bool DrawImage(HDC dc, int x, int y, int width, int height, const Image& image);
bool SaveWindowPng(HWND window, const std::string& path);
bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);

// How two pictures differ: pixels whose channels differ by more than
// `channelTolerance`.
struct ImageDifference {
  bool sameSize = false;
  size_t differentPixels = 0;
  int largestChannelDelta = 0;
};
ImageDifference CompareImages(const Image& a, const Image& b, int channelTolerance);

// ---------------------------------------------------------------------------
// FreeType faces.

// A face read from a font file (TrueType, OpenType or a collection's first
// face), registered under `name` (the family name when empty). Characters
// the face lacks come from the fallback faces in order (e.g. a CJK face for
// double-width characters). Null, with the reason in `error`, when the file
// cannot be read.
std::shared_ptr<FontFace> LoadFontFile(const std::string& path, const std::u16string& name,
                                       std::string* error = nullptr);
bool AddFallbackFace(const std::shared_ptr<FontFace>& face,
                     const std::shared_ptr<FontFace>& fallback);

// The machine's fonts that the device's screen uses: DejaVu Sans Mono and a
// CJK face for double-width characters from the Debian font packages
// (QX_FONT_DIR, when set, is searched first). Registers what it finds and
// returns how many faces it registered; a face whose file is missing or
// unreadable is reported through `report` (one line each) and the built-in
// faces stay in use.
int RegisterMachineFonts(void (*report)(const char* line) = nullptr);

// Where the machine font files are looked for, in order.
std::vector<std::string> FontSearchFolders();

}  // namespace qx::gdi

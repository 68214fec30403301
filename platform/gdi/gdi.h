// Drawing: device contexts, bitmaps with a 32-bit raster in memory,
// brushes, pens, fonts, text measuring and output, filling.
//
// GDI objects and DCs are entries of the process-wide handle table, so a
// stale or forged handle is refused, never dereferenced. A window DC draws
// into the memory of the window's top-level window that the display keeps
// (platform/display), clipped to the window; a memory DC draws into the
// bitmap selected into it; the screen DC (GetDC(NULL)) only answers
// questions.
//
// Fonts come from font faces (qx::gdi::FontFace). Until glyph rendering
// arrives the faces are built in and have fixed, deterministic metrics, so
// tests can count pixels of text; another face (a FreeType one) plugs in
// through qx::gdi::RegisterFontFace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

// ---------------------------------------------------------------------------
// Records

#define LF_FACESIZE 32

struct LOGFONTW {
  LONG lfHeight;  // < 0: character height; > 0: cell height; 0: the default
  LONG lfWidth;   // average character width; 0: the face's own
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTW;
using PLOGFONTW = LOGFONTW*;
using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICW;
using LPTEXTMETRICW = TEXTMETRICW*;

struct NEWTEXTMETRICW : TEXTMETRICW {
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
};
using NEWTEXTMETRIC = NEWTEXTMETRICW;

struct ENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[64];
  WCHAR elfStyle[32];
};
using ENUMLOGFONT = ENUMLOGFONTW;

// (logical font, text metric, font type, lParam); 0 stops the enumeration.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD fontType,
                              LPARAM lParam);
using FONTENUMPROC = FONTENUMPROCW;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

// ---------------------------------------------------------------------------
// Constants

// Font weights, pitch and families, character sets, font types.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// In tmPitchAndFamily this bit is set for a variable-pitch font (the name
// says the opposite; the device's callers rely on that meaning).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Object kinds (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

// Brush and pen styles.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// GetDeviceCaps.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define RC_BITBLT 0x0001
#define RC_STRETCHBLT 0x0800

// DrawText.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_END_ELLIPSIS 0x00008000
#define DT_HIDEPREFIX 0x00100000

// ExtTextOut.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// System colours (GetSysColor; a brush of a window class may be the index
// plus one).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_STATIC 25
#define COLOR_STATICTEXT 26
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)

// DrawEdge.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)

// ---------------------------------------------------------------------------
// Functions

// DCs. GetDC(NULL) is the screen's DC; a window's DC covers its client area.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);  // a memory DC with a 1x1 bitmap selected
BOOL DeleteDC(HDC dc);
HWND WindowFromDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);  // saved < 0: relative to the latest
// Clipping to rectangles: what the DC draws stays inside the intersection
// of the rectangles given (DC coordinates) until RestoreDC takes it back.
// Answers NULLREGION, SIMPLEREGION, or 0 for a bad DC.
#define NULLREGION 1
#define SIMPLEREGION 2
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// The viewport origin (MM_TEXT only): the device point where DC point
// (0, 0) is drawn; scrolled views move it. SaveDC and RestoreDC keep it.
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
#ifndef MM_TEXT
#define MM_TEXT 1
#endif

// Regions: sets of rectangles, combined as the window's region needs
// (hit-testing only; drawing is not clipped to them).
#define COMPLEXREGION 3
#ifndef ERROR
#define ERROR 0
#endif
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define OBJ_REGION 8
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// Puts first `mode` second into `destination` (second unused for RGN_COPY);
// answers the result's kind, or ERROR.
int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, LPRECT box);
BOOL EqualRgn(HRGN first, HRGN second);

// Objects.
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the previous one; NULL on failure
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
BOOL DeleteObject(HGDIOBJ object);  // stock objects stay; a selected object is refused
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);
#define GetObject GetObjectW
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBRUSH GetSysColorBrush(int index);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirectW(const LOGFONTW* font);
#define CreateFontIndirect CreateFontIndirectW
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Bits of 32 bits per pixel are taken as given (0x00RRGGBB, top row
// first); other depths give a blank bitmap of that size.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// Device-independent bitmaps.
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top row first
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
// The header is followed in the caller's memory by the colour table
// (biClrUsed entries, else 2 to the bit count for 8 bits and less) or, for
// BI_BITFIELDS, by the three colour masks.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
// A bitmap whose pixels the caller reads and writes in the header's format
// through *bits (rows padded to four bytes, bottom row first unless the
// height is negative): 1, 4, 8, 16, 24 or 32 bits per pixel, BI_RGB, or
// BI_BITFIELDS for 16 and 32. Drawing on it and with it sees what was
// written, and what is drawn into it is written back (a colour-table
// format takes the nearest entry). DIB_RGB_COLORS only; a colour count
// above 2 to the bit count, a file-mapping section and sizes above 16384
// are refused (ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// The 14 bytes in front of a .bmp file's header; read and written field
// by field, little-endian.
struct BITMAPFILEHEADER {
  WORD bfType;  // "BM"
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#define CBM_INIT 0x04
// Scan lines of a bitmap to and from a caller's device-independent form
// (the formats CreateDIBSection takes). GetDIBits with a bit count of 0
// and no bits only describes the bitmap; with a bit count it fills the
// colour table (the DIB section's own, else a standard one of the depth)
// and, with bits, the scans from `start`. Scan 0 is the bottom row of a
// bottom-up form. Both answer the scans done, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
// A device bitmap of the header's size, given the pixels with CBM_INIT.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
DWORD GetSysColor(int index);

// Attributes.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// Text.
BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metric);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit,
                           int* dx, SIZE* size);
int GetTextFaceW(HDC dc, int size, LPWSTR face);
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// The height of the text; with DT_CALCRECT the rectangle is made to fit
// and nothing is drawn. count -1: the text is terminated.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
// Every face the DC knows (family null) or one family, with its logical
// font and text metric; answers the last value the procedure returned.
int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam);
#define GetTextMetrics GetTextMetricsW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentExPoint GetTextExtentExPointW
#define GetTextFace GetTextFaceW
#define GetCharWidth32 GetCharWidth32W
#define ExtTextOut ExtTextOutW
#define TextOut TextOutW
#define DrawText DrawTextW
#define EnumFontFamilies EnumFontFamiliesW

// Filling and lines.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel border inside `rect` in the brush.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// ---------------------------------------------------------------------------
// Platform side and test control

namespace qx::display {
struct TextMark;
}

namespace qx::gdi {

// The metrics of a face at one size, in pixels.
struct FontMetrics {
  int height = 0;  // cell height
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int averageWidth = 0;
  int maxWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false;
};

// Where drawing lands: 0x00RRGGBB pixels, `stride` pixels a row, and the
// runs of text drawn there when the display shows cells (else null).
struct Raster {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  RECT clip{};  // pixels outside are left alone
  std::vector<qx::display::TextMark>* marks = nullptr;
  void Put(int x, int y, uint32_t pixel) const {
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
      pixels[static_cast<size_t>(y) * stride + x] = pixel;
  }
};

// A typeface. The built-in faces are cell fonts with fixed arithmetic
// metrics; a face that renders real glyphs implements the same calls.
class FontFace {
 public:
  virtual ~FontFace() = default;
  virtual std::u16string Name() const = 0;
  virtual bool FixedPitch() const = 0;
  virtual BYTE Family() const = 0;  // FF_ value
  virtual bool TrueType() const { return true; }
  // Metrics for a requested logical font (height and width already
  // decided by the rules of LOGFONT's fields).
  virtual FontMetrics Metrics(const LOGFONTW& font) const = 0;
  virtual int Advance(WCHAR character, const FontMetrics& metrics) const = 0;
  // Draws one character with its cell's top-left corner at (x, y).
  virtual void DrawGlyph(const Raster& target, int x, int y, WCHAR character, uint32_t pixel,
                         const FontMetrics& metrics) const = 0;
};

// Faces are found by name without case; an unknown name gets the default
// face of its pitch ("Courier New" for fixed pitch or FF_MODERN, "Tahoma"
// otherwise). A registered face replaces a built-in one of the same name,
// in the stock fonts too (register faces before anything draws with them).
void RegisterFontFace(std::shared_ptr<FontFace> face);
std::vector<std::shared_ptr<FontFace>> FontFaces();

// Colour depth the screen DC reports (BITSPIXEL); 16 by default, as on
// the device.
void SetScreenBitsPerPixel(int bits);
// A fresh start: built-in faces only, default depth.
void ResetForTest();

// COLORREF (0x00BBGGRR) to a raster pixel (0x00RRGGBB) and back.
inline uint32_t PixelOf(COLORREF color) {
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
inline COLORREF ColorOf(uint32_t pixel) {
  return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

// CreateCompatibleBitmap's bitmap with every pixel `color` from the start,
// as a FillRect of the whole of it with a solid brush of that colour would
// leave it: a bitmap filled at once is not cleared first.
HBITMAP CreateFilledBitmap(HDC dc, int width, int height, COLORREF color);

// Installs the gdi's paint hooks into the window module; done on first use
// of any gdi call and by the ui module at start.
void InstallPaintHooks();

}  // namespace qx::gdi

// Block transfers, icons, FreeType faces and PNG snapshots.
#include "platform/gdi/gdi_draw.h"

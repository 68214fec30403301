// Image lists: pictures of one size kept side by side, each with the
// pixels that are see-through (from a mask bitmap or a mask colour), drawn
// normally, selected (blended with the highlight colour) or greyed.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/ui/dialog.h"

struct QxImageList;
using HIMAGELIST = QxImageList*;

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_BLEND25 0x0002
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x0004
#define ILD_SELECTED ILD_BLEND50
#define ILD_MASK 0x0010

#define LR_DEFAULTCOLOR 0x0000
#define LR_CREATEDIBSECTION 0x2000

// Images are kept as 32-bit copies; a bitmap holding several images side by
// side adds them all. A mask bitmap marks see-through pixels white.
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);  // index of the first, -1 on failure
// Pixels of `mask` colour are see-through (CLR_DEFAULT: the colour of the
// bitmap's top left pixel, CLR_NONE: none).
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1: all
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height);
// The colour see-through pixels are drawn in with ILD_NORMAL (CLR_NONE:
// they stay see-through); answers the previous one.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
// A list from bitmap resource `name` of `module`, images `width` wide (the
// bitmap's height high). FALSE-like null when the bitmap is missing.
HIMAGELIST ImageList_LoadImageW(HINSTANCE module, LPCWSTR name, int width, int grow, COLORREF mask, UINT type,
                                UINT flags);
#define ImageList_LoadImage ImageList_LoadImageW
#define ImageList_LoadBitmap(module, name, width, grow, mask) \
  ImageList_LoadImageW(module, name, width, grow, mask, IMAGE_BITMAP, 0)
// Draws image `index` at (x, y); an index outside the list draws nothing
// and answers FALSE.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

// Drag images: one picture of a list follows the pointer while the program
// moves it, shown by the display over every window (it may leave the lock
// window for another) and never painted into a window. Coordinates are the
// lock window's, from its top left corner (no lock window: the screen's);
// the hot spot is the picture's point that sits at them.
BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int hotX, int hotY);
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL show);
BOOL ImageList_DragLeave(HWND lock);
void ImageList_EndDrag();

namespace qx::ui {
// Whether a drag image is shown, and where (the lock window's coordinates
// of the picture's top left corner).
bool DragImageShown(HWND* lock, POINT* at);
// A disabled control's picture: the image's darker pixels in the shadow
// colour, the rest left as it was.
BOOL DrawImageGreyed(HIMAGELIST list, int index, HDC dc, int x, int y);
}  // namespace qx::ui

// Image lists: copies of the pictures with their see-through pixels, kept
// in the handle table so that a stale handle is refused.
#include "platform/ui/imagelist.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/handle.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"

struct QxImageList {
  int width = 0;
  int height = 0;
  COLORREF background = CLR_NONE;
  // Both arrays have width x height entries and share the index row * width + column.
  struct Picture {
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, width x height, top row first
    std::vector<uint8_t> clear;    // 1 where the picture is see-through
  };
  std::vector<Picture> images;
};

namespace {

// Deriving from KernelObject lets the list live in the handle table, where the lookup checks its
// type.
struct ImageListObject : qx::KernelObject {
  QxImageList list;
};

// Gives null for a handle that is not an image list. The pointer does not keep the list alive, so
// it must not be held past the handle's destruction.
QxImageList* ListOf(HIMAGELIST handle) {
  auto object = qx::LookupHandleAs<ImageListObject>(reinterpret_cast<HANDLE>(handle));
  return object ? &object->list : nullptr;
}

// The pixels of a 32-bit bitmap, or null when it has none to read.
const uint32_t* PixelsOf(HBITMAP bitmap, BITMAP& info) {
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info) || !info.bmBits || info.bmBitsPixel != 32 ||
      info.bmWidth <= 0 || info.bmHeight <= 0)
    return nullptr;
  // Points into the bitmap's own memory, so it is good only until the bitmap is deleted.
  return static_cast<const uint32_t*>(info.bmBits);
}

// COLORREF has red in the low byte and the stored pixels have it in the third: RGB(255, 0, 0) is
// 0x0000FF and becomes 0xFF0000.
uint32_t Rgb(COLORREF colour) {
  return (static_cast<uint32_t>(GetRValue(colour)) << 16) | (static_cast<uint32_t>(GetGValue(colour)) << 8) |
         GetBValue(colour);
}
COLORREF Colour(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Cuts the bitmap into images of the list's width; see-through pixels
// come from the mask bitmap (white) or the key colour.
int AddPictures(QxImageList& list, HBITMAP image, HBITMAP mask, const uint32_t* key) {
  BITMAP info{}, maskInfo{};
  const uint32_t* pixels = PixelsOf(image, info);
  if (!pixels) return -1;
  const uint32_t* maskPixels = mask ? PixelsOf(mask, maskInfo) : nullptr;
  // A bitmap 50 wide cut at 16 gives three pictures and drops the last two columns; one only 10
  // wide still gives one picture, padded with see-through pixels.
  const int count = std::max<int>(1, info.bmWidth / list.width);
  // The answer is the index of the first new picture, so it is taken before anything is added.
  const int first = static_cast<int>(list.images.size());
  const size_t area = static_cast<size_t>(list.width) * static_cast<size_t>(list.height);
  for (int n = 0; n < count; ++n) {
    QxImageList::Picture picture;
    picture.pixels.assign(area, 0);
    picture.clear.assign(area, 1);  // beyond the bitmap's edge nothing shows
    for (int y = 0; y < std::min<int>(list.height, info.bmHeight); ++y)
      for (int x = 0; x < list.width && n * list.width + x < info.bmWidth; ++x) {
        const int sx = n * list.width + x;
        // The top byte is dropped so that it cannot spoil the comparison with the key.
        const uint32_t value = pixels[static_cast<size_t>(y) * info.bmWidth + sx] & 0xFFFFFF;
        const size_t at = static_cast<size_t>(y) * list.width + x;
        picture.pixels[at] = value;
        bool clear = key && value == *key;
        // Where the mask covers the pixel it replaces the key's verdict, and any colour but black
        // counts as see-through. Outside the mask the key's verdict stands.
        if (maskPixels && sx < maskInfo.bmWidth && y < maskInfo.bmHeight)
          clear = (maskPixels[static_cast<size_t>(y) * maskInfo.bmWidth + sx] & 0xFFFFFF) != 0;
        picture.clear[at] = clear ? 1 : 0;
      }
    list.images.push_back(std::move(picture));
  }
  return first;
}

// Sets the owner only on success. The pointer leads into the list's vector, so adding or removing
// pictures can invalidate it.
const QxImageList::Picture* PictureOf(HIMAGELIST handle, int index, const QxImageList** owner) {
  const QxImageList* list = ListOf(handle);
  if (!list || index < 0 || static_cast<size_t>(index) >= list->images.size()) return nullptr;
  *owner = list;
  return &list->images[static_cast<size_t>(index)];
}

// Mixes the three channels apart with whole-number division: 200 and 100 at 25 percent give (15000
// + 2500) / 100 = 175.
uint32_t Blend(uint32_t a, uint32_t b, int percentOfB) {
  auto channel = [&](int shift) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<uint32_t>((x * (100 - percentOfB) + y * percentOfB) / 100) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

}  // namespace

// The flags and the growth step are accepted but have no effect. Sides must be 1 to 1024, which
// also bounds the memory one picture takes.
HIMAGELIST ImageList_Create(int width, int height, UINT, int initial, int) {
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ImageListObject>();
  object->list.width = width;
  object->list.height = height;
  // Only reserves room; the list starts with no pictures, whatever the initial count.
  object->list.images.reserve(static_cast<size_t>(std::clamp(initial, 0, 4096)));
  return reinterpret_cast<HIMAGELIST>(qx::NewHandle(object));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  // Checks the kind first, so that a handle to some other object is not released through this
  // call.
  if (!ListOf(list)) return FALSE;
  return qx::ReleaseHandle(reinterpret_cast<HANDLE>(list)) ? TRUE : FALSE;
}

int ImageList_Add(HIMAGELIST handle, HBITMAP image, HBITMAP mask) {
  QxImageList* list = ListOf(handle);
  return list ? AddPictures(*list, image, mask, nullptr) : -1;
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP image, COLORREF mask) {
  QxImageList* list = ListOf(handle);
  if (!list) return -1;
  // No colour key at all: the pixels the bitmap supplies are opaque.
  if (mask == CLR_NONE) return AddPictures(*list, image, nullptr, nullptr);
  uint32_t key = Rgb(mask);
  if (mask == CLR_DEFAULT) {
    BITMAP info{};
    const uint32_t* pixels = PixelsOf(image, info);
    if (!pixels) return -1;
    // CLR_DEFAULT takes the bitmap's first pixel as the see-through colour.
    key = pixels[0] & 0xFFFFFF;
  }
  return AddPictures(*list, image, nullptr, &key);
}

BOOL ImageList_Remove(HIMAGELIST handle, int index) {
  QxImageList* list = ListOf(handle);
  if (!list) return FALSE;
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || static_cast<size_t>(index) >= list->images.size()) return FALSE;
  // Pictures after the removed one move down, so indexes kept by callers change.
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST handle) {
  QxImageList* list = ListOf(handle);
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST handle, int* width, int* height) {
  QxImageList* list = ListOf(handle);
  if (!list || !width || !height) return FALSE;
  *width = list->width;
  *height = list->height;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST handle, COLORREF colour) {
  QxImageList* list = ListOf(handle);
  if (!list) return CLR_NONE;
  const COLORREF previous = list->background;
  list->background = colour;
  return previous;
}

HIMAGELIST ImageList_LoadImageW(HINSTANCE module, LPCWSTR name, int width, int grow, COLORREF mask, UINT type,
                                UINT) {
  if (type != IMAGE_BITMAP) return nullptr;
  HBITMAP bitmap = LoadBitmapW(module, name);
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info) || info.bmHeight <= 0) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  // Without a width the pictures are square: a 64 by 16 bitmap gives four of 16.
  if (width <= 0) width = info.bmHeight;
  HIMAGELIST list = ImageList_Create(width, info.bmHeight, ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0),
                                     std::max<int>(1, info.bmWidth / width), grow);
  if (list && ImageList_AddMasked(list, bitmap, mask) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  // The list holds copies of the pixels, so the bitmap can go whether or not the list was made.
  DeleteObject(bitmap);
  return list;
}

BOOL ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT style) {
  const QxImageList* list = nullptr;
  const QxImageList::Picture* picture = PictureOf(handle, index, &list);
  if (!picture || !dc) return FALSE;
  const uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
  const int blend = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  // See-through pixels are painted only when the list has a background colour and the caller did
  // not ask for transparency; otherwise what is on the DC shows through.
  const bool fillClear = !(style & ILD_TRANSPARENT) && list->background != CLR_NONE;
  for (int row = 0; row < list->height; ++row)
    for (int column = 0; column < list->width; ++column) {
      const size_t at = static_cast<size_t>(row) * list->width + column;
      const bool clear = picture->clear[at] != 0;
      if (style & ILD_MASK) {
        // The same convention as the mask given to ImageList_Add: white is see-through, black is
        // opaque.
        SetPixel(dc, x + column, y + row, clear ? RGB(255, 255, 255) : RGB(0, 0, 0));
        continue;
      }
      if (clear && !fillClear) continue;
      uint32_t value = clear ? Rgb(list->background) : picture->pixels[at];
      // The background colour is left unblended; only the picture takes on the highlight.
      if (blend && !clear) value = Blend(value, highlight, blend);
      SetPixel(dc, x + column, y + row, Colour(value));
    }
  return TRUE;
}

namespace {

// The one drag image of the process: a copy of its picture and where it
// is. It is shown by the display over every window (not drawn into the
// lock window), so that it follows the pointer out of the window it
// started in and never leaves a trace in what windows painted.
struct DragState {
  // Guards the fields below. The functions callers use take it, while DrawDrag and EraseDrag
  // expect it held; locking again there would deadlock, as the mutex is not recursive.
  std::mutex lock;
  bool dragging = false;
  int width = 0, height = 0;
  // A copy, so the list may change or be destroyed during the drag.
  QxImageList::Picture picture;
  // The pointer's place within the picture, subtracted from the positions callers give.
  POINT hot{};
  HWND window = nullptr;  // the lock window; null: the screen
  bool entered = false;
  POINT at{};  // the picture's top left, from the lock window's top left corner
  bool shown = false;
};
DragState& Drag() {
  static DragState state;
  return state;
}

// Turns the position into screen coordinates: a window at (100, 50) and a picture at (10, 20) give
// (110, 70). Without a window the offset is zero. The pixels are copied into the overlay because
// the next move needs them again.
void DrawDrag(DragState& d) {
  qx::display::Overlay overlay;
  RECT place{};
  if (d.window) GetWindowRect(d.window, &place);
  overlay.at = POINT{place.left + d.at.x, place.top + d.at.y};
  overlay.width = d.width;
  overlay.height = d.height;
  overlay.pixels = d.picture.pixels;
  overlay.clear = d.picture.clear;
  qx::display::Current().SetOverlay(std::move(overlay));
  d.shown = true;
}

void EraseDrag(DragState& d) {
  if (!d.shown) return;
  d.shown = false;
  qx::display::Current().SetOverlay({});
}

}  // namespace

// Only prepares the drag; nothing appears until ImageList_DragEnter. A second start fails until
// ImageList_EndDrag.
BOOL ImageList_BeginDrag(HIMAGELIST handle, int index, int hotX, int hotY) {
  const QxImageList* list = nullptr;
  const QxImageList::Picture* picture = PictureOf(handle, index, &list);
  DragState& d = Drag();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!picture || d.dragging) return FALSE;
  d.dragging = true;
  d.width = list->width;
  d.height = list->height;
  d.picture = *picture;
  d.hot = POINT{hotX, hotY};
  d.window = nullptr;
  d.entered = false;
  d.shown = false;
  return TRUE;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
  DragState& d = Drag();
  std::lock_guard<std::mutex> hold(d.lock);
  // No lock window: the screen's coordinates.
  if (!d.dragging || (lock && !IsWindow(lock))) return FALSE;
  EraseDrag(d);
  d.window = lock;
  d.entered = true;
  // With the pointer at (40, 30) and a hot spot of (8, 8) the picture's corner is (32, 22).
  d.at = POINT{x - d.hot.x, y - d.hot.y};
  DrawDrag(d);
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  DragState& d = Drag();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!d.dragging || !d.entered) return FALSE;
  // A picture hidden by ImageList_DragShowNolock stays hidden while moving, but the new position
  // is kept for when it is shown again.
  const bool wasShown = d.shown;
  EraseDrag(d);
  d.at = POINT{x - d.hot.x, y - d.hot.y};
  if (wasShown) DrawDrag(d);
  return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
  DragState& d = Drag();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!d.dragging || !d.entered) return FALSE;
  if (show && !d.shown) DrawDrag(d);
  if (!show) EraseDrag(d);
  return TRUE;
}

BOOL ImageList_DragLeave(HWND lock) {
  DragState& d = Drag();
  std::lock_guard<std::mutex> hold(d.lock);
  // A null window leaves whichever one was entered. The drag itself goes on, so another window can
  // be entered next.
  if (!d.dragging || (lock && lock != d.window)) return FALSE;
  EraseDrag(d);
  d.window = nullptr;
  d.entered = false;
  return TRUE;
}

void ImageList_EndDrag() {
  DragState& d = Drag();
  std::lock_guard<std::mutex> hold(d.lock);
  EraseDrag(d);
  d.dragging = false;
  d.window = nullptr;
  d.entered = false;
  d.picture = {};
}

namespace qx::ui {

// Either pointer may be null. The position is given even when nothing is shown, the window only
// while the picture is.
bool DragImageShown(HWND* lock, POINT* at) {
  DragState& d = Drag();
  std::lock_guard<std::mutex> hold(d.lock);
  if (lock) *lock = d.shown ? d.window : nullptr;
  if (at) *at = d.at;
  return d.shown;
}

BOOL DrawImageGreyed(HIMAGELIST handle, int index, HDC dc, int x, int y) {
  const QxImageList* list = nullptr;
  const QxImageList::Picture* picture = PictureOf(handle, index, &list);
  if (!picture || !dc) return FALSE;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  // Picks the opaque pixels with a weighted brightness below 160. Pure red gives 255 * 30 / 100 =
  // 76 and is drawn; white gives 255 and is left out.
  auto dark = [&](size_t at) {
    if (picture->clear[at]) return false;
    const uint32_t v = picture->pixels[at];
    return (((v >> 16) & 0xFF) * 30 + ((v >> 8) & 0xFF) * 59 + (v & 0xFF) * 11) / 100 < 160;
  };
  // Etched: a light copy one pixel down and right, the shadow over it.
  for (int pass = 0; pass < 2; ++pass)
    for (int row = 0; row < list->height; ++row)
      for (int column = 0; column < list->width; ++column)
        if (dark(static_cast<size_t>(row) * list->width + column))
          SetPixel(dc, x + column + 1 - pass, y + row + 1 - pass, pass ? shadow : light);
  return TRUE;
}

}  // namespace qx::ui

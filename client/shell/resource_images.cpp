/*
 * Paints an owner-drawn screen button by finding it in the active view through its window's user
 * data and using its caption as the name of a bitmap resource. The module is opened and closed
 * again for each load, so no picture is kept between paints.
 */
#include "client/shell/resource_images.h"

#include <iterator>

#include "client/display/screen_button.h"
#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/runtime/runtime_folders.h"

HBITMAP Load_resource_bin_bitmap(const WCHAR* name) {
  if (!name || !g_pszConfigFolder) return nullptr;
  WCHAR path[MAX_PATH];
  StringCchPrintfW(path, std::size(path), u"%hs\\%s", g_pszConfigFolder, u"RESOURCE.BIN");
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return nullptr;
  HBITMAP bitmap = LoadBitmapW(module, name);
  FreeLibrary(module);
  // The bitmap is a GDI object of its own and outlives the module it was loaded from.
  return bitmap;
}

void Draw_resource_image(LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (!item || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) || !g_pActiveView) return;
  const int id = static_cast<int>(GetWindowLongPtrW(item->hwndItem, GWLP_USERDATA));
  const CScreenButton* button = g_pActiveView->FindButton(id);
  if (!button) return;
  HBITMAP picture = Load_resource_bin_bitmap(button->m_szCaption);
  if (!picture) return;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  HDC dc = item->hDC;
  RECT face = item->rcItem;
  FillRect(dc, &face, GetSysColorBrush(COLOR_WINDOW));
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(source, picture);
  // The pressed picture shifts one pixel right and down.
  const int at = pressed ? 2 : 1;
  BitBlt(dc, at, at, button->m_pictureSize.bmWidth, button->m_pictureSize.bmHeight, source, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(source, previous);
  DeleteDC(source);
  DeleteObject(picture);
  // A one-pixel edge: the picture, one pixel in from the corner, shows
  // whole while the button is up.
  DrawEdge(dc, &face, pressed ? BDR_SUNKENOUTER : BDR_RAISEDOUTER, BF_RECT);
}

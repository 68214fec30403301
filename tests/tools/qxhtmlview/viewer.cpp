// The viewer window of qxhtmlview.
#include "tests/tools/qxhtmlview/viewer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/forms.h"
#include "platform/html/page_input.h"

namespace qx::htmlview {

using namespace qx::html;

namespace {

// Shows one page view in a window and turns window messages into calls on the Viewer, found
// through this global pointer. Input that alters the page ends in Changed, which only invalidates
// the window; the drawing follows in WM_PAINT. Open loads a file's text directly or navigates to a
// URL, and Snapshot draws the same view into a bitmap of its own. Create must come before
// Snapshot, which takes its size from the window.
Viewer* g_viewer = nullptr;

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_viewer) return DefWindowProcW(window, message, wParam, lParam);
  Viewer& v = *g_viewer;
  // Through short the coordinates keep their sign: with the pointer captured, 0xFFFB left of the
  // window is -5, not 65531.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      v.Paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Claims the background is erased; Paint covers the whole client area, so erasing would only
      // flicker.
      return 1;
    case WM_LBUTTONDOWN:
      // Capture keeps moves and the release coming here when a drag leaves the window.
      SetCapture(window);
      v.Down(x, y);
      v.Changed();
      return 0;
    case WM_MOUSEMOVE:
      if (wParam & MK_LBUTTON) {
        v.Move(x, y);
        v.Changed();
      }
      return 0;
    case WM_LBUTTONUP:
      v.Up();
      ReleaseCapture();
      return 0;
    case WM_KEYDOWN:
      if (v.Key(static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0)) v.Changed();
      return 0;
    case WM_CHAR:
      // Control characters such as Tab (9) and Enter (13) are dropped here; their key presses have
      // already gone to Key.
      if (wParam >= 0x20 && v.browser.HandleChar(static_cast<char16_t>(wParam))) v.Changed();
      return 0;
    case WM_SIZE:
      v.Changed();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Cleared first, so messages that still follow destruction go to the default procedure and
      // not to the viewer.
      g_viewer = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

bool Viewer::Create() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &ViewProc;
  windowClass.lpszClassName = u"QxHtmlView";
  RegisterClassW(&windowClass);  // already there for a second viewer
  // Set before the window is made, because CreateWindowExW already sends messages to ViewProc.
  // Until it returns, window is null and Changed does nothing.
  g_viewer = this;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  window = CreateWindowExW(0, u"QxHtmlView", u"qxhtmlview", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
  // The page's alert and confirm boxes belong to the view.
  browser.window = window;
  return window != nullptr;
}

bool Viewer::Open(const std::string& where) {
  struct stat info{};
  if (where.find("://") == std::string::npos && stat(where.c_str(), &info) == 0) {
    // A file: its page as text, its neighbours fetched as file URLs.
    std::ifstream in(where, std::ios::binary);
    std::stringstream all;
    // An empty file fails here as well, as inserting no characters sets the fail bit.
    if (!(in && all << in.rdbuf())) {
      fprintf(stderr, "qxhtmlview: cannot read %s\n", where.c_str());
      return false;
    }
    std::string bytes = all.str();
    char full[4096];
    std::string path = realpath(where.c_str(), full) ? full : where;
    browser.LoadText(DecodeBytes(bytes, DetectCharset(bytes, u"")), WidenUtf8("file://" + path));
    Changed();
    return true;
  }
  NavigationRequest request;
  request.url = WidenUtf8(where);
  if (!browser.Navigate(request)) {
    fprintf(stderr, "qxhtmlview: cannot open %s\n", where.c_str());
    return false;
  }
  return true;
}

bool Viewer::Snapshot(const std::string& pngPath) {
  RECT client;
  GetClientRect(window, &client);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(client.right, client.bottom, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  view.SetSize(client.right, client.bottom);
  view.Paint(dc);
  gdi::Image image;
  bool saved = gdi::CaptureDc(dc, image) && gdi::WritePng(image, pngPath);
  // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return saved;
}

void Viewer::Changed() {
  if (window) InvalidateRect(window, nullptr, FALSE);
}

void Viewer::TitleChange(const std::u16string& title) {
  if (window) SetWindowTextW(window, (title + u" - qxhtmlview").c_str());
}

void Viewer::Paint(HDC target) {
  RECT client;
  GetClientRect(window, &client);
  // The size is taken anew at each paint, which is why WM_SIZE only has to invalidate.
  view.SetSize(client.right, client.bottom);
  // Painted aside and copied whole, so the page never shows half drawn.
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  view.Paint(dc);
  BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// The result tells ViewProc whether to repaint, so a key that nothing handled costs no drawing.
bool Viewer::Key(unsigned key, bool shift) {
  if (key == VK_F7 || key == VK_F8) {
    view.SetZoom(view.Zoom() + (key == VK_F8 ? 1 : -1));
    return true;
  }
  if (key == VK_ESCAPE) return browser.GoBack();
  return PageKey(browser, view, key, shift);
}

void Viewer::Down(int x, int y) {
  view.Update();
  Node* hit = view.ElementAtPoint(x, y);
  Context* context = view.ContextAtPoint(x, y);
  PageLayout* layout = context ? view.LayoutOf(*context) : nullptr;
  RECT area{};
  if (context) view.AreaOf(*context, area);
  // Bar parts are looked up relative to the context's area: x 100 in an area starting at 20 is
  // asked for as 80.
  bool onBar = layout && !layout->ComponentAtPoint(x - area.left, y - area.top).empty();
  bool interactive = false;
  // Climbs from the hit element through its parents, so a press on bold text inside a link counts
  // as the link and starts no drag.
  for (Node* n = hit; n && n->type == NodeType::Element; n = n->parent)
    interactive = interactive || (n->IsElement("a") && n->HasAttr("href")) || IsFocusable(n);
  if (layout && !onBar && !interactive) {
    // Page text: the stylus drags the page.
    dragging_ = true;
    dragFrom_ = {x, y};
    scrollFrom_ = {layout->ScrollLeft(), layout->ScrollTop()};
    dragLayout_ = layout;
  }
  // The tap is passed on even when a drag has begun, as a press may turn out to be either.
  view.Tap(x, y);
}
void Viewer::Move(int x, int y) {
  // Scrolls from where the press began, not from the last move, so steps don't add up errors.
  // Pressed at y 200 with scroll 0 and moved to 120, the page goes to 0 - (120 - 200) = 80.
  if (dragging_ && dragLayout_)
    dragLayout_->SetScroll(scrollFrom_.x - (x - dragFrom_.x), scrollFrom_.y - (y - dragFrom_.y));
}

}  // namespace qx::htmlview

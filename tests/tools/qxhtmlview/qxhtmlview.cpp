// qxhtmlview: a page viewer over the browser engine. Loads a URL or a file,
// lays the page out and paints it, follows links, takes typing into fields
// and scrolls with keys, the stylus (drag) and the page's scroll bars.
//
//   qxhtmlview [--zoom N] [--images] [--placeholders] [--snapshot FILE.png] URL|FILE
//
// Keys: Up/Down/PageUp/PageDown/Home/End scroll when no field has the
// focus; Tab and Shift-Tab move between links and fields; F7 and F8 make
// the text smaller and larger; Escape goes back. --snapshot paints the page
// once it is complete into a PNG file and ends (the tests' way in).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/forms.h"
#include "platform/html/layout.h"
#include "platform/inet/bind_request.h"
#include "platform/windows.h"

namespace {

using namespace qx::html;

class Viewer : public BrowserEvents {
 public:
  Browser browser{this};
  PageView view{browser};
  HWND window = nullptr;
  bool dragging = false;
  POINT dragFrom{};
  POINT scrollFrom{};
  PageLayout* dragLayout = nullptr;

  void Changed() {
    if (window) InvalidateRect(window, nullptr, FALSE);
  }
  void DocumentComplete(Context&, const std::u16string&) override { Changed(); }
  void ImageLoaded(Context&, const std::u16string&) override { Changed(); }
  void TitleChange(const std::u16string& title) override {
    if (window) SetWindowTextW(window, (title + u" - qxhtmlview").c_str());
  }

  void Paint(HDC target) {
    RECT client;
    GetClientRect(window, &client);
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

  // The layout keys scroll: the innermost page under the focus, else the top.
  PageLayout* ScrollTarget() {
    view.Update();
    Node* active = browser.ActiveElement();
    PageLayout* layout = view.LayoutOf(browser.Top());
    if (active) {
      for (Context* c = &browser.Top(); c;) {
        if (c->document.get() == active->document) {
          if (PageLayout* own = view.LayoutOf(*c)) layout = own;
          break;
        }
        Context* next = nullptr;
        for (auto& f : c->frames)
          if (f->document && f->document.get() == active->document) next = f.get();
        if (!next && !c->frames.empty()) next = c->frames[0].get();
        c = next;
      }
    }
    return layout;
  }

  bool Key(unsigned key, bool shift) {
    Node* active = browser.ActiveElement();
    bool inField = active && (IsTextField(active) || active->IsElement("select"));
    if (key == VK_F7 || key == VK_F8) {
      view.SetZoom(view.Zoom() + (key == VK_F8 ? 1 : -1));
      return true;
    }
    if (key == VK_ESCAPE) return browser.GoBack();
    if (!inField || key == VK_PRIOR || key == VK_NEXT) {
      if (PageLayout* layout = ScrollTarget()) {
        int left = layout->ScrollLeft(), top = layout->ScrollTop();
        switch (key) {
          case VK_UP: return layout->SetScroll(left, top - 16);
          case VK_DOWN: return layout->SetScroll(left, top + 16);
          case VK_LEFT: return layout->SetScroll(left - 16, top);
          case VK_RIGHT: return layout->SetScroll(left + 16, top);
          case VK_PRIOR: return layout->SetScroll(left, top - layout->ClientHeight());
          case VK_NEXT: return layout->SetScroll(left, top + layout->ClientHeight());
          case VK_HOME: return layout->SetScroll(0, 0);
          case VK_END: return layout->SetScroll(left, layout->ScrollHeight());
          default: break;
        }
      }
    }
    return browser.HandleKey(key, shift);
  }

  void Down(int x, int y) {
    view.Update();
    Node* hit = view.ElementAtPoint(x, y);
    Context* context = view.ContextAtPoint(x, y);
    PageLayout* layout = context ? view.LayoutOf(*context) : nullptr;
    RECT area{};
    if (context) view.AreaOf(*context, area);
    bool onBar = layout && !layout->ComponentAtPoint(x - area.left, y - area.top).empty();
    bool interactive = false;
    for (Node* n = hit; n && n->type == NodeType::Element; n = n->parent)
      interactive = interactive || (n->IsElement("a") && n->HasAttr("href")) || IsFocusable(n);
    if (layout && !onBar && !interactive) {
      // Page text: the stylus drags the page.
      dragging = true;
      dragFrom = {x, y};
      scrollFrom = {layout->ScrollLeft(), layout->ScrollTop()};
      dragLayout = layout;
    }
    view.Tap(x, y);
  }
  void Move(int x, int y) {
    if (dragging && dragLayout) dragLayout->SetScroll(scrollFrom.x - (x - dragFrom.x), scrollFrom.y - (y - dragFrom.y));
  }
};

Viewer* g_viewer = nullptr;

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Viewer& v = *g_viewer;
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
      return 1;
    case WM_LBUTTONDOWN:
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
      v.dragging = false;
      ReleaseCapture();
      return 0;
    case WM_KEYDOWN:
      if (v.Key(static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0)) v.Changed();
      return 0;
    case WM_CHAR:
      if (wParam >= 0x20 && v.browser.HandleChar(static_cast<char16_t>(wParam))) v.Changed();
      return 0;
    case WM_SIZE:
      v.Changed();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string where, snapshot;
  int zoom = kDefaultZoom;
  bool images = false, placeholders = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--zoom" && i + 1 < argc) zoom = atoi(argv[++i]);
    else if (a == "--images") images = true;
    else if (a == "--placeholders") placeholders = true;
    else if (a == "--snapshot" && i + 1 < argc) snapshot = argv[++i];
    else where = a;
  }
  if (where.empty()) {
    fprintf(stderr, "usage: qxhtmlview [--zoom N] [--images] [--placeholders] [--snapshot FILE.png] URL|FILE\n");
    return 2;
  }
  qx::gdi::RegisterMachineFonts();
  Viewer viewer;
  g_viewer = &viewer;
  viewer.browser.downloadImages = images;
  viewer.view.SetZoom(zoom);
  viewer.view.SetFieldStyle(placeholders ? FieldStyle::Placeholder : FieldStyle::Drawn);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &ViewProc;
  windowClass.lpszClassName = u"QxHtmlView";
  if (!RegisterClassW(&windowClass)) return 1;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  viewer.window = CreateWindowExW(0, u"QxHtmlView", u"qxhtmlview", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
  if (!viewer.window) return 1;

  struct stat info{};
  if (where.find("://") == std::string::npos && stat(where.c_str(), &info) == 0) {
    // A file: its page as text, its neighbours fetched as file URLs.
    std::string bytes;
    if (!ReadFileBytes(where, bytes)) {
      fprintf(stderr, "qxhtmlview: cannot read %s\n", where.c_str());
      return 1;
    }
    char full[4096];
    std::string path = realpath(where.c_str(), full) ? full : where;
    viewer.browser.LoadText(DecodeBytes(bytes, DetectCharset(bytes, u"")), qx::WidenUtf8("file://" + path));
  } else {
    NavigationRequest request;
    request.url = qx::WidenUtf8(where);
    if (!viewer.browser.Navigate(request)) {
      fprintf(stderr, "qxhtmlview: cannot open %s\n", where.c_str());
      return 1;
    }
  }
  if (!snapshot.empty()) {
    RunUntilComplete(viewer.browser);
    RECT client;
    GetClientRect(viewer.window, &client);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(client.right, client.bottom, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    viewer.view.SetSize(client.right, client.bottom);
    viewer.view.Paint(dc);
    qx::gdi::Image image;
    bool saved = qx::gdi::CaptureDc(dc, image) && qx::gdi::WritePng(image, snapshot);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(viewer.window);
    return saved ? 0 : 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    viewer.browser.Collect();
  }
  return static_cast<int>(message.wParam);
}

// qxhtmlview: a page viewer over the browser engine. Loads a URL or a file,
// lays the page out and paints it, follows links, takes typing into fields
// and scrolls with keys, the stylus (drag) and the page's scroll bars.
//
//   qxhtmlview [--zoom N] [--images] [--placeholders] [--control | --pie | --pie-old] [--snapshot FILE.png] URL|FILE
//
// --pie and --pie-old show it in the kind-1 control (new or old layout),
// made by an "AtlAxWin80" host window: its form fields are real child
// windows; F7 and F8 go through the control's zoom methods.
//
// --control shows the page in the kind-0 browser control instead, placed
// in the viewer's window through a container site: its own window scroll
// bars, its keys and taps, the text size through OLECMDID_ZOOM.
//
// Keys: Up/Down/PageUp/PageDown/Home/End scroll when no field has the
// focus; Tab and Shift-Tab move between links and fields; F7 and F8 make
// the text smaller and larger; Escape goes back. --snapshot paints the page
// once it is complete into a PNG file and ends (the tests' way in).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi_draw.h"
#include "platform/html/pie_control.h"
#include "platform/html/web_browser.h"
#include "platform/windows.h"
#include "tests/tools/qxhtmlview/control_viewer.h"
#include "tests/tools/qxhtmlview/viewer.h"

namespace {

int RunControl(const std::string& where, int zoom, bool images, const std::string& snapshot) {
  qx::htmlview::ControlViewer viewer;
  if (!viewer.Create()) {
    fprintf(stderr, "qxhtmlview: the browser control cannot be made\n");
    return 1;
  }
  viewer.site->downloadFlags = images ? DLCTL_DLIMAGES : 0;
  if (!viewer.Open(where)) {
    fprintf(stderr, "qxhtmlview: cannot open %s\n", where.c_str());
    return 1;
  }
  qx::html::RunUntilComplete(*qx::html::BrowserOfControl(viewer.control));
  viewer.SetZoom(zoom);
  if (!snapshot.empty()) return viewer.Snapshot(snapshot) ? 0 : 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (viewer.TakeKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

// The kind-1 control in a host window filling the screen.
int RunPie(const std::string& where, bool newLayout, int zoom, const std::string& snapshot) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) || !qx::html::AtlAxWinInit()) return 1;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HWND host = CreateWindowExW(0, qx::html::kAtlHostWindowClass,
                              newLayout ? u"{698E3FCA-70C3-11D0-81E8-00A0C90AD21A}"
                                        : u"{698E3FCA-70C3-11D0-81E8-00A0C90AD20A}",
                              WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
  IUnknown* control = nullptr;
  qx::html::IPIEWebBrowser* web = nullptr;
  if (!host || qx::html::AtlAxGetControl(host, &control) != S_OK ||
      FAILED(control->QueryInterface(qx::html::IID_IPIEWebBrowser, reinterpret_cast<void**>(&web)))) {
    fprintf(stderr, "qxhtmlview: the kind-1 control cannot be made\n");
    return 1;
  }
  control->Release();
  qx::html::Browser& engine = *qx::html::BrowserOfHost(host);
  bool opened = false;
  if (qx::htmlview::IsFile(where)) {
    opened = qx::htmlview::LoadFile(engine, where);
  } else {
    std::u16string wide = qx::WidenUtf8(where);
    BSTR url = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
    opened = SUCCEEDED(web->Navigate(url, 0, nullptr, nullptr));
    SysFreeString(url);
  }
  if (!opened) {
    fprintf(stderr, "qxhtmlview: cannot open %s\n", where.c_str());
    return 1;
  }
  qx::html::RunUntilComplete(engine);
  web->put_ZoomLevel(zoom);
  SetFocus(GetWindow(host, GW_CHILD));
  int result = 0;
  if (!snapshot.empty()) {
    qx::window::PumpUntilIdle();
    InvalidateRect(host, nullptr, TRUE);
    qx::window::PumpUntilIdle();
    qx::gdi::Image image;
    result = qx::gdi::CaptureWindow(host, image) && qx::gdi::WritePng(image, snapshot) ? 0 : 1;
  } else {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_KEYDOWN && (message.wParam == VK_F7 || message.wParam == VK_F8)) {
        LONG level = 0;
        web->get_ZoomLevel(&level);
        web->put_ZoomLevel(level + (message.wParam == VK_F8 ? 1 : -1));
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  web->Release();
  DestroyWindow(host);
  CoUninitialize();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string where, snapshot;
  int zoom = qx::html::kDefaultZoom;
  bool images = false, placeholders = false, control = false, pie = false, pieOld = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--zoom" && i + 1 < argc) zoom = atoi(argv[++i]);
    else if (a == "--images") images = true;
    else if (a == "--placeholders") placeholders = true;
    else if (a == "--control") control = true;
    else if (a == "--pie") pie = true;
    else if (a == "--pie-old") pieOld = true;
    else if (a == "--snapshot" && i + 1 < argc) snapshot = argv[++i];
    else where = a;
  }
  if (where.empty()) {
    fprintf(stderr, "usage: qxhtmlview [--zoom N] [--images] [--placeholders] [--control | --pie | --pie-old] "
                    "[--snapshot FILE.png] URL|FILE\n");
    return 2;
  }
  qx::gdi::RegisterMachineFonts();
  if (control) return RunControl(where, zoom, images, snapshot);
  if (pie || pieOld) return RunPie(where, pie, zoom, snapshot);
  qx::htmlview::Viewer viewer;
  viewer.browser.downloadImages = images;
  viewer.view.SetZoom(zoom);
  viewer.view.SetFieldStyle(placeholders ? qx::html::FieldStyle::Placeholder : qx::html::FieldStyle::Drawn);
  if (!viewer.Create() || !viewer.Open(where)) return 1;
  if (!snapshot.empty()) {
    qx::html::RunUntilComplete(viewer.browser);
    bool saved = viewer.Snapshot(snapshot);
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

// qxhtmlview: a page viewer over the browser engine. Loads a URL or a file,
// lays the page out and paints it, follows links, takes typing into fields
// and scrolls with keys, the stylus (drag) and the page's scroll bars.
//
//   qxhtmlview [--zoom N] [--images] [--placeholders] [--control] [--snapshot FILE.png] URL|FILE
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
#include "platform/html/web_browser.h"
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

}  // namespace

int main(int argc, char** argv) {
  std::string where, snapshot;
  int zoom = qx::html::kDefaultZoom;
  bool images = false, placeholders = false, control = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--zoom" && i + 1 < argc) zoom = atoi(argv[++i]);
    else if (a == "--images") images = true;
    else if (a == "--placeholders") placeholders = true;
    else if (a == "--control") control = true;
    else if (a == "--snapshot" && i + 1 < argc) snapshot = argv[++i];
    else where = a;
  }
  if (where.empty()) {
    fprintf(stderr, "usage: qxhtmlview [--zoom N] [--images] [--placeholders] [--control] [--snapshot FILE.png] "
                    "URL|FILE\n");
    return 2;
  }
  qx::gdi::RegisterMachineFonts();
  if (control) return RunControl(where, zoom, images, snapshot);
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

// qxhtmlview --control: the kind-0 browser control placed in a window that
// fills the screen, through the test container's site; the viewer keeps
// F7 and F8 (the text size, through the document's OLECMDID_ZOOM) and
// Escape (back) and gives every other key and tap to the control.
#pragma once

#include <string>

#include "platform/html/web_browser.h"
#include "tests/platform/html/control_host.h"

namespace qx::htmlview {

// Whether `where` names a file rather than a URL, and its page loaded into
// an engine under its file URL.
bool IsFile(const std::string& where);
bool LoadFile(html::Browser& browser, const std::string& where);

class ControlViewer {
 public:
  ControlViewer() = default;
  ~ControlViewer();
  ControlViewer(const ControlViewer&) = delete;
  ControlViewer& operator=(const ControlViewer&) = delete;

  // The container window and the control in it; false when the control
  // cannot be made or placed.
  bool Create();
  // A URL, or a file given as its file URL.
  bool Open(const std::string& where);
  // The viewer's own keys; true when the message was one.
  bool TakeKey(const MSG& message);
  // The text size through the document's command target; -1 without one.
  int Zoom();
  bool SetZoom(int level);
  // The screen as painted.
  bool Snapshot(const std::string& pngPath);

  HWND container = nullptr;
  IUnknown* control = nullptr;
  IWebBrowser2* web = nullptr;
  controlhost::TestSite* site = nullptr;

 private:
  IOleCommandTarget* CommandTarget();
};

}  // namespace qx::htmlview

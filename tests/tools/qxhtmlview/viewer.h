// The viewer window of qxhtmlview: a browser, its page view and a window
// that paints the view and passes taps, drags and keys to them.
#pragma once

#include <string>

#include "platform/html/layout.h"
#include "platform/windows.h"

namespace qx::htmlview {

class Viewer : public html::BrowserEvents {
 public:
  html::Browser browser{this};
  html::PageView view{browser};
  HWND window = nullptr;

  // Makes the window (the whole screen) of the viewer; one viewer at a time.
  bool Create();
  // A URL, or a file read from the host and given the file URL of its path;
  // false with the reason on stderr.
  bool Open(const std::string& where);
  // The painted view, as the window shows it.
  bool Snapshot(const std::string& pngPath);

  void Changed();
  void DocumentComplete(html::Context&, const std::u16string&) override { Changed(); }
  void ImageLoaded(html::Context&, const std::u16string&) override { Changed(); }
  void TitleChange(const std::u16string& title) override;

  void Paint(HDC target);
  bool Key(unsigned key, bool shift);
  void Down(int x, int y);
  void Move(int x, int y);
  void Up() { dragging_ = false; }

 private:
  bool dragging_ = false;
  POINT dragFrom_{};
  POINT scrollFrom_{};
  html::PageLayout* dragLayout_ = nullptr;
};

}  // namespace qx::htmlview

// What the tests of the common controls share: a plain host window that
// records the commands and notifications its controls send, bitmaps made
// in memory, and resource modules holding bitmaps and strings.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_draw.h"
#include "tests/platform/ui/ui_test.h"

namespace qx::test {

// A top-level window whose procedure records WM_COMMAND and WM_NOTIFY and
// lets a test answer notifications.
class HostWindow {
 public:
  struct Command {
    int id;
    int code;
    HWND from;
  };
  HostWindow(int width = 400, int height = 300) {
    // Each test starts with a fresh window module: the class is registered
    // again (a second registration in one test is refused, harmlessly).
    WNDCLASSW cls{};
    cls.lpfnWndProc = &HostWindow::Proc;
    cls.lpszClassName = u"QxCommonControlsHost";
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    RegisterClassW(&cls);
    window_ = CreateWindowExW(0, u"QxCommonControlsHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                              nullptr, nullptr, nullptr, this);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HostWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND window() const { return window_; }
  std::vector<Command> commands;
  std::vector<UINT> notifications;  // WM_NOTIFY codes, in order
  // Answers a WM_NOTIFY (its result); unset: 0.
  std::function<LRESULT(NMHDR*)> onNotify;
  std::vector<std::pair<UINT, WPARAM>> scrolls;  // WM_HSCROLL / WM_VSCROLL: message, wParam

 private:
  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      if (message == WM_COMMAND) {
        self->commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return 0;
      }
      if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        self->notifications.push_back(header->code);
        return self->onNotify ? self->onNotify(header) : 0;
      }
      if (message == WM_HSCROLL || message == WM_VSCROLL) {
        self->scrolls.push_back({message, wParam});
        return 0;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND window_ = nullptr;
};

// A 32-bit bitmap of `width` x `height` whose pixels `paint(x, y)` gives
// (0x00RRGGBB).
inline HBITMAP MakeBitmap(int width, int height, const std::function<uint32_t(int, int)>& paint) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = paint(x, y);
  return CreateBitmap(width, height, 1, 32, pixels.data());
}

// A bitmap resource (a 24-bit DIB, bottom row first) of the pixels.
inline qx::resource::ResourceItem BitmapResource(WORD id, int width, int height,
                                                 const std::function<uint32_t(int, int)>& paint) {
  std::vector<BYTE> dib;
  auto u16 = [&](uint32_t v) {
    dib.push_back(static_cast<BYTE>(v));
    dib.push_back(static_cast<BYTE>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(24);
  u32(0);
  const int stride = (width * 3 + 3) & ~3;
  u32(static_cast<uint32_t>(stride * height));
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t v = paint(x, y);
      dib.push_back(static_cast<BYTE>(v));
      dib.push_back(static_cast<BYTE>(v >> 8));
      dib.push_back(static_cast<BYTE>(v >> 16));
    }
    for (int pad = width * 3; pad < stride; ++pad) dib.push_back(0);
  }
  qx::resource::ResourceItem item;
  item.type = qx::resource::ResourceName::Id(2);
  item.name = qx::resource::ResourceName::Id(id);
  item.language = 0x0409;
  item.data = std::move(dib);
  return item;
}

inline std::vector<qx::resource::ResourceItem> StringResources(const std::map<WORD, std::u16string>& strings) {
  std::vector<qx::resource::ResourceItem> items;
  std::string error;
  EXPECT_TRUE(qx::resource::EncodeStringTable(strings, 0x0409, items, error)) << error;
  return items;
}

// Every message the thread has, dispatched.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// 0x00RRGGBB of a COLORREF, as captured pictures hold it.
inline uint32_t Rgb(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// How many pixels of a rectangle of a picture have the colour.
inline int CountColour(const qx::gdi::Image& image, const RECT& r, uint32_t colour) {
  int count = 0;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(image.height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(image.width, r.right); ++x)
      if (image.At(x, y) == colour) ++count;
  return count;
}

// A test whose controls live in a 400 x 300 host window.
class HostedControlsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_ = std::make_unique<HostWindow>(400, 300);
  }
  void TearDown() override {
    host_.reset();
    UiTest::TearDown();
  }
  std::unique_ptr<HostWindow> host_;
};

}  // namespace qx::test

// The control gallery on the sdl display at desktop size, driven by real X
// events (XTest) under Xvfb as a person's mouse and keyboard drive it; the
// results are read through automation. Skips, saying why, without Xvfb or
// SDL.
#include <memory>
#include <string>
#include <thread>

#include "platform/gdi/gdi_draw.h"
#include "platform/tools/qxgallery/gallery.h"
#include "tests/support/desktop_test.h"
#include "tests/support/device_test.h"
// The X client's headers after gtest's: their macros would break it.
#include "tests/platform/display/sdl_desktop.h"

namespace qx::test {
namespace {

using namespace qx::gallery;

class GalleryOnSdl : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    desktop_ = std::make_unique<DesktopWorld>();  // as the program runs: framed
    SdlDesktop& desktop = TheSdlDesktop(1024, 768);
    if (!desktop.up) GTEST_SKIP() << "no sdl display: " << desktop.why;
    x_ = &desktop.x;
    gallery_ = OpenGallery();
    ASSERT_NE(gallery_, nullptr);
    SetForegroundWindow(gallery_);
    Pump();
    ASSERT_TRUE(display::WaitUntilShown(10000));
    shown_ = x_->Shown();
    ASSERT_NE(shown_, 0u);
  }
  void TearDown() override {
    if (IsWindow(gallery_)) DestroyWindow(gallery_);
    Pump();
    desktop_.reset();
    DeviceTest::TearDown();
  }
  void Pump() { HandleWaiting(gallery_); }
  // Handles the gallery's input as it comes until `done`.
  bool Until(const std::function<bool()>& done) {
    return WaitFor([&] {
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, 0);
      Pump();
      return done();
    });
  }
  void Click(int id, unsigned button = 1) {
    const POINT at = qx::ui::CentreOf(gallery_, id);
    x_->Click(shown_, at.x, at.y, button);
  }
  void WithAlt(KeySym key) {
    x_->Key(XK_Alt_L, true);
    x_->Tap(key);
    x_->Key(XK_Alt_L, false);
  }
  // A menu's pop-up window shows (for a hand on another thread).
  static bool WaitForMenu() {
    return WaitFor([] {
      HWND popup = FindWindowW(u"QxMenuPopup", nullptr);
      return popup && IsWindowVisible(popup);
    });
  }
  std::u16string StatusText() { return qx::ui::ControlText(gallery_, kStatus); }
  int Focused() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }

  std::unique_ptr<DesktopWorld> desktop_;
  XClient* x_ = nullptr;
  Window shown_ = 0;
  HWND gallery_ = nullptr;
};

TEST_F(GalleryOnSdl, WhatTheWindowShowsIsWhatTheGalleryPainted) {
  gdi::Image painted;
  ASSERT_TRUE(gdi::CaptureWholeWindow(gallery_, painted));
  RECT place;
  GetWindowRect(gallery_, &place);
  const gdi::Image screen = x_->Picture(shown_);
  gdi::Image part;
  part.width = painted.width;
  part.height = painted.height;
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x) part.pixels.push_back(screen.At(place.left + x, place.top + y));
  EXPECT_EQ(gdi::CompareImages(part, painted, 0).differentPixels, 0u);
  gdi::Image snapshot;
  ASSERT_TRUE(WaitFor([&] { return gdi::ReadPng(TheSdlDesktop().snapshot, snapshot); }));
  EXPECT_EQ(gdi::CompareImages(snapshot, screen, 0).differentPixels, 0u);
}

TEST_F(GalleryOnSdl, AClickChecksTheBoxAndKeysTypeTabAndPress) {
  Click(kCheck);
  EXPECT_TRUE(Until([&] { return StatusText() == u"Unchecked"; })) << "a click on the check box";
  WithAlt(XK_n);
  EXPECT_TRUE(Until([&] { return Focused() == kName; })) << "Alt+N leads to the name";
  x_->Key(XK_Shift_L, true);
  x_->Tap(XK_b);
  x_->Key(XK_Shift_L, false);
  x_->Tap(XK_o);
  EXPECT_TRUE(Until([&] { return qx::ui::ControlText(gallery_, kName) == u"Bo"; })) << "typed over the selected text";
  x_->Tap(XK_Tab);
  EXPECT_TRUE(Until([&] { return Focused() == kPassword; })) << "Tab to the next stop";
  x_->Tap(XK_Return);
  EXPECT_TRUE(Until([&] { return StatusText() == u"Default pushed"; })) << "Enter presses the default button";
}

TEST_F(GalleryOnSdl, ADropDownListIsPickedFromWithTheMouse) {
  // The list is a window of its own, open inside the box's click: another
  // hand picks from it while this thread runs the gallery.
  std::thread hand([&] {
    HWND list = nullptr;
    if (!WaitFor([&] { return (list = FindWindowW(u"ComboLBox", nullptr)) != nullptr && IsWindowVisible(list); })) return;
    RECT rect;
    GetWindowRect(list, &rect);
    const int line = (rect.bottom - rect.top - 2) / 3;  // three sizes
    x_->Click(shown_, rect.left + 10, rect.top + 1 + 2 * line + line / 2);
  });
  Click(kSize);
  EXPECT_TRUE(Until([&] { return StatusText() == u"Size: Large"; }));
  hand.join();
  EXPECT_EQ(qx::ui::SelectedItem(gallery_, kSize), 2);
}

TEST_F(GalleryOnSdl, TheContextMenuIsChosenWithArrowsAndTheSheetAnsweredWithEscape) {
  std::thread hand([&] {
    // The menu: Down to "Sheet...", Return; then the sheet, left with Escape.
    if (!WaitForMenu()) return;
    x_->Tap(XK_Down);
    x_->Tap(XK_Return);
    if (!qx::ui::WaitForDialog(qx::ui::ByCaption(u"Gallery sheet"))) return;
    x_->Tap(XK_Escape);
  });
  Click(kEtched, 3);
  EXPECT_TRUE(Until([&] { return StatusText() == u"Sheet: cancelled"; })) << qx::NarrowUtf8(StatusText());
  hand.join();
}

TEST_F(GalleryOnSdl, AltAndALetterOpenTheMenuBarAndArrowsChoose) {
  // The menus and the box run inside the gallery's loop: another hand
  // answers them while this thread runs the gallery.
  std::thread hand([&] {
    if (!WaitForMenu()) return;
    x_->Tap(XK_Right);  // from File on to View
    x_->Tap(XK_Down);   // "Message..."
    x_->Tap(XK_Return);
    if (!qx::ui::WaitForDialog(qx::ui::ByCaption(u"Gallery"))) return;
    x_->Tap(XK_Return);  // the box's default: its second button
  });
  WithAlt(XK_f);
  EXPECT_TRUE(Until([&] { return StatusText() == u"Message: No"; })) << qx::NarrowUtf8(StatusText());
  hand.join();
}

TEST_F(GalleryOnSdl, TheCaptionMovesTheWindowAndTheCornerSizesIt) {
  RECT before;
  GetWindowRect(gallery_, &before);
  qx::window::FrameParts parts;
  ASSERT_TRUE(qx::window::GetFrameParts(gallery_, parts));
  const POINT caption{before.left + 60, before.top + (parts.caption.top + parts.caption.bottom) / 2};
  x_->Drag(shown_, caption, POINT{caption.x - 40, caption.y + 30});
  EXPECT_TRUE(Until([&] {
    RECT now;
    GetWindowRect(gallery_, &now);
    return now.left == before.left - 40 && now.top == before.top + 30;
  })) << "dragged by its caption";
  RECT moved;
  GetWindowRect(gallery_, &moved);
  x_->Drag(shown_, POINT{moved.right - 2, moved.bottom - 2}, POINT{moved.right + 48, moved.bottom + 38});
  EXPECT_TRUE(Until([&] {
    RECT now;
    GetWindowRect(gallery_, &now);
    return now.right == moved.right + 50 && now.bottom == moved.bottom + 40 && now.left == moved.left;
  })) << "sized from its corner";
  x_->Drag(shown_, POINT{moved.right + 48, moved.bottom + 38}, POINT{moved.left + 50, moved.top + 50});
  EXPECT_TRUE(Until([&] {
    RECT now;
    GetWindowRect(gallery_, &now);
    return now.right - now.left == moved.right - moved.left && now.bottom - now.top == moved.bottom - moved.top;
  })) << "never smaller than the gallery needs";
}

}  // namespace
}  // namespace qx::test

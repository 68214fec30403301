// The control gallery on the sdl display at desktop size, driven by real X
// events (XTest) under Xvfb as a person's mouse and keyboard drive it; the
// results are read through automation. Fails, saying why, without Xvfb or
// SDL.
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/gdi/gdi_draw.h"
#include "platform/tools/qxgallery/gallery.h"
#include "platform/ui/header.h"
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
    if (!desktop.up) GTEST_FAIL() << "no sdl display: " << desktop.why;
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

// The report list's column titles are a header control: a person drags
// the divider after the first title and the column follows.
TEST_F(GalleryOnSdl, DraggingAColumnTitlesEdgeWidensTheColumn) {
  HWND table = GetDlgItem(gallery_, kTable);
  auto header = reinterpret_cast<HWND>(SendMessageW(table, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  const int before = static_cast<int>(SendMessageW(table, LVM_GETCOLUMNWIDTH, 0, 0));
  RECT title{};
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&title)));
  POINT edge{title.right, (title.top + title.bottom) / 2};
  ClientToScreen(header, &edge);
  x_->MoveTo(edge.x, edge.y);
  x_->Button(1, true);
  x_->MoveTo(edge.x - 20, edge.y);
  x_->MoveTo(edge.x - 40, edge.y);
  x_->Button(1, false);
  EXPECT_TRUE(Until([&] { return SendMessageW(table, LVM_GETCOLUMNWIDTH, 0, 0) == before - 40; }))
      << SendMessageW(table, LVM_GETCOLUMNWIDTH, 0, 0);
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title)));
  EXPECT_EQ(title.left, before - 40) << "the next title moved along";
}

// The common controls window in front of a person: real pointer and key
// events reach each control; automation reads the results.
class CommonControlsOnSdl : public GalleryOnSdl {
 protected:
  void SetUp() override {
    GalleryOnSdl::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    common_ = OpenCommonControls(gallery_);
    ASSERT_NE(common_, nullptr);
    Pump();
  }
  // A control's point on the desktop.
  POINT At(HWND control, int x, int y) {
    POINT point{x, y};
    ClientToScreen(control, &point);
    return point;
  }
  void ClickOn(HWND control, int x, int y) {
    const POINT point = At(control, x, y);
    x_->Click(shown_, point.x, point.y);
  }
  std::u16string CommonStatus(int part = 0) { return qx::ui::StatusPaneText(GetDlgItem(common_, kCommonStatus), part); }
  HWND common_ = nullptr;
};

TEST_F(CommonControlsOnSdl, ToolbarTreeSpinAndSliderTakeRealInput) {
  HWND toolbar = GetDlgItem(common_, kToolbar);
  RECT button{};
  SendMessageW(toolbar, TB_GETRECT, kToolPaste, reinterpret_cast<LPARAM>(&button));
  // Resting on a button shows its tip.
  const POINT over = At(toolbar, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
  x_->MoveTo(over.x - 3, over.y);
  x_->MoveTo(over.x, over.y);
  EXPECT_TRUE(Until([&] { return qx::ui::ShownTooltip() == u"Paste"; })) << qx::NarrowUtf8(qx::ui::ShownTooltip());
  x_->Click(shown_, over.x, over.y);
  EXPECT_TRUE(Until([&] { return CommonStatus() == u"Toolbar: Paste"; }));

  // The tree: Sounds opened by its button, BEEP's label edited in place.
  HWND tree = GetDlgItem(common_, kTree);
  HTREEITEM sounds = qx::ui::TreeItemByPath(tree, u"Resources\\Sounds");
  RECT label{};
  std::memcpy(&label, &sounds, sizeof sounds);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  ClickOn(tree, label.left - 18 - indent / 2, (label.top + label.bottom) / 2);
  EXPECT_TRUE(Until([&] { return qx::ui::TreeItemByPath(tree, u"Resources\\Sounds\\BEEP") &&
                                 TreeView_GetNextVisible(tree, sounds) != TreeView_GetNextSibling(tree, sounds); }))
      << "the button opened the folder";
  HTREEITEM beep = qx::ui::TreeItemByPath(tree, u"Resources\\Sounds\\BEEP");
  std::memcpy(&label, &beep, sizeof beep);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  // Selected first (a second press at once would be a double click), then
  // pressed on its label: after a pause the label is edited.
  TreeView_SelectItem(tree, beep);
  ClickOn(tree, label.left + 3, (label.top + label.bottom) / 2);
  EXPECT_TRUE(Until([&] { return TreeView_GetEditControl(tree) != nullptr; })) << "a press on the selected label edits it";
  for (KeySym key : {XK_T, XK_O, XK_N, XK_E}) {
    x_->Key(XK_Shift_L, true);
    x_->Tap(key);
    x_->Key(XK_Shift_L, false);
  }
  x_->Tap(XK_Return);
  EXPECT_TRUE(Until([&] { return CommonStatus() == u"Renamed to TONE"; })) << qx::NarrowUtf8(CommonStatus());

  // The up-down's upper arrow, twice; the slider's thumb dragged.
  HWND spin = GetDlgItem(common_, kSpin);
  RECT arrows{};
  GetClientRect(spin, &arrows);
  ClickOn(spin, arrows.right / 2, 2);
  EXPECT_TRUE(Until([&] { return SendMessageW(spin, UDM_GETPOS32, 0, 0) == 4; }));
  ClickOn(spin, arrows.right / 2, 2);
  EXPECT_TRUE(Until([&] { return qx::ui::ControlText(common_, kSpinEdit) == u"5"; }));
  HWND slider = GetDlgItem(common_, kSlider);
  RECT thumb{}, channel{};
  SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  const POINT grab = At(slider, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
  const POINT end = At(slider, channel.right, (thumb.top + thumb.bottom) / 2);
  x_->MoveTo(grab.x, grab.y);
  x_->Button(1, true);
  x_->MoveTo((grab.x + end.x) / 2, grab.y);
  x_->MoveTo(end.x, end.y);
  x_->Button(1, false);
  EXPECT_TRUE(Until([&] { return SendMessageW(slider, TBM_GETPOS, 0, 0) == 8; }));
  EXPECT_TRUE(Until([&] { return CommonStatus(2) == u"\tZoom 8"; }));
}

// A tree item dragged out of the tree and the window: its picture shows
// over the gallery window beneath, is never painted into it, and goes when
// the button is let go.
TEST_F(CommonControlsOnSdl, TheDragImageFollowsThePointerOverOtherWindows) {
  HWND tree = GetDlgItem(common_, kTree);
  HTREEITEM battery = qx::ui::TreeItemByPath(tree, u"Resources\\Bitmaps\\BATTERY");
  ASSERT_NE(battery, nullptr);
  RECT label{};
  std::memcpy(&label, &battery, sizeof battery);
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)));
  const POINT grab = At(tree, label.left + 4, (label.top + label.bottom) / 2);
  RECT outer{};
  GetWindowRect(common_, &outer);
  const POINT drop{outer.right + 60, (outer.top + outer.bottom) / 2};  // over the gallery only
  gdi::Image before;
  ASSERT_TRUE(gdi::CaptureWholeWindow(gallery_, before));
  RECT galleryPlace{};
  GetWindowRect(gallery_, &galleryPlace);
  x_->MoveTo(grab.x, grab.y);
  x_->Button(1, true);
  x_->MoveTo(grab.x, grab.y + 10);
  // The drag has begun (the window took the pointer) before it goes on.
  ASSERT_TRUE(Until([&] { return CommonStatus() == u"Dragging BATTERY"; })) << qx::NarrowUtf8(CommonStatus());
  x_->MoveTo((grab.x + drop.x) / 2, drop.y);
  x_->MoveTo(drop.x, drop.y);
  POINT corner{};
  EXPECT_TRUE(Until([&] { return qx::ui::DragImageShown(nullptr, &corner) && corner.x == drop.x - 8; }));
  // What the desktop shows there differs from what the gallery painted.
  size_t differing = 0;
  EXPECT_TRUE(Until([&] {
    display::WaitUntilShown(1000);
    const gdi::Image shown = x_->Picture(shown_);
    differing = 0;
    for (int y = corner.y; y < corner.y + 16; ++y)
      for (int x = corner.x; x < corner.x + 60; ++x)
        differing += shown.At(x, y) != before.At(x - galleryPlace.left, y - galleryPlace.top);
    return differing > 20;
  })) << differing << " pixels differ";
  gdi::Image during;
  ASSERT_TRUE(gdi::CaptureWholeWindow(gallery_, during));
  EXPECT_EQ(gdi::CompareImages(before, during, 0).differentPixels, 0u) << "nothing painted into the gallery";
  x_->Button(1, false);
  EXPECT_TRUE(Until([&] { return CommonStatus() == u"Dropped BATTERY outside the tree"; })) << qx::NarrowUtf8(CommonStatus());
  EXPECT_FALSE(qx::ui::DragImageShown(nullptr, nullptr));
  EXPECT_TRUE(Until([&] {
    display::WaitUntilShown(1000);
    const gdi::Image shown = x_->Picture(shown_);
    return shown.At(corner.x + 10, corner.y + 8) == before.At(corner.x + 10 - galleryPlace.left, corner.y + 8 - galleryPlace.top);
  })) << "the picture went with the drag";
}

}  // namespace
}  // namespace qx::test

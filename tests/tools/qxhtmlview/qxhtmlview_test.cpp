// The viewer run as a program: a page file painted into a snapshot equals
// the layout's golden picture of the same page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/gdi_draw.h"
#include "platform/html/forms.h"
#include "platform/html/web_browser.h"
#include "tests/tools/qxhtmlview/control_viewer.h"
#include "tests/tools/qxhtmlview/viewer.h"

namespace {

TEST(QxHtmlView, PaintsAPageFileAsTheLayoutDoes) {
  char folder[] = "/tmp/qxhtmlview_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string out = std::string(folder) + "/table.png";
  std::string command = "QX_DISPLAY=headless QX_SCREEN=240x320 '" QX_HTMLVIEW "' --snapshot '" + out +
                        "' '" QX_HTML_PAGES "/table.html' 2>/dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  qx::gdi::Image shot, golden;
  ASSERT_TRUE(qx::gdi::ReadPng(out, shot));
  ASSERT_TRUE(qx::gdi::ReadPng(QX_HTML_PAGES "/../goldens/table_z2.png", golden));
  qx::gdi::ImageDifference d = qx::gdi::CompareImages(shot, golden, 8);
  EXPECT_TRUE(d.sameSize);
  EXPECT_LE(d.differentPixels, 40u);
  unlink(out.c_str());
  rmdir(folder);

  // Without a page it says how it is used.
  EXPECT_NE(system("'" QX_HTMLVIEW "' 2>/dev/null"), 0);
}

// The viewer's window driven by injected pointer and key input, read back
// through the engine's model.
TEST(QxHtmlView, TapsTypingTabAndDragsReachThePage) {
  qx::gdi::RegisterMachineFonts();
  qx::htmlview::Viewer viewer;
  viewer.browser.downloadFrames = false;
  ASSERT_TRUE(viewer.Create());
  ASSERT_TRUE(viewer.Open(QX_HTML_PAGES "/fields.html"));
  auto pump = [] { qx::window::PumpUntilIdle(); };
  pump();
  viewer.view.Update();
  auto fields = viewer.view.Fields();
  ASSERT_FALSE(fields.empty());
  const RECT name = fields[0].rect;
  POINT at{name.right - 3, (name.top + name.bottom) / 2};
  ClientToScreen(viewer.window, &at);
  qx::window::InjectPointer(WM_LBUTTONDOWN, at);
  qx::window::InjectPointer(WM_LBUTTONUP, at);
  pump();
  for (char16_t c : std::u16string(u"Lee")) qx::window::InjectCharacter(c);
  pump();
  qx::html::Node* field = qx::html::GetElementById(*viewer.browser.Top().document, u"name");
  EXPECT_EQ(qx::html::GetValue(field), u"AnnLee");
  keybd_event(VK_TAB, 0, 0, 0);
  keybd_event(VK_TAB, 0, KEYEVENTF_KEYUP, 0);
  pump();
  EXPECT_EQ(viewer.browser.ActiveElement(), qx::html::GetElementById(*viewer.browser.Top().document, u"ok"));

  // A long page dragged upward by the stylus scrolls down by as much.
  ASSERT_TRUE(viewer.Open(QX_HTML_PAGES "/long.html"));
  pump();
  viewer.view.Update();
  POINT from{100, 200}, to{100, 120};
  ClientToScreen(viewer.window, &from);
  ClientToScreen(viewer.window, &to);
  qx::window::InjectPointer(WM_LBUTTONDOWN, from);
  qx::window::InjectPointer(WM_MOUSEMOVE, to);
  qx::window::InjectPointer(WM_LBUTTONUP, to);
  pump();
  EXPECT_EQ(viewer.view.LayoutOf(viewer.browser.Top())->ScrollTop(), 80);
  // Page Down scrolls by a view.
  keybd_event(VK_NEXT, 0, 0, 0);
  keybd_event(VK_NEXT, 0, KEYEVENTF_KEYUP, 0);
  pump();
  EXPECT_EQ(viewer.view.LayoutOf(viewer.browser.Top())->ScrollTop(),
            80 + viewer.view.LayoutOf(viewer.browser.Top())->ClientHeight());
  DestroyWindow(viewer.window);
}

// The same through the kind-0 control placed in the viewer: a tap puts the
// caret, typing reaches the field, F8 enlarges the text through the
// document's OLECMDID_ZOOM, and the window's own scroll bar scrolls the
// long page when the stylus presses its arrow.
TEST(QxHtmlView, TheControlInTheViewerTakesTapsTypingZoomAndItsBars) {
  qx::window::ResetForTest();
  qx::gdi::RegisterMachineFonts();
  qx::htmlview::ControlViewer viewer;
  ASSERT_TRUE(viewer.Create());
  auto pump = [] { qx::window::PumpUntilIdle(); };
  // The viewer's own keys go through its loop, as qxhtmlview's does.
  auto run = [&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (viewer.TakeKey(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    pump();
  };
  qx::html::Browser* browser = qx::html::BrowserOfControl(viewer.control);
  qx::html::PageView* view = qx::html::ViewOfControl(viewer.control);
  ASSERT_TRUE(viewer.Open(QX_HTML_PAGES "/fields.html"));
  run();
  HWND document = qx::html::DocumentWindowOf(viewer.control);
  view->Update();
  auto fields = view->Fields();
  ASSERT_FALSE(fields.empty());
  POINT at{fields[0].rect.right - 3, (fields[0].rect.top + fields[0].rect.bottom) / 2};
  ClientToScreen(document, &at);
  qx::window::InjectPointer(WM_LBUTTONDOWN, at);
  qx::window::InjectPointer(WM_LBUTTONUP, at);
  run();
  for (char16_t c : std::u16string(u"Lee")) qx::window::InjectCharacter(c);
  run();
  EXPECT_EQ(qx::html::GetValue(qx::html::GetElementById(*browser->Top().document, u"name")), u"AnnLee");
  EXPECT_EQ(viewer.Zoom(), qx::html::kDefaultZoom);
  keybd_event(VK_F8, 0, 0, 0);
  keybd_event(VK_F8, 0, KEYEVENTF_KEYUP, 0);
  run();
  EXPECT_EQ(viewer.Zoom(), qx::html::kDefaultZoom + 1);
  EXPECT_EQ(view->LayoutOf(browser->Top())->Zoom(), qx::html::kDefaultZoom + 1);

  ASSERT_TRUE(viewer.Open(QX_HTML_PAGES "/long.html"));
  run();
  ASSERT_TRUE(GetWindowLongW(document, GWL_STYLE) & WS_VSCROLL);
  RECT window;
  GetWindowRect(document, &window);
  // The lower arrow of the vertical bar, above the horizontal bar.
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  POINT arrow{window.right - bar / 2, window.bottom - bar - bar / 2};
  qx::window::InjectPointer(WM_LBUTTONDOWN, arrow);
  qx::window::InjectPointer(WM_LBUTTONUP, arrow);
  run();
  EXPECT_EQ(view->LayoutOf(browser->Top())->ScrollTop(), 8);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(document, SB_VERT, &info);
  EXPECT_EQ(info.nPos, 8);
}

}  // namespace

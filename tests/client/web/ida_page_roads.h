// The roads by which a page asks the host for its Back, Forward and Home
// (ida: URLs caught as the browser is about to navigate, and the page's
// META command), performed on either browser kind: an http page reached
// from a device start page must not send the browser back into the device
// page, while the person's own Back still goes there.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/web/browser.h"
#include "client/web/ida_actions.h"
#include "platform/windows.h"
#include "tests/support/pump_until.h"

class CBrowser;
void Store_web_browser(int session, CBrowser* browser);
extern CDeferredActionQueue g_DeferredActions;

namespace qx::test {

struct IdaPageRoad {
  const char* name;
  const char* head;  // inside <head>
  const char* body;  // inside <body>
  // The page is reached by the person's Back from a device page after it,
  // so that its move is a Forward into that page.
  bool forward;
};

// Each page's ask() asks; the test calls it once the page is complete.
// The META command is asked as the page completes.
inline const IdaPageRoad kIdaPageRoads[] = {
    {"location.href", "", "<script>function ask() { location.href = 'ida:IDA_BACK'; }</script>", false},
    {"a link's click()", "",
     "<a id=\"go\" href=\"ida:IDA_BACK\">back</a>"
     "<script>function ask() { document.getElementById('go').click(); }</script>",
     false},
    {"a new frame's src", "",
     "<script>function ask() { var f = document.createElement('iframe'); f.src = 'ida:IDA_BACK';"
     " document.body.appendChild(f); }</script>",
     false},
    {"a target=_top link", "",
     "<a id=\"go\" href=\"ida:IDA_BACK\" target=\"_top\">back</a>"
     "<script>function ask() { document.getElementById('go').click(); }</script>",
     false},
    {"a META command", "<meta http-equiv=\"OnLoaded\" content=\"ida:IDA_BACK\">",
     "<script>function ask() {}</script>", false},
    {"IDA_HOME", "", "<script>function ask() { location.href = 'ida:IDA_HOME'; }</script>", false},
    {"IDA_FORWARD", "", "<script>function ask() { location.href = 'ida:IDA_FORWARD'; }</script>", true},
};

// What the test of one kind gives the roads' driver.
struct IdaRoadBrowser {
  CBrowser* browser;
  std::function<void(const char* name, const std::string& html)> write;  // a page of the web server
  std::function<void(const char16_t* path, const std::string& html)> writeDevice;  // a device file
  std::function<std::u16string(const char* path)> url;                   // its URL
  std::function<std::u16string()> title;                                 // the main page's
  // True while a load is under way (the browser thread's view).
  std::function<bool()> loading;
  // Once what the actions performed set going has ended: whether the
  // browser still shows the web page at `url` (`round` counts the calls).
  std::function<bool(const std::u16string& url, int round)> stayed;
  // Whether the browser comes to show the device start page.
  std::function<bool()> deviceShown;
  // Called before the page at `url` asks (may be null).
  std::function<void(const std::u16string& url)> beforeAsk;
};

inline std::u16string Wait_title(const IdaRoadBrowser& b, const std::u16string& wanted) {
  std::u16string seen;
  bool loading = false;
  Pump_until([&] {
    seen = b.title();
    loading = b.loading();
    return seen == wanted && !loading;
  });
  return loading ? seen + u" (loading)" : seen;
}

// Performs the queued actions until none is left: the idle pass's work.
inline void Perform_actions() {
  while (g_DeferredActions.PerformNext()) {
  }
}

// The kind-0 way to see where the browser is once the actions performed
// have been taken by its thread: a script run after them names the page
// it ran in ("Device reached" in a device page), and the loads under way
// have ended.
inline bool Stayed_by_title(const IdaRoadBrowser& b, int round) {
  const std::u16string web = u"Web asked " + std::u16string(1, char16_t(u'0' + round));
  CBrowserPage* main = b.browser->GetMainPage();
  if (!main) return false;
  const std::u16string code = u"document.title = window.device ? 'Device reached' : '" + web + u"'";
  if (main->CallScript(code.c_str(), 0) < 0) return false;
  std::u16string seen;
  Pump_until([&] {
    seen = b.title();
    return (seen == web || seen == u"Device reached" || seen == u"Device") && !b.loading();
  });
  return seen == web;
}

inline void Drive_ida_page_roads(const IdaRoadBrowser& b) {
  const std::string device = "<script>var device = 1;</script>";
  b.writeDevice(u"\\start.htm", "<html><head><title>Device</title></head><body>device" + device + "</body></html>");
  b.writeDevice(u"\\next.htm", "<html><head><title>Next</title></head><body>next" + device + "</body></html>");
  Store_web_browser(0, b.browser);
  b.browser->SetHomeUrl("file:///start.htm");
  int n = 0;
  for (const IdaPageRoad& road : kIdaPageRoads) {
    SCOPED_TRACE(road.name);
    const std::string page = "road" + std::to_string(++n) + ".htm";
    const std::u16string url = b.url(("/" + page).c_str());
    b.write(page.c_str(), std::string("<html><head><title>Web</title>") + road.head + "</head><body>" + road.body +
                              "</body></html>");
    ASSERT_TRUE(b.browser->NavigateWide(u"file:///start.htm", 0, nullptr, nullptr, 0));
    ASSERT_EQ(Wait_title(b, u"Device"), u"Device");
    Perform_actions();
    ASSERT_TRUE(b.browser->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
    ASSERT_EQ(Wait_title(b, u"Web"), u"Web");
    if (road.forward) {
      Perform_actions();
      ASSERT_TRUE(b.browser->NavigateWide(u"file:///next.htm", 0, nullptr, nullptr, 0));
      ASSERT_EQ(Wait_title(b, u"Next"), u"Next");
      Perform_actions();
      ASSERT_TRUE(b.browser->GoBack()) << "the person's Back";
      ASSERT_EQ(Wait_title(b, u"Web"), u"Web");
    }
    CBrowserPage* main = b.browser->GetMainPage();
    ASSERT_TRUE(main);
    if (b.beforeAsk) b.beforeAsk(url);
    ASSERT_GE(main->CallScript(u"ask()", 0), 0);
    // The ask reaches the actions' queue (the META command's as the page
    // completed), and is performed as the idle pass would; twice, in case
    // the META command came after the first.
    ASSERT_TRUE(Pump_until([] { return g_DeferredActions.Count() > 0; })) << "nothing was asked";
    for (int round = 1; round <= 2; ++round) {
      Perform_actions();
      EXPECT_TRUE(b.stayed(url, round)) << "the web page sent the browser into a device page";
    }
    if (!road.forward) {
      ASSERT_TRUE(b.browser->GoBack()) << "the person's Back";
      EXPECT_TRUE(b.deviceShown()) << "the person's Back goes into the device page";
    }
  }
  Perform_actions();
  Store_web_browser(0, nullptr);
}

}  // namespace qx::test

// Pages of many key commands gone between while keys are offered, events
// raised or sources searched: the main thread reads the pages' commands
// and sources, and walks the frames for them, while the browser thread
// frees and rebuilds them all for each page that completes (either browser
// kind).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/web/browser.h"
#include "client/web/ida_actions.h"
#include "tests/support/pump_until.h"

namespace qx::test {

// Writes the pages (by name, into the server's folder) and goes between
// each pair thirty times in a browser made by `open`, calling `offer` all
// the while (`offers` times between two looks at the page): the top pages'
// own commands, then the commands of a frameset's frames and a page
// without frames. Each page of commands has one for key 7 and a PowerOn
// event; `offer` answers how many it had taken. `Browser` has the kinds'
// HoldThread.
template <typename Browser>
void Offer_while_pages_complete(const std::function<void(const char*, const std::string&)>& write,
                                const std::function<std::u16string(const char*)>& url,
                                const std::function<Browser*()>& open, const std::function<void()>& close,
                                const std::function<int(Browser*)>& offer, int offers) {
  std::string metas = "<meta http-equiv=\"PowerOn\" content=\"ida:IDA_BEEP\">";
  for (int key = 1; key <= 3000; ++key)
    metas += "<meta http-equiv=\"OnKey" + std::to_string(key) + "\" content=\"ida:IDA_BEEP\">";
  for (const char* name : {"a", "b", "ka", "kb"})
    write((std::string(name) + ".htm").c_str(),
          "<html><head>" + metas + "</head><body><p>" + name + "</p></body></html>");
  write("none.htm", "<html><body><p>none</p></body></html>");
  write("fs.htm", "<html><frameset cols=\"50%,50%\"><frame src=\"ka.htm\"><frame src=\"kb.htm\"></frameset></html>");
  struct Case {
    const char* name;
    const char* pages[2];
    int commands[2];  // of the whole tree, once each page completed
  } cases[] = {
      {"top pages", {"/a.htm", "/b.htm"}, {3000, 3000}},
      {"frames", {"/fs.htm", "/none.htm"}, {6000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Browser* browser = open();
    ASSERT_NE(browser, nullptr);
    int taken = 0;
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(round);
      const std::u16string address = url(c.pages[round % 2]);
      ASSERT_TRUE(browser->NavigateWide(address.c_str(), 0, nullptr, nullptr, 0));
      ASSERT_TRUE(Pump_until([&] {
        for (int offered = 0; offered < offers; ++offered) taken += offer(browser);
        auto hold = browser->HoldThread();
        CBrowserPage* main = browser->GetMainPage();
        int count = 0;
        for (CBrowserPage* page = main; page; page = browser->GetNextPage(page))
          for (const KeyCommand* k = page->m_pFirstKeyCommand; k; k = k->next) ++count;
        return hold.owns_lock() && !browser->m_bNavigating && main->GetUrl() && address == main->GetUrl() &&
               count == c.commands[round % 2];
      }));
    }
    EXPECT_GT(taken, 0);
    close();
    g_DeferredActions.Clear();
  }
}

// Keys: no page has a command for 9999; each has one for 7 in the pages of
// commands, or none at all while it loads.
template <typename Browser>
int Offer_keys(Browser* browser) {
  EXPECT_EQ(browser->HandleKey(9999, 1), 0);
  return browser->HandleKey(7, 1);
}

// Events: no page has one named NoSuchEvent; the pages of commands have
// PowerOn, which all frames are asked for.
template <typename Browser>
int Raise_events(Browser* browser) {
  EXPECT_EQ(browser->RaisePageEvent("NoSuchEvent", 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  return browser->RaisePageEvent("PowerOn", 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qx::test

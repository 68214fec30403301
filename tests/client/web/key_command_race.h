// Pages of many key commands gone between while keys are offered: the main
// thread reads the pages' key commands, and walks the frames for them,
// while the browser thread frees and rebuilds both for each page that
// completes (either browser kind).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/web/browser.h"
#include "client/web/ida_actions.h"
#include "tests/support/pump_until.h"

namespace qx::test {

// Writes the pages (by name, into the server's folder) and goes between
// each pair thirty times in a browser made by `open`, offering keys all the
// while: the top pages' own commands, then the commands of a frameset's
// frames and a page without frames. `Browser` has the kinds' HoldThread.
template <typename Browser>
void Offer_keys_while_pages_complete(const std::function<void(const char*, const std::string&)>& write,
                                     const std::function<std::u16string(const char*)>& url,
                                     const std::function<Browser*()>& open, const std::function<void()>& close) {
  std::string metas;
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
        // No page has a command for 9999; each has one for 7 in the pages
        // of commands, or none at all while it loads.
        for (int offer = 0; offer < 200; ++offer) {
          EXPECT_EQ(browser->HandleKey(9999, 1), 0);
          taken += browser->HandleKey(7, 1);
        }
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

}  // namespace qx::test

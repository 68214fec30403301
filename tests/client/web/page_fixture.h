// One WEB session (session 0, active) on a test browser, for the page
// commands, keys, overlay, menus and scans: pages are given as source text
// and what the browser was asked to do is read from its calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/net/telnet_session.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"

namespace qx::test {

class PageTest : public WebTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A page with these META tags (each "name", "content") in its head.
  static std::string Page(const std::vector<std::pair<std::string, std::string>>& metas,
                          const std::string& body = "");
  // The page's source and address; the commands are parsed.
  void Load(const std::string& html, const char16_t* url = u"http://host/app/page.htm");
  // The addresses navigated to, and the calls cleared.
  std::vector<std::string> Navigations();
  // The texts of the message boxes shown, and the record cleared.
  static std::vector<std::string> Boxes();

  TestPage* page() { return browser_->Page(); }
  std::unique_ptr<TelnetSession> record_;
  TestBrowser* browser_ = nullptr;
};

}  // namespace qx::test

/*
 * Gives a page test one live web session on a browser that records what it is asked to do, and
 * takes it down afterwards. The builder has to be set before the connection is created, because
 * the cast to TestBrowser relies on it. Load feeds the page, the browser notes its calls, and
 * Navigations and Boxes read and empty the records, so each reading covers what happened since the
 * last one.
 */
#include "tests/client/web/page_fixture.h"

#include <cstring>

#include "client/net/monitor_server.h"
#include "client/shell/idle.h"
#include "client/runtime/session.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connect.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "platform/core/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

CBrowser* Build(int kind, int session, int, HWND) { return new TestBrowser(session, kind); }

}  // namespace

void PageTest::SetUp() {
  WebTest::SetUp();
  Set_browser_builder(Build);
  InitWebConnections();
  g_nActiveSession = 0;
  g_nSessionCount = 4;
  g_dwNetworkAvailable = 1;
  Reset_beep_counts();
  Reset_signal_reports();
  qx::ui::ResetMessageBoxes();
  record_ = std::make_unique<TelnetSession>();
  std::memset(record_.get(), 0, sizeof(TelnetSession));
  std::strcpy(record_->host_address, "http://host/start.htm");
  ASSERT_TRUE(CreateWebConnection(0, record_.get()));
  browser_ = static_cast<TestBrowser*>(Web_browser(0));
  ASSERT_NE(browser_, nullptr);
  // Creating the connection may already have left calls behind; tests start from an empty record.
  browser_->calls.clear();
}

void PageTest::TearDown() {
  WebConnectionCloseMessage();
  CloseAllWebConnections();
  g_DeferredActions.Clear();
  Set_browser_builder(nullptr);
  Set_monitor_control_mode(0);
  qx::ui::ResetMessageBoxes();
  WebTest::TearDown();
}

std::string PageTest::Page(const std::vector<std::pair<std::string, std::string>>& metas, const std::string& body) {
  std::string html = "<html><head><title>t</title>\n";
  // Names and contents go in unescaped, so a double quote inside a content would end the attribute
  // early.
  for (const auto& [name, content] : metas) html += "<meta http-equiv=\"" + name + "\" content=\"" + content + "\">\n";
  return html + "</head><body>" + body + "</body></html>";
}

void PageTest::Load(const std::string& html, const char16_t* url) {
  // The address comes first because setting the source performs startup contents, whose relative
  // addresses need it.
  page()->SetUrl(url);
  page()->SetSource(html.c_str(), static_cast<int>(html.size()));
}

std::vector<std::string> PageTest::Navigations() {
  std::vector<std::string> found;
  for (const std::string& call : browser_->calls) {
    // The prefix has nine characters, so the rest is the bare address.
    if (call.rfind("Navigate:", 0) == 0) found.push_back(call.substr(9));
  }
  browser_->calls.clear();
  return found;
}

std::vector<std::string> PageTest::Boxes() {
  std::vector<std::string> texts;
  for (const auto& box : qx::ui::TakeMessageBoxes()) {
    texts.push_back(qx::NarrowUtf8(box.caption) + ": " + qx::NarrowUtf8(box.text));
  }
  return texts;
}

}  // namespace qx::test

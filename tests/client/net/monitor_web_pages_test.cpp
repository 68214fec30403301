// The pages of WEB sessions that reach the session-monitor console: only
// those of a session it watches, and never more of one than its send queue
// may hold, so that a large page does not close a console that reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "client/net/monitor_notify.h"
#include "client/web/web_items.h"
#include "tests/client/net/monitor_console_fixture.h"

namespace {

using qx::test::MonitorConsoleTest;

WCHAR* Wide(const char16_t* text) {
  const size_t length = std::char_traits<char16_t>::length(text);
  WCHAR* copy = new WCHAR[length + 1];
  std::char_traits<char16_t>::copy(copy, text, length + 1);
  return copy;
}

// Stores a page of the session as the protocol handler's threads do when
// its body has come.
void Store_page(int session, const char16_t* url, const std::string& body) {
  std::thread handler([&] {
    BYTE* data = new BYTE[body.size() + 1];
    memcpy(data, body.data(), body.size());
    WCHAR* wideUrl = Wide(url);
    WCHAR* mime = Wide(u"text/html");
    if (!StoreWebItem(session, wideUrl, mime, data, DWORD(body.size()), 0)) {
      delete[] data;
      delete[] wideUrl;
      delete[] mime;
    }
  });
  handler.join();
}

class MonitorWebPagesTest : public MonitorConsoleTest {
 protected:
  void TearDown() override {
    Free_all_web_items();
    MonitorConsoleTest::TearDown();
  }
  // Watches session 0: request 45 (its screen) does.
  void Watch() {
    Send(kMonitorVtHpScreen, 0);
    ReceiveId(kMonitorVtHpScreen);
  }
  // Whether a page (message 152) reaches the console before the answer to
  // an echo it sends now; the console is served either way.
  bool PageBeforeEcho() {
    Send(kMonitorEcho, 0);
    for (int i = 0; i < 64; ++i) {
      DWORD id = 0;
      Receive(&id);
      if (id == kMonitorWebResource) return true;
      if (id == kMonitorEcho) return false;
      if (!id) break;
    }
    ADD_FAILURE() << "no echo: " << last_;
    return false;
  }
};

TEST_F(MonitorWebPagesTest, APageGoesOnlyToAConsoleThatWatchesItsSession) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  Store_page(0, u"http://host/before", "<p>before</p>");
  EXPECT_FALSE(PageBeforeEcho()) << "the console does not watch the session yet";
  Watch();
  Store_page(0, u"http://host/watched", "<p>watched</p>");
  EXPECT_EQ(ReceiveId(kMonitorWebResource), std::string("http://host/watched\0text/html\0<p>watched</p>", 44));
}

// A page larger than the send queue may hold (5 MB: past the limit, for
// longer than the grace while the main thread lays the page out; 15 MB:
// past the ceiling at once) is not sent, and the console that reads stays;
// a page that fits arrives whole. Asked for by name, a page too large is answered
// as one the device does not hold.
TEST_F(MonitorWebPagesTest, APageTooLargeForTheSendQueueLeavesTheConsoleConnected) {
  NEED_CONSOLE();
  ConnectAndLogIn();
  Watch();
  for (size_t size : {size_t(5) << 20, size_t(15) << 20}) {
    SCOPED_TRACE(size);
    Store_page(0, u"http://host/large", std::string(size, 'x'));
    qx::time::AdvanceManualClock(kMonitorSendQueueGraceMs + 1000);
    Monitor_poll(0);
    ASSERT_EQ(Monitor_client_ready(), 1) << "the console stays";
    EXPECT_FALSE(PageBeforeEcho());
  }
  const std::string body(1 << 19, 'y');
  Store_page(0, u"http://host/fits", body);
  EXPECT_EQ(ReceiveId(kMonitorWebResource), std::string("http://host/fits\0text/html\0", 27) + body);

  Send(kMonitorWebResource, 0, std::string("http://host/large\0", 18));
  EXPECT_EQ(ReceiveId(kMonitorWebResource), std::string("http://host/large\0text/plain\0 ", 30));
  EXPECT_EQ(Monitor_client_ready(), 1);
}

}  // namespace

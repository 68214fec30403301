/*
 * Checks the store of web items: what is kept for each session, when it expires, when the monitor
 * is sent a page, and how session cookies are cut down and listed. The tests put bytes in through
 * Store and read them back through Data, or hold an item from FindWebItem until ReleaseWebItem.
 * The store outlives a single test, so TearDown empties it. Old items are dropped while another is
 * being stored, so the expiry tests first advance the manual clock and then store something.
 */
#include "client/web/web_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "client/net/monitor_notify.h"
#include "platform/core/codepage.h"
#include "platform/time/time.h"

namespace {

// Copies the text with its terminator into a new[] buffer, because StoreWebItem keeps the buffers
// it accepts.
WCHAR* Wide(const char16_t* text) {
  WCHAR* copy = new WCHAR[std::char_traits<char16_t>::length(text) + 1];
  std::char_traits<char16_t>::copy(copy, text, std::char_traits<char16_t>::length(text) + 1);
  return copy;
}

class WebItemsTest : public ::testing::Test {
 protected:
  // Time stands still unless a test advances it, which makes ages exact to the millisecond.
  void SetUp() override {
    qx::time::UseManualClock(1700000000000LL, 1000);
    Set_monitor_client_ready(0);
  }
  void TearDown() override {
    Free_all_web_items();
    ClearSessionCookies();
    Set_monitor_client_ready(0);
    qx::time::UseRealClock();
  }
  // Stores `size` bytes of `fill`; the store's answer.
  static int Store(int session, const char16_t* url, const std::string& bytes, int onlyIfChanged = 1,
                   const char16_t* mime = u"text/html") {
    BYTE* data = new BYTE[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    WCHAR* wideUrl = Wide(url);
    WCHAR* wideMime = mime ? Wide(mime) : nullptr;
    const int stored = StoreWebItem(session, wideUrl, wideMime, data, DWORD(bytes.size()), onlyIfChanged);
    // The store owns all three buffers once it accepts them; on a zero answer they are still the
    // caller's to free.
    if (!stored) {
      delete[] data;
      delete[] wideUrl;
      delete[] wideMime;
    }
    return stored;
  }
  // Reads through GetWebItemData, which hands out a copy to be freed with delete[]. Reading also
  // renews the item's time, so a call in the middle of an expiry test changes what expires later.
  static std::string Data(int session, const char16_t* url) {
    BYTE* data = nullptr;
    DWORD length = 0;
    if (!GetWebItemData(session, url, &data, &length)) return "(none)";
    std::string text(reinterpret_cast<char*>(data), length);
    delete[] data;
    return text;
  }
};

TEST_F(WebItemsTest, SameBytesStayOneItemOtherBytesMakeANewOne) {
  Set_monitor_client_ready(1);
  ASSERT_TRUE(Store(0, u"http://h/a", "one"));
  EXPECT_EQ(Monitor_web_contents_sent(), 1);
  ASSERT_TRUE(Store(0, u"http://h/b", "bee"));
  // The page is compared with the newest copy of its own address, not with the newest item of all,
  // which is /b by now.
  ASSERT_TRUE(Store(0, u"http://h/a", "one"));
  EXPECT_EQ(Count_web_items(0), 2);
  EXPECT_EQ(Monitor_web_contents_sent(), 2) << "the unchanged page is not sent again";
  // Changed bytes add an item beside the old copy: "one", "bee" and "two" make three.
  ASSERT_TRUE(Store(0, u"http://h/a", "two"));
  EXPECT_EQ(Count_web_items(0), 3);
  EXPECT_EQ(Data(0, u"http://h/a"), "two");
  ASSERT_TRUE(Store(0, u"http://h/a", "three", 0));
  EXPECT_EQ(Count_web_items(0), 3) << "without only-if-changed the newest copy is replaced";
  EXPECT_EQ(Data(0, u"http://h/a"), "three");
  EXPECT_EQ(Data(1, u"http://h/a"), "(none)") << "items belong to their session";
}

TEST_F(WebItemsTest, FragmentsAreCutAndMatched) {
  ASSERT_TRUE(Store(2, u"http://h/page#top", "p"));
  EXPECT_EQ(Data(2, u"http://h/page"), "p");
  EXPECT_EQ(Data(2, u"http://h/page#other"), "p");
  // Only the part from # on is ignored. The rest must match in full, so neither a shorter nor a
  // longer address finds the page.
  EXPECT_EQ(Data(2, u"http://h/pag"), "(none)");
  EXPECT_EQ(Data(2, u"http://h/page2"), "(none)");
}

TEST_F(WebItemsTest, ExpiryByAgeSizeAndHolds) {
  // One byte over the size up to which old items are kept for a monitor client, so this item goes
  // where the small one stays.
  const std::string large(kWebItemMonitorKeepSize + 1, 'L');
  ASSERT_TRUE(Store(0, u"http://h/large", large));
  ASSERT_TRUE(Store(0, u"http://h/held", "h"));
  ASSERT_TRUE(Store(0, u"http://h/small", "s"));
  WebItem* held = FindWebItem(0, u"http://h/held");
  ASSERT_NE(held, nullptr);
  qx::time::AdvanceManualClock(kWebItemKeepTime);
  ASSERT_TRUE(Store(0, u"http://h/new", "n"));
  EXPECT_EQ(Count_web_items(0), 4) << "120000 ms old is still kept";
  // The first three items are now 120001 ms old, one past the limit, and the next store may drop
  // them.
  qx::time::AdvanceManualClock(1);
  Set_monitor_client_ready(1);
  ASSERT_TRUE(Store(0, u"http://h/new2", "n"));
  EXPECT_EQ(Data(0, u"http://h/large"), "(none)") << "too large to keep for the monitor";
  EXPECT_EQ(Data(0, u"http://h/small"), "s") << "small pages stay while a monitor client is ready";
  Set_monitor_client_ready(0);
  // The read of /small above renewed its time, so the clock has to pass the whole keep time again
  // before it can expire.
  qx::time::AdvanceManualClock(kWebItemKeepTime + 1);
  ASSERT_TRUE(Store(0, u"http://h/new3", "n"));
  EXPECT_EQ(Data(0, u"http://h/small"), "(none)") << "without a monitor or the network log";
  EXPECT_EQ(Data(0, u"http://h/held"), "h") << "a held item never expires";
  ReleaseWebItem(held);
}

// Pages left keep at most kWebItemKeepBytes, the newest first, whatever
// their age: a large page's body goes as the next page is stored, where it
// stayed at least 120 s. Each session's newest item and newest page (shown,
// with its pictures after it) and held items stay whatever their size.
TEST_F(WebItemsTest, PagesLeftKeepABoundedNumberOfBytes) {
  // One such page fits within the bound and two do not, as twice half the bound plus one is more
  // than the bound.
  const std::string large(kWebItemKeepBytes / 2 + 1, 'L');
  ASSERT_TRUE(Store(0, u"http://h/older", large));
  ASSERT_TRUE(Store(0, u"http://h/held", large));
  WebItem* held = FindWebItem(0, u"http://h/held");
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(Store(0, u"http://h/old", large));
  ASSERT_TRUE(Store(0, u"http://h/shown", large));
  // Not a page by its type, so /shown remains the session's newest page although the picture is
  // now the newest item.
  ASSERT_TRUE(Store(0, u"http://h/picture.png", large, 1, u"image/png"));
  ASSERT_TRUE(Store(1, u"http://h/other", large));
  EXPECT_EQ(Data(0, u"http://h/shown").size(), large.size()) << "the page shown, before its picture";
  EXPECT_EQ(Data(0, u"http://h/picture.png").size(), large.size()) << "the newest item";
  EXPECT_EQ(Data(1, u"http://h/other").size(), large.size()) << "another session's page";
  EXPECT_EQ(Data(0, u"http://h/held").size(), large.size()) << "a held item";
  EXPECT_EQ(Data(0, u"http://h/old").size(), large.size()) << "the newest page left fits";
  EXPECT_EQ(Data(0, u"http://h/older"), "(none)") << "the next would pass the bound";
  // A new page takes over as newest page and newest item, so /shown and the picture now count
  // against the bound. The picture is the newer and takes the room, which leaves none for /old.
  ASSERT_TRUE(Store(0, u"http://h/small", "s"));
  EXPECT_EQ(Data(0, u"http://h/old"), "(none)");
  EXPECT_EQ(Data(0, u"http://h/picture.png").size(), large.size()) << "still within the bound";
  ReleaseWebItem(held);
}

TEST_F(WebItemsTest, ReadingRenewsTheStoredTime) {
  ASSERT_TRUE(Store(0, u"http://h/read", "r"));
  qx::time::AdvanceManualClock(100000);
  EXPECT_EQ(Data(0, u"http://h/read"), "r");
  // The item was stored 200000 ms ago, past the limit of 120000, but read only 100000 ms ago, so
  // the store below keeps it.
  qx::time::AdvanceManualClock(100000);
  ASSERT_TRUE(Store(0, u"http://h/other", "o"));
  EXPECT_EQ(Data(0, u"http://h/read"), "r");
}

TEST_F(WebItemsTest, MonitorMarks) {
  Set_monitor_client_ready(1);
  ASSERT_TRUE(Store(1, u"http://h/m", "m"));
  WebItem* item = FindWebItem(1, u"http://h/m");
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(SendWebItemToMonitor(item)) << "sent when stored";
  // With the marks cleared, an item already sent can be sent once more, as for a monitor client
  // that has yet to see it.
  ClearWebItemMonitorMarks(1);
  EXPECT_TRUE(SendWebItemToMonitor(item));
  EXPECT_EQ(Monitor_web_contents_sent(), 2);
  ReleaseWebItem(item);
  Set_monitor_client_ready(0);
  EXPECT_FALSE(SendWebItemToMonitor(item));
}

TEST_F(WebItemsTest, DeletingASessionFreesHeldItemsToo) {
  ASSERT_TRUE(Store(3, u"http://h/x", "x"));
  // The same address in another session shows that the deletion goes by session.
  ASSERT_TRUE(Store(2, u"http://h/x", "y"));
  WebItem* held = FindWebItem(3, u"http://h/x");
  ASSERT_NE(held, nullptr);
  DeleteSessionWebItems(3);
  EXPECT_EQ(Count_web_items(3), 0);
  EXPECT_EQ(Count_web_items(2), 1);
  ReleaseWebItem(held);  // the late release of a freed item touches nothing
  EXPECT_EQ(Count_web_items(2), 1);
}

TEST_F(WebItemsTest, WithoutAMimeTypeTheDataDecides) {
  // The type is empty rather than null; the stored item gets one worked out from its bytes.
  ASSERT_TRUE(Store(0, u"http://h/s", "<html><body>x</body></html>", 1, u""));
  WebItem* item = FindWebItem(0, u"http://h/s");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->mimeType, nullptr);
  EXPECT_EQ(std::u16string(item->mimeType), u"text/html");
  ReleaseWebItem(item);
}

// Only an item of a page's type (HTML, XHTML, or none stated) is a page
// whose bytes the hosts read for the page's commands.
TEST_F(WebItemsTest, AnItemSaysWhetherItIsAPage) {
  // A type counts without regard to case and up to its parameters, but must match whole:
  // text/htmlx is no page although it begins like one.
  struct Case {
    const char16_t* mime;
    int page;
  } cases[] = {{u"text/html", 1},        {u"Text/HTML; charset=utf-8", 1}, {u"application/xhtml+xml", 1},
               {nullptr, 1},             {u"", 1},                         {u"text/plain", 0},
               {u"text/xml", 0},         {u"application/octet-stream", 0}, {u"text/htmlx", 0}};
  for (const Case& c : cases) {
    // Each type gets its own address, so the cases do not replace or find one another's items.
    const std::u16string url = u"http://h/" + std::u16string(c.mime ? c.mime : u"none");
    ASSERT_TRUE(Store(0, url.c_str(), "<meta http-equiv=OnLoaded content=x.htm>", 1, c.mime));
    BYTE* data = nullptr;
    DWORD length = 0;
    // Starts at a value that is no valid answer, so a flag left unwritten fails the test.
    int page = -1;
    ASSERT_TRUE(GetWebItemData(0, url.c_str(), &data, &length, &page));
    delete[] data;
    EXPECT_EQ(page, c.page) << qx::NarrowUtf8(url);
    EXPECT_EQ(Is_page_type(c.mime), c.page) << qx::NarrowUtf8(url);
  }
}

// One thread replaces the page while the other reads it. Each version is 5000 times a single
// letter, so bytes from two versions would show as a second letter, and a moment without the page
// would show as the wrong length, "(none)" being 6 characters.
TEST_F(WebItemsTest, TheDataCopyOutlivesAConcurrentStore) {
  ASSERT_TRUE(Store(0, u"http://h/c", std::string(5000, 'a')));
  std::thread writer([] {
    for (int i = 0; i < 200; ++i) Store(0, u"http://h/c", std::string(5000, char('b' + i % 20)), 0);
  });
  for (int i = 0; i < 200; ++i) {
    const std::string data = Data(0, u"http://h/c");
    ASSERT_EQ(data.size(), 5000u);
    ASSERT_EQ(data.find_first_not_of(data[0]), std::string::npos) << "one whole page, never a mix";
  }
  writer.join();
}

// One cookie header, the host it came from and the text expected in the list.
struct CookieCase {
  const char16_t* header;
  const char16_t* host;
  const char16_t* stored;  // null: not kept
};

TEST_F(WebItemsTest, SessionCookies) {
  // The value is blanked, the text ends at a line break, trailing blanks and semicolons go, and
  // the host is added when no domain is given. Any Expires attribute drops the cookie, even with a
  // blank before the equals sign, but ExpiresSoon is a different name and stays.
  const CookieCase cases[] = {
      {u"name=abc; path=/", u"h", u"name=; path=/; Domain=h"},
      {u"sid=1; Path=/app; domain=.shop.test ;  ", u"www.shop.test", u"sid=; Path=/app; domain=.shop.test"},
      {u"flag\r\nnext: x", u"h", u"flag; Domain=h"},
      {u"keep=1; expires=Fri, 01 Jan 2100 00:00:00 GMT", u"h", nullptr},
      {u"keep=1;Expires =soon", u"h", nullptr},
      {u"a=1; ExpiresSoon=1", u"h", u"a=; ExpiresSoon=1; Domain=h"},
      {u"NAME=other; PATH=/", u"H", nullptr},  // the same text as the first without case
  };
  for (const CookieCase& c : cases) SaveSessionCookie(c.header, c.host);
  std::u16string text;
  // Four of the seven are kept: two have an expiry, and the last equals the first once its value
  // is gone. That repeat does not move to the front either, as index 0 shows below.
  int count = 0;
  while (GetSessionCookie(count, &text)) ++count;
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(GetSessionCookie(0, &text));
  EXPECT_EQ(text, u"a=; ExpiresSoon=1; Domain=h") << "newest first";
  for (const CookieCase& c : cases) {
    // Cookies that are not kept have no expected text to compare.
    if (!c.stored) continue;
    WCHAR* stored = AddCookieDomain(c.header, c.host);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::u16string(stored), std::u16string(c.stored));
    delete[] stored;
  }
  EXPECT_FALSE(GetSessionCookie(-1, &text));
  ClearSessionCookies();
  EXPECT_FALSE(GetSessionCookie(0, &text));
}

}  // namespace

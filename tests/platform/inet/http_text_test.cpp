// Response header blocks, request header lines, HTTP dates and Set-Cookie.
#include <gtest/gtest.h>

#include "platform/inet/http_text.h"

namespace {

using namespace qx::inet;

// The input mixes line ends and holds a folded field, two fields of one name, a line without a
// colon and text after the blank line.
TEST(ResponseHead, KeepsTheBlockAndSplitsTheFields) {
  ResponseHead head;
  // The status line ends in a bare LF here, yet raw below shows CR LF after it, so the parser
  // rewrites line ends. The word "body" lies after the blank line and must not reach raw.
  ASSERT_TRUE(ParseResponseHead("HTTP/1.0 404 Not Found\nServer: x\r\nX-Folded: one\r\n  two\r\nSet-Cookie: a=1\r\n"
                                "Set-Cookie: b=2\r\nnot a field\r\n\r\nbody",
                                head));
  EXPECT_EQ(head.version, "HTTP/1.0");
  EXPECT_EQ(head.status, 404);
  EXPECT_EQ(head.reason, "Not Found");
  EXPECT_EQ(head.raw,
            "HTTP/1.0 404 Not Found\r\nServer: x\r\nX-Folded: one\r\n  two\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
            "not a field\r\n\r\n");
  // The fold stays two lines in raw but is joined by one space in the field value. The name is
  // looked up without regard to case.
  EXPECT_EQ(FieldValue(head.fields, "x-folded").value_or(""), "one two");
  auto cookies = FieldValues(head.fields, "SET-COOKIE");
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[1], "b=2");
  // Refused in turn: no text, no status, a status of four digits, one that is not a number, and a
  // request line.
  for (const char* bad : {"", "HTTP/1.1\r\n\r\n", "HTTP/1.1 2000 OK\r\n\r\n", "HTTP/1.1 ab OK\r\n", "GET / HTTP/1.1\r\n"})
    EXPECT_FALSE(ParseResponseHead(bad, head)) << bad;
  // A status line may end right after the number. The same head held "Not Found" earlier, so the
  // empty reason also shows that nothing is left over from that parse.
  ASSERT_TRUE(ParseResponseHead("HTTP/1.1 204\r\n\r\n", head));
  EXPECT_EQ(head.reason, "");
}

TEST(HeaderLines, AcceptsNameColonValueLinesOnly) {
  HeaderList lines;
  // The blank line in the middle is skipped instead of ending the list, and a name with nothing
  // after its colon is kept with an empty value, which makes three entries.
  ASSERT_TRUE(ParseHeaderLines("Accept-Encoding: gzip, deflate\r\nUA-Language: JavaScript\r\n\r\nX-Empty:\n", lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"Accept-Encoding", "gzip, deflate"}));
  EXPECT_EQ(lines[2].second, "");
  for (const char* bad : {"no colon", ": no name", "Bad Name: x", "\x01X: y"}) {
    HeaderList none;
    EXPECT_FALSE(ParseHeaderLines(bad, none)) << bad;
  }
}

TEST(HttpDate, ReadsTheThreeFormsAndRefusesTheRest) {
  const int64_t kNov6 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  for (const char* text :
       {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"})
    EXPECT_EQ(ParseHttpDate(text).value_or(-1), kNov6) << text;
  // 4102444800 is above 2147483647, so this fails if the seconds pass through a signed 32-bit
  // number.
  EXPECT_EQ(ParseHttpDate("Fri, 01 Jan 2100 00:00:00 GMT").value_or(-1), 4102444800);
  // Each text breaks one thing: a day or hour out of range, a missing time, an unknown month, or a
  // run of numbers with no month name.
  for (const char* bad : {"", "yesterday", "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994", "06 Nov 1994 25:00:00",
                          "Sun, 06 Foo 1994 08:49:37 GMT", "0 0 0 0 0 0 0 0 0 0 0 0 0 0"})
    EXPECT_FALSE(ParseHttpDate(bad).has_value()) << bad;
  EXPECT_EQ(FormatHttpDate(kNov6), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FileTimeToUnix(UnixToFileTime(kNov6)), kNov6);
}

TEST(SetCookieText, ReadsNameValueAndAttributes) {
  // A fixed clock makes relative lifetimes exact: Max-Age=60 must give 1000060.
  const int64_t now = 1000000;
  // A null domain or path means that the attribute must be absent. Max-Age wins over Expires, a
  // path without a leading slash is dropped, an unreadable date leaves a session cookie, and a
  // line break ends the text. Deleted cookies expire at 1, a time long past.
  const struct {
    const char* text;
    bool ok;
    const char* name;
    const char* value;
    const char* domain;
    const char* path;
    int64_t expires;  // -1: a session cookie
    bool secure, httpOnly;
  } cases[] = {
      {"id=42", true, "id", "42", nullptr, nullptr, -1, false, false},
      {" id = a b ; Path=/x; Domain=.Example.COM; Secure; HttpOnly", true, "id", "a b", "example.com", "/x", -1, true,
       true},
      {"s=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true, "s", "1", nullptr, nullptr, 784111777, false, false},
      {"m=1; Max-Age=60; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true, "m", "1", nullptr, nullptr, now + 60, false,
       false},
      {"gone=; Max-Age=0", true, "gone", "", nullptr, nullptr, 1, false, false},
      // The epoch itself, as scripts delete a cookie: expired, not a session cookie.
      {"old=x; expires=Thu, 01 Jan 1970 00:00:00 GMT", true, "old", "x", nullptr, nullptr, 1, false, false},
      {"p=1; Path=relative", true, "p", "1", nullptr, nullptr, -1, false, false},
      {"e=1; Expires=garbage", true, "e", "1", nullptr, nullptr, -1, false, false},
      {"line=1\r\nSet-Cookie: other=2", true, "line", "1", nullptr, nullptr, -1, false, false},
      {"novalue", false, "", "", nullptr, nullptr, -1, false, false},
      {"=v", false, "", "", nullptr, nullptr, -1, false, false},
      {"", false, "", "", nullptr, nullptr, -1, false, false},
  };
  for (const auto& c : cases) {
    SetCookie cookie;
    ASSERT_EQ(ParseSetCookie(c.text, now, cookie), c.ok) << c.text;
    // A refused text has no cookie to compare, so the remaining columns of its row are unused.
    if (!c.ok) continue;
    EXPECT_EQ(cookie.name, c.name) << c.text;
    EXPECT_EQ(cookie.value, c.value) << c.text;
    EXPECT_EQ(cookie.domain.value_or("<none>"), c.domain ? c.domain : "<none>") << c.text;
    EXPECT_EQ(cookie.path.value_or("<none>"), c.path ? c.path : "<none>") << c.text;
    EXPECT_EQ(cookie.expires.value_or(-1), c.expires) << c.text;
    EXPECT_EQ(cookie.secure, c.secure) << c.text;
    EXPECT_EQ(cookie.httpOnly, c.httpOnly) << c.text;
  }
}

TEST(CookieMatching, FollowsTheDomainAndPathRules) {
  // The query is cut first, then everything from the last slash on. Where that slash is also the
  // first one, the result is "/" and not an empty path.
  EXPECT_EQ(DefaultCookiePath("/a/b/page.html?q"), "/a/b");
  EXPECT_EQ(DefaultCookiePath("/page.html"), "/");
  EXPECT_EQ(DefaultCookiePath("relative"), "/");
  EXPECT_TRUE(DomainMatches("www.example.com", "example.com"));
  EXPECT_TRUE(DomainMatches("EXAMPLE.com", "example.com"));
  // A bare suffix is not enough: the character before it must be a dot.
  EXPECT_FALSE(DomainMatches("badexample.com", "example.com"));
  EXPECT_FALSE(DomainMatches("1.2.3.4", "2.3.4"));
  EXPECT_TRUE(PathMatches("/a/b", "/a"));
  EXPECT_TRUE(PathMatches("/a/", "/a/"));
  // A prefix counts only where it ends at a slash, so "/a" covers "/a/b" but not "/ab".
  EXPECT_FALSE(PathMatches("/ab", "/a"));
  EXPECT_TRUE(PathMatches("", "/"));
}

}  // namespace

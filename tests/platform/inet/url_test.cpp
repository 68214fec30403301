// InternetCrackUrl and InternetCombineUrl.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"

namespace {

// Serves both as the result of a crack and as the expected value in the table of cases.
struct Cracked {
  std::u16string scheme, host, user, password, path, extra;
  INTERNET_SCHEME number;
  INTERNET_PORT port;
};

// Cracks into buffers of the given size (characters).
bool Crack(const std::u16string& url, Cracked& out, DWORD flags = 0, DWORD size = 256) {
  // The arrays hold 256 characters, so a size above 256 would promise the call more room than
  // there is.
  WCHAR scheme[256], host[256], user[256], password[256], path[256], extra[256];
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  c.lpszScheme = scheme;
  // Each length field goes in as the buffer's capacity and comes back as the length of the
  // component.
  c.dwSchemeLength = size;
  c.lpszHostName = host;
  c.dwHostNameLength = size;
  c.lpszUserName = user;
  c.dwUserNameLength = size;
  c.lpszPassword = password;
  c.dwPasswordLength = size;
  c.lpszUrlPath = path;
  c.dwUrlPathLength = size;
  c.lpszExtraInfo = extra;
  c.dwExtraInfoLength = size;
  // The 0 means the URL runs to its terminator. On failure the result is left untouched.
  if (!InternetCrackUrlW(url.c_str(), 0, flags, &c)) return false;
  // The strings are built from the buffers up to their terminators, so a missing component must
  // still come back as an empty, terminated string.
  out = {scheme, host, user, password, path, extra, c.nScheme, c.nPort};
  return true;
}

TEST(CrackUrl, SplitsEveryPartIntoTheCallersBuffers) {
  const struct {
    const char16_t* url;
    Cracked want;
  } cases[] = {
      {u"http://ada:pw@example.com:8080/dir/page.htm?a=1#top",
       {u"http", u"example.com", u"ada", u"pw", u"/dir/page.htm", u"?a=1#top", INTERNET_SCHEME_HTTP, 8080}},
      {u"https://example.com", {u"https", u"example.com", u"", u"", u"", u"", INTERNET_SCHEME_HTTPS, 443}},
      {u"HTTP://Example.COM/", {u"HTTP", u"Example.COM", u"", u"", u"/", u"", INTERNET_SCHEME_HTTP, 80}},
      {u"http://10.0.0.9:/x#frag", {u"http", u"10.0.0.9", u"", u"", u"/x", u"#frag", INTERNET_SCHEME_HTTP, 80}},
      {u"http://[::1]:81/v6", {u"http", u"[::1]", u"", u"", u"/v6", u"", INTERNET_SCHEME_HTTP, 81}},
      {u"ftp://files.example/pub", {u"ftp", u"files.example", u"", u"", u"/pub", u"", INTERNET_SCHEME_FTP, 21}},
      {u"javascript:alert(1)", {u"javascript", u"", u"", u"", u"alert(1)", u"", INTERNET_SCHEME_JAVASCRIPT, 0}},
      {u"qxs:RunScript?x", {u"qxs", u"", u"", u"", u"RunScript", u"?x", INTERNET_SCHEME_UNKNOWN, 0}},
      {u"http://h/a?b/c#d?e", {u"http", u"h", u"", u"", u"/a", u"?b/c#d?e", INTERNET_SCHEME_HTTP, 80}},
  };
  for (const auto& c : cases) {
    Cracked got{};
    // The number shown on failure is the URL's length in characters, not the URL itself.
    ASSERT_TRUE(Crack(c.url, got)) << std::string(c.url, c.url + std::char_traits<char16_t>::length(c.url)).size();
    EXPECT_EQ(got.scheme, c.want.scheme);
    EXPECT_EQ(got.host, c.want.host);
    EXPECT_EQ(got.user, c.want.user);
    EXPECT_EQ(got.password, c.want.password);
    EXPECT_EQ(got.path, c.want.path);
    EXPECT_EQ(got.extra, c.want.extra);
    EXPECT_EQ(got.number, c.want.number);
    EXPECT_EQ(got.port, c.want.port);
  }
}

TEST(CrackUrl, PointsIntoTheUrlWhenNoBufferIsGiven) {
  const WCHAR* url = u"http://example.com:81/a/b?q";
  URL_COMPONENTSW c{};
  c.dwStructSize = QX_URL_COMPONENTS_DEVICE_SIZE;  // what the device's callers pass
  // A null pointer with a nonzero length asks for a pointer into the URL; 1 is merely nonzero and
  // not a capacity.
  c.dwHostNameLength = 1;
  c.dwUrlPathLength = 1;
  c.dwUserNameLength = 1;
  ASSERT_TRUE(InternetCrackUrlW(url, 0, 0, &c));
  EXPECT_EQ(c.lpszHostName, url + 7);
  EXPECT_EQ(c.dwHostNameLength, 11u);
  // Nothing terminates a component inside the URL, so its length has to be used. The path ends
  // before "?q" although the extra info was not asked for.
  EXPECT_EQ(std::u16string(c.lpszUrlPath, c.dwUrlPathLength), u"/a/b");
  EXPECT_EQ(c.lpszUserName, nullptr);  // absent
  EXPECT_EQ(c.dwUserNameLength, 0u);
  EXPECT_EQ(c.lpszScheme, nullptr);  // not asked for
  // Only the first urlLength characters count.
  c = URL_COMPONENTSW{};
  c.dwStructSize = sizeof c;
  c.dwHostNameLength = 1;
  c.dwUrlPathLength = 1;
  ASSERT_TRUE(InternetCrackUrlW(url, 18, 0, &c));
  EXPECT_EQ(std::u16string(c.lpszHostName, c.dwHostNameLength), u"example.com");
  EXPECT_EQ(c.dwUrlPathLength, 0u);
}

// Covers both kinds of refusal: URLs that cannot be split, and callers whose buffer or structure
// size does not fit. 65536 is one above the largest 16-bit port, and "8o" has a letter among the
// digits.
TEST(CrackUrl, RefusesWhatItCannotSplitAndNeverOverrunsABuffer) {
  Cracked got;
  const struct {
    const char16_t* url;
    DWORD error;
  } bad[] = {{u"no scheme here", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
             {u"://x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
             {u"http://h:65536/", ERROR_INTERNET_INVALID_URL},
             {u"http://h:8o/", ERROR_INTERNET_INVALID_URL}};
  for (const auto& b : bad) {
    EXPECT_FALSE(Crack(b.url, got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(b.error));
  }
  // A component one character too long for its buffer: the size needed comes back.
  WCHAR host[4] = {u'#', u'#', u'#', u'#'};
  WCHAR guard = u'!';
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host;
  // "abc" needs 4 characters with its terminator, so a capacity of 3 is one short. host[3] lies
  // just past that capacity and must keep its '#'.
  c.dwHostNameLength = 3;
  EXPECT_FALSE(InternetCrackUrlW(u"http://abc/", 0, 0, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The size returned on failure includes the terminator, unlike the length returned on success.
  EXPECT_EQ(c.dwHostNameLength, 4u);
  EXPECT_EQ(host[3], u'#');
  EXPECT_EQ(guard, u'!');
  // The length field now holds 4, enough for "abc", so only the wrong structure size can cause
  // this refusal.
  c.dwStructSize = 12;
  EXPECT_FALSE(InternetCrackUrlW(u"http://abc/", 0, 0, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CrackUrl, DecodesEscapesOnlyIntoBuffers) {
  Cracked got;
  // The URL is split before it is decoded: the %40 in the user name turns into '@' without moving
  // the start of the host. The two escaped bytes C3 A9 are read as UTF-8 and give one character.
  ASSERT_TRUE(Crack(u"http://a%40b:p%3A@h/caf%C3%A9%20x?q=%41", got, ICU_DECODE));
  EXPECT_EQ(got.user, u"a@b");
  EXPECT_EQ(got.password, u"p:");
  EXPECT_EQ(got.path, u"/caf\u00e9 x");
  EXPECT_EQ(got.extra, u"?q=A");
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  // This asks for a pointer into the caller's URL, where decoded text cannot be written, so the
  // call is refused.
  c.dwUrlPathLength = 1;
  EXPECT_FALSE(InternetCrackUrlW(u"http://h/%41", 0, ICU_DECODE, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A failure comes back as "<fail>", which equals none of the expected results. Encoding is off by
// default, so cases that leave the flags alone test resolution only.
std::u16string Combine(const std::u16string& base, const std::u16string& relative, DWORD flags = ICU_NO_ENCODE) {
  WCHAR buffer[512];
  // Goes in as the capacity with room for the terminator and comes back without counting it, as
  // the check below confirms.
  DWORD length = 512;
  if (!InternetCombineUrlW(base.c_str(), relative.c_str(), buffer, &length, flags)) return u"<fail>";
  EXPECT_EQ(length, std::char_traits<char16_t>::length(buffer));
  return buffer;
}

// RFC 3986, section 5.4: the normal and the abnormal examples.
TEST(CombineUrl, ResolvesTheRfcExamples) {
  // Merging drops the last segment "d;p", so "g" gives /b/c/g, while "?y" keeps that segment and
  // "#s" keeps the query too. Surplus ".." segments stop at the root, and dots after '?' or '#'
  // are left alone.
  const std::u16string base = u"http://a/b/c/d;p?q";
  const struct {
    const char16_t* relative;
    const char16_t* want;
  } cases[] = {
      {u"g:h", u"g:h"}, {u"g", u"http://a/b/c/g"}, {u"./g", u"http://a/b/c/g"}, {u"g/", u"http://a/b/c/g/"},
      {u"/g", u"http://a/g"}, {u"//g", u"http://g"}, {u"?y", u"http://a/b/c/d;p?y"}, {u"g?y", u"http://a/b/c/g?y"},
      {u"#s", u"http://a/b/c/d;p?q#s"}, {u"g#s", u"http://a/b/c/g#s"}, {u"g?y#s", u"http://a/b/c/g?y#s"},
      {u";x", u"http://a/b/c/;x"}, {u"g;x", u"http://a/b/c/g;x"}, {u"g;x?y#s", u"http://a/b/c/g;x?y#s"},
      {u"", u"http://a/b/c/d;p?q"}, {u".", u"http://a/b/c/"}, {u"./", u"http://a/b/c/"}, {u"..", u"http://a/b/"},
      {u"../", u"http://a/b/"}, {u"../g", u"http://a/b/g"}, {u"../..", u"http://a/"}, {u"../../", u"http://a/"},
      {u"../../g", u"http://a/g"},
      // abnormal
      {u"../../../g", u"http://a/g"}, {u"../../../../g", u"http://a/g"}, {u"/./g", u"http://a/g"},
      {u"/../g", u"http://a/g"}, {u"g.", u"http://a/b/c/g."}, {u".g", u"http://a/b/c/.g"}, {u"g..", u"http://a/b/c/g.."},
      {u"..g", u"http://a/b/c/..g"}, {u"./../g", u"http://a/b/g"}, {u"./g/.", u"http://a/b/c/g/"},
      {u"g/./h", u"http://a/b/c/g/h"}, {u"g/../h", u"http://a/b/c/h"}, {u"g;x=1/./y", u"http://a/b/c/g;x=1/y"},
      {u"g;x=1/../y", u"http://a/b/c/y"}, {u"g?y/./x", u"http://a/b/c/g?y/./x"}, {u"g?y/../x", u"http://a/b/c/g?y/../x"},
      {u"g#s/./x", u"http://a/b/c/g#s/./x"}, {u"g#s/../x", u"http://a/b/c/g#s/../x"}, {u"http:g", u"http:g"},
  };
  for (const auto& c : cases) EXPECT_EQ(Combine(base, c.relative), c.want) << Combine(base, c.relative).size();
}

TEST(CombineUrl, EncodesByItsFlagsAndReportsTheSizeItNeeds) {
  // With no flags, a space in the path becomes %20.
  EXPECT_EQ(Combine(u"http://h/dir/page.html", u"next page.html", 0), u"http://h/dir/next%20page.html");
  // The bar stays, as only spaces are encoded here.
  EXPECT_EQ(Combine(u"http://h/", u"a b|c", ICU_ENCODE_SPACES_ONLY), u"http://h/a%20b|c");
  // Encoding stops at the '?': the bar before it becomes %7C and the space after it stays.
  EXPECT_EQ(Combine(u"http://h/", u"a|b?q=x y", ICU_BROWSER_MODE), u"http://h/a%7Cb?q=x y");
  EXPECT_EQ(Combine(u"http://h/", u"caf\u00e9", 0), u"http://h/caf%C3%A9");
  // ICU_NO_META keeps the ".." segment, so the relative part is simply joined on after "/a/".
  EXPECT_EQ(Combine(u"http://h/a/b", u"../c", ICU_NO_META | ICU_NO_ENCODE), u"http://h/a/../c");
  // ICU_NO_ENCODE keeps the decoded trailing space from being encoded again.
  EXPECT_EQ(Combine(u"http://h/", u"%41%20", ICU_DECODE | ICU_NO_ENCODE), u"http://h/A ");
  WCHAR small[8];
  DWORD length = 8;
  EXPECT_FALSE(InternetCombineUrlW(u"http://h/", u"abcdef", small, &length, ICU_NO_ENCODE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // 9 characters of base, 6 of relative part and 1 terminator.
  EXPECT_EQ(length, 16u);  // "http://h/abcdef" and its terminator
  // The failed call overwrote the length, so the capacity is set again. This base has no scheme
  // and cannot be resolved against.
  length = 8;
  EXPECT_FALSE(InternetCombineUrlW(u"relative/only", u"x", small, &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
}

}  // namespace

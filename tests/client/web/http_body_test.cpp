// The request worker's pure parts: header values, the P3P policy
// reference, inflation under its limit, the error table and page, the
// request flags and the keys of the shared handles.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "client/web/http_body.h"
#include "client/web/http_errors.h"
#include "client/web/http_handler.h"
#include "client/web/request_worker.h"
#include "platform/core/codepage.h"
#include "tests/support/device_test.h"

namespace {

// Most of these tests run one pure function over a table of rows and name the row that failed
// through SCOPED_TRACE. The inflation tests first make their input with Pack, so each form goes
// through real zlib streams. The key tests compare 20-byte digests and never look inside one.
// SharedHandleTest is the exception: its session handles and accepted hosts are shared state that
// outlives a call, so it starts the HTTP handler's services before each test and shuts them down
// after it.
struct HeaderCase {
  const char16_t* name;
  DWORD size;
  int found;
  const char16_t* value;
};

TEST(HttpBodyTest, HeaderValuesComeFromTheFirstLineOfTheName) {
  // The block mixes a tab and a space before a value, a lower-case name, an empty value, a name
  // that shares a prefix with Content-Type, and a name given twice.
  const char16_t* block =
      u"HTTP/1.1 200 OK\r\nContent-Type:\t text/html\r\ncontent-length: 12\r\nX-Empty:\r\nContent-Typo: no\r\n"
      u"Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n";
  // The size counts the terminator: with room for 2, "12" is cut to "1" and still counts as found.
  // "Content" must match a whole name, not the start of one, and the status line is not a header
  // even when its full text is asked for.
  const HeaderCase cases[] = {
      {u"Content-Type", 100, 1, u"text/html"}, {u"CONTENT-LENGTH", 100, 1, u"12"}, {u"Content-Length", 2, 1, u"1"},
      {u"Set-Cookie", 100, 1, u"a=1"},         {u"X-Empty", 100, 1, u""},          {u"Content", 100, 0, nullptr},
      {u"Missing", 100, 0, nullptr},           {u"HTTP/1.1 200 OK", 100, 0, nullptr},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(qx::NarrowUtf8(c.name));
    // A miss must leave the caller's buffer alone, which the preset text shows.
    WCHAR out[100] = u"untouched";
    EXPECT_EQ(GetHeaderValue(block, c.name, out, c.size), c.found);
    EXPECT_EQ(std::u16string(out), c.found ? std::u16string(c.value) : u"untouched");
    EXPECT_EQ(GetHeaderValue(block, c.name, nullptr, 0), c.found) << "a test only";
  }
  // No block at all is answered like a block without the header.
  EXPECT_EQ(GetHeaderValue(nullptr, u"A", nullptr, 0), 0);
  EXPECT_EQ(GetHeaderValue(u"A: 1", u"A", nullptr, 0), 1) << "a last line without its end";
}

struct PolicyCase {
  const char16_t* p3p;
  const char16_t* policy;  // null: none
};

// Commas split the items only outside quotes, so "a,b" stays whole and the policyref inside the
// quoted CP text is no item. The name is compared without case but in full, which rules out
// policyrefx. Blanks around an unquoted value are dropped, and a missing closing quote takes the
// rest of the text.
TEST(HttpBodyTest, ThePolicyReferenceIsTheFirstPolicyrefItem) {
  const PolicyCase cases[] = {
      {u"CP=\"NOI DSP\", policyref=\"/w3c/p3p.xml\"", u"/w3c/p3p.xml"},
      {u"policyref = /p.xml  , CP=\"X\"", u"/p.xml"},
      {u"PolicyRef=\"a,b\", policyref=\"/second\"", u"a,b"},
      {u"CP=\"policyref=/not, an item\"", nullptr},
      {u"policyrefx=\"/x\"", nullptr},
      {u"CP=\"NOI\"", nullptr},
      {u"policyref=\"unterminated", u"unterminated"},
      {u"", nullptr},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(qx::NarrowUtf8(c.p3p));
    std::u16string value = u"untouched";
    EXPECT_EQ(Find_policy_ref(c.p3p, &value), c.policy != nullptr);
    // On a miss only the answer is checked, as there is no value to compare.
    if (c.policy) {
      EXPECT_EQ(value, c.policy);
    }
  }
}

// Compresses the text in a single call. The window bits choose the wrapper: 15 gives zlib, 31 (15
// + 16) gives gzip and -15 gives a raw stream with no header.
std::string Pack(const std::string& text, int windowBits) {
  z_stream stream = {};
  deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound must come after deflateInit2, since the bound depends on the wrapper and level
  // set there. The single Z_FINISH call below has no loop to grow the buffer, so the whole stream
  // has to fit at once.
  std::string out(deflateBound(&stream, uLong(text.size())) + 32, '\0');
  // zlib declares its input pointer without const but does not write through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = uInt(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  // Drops the unused tail of the worst-case buffer. Left in, it would follow the stream as stray
  // zero bytes.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct InflateCase {
  const char* name;
  int packBits;    // the form made
  int unpackBits;  // the window bits asked for; 0: UncompressDeflate
  bool inflates;
};

TEST(HttpBodyTest, InflationTakesEachFormInOnePass) {
  std::string page;
  // The lines add up to 183,890 bytes and pack very small, so the output is many times the size of
  // the input.
  for (int i = 0; i < 5000; ++i) page += "line " + std::to_string(i) + " of a page that packs well\r\n";
  // 47 (15 + 32) lets zlib detect a gzip or zlib header by itself. UncompressDeflate takes
  // "deflate" with or without the zlib header but refuses gzip, and 15 alone refuses a raw stream
  // because the header is missing.
  const InflateCase cases[] = {
      {"gzip as 47", 31, 47, true},       {"zlib as 47", 15, 47, true},   {"zlib deflate", 15, 0, true},
      {"raw deflate", -15, 0, true},      {"gzip as deflate", 31, 0, false}, {"raw as zlib", -15, 15, false},
  };
  for (const InflateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string packed = Pack(page, c.packBits);
    // Both outputs start with junk, so the null expected after a failure must have been written by
    // the call itself.
    BYTE* out = reinterpret_cast<BYTE*>(1);
    DWORD length = 7;
    const BYTE* data = reinterpret_cast<const BYTE*>(packed.data());
    const int ok = c.unpackBits ? Uncompress(data, DWORD(packed.size()), &out, &length, c.unpackBits)
                                : UncompressDeflate(data, DWORD(packed.size()), &out, &length);
    EXPECT_EQ(ok != 0, c.inflates);
    if (!c.inflates) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), page);
    // The length leaves out a zero byte that follows the data, so the result can also be read as a
    // C string.
    EXPECT_EQ(out[length], 0) << "terminated";
    // A successful call hands the caller an array to free with delete[].
    delete[] out;
  }
}

TEST(HttpBodyTest, InflationStopsAtTheLimitAndAtACutStream) {
  const std::string zeros(100000, '\0');
  const std::string packed = Pack(zeros, 31);
  BYTE* out = nullptr;
  DWORD length = 0;
  bool tooLarge = false;
  const BYTE* data = reinterpret_cast<const BYTE*>(packed.data());
  // The limit is one byte short of the 100,000 zeros, so the call fails, says why through tooLarge
  // and hands out no partial page.
  EXPECT_EQ(Uncompress(data, DWORD(packed.size()), &out, &length, 47, 99999, &tooLarge), 0);
  EXPECT_TRUE(tooLarge);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(Uncompress(data, DWORD(packed.size()), &out, &length, 47, 100000, &tooLarge), 1) << "exactly the limit";
  // The flag was still true from the call before, so this shows that each call sets it afresh.
  EXPECT_FALSE(tooLarge);
  EXPECT_EQ(length, 100000u);
  delete[] out;
  // Ten bytes off the end take the 8-byte gzip trailer and the last of the deflate data. The
  // stream never reaches its end, which is a failure but not one of size, so the flag stays false.
  EXPECT_EQ(Uncompress(data, DWORD(packed.size() - 10), &out, &length, 47, kHttpBodyLimit, &tooLarge), 0)
      << "a cut stream";
  EXPECT_FALSE(tooLarge);
  const BYTE garbage[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Uncompress(garbage, 5, &out, &length, 47), 0);
  EXPECT_EQ(Uncompress(garbage, 0, &out, &length, 47), 0) << "nothing is no stream";
  EXPECT_EQ(Uncompress(garbage, 5, &out, &length, 99), 0) << "bad window bits";
}

TEST(HttpBodyTest, TheErrorTableHasItsEntriesAndTheQuotedMessages) {
  int count = 0;
  // An entry numbered 0 ends the table, which is also why looking up 0 finds nothing.
  for (const HttpErrorEntry* entry = Http_error_table(); entry->number; ++entry) {
    ++count;
    // Comparing pointers also catches a number entered twice, as the lookup can return only one of
    // the two entries.
    EXPECT_EQ(Find_http_error(entry->number), entry);
    EXPECT_GT(std::strlen(entry->message), 10u) << entry->number;
  }
  // Adding or removing an entry means changing this count too.
  EXPECT_EQ(count, 74);
  const struct {
    DWORD number;
    const char* title;
    // Null where only the title is compared.
    const char* message;
  } quoted[] = {
      {12002, "The Page Cannot Be Displayed",
       "The page you are looking for is currently unavailable.  The web site might be experiencing technical "
       "difficulties, or you may need to adjust your browser or network settings."},
      {12007, "Name Not Resolved", "The server name could not be resolved."},
      {12029, "Cannot Connect", "The attempt to connect to the server failed."},
      {12045, "Invalid Certificate Authority",
       "The Certificate Authority that generated the server's certificate is not trusted (included in the device's "
       "root certificate storage)."},
      {12504, "404 Not Found",
       "The server has not found anything matching the requested URI (Uniform Resource Identifier)."},
      {12168, "Redirect Needs Comfirmation", nullptr},
      {12605, "505 Version Not Supported", nullptr},
  };
  for (const auto& q : quoted) {
    const HttpErrorEntry* entry = Find_http_error(q.number);
    ASSERT_NE(entry, nullptr) << q.number;
    EXPECT_STREQ(entry->title, q.title);
    if (q.message) {
      EXPECT_STREQ(entry->message, q.message);
    }
  }
  EXPECT_EQ(Find_http_error(12003), nullptr);
  // The HTTP rows above sit at 12100 plus the status: 404 is 12504 and 505 is 12605. Adding 404 to
  // 12000 must therefore find nothing.
  EXPECT_EQ(Find_http_error(12404), nullptr);
  EXPECT_EQ(Find_http_error(0), nullptr);
}

TEST(HttpBodyTest, TheGenericPageIsTheTemplate) {
  // The title goes in twice, as the page title and as the heading, and the message once. The
  // comparison is exact, line ends included.
  EXPECT_EQ(Generic_error_page("T", "M"),
            "<html>\r\n<head>\r\n<meta http-equiv=\"OnKey13\" content=\"ida:IDA_REFRESH\">\r\n"
            "<meta http-equiv=\"OnKey10\" content=\"ida:IDA_REFRESH\">\r\n<title>T</title>\r\n</head>\r\n<body>\r\n"
            "<h1>T</h1>\r\n<hr noshade=\"3\" width=\"100%\">\r\n<p class=\"alert\">M</p>\r\n"
            "<a href=\"ida:IDA_REFRESH\">Retry loading the page</a>\r\n<br>\r\n"
            "<a href=\"ida:IDA_BACK\">Return to previous page</a>\r\n<br>\r\n"
            "<a href=\"ida:IDA_HOME\">Return to home page</a>\r\n</body>\r\n</html>\r\n");
  // Each character is escaped once: the ampersands brought in by &lt; and &quot; are not escaped
  // again.
  EXPECT_EQ(Html_escape("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
  // Pins the page's length, so an edit to its text shows up here without the text being repeated.
  EXPECT_EQ(std::strlen(kPasswordRequiredPage), 198u);
}

struct FlagCase {
  DWORD bind;
  bool https, accepted, cookies;
  int retries;
  DWORD added;  // beyond the four always there
  bool cacheable;
};

TEST(HttpBodyTest, RequestFlagsFollowTheBindFlagsAndSettings) {
  constexpr DWORD kAlways = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT |
                            INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  constexpr DWORD kIgnoreCert = INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
  // Some rows share a result: a retry acts like BINDF_NOWRITECACHE, and an accepted certificate
  // adds the same two flags as BINDF_IGNORESECURITYPROBLEM. When BINDF_HYPERLINK meets
  // BINDF_NOWRITECACHE only the cache flag is added. The last row holds bind flags that add
  // nothing.
  const FlagCase cases[] = {
      {0, false, false, true, 0, 0, true},
      {0, true, false, true, 0, INTERNET_FLAG_SECURE, true},
      {0, true, true, true, 0, INTERNET_FLAG_SECURE | kIgnoreCert, true},
      {0, false, false, false, 0, INTERNET_FLAG_NO_COOKIES, true},
      {BINDF_OFFLINEOPERATION, false, false, true, 0, INTERNET_FLAG_OFFLINE, true},
      {BINDF_GETNEWESTVERSION, false, false, true, 0, INTERNET_FLAG_RELOAD, true},
      {BINDF_NOWRITECACHE, false, false, true, 0, INTERNET_FLAG_NO_CACHE_WRITE, false},
      {0, false, false, true, 1, INTERNET_FLAG_NO_CACHE_WRITE, false},
      {BINDF_NEEDFILE, false, false, true, 0, INTERNET_FLAG_NEED_FILE, true},
      {BINDF_IGNORESECURITYPROBLEM, false, false, true, 0, kIgnoreCert, true},
      {BINDF_RESYNCHRONIZE, false, false, true, 0, INTERNET_FLAG_RESYNCHRONIZE, true},
      {BINDF_HYPERLINK, false, false, true, 0, INTERNET_FLAG_HYPERLINK, true},
      {BINDF_HYPERLINK | BINDF_NOWRITECACHE, false, false, true, 0, INTERNET_FLAG_NO_CACHE_WRITE, false},
      {BINDF_NO_UI, false, false, true, 0, INTERNET_FLAG_NO_UI, true},
      {BINDF_SILENTOPERATION, false, false, true, 0, INTERNET_FLAG_NO_UI, true},
      {BINDF_PRAGMA_NO_CACHE, false, false, true, 0, INTERNET_FLAG_PRAGMA_NOCACHE, true},
      {BINDF_FORMS_SUBMIT, false, false, true, 0, INTERNET_FLAG_FORMS_SUBMIT, true},
      {BINDF_GETFROMCACHE_IF_NET_FAIL, false, false, true, 0, INTERNET_FLAG_CACHE_IF_NET_FAIL, true},
      {BINDF_FWD_BACK, false, false, true, 0, INTERNET_FLAG_FWD_BACK, true},
      {BINDF_ASYNCHRONOUS | BINDF_PULLDATA, false, false, true, 0, 0, true},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bind 0x" << std::hex << c.bind << " retries " << c.retries);
    // Starts true, so a false row proves that the function cleared it.
    bool cacheable = true;
    // The whole value is compared, so a flag too many fails as surely as one missing.
    EXPECT_EQ(Http_request_flags(c.bind, c.https, c.accepted, c.cookies, c.retries, &cacheable), kAlways | c.added);
    EXPECT_EQ(cacheable, c.cacheable);
  }
}

TEST(HttpBodyTest, HandleKeysTellTheirParametersApart) {
  BYTE a[20], b[20];
  ComputeInternetOpenKey(3, u"proxy:8080", u"<local>", "agent", INTERNET_FLAG_ASYNC, a);
  ComputeInternetOpenKey(3, u"proxy:8080", u"<local>", "agent", INTERNET_FLAG_ASYNC, b);
  EXPECT_EQ(std::memcmp(a, b, 20), 0);
  ComputeInternetOpenKey(3, u"proxy:8081", u"<local>", "agent", INTERNET_FLAG_ASYNC, b);
  EXPECT_NE(std::memcmp(a, b, 20), 0);
  ComputeInternetOpenKey(3, u"proxy:8080", u"localhost 127.*", "agent", INTERNET_FLAG_ASYNC, b);
  EXPECT_NE(std::memcmp(a, b, 20), 0);
  // A new base key with type 1, where the proxy and bypass texts must not count. Otherwise equal
  // sessions would get separate handles.
  ComputeInternetOpenKey(1, u"proxy:8080", u"<local>", "agent", INTERNET_FLAG_ASYNC, a);
  ComputeInternetOpenKey(1, u"other", nullptr, "agent", INTERNET_FLAG_ASYNC, b);
  EXPECT_EQ(std::memcmp(a, b, 20), 0) << "proxy texts count only for a named proxy";
  ComputeInternetOpenKey(1, nullptr, nullptr, "agent2", INTERNET_FLAG_ASYNC, b);
  EXPECT_NE(std::memcmp(a, b, 20), 0);

  int context = 0;
  // No session is open behind this value; it is only a number that goes into the key.
  HINTERNET session = reinterpret_cast<HINTERNET>(0x1234);
  ComputeConnectKey(session, u"host", 80, nullptr, nullptr, 0, &context, a);
  ComputeConnectKey(session, u"host", 80, u"", u"", 0, &context, b);
  EXPECT_EQ(std::memcmp(a, b, 20), 0) << "no user is an empty one";
  // Each row changes one parameter of the key in a. The host is compared as written, so "HOST"
  // gets a key of its own, and the context counts by its address.
  const struct {
    HINTERNET session;
    const char16_t* host;
    WORD port;
    const char16_t* user;
    DWORD flags;
    const void* context;
  } others[] = {{reinterpret_cast<HINTERNET>(0x1235), u"host", 80, nullptr, 0, &context},
                {session, u"HOST", 80, nullptr, 0, &context},
                {session, u"host", 8080, nullptr, 0, &context},
                {session, u"host", 80, u"ada", 0, &context},
                {session, u"host", 80, nullptr, INTERNET_FLAG_SECURE, &context},
                {session, u"host", 80, nullptr, 0, &session}};
  for (const auto& o : others) {
    ComputeConnectKey(o.session, o.host, o.port, o.user, nullptr, o.flags, o.context, b);
    EXPECT_NE(std::memcmp(a, b, 20), 0);
  }
}

class SharedHandleTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    StartupHttpHandler();
  }
  void TearDown() override {
    ShutdownHttpHandler();  // closes the shared handles
    DeviceTest::TearDown();
  }
};

TEST_F(SharedHandleTest, SessionHandlesAreSharedByKeyAndClosedWhenGivenBack) {
  HINTERNET a = GetInternetOpenHandle(1, nullptr, nullptr, "agent", INTERNET_FLAG_ASYNC);
  ASSERT_NE(a, nullptr);
  // The same key gives the same handle and a second use of it, so the test has to give it back
  // twice.
  EXPECT_EQ(GetInternetOpenHandle(1, nullptr, nullptr, "agent", INTERNET_FLAG_ASYNC), a);
  HINTERNET proxied = GetInternetOpenHandle(3, u"127.0.0.1:3128", u"<local>", "agent", INTERNET_FLAG_ASYNC);
  ASSERT_NE(proxied, nullptr);
  EXPECT_NE(proxied, a);
  EXPECT_EQ(Internet_open_handle_count(), 2);
  ReleaseInternetOpenHandle(a, false);
  EXPECT_EQ(Internet_open_handle_count(), 2) << "a healthy handle stays for reuse";
  // The second and last use comes back with the closing mark, so the handle is closed at once
  // instead of waiting for reuse.
  ReleaseInternetOpenHandle(a, true);
  EXPECT_EQ(Internet_open_handle_count(), 1) << "marked for closing with nobody left: closed";
  HINTERNET again = GetInternetOpenHandle(1, nullptr, nullptr, "agent", INTERNET_FLAG_ASYNC);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(Internet_open_handle_count(), 2) << "a closed handle is never handed out again";
  DWORD type = 0, size = sizeof type;
  // Asks WinINet itself, which shows that the handle was really closed and not merely dropped from
  // the shared list.
  EXPECT_FALSE(InternetQueryOptionW(a, INTERNET_OPTION_HANDLE_TYPE, &type, &size)) << "the old one is closed";
  ReleaseInternetOpenHandle(again, false);
  ReleaseInternetOpenHandle(proxied, false);
}

TEST_F(SharedHandleTest, AcceptedCertificateHostsAreCaseBlind) {
  EXPECT_FALSE(IsAcceptedCertificateHost(u"LocalHost"));
  AddAcceptedCertificateHost(u"localhost");
  // Adding the same host again in another case must do no harm.
  AddAcceptedCertificateHost(u"LOCALHOST");
  EXPECT_TRUE(IsAcceptedCertificateHost(u"LocalHost"));
  EXPECT_FALSE(IsAcceptedCertificateHost(u"127.0.0.1"));
  // The 300 characters are cut when stored, so the lookup with the first 255 of them matches.
  AddAcceptedCertificateHost(std::u16string(300, u'h').c_str());
  EXPECT_TRUE(IsAcceptedCertificateHost(std::u16string(255, u'h').c_str())) << "kept to 255 characters";
}

}  // namespace

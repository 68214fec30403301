// A real server: Debian's lighttpd with mod_deflate from a generated
// configuration. What we get must be what curl gets: kept-alive
// connections, gzip bodies left compressed, redirects and error pages
// delivered as the server sent them.
#include <cstring>
#include <fstream>

#include "tests/platform/inet/inet_test.h"

namespace qx::test {
namespace {

// Each test gets its own lighttpd process, with its configuration and error log in a fresh folder.
class LighttpdTest : public InetTest {
 protected:
  void SetUp() override {
    InetTest::SetUp();
    std::string lighttpd = Find_program("lighttpd");
    // The daemon lives in a directory that an ordinary user's PATH often leaves out, so its full
    // path is tried as well.
    if (lighttpd.empty()) lighttpd = Find_program("/usr/sbin/lighttpd");
    if (lighttpd.empty() || Find_program("curl").empty())
      GTEST_FAIL() << "lighttpd or curl is not installed (apt-get install lighttpd lighttpd-mod-deflate curl)";
    // The port goes into the configuration file, so it must be fixed before the file is written
    // and the server started.
    port_ = server_.KeepPort();
    std::string folder = Make_temp_folder();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before lighttpd reads it.
    std::ofstream(folder + "/lighttpd.conf")
        << "server.document-root = \"" << QX_FIXTURES_DIR << "/web\"\n"
        << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
        << "server.modules = (\"mod_deflate\", \"mod_redirect\")\n"
        << "server.errorlog = \"" << folder << "/error.log\"\n"
        << "mimetype.assign = (\".html\" => \"text/html\", \".txt\" => \"text/plain\")\n"
        << "deflate.mimetypes = (\"text/html\", \"text/plain\")\n"
        << "deflate.allowed-encodings = (\"gzip\", \"deflate\")\n"
        << "url.redirect = (\"^/old/(.*)$\" => \"/$1\")\n";
    // With -D lighttpd stays in the foreground. Otherwise it would detach, and stopping the
    // process started here would not stop the server.
    ASSERT_TRUE(server_.Start({lighttpd, "-D", "-f", folder + "/lighttpd.conf"}));
    // Failed, not skipped: lighttpd is in scripts/packages.txt, so a start
    // that did not come is a fault to see, not a missing package.
    ASSERT_TRUE(server_.WaitListening(port_)) << "lighttpd did not start; its log:\n"
                                              << ProgramOutput({"cat", folder + "/error.log"});
  }
  void TearDown() override {
    server_.Stop();
    InetTest::TearDown();
  }
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  PeerProcess server_;
  unsigned short port_ = 0;
};

// Two requests may fall in different seconds, so the Date line cannot be compared. "A: 1", "Date:
// x" and the closing blank line come out as "A: 1" and the blank line, each with its CR LF.
std::string WithoutDate(const std::string& block) {
  std::string out;
  for (size_t at = 0; at < block.size();) {
    size_t end = block.find("\r\n", at);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(at, end - at);
    if (line.rfind("Date:", 0) != 0) out += line + "\r\n";
    // For a last line without CR LF this lands two past the end, which also ends the loop.
    at = end + 2;
  }
  return out;
}

// Runs curl first in each round, then sends the same request through the library and compares
// header block and body byte for byte.
TEST_F(LighttpdTest, ResponsesAreWhatCurlGetsOnOneKeptConnection) {
  const struct {
    const char* path;
    const char16_t* extra;  // request header, the same for curl
  } cases[] = {{"/page.html", nullptr},
               {"/page.html", u"Accept-Encoding: gzip"},
               {"/page.html", u"Accept-Encoding: deflate"},
               {"/plain.txt", nullptr},
               {"/old/page.html", nullptr},
               {"/missing.html", nullptr}};
  HINTERNET session = Open(true);
  for (const auto& c : cases) {
    // The option -D - writes the header block to standard output ahead of the body, so one string
    // holds both. With --raw curl leaves the content encoded, as the library is expected to do.
    std::vector<std::string> command = {"curl", "--raw", "-s", "-D", "-"};
    if (c.extra) {
      command.push_back("-H");
      // Copies the header character by character into a narrow string, which is right for ASCII
      // text only.
      command.emplace_back(c.extra, c.extra + std::char_traits<char16_t>::length(c.extra));
    }
    command.push_back(Url(c.path));
    std::string reference = ProgramOutput(command);
    size_t split = reference.find("\r\n\r\n");
    // If curl got nothing there is no blank line, and the substr calls below would have no valid
    // split.
    ASSERT_NE(split, std::string::npos) << c.path;
    std::u16string object(c.path, c.path + std::strlen(c.path));
    HINTERNET request = Request(session, port_, object.c_str());
    if (c.extra) {
      ASSERT_TRUE(HttpAddRequestHeadersW(request, c.extra, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
    }
    ASSERT_EQ(Send(request), 0u) << c.path;
    std::string body;
    // The body must be read to its end before the next round, since a connection can carry another
    // response only after this one is through.
    ASSERT_EQ(ReadAll(request, body), 0u) << c.path;
    // The 4 keeps the blank line in the reference, because the raw header query returns it too.
    EXPECT_EQ(WithoutDate(Query(request, HTTP_QUERY_RAW_HEADERS_CRLF)), WithoutDate(reference.substr(0, split + 4)))
        << c.path;
    EXPECT_EQ(body, reference.substr(split + 4)) << c.path;
    InternetCloseHandle(request);
  }
  EXPECT_EQ(recorder_.Count(INTERNET_STATUS_CONNECTING_TO_SERVER), 1u);  // every request on one connection
  InternetCloseHandle(session);
}

// HTTP/1.0 closes the connection after each response unless both sides agree to keep it, so one
// connect for two requests shows that the request asked and the server agreed.
TEST_F(LighttpdTest, Http10RequestsAskForKeepAliveAsCurlDoes) {
  HINTERNET session = Open(true);
  for (int i = 0; i < 2; ++i) {
    HINTERNET request = Request(session, port_, u"/page.html", 0, u"GET", u"HTTP/1.0");
    ASSERT_EQ(Send(request), 0u);
    EXPECT_EQ(Query(request, HTTP_QUERY_VERSION), "HTTP/1.0");
    EXPECT_EQ(Query(request, HTTP_QUERY_CONNECTION), "keep-alive");
    std::string body;
    ASSERT_EQ(ReadAll(request, body), 0u);
    EXPECT_EQ(body.size(), 3847u);
    InternetCloseHandle(request);
  }
  EXPECT_EQ(recorder_.Count(INTERNET_STATUS_CONNECTING_TO_SERVER), 1u);
  // The body goes to /dev/null, so only the header block arrives here. curl is given the
  // Connection header by hand, and the server's answer must show the same agreement.
  std::string reference = ProgramOutput({"curl", "--http1.0", "-s", "-D", "-", "-o", "/dev/null", "-H",
                                      "Connection: Keep-Alive", Url("/page.html")});
  EXPECT_NE(reference.find("Connection: keep-alive"), std::string::npos);
  InternetCloseHandle(session);
}

}  // namespace
}  // namespace qx::test

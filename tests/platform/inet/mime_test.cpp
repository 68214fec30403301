// FindMimeFromData against Debian's `file` and the README's rules.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/inet/urlmon.h"
#include "tests/peers/peer_process.h"

namespace qx::test {
namespace {

// Turns the outcome into one string: the type found, or "failed" for an error. The default size
// stands for the whole of the data; a smaller one hides the bytes after it. Empty data is passed
// as a null pointer with size 0.
std::string Sniff(const std::string& data, const char16_t* proposed = nullptr, const char16_t* url = nullptr,
                  DWORD size = 0xFFFFFFFF) {
  LPWSTR type = nullptr;
  std::string copy = data;  // a buffer of exactly the size
  HRESULT hr = FindMimeFromData(nullptr, url, copy.empty() ? nullptr : copy.data(),
                                size == 0xFFFFFFFF ? static_cast<DWORD>(copy.size()) : size, proposed, 0, &type, 0);
  if (FAILED(hr)) return "failed";
  std::string answer = NarrowUtf8(type);
  // The type string is allocated by the call and belongs to the caller, who must free it after
  // copying.
  CoTaskMemFree(type);
  return answer;
}

// A missing fixture yields an empty string and no error of its own; the expectation that uses it
// then fails.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QX_FIXTURES_DIR) + "/mime/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(MimeSniffingTest, FixturesAreClassifiedAsFileClassifiesThem) {
  std::string file = Find_program("file");
  if (file.empty()) GTEST_FAIL() << "Debian's file is not installed (scripts/packages.txt lists it)";
  for (const char* name : {"page.html", "fragment.html", "order.xml", "notes.txt", "pixel.png", "pixel.gif",
                           "photo.jpg", "pixel.bmp", "manual.pdf", "bundle.zip", "scanner.bin"}) {
    std::string path = std::string(QX_FIXTURES_DIR) + "/mime/" + name;
    FILE* pipe = popen((file + " --mime-type -b '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Zeroed so that a failed read leaves an empty string, which no classification equals.
    char line[128] = {};
    fgets(line, sizeof line, pipe);
    pclose(pipe);
    std::string expected(line);
    // Strips the line end: in "image/png" plus LF the last other character is at 8, so erasing
    // starts at 9. For an empty line the search gives npos, and adding 1 wraps to 0, which is
    // harmless.
    expected.erase(expected.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(Sniff(Fixture(name)), expected) << name;
  }
}

TEST(MimeSniffingTest, ProposedTypeStaysUnlessTheDataContradictsIt) {
  const std::string png = Fixture("pixel.png");
  const std::string html = Fixture("page.html");
  const std::string text = Fixture("notes.txt");
  const std::string binary = Fixture("scanner.bin");
  // The rows point at the four strings above, which must outlive the table.
  struct Case {
    const std::string* data;
    const char16_t* proposed;
    const char* expected;
  } cases[] = {
      {&png, u"text/html", "image/png"},                    // a signature settles it
      {&png, u"image/png; name=x", "image/png; name=x"},    // agreeing: the caller's text stays
      {&html, u"text/plain", "text/plain"},                 // markup does not overrule a text type
      {&html, u"image/gif", "text/html"},                   // nor pass for an image
      {&html, u"application/octet-stream", "text/html"},    // octet-stream proposes nothing
      {&text, u"text/css", "text/css"},
      {&text, u"application/javascript", "application/javascript"},
      {&text, u"image/jpeg", "text/plain"},
      {&binary, u"application/x-scan", "application/x-scan"},  // unknown binary contradicts nothing
      {&binary, nullptr, "application/octet-stream"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sniff(*c.data, c.proposed), c.expected)
        << (c.proposed ? NarrowUtf8(c.proposed) : "no proposal") << " " << c.expected;
}

TEST(MimeSniffingTest, UrlNamesTheTypeOnlyWhereTheDataLeavesItOpen) {
  // With no data the extension decides, after the query is cut off and without regard to case.
  EXPECT_EQ(Sniff("", nullptr, u"http://h/doc.PDF?x=1"), "application/pdf");
  // A proposed type comes before the URL.
  EXPECT_EQ(Sniff("", u"text/html", u"http://h/doc.pdf"), "text/html");
  EXPECT_EQ(Sniff("", nullptr, u"http://h/unknown"), "failed");
  // Plain text may be refined by an extension that names a text type, as here, but not by one that
  // names an image, as in the next line.
  EXPECT_EQ(Sniff("Count: 4\n", nullptr, u"http://h/list.htm"), "text/html");
  EXPECT_EQ(Sniff("Count: 4\n", nullptr, u"http://h/a.png"), "text/plain");
  // The bytes match no known signature, so the extension may decide, once the fragment is cut off.
  // The GIF below has a signature, which outranks its URL.
  EXPECT_EQ(Sniff(Fixture("scanner.bin"), nullptr, u"http://h/a.zip#part"), "application/zip");
  EXPECT_EQ(Sniff(Fixture("pixel.gif"), nullptr, u"http://h/a.htm"), "image/gif");
}

TEST(MimeSniffingTest, ReadsNoFurtherThanTheSizeGiven) {
  // The bytes past the size would complete a signature; they must not count.
  EXPECT_EQ(Sniff("\x89PNG\r\n\x1A\n", nullptr, nullptr, 7), "application/octet-stream")
      << "the signature's eighth byte lies past the size";
  // Five of the six signature bytes are visible. They are all printable, so the answer falls back
  // to plain text, where the cut PNG above falls back to binary.
  EXPECT_EQ(Sniff("GIF89a", nullptr, nullptr, 5), "text/plain");
  EXPECT_EQ(Sniff("BM\x10\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", nullptr, nullptr, 13),
            "application/octet-stream");
  LPWSTR type = nullptr;
  // Refused for lack of a place to put the answer. The next call has one but brings neither data
  // nor a URL to judge by.
  EXPECT_EQ(FindMimeFromData(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(FindMimeFromData(nullptr, nullptr, nullptr, 0, nullptr, 0, &type, 0), E_INVALIDARG);
  // A refused call leaves no string behind, so there is nothing to free.
  EXPECT_EQ(type, nullptr);
}

TEST(UserAgentTest, ShortBufferIsToldTheSizeAndFullOneGetsTheText) {
  // Four bytes are too few, and the call then puts the size it needs into the same variable, which
  // sizes the second buffer.
  DWORD size = 4;
  char small[4];
  ASSERT_EQ(ObtainUserAgentString(0, small, &size), E_OUTOFMEMORY);
  std::string text(size, '\0');
  ASSERT_EQ(ObtainUserAgentString(0, text.data(), &size), S_OK);
  EXPECT_EQ(text.size(), size);
  // The reported size includes the terminator, so the last character of the buffer is the zero.
  EXPECT_EQ(text.back(), '\0');
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("Mozilla/4.0 (compatible; ", 0), 0u);
  EXPECT_NE(text.find("Windows CE"), std::string::npos);
}

}  // namespace
}  // namespace qx::test

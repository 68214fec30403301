// What the engine's tests share.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/codepage.h"

#include "tests/platform/inet/moniker_test.h"

namespace qx::html {

class PageView;
struct Context;

// The page of `top` laid out as a text display of 60 by 20 shows it,
// scrolled to its end (where a cut page says so).
std::string PageEndAsCells(PageView& view, const Context& top);

// A page of tests/platform/html/pages as text.
inline std::u16string Page(const char* name) {
  std::ifstream in(std::string(QX_HTML_TEST_DIR "/pages/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return WidenUtf8(text.str());
}

// A test of pages fetched from the test web server, which serves
// tests/platform/html/pages; it fails without python3. The test's browser
// goes (DropBrowser) before the server stops.
class ServedPagesTest : public test::MonikerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual void DropBrowser() = 0;
  test::WebServer server_;
};

// Python's urllib.parse.urlencode of the pairs in the given encoding (Debian's
// python3), the reference of the form encoder; empty when it did not run.
std::string PythonUrlencode(const std::vector<std::pair<std::string, std::string>>& pairs,
                            const char* encoding = "utf-8");

// Python's email parser reading a multipart/form-data body: one line per
// part, "name|filename|content" (filename "-" for a plain field); empty
// when it did not run.
std::string PythonMultipartParts(const std::string& contentType, const std::string& body);

}  // namespace qx::html

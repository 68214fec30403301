/*
 * Gives the HTML tests a page's end as text, a web server that runs for the length of one test,
 * and reference results from Python. The two Python helpers build a command, run it and return its
 * output; the multipart one also passes the body through a temporary file, which it removes
 * afterwards.
 */
#include "tests/platform/html/html_test.h"

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/html/layout.h"
#include "tests/platform/inet/inet_test.h"

namespace qx::html {

std::string PageEndAsCells(PageView& view, const Context& top) {
  view.SetCellGrid(60, 20);
  view.Update();
  PageLayout* layout = view.LayoutOf(top);
  if (!layout) return {};
  // Asks for the largest offset and relies on the layout to clamp it to the page's end.
  layout->SetScroll(0, kMaxPageExtent);
  display::TextScreen screen;
  // Rows come first here, columns first in SetCellGrid.
  screen.Resize(20, 60);
  view.PaintCells(screen);
  std::string text;
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column)
      text += static_cast<char>(screen.At(row, column).character < 128 ? screen.At(row, column).character : '?');
    text += '\n';
  }
  return text;
}

void ServedPagesTest::SetUp() {
  MonikerTest::SetUp();
  ASSERT_TRUE(server_.Start({"--root", QX_HTML_TEST_DIR "/pages"})) << server_.Failure();
}

void ServedPagesTest::TearDown() {
  DropBrowser();
  server_.Stop();
  MonikerTest::TearDown();
}

// Python's urlencode of the pairs, in the given encoding.
std::string PythonUrlencode(const std::vector<std::pair<std::string, std::string>>& pairs, const char* encoding) {
  std::string program = "import sys, urllib.parse; a = sys.argv[2:]; sys.stdout.write(urllib.parse.urlencode("
                        "list(zip(a[0::2], a[1::2])), encoding=sys.argv[1]))";
  std::vector<std::string> command{"/usr/bin/python3", "-c", program, encoding};
  // Names and values alternate after the encoding, so the program's even slice holds names and its
  // odd slice values.
  for (const auto& [name, value] : pairs) {
    command.push_back(name);
    command.push_back(value);
  }
  return test::ProgramOutput(command);
}

std::string PythonMultipartParts(const std::string& contentType, const std::string& body) {
  char path[] = "/tmp/qx_multipart_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  // After a short write Python is not run, so a cut body yields an empty result.
  bool written = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
  close(fd);
  std::string out;
  if (written) {
    out = test::ProgramOutput({"/usr/bin/python3", QX_HTML_TEST_DIR "/multipart_parts.py", contentType, path});
  }
  unlink(path);
  return out;
}

}  // namespace qx::html

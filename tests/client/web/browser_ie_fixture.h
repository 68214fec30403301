// The kind-0 browser on the platform's control, in a session window of the
// test's own, against the test web server serving a folder of pages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "client/web/browser_ie.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/inet/inet_test.h"

namespace qx::test {

// The characters the session window received, and their lParams.
extern std::vector<WPARAM> g_sessionChars;
extern std::vector<LPARAM> g_sessionCharParams;
// The key-downs it received.
extern std::vector<WPARAM> g_sessionKeyDowns;

class BrowserIeTest : public WebTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Write(const char* name, const std::string& bytes);
  void Open(int option5 = 1, int option6 = 1);
  std::u16string Url(const char* path);
  size_t RequestsFor(const std::string& path);
  // The page tree as "name=source" lines, read while the thread waits.
  std::string Tree();
  std::u16string Title();
  bool Shows(const std::string& tree);
  // Navigates to a page of the folder and waits until its source is the
  // main page's and the document window is there.
  bool Load(const char* name, const std::string& html);
  // Runs script code in the main page and waits until it has run (it ends
  // by setting the title to a fresh mark); the title then.
  std::u16string RunAndWait(const std::u16string& code);
  // Waits until the browser thread handled everything posted before.
  void Settle() { RunAndWait(u"0"); }

  std::filesystem::path root_;
  WebServer server_;
  HWND window_ = nullptr;
  CBrowser_IE* browser_ = nullptr;
  int mark_ = 0;
};

}  // namespace qx::test

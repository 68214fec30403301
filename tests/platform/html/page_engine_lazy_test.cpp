// The page engine (libqxhtml.so, with litehtml and gumbo) is loaded at the
// first page, not with the platform; a page engine that cannot be loaded
// then. Linked without the engine, as the client is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/html/module.h"
#include "platform/html/mshtml.h"
#include "platform/html/pie_control.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"
#include "tests/support/mapped_libraries.h"

namespace {

using PageEngineLazyTest = qx::test::DeviceTest;

// The engine's libraries were some 10 ms of every start of the client,
// which shows no page until a WEB session.
TEST_F(PageEngineLazyTest, AProgramThatShowsNoPageHasNotLoadedTheEngineAndItsFirstControlDoes) {
  for (const char* library : {"libqxhtml", "liblitehtml", "libgumbo"})
    EXPECT_FALSE(qx::test::Library_mapped(library)) << "the platform library brings " << library << " in";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  IWebBrowser2* browser = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                             reinterpret_cast<void**>(&browser)),
            S_OK);
  ASSERT_NE(browser, nullptr);
  for (const char* library : {"libqxhtml", "liblitehtml", "libgumbo"}) EXPECT_TRUE(qx::test::Library_mapped(library)) << library;
  browser->Release();
  // The control-host calls reach the loaded engine.
  EXPECT_TRUE(qx::html::AtlAxWinInit());
  WNDCLASSW host{};
  EXPECT_TRUE(GetClassInfoW(nullptr, qx::html::kAtlHostWindowClass, &host));
  IUnknown* control = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(qx::html::AtlAxGetControl(nullptr, &control), E_FAIL);
  EXPECT_EQ(control, nullptr);
  CoUninitialize();
}

// Linked, a missing engine stopped the program at its start with the
// loader's reason; loaded late, the first page fails with that reason
// instead, and so does every one after it. In a process of its own: the
// load happens once a process.
TEST_F(PageEngineLazyTest, WithoutTheEngineEachControlFailsWithTheLoadersReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qx::html::SetPageEngineLibraryForTest("libqx-absent-html.so");
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) std::exit(2);
        for (int round = 0; round < 2; ++round) {
          IUnknown* browser = reinterpret_cast<IUnknown*>(1);
          if (SUCCEEDED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                         reinterpret_cast<void**>(&browser))) ||
              browser != nullptr)
            std::exit(3);
          SetLastError(0);
          if (qx::html::AtlAxWinInit() || GetLastError() != ERROR_MOD_NOT_FOUND) std::exit(4);
          IUnknown* control = nullptr;
          if (qx::html::AtlAxGetControl(nullptr, &control) != E_FAIL) std::exit(5);
          std::string reason;
          if (qx::html::LoadPageEngine(&reason) ||
              reason.find("libqx-absent-html.so could not be loaded") == std::string::npos)
            std::exit(6);
        }
        CoUninitialize();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "libqx-absent-html.so could not be loaded");
}

}  // namespace

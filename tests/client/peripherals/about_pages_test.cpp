// The About pages: one for each loaded library that offers one, then the
// code-page library's notice; and the About dialog that shows them.
#include <gtest/gtest.h>

#include <thread>

#include "client/display/terminal_display.h"
#include "client/emulation/icu_adapter.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/resource_ids.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "platform/core/sysinfo.h"
#include "platform/ui/automation.h"
#include "client/runtime/helpers.h"
#include "tests/support/device_test.h"
#include "tests/support/sheet_clicks.h"

namespace {

// The extension manager is global, so whatever a test loads would add pages to the next test's
// counts. TearDown empties it before the base class takes the device down, destroying the
// extensions first and then dropping the factory.
class AboutPagesTest : public qx::test::DeviceTest {
 protected:
  void TearDown() override {
    g_ExtensionManager.DestroyExtensions();
    g_ExtensionManager.ClearFactory(EXTENSION_DEVICE);
    DeviceTest::TearDown();
  }
};

TEST_F(AboutPagesTest, WithoutLibrariesOnlyTheNoticePage) {
  ASSERT_NE(Get_icu_notice(), nullptr);
  EXPECT_EQ(g_ExtensionManager.GetAboutPageCount(), 1);
  // One slot more than the expected pages, so the returned count is told apart from the size of
  // the array.
  ExtensionAboutPage pages[2] = {};
  ASSERT_EQ(g_ExtensionManager.GetAboutPages(pages), 1);
  EXPECT_EQ(pages[0].dwSize, sizeof(ExtensionAboutPage));
  EXPECT_EQ(pages[0].dwFlags, static_cast<DWORD>(PSP_USETITLE));
  EXPECT_EQ(pages[0].pszTemplate, MAKEINTRESOURCEW(IDD_ABOUT_NOTICE_PAGE));
  EXPECT_EQ(std::u16string(pages[0].pszTitle), u"Language");
  EXPECT_EQ(pages[0].pfnDlgProc, About_page_dialog_proc);
  // Compares addresses, not text: the page carries the notice's own pointer to its dialog
  // procedure.
  EXPECT_EQ(reinterpret_cast<const WCHAR*>(pages[0].lParam), Get_icu_notice());
}

TEST_F(AboutPagesTest, ALibrarysPageComesFirst) {
  g_ExtensionManager.SetFactory(EXTENSION_DEVICE, Create_device_interface);
  ASSERT_TRUE(g_ExtensionManager.LoadExtension(u"qxtestext.dll"));
  // An object that is not loaded offers no page.
  auto* idle = new CTelnetExtensionInterface;
  // The count below stays at 2, the loaded library's page and the notice, because this object adds
  // none.
  g_ExtensionManager.Append(idle);
  EXPECT_EQ(g_ExtensionManager.GetAboutPageCount(), 2);
  ExtensionAboutPage pages[3] = {};
  ASSERT_EQ(g_ExtensionManager.GetAboutPages(pages), 2);
  EXPECT_EQ(std::u16string(pages[0].pszTitle), u"Test extension");
  EXPECT_EQ(std::u16string(pages[1].pszTitle), u"Language");
}

TEST_F(AboutPagesTest, APersonReadsTheNoticeInTheAboutDialog) {
  // Loaded as a data file, the library supplies resources without any of its code being run. The
  // dialog needs the handle, so this comes before ShowAboutDialog.
  g_hResInstance = LoadLibraryExW(u"VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(g_hResInstance, nullptr);
  std::u16string version, notice;
  int pageCount = 0;
  // Starts with an entry so that a handler that never runs fails the comparison with the empty
  // list below.
  std::vector<std::string> missed{"not opened"};
  // Registered before the dialog is shown, since the handler does the reading while the sheet is
  // open and closes it with OK. The results go to outer variables and are checked afterwards.
  qx::ui::OnDialog(qx::ui::ByCaption(u"About"), [&](HWND sheet) {
    // Taken before another page is selected, because CurrentPage follows the selection.
    HWND own = qx::ui::CurrentPage(sheet);
    qx::window::PumpUntilIdle();
    version = qx::ui::ControlText(own, IDC_ABOUT_VERSION);
    pageCount = qx::ui::SelectPage(sheet, 1) ? 2 : 1;
    notice = qx::ui::ControlText(qx::ui::CurrentPage(sheet), IDC_ABOUT_NOTICE_TEXT);
    missed = qx::test::Controls_missing_their_click(sheet);  // the notice scrolls under a person's hand
    qx::ui::ClickButton(sheet, IDOK);
  });
  ShowAboutDialog(nullptr);
  EXPECT_EQ(pageCount, 2);
  EXPECT_EQ(missed, std::vector<std::string>{});
  // A search backwards from position 0 can match only there, so this checks the beginning and
  // leaves the version number open.
  EXPECT_EQ(version.rfind(u"Sablirox Version: ", 0), 0u);
  EXPECT_EQ(notice, Get_icu_notice());
  FreeLibrary(g_hResInstance);
  g_hResInstance = nullptr;
}

}  // namespace

namespace {

class AboutSheetTest : public AboutPagesTest {
 protected:
  void SetUp() override {
    AboutPagesTest::SetUp();
    g_hResInstance = LoadLibraryExW(u"VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
  }
  // Undoes SetUp and Open in turn. The reported version is reset before the cached platform answer
  // is dropped, so that the next lookup starts from the real version. The base class clears the
  // extensions last.
  void TearDown() override {
    FreeLibrary(g_hResInstance);
    g_hResInstance = nullptr;
    qx::sysinfo::ResetReported();
    Reset_aku5_platform_cache();
    AboutPagesTest::TearDown();
  }
  // What one opening of the sheet showed. With no handler run, pages stays 0 and system empty,
  // which no test here expects.
  struct Seen {
    std::u16string system;
    int pages = 0;
    bool menuBar = false;
  };
  // Opens the sheet on that platform version, reads it and closes it.
  Seen Open(DWORD major, DWORD minor) {
    qx::sysinfo::SetReportedVersion(major, minor, 0);
    // An answer remembered from an earlier case would otherwise outlive the new version number.
    Reset_aku5_platform_cache();
    Seen seen;
    qx::ui::OnDialog(qx::ui::ByCaption(u"About"), [&](HWND sheet) {
      qx::window::PumpUntilIdle();
      seen.system = qx::ui::ControlText(qx::ui::CurrentPage(sheet), IDC_ABOUT_SYSTEM);
      for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR name[32] = {};
        GetClassNameW(child, name, 32);
        if (std::u16string(name) == u"SabliroxMenuBar") seen.menuBar = true;
      }
      // The first page is already showing and counts as 1; the loop then asks for index 1, 2 and
      // so on until one is refused. With two pages, index 1 succeeds, index 2 fails, and the count
      // stays 2.
      seen.pages = 1;
      while (qx::ui::SelectPage(sheet, seen.pages)) ++seen.pages;
      qx::ui::ClickButton(sheet, IDOK);
    });
    ShowAboutDialog(nullptr);
    return seen;
  }
};

TEST_F(AboutSheetTest, TheSystemIsNamedByItsVersion) {
  struct Case {
    DWORD major, minor;
    const char16_t* name;
    bool menuBar;
  } cases[] = {{4, 21, u"Pocket PC", false}, {5, 1, u"Windows Mobile 5", false}, {5, 2, u"Windows Mobile 6", true}};
  // The newer platforms name their adaptation kit release.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\Versions", 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const WCHAR aku[] = u".5.0";
  // The size is in bytes and includes the terminator, as REG_SZ data should: four characters and
  // the null make 10 bytes.
  ASSERT_EQ(RegSetValueExW(key, u"Aku", 0, REG_SZ, reinterpret_cast<const BYTE*>(aku), sizeof aku), ERROR_SUCCESS);
  RegCloseKey(key);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    const Seen seen = Open(c.major, c.minor);
    EXPECT_EQ(seen.system, c.name);
    EXPECT_EQ(seen.menuBar, c.menuBar) << "an empty menu bar on the newer platforms";
  }
}

TEST_F(AboutSheetTest, TheTestLibrarysPageFollowsTheClientsOwn) {
  // Measured before the library is loaded, which stays loaded until TearDown. The same call at the
  // end then gives 3.
  EXPECT_EQ(Open(5, 2).pages, 2) << "the client's page and the code-page notice";
  g_ExtensionManager.SetFactory(EXTENSION_DEVICE, Create_device_interface);
  ASSERT_TRUE(g_ExtensionManager.LoadExtension(u"qxtestext.dll"));
  std::u16string text;
  qx::ui::OnDialog(qx::ui::ByCaption(u"About"), [&](HWND sheet) {
    qx::window::PumpUntilIdle();
    // Index 1 lies between the client's page at 0 and the notice, now at 2. If the page is
    // missing, text stays empty and the check below fails.
    if (qx::ui::SelectPage(sheet, 1)) text = qx::ui::ControlText(qx::ui::CurrentPage(sheet), 0x4321);
    qx::ui::ClickButton(sheet, IDOK);
  });
  ShowAboutDialog(nullptr);
  EXPECT_EQ(text, u"Test library page");
  EXPECT_EQ(Open(5, 2).pages, 3);
}

}  // namespace

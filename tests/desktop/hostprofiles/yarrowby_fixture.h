// A desktop world with Yarrowby's English bundle as the resource handle, a
// termtype list and an application object, for the dialog and
// application tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/hostprofiles/yarrowby_app.h"
#include "desktop/hostprofiles/yarrowby_dlg.h"
#include "platform/ui/automation.h"
#include "tests/support/desktop_test.h"

namespace yarrowby::test {

class YarrowbyTest : public qx::test::DesktopTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds a host to the list (and its empty blob).
  HostBody& AddHost(const char16_t* alias, const char16_t* type, const char16_t* address = u"host.example");
  // Adds a "WEB" host with a start address (its pages can be left).
  HostBody& AddWebHost(const char16_t* alias, const char* address = "http://start.example/");
  // Runs the main dialog; `drive` runs on the dialog's thread once it is
  // up, then the dialog is cancelled when `drive` left it open. The
  // dialog's result.
  INT_PTR RunDialog(const std::function<void(HWND dialog, CYarrowbyDlg& dlg)>& drive,
                    const PageOptions& options = {});
  // The class names of the sheet's pages, in order.
  static std::vector<std::string> Pages(CYarrowbyDlg& dlg);
  static std::string ActivePage(CYarrowbyDlg& dlg);
  // The window of the main dialog's current page, for automation.
  static HWND PageWindow(HWND dialog);
  static std::u16string Aliases(HostNode* hosts);
  // A file of the current folder as the program names it.
  static std::u16string DevicePath(const char16_t* name);
  // The texts of the message boxes shown since the last call ("caption:
  // text" with `withCaption`).
  static std::vector<std::u16string> Boxes(bool withCaption = false);
  std::vector<std::string> Blobs() const;
  // Writes a text value under HKEY_LOCAL_MACHINE, as an installer does.
  static void SetMachineText(const char16_t* key, const char16_t* value, const std::u16string& text);
  // Host file in the current folder.
  std::string CurrentFile(const char* name) const { return CurrentFolder() + "/" + name; }

  CYarrowbyApp app_;
  HostNode* hosts_ = nullptr;
  BlockList blobs_ = {};
  char* termTypes_[4] = {const_cast<char*>("VT220"), const_cast<char*>("IBM-3179-2"), const_cast<char*>("WEB"),
                         nullptr};
};

}  // namespace yarrowby::test

/*
 * Builds the host list a dialog test starts from, runs the main dialog over it modally and turns
 * the outcome into plain strings that are easy to compare. AddHost grows the host list and the
 * blob list together, so the dialog gets one blob for each host added that way. RunDialog hands
 * both lists over by address, and a test reads the same lists once it returns.
 */
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

#include <cstring>

#include "platform/ui/messagebox.h"

namespace yarrowby::test {

void YarrowbyTest::SetUp() {
  DesktopTest::SetUp();
  qx::ui::ResetMessageBoxes();
  ASSERT_TRUE(LoadLanguageResourceDll(9));
  // The folder ends in a backslash, so a file name can be put straight behind it.
  app_.m_configFolder = qx::WidenUtf8(CurrentFolder()) + u"\\";
  app_.m_startupFolder = app_.m_configFolder;
}

void YarrowbyTest::TearDown() {
  Free_host_list(&hosts_);
  Free_block_list(&blobs_);
  // The page options live outside the fixture; without this reset the options of one test would
  // reach the next.
  Set_page_options({});
  qx::ui::ResetMessageBoxes();
  DesktopTest::TearDown();
}

HostBody& YarrowbyTest::AddHost(const char16_t* alias, const char16_t* type, const char16_t* address) {
  HostBody* body = Append_host(&hosts_, type);
  std::u16string a(alias), s(address);
  // The count is in bytes and takes in the closing zero: "alpha" is (5 + 1) * 2 = 12.
  std::memcpy(body->server_alias_name, a.c_str(), (a.size() + 1) * 2);
  std::memcpy(body->server_ip_address, s.c_str(), (s.size() + 1) * 2);
  Append_empty_block(&blobs_);
  return *body;
}

HostBody& YarrowbyTest::AddWebHost(const char16_t* alias, const char* address) {
  HostBody& host = AddHost(alias, u"WEB", u"");
  std::strncpy(host.connection.szWebAddress, address, sizeof host.connection.szWebAddress - 1);
  return host;
}

INT_PTR YarrowbyTest::RunDialog(const std::function<void(HWND, CYarrowbyDlg&)>& drive, const PageOptions& options) {
  Set_page_options(options);
  CYarrowbyDlg dlg(&hosts_, &blobs_);
  dlg.m_termTypes = termTypes_;
  app_.m_pMainWnd = &dlg;
  // Registered before DoModal, which does not return until the dialog has closed.
  qx::ui::OnDialog(qx::ui::ByTemplate(118), [&](HWND dialog) {
    drive(dialog, dlg);
    // Posted, not sent, so this handler returns before the dialog starts to close.
    if (::IsWindow(dialog)) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  const INT_PTR result = dlg.DoModal();
  // dlg is a local, so the application must not keep its address.
  app_.m_pMainWnd = nullptr;
  return result;
}

std::vector<std::u16string> YarrowbyTest::Boxes(bool withCaption) {
  std::vector<std::u16string> texts;
  for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(withCaption ? box.caption + u": " + box.text : box.text);
  return texts;
}

std::vector<std::string> YarrowbyTest::Pages(CYarrowbyDlg& dlg) {
  std::vector<std::string> names;
  for (int k = 0; k < dlg.m_sheet.GetPageCount(); ++k)
    names.emplace_back(static_cast<CHostPage*>(dlg.m_sheet.GetPage(k))->m_pszClassName);
  return names;
}

std::string YarrowbyTest::ActivePage(CYarrowbyDlg& dlg) {
  auto* page = static_cast<CHostPage*>(dlg.m_sheet.GetActivePage());
  return page ? page->m_pszClassName : "";
}

HWND YarrowbyTest::PageWindow(HWND dialog) {
  // FromHandlePermanent gives null for a window without a permanent object, and the cast passes
  // that null on.
  auto* dlg = dynamic_cast<CYarrowbyDlg*>(CWnd::FromHandlePermanent(dialog));
  CPropertyPage* page = dlg ? dlg->m_sheet.GetActivePage() : nullptr;
  return page ? page->m_hWnd : nullptr;
}

std::u16string YarrowbyTest::DevicePath(const char16_t* name) {
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  return std::u16string(folder, length) + u"\\" + name;
}

std::u16string YarrowbyTest::Aliases(HostNode* hosts) {
  std::u16string text;
  // Each alias brings its own comma, so hosts a and b read "a,b,".
  for (; hosts; hosts = hosts->next) text += std::u16string(Host_body(hosts)->server_alias_name) + u",";
  return text;
}

std::vector<std::string> YarrowbyTest::Blobs() const {
  std::vector<std::string> out;
  for (const BlockNode* node = blobs_.head; node; node = node->next)
    out.emplace_back(node->data ? reinterpret_cast<const char*>(node->data) : "", node->length);
  return out;
}

}  // namespace yarrowby::test

namespace yarrowby::test {

void YarrowbyTest::SetMachineText(const char16_t* key, const char16_t* value, const std::u16string& text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 DWORD((text.size() + 1) * 2));
  RegCloseKey(handle);
}

}  // namespace yarrowby::test

// Yarrowby's main dialog in front of a person: the sdl display on a
// desktop in memory (Xvfb, 1024 by 768), hosts added, moved and deleted
// with the pointer (XTest), Drovel started from the configuration page and
// OK pressed. The pictures are kept beside the display's scratch files
// (yarrowby-*.png).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/gdi/gdi_draw.h"
#include "platform/kernel/process.h"
#include "platform/ui/tooltip.h"
#include "desktop/hostprofiles/yarrowby_app.h"
#include "desktop/hostprofiles/yarrowby_dlg.h"
#include "platform/ui/automation.h"
#include "platform/ui/commdlg.h"
#include "shared/crypto/hashes.h"
#include "tests/support/desktop_test.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#include <X11/keysym.h>
#endif

namespace yarrowby::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

namespace fs = std::filesystem;
using qx::test::WaitFor;

// Runs the dialog's modal loop on a worker thread while the test thread plays the person at the
// display. A test calls Start, works the pages through Show and the pointer, and ends with Finish,
// which joins the worker; the lists and the result are read after that. TearDown does the same
// clean-up for a test that returned before Finish.
class YarrowbyOnSdl : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // GTEST_FAIL returns from SetUp, and gtest then skips the test body but still calls TearDown,
    // which therefore has to cope with members that were not set.
    if (!qx::test::TheSdlDesktop(1024, 768).up) GTEST_FAIL() << "no sdl display: " << qx::test::TheSdlDesktop().why;
    // A static local, so the fonts are registered once for the whole process however many tests
    // run.
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
    world_ = std::make_unique<qx::test::DesktopWorld>();
    // A real Drovel beside the tests would be found before the probe.
    std::string beside;
    // Nonzero means that no drovel.exe was found there, so the probe copied below is the one the
    // dialog can start.
    probe_ = qx::kernel::FindProgram(u"drovel.exe", beside) != 0;
    folder_ = qx::test::MakeScratchFolder("yarrowby-sdl");
    fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "drovel_probe", fs::path(folder_) / "drovel",
                  fs::copy_options::overwrite_existing);
    // This file tells the probe to end; one left from an earlier run would stop it too soon.
    fs::remove(fs::path(folder_) / "quit");
    // The dialog works in the scratch folder, where the web test later looks for WEBDATA.BIN.
    SetCurrentDirectoryW(qx::WidenUtf8(folder_).c_str());
    ASSERT_TRUE(LoadLanguageResourceDll(9));
  }
  void TearDown() override {
    if (worker_.joinable()) {  // a test that stopped early
      // The dialog has to close first: until DoModal returns, the join would wait. A thread still
      // joinable when worker_ is destroyed would end the whole program.
      if (HWND dialog = qx::ui::FindDialog(qx::ui::ByTemplate(118))) qx::ui::ClickButton(dialog, IDCANCEL);
      worker_.join();
      hold_.reset();
      app_.m_pMainWnd = nullptr;
    }
    // Freed after the join, since the dialog on the worker holds the addresses of both lists.
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    Set_page_options({});
    world_.reset();
    DeviceTest::TearDown();
  }
  void Click(HWND dialog, int id) {
    const POINT at = qx::ui::CentreOf(dialog, id);
    qx::test::TheSdlDesktop().x.Click(qx::test::TheSdlDesktop().x.Shown(), at.x, at.y);
  }

  // Runs the main dialog on a worker thread until Finish; its window,
  // once the display shows it.
  HWND Start(CYarrowbyDlg& dlg) {
    app_.m_pMainWnd = &dlg;
    // The hold is in place before the worker opens the dialog and is dropped after the worker has
    // been joined.
    hold_ = std::make_unique<qx::ui::HoldDialogs>();
    // result_ needs no lock, because Finish reads it after the join.
    worker_ = std::thread([&] { result_ = dlg.DoModal(); });
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(118));
    // The dialog's window can exist before the display shows it, and the pointer can press nothing
    // until then.
    if (dialog) WaitFor([&] { return qx::test::TheSdlDesktop().x.Shown() != 0; });
    return dialog;
  }
  // Shows a page of the host chosen in the list; its window.
  static HWND Show(HWND dialog, CYarrowbyDlg& dlg, int host, CHostPage& page) {
    // The host comes first, so that the index asked for below is the page's place in the sheet as
    // this choice leaves it.
    qx::ui::ChooseItem(dialog, kHostList, host);
    EXPECT_TRUE(qx::ui::SelectPage(dlg.m_sheet.m_hWnd, dlg.m_sheet.GetPageIndex(&page))) << page.m_pszClassName;
    return qx::ui::CurrentPage(dlg.m_sheet.m_hWnd);
  }
  // Presses OK with the pointer; the dialog's result.
  INT_PTR Finish(HWND dialog) {
    Click(dialog, kOkButton);
    // If the press missed or OK was refused, Cancel lets DoModal return. The test then fails on
    // its result instead of hanging in the join.
    if (!qx::ui::WaitForDialogEnd(dialog)) qx::ui::ClickButton(dialog, IDCANCEL);  // nobody reached it
    worker_.join();
    hold_.reset();
    app_.m_pMainWnd = nullptr;
    return result_;
  }

  std::unique_ptr<qx::test::DesktopWorld> world_;
  std::unique_ptr<qx::ui::HoldDialogs> hold_;
  std::thread worker_;
  INT_PTR result_ = 0;
  bool probe_ = true;
  std::string folder_;
  CYarrowbyApp app_;
  HostNode* hosts_ = nullptr;
  BlockList blobs_ = {};
  // The null marks the end of the list; tests that need more types bring an array of their own.
  char* types_[2] = {const_cast<char*>("VT220"), nullptr};
};

// The list starts as alpha, grows to alpha and New Host, and then gets a third host that is
// renamed gamma. Gamma moves to the top and is deleted, which leaves alpha and New Host for the
// checks after OK.
TEST_F(YarrowbyOnSdl, APersonAddsMovesAndDeletesHostsStartsDrovelAndPressesOk) {
  HostBody* first = Append_host(&hosts_, u"VT220");
  std::u16string alias = u"alpha", place = u"alpha.example";
  // Copies the letters without a closing zero, so it relies on the text fields of an appended host
  // being zero already.
  std::copy(alias.begin(), alias.end(), first->server_alias_name);
  std::copy(place.begin(), place.end(), first->server_ip_address);
  PageOptions options;
  // Puts the configuration page in the sheet; its button starts Drovel further down.
  options.showCfgPage = true;
  Set_page_options(options);
  CYarrowbyDlg dlg(&hosts_, &blobs_);
  dlg.m_termTypes = types_;
  qx::test::SdlPerson person{&qx::test::TheSdlDesktop()};
  HWND dialog = Start(dlg);
  ASSERT_NE(dialog, nullptr);
  person.Keep("yarrowby-start.png");

  auto count = [&] { return qx::ui::ItemCount(dialog, kHostList); };
  // A new host needs its address before the next step leaves its page.
  auto address = [&] { qx::ui::SetControlText(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd), 1015, u"10.0.0.1"); };
  Click(dialog, kAddButton);
  // The worker thread handles the press, so the outcome is polled for with a limit; a single check
  // could run before the dialog has acted.
  EXPECT_TRUE(WaitFor([&] { return count() == 2; }, 10));
  address();
  // The first host under the pointer, then another new one (two presses
  // on Add in a row would be a double click).
  RECT list{};
  ::GetWindowRect(::GetDlgItem(dialog, kHostList), &list);
  // Ten right of and six below the list's corner falls in the first row, which the wait for index
  // 0 confirms.
  qx::test::TheSdlDesktop().x.Click(qx::test::TheSdlDesktop().x.Shown(), list.left + 10, list.top + 6);
  EXPECT_TRUE(WaitFor([&] { return qx::ui::SelectedItem(dialog, kHostList) == 0; }, 10));
  Click(dialog, kAddButton);
  EXPECT_TRUE(WaitFor([&] { return count() == 3; }, 10));
  address();
  // Two hosts cannot share an alias.
  qx::ui::SetControlText(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd), 1020, u"gamma");
  person.Keep("yarrowby-added.png");
  // The new third host goes to the top, then away.
  Click(dialog, kMoveTop);
  // The moved host stays selected, so its new index of 0 shows that it reached the top.
  EXPECT_TRUE(WaitFor([&] { return qx::ui::SelectedItem(dialog, kHostList) == 0; }, 10));
  // The first row has nothing above it, so the button must be off.
  EXPECT_FALSE(qx::ui::ControlEnabled(dialog, kMoveUp));
  // Resting on a move button shows its text as a tip.
  {
    qx::test::XClient& x = qx::test::TheSdlDesktop().x;
    // MoveTo is given no window, unlike Click, so the window's origin is added to the control's
    // centre by hand.
    const POINT origin = x.Origin(x.Shown());
    const POINT down = qx::ui::CentreOf(dialog, kMoveDown);
    x.MoveTo(origin.x + down.x, origin.y + down.y);
    EXPECT_TRUE(WaitFor([&] { return qx::ui::ShownTooltip() == u"\u2193 Move down"; }, 10));
    person.Keep("yarrowby-tip.png");
    const POINT list = qx::ui::CentreOf(dialog, kHostList);
    x.MoveTo(origin.x + list.x, origin.y + list.y);  // the tip goes with the pointer
    EXPECT_TRUE(WaitFor([&] { return qx::ui::ShownTooltip().empty(); }, 10));
  }
  // Only the pointer has moved since, so gamma is still the selected host and the one deleted.
  Click(dialog, kDeleteButton);
  EXPECT_TRUE(WaitFor([&] { return count() == 2; }, 10));
  person.Keep("yarrowby-moved.png");

  // Drovel for the selected host, from the configuration page's button.
  if (probe_) {
    EXPECT_TRUE(qx::ui::SelectPage(dlg.m_sheet.m_hWnd, dlg.m_sheet.GetPageIndex(&dlg.m_pageCfg)));
    HWND page = qx::ui::CurrentPage(dlg.m_sheet.m_hWnd);
    const POINT button = qx::ui::CentreOf(page, 1016);
    person.Keep("yarrowby-configuration.png");
    qx::test::TheSdlDesktop().x.Click(qx::test::TheSdlDesktop().x.Shown(), button.x, button.y);
    // The probe leaves this file when it runs, which shows that the button really started a
    // program.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(fs::path(folder_) / "drovel_run.txt"); }, 20));
    EXPECT_TRUE(WaitFor([&] { return dlg.ConfigurationManagerRunning(); }, 10));
    std::ofstream(fs::path(folder_) / "quit").put('\n');
    // A wait of zero returns at once, so WaitFor can poll the process handle until the probe has
    // seen the quit file and ended.
    EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(dlg.m_hDrovel, 0) == WAIT_OBJECT_0; }, 20));
    ::SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    // SendMessage returns after the dialog has handled the activation, so the dialog has had its
    // chance to notice that the process ended.
    EXPECT_FALSE(dlg.ConfigurationManagerRunning());
  } else {
    std::fprintf(stderr, "drovel.exe is beside the tests; the probe's round trip is left out\n");
  }

  EXPECT_EQ(Finish(dialog), IDOK);
  ASSERT_NE(hosts_, nullptr);
  EXPECT_EQ(std::u16string(Host_body(hosts_)->server_alias_name), u"alpha");
  ASSERT_NE(hosts_->next, nullptr);
  EXPECT_EQ(std::u16string(Host_body(hosts_->next)->server_alias_name), u"New Host");
  EXPECT_EQ(hosts_->next->next, nullptr);
}

// One insert makes a round trip: from a text file into the first host, out to one.wif, and from
// there into the second host.
TEST_F(YarrowbyOnSdl, APersonEditsAWebHostAndAddsExportsAndImportsAnInsert) {
  for (const char16_t* alias : {u"shop", u"store"}) {
    HostBody* web = Append_host(&hosts_, u"WEB");
    std::u16string text = alias;
    std::copy(text.begin(), text.end(), web->server_alias_name);
    std::strcpy(web->connection.szWebAddress, "http://shop.example/");
  }
  char* types[] = {const_cast<char*>("VT220"), const_cast<char*>("WEB"), nullptr};
  std::ofstream(fs::path(folder_) / "meta.txt", std::ios::binary) << "  <meta name=\"viewport\" content=\"width=240\">\r\n";
  CYarrowbyDlg dlg(&hosts_, &blobs_);
  dlg.m_termTypes = types;
  qx::test::SdlPerson person{&qx::test::TheSdlDesktop()};
  HWND dialog = Start(dlg);
  ASSERT_NE(dialog, nullptr);
  qx::test::XClient& x = qx::test::TheSdlDesktop().x;
  auto show = [&](int host, CHostPage& page) { return Show(dialog, dlg, host, page); };
  auto press = [&](HWND page, int id) {
    const POINT at = qx::ui::CentreOf(page, id);
    x.Click(x.Shown(), at.x, at.y);
  };
  auto rows = [&](HWND page) { return qx::ui::ItemCount(page, 1143); };

  // The start address, typed at its end.
  HWND page = show(0, dlg.m_pageHostWeb);
  press(page, 1015);
  // Keys go to the control with the focus, so the test must not type before the press has moved it
  // there.
  EXPECT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(page) == 1015; }, 10));
  // The press put the caret somewhere inside the address; End takes it behind the last letter, so
  // that x is appended.
  x.Tap(XK_End);
  x.Tap(XK_x);
  EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(page, 1015) == u"http://shop.example/x"; }, 10));
  person.Keep("yarrowby-webhost.png");
  // An allowed address through its dialog.
  page = show(0, dlg.m_pageWebFilter);
  press(page, 1083);
  // Types "in" and Return; the same two letters are expected in szWebFilters after OK.
  ASSERT_NE(person.Answer(qx::ui::ByTemplate(128), "yarrowby-filter-address.png", {XK_i, XK_n, XK_Return}), nullptr);
  EXPECT_TRUE(WaitFor([&] { return qx::ui::ItemCount(page, 1082) == 1; }, 10));
  person.Keep("yarrowby-filter.png");
  // An insert from a text file, then exported.
  page = show(0, dlg.m_pageWebInsert);
  // Queued before the press, because the button opens the file dialog straight away and takes its
  // answer from the queue.
  qx::ui::QueueFileDialogAnswer(qx::WidenUtf8(folder_) + u"/meta.txt");
  press(page, 1083);
  HWND insert = qx::ui::WaitForDialog(qx::ui::ByTemplate(142));
  ASSERT_NE(insert, nullptr);
  // The press on OK below aims at the window the display shows, so one has to be up.
  EXPECT_TRUE(WaitFor([&] { return x.Shown() != 0; }, 10));
  person.Keep("yarrowby-insert.png");
  press(insert, IDOK);
  EXPECT_TRUE(qx::ui::WaitForDialogEnd(insert));
  EXPECT_TRUE(WaitFor([&] { return rows(page) == 1; }, 10));
  person.Keep("yarrowby-inserts.png");
  // A file left from before would satisfy the wait below without any export.
  fs::remove(fs::path(folder_) / "one.wif");
  qx::ui::QueueFileDialogAnswer(qx::WidenUtf8(folder_) + u"/one.wif");
  press(page, 1152);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(fs::path(folder_) / "one.wif"); }, 10));
  // Imported under the other host.
  page = show(1, dlg.m_pageWebInsert);
  // The insert made under the first host must not show here, or the count of 1 after the import
  // would prove nothing.
  EXPECT_EQ(rows(page), 0);
  qx::ui::QueueFileDialogAnswer(qx::WidenUtf8(folder_) + u"/one.wif");
  press(page, 1151);
  EXPECT_TRUE(WaitFor([&] { return rows(page) == 1; }, 10));
  EXPECT_EQ(qx::ui::ItemText(page, 1143, 0, 1), u"Bottom of the head");
  person.Keep("yarrowby-imported.png");

  EXPECT_EQ(Finish(dialog), IDOK);
  EXPECT_STREQ(Host_body(hosts_)->connection.szWebAddress, "http://shop.example/x");
  EXPECT_STREQ(Host_body(hosts_)->connection.szWebFilters, "in");
  std::ifstream in(fs::path(folder_) / "WEBDATA.BIN", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WebInsertSet set;
  // Two is the insert of the first host plus the one imported under the second.
  EXPECT_EQ(Decode_web_inserts(reinterpret_cast<const BYTE*>(file.data()), file.size(), set), 2);
}


// Host 0 is a VT220 and host 1 an IBM-3179-2, so that the pages of both kinds are reached in one
// run. The vt and ibm pointers are read again after OK, which relies on the dialog editing the
// host bodies in place.
TEST_F(YarrowbyOnSdl, APersonEditsTheTerminalLoginLanguageAndSshPages) {
  HostBody* vt = Append_host(&hosts_, u"VT220");
  std::u16string text = u"vt";
  std::copy(text.begin(), text.end(), vt->server_alias_name);
  // One letter is enough to give the host an address, without which its page could not be left.
  vt->server_ip_address[0] = u'h';
  vt->bSshEnable = 1;
  vt->connection.bSshTunnel = 1;
  vt->connection.nSshTunnelPort = 22;
  vt->connection.szSshTunnelAddress[0] = u't';
  HostBody* ibm = Append_host(&hosts_, u"IBM-3179-2");
  text = u"ibm";
  std::copy(text.begin(), text.end(), ibm->server_alias_name);
  ibm->server_ip_address[0] = u'i';
  char* types[] = {const_cast<char*>("VT220"), const_cast<char*>("IBM-3179-2"), nullptr};
  // The tests' SSH extension beside the program.
  HKEY extension = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\SSH", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &extension, nullptr),
            ERROR_SUCCESS);
  const std::u16string library = u"yarrowby_sshtest.dll";
  RegSetValueExW(extension, u"ExtensionDllPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                 DWORD((library.size() + 1) * 2));
  RegCloseKey(extension);
  PageOptions options;
  options.showLanguagePage = options.allCodePages = true;
  Set_page_options(options);
  CYarrowbyDlg dlg(&hosts_, &blobs_);
  dlg.m_termTypes = types;
  qx::test::SdlPerson person{&qx::test::TheSdlDesktop()};
  HWND dialog = Start(dlg);
  ASSERT_NE(dialog, nullptr);
  qx::test::XClient& x = qx::test::TheSdlDesktop().x;
  auto show = [&](int host, CHostPage& page) { return Show(dialog, dlg, host, page); };
  // A click on a control, then a key typed into it.
  auto type = [&](HWND page, int id, KeySym key, const std::u16string& expected) {
    const POINT at = qx::ui::CentreOf(page, id);
    x.Click(x.Shown(), at.x, at.y);
    EXPECT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(page) == id; }, 10)) << id;
    x.Tap(key);
    EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(page, id) == expected; }, 10)) << id;
  };
  auto click = [&](HWND page, int id) {
    const POINT at = qx::ui::CentreOf(page, id);
    // Read before the press and compared with the state after it, so the same helper serves for
    // setting and for clearing a box.
    const UINT before = qx::ui::ButtonCheck(page, id);
    x.Click(x.Shown(), at.x, at.y);
    EXPECT_TRUE(WaitFor([&] { return qx::ui::ButtonCheck(page, id) != before; }, 10)) << id;
  };

  HWND page = show(0, dlg.m_pageVt);
  type(page, 1018, XK_x, u"x");
  person.Keep("yarrowby-vt.png");
  page = show(0, dlg.m_pageAutoLogin);
  click(page, 1011);
  EXPECT_FALSE(qx::ui::ControlEnabled(page, 1008));
  type(page, 1010, XK_l, u"l");
  person.Keep("yarrowby-autologin.png");
  page = show(0, dlg.m_pageSshAutoLogin);
  type(page, 1008, XK_u, u"u");
  person.Keep("yarrowby-sshlogin.png");
  page = show(0, dlg.m_pageSsh);
  click(page, 1059);
  person.Keep("yarrowby-ssh.png");
  // The private key dialog, and the pass-phrase prompt of a key file
  // puttygen made (when it is installed).
  click(page, 1058);
  {
    // Pressed without the click helper, which waits for a changed check state; this button opens a
    // dialog instead.
    const POINT at = qx::ui::CentreOf(page, 1047);
    x.Click(x.Shown(), at.x, at.y);
  }
  HWND key = qx::ui::WaitForDialog(qx::ui::ByTemplate(115));
  ASSERT_NE(key, nullptr);
  person.Keep("yarrowby-key.png");
  std::ofstream(fs::path(folder_) / "pw.txt") << "sesame\n";
  // The result is 0 only when puttygen ran and made the file, so a machine without it skips the
  // pass-phrase part and goes on.
  const bool puttygen = std::system(("puttygen -q -t ed25519 -C locked --new-passphrase '" + folder_ +
                                     "/pw.txt' -o '" + folder_ + "/locked.ppk' </dev/null >/dev/null 2>&1")
                                        .c_str()) == 0;
  if (puttygen) {
    qx::ui::QueueFileDialogAnswer(qx::WidenUtf8(folder_) + u"/locked.ppk");
    const POINT load = qx::ui::CentreOf(key, 3);
    x.Click(x.Shown(), load.x, load.y);
    // The keys spell the word written to pw.txt, followed by Return.
    HWND ask = person.Answer(qx::ui::ByTemplate(116), "yarrowby-passphrase.png",
                             {XK_s, XK_e, XK_s, XK_a, XK_m, XK_e, XK_Return});
    ASSERT_NE(ask, nullptr);
    // The key type appears once the file has been opened with the pass phrase, so this wait proves
    // that the prompt accepted it.
    EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(key, 1053) == u"ssh-ed25519"; }, 20));
    person.Keep("yarrowby-key-loaded.png");
  }
  const POINT cancel = qx::ui::CentreOf(key, IDCANCEL);
  x.Click(x.Shown(), cancel.x, cancel.y);
  EXPECT_TRUE(qx::ui::WaitForDialogEnd(key));
  // The second press on 1058 undoes the first, while 1059 was pressed once and stays changed.
  click(page, 1058);
  page = show(0, dlg.m_pageLanguage);
  qx::ui::ChooseItemByText(page, 1041, u"Latin I (ANSI) - CP1252");
  person.Keep("yarrowby-language.png");
  page = show(0, dlg.m_pageAutoLaunch);
  // Chosen by index; the same 2 is expected in nAutoLaunchSession.
  qx::ui::ChooseItem(page, 1091, 2);
  person.Keep("yarrowby-autolaunch.png");
  page = show(1, dlg.m_page5250);
  type(page, 1019, XK_d, u"d");
  person.Keep("yarrowby-5250.png");
  page = show(1, dlg.m_pageAutoLoginIbm);
  type(page, 1067, XK_q, u"q");
  person.Keep("yarrowby-autologinibm.png");
  page = show(1, dlg.m_pageLanguage);
  qx::ui::ChooseItemByText(page, 1042, u"U.S./Canada (37 IBM EBCDIC)");
  qx::ui::ChooseItemByText(page, 1044, u"Netherlands");
  person.Keep("yarrowby-language-ibm.png");

  EXPECT_EQ(Finish(dialog), IDOK);
  EXPECT_EQ(std::u16string(vt->telnet_negotiation_string), u"x");
  // The test typed no such name; the dialog stored it.
  EXPECT_EQ(std::u16string(vt->name_to_use), u"*TERM*");
  EXPECT_EQ(std::u16string(vt->command_to_use), u"l");
  EXPECT_STREQ(vt->connection.szSshLoginName, "u");
  EXPECT_EQ(vt->connection.bSshNoSavePasswords, 1);
  // The number comes from the entry chosen by its text, CP1252, just as 37 does for the IBM host.
  EXPECT_EQ(vt->nCodePage, 1252);
  EXPECT_EQ(vt->nAutoLaunchSession, 2);
  EXPECT_EQ(std::u16string(ibm->LU_ID), u"d");
  EXPECT_EQ(std::u16string(ibm->name_to_use), u"q");
  EXPECT_EQ(ibm->nConversionType, 37);
  // The keyboard is chosen as Netherlands but stored under its code.
  EXPECT_STREQ(ibm->szKeyboardType, "NEB");
}


// The first server is filled in beforehand to see how saved values are shown and replaced; the
// second is filled in through its page. A reconnect string that cannot be read is then refused and
// repaired before OK goes through.
TEST_F(YarrowbyOnSdl, APersonEditsAHostWithProxyServers) {
  HostBody* vt = Append_host(&hosts_, u"VT220");
  const std::u16string alias = u"dock", address = u"10.0.0.5", server = u"fg1.example";
  std::copy(alias.begin(), alias.end(), vt->server_alias_name);
  std::copy(address.begin(), address.end(), vt->server_ip_address);
  ServerEntry& first = vt->servers[0];
  first.Ferrogate_nType = 4;
  first.Ferrogate_nPort = 4430;
  first.Ferrogate_nDisconnect = 2;
  std::copy(server.begin(), server.end(), first.Ferrogate_szAddr);
  // Counts the stored bytes, not the letters shown: A and a carriage return are 2 bytes, and the
  // page writes them as "A%0D" because the return is byte 0x0D.
  first.reconnectLength = 2;
  first.Ferrogate_nReconnectString[0] = 'A';
  first.Ferrogate_nReconnectString[1] = '\r';
  first.Ferrogate_nEncryptionType = 1;
  // The page shows one star for each character of the key, so 10 gives ten stars and nothing of
  // the key itself.
  first.Ferrogate_nEncryptionKeyLength = 10;
  CYarrowbyDlg dlg(&hosts_, &blobs_);
  dlg.m_termTypes = types_;
  qx::test::SdlPerson person{&qx::test::TheSdlDesktop()};
  HWND dialog = Start(dlg);
  ASSERT_NE(dialog, nullptr);
  qx::test::XClient& x = qx::test::TheSdlDesktop().x;
  auto show = [&](CHostPage& page) { return Show(dialog, dlg, 0, page); };
  auto typeInto = [&](HWND page, int id, const char* letters, const std::u16string& expected) {
    const POINT at = qx::ui::CentreOf(page, id);
    x.Click(x.Shown(), at.x, at.y);
    EXPECT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(page) == id; }, 10)) << id;
    qx::test::TypeLetters(x, letters);
    EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(page, id) == expected; }, 10))
        << id << " " << qx::NarrowUtf8(qx::ui::ControlText(page, id));
  };

  HWND page = show(dlg.m_pageServer[0]);
  EXPECT_EQ(qx::ui::ControlText(page, 1028), u"A%0D");
  EXPECT_EQ(qx::ui::ControlText(page, 1100), u"**********");
  person.Keep("yarrowby-proxyserver-masked.png");
  // Typing into the mask, wherever the pointer put the caret, keeps only
  // what was typed.
  typeInto(page, 1100, "dockkey1", u"dockkey1");
  person.Keep("yarrowby-proxyserver1.png");
  // The second server, a version 3 server with its port filled in.
  page = show(dlg.m_pageServer[1]);
  // Index 2 is stored as type 3, and choosing it also fills in the port.
  qx::ui::ChooseItem(page, 1029, 2);
  EXPECT_EQ(qx::ui::ControlText(page, 1021), u"4430");
  typeInto(page, 1015, "fg2", u"fg2");
  typeInto(page, 1028, "bye", u"bye");
  person.Keep("yarrowby-proxyserver2.png");
  // A reconnect string that does not read keeps the person on the page.
  qx::ui::SetControlText(page, 1028, u"bye%0G");
  // Finish would not do here: it expects the dialog to end and would cancel it after the refusal.
  Click(dialog, kOkButton);
  // With no keys to send, the box stays open for the press on its OK below.
  HWND box = person.Answer(qx::ui::AnyMessageBox(), "yarrowby-proxyserver-refused.png", {});
  ASSERT_NE(box, nullptr);
  Click(box, IDOK);
  EXPECT_TRUE(qx::ui::WaitForDialogEnd(box));
  // The dialog is disabled while the box is up, so being enabled again shows that the box has let
  // go of it; the focus must land on the refused field.
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(dialog) && qx::ui::FocusedControl(page) == 1028; }, 10));
  EXPECT_EQ(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd), page);
  // Without the repair OK would be refused again and Finish would end in Cancel.
  qx::ui::SetControlText(page, 1028, u"bye");
  EXPECT_EQ(Finish(dialog), IDOK);
  Sha1Context context;
  Sha1_init(&context);
  // Eight letters without the closing zero: the key is kept as the SHA-1 digest of exactly what
  // was typed.
  Sha1_update(&context, reinterpret_cast<const BYTE*>("dockkey1"), 8);
  BYTE digest[kSha1DigestSize];
  Sha1_final(digest, &context);
  // The length is that of the typed key, 8, not that of the 20-byte digest stored beside it.
  EXPECT_EQ(first.Ferrogate_nEncryptionKeyLength, 8);
  EXPECT_EQ(std::memcmp(first.Ferrogate_nEncryptionKey, digest, kSha1DigestSize), 0);
  EXPECT_EQ(vt->servers[1].Ferrogate_nType, 3);
  EXPECT_EQ(std::u16string(vt->servers[1].Ferrogate_szAddr), u"fg2");
  EXPECT_EQ(vt->servers[1].Ferrogate_nPort, 4430);
  // "bye" has no escapes, so its three letters are three bytes.
  EXPECT_EQ(vt->servers[1].reconnectLength, 3);
}

#endif

}  // namespace
}  // namespace yarrowby::test

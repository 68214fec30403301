// The terminal, launch and automatic login pages: which pages a host gets,
// what they show of a host and what they store back, and the escape form
// of login answers.
#include <gmock/gmock.h>

#include <optional>

#include "desktop/hostprofiles/login_text.h"
#include "desktop/hostprofiles/page_fields.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using qx::ui::ButtonCheck;
using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::SetControlText;

// With `hide` set, a closing return is left out of the shown text: "secret\r" shows as "secret",
// and without the flag as "secret\0D". Control characters become a backslash and two upper-case
// hex digits, U+0085 included, and a backslash is doubled so that it cannot be taken for the start
// of an escape. U+00E9 is printable and stays as it is.
TEST(LoginText, EscapesWhatIsNotPrintable) {
  struct Case {
    std::u16string text;
    bool hide;
    std::u16string shown;
  };
  const std::vector<Case> cases = {
      {u"secret\r", true, u"secret"},        {u"secret\r", false, u"secret\\0D"},
      {u"\r", true, u"\\0D"},                // the first character is never hidden
      {u"a\\b\r", true, u"a\\\\b\\0D"},      // after an escape the return shows
      {u"\x1B[A", true, u"\\1B[A"},          {u"a\rb\r", false, u"a\\0Db\\0D"},
      {u"caf\u00E9", true, u"caf\u00E9"},    {u"\x7F\x85", false, u"\\7F\\85"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeLoginText(c.text, c.hide), c.shown) << qx::NarrowUtf8(c.text);
}

// With `add` set, a plain answer gets its return back, but nothing is added to an empty answer or
// after an escape that produced a control character: "\1B[A" stays as decoded although it ends in
// a plain A. Escapes of printable characters do not count, so "\41\42" becomes "AB\r".
TEST(LoginText, DecodesEscapesAndAddsTheReturnOnlyToPlainAnswers) {
  struct Case {
    std::u16string shown;
    bool add;
    std::u16string text;
  };
  // A backslash starts an escape before another backslash or before two hex digits of either case.
  // In "a\xb", "a\4" and "a\" it is an ordinary character, and the return is still added.
  const std::vector<Case> cases = {
      {u"secret", true, u"secret\r"},       {u"", true, u""},
      {u"\\1B[A", true, u"\x1B[A"},         {u"ab\\0D\\0A", true, u"ab\r\n"},
      {u"a\\\\b", true, u"a\\b\r"},         {u"a\\xb", true, u"a\\xb\r"},
      {u"a\\", true, u"a\\\r"},             {u"a\\4", true, u"a\\4\r"},
      {u"\\E9", true, u"\u00E9\r"},         {u"\\e9", false, u"\u00E9"},
      {u"cmd\\0D", false, u"cmd\r"},        {u"\\41\\42", true, u"AB\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeLoginText(c.shown, c.add), c.text) << qx::NarrowUtf8(c.shown);
}

// Tests set up the first host, edit it through OnPage and then read it back from `hosts_`. OnPage
// finishes with OK, so expectations on stored values belong after the call and those on shown
// values inside `drive`.
class TerminalPagesTest : public YarrowbyTest {
 protected:
  // Shows page `page` of the first host and runs `drive` on its window.
  using Page = CHostPage& (*)(CYarrowbyDlg&);
  // `page` is a plain function pointer, so the lambda that picks the page must capture nothing,
  // while `drive` may capture. The ASSERT leaves the inner lambda alone: if the page cannot be
  // activated, `drive` and OK are skipped, but the calling test is not ended by it.
  void OnPage(Page page, const std::function<void(HWND page)>& drive) {
    RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
      qx::ui::ChooseItem(dialog, kHostList, 0);
      ASSERT_TRUE(dlg.m_sheet.SetActivePage(&page(dlg)));
      drive(PageWindow(dialog));
      ClickButton(dialog, kOkButton);
    });
  }
};

TEST_F(TerminalPagesTest, LuNameAndNegotiationTextGoBackUnchanged) {
  HostBody& ibm = AddHost(u"ibm", u"IBM-3278-2");
  // Ten bytes are four UTF-16 units and the terminating zero.
  std::memcpy(ibm.LU_ID, u"LU01", 10);
  OnPage([](CYarrowbyDlg& d) -> CHostPage& { return d.m_page3270; }, [](HWND page) {
    EXPECT_EQ(ControlText(page, 1019), u"LU01");
    SetControlText(page, 1019, u"TERM\u00C4\U0001F600");
  });
  EXPECT_EQ(std::u16string(Host_body(hosts_)->LU_ID), u"TERM\u00C4\U0001F600");

  // Both lists are emptied so that the VT host becomes the first one, which is the host OnPage
  // chooses and Host_body(hosts_) reads. `ibm` must not be used from here on.
  Free_host_list(&hosts_);
  Free_block_list(&blobs_);
  HostBody& vt = AddHost(u"vt", u"VT220");
  std::memcpy(vt.telnet_negotiation_string, u"xterm", 12);
  OnPage([](CYarrowbyDlg& d) -> CHostPage& { return d.m_pageVt; }, [](HWND page) {
    EXPECT_EQ(ControlText(page, 1018), u"xterm");
    SetControlText(page, 1018, u"vt100");
  });
  EXPECT_EQ(std::u16string(Host_body(hosts_)->telnet_negotiation_string), u"vt100");
}

// The index of an entry is the value stored, with 0 for "None". The value 7 lies beyond the five
// entries, so it tests that OK does not replace a value the list cannot show.
TEST_F(TerminalPagesTest, AutoLaunchOffersNoneAndFourSessionsAndKeepsAnUnknownValue) {
  AddHost(u"a", u"VT220").nAutoLaunchSession = 7;
  AddHost(u"b", u"VT220").nAutoLaunchSession = 3;
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    qx::ui::ChooseItem(dialog, kHostList, 0);
    dlg.m_sheet.SetActivePage(&dlg.m_pageAutoLaunch);
    HWND page = PageWindow(dialog);
    // An ASSERT, because the loop below reads exactly five entries.
    ASSERT_EQ(qx::ui::ItemCount(page, 1091), 5);
    std::vector<std::u16string> entries;
    for (int k = 0; k < 5; ++k) entries.push_back(qx::ui::ItemText(page, 1091, k));
    EXPECT_THAT(entries, ::testing::ElementsAre(u"None", u"Session 1", u"Session 2", u"Session 3", u"Session 4"));
    EXPECT_EQ(qx::ui::SelectedItem(page, 1091), 0);
    qx::ui::ChooseItem(dialog, kHostList, 1);
    // After the change of host the page is activated again and its window fetched anew, rather
    // than relying on the handle taken for the first host.
    dlg.m_sheet.SetActivePage(&dlg.m_pageAutoLaunch);
    page = PageWindow(dialog);
    EXPECT_EQ(qx::ui::SelectedItem(page, 1091), 3);
    qx::ui::ChooseItem(page, 1091, 2);
    ClickButton(dialog, kOkButton);
  });
  // One OK stores both hosts: the first was merely looked at and keeps 7 although its page showed
  // "None", the second takes the new choice.
  EXPECT_EQ(Host_body(hosts_)->nAutoLaunchSession, 7);
  EXPECT_EQ(Host_body(hosts_->next)->nAutoLaunchSession, 2);
}

// Name and password hide their closing return and get it back when stored; the command shows it as
// \0D and gets none added. So a typed name "x" is stored as "x\r", but a typed command "\E9" as
// the single character U+00E9.
TEST_F(TerminalPagesTest, LoginAnswersShowAndStoreInTheirForms) {
  struct Case {
    const char16_t *name, *password, *command;  // stored
    const char16_t *shownName, *shownPassword, *shownCommand;
    const char16_t *typedName, *typedPassword, *typedCommand;  // null: left as shown
    const char16_t *storedName, *storedPassword, *storedCommand;
  };
  // In the fourth row a stored name of a lone return shows as empty and is saved as empty,
  // although EncodeLoginText itself gives "\0D" for that text.
  const std::vector<Case> cases = {
      // Unchanged answers come back as they were.
      {u"me\r", u"secret\r", u"ls\r", u"me", u"secret", u"ls\\0D", nullptr, nullptr, nullptr, u"me\r", u"secret\r",
       u"ls\r"},
      // Explicit escapes: no return is added after a control character.
      {u"", u"", u"", u"", u"", u"", u"a\\b", u"\\1B[A", u"x\\0Dy", u"a\\b\r", u"\x1B[A", u"x\ry"},
      // An empty name stays empty: the client would send a lone return.
      {u"", u"", u"", u"", u"", u"", u"", u"pw\\0D\\0A", u"", u"", u"pw\r\n", u""},
      {u"\r", u"", u"", u"", u"", u"", nullptr, nullptr, nullptr, u"", u"", u""},
      {u"", u"", u"", u"", u"", u"", u"x", u"a\\\\b\\q", u"\\E9", u"x\r", u"a\\b\\q\r", u"\u00E9"},
  };
  for (const Case& c : cases) {
    // Each case needs its host at the head of the list, so the host of the case before has to go
    // first.
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = AddHost(u"h", u"VT220");
    Store_text(host.name_to_use, c.name);
    Store_text(host.password_to_use, c.password);
    Store_text(host.command_to_use, c.command);
    OnPage([](CYarrowbyDlg& d) -> CHostPage& { return d.m_pageAutoLogin; }, [&](HWND page) {
      // The test sets no prompts: these are the texts the page shows for a new host, and the name
      // prompt is checked again in the stored host after OK.
      EXPECT_EQ(ControlText(page, 1004), u"login:");
      EXPECT_EQ(ControlText(page, 1006), u"password:");
      EXPECT_EQ(ControlText(page, 1008), c.shownName);
      EXPECT_EQ(ControlText(page, 1009), c.shownPassword);
      EXPECT_EQ(ControlText(page, 1010), c.shownCommand);
      if (c.typedName) SetControlText(page, 1008, c.typedName);
      if (c.typedPassword) SetControlText(page, 1009, c.typedPassword);
      if (c.typedCommand) SetControlText(page, 1010, c.typedCommand);
    });
    EXPECT_EQ(std::u16string(Host_body(hosts_)->name_to_use), c.storedName);
    EXPECT_EQ(std::u16string(Host_body(hosts_)->password_to_use), c.storedPassword);
    EXPECT_EQ(std::u16string(Host_body(hosts_)->command_to_use), c.storedCommand);
    EXPECT_EQ(std::u16string(Host_body(hosts_)->login_name_prompt), u"login:");
  }
}

// The 30-character limit holds for what is stored, not for the escape
// form shown: a stored command of 28 to 30 characters ending in a return
// shows as 31 to 33 and once stopped OK on a host nobody had changed.
TEST_F(TerminalPagesTest, AnswersLoadedWholeSaveUnchangedAndTheLimitCountsWhatIsStored) {
  // `escapes30` is the extreme case: each character shows as the three characters "\1B", so 30
  // stored characters show as 90.
  const std::u16string a29(29, u'a'), a30(30, u'a'), escapes30(30, u'\x1B');
  std::u16string escaped10;
  // Thirty typed characters that decode to ten returns. With twenty more behind them the command
  // is 50 characters as typed but 30 as stored, just within the limit.
  for (int k = 0; k < 10; ++k) escaped10 += u"\\0D";
  struct Case {
    const char* what;
    std::u16string password, command;                     // stored
    std::optional<std::u16string> typedPassword, typedCommand;  // none: left as shown
    bool refused;
    std::u16string storedPassword, storedCommand;
  };
  // The password of 30 without a return must come back without one, although a typed plain answer
  // would get it. In the last row "\41" decodes to A and makes a 31st character, so the old
  // password has to survive the refusal.
  const std::vector<Case> cases = {
      {"30 characters ending in a return", a29 + u"\r", a29 + u"\r", {}, {}, false, a29 + u"\r", a29 + u"\r"},
      {"a return and a line feed", u"", std::u16string(28, u'c') + u"\r\n", {}, {}, false, u"",
       std::u16string(28, u'c') + u"\r\n"},
      {"30 control characters", escapes30, escapes30, {}, {}, false, escapes30, escapes30},
      {"a password of 30 without its return", a30, u"", {}, {}, false, a30, u""},
      {"ten escapes and twenty characters typed", u"", u"", {}, escaped10 + std::u16string(20, u'x'), false, u"",
       std::u16string(10, u'\r') + std::u16string(20, u'x')},
      {"31 characters typed as a command", u"", u"old", {}, a30 + u"b", true, u"", u"old"},
      {"31 characters typed as a password", u"old\r", u"", a30 + u"\\41", {}, true, u"old\r", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Free_host_list(&hosts_);
    Free_block_list(&blobs_);
    HostBody& host = AddHost(u"h", u"VT220");
    Store_text(host.password_to_use, c.password.c_str());
    Store_text(host.command_to_use, c.command.c_str());
    // Reading the boxes also empties the record, so that the check after OnPage sees only the
    // messages of this case.
    Boxes();
    OnPage([](CYarrowbyDlg& d) -> CHostPage& { return d.m_pageAutoLogin; }, [&](HWND page) {
      if (c.typedPassword) SetControlText(page, 1009, c.typedPassword->c_str());
      if (c.typedCommand) {
        SetControlText(page, 1010, c.typedCommand->c_str());
        // The edit keeps all that was typed: the limit is checked on leaving.
        EXPECT_EQ(ControlText(page, 1010), *c.typedCommand);
      }
    });
    const std::vector<std::u16string> boxes = Boxes();
    if (c.refused) {
      // The size is asserted first because the next line reads boxes[0].
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], u"Please enter no more than 30 characters. An escape such as \\0D counts as one character.");
    } else {
      EXPECT_TRUE(boxes.empty()) << qx::NarrowUtf8(boxes.empty() ? u"" : boxes[0]);
    }
    EXPECT_EQ(std::u16string(Host_body(hosts_)->password_to_use), c.storedPassword);
    EXPECT_EQ(std::u16string(Host_body(hosts_)->command_to_use), c.storedCommand);
  }
}

// The stored text "*TERM*" stands for a ticked box and never appears in the edit, which is empty
// and disabled while the box is ticked.
TEST_F(TerminalPagesTest, TheDeviceMarkerDisablesItsAnswer) {
  HostBody& host = AddHost(u"h", u"VT220");
  Store_text(host.name_to_use, u"*TERM*");
  Store_text(host.password_to_use, u"*TERM*");
  OnPage([](CYarrowbyDlg& d) -> CHostPage& { return d.m_pageAutoLogin; }, [](HWND page) {
    EXPECT_EQ(ButtonCheck(page, 1011), UINT(BST_CHECKED));
    EXPECT_EQ(ControlText(page, 1008), u"");
    EXPECT_FALSE(ControlEnabled(page, 1008));
    EXPECT_FALSE(ControlEnabled(page, 1009));
    EXPECT_TRUE(ControlEnabled(page, 1010));
    // Clearing the box enables the edit but does not bring the marker back as text, so the name is
    // stored empty below.
    ClickButton(page, 1011);
    EXPECT_TRUE(ControlEnabled(page, 1008));
    EXPECT_EQ(ControlText(page, 1008), u"");
    // The opposite direction: ticking the box of the command disables its edit, and OK stores the
    // marker. The password is left alone and keeps the marker it was loaded with.
    ClickButton(page, 1013);
    EXPECT_FALSE(ControlEnabled(page, 1010));
  });
  EXPECT_EQ(std::u16string(Host_body(hosts_)->name_to_use), u"");
  EXPECT_EQ(std::u16string(Host_body(hosts_)->password_to_use), u"*TERM*");
  EXPECT_EQ(std::u16string(Host_body(hosts_)->command_to_use), u"*TERM*");
}

// These fields are char arrays, so the page converts between UTF-16 and code page 1252, where 0xC4
// is U+00C4. The menu is not edited and must come back with the same byte.
TEST_F(TerminalPagesTest, NarrowSignOnTextsTakeCodePage1252AndTheirWidths) {
  HostBody& host = AddHost(u"h", u"IBM-3179-2");
  std::strcpy(host.szAutologinMenu, "MAIN\xC4");
  OnPage([](CYarrowbyDlg& d) -> CHostPage& { return d.m_pageAutoLoginIbm; }, [](HWND page) {
    EXPECT_EQ(ControlText(page, 1070), u"MAIN\u00C4");
    SetControlText(page, 1067, u"QSECOFR");
    // Omega and the emoji are not in code page 1252 and become one question mark each, although
    // the emoji takes two UTF-16 units; the euro sign becomes 0x80.
    SetControlText(page, 1069, u"PGM\u03A9\U0001F600\u20AC");
    SetControlText(page, 1071, u"0123456789");
  });
  // No return is added on this page, unlike the name on the automatic login page.
  EXPECT_EQ(std::u16string(Host_body(hosts_)->name_to_use), u"QSECOFR");
  EXPECT_STREQ(Host_body(hosts_)->szAutologinProgram, "PGM??\x80");
  EXPECT_STREQ(Host_body(hosts_)->szAutologinMenu, "MAIN\xC4");
  EXPECT_STREQ(Host_body(hosts_)->szAutologinCurrentLibrary, "0123456789");

  Free_host_list(&hosts_);
  Free_block_list(&blobs_);
  AddHost(u"s", u"VT220").bSshEnable = 1;
  const std::u16string longPassword(100, u'p');
  OnPage([](CYarrowbyDlg& d) -> CHostPage& { return d.m_pageSshAutoLogin; }, [&](HWND page) {
    SetControlText(page, 1008, u"J\u00F6rg\u4E00");
    SetControlText(page, 1009, longPassword.c_str());
  });
  EXPECT_STREQ(Host_body(hosts_)->connection.szSshLoginName, "J\xF6rg?");
  EXPECT_EQ(std::string(Host_body(hosts_)->connection.szSshPassword), std::string(100, 'p'));
}

// The field holds four units and the terminating zero. "ab" and a surrogate pair fill it exactly.
TEST(PageFields, CutsNeverSplitAPair) {
  WCHAR field[5];
  Store_text(field, u"ab\U0001F600");
  EXPECT_EQ(std::u16string(field), u"ab\U0001F600");
  // Five units for four places: a plain cut would keep the first half of the pair, so the whole
  // pair is dropped and "abc" remains. In the next text the cut falls behind the b, and the pair
  // stays.
  Store_text(field, u"abc\U0001F600");
  EXPECT_EQ(std::u16string(field), u"abc");
  Store_text(field, u"a\U0001F600bc");
  EXPECT_EQ(std::u16string(field), u"a\U0001F600b");
  Store_text(field, u"ab\U0001F600", 3);
  EXPECT_EQ(std::u16string(field), u"ab");
  char narrow[4];
  // The cut applies to the converted text: two pairs give two question marks, U+00E9 gives one
  // byte, and with that the three places before the zero are full.
  Store_narrow(narrow, CString(u"\U0001F600\U0001F600\u00E9zz"));
  EXPECT_STREQ(narrow, "??\xE9");
}

}  // namespace
}  // namespace yarrowby::test

// The speech-to-text sheet and the result editor driven through
// automation: the "action:" texts each choice builds and reads, the
// editor's checks, the pages' order with Verify, the grammar choice over a
// grammar.gcf named in the registry, and the commands that open the sheet.
#include <fstream>
#include <iterator>

#include "desktop/reformatdesign/rule_commands.h"
#include "desktop/reformatdesign/speech_dialogs.h"
#include "platform/display/display.h"
#include "platform/ui/automation.h"
#include "shared/collection/data_collection.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/support/sheet_clicks.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;

// The dialogs are modal, so each is answered by a callback registered before DoModal. The callback
// has to close the window in the end, or DoModal does not return; results are read from the dialog
// object afterwards.
class SpeechDialogs : public GridmorphTest {
 protected:
  // Runs the result editor on `action`; `drive` answers it.
  INT_PTR Edit(CSpeechToTextActionResultDlg& dialog, const std::u16string& result, const std::u16string& action,
               std::function<void(HWND)> drive) {
    // The fields are filled before DoModal, because the dialog shows them in its controls when it
    // opens.
    dialog.m_result = result.c_str();
    dialog.m_action = action.c_str();
    ui::OnDialog(ui::ByTemplate(IDD_STT_RESULT), std::move(drive));
    return dialog.DoModal();
  }
  // Runs the sheet; `drive` gets the sheet's window.
  INT_PTR Run(CSpeechToText& sheet, std::function<void(HWND)> drive) {
    // The sheet is recognised by its caption, while the result editor above is recognised by its
    // template.
    ui::OnDialog(ui::ByCaption(u"Speech-to-Text"), std::move(drive));
    return sheet.DoModal();
  }
  // grammar.gcf with these bytes beside a library the registry names.
  void Grammar_file(const std::string& bytes) {
    // The registry names the library and not the grammar file, which is looked for in the same
    // folder. Tests that do not call this see the page without a grammar file.
    WriteHostFile(CurrentFolder() + "/speech/grammar.gcf", bytes);
    std::u16string library;
    // Registry paths use backslashes, so each slash is turned while the path is widened.
    for (char c : CurrentFolder() + "/speech/SpeechToText.dll") library += c == '/' ? u'\\' : static_cast<char16_t>(c);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\SpeechToText", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts bytes and includes the closing null: three characters would give (3 + 1) * 2
    // = 8.
    RegSetValueExW(key, u"ExtensionDllPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                   static_cast<DWORD>((library.size() + 1) * 2));
    RegCloseKey(key);
  }
  // The entries differ in name only; their sources are identical.
  static std::string Collection(const std::vector<std::string>& names) {
    std::vector<CollectionEntry> entries;
    for (const std::string& name : names) entries.push_back({name, "", "#BNF+EM;\n"});
    return Write_data_collection(entries);
  }
  // Builds the second grammar file format by hand: a padded title, three numbers of which the last
  // is the count, then one record for each name.
  static std::string Stt2(const std::vector<std::string>& names) {
    std::string out("Quorvane STT2 Collection");
    // The title has 24 characters, so four zero bytes fill it up to 28.
    out.resize(28, '\0');
    // Writes four bytes, lowest first: 5 becomes 05 00 00 00.
    const auto number = [&](uint32_t value) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    };
    number(1);
    number(0);
    number(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
      // A name has its length in front and no closing null. For "A" the record takes 4 + 1 + 12 =
      // 17 bytes.
      number(static_cast<uint32_t>(name.size()));
      out += name;
      number(0);
      number(0);
      number(0);
    }
    return out;
  }
  static HWND Page(HWND sheet) { return ui::CurrentPage(sheet); }
  // Taking the boxes also clears them, so each call gives only what appeared since the one before.
  static std::vector<std::u16string> Messages() {
    std::vector<std::u16string> texts;
    for (const auto& box : ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  CGridmorphApp app_;
};

// Needs no fixture, since parsing and building work on plain texts. The cases pin that the prefix
// is read without regard to case, that round brackets stay part of the script name, and that a
// longer word such as "beeps" is not taken for "beep".
TEST(SpeechActionTexts, EachTextReadsBackAsItsChoiceAndFields) {
  struct Case {
    std::u16string text;
    SpeechChoice choice;
    std::u16string value, name, parameters;
    bool pause;
  } cases[] = {
      {u"action:string:hello", SpeechChoice::kReplace, u"hello", u"", u"", false},
      {u"ACTION:TEXT:Hi", SpeechChoice::kReplace, u"Hi", u"", u"", false},
      {u"action:key:[enter]", SpeechChoice::kKey, u"[enter]", u"", u"", false},
      {u"action:script:Sign(who)", SpeechChoice::kScript, u"", u"Sign(who)", u"", false},
      {u"action:qxswait: Sign [ #R# , 2 ] ", SpeechChoice::kScript, u"", u"Sign", u"#R# , 2", true},
      {u"action:qxs:Sign(a[b])", SpeechChoice::kScript, u"", u"Sign(a[b])", u"", false},
      {u"action:ida:IDA_BEEP", SpeechChoice::kIda, u"IDA_BEEP", u"", u"", false},
      {u"action:stt:stt_rate=2", SpeechChoice::kSetting, u"stt_rate=2", u"", u"", false},
      {u"action:tts:tts_volume=9", SpeechChoice::kSetting, u"tts_volume=9", u"", u"", false},
      {u"action:beep", SpeechChoice::kBeep, u"", u"", u"", false},
      {u"action:error", SpeechChoice::kErrorBeep, u"", u"", u"", false},
      {u"action:error_beep", SpeechChoice::kErrorBeep, u"", u"", u"", false},
      {u"action:restart", SpeechChoice::kRestart, u"", u"", u"", false},
      {u"action:cancel", SpeechChoice::kCancel, u"", u"", u"", false},
      {u"action:ignore", SpeechChoice::kIgnore, u"", u"", u"", false},
      {u"", SpeechChoice::kIgnore, u"", u"", u"", false},
      {u"action:beeps", SpeechChoice::kNone, u"", u"", u"", false},
      {u"action:vibrate:2", SpeechChoice::kNone, u"", u"", u"", false},
  };
  for (const Case& c : cases) {
    const SpeechAction read = Parse_speech_action(c.text);
    // Narrowed for the failure message only; the texts are plain ASCII.
    const std::string what(c.text.begin(), c.text.end());
    EXPECT_EQ(read.choice, c.choice) << what;
    EXPECT_EQ(read.value, c.value) << what;
    EXPECT_EQ(read.scriptName, c.name) << what;
    EXPECT_EQ(read.parameters, c.parameters) << what;
    EXPECT_EQ(read.pause, c.pause) << what;
  }
  // Rebuilding normalises the text: blanks around the name and just inside the brackets go, the
  // one before the comma stays.
  EXPECT_EQ(Build_speech_action(Parse_speech_action(u"action:qxswait: Sign [ #R# , 2 ] ")),
            u"action:qxswait:Sign[#R# , 2]");
  // A text that fits no choice cannot be rebuilt from its fields, so the second argument carries
  // the original through unchanged.
  EXPECT_EQ(Build_speech_action(Parse_speech_action(u"action:vibrate:2"), u"action:vibrate:2"), u"action:vibrate:2");
  const auto setting = [](const char16_t* value) {
    // Only the value is given, so whether stt or tts stands in the text has to come from how the
    // value begins.
    SpeechAction action;
    action.choice = SpeechChoice::kSetting;
    action.value = value;
    return Build_speech_action(action);
  };
  for (const char16_t* value : {u"stt_", u"rate=2", u""}) EXPECT_EQ(setting(value), u"");
  EXPECT_EQ(setting(u"TTS_"), u"action:tts:TTS_");
  // The valid indexes run from 0 to 26, and the first one past the end gives a null pointer.
  EXPECT_EQ(kIdaCount, 27);
  EXPECT_EQ(std::u16string(Ida_name(0)), u"IDA_PROGRAM_EXIT");
  EXPECT_EQ(std::u16string(Ida_name(26)), u"IDA_ERROR_BEEP");
  EXPECT_EQ(Ida_name(27), nullptr);
}

// Each radio button is tried in an editor opened on an empty action, which starts with Ignore
// chosen. That start is checked too, and choosing Ignore again still has to give "action:ignore".
TEST_F(SpeechDialogs, EachRadioButtonBuildsItsTextFromItsFields) {
  struct Case {
    int radio;
    int field;
    std::u16string typed;
    std::u16string text;
  } cases[] = {
      {IDC_STT_REPLACE_RADIO, IDC_STT_REPLACE_TEXT, u"yes", u"action:text:yes"},
      {IDC_STT_KEY_RADIO, IDC_STT_KEY_TEXT, u"[tab]", u"action:key:[tab]"},
      {IDC_STT_SETTING_RADIO, IDC_STT_SETTING, u"stt_rate=2", u"action:stt:stt_rate=2"},
      {IDC_STT_IDA_RADIO, 0, u"", u"action:ida:IDA_SESSION_DISCONNECT"},
      {IDC_STT_BEEP_RADIO, 0, u"", u"action:beep"},
      {IDC_STT_ERROR_BEEP_RADIO, 0, u"", u"action:error_beep"},
      {IDC_STT_RESTART_RADIO, 0, u"", u"action:restart"},
      {IDC_STT_CANCEL_RADIO, 0, u"", u"action:cancel"},
      {IDC_STT_IGNORE_RADIO, 0, u"", u"action:ignore"},
  };
  for (const Case& c : cases) {
    CSpeechToTextActionResultDlg dialog;
    ASSERT_EQ(Edit(dialog, u"r", u"",
                   [&](HWND window) {
                     EXPECT_EQ(ui::ButtonCheck(window, IDC_STT_IGNORE_RADIO), static_cast<UINT>(BST_CHECKED));
                     ui::ClickButton(window, c.radio);
                     // A field of 0 means that the choice needs no typing. The IDA row chooses
                     // nothing in its list either, so its expected text shows the entry offered at
                     // the start.
                     if (c.field) ui::TypeText(window, c.field, c.typed);
                     // The final text follows the controls while the editor is open; OK then hands
                     // over the same text.
                     EXPECT_EQ(ui::ControlText(window, IDC_STT_FINAL), c.text);
                     ui::ClickButton(window, IDOK);
                   }),
              IDOK);
    EXPECT_EQ(std::u16string(dialog.m_action.GetString()), c.text);
  }
}

TEST_F(SpeechDialogs, ATextOfAnotherFormIsKeptUnlessAChoiceIsMade) {
  CSpeechToTextActionResultDlg kept;
  ASSERT_EQ(Edit(kept, u"r", u"action:vibrate:2",
                 [](HWND window) {
                   // None of the buttons looked at is checked, because the text belongs to no
                   // known choice. With nothing chosen, OK leaves it as it was.
                   for (int radio : {IDC_STT_IGNORE_RADIO, IDC_STT_BEEP_RADIO, IDC_STT_REPLACE_RADIO})
                     EXPECT_EQ(ui::ButtonCheck(window, radio), static_cast<UINT>(BST_UNCHECKED));
                   EXPECT_EQ(ui::ControlText(window, IDC_STT_FINAL), u"action:vibrate:2");
                   ui::ClickButton(window, IDOK);
                 }),
            IDOK);
  EXPECT_EQ(std::u16string(kept.m_action.GetString()), u"action:vibrate:2");
  CSpeechToTextActionResultDlg changed;
  ASSERT_EQ(Edit(changed, u"r", u"action:vibrate:2",
                 [](HWND window) {
                   // One click is enough to replace the unknown text with the one built for the
                   // choice.
                   ui::ClickButton(window, IDC_STT_IGNORE_RADIO);
                   ui::ClickButton(window, IDOK);
                 }),
            IDOK);
  EXPECT_EQ(std::u16string(changed.m_action.GetString()), u"action:ignore");
}

// The Error Beep button by itself builds "action:error_beep". Opening the shorter form and
// pressing OK must not rewrite it to that.
TEST_F(SpeechDialogs, ErrorAloneOpensAsErrorBeepAndKeepsItsText) {
  CSpeechToTextActionResultDlg dialog;
  ASSERT_EQ(Edit(dialog, u"oops", u"action:error",
                 [](HWND window) {
                   EXPECT_EQ(ui::ButtonCheck(window, IDC_STT_ERROR_BEEP_RADIO), static_cast<UINT>(BST_CHECKED));
                   ui::ClickButton(window, IDOK);
                 }),
            IDOK);
  EXPECT_EQ(std::u16string(dialog.m_action.GetString()), u"action:error");
}

TEST_F(SpeechDialogs, TheChecksKeepTheEditorOpenOnTheControlNamed) {
  // The script file is written before it is loaded, and Sign is its one script, so "Nobody" is
  // unknown to the editor.
  ScriptBuilder sign("Sign");
  sign.Action(4);
  Write(Path(u"SCRIPTS.BIN"), Script_bytes(sign.get()));
  Load_client_scripts();
  struct Case {
    std::u16string result, action;
    std::vector<std::u16string> messages;
    int focused;
  } cases[] = {
      {u"", u"action:beep", {u"Error:\nThe Result cannot be empty."}, IDC_STT_RESULT},
      {u"r", u"action:text:", {u"Error:\nThe action is empty or incomplete."}, IDC_STT_RESULT},
      {u"r", u"action:stt:stt_rate", {u"Error:\nThis action must be of type \"setting=value\".  The value is missing."},
       IDC_STT_SETTING},
      {u"r", u"action:stt:stt_rate=", {u"Error:\nThis action must be of type \"setting=value\".  The value is missing."},
       IDC_STT_SETTING},
      {u"r", u"action:qxs:Nobody", {u"Error:\nThe script does not exist."}, IDC_SCRIPT},
  };
  for (const Case& c : cases) {
    // Boxes from the case before must not count towards this one.
    ui::ResetMessageBoxes();
    CSpeechToTextActionResultDlg dialog;
    std::vector<std::u16string> seen;
    int focused = 0;
    Edit(dialog, c.result, c.action, [&](HWND window) {
      // OK is refused and the editor stays open, so messages and focus are read before Cancel
      // closes it. They are kept outside the callback and compared once the dialog is gone.
      ui::ClickButton(window, IDOK);
      seen = Messages();
      focused = ui::FocusedControl(window);
      ui::ClickButton(window, IDCANCEL);
    });
    const std::string what(c.action.begin(), c.action.end());
    EXPECT_EQ(seen, c.messages) << what;
    EXPECT_EQ(focused, c.focused) << what;
  }
  // The counterpart to the two cases without a value: with "2" after the equals sign the check
  // passes and OK closes the editor.
  CSpeechToTextActionResultDlg valued;
  EXPECT_EQ(Edit(valued, u"r", u"action:stt:stt_rate=2", [](HWND window) { ui::ClickButton(window, IDOK); }), IDOK);
}

TEST_F(SpeechDialogs, BracketedParametersOpenInTheirEditAndAreRebuiltTrimmed) {
  ScriptBuilder sign("Sign");
  sign.Action(4);
  Write(Path(u"SCRIPTS.BIN"), Script_bytes(sign.get()));
  Load_client_scripts();
  CSpeechToTextActionResultDlg dialog;
  // The blanks around the script name and just inside the brackets are dropped on opening: "[
  // #R#, 2  ]" shows as "#R#, 2".
  Edit(dialog, u"r", u"action:qxs: Sign [  #R#, 2  ]", [](HWND window) {
    EXPECT_EQ(ui::ButtonCheck(window, IDC_STT_SCRIPT_RADIO), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(ui::ItemText(window, IDC_SCRIPT, ui::SelectedItem(window, IDC_SCRIPT)), u"Sign");
    EXPECT_EQ(ui::ControlText(window, IDC_PARAMETERS), u"#R#, 2");
    // The pause box decides between the two script forms, so the rebuilt text changes from qxs to
    // qxswait.
    ui::ClickButton(window, IDC_STT_PAUSE);
    EXPECT_EQ(ui::ControlText(window, IDC_STT_FINAL), u"action:qxswait:Sign[#R#, 2]");
    ui::ClickButton(window, IDCANCEL);
  });
}

TEST_F(SpeechDialogs, VerifyAddsItsPageBetweenGeneralAndTheActionsAndRemovesIt) {
  CSpeechToText sheet;
  sheet.m_grammar = u"YesNoPolite";
  std::vector<std::vector<std::u16string>> seen;
  ASSERT_EQ(Run(sheet,
                [&](HWND window) {
                  seen.push_back(ui::PageTitles(window));
                  EXPECT_FALSE(ui::ControlVisible(window, ID_APPLY_NOW));
                  // Three clicks in all: the page appears, goes and appears again, so that Verify
                  // is on for the rest of the test.
                  ui::ClickButton(Page(window), IDC_STT_VERIFY);
                  seen.push_back(ui::PageTitles(window));
                  ui::ClickButton(Page(window), IDC_STT_VERIFY);
                  seen.push_back(ui::PageTitles(window));
                  ui::ClickButton(Page(window), IDC_STT_VERIFY);
                  // With Verify on, its page stands at index 1, right after General. Without it
                  // that index is Local Actions.
                  ASSERT_TRUE(ui::SelectPage(window, 1));
                  // This is the grammar the Verify page offers by itself. It only happens to equal
                  // the sheet's own grammar here; the command test at the end gets it with
                  // "Commands" as well.
                  EXPECT_EQ(ui::ControlText(Page(window), IDC_STT_VERIFY_GRAMMAR), u"YesNoPolite");
                  // An empty question keeps the sheet open on the same page, so it can be filled
                  // in and OK pressed again.
                  ui::SetControlText(Page(window), IDC_STT_QUESTION, u"");
                  ui::ClickButton(window, IDOK);
                  EXPECT_EQ(Messages(), std::vector<std::u16string>{u"A verification question needs to be specified."});
                  ui::SetControlText(Page(window), IDC_STT_QUESTION, u"Was it #R#?");
                  ui::ClickButton(window, IDOK);
                }),
            IDOK);
  const std::vector<std::u16string> without{u"General", u"Local Actions", u"Global Actions"};
  const std::vector<std::u16string> with{u"General", u"Verify", u"Local Actions", u"Global Actions"};
  EXPECT_EQ(seen, (std::vector<std::vector<std::u16string>>{without, with, without}));
  EXPECT_EQ(sheet.m_bVerify, 1);
  EXPECT_EQ(std::u16string(sheet.m_question.GetString()), u"Was it #R#?");
  // The timeout was not touched, so 10 is the starting value.
  EXPECT_EQ(sheet.m_nTimeout, 10);
}

// On the desktop's screen every control of every page, Verify's too, takes
// a click on its centre.
TEST_F(SpeechDialogs, EveryControlOfEveryPageTakesItsClick) {
  // Clicks depend on where the controls land, so the screen gets a fixed size. The default display
  // is put back after the run for the tests that follow.
  qx::display::Use(qx::display::MakeHeadless(1024, 768));
  CSpeechToText sheet;
  sheet.m_grammar = u"YesNoPolite";
  // Set before opening, so that Verify's page is there from the start and four pages are tested.
  sheet.m_bVerify = 1;
  // The starting entry makes the test fail if the callback never runs; an empty list would look
  // like success.
  std::vector<std::string> missed{"not opened"};
  std::vector<std::u16string> titles;
  Run(sheet, [&](HWND window) {
    titles = ui::PageTitles(window);
    missed = Controls_missing_their_click(window);
    ui::ClickButton(window, IDCANCEL);
  });
  qx::display::Use(qx::display::MakeHeadless());
  EXPECT_EQ(titles.size(), 4u);
  EXPECT_EQ(missed, std::vector<std::string>{});
}

// The same five names are offered in both file formats, and only the data collection has the limit
// of four. The attribute list is hidden for the other format.
TEST_F(SpeechDialogs, FiveGrammarsAreTooManyForADataCollectionButNotForStt2) {
  for (bool stt2 : {false, true}) {
    const std::vector<std::string> names{"A", "B", "C", "D", "E"};
    Grammar_file(stt2 ? Stt2(names) : Collection(names));
    ui::ResetMessageBoxes();
    CSpeechToText sheet;
    sheet.m_grammar = u"A+B+C+D+E";
    std::vector<std::u16string> messages;
    Run(sheet, [&](HWND window) {
      HWND general = Page(window);
      EXPECT_EQ(ui::ButtonCheck(general, IDC_STT_SEVERAL), static_cast<UINT>(BST_CHECKED));
      EXPECT_EQ(ui::ControlText(general, IDC_STT_GRAMMAR_TEXT), u"A+B+C+D+E");
      EXPECT_EQ(ui::ControlVisible(general, IDC_STT_ATTRIBUTE_LIST), !stt2);
      ui::ClickButton(window, IDOK);
      messages = Messages();
      // A message means that OK was refused and the sheet is still open, so it has to be
      // cancelled. Without a message OK has already closed it.
      if (!messages.empty()) ui::ClickButton(window, IDCANCEL);
    });
    if (stt2) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(std::u16string(sheet.m_grammar.GetString()), u"A+B+C+D+E");
    } else {
      EXPECT_EQ(messages, std::vector<std::u16string>{
                              u"Too many grammars have been selected.  A maximum of 4 grammars are supported."});
    }
  }
}

// A person's click on a list's label: the label window is pressed and let go.
void Click_label(HWND page, int id) {
  // The messages go straight to the label's window, press before release, at a point just inside
  // its corner.
  HWND label = GetDlgItem(page, id);
  SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

TEST_F(SpeechDialogs, TheListsLabelsChooseTheirListOnlyWithSeveralGrammars) {
  Grammar_file(Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/grammar/data_collection.hex"));
  for (const char16_t* grammar : {u"Digits+YesNoPolite", u"YesNoPolite"}) {
    // A plus sign in the grammar text opens the page with several grammars allowed; one name alone
    // leaves that box clear.
    const bool several = std::u16string(grammar).find(u'+') != std::u16string::npos;
    CSpeechToText sheet;
    sheet.m_grammar = grammar;
    Run(sheet, [&](HWND window) {
      HWND general = Page(window);
      ASSERT_EQ(ui::ButtonCheck(general, IDC_STT_SEVERAL), static_cast<UINT>(several ? BST_CHECKED : BST_UNCHECKED));
      // With a single grammar the labels must do nothing, so the state before the clicks is what
      // is expected after them.
      const UINT engine = ui::ButtonCheck(general, IDC_STT_ENGINE_RADIO);
      for (int label : {IDC_STT_ATTRIBUTE_LABEL, IDC_STT_ENGINE_LABEL}) {
        Click_label(general, label);
        const bool attribute = label == IDC_STT_ATTRIBUTE_LABEL;
        const UINT expected = several ? (attribute ? BST_UNCHECKED : BST_CHECKED) : engine;
        EXPECT_EQ(ui::ButtonCheck(general, IDC_STT_ENGINE_RADIO), expected) << label;
        if (several) {
          EXPECT_EQ(ui::ButtonCheck(general, IDC_STT_ATTRIBUTE_RADIO),
                    static_cast<UINT>(attribute ? BST_CHECKED : BST_UNCHECKED));
          // Of the two lists only the one chosen is enabled, so a click on one label also turns
          // the other list off.
          EXPECT_EQ(IsWindowEnabled(GetDlgItem(general, IDC_STT_ATTRIBUTE_LIST)) != 0, attribute);
          EXPECT_EQ(IsWindowEnabled(GetDlgItem(general, IDC_STT_ENGINE_LIST)) != 0, !attribute);
        }
      }
      ui::ClickButton(window, IDCANCEL);
    });
  }
}

TEST_F(SpeechDialogs, OneGrammarAtATimeABarTextIsOneNameAndASecondClickReplacesTheFirst) {
  Grammar_file(Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/grammar/data_collection.hex"));
  CSpeechToText bar;
  // The bar makes the whole text one name. The plus sign in it does not split it, and the box for
  // several grammars stays clear.
  bar.m_grammar = u"Yes|No+Maybe";
  Run(bar, [](HWND window) {
    HWND general = Page(window);
    EXPECT_EQ(ui::ButtonCheck(general, IDC_STT_SEVERAL), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(ui::ControlText(general, IDC_STT_GRAMMAR_TEXT), u"Yes|No+Maybe");
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(std::u16string(bar.m_grammar.GetString()), u"Yes|No+Maybe");

  CSpeechToText sheet;
  sheet.m_grammar = u"YesNoPolite";
  Run(sheet, [](HWND window) {
    HWND general = Page(window);
    EXPECT_EQ(ui::ItemCount(general, IDC_STT_ENGINE_LIST), 2);
    EXPECT_EQ(ui::ItemCount(general, IDC_STT_ATTRIBUTE_LIST), 2);
    // A start index of -1 searches the list from the top. The index is looked up because the order
    // of the entries is not assumed.
    const int digits = static_cast<int>(SendDlgItemMessageW(general, IDC_STT_ENGINE_LIST, LB_FINDSTRINGEXACT,
                                                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Digits")));
    // A click adds to the selection of the list; the page keeps the new one.
    SendDlgItemMessageW(general, IDC_STT_ENGINE_LIST, LB_SETSEL, TRUE, digits);
    // LB_SETSEL changes the selection without notifying the parent, so the change message is sent
    // by hand, as a real click would cause it.
    SendMessageW(general, WM_COMMAND, MAKEWPARAM(IDC_STT_ENGINE_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(general, IDC_STT_ENGINE_LIST)));
    // The list allows several selections, and YesNoPolite was selected before. The page has to
    // take that one back for the count to be 1.
    EXPECT_EQ(SendDlgItemMessageW(general, IDC_STT_ENGINE_LIST, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(ui::ControlText(general, IDC_STT_GRAMMAR_TEXT), u"Digits");
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(std::u16string(sheet.m_grammar.GetString()), u"Digits");
}

TEST_F(SpeechDialogs, WithoutAGrammarFileAPlusTextIsKeptInTheFreeBox) {
  CSpeechToText sheet;
  // No grammar file is set up here, so the page shows a plain text box. The plus text stays as
  // typed, because there is no list to match the names against.
  sheet.m_grammar = u"Menu+Digits";
  Run(sheet, [](HWND window) {
    HWND general = Page(window);
    EXPECT_TRUE(ui::ControlVisible(general, IDC_STT_NO_FILE));
    EXPECT_FALSE(ui::ControlVisible(general, IDC_STT_GRAMMAR));
    EXPECT_EQ(ui::ControlText(general, IDC_STT_FREE_GRAMMAR), u"Menu+Digits");
    ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(std::u16string(sheet.m_grammar.GetString()), u"Menu+Digits");
  CSpeechToText empty;
  Run(empty, [](HWND window) {
    ui::ClickButton(window, IDOK);
    // The sheet stays open after the refusal, so Cancel is needed to end it.
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"A grammar needs to be specified."});
    ui::ClickButton(window, IDCANCEL);
  });
}

TEST_F(SpeechDialogs, APageWhoseLastRowWasDeletedGivesNoListAndAddedRowsComeBackInOrder) {
  CSpeechToText sheet;
  sheet.m_grammar = u"YesNoPolite";
  sheet.m_pLocal = new SpeechResultList;
  auto* row = new CSpeechToTextResultToAction;
  row->Set(u"cancel", u"action:cancel");
  // The row is in the list before the sheet opens, so the local page shows it at index 0.
  sheet.m_pLocal->Append(row);
  Run(sheet, [](HWND window) {
    ASSERT_TRUE(ui::SelectPage(window, 1));
    HWND local = Page(window);
    EXPECT_EQ(ui::ControlText(local, IDC_STT_ACTIONS_LABEL), u"Actions from this Speech-to-Text Result:");
    EXPECT_EQ(ui::ItemText(local, IDC_STT_ACTION_LIST, 0, 1), u"action:cancel");
    ui::ClickButton(local, IDC_STT_DELETE);
    // No row is left, so there is nothing to edit.
    EXPECT_FALSE(ui::ControlEnabled(local, IDC_STT_EDIT));
    // Index 2 is the global page because Verify is off; with it on, the page would move to 3.
    ASSERT_TRUE(ui::SelectPage(window, 2));
    HWND global = Page(window);
    EXPECT_EQ(ui::ControlText(global, IDC_STT_ACTIONS_LABEL), u"Actions from any Speech-to-Text Results:");
    for (const char16_t* result : {u"beep", u"restart"}) {
      // Registered anew for each row, before Add opens the editor. Capturing by reference works
      // because Add returns only after the editor has closed, within the same round.
      ui::OnDialog(ui::ByTemplate(IDD_STT_RESULT), [&](HWND editor) {
        ui::TypeText(editor, IDC_STT_RESULT, result);
        ui::ClickButton(editor, std::u16string(result) == u"beep" ? IDC_STT_BEEP_RADIO : IDC_STT_RESTART_RADIO);
        ui::ClickButton(editor, IDOK);
      });
      ui::ClickButton(global, IDC_STT_ADD);
    }
    ui::ClickButton(window, IDOK);
  });
  // A page without rows hands back a null pointer, not an empty list, so code that reads the sheet
  // has to test for it.
  EXPECT_EQ(sheet.m_pLocal, nullptr);
  ASSERT_NE(sheet.m_pGlobal, nullptr);
  // Fatal, since the head and tail are read next. Head is the first row added and tail the second,
  // which shows that the order was kept.
  ASSERT_EQ(sheet.m_pGlobal->Count(), 2);
  EXPECT_EQ(std::u16string(sheet.m_pGlobal->m_pHead->GetAction()), u"action:beep");
  EXPECT_EQ(std::u16string(sheet.m_pGlobal->m_pTail->GetResult()), u"restart");
}

// The speech engine's own grammar.gcf beside its library: the sheet offers
// exactly its grammars, each in the mode its source declares.
TEST_F(SpeechDialogs, TheSpeechEnginesOwnGrammarsAreOffered) {
  std::ifstream file(std::string(QX_BUILT_BIN_DIR) + "/grammar.gcf", std::ios::binary);
  // A missing engine file fails the test and does not skip it. The failure is fatal, so nothing
  // below runs on an empty grammar file.
  if (!file) GTEST_FAIL() << "the speech engine was not built (apt-get install libpocketsphinx-dev pocketsphinx-en-us)";
  Grammar_file(std::string(std::istreambuf_iterator<char>(file), {}));
  CSpeechToText sheet;
  sheet.m_grammar = u"Commands";
  Run(sheet, [](HWND window) {
    HWND general = Page(window);
    std::vector<std::u16string> engine, attribute;
    // Collected in list order and compared as a whole, so an extra, missing or reordered grammar
    // is noticed.
    for (int i = 0; i < ui::ItemCount(general, IDC_STT_ENGINE_LIST); ++i)
      engine.push_back(ui::ItemText(general, IDC_STT_ENGINE_LIST, i));
    EXPECT_EQ(engine, (std::vector<std::u16string>{u"YesNoPolite", u"Commands"}));
    EXPECT_EQ(ui::ItemCount(general, IDC_STT_ATTRIBUTE_LIST), 0) << "JSGF sources declare no attribute mode";
    EXPECT_EQ(ui::ItemText(general, IDC_STT_ENGINE_LIST, ui::SelectedItem(general, IDC_STT_ENGINE_LIST)), u"Commands");
    ui::ClickButton(window, IDCANCEL);
  });
}

TEST_F(SpeechDialogs, TheCommandsAddOneSpeechActionAndEditIt) {
  auto* screen = new CScreenGroup;
  screen->m_pCaptured = std::make_unique<CapturedScreen>(Screen_of({u"Sign On"}, "S"));
  doc_.AppendScreen(screen);
  // The rule commands look at the current screen, so it is set before their state is asked for.
  doc_.m_pCurrentScreen = screen;
  EXPECT_TRUE(doc_.RuleCommandEnabled(ID_ADD_SPEECH_TO_TEXT));
  EXPECT_FALSE(doc_.RuleCommandEnabled(ID_EDIT_SPEECH_TO_TEXT));
  ui::OnDialog(ui::ByCaption(u"Speech-to-Text"), [](HWND window) {
    HWND general = Page(window);
    EXPECT_EQ(ui::ItemText(general, IDC_STT_KEY, 2), u"Enter/Send") << "the 5250 keys";
    EXPECT_EQ(ui::ItemText(general, IDC_STT_KEY, 3), u"Field Exit");
    // No grammar file is set up, so the name goes into the free text box.
    ui::SetControlText(general, IDC_STT_FREE_GRAMMAR, u"Commands");
    ui::ChooseItemByText(general, IDC_STT_KEY, u"F12");
    // Verify is only switched on. The grammar, answer and timeout checked below are the values the
    // sheet fills in by itself.
    ui::ClickButton(general, IDC_STT_VERIFY);
    ui::ClickButton(window, IDOK);
  });
  doc_.OnAddSpeechToText();
  // The command leaves the new action selected, which is how the test gets hold of it. The null
  // check after it guards the reads that follow.
  auto* action = static_cast<CSupportActionSpeechToText*>(doc_.m_pSelectedSupport);
  ASSERT_NE(action, nullptr);
  EXPECT_STREQ(action->m_szGrammar, "Commands");
  EXPECT_EQ(action->m_wKey, 0x5500);
  EXPECT_EQ(action->m_wKeyEmulation, 1);
  EXPECT_EQ(action->m_bVerify, 1);
  EXPECT_STREQ(action->m_szVerifyGrammar, "YesNoPolite");
  EXPECT_STREQ(action->m_szExpectedAnswer, "yes");
  EXPECT_EQ(action->m_wVerifyTimeout, 10);
  EXPECT_FALSE(doc_.RuleCommandEnabled(ID_ADD_SPEECH_TO_TEXT)) << "one speech-to-text action a screen";
  EXPECT_TRUE(doc_.RuleCommandEnabled(ID_EDIT_SPEECH_TO_TEXT));

  ui::OnDialog(ui::ByCaption(u"Speech-to-Text"), [](HWND window) {
    HWND general = Page(window);
    EXPECT_EQ(ui::ControlText(general, IDC_STT_FREE_GRAMMAR), u"Commands");
    EXPECT_EQ(ui::PageTitles(window).size(), 4u) << "Verify is on";
    // This click turns Verify off again, since the sheet opened with the action's flag set.
    ui::ClickButton(general, IDC_STT_VERIFY);
    ui::ClickButton(window, IDOK);
  });
  doc_.OnEditSpeechToText();
  // The pointer from the first command is still used here: editing changes the action in place.
  EXPECT_EQ(action->m_bVerify, 0);
  EXPECT_STREQ(action->m_szVerifyGrammar, "") << "a clear flag clears the verification";
  ui::OnDialog(ui::ByCaption(u"Speech-to-Text"), [](HWND window) {
    ui::SetControlText(Page(window), IDC_STT_FREE_GRAMMAR, u"");
    // OK is refused for the empty grammar and the sheet stays open. Cancel then closes it, and the
    // action is still there to be edited.
    ui::ClickButton(window, IDOK);
    ui::ClickButton(window, IDCANCEL);
  });
  doc_.OnEditSpeechToText();
  EXPECT_TRUE(doc_.RuleCommandEnabled(ID_EDIT_SPEECH_TO_TEXT)) << "an empty grammar is refused by the page";
}

}  // namespace
}  // namespace qx::test::gridmorph

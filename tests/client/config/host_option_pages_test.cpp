// The terminal option pages and the serial printer page: what a confirmed
// page records in HostDff.bin is what the host's next configuration load
// gives, control by control.
#include "client/config/host_option_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "client/config/host_config_sheet.h"
#include "client/config/host_option_ids.h"
#include "client/config/serial_printer.h"
#include "client/display/screen_view.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/host_configuration.h"
#include "client/runtime/key_text.h"
#include "client/runtime/resource_ids.h"
#include "platform/ui/automation.h"
#include "tests/client/config/host_dialogs_fixture.h"
#include "tests/client/config/page_sheet.h"
#include "tests/client/config/termcfg_writer.h"

namespace {

using qx::test::ConfigRecord;
using qx::ui::OnDialog;

using Page = qx::test::TestPage;
// Run builds a sheet from any mix of these pairs of dialog template and page procedure. The
// template id also labels the failures of the table test below.
constexpr Page kSounds{IDD_PAGE_SOUNDS, Sounds_page_proc};
constexpr Page kPanning{IDD_PAGE_PANNING, Panning_page_proc};
constexpr Page kKeys{IDD_PAGE_KEYS, Keys_page_proc};
constexpr Page kFont{IDD_PAGE_SCREEN_FONT, Screen_font_page_proc};
constexpr Page kIbm{IDD_PAGE_IBM_OPTIONS, Ibm_options_page_proc};
constexpr Page kMessages{IDD_PAGE_MESSAGES, Messages_page_proc};
constexpr Page kCommandKeys{IDD_PAGE_COMMAND_KEYS, Command_keys_page_proc};
constexpr Page kVt{IDD_PAGE_VT_OPTIONS, Vt_options_page_proc};
constexpr Page kPrinter{IDD_PAGE_SERIAL_PRINTER, Serial_printer_page_proc};

// One IBM-3179-2 host is the starting point of the tests here. A test drives a sheet with Run or
// Confirm and then looks at the outcome from two sides: Loaded gives the values as the client
// reads them, Records the raw entries of the differences file. Both are needed, because a field
// that loads correctly may come from a record, from TERMCFG.BIN or from a default, and only
// Records tells these apart.
class OptionPagesTest : public qx::test::HostDialogsTest {
 protected:
  // The beep counters, the values kept by the user-defined printer dialog and the noted message
  // boxes outlive a single test, so they are reset here. Without that, a count of one beep or one
  // box would depend on which tests ran before.
  void SetUp() override {
    HostDialogsTest::SetUp();
    WriteProfiles({{"Host", "IBM-3179-2", "10.0.0.1"}});
    Reset_beep_counts();
    Reset_user_defined_printer_dialog();
    qx::ui::ResetMessageBoxes();
  }

  // A sheet of these pages for host 0, prepared and stored as the main
  // window's command does; `prepare` runs on the freshly loaded settings.
  int Run(const std::vector<Page>& pages, const std::function<void(HWND)>& drive,
          const std::function<void()>& prepare = {}) {
    // The settings are loaded before `prepare` runs, since a load after it would overwrite what it
    // put into g_EditSettings.
    EXPECT_EQ(Apply_host_settings(0), 0);
    if (prepare) prepare();
    Load_host_dffs(qx::test::kConfigFolder, "HostDffs.bin");
    Clear_host_dff(0);
    // The driver has to be registered before the sheet opens: Run_page_sheet comes back only after
    // the driver has ended the sheet with OK or Cancel.
    OnDialog(qx::ui::ByCaption(u"Options"), drive);
    const int result = int(qx::test::Run_page_sheet(pages, u"Options"));
    // The sheet's result, 1 after OK and 0 after Cancel, is handed to the store as well as to the
    // test.
    Store_host_dff(qx::test::kConfigFolder, "HostDffs.bin", result);
    return result;
  }
  // The first page of the sheet, driven and confirmed.
  int Confirm(const Page& page, const std::function<void(HWND)>& drive, const std::function<void()>& prepare = {}) {
    // The driver gets the page and leaves the sheet open, as OK is pressed here after it returns.
    // Capturing by reference holds because Run does not return before the sheet has ended.
    return Run({page}, [&](HWND sheet) {
      drive(qx::ui::CurrentPage(sheet));
      qx::ui::ClickButton(sheet, IDOK);
    }, prepare);
  }
  // The host's settings as its next load gives them.
  const TerminalConfig& Loaded() {
    // Loading again at each call makes the values come from the stored files and not from what the
    // pages left in memory. The reference is to the object behind the global g_pSettings, so its
    // fields should be read before another load.
    Load_host_configuration(0, 0, 1, 0);
    EXPECT_NE(g_pSettings, nullptr);
    return *g_pSettings;
  }
  // Host 0's recorded differences, in order.
  std::vector<ConfigRecord> Records() {
    // Reads the first block of the file, which is host 0's. Two bytes give the block's length, low
    // byte first; 37 and 5 bytes are skipped, and the records follow as command, data length,
    // subcommand, data. With one record of one data byte the length is 37 + 5 + 4 = 46, so the
    // block ends at 48 and its record takes bytes 44 to 47.
    const std::string file = ReadConfigFile("HostDffs.bin");
    std::vector<ConfigRecord> records;
    if (file.size() < 2) return records;
    // The casts to BYTE matter where char is signed: a length byte of 0x80 or more would otherwise
    // turn negative and spoil the sum.
    const size_t blockEnd = 2 + (BYTE(file[0]) | BYTE(file[1]) << 8);
    // The three bytes before the data must fit into the block. A block that claims to reach past
    // the end of the file gives no records at all, as the second condition then fails at the first
    // pass.
    for (size_t at = 2 + 37 + 5; at + 3 <= blockEnd && blockEnd <= file.size();) {
      const BYTE length = BYTE(file[at + 1]);
      // In the file the length stands between command and subcommand, so the record is put
      // together from offsets 0, 2 and 3.
      records.push_back({BYTE(file[at]), BYTE(file[at + 2]), file.substr(at + 3, length)});
      at += 3 + length;
    }
    return records;
  }
  // A click toggles the box, so it is sent only when the state differs from the wanted one. A box
  // that is already right gets no click, and the page sees no change.
  static void SetCheck(HWND page, int id, bool on) {
    if ((qx::ui::ButtonCheck(page, id) == BST_CHECKED) != on) qx::ui::ClickButton(page, id);
  }
};

// What the user does with one control.
struct Checked { bool on; };
// The texts are string literals, so the pointers stay valid for as long as the tables that hold
// them.
struct Typed { const char16_t* text; };
struct Chosen { const char16_t* text; };
using Action = std::variant<Checked, Typed, Chosen>;

// One row of the table: `action` is done to `control`, and after storing and loading again `field`
// must give `expected`. The reader returns long so that members of different widths can share one
// table.
struct ControlCase {
  int control;
  Action action;
  std::function<long(const TerminalConfig&)> field;
  long expected;
};

// The alternatives are tried in turn, so std::get in the last branch meets a Chosen. Another
// alternative in Action needs a branch of its own here, or std::get would throw.
void Act(HWND page, const ControlCase& c) {
  if (const auto* check = std::get_if<Checked>(&c.action)) {
    if ((qx::ui::ButtonCheck(page, c.control) == BST_CHECKED) != check->on) qx::ui::ClickButton(page, c.control);
  } else if (const auto* typed = std::get_if<Typed>(&c.action)) {
    EXPECT_TRUE(qx::ui::SetControlText(page, c.control, typed->text)) << c.control;
  } else {
    EXPECT_TRUE(qx::ui::ChooseItemByText(page, c.control, std::get<Chosen>(c.action).text)) << c.control;
  }
}

// Makes a reader for one named member. It is a macro because the members differ in type and a bare
// member name cannot be passed to a function.
#define FIELD(name) [](const TerminalConfig& config) { return long(config.name); }

// Changes all listed controls of a page at once, confirms, and compares every field after a fresh
// load. Two controls that wrote to the same setting, or a reader that takes a record differently
// from the way the page writes it, would show up here.
TEST_F(OptionPagesTest, EveryControlOfThePagesComesBackFromTheRecordsAtTheNextLoad) {
  const std::vector<std::pair<Page, std::vector<ControlCase>>> pages = {
      {kSounds,
       {{IDC_SOUNDS_OFF, Checked{true}, FIELD(SilentMode), 1},
        {IDC_SOUNDS_SETTING10, Checked{true}, FIELD(GeneralSetting10), 1}}},
      {kPanning,
       {{IDC_PAN_LEFT, Typed{u"7"}, FIELD(PanMarginLeft), 7},
        {IDC_PAN_RIGHT, Typed{u"9"}, FIELD(PanMarginRight), 9},
        {IDC_PAN_VERTICAL, Chosen{u"All"}, FIELD(PanSetting86), 3},
        {IDC_PAN_HORIZONTAL, Chosen{u"None"}, FIELD(PanSetting85), 0},
        {IDC_PAN_103, Typed{u"5"}, FIELD(PanSetting103), 5},
        {IDC_PAN_104, Typed{u"255"}, FIELD(PanSetting104), 255}}},
      {kKeys,
       {{IDC_KEYS_MONOCHROME, Checked{true}, FIELD(MonochromeView), 1},
        {IDC_KEYS_MENU_BAR, Checked{false}, FIELD(MenuBarSetting), 1},
        {IDC_KEYS_174, Checked{false}, FIELD(WebSetting174), 0},
        {IDC_KEYS_175, Checked{false}, FIELD(WebSetting175), 0},
        {IDC_KEYS_217, Checked{true}, FIELD(WebSetting217), 1},
        {IDC_KEYS_218, Checked{true}, FIELD(WebSetting218), 1}}},
      {kFont,
       {{IDC_FONT_SIZE, Chosen{u"16"}, FIELD(ViewSetting178), 16},
        {IDC_FONT_WEIGHT, Chosen{u"Bold"}, FIELD(FontWeight), 700},
        {IDC_FONT_MARGIN205, Typed{u"3"}, FIELD(ViewMargin205), 3},
        {IDC_FONT_MARGIN207, Typed{u"4"}, FIELD(ViewMargin207), 4},
        {IDC_FONT_MARGIN206, Typed{u"5"}, FIELD(ViewMargin206), 5},
        {IDC_FONT_MARGIN208, Typed{u"6"}, FIELD(ViewMargin208), 6}}},
      {kIbm,
       {{IDC_IBM_195, Checked{false}, FIELD(GeneralSetting195), 0},
        {IDC_IBM_SWAP_ENTER, Checked{true}, FIELD(SwapCrLfKeys), 1},
        {IDC_IBM_SYSREQ, Checked{true}, FIELD(Ibm3270KeySetting), 1}}},
      {kMessages,
       {{IDC_MESSAGE_LINE, Typed{u"5"}, FIELD(MessageLineSetting), 4},
        {IDC_MESSAGE_ACK_MODE, Chosen{u"On All Messages"}, FIELD(MessageAckMode), 2},
        {IDC_MESSAGE_ACK_TIME, Typed{u"9"}, FIELD(MessageAckTime), 9},
        {IDC_MESSAGE_SETTING10, Typed{u"3"}, FIELD(GeneralSetting10), 3},
        {IDC_MESSAGE_ENTER_RESETS, Checked{true}, FIELD(EnterResetsOption), 1}}},
      {kCommandKeys,
       {{IDC_COMMAND_89, Checked{false}, FIELD(CommandKeySetting89), 0},
        {IDC_COMMAND_88, Checked{false}, FIELD(CommandKeySetting88), 0},
        {IDC_COMMAND_16, Typed{u"4"}, FIELD(GeneralSetting16), 4},
        {IDC_COMMAND_17, Typed{u"5"}, FIELD(GeneralSetting17), 5},
        {IDC_COMMAND_FIXED_ORIGIN, Checked{true}, FIELD(FixedOriginOption), 1},
        {IDC_COMMAND_135, Typed{u"3"}, FIELD(PanSetting135), 3},
        {IDC_COMMAND_134, Typed{u"2"}, FIELD(PanSetting134), 2}}},
      {kVt,
       {{IDC_VT_2, Checked{true}, FIELD(VtParserSetting2), 1},
        {IDC_VT_7, Checked{true}, FIELD(VtParserSetting7), 1},
        {IDC_VT_8, Checked{true}, FIELD(VtSetting8), 1}}},
      {kPrinter,
       {{IDC_PRINTER_MODEL, Chosen{u"User Defined"}, FIELD(PrinterType), 50},
        {IDC_PRINTER_PORT, Chosen{u"COM3:"}, FIELD(SerialPrinterSetting183), 2},
        {IDC_PRINTER_BAUD, Chosen{u"19200"}, FIELD(SerialPrinterBaud), 19200},
        {IDC_PRINTER_PARITY, Chosen{u"Odd"}, FIELD(SerialPrinterParity), 1},
        {IDC_PRINTER_DATA_BITS, Chosen{u"7"}, FIELD(SerialPrinterDataBits), 7},
        {IDC_PRINTER_STOP_BITS, Chosen{u"1"}, FIELD(SerialPrinterStopBits), 0},
        {IDC_PRINTER_RTS_CTS, Checked{true}, FIELD(SerialPrinterHardwareHandshake), 1},
        {IDC_PRINTER_XON_XOFF, Checked{true}, FIELD(SerialPrinterSoftwareHandshake), 1}}},
  };
  for (const auto& pageAndCases : pages) {
    const Page& page = pageAndCases.first;
    const std::vector<ControlCase>& cases = pageAndCases.second;
    // The state in memory and the file both go, so that a page starts without recorded
    // differences. Setting 10, for one, is on two of these pages: the sounds page records 1 for
    // it, and the messages page must not start from that.
    Reset_host_dff_state();
    DeleteFileW(qx::Widen(ConfigPath("HostDffs.bin").c_str()).c_str());
    ASSERT_EQ(Confirm(page, [&](HWND shown) {
                for (const ControlCase& c : cases) Act(shown, c);
              }),
              1)
        << page.templateId;
    // One load serves all rows, since the page recorded its controls together.
    const TerminalConfig& loaded = Loaded();
    for (const ControlCase& c : cases) EXPECT_EQ(c.field(loaded), c.expected) << page.templateId << " " << c.control;
  }
}

// Covers the settings kept as text. Sounds are stored as typed, with the backslash codes of the
// COM: form left untranslated, while the menu key is turned into a text that the loader parses
// back into key and modifier.
TEST_F(OptionPagesTest, TextsAndKeysAreRecordedAsTheirReadersTakeThem) {
  ASSERT_EQ(Confirm(
                kSounds,
                [](HWND page) {
                  qx::ui::SetControlText(page, IDC_MESSAGE_BEEP, u"SystemHand");
                  qx::ui::SetControlText(page, IDC_ERROR_BEEP, u"COM:\\1B\\41");
                }),
            1);
  EXPECT_STREQ(Loaded().MessageBeepBytes, "SystemHand");
  EXPECT_STREQ(Loaded().ErrorBeepBytes, "COM:\\1B\\41");

  Reset_host_dff_state();
  // The page is confirmed untouched here. The key is put into g_EditSettings beforehand, and the
  // page has to record it because it differs from the host's stored settings.
  ASSERT_EQ(Confirm(kKeys, [](HWND) {}, [] {
              // What the key picker writes: Ctrl and Escape.
              g_EditSettings.MenuToggleKey = 0x1B;
              g_EditSettings.MenuToggleModifier = 17;
            }),
            1);
  // If no record with command 0 and subcommand 173 exists, the text stays empty and the comparison
  // below fails.
  std::string menuKey;
  for (const ConfigRecord& record : Records())
    if (record.command == 0 && record.subcommand == 173) menuKey = record.data;
  // The length of 10 is given so that the closing zero counts: "<C>" has 3 characters and "<0x1B>"
  // has 6, and the terminator belongs to the record. A plain literal would be compared without it.
  EXPECT_EQ(menuKey, std::string("<C><0x1B>\0", 10));
  EXPECT_EQ(Loaded().MenuToggleKey, 0x1B);
  EXPECT_EQ(Loaded().MenuToggleModifier, 17);

  struct KeyCase {
    int key;
    BYTE modifier;
    const char* text;
  };
  // The modifiers are the virtual keys of Shift (16), Ctrl (17) and Alt (18), written as S, C and
  // A; 0 writes no prefix. The keys -1 and 0x100 lie outside one byte and give an empty text, even
  // when a modifier is set.
  for (const KeyCase& c : {KeyCase{0x74, 18, "<A><0x74>"}, KeyCase{0x41, 16, "<S><0x41>"},
                           KeyCase{0x0D, 0, "<0x0D>"}, KeyCase{-1, 0, ""}, KeyCase{0x100, 17, ""}}) {
    const std::string text = Toggle_key_text(c.key, c.modifier);
    EXPECT_EQ(text, c.text);
    int32_t key = 0;
    BYTE modifier = 0;
    // An empty text names no key, so the way back through the parser is tried for the other cases
    // only. The size passed leaves out the terminator.
    if (!text.empty()) {
      EXPECT_EQ(Parse_key_text(text.c_str(), int(text.size()), &key, &modifier), 1) << text;
      EXPECT_EQ(key, c.key);
      EXPECT_EQ(modifier, c.modifier);
    }
  }
}

// Goes through the picker with real key events, where the test above sets the fields directly.
// Both the text on the page and the stored key are checked.
TEST_F(OptionPagesTest, TheKeyPickerChoosesTheMenuKeyShownAndRecorded) {
  std::u16string shown;
  ASSERT_EQ(Confirm(kKeys, [&](HWND page) {
              EXPECT_EQ(qx::ui::ControlText(page, IDC_KEYS_MENU_TEXT), u"Unassigned");
              // The picker's driver is registered inside the page's driver and before the Pick
              // button is clicked, because that click returns only when the picker has closed.
              OnDialog(qx::ui::ByTemplate(IDD_KEY_PICKER), [](HWND) {
                for (const auto& [key, up] : {std::pair<BYTE, bool>{VK_CONTROL, false}, {VK_F5, false}, {VK_F5, true},
                                              {VK_CONTROL, true}}) {
                  // Ctrl goes down before F5 and comes up after it, as on a keyboard. Pumping
                  // after each event lets the picker handle it while the keys are in that state.
                  keybd_event(key, 0, up ? KEYEVENTF_KEYUP : 0, 0);
                  qx::window::PumpUntilIdle();
                }
                // The picker is looked up by its template once the keys have been handled.
                // Pressing IDCANCEL here does not undo the choice: the page still shows <Ctrl><F5>
                // afterwards.
                HWND picker = qx::ui::FindDialog(qx::ui::ByTemplate(IDD_KEY_PICKER));
                qx::ui::ClickButton(picker, IDCANCEL);
              });
              qx::ui::ClickButton(page, IDC_KEYS_MENU_PICK);
              shown = qx::ui::ControlText(page, IDC_KEYS_MENU_TEXT);
            }),
            1);
  // The picker is gone by now, so its caption comes from the list of ended dialogs. The list is
  // searched because the option sheet has ended too.
  const auto ended = qx::ui::TakeEndedDialogs();
  bool titled = false;
  for (const auto& dialog : ended) titled = titled || dialog.caption == u"Hide Menu Key Selection";
  EXPECT_TRUE(titled);
  EXPECT_EQ(shown, u"<Ctrl><F5>");
  EXPECT_EQ(Loaded().MenuToggleKey, VK_F5);
  EXPECT_EQ(Loaded().MenuToggleModifier, 17);
}

// A control may show less than its setting holds: a check box has no state for 2 and could only
// give back 1 or 0. Confirming without touching it must therefore write nothing, or opening the
// page would change the host.
TEST_F(OptionPagesTest, ValuesABoxOrListCanShowButNotWriteStayWhenLeftAlone) {
  // Sounds off 2 shows checked, vertical panning 1 shows "TopOnly".
  WriteConfigFile("TERMCFG.BIN", qx::test::Termcfg_file({{0, 6, "\x02"}, {0, 86, "\x01"}}));
  ASSERT_EQ(Run({kSounds, kPanning}, [](HWND sheet) {
              EXPECT_EQ(qx::ui::ButtonCheck(qx::ui::CurrentPage(sheet), IDC_SOUNDS_OFF), UINT(BST_CHECKED));
              // The second page is brought to the front so that its controls are really filled
              // before OK. A page that is never shown could not write a wrong value.
              qx::ui::SelectPage(sheet, 1);
              HWND panning = qx::ui::CurrentPage(sheet);
              EXPECT_EQ(qx::ui::ItemText(panning, IDC_PAN_VERTICAL, qx::ui::SelectedItem(panning, IDC_PAN_VERTICAL)),
                        u"TopOnly");
              qx::ui::ClickButton(sheet, IDOK);
            }),
            1);
  // Without records, the values 2 and 1 below can come only from TERMCFG.BIN.
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(Loaded().SilentMode, 2);
  EXPECT_EQ(Loaded().PanSetting86, 1);
}

// Two rounds with Courier New as the screen's default face. A different face must be recorded and
// come back, while the default, shown though the host has no face of its own, must not be
// recorded.
TEST_F(OptionPagesTest, TheChosenScreenFontComesBackAndTheDefaultFaceIsNoChange) {
  Set_default_screen_font_face(u"Courier New");
  std::u16string chosen;
  ASSERT_EQ(Confirm(kFont, [&](HWND page) {
              EXPECT_EQ(qx::ui::ControlText(page, IDC_FONT_FACE), u"Courier New") << "the screen's default face";
              // Takes the first listed family that is not the default, since the installed fonts
              // differ between machines. The loop ends as soon as one is found.
              for (int i = 0; i < qx::ui::ItemCount(page, IDC_FONT_FACE) && chosen.empty(); ++i)
                if (qx::ui::ItemText(page, IDC_FONT_FACE, i) != u"Courier New") chosen = qx::ui::ItemText(page, IDC_FONT_FACE, i);
              if (!chosen.empty()) qx::ui::ChooseItemByText(page, IDC_FONT_FACE, chosen);
            }),
            1);
  // The default face is global, so it is put back before GTEST_FAIL below, which leaves the test
  // at once.
  Set_default_screen_font_face(nullptr);
  if (chosen.empty()) GTEST_FAIL() << "the screen lists no other font family (the machine's fonts: Debian fonts-dejavu-core)";
  EXPECT_EQ(qx::Widen(Loaded().FontFace), chosen);

  // The second round needs a clean start, as the face recorded in the first one would otherwise be
  // shown in place of the default.
  Reset_host_dff_state();
  DeleteFileW(qx::Widen(ConfigPath("HostDffs.bin").c_str()).c_str());
  Set_default_screen_font_face(u"Courier New");
  ASSERT_EQ(Confirm(kFont, [](HWND) {}), 1);
  Set_default_screen_font_face(nullptr);
  EXPECT_TRUE(Records().empty()) << "the default face shown is no change";
}

// Some boxes have the opposite sense to their byte. For setting 174 the loaded 1 shows as checked;
// clearing the box records the byte 1, which the loader inverts to 0. A page that recorded the
// plain state, 0 for unchecked, would load as 1 and seem to ignore the click.
TEST_F(OptionPagesTest, InvertedCheckBoxesWriteTheBytesTheirReadersInvert) {
  ASSERT_EQ(Confirm(kKeys, [](HWND page) {
              EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_KEYS_174), UINT(BST_CHECKED)) << "the default 1";
              EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_KEYS_MENU_BAR), UINT(BST_CHECKED)) << "0 shows checked";
              qx::ui::ClickButton(page, IDC_KEYS_174);
            }),
            1);
  const std::vector<ConfigRecord> records = Records();
  // One record, because one box was clicked. The menu bar box is inverted as well but was left
  // alone, and must not be written.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].subcommand, 174);
  EXPECT_EQ(records[0].data, "\x01");
  EXPECT_EQ(Loaded().WebSetting174, 0);
}

TEST_F(OptionPagesTest, MessageLinesOutsideOneTo28AreLeftAsTheyWere) {
  for (const char16_t* value : {u"0", u"29", u""}) {
    Reset_host_dff_state();
    ASSERT_EQ(Confirm(kMessages, [&](HWND page) {
                EXPECT_EQ(qx::ui::ControlText(page, IDC_MESSAGE_LINE), u"27") << "the field plus one";
                qx::ui::SetControlText(page, IDC_MESSAGE_LINE, value);
              }),
              1);
    EXPECT_TRUE(Records().empty());
    EXPECT_EQ(Loaded().MessageLineSetting, 26);
  }
}

// The panning page, unlike the message line, refuses a bad number: the sheet stays on the page,
// tells the range and puts the focus on the field. The cases are above 255, below 0, not a number
// and empty.
TEST_F(OptionPagesTest, ANumberTheSettingCannotHoldKeepsThePage) {
  for (const char16_t* value : {u"300", u"-1", u"x", u""}) {
    qx::ui::ResetMessageBoxes();
    // Both start with a value that fails the checks, so a driver that never ran cannot pass.
    bool left = true;
    int focused = 0;
    Run({kPanning, kSounds}, [&](HWND sheet) {
      HWND page = qx::ui::CurrentPage(sheet);
      qx::ui::SetControlText(page, IDC_PAN_LEFT, value);
      left = qx::ui::SelectPage(sheet, 1);
      focused = qx::ui::FocusedControl(page);
      // A valid number has to go in before OK, or the page would refuse again and the sheet would
      // stay open.
      qx::ui::SetControlText(page, IDC_PAN_LEFT, u"44");
      qx::ui::ClickButton(sheet, IDOK);
    });
    EXPECT_FALSE(left) << std::string(qx::Narrow(value));
    EXPECT_EQ(focused, IDC_PAN_LEFT);
    const auto boxes = qx::ui::TakeMessageBoxes();
    // Exactly one box: the attempt to change pages raised it, and OK with 44 in the field raised
    // none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Please enter a number from 0 to 255.");
    EXPECT_EQ(Loaded().PanMarginLeft, 44);
  }
}

// Setting 10 appears as a number on the messages page and as a check box on the sounds page, and
// both are in one sheet. The page the user left alone must not write its own view over the
// other's.
TEST_F(OptionPagesTest, SettingTenIsWrittenByThePageOnWhichItWasChanged) {
  struct Case {
    const char16_t* messagesValue;  // null: left alone
    int soundsCheck;                // -1: left alone
    long expected;
  };
  // In the first case 3 must survive although the sounds page could give only 0 or 1 for it. In
  // the second the check alone makes it 1. The last two leave it at 0, once untouched and once
  // typed as the value it already had.
  for (const Case& c : {Case{u"3", -1, 3}, Case{nullptr, 1, 1}, Case{nullptr, -1, 0}, Case{u"0", -1, 0}}) {
    Reset_host_dff_state();
    DeleteFileW(qx::Widen(ConfigPath("HostDffs.bin").c_str()).c_str());
    ASSERT_EQ(Run({kMessages, kSounds}, [&](HWND sheet) {
                if (c.messagesValue) {
                  // CurrentPage gives the page in front, so the wanted page is selected before its
                  // control is looked up.
                  qx::ui::SelectPage(sheet, 0);
                  qx::ui::SetControlText(qx::ui::CurrentPage(sheet), IDC_MESSAGE_SETTING10, c.messagesValue);
                }
                if (c.soundsCheck >= 0) {
                  qx::ui::SelectPage(sheet, 1);
                  SetCheck(qx::ui::CurrentPage(sheet), IDC_SOUNDS_SETTING10, c.soundsCheck == 1);
                }
                qx::ui::ClickButton(sheet, IDOK);
              }),
              1);
    EXPECT_EQ(Loaded().GeneralSetting10, c.expected);
  }
  // A difference already recorded (5 beeps) survives a sheet that leaves
  // both pages alone, though the sounds page shows it as a check box.
  Reset_host_dff_state();
  // Builds the differences file by hand: a two-byte length, the block, and two zero bytes that
  // read as a block of length 0. The high length byte is fixed at zero, so the block has to stay
  // below 256 bytes.
  const std::string block = qx::test::Termcfg_file({{0, 10, "\x05"}});
  WriteConfigFile("HostDffs.bin", std::string(1, char(block.size())) + '\0' + block + std::string(2, '\0'));
  ASSERT_EQ(Run({kMessages, kSounds}, [](HWND sheet) { qx::ui::ClickButton(sheet, IDOK); }), 1);
  EXPECT_EQ(Loaded().GeneralSetting10, 5);
}

// Choosing <default> has to leave a record. The base file names a sound, so without an explicit
// empty text the next load would bring SystemHand back.
TEST_F(OptionPagesTest, DefaultSoundWritesTheEmptyTextOverABaseSound) {
  // The count of 11 takes in the ten letters and the closing zero.
  WriteConfigFile("TERMCFG.BIN", qx::test::Termcfg_file({{0, 169, std::string("SystemHand\0", 11)}}));
  ASSERT_EQ(Confirm(kSounds, [](HWND page) {
              EXPECT_EQ(qx::ui::ControlText(page, IDC_MESSAGE_BEEP), u"SystemHand");
              qx::ui::ChooseItemByText(page, IDC_MESSAGE_BEEP, u"<default>");
            }),
            1);
  const std::vector<ConfigRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].subcommand, 169);
  // The record's data is one zero byte, an empty text with its terminator, and not a record
  // without data.
  EXPECT_EQ(records[0].data, std::string(1, '\0'));
  EXPECT_STREQ(Loaded().MessageBeepBytes, "");
}

// The Test button has to play what the two boxes show at that moment, before anything is
// confirmed, and leave the settings in memory as they were. One name is typed and the other chosen
// from the list, so both ways of filling a box are covered.
TEST_F(OptionPagesTest, TheTestButtonPlaysBothBeepsAndChangesNothing) {
  char errorBefore[sizeof g_pSettings->ErrorBeepBytes];
  // The whole buffer is copied, not just the text, so the memcmp below also notices bytes changed
  // behind the terminator.
  std::memcpy(errorBefore, g_pSettings->ErrorBeepBytes, sizeof errorBefore);
  std::u16string shownDuring;
  ASSERT_EQ(Run({kSounds}, [&](HWND sheet) {
              HWND page = qx::ui::CurrentPage(sheet);
              qx::ui::SetControlText(page, IDC_MESSAGE_BEEP, u"SystemAsterisk");
              qx::ui::ChooseItemByText(page, IDC_ERROR_BEEP, u"SystemExclamation");
              qx::ui::ClickButton(page, IDC_SOUNDS_TEST);
              shownDuring = qx::ui::ControlText(page, IDC_SOUNDS_TESTING);
              qx::ui::ClickButton(sheet, IDCANCEL);
            }),
            0);
  EXPECT_EQ(Message_beep_count(), 1);
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_STREQ(Last_message_beep_sound(), "SystemAsterisk");
  EXPECT_STREQ(Last_error_beep_sound(), "SystemExclamation");
  EXPECT_EQ(std::memcmp(g_pSettings->ErrorBeepBytes, errorBefore, sizeof errorBefore), 0);
  EXPECT_EQ(shownDuring, u"") << "the text is emptied after the test";
  EXPECT_FALSE(ConfigFileExists("HostDff.bin"));
}

// ---------------------------------------------------------------------------
// Serial printer

TEST_F(OptionPagesTest, AKnownModelShowsItsFixedParametersDisabled) {
  // A model from the table brings its parameters along: the page shows them but disables their
  // controls, since they are not the user's to change. Checked with COMTEC, whose number 5 is what
  // gets recorded.
  Run({kPrinter}, [](HWND sheet) {
    HWND page = qx::ui::CurrentPage(sheet);
    EXPECT_EQ(qx::ui::ItemCount(page, IDC_PRINTER_DATA_BITS), 2) << "7 and 8 only";
    EXPECT_EQ(qx::ui::ItemText(page, IDC_PRINTER_MODEL, qx::ui::ItemCount(page, IDC_PRINTER_MODEL) - 1),
              u"User Defined");
    ASSERT_TRUE(qx::ui::ChooseItemByText(page, IDC_PRINTER_MODEL, u"COMTEC"));
    // Gives the text of the entry selected in a list, so that the parameters can be compared as
    // the user reads them.
    auto selected = [&](int id) { return qx::ui::ItemText(page, id, qx::ui::SelectedItem(page, id)); };
    EXPECT_EQ(selected(IDC_PRINTER_BAUD), u"19200");
    EXPECT_EQ(selected(IDC_PRINTER_DATA_BITS), u"8");
    EXPECT_EQ(selected(IDC_PRINTER_STOP_BITS), u"2");
    EXPECT_EQ(selected(IDC_PRINTER_PARITY), u"None");
    EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_PRINTER_RTS_CTS), UINT(BST_CHECKED));
    for (int id : {IDC_PRINTER_BAUD, IDC_PRINTER_PARITY, IDC_PRINTER_DATA_BITS, IDC_PRINTER_STOP_BITS,
                   IDC_PRINTER_WAKE, IDC_PRINTER_RTS_CTS, IDC_PRINTER_XON_XOFF, IDC_PRINTER_USER_DEFINED})
      EXPECT_FALSE(qx::ui::ControlEnabled(page, id)) << id;
    // The parameters reach g_SerialPrinter as soon as the model is chosen, before OK is pressed.
    // The cancelling test below depends on the same behaviour.
    EXPECT_EQ(g_SerialPrinter.baudRate, 19200u) << "the chosen model's parameters";
    EXPECT_EQ(g_SerialPrinter.dtrLowMs, 1000u);
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(Loaded().PrinterType, 5u);
}

// Runs over the client's own model table, so a model added there is covered without a change here.
// Only the columns of the table vary; 8 data bits, two stop bits and no parity are expected for
// every model.
TEST_F(OptionPagesTest, EachModelPutsTheTableParametersIntoThePrinterSettings) {
  for (const PrinterModel& model : g_aPrinterModels) {
    Run({kPrinter}, [&](HWND sheet) {
      HWND page = qx::ui::CurrentPage(sheet);
      ASSERT_TRUE(qx::ui::ChooseItemByText(page, IDC_PRINTER_MODEL, qx::Widen(model.name)));
      EXPECT_EQ(g_SerialPrinter.baudRate, model.baudRate) << model.name;
      EXPECT_EQ(g_SerialPrinter.rtsControl, model.rtsControl) << model.name;
      EXPECT_EQ(g_SerialPrinter.ctsCheck, model.ctsCheck) << model.name;
      EXPECT_EQ(g_SerialPrinter.wakeLength, model.wakeLength) << model.name;
      EXPECT_EQ(g_SerialPrinter.wakeDelayMs, model.wakeDelayMs) << model.name;
      EXPECT_EQ(g_SerialPrinter.dtrLowMs, model.dtrLowMs) << model.name;
      EXPECT_EQ(g_SerialPrinter.byteSize, 8) << model.name;
      EXPECT_EQ(g_SerialPrinter.stopBits, TWOSTOPBITS) << model.name;
      EXPECT_EQ(g_SerialPrinter.parity, NOPARITY) << model.name;
      // Cancelled, so that no model is confirmed and the next round does not open on this one.
      qx::ui::ClickButton(sheet, IDCANCEL);
    });
  }
}

// Choosing a model changes g_SerialPrinter at once, so Cancel has to bring the earlier parameters
// back.
TEST_F(OptionPagesTest, CancellingLeavesTheParametersInEffect) {
  Load_serial_printer_settings(g_pSettings);
  // A copy by value, as the global itself is overwritten while the sheet is open.
  const SerialPrinterSettings before = g_SerialPrinter;
  EXPECT_EQ(Run({kPrinter}, [](HWND sheet) {
              qx::ui::ChooseItemByText(qx::ui::CurrentPage(sheet), IDC_PRINTER_MODEL, u"RASCAL");
              // Proves that the choice took effect. Without this, the comparisons after Cancel
              // would also pass if the model had never changed anything.
              EXPECT_EQ(g_SerialPrinter.wakeLength, 1u);
              qx::ui::ClickButton(sheet, IDCANCEL);
            }),
            0);
  EXPECT_EQ(g_SerialPrinter.baudRate, before.baudRate);
  EXPECT_EQ(g_SerialPrinter.rtsControl, before.rtsControl);
  EXPECT_EQ(g_SerialPrinter.wakeLength, before.wakeLength);
  EXPECT_EQ(Serial_printer_current_model(), g_pSettings->PrinterType);
}

// The base file holds model 20 (0x14), which the list does not offer. The page shows it as User
// Defined with its controls enabled, yet confirming must keep the 20 and not write 50, the number
// of User Defined itself.
TEST_F(OptionPagesTest, AnUnlistedModelShowsAsUserDefinedWithTheUnlistedParameters) {
  WriteConfigFile("TERMCFG.BIN", qx::test::Termcfg_file({{0, 12, "\x14"}}));
  Run({kPrinter}, [](HWND sheet) {
    HWND page = qx::ui::CurrentPage(sheet);
    EXPECT_EQ(qx::ui::ItemText(page, IDC_PRINTER_MODEL, qx::ui::SelectedItem(page, IDC_PRINTER_MODEL)),
              u"User Defined");
    EXPECT_EQ(qx::ui::ItemText(page, IDC_PRINTER_BAUD, qx::ui::SelectedItem(page, IDC_PRINTER_BAUD)), u"9600");
    EXPECT_EQ(qx::ui::ButtonCheck(page, IDC_PRINTER_RTS_CTS), UINT(BST_CHECKED)) << "CTS check on";
    EXPECT_EQ(qx::ui::ControlText(page, IDC_PRINTER_WAKE), u"");
    EXPECT_TRUE(qx::ui::ControlEnabled(page, IDC_PRINTER_BAUD));
    qx::ui::ClickButton(sheet, IDOK);
  });
  EXPECT_EQ(Loaded().PrinterType, 20u);
}

// Follows the user-defined parameters from the page to the records, from there into
// g_SerialPrinter, and back onto a newly opened page.
TEST_F(OptionPagesTest, UserDefinedParityAndWakeUpTextComeBack) {
  // The base is set to 7 data bits so that choosing 8 is a difference; a choice equal to the base
  // would leave no record to look at.
  WriteConfigFile("TERMCFG.BIN", qx::test::Termcfg_file({{0, 186, std::string(1, '\0')}}));  // 7 data bits
  ASSERT_EQ(Confirm(kPrinter, [](HWND page) {
              // The model is chosen first, because the parameter controls are enabled only for a
              // user-defined printer.
              qx::ui::ChooseItemByText(page, IDC_PRINTER_MODEL, u"User Defined");
              qx::ui::ChooseItemByText(page, IDC_PRINTER_PARITY, u"Odd");
              qx::ui::ChooseItemByText(page, IDC_PRINTER_DATA_BITS, u"8");
              // Both notations for a hexadecimal byte are used, <1B> and (41). They must come out
              // as the two bytes 0x1B and 0x41.
              qx::ui::SetControlText(page, IDC_PRINTER_WAKE, u"<1B>(41)");
            }),
            1);
  std::string parity, dataBits;
  for (const ConfigRecord& record : Records()) {
    if (record.subcommand == 185) parity = record.data;
    if (record.subcommand == 186) dataBits = record.data;
  }
  // The stored forms differ from the texts on the page: "Odd" is recorded as the letter O, and 8
  // data bits as the byte 1.
  EXPECT_EQ(parity, "O");
  EXPECT_EQ(dataBits, "\x01") << "8 data bits";
  Load_serial_printer_settings(&Loaded());
  ASSERT_EQ(g_SerialPrinter.wakeLength, 2u);
  EXPECT_EQ(g_SerialPrinter.wakeString[0], 0x1B);
  EXPECT_EQ(g_SerialPrinter.wakeString[1], 0x41);
  EXPECT_EQ(g_SerialPrinter.byteSize, 8);
  Run({kPrinter}, [](HWND sheet) {
    HWND page = qx::ui::CurrentPage(sheet);
    EXPECT_EQ(qx::ui::ItemText(page, IDC_PRINTER_PARITY, qx::ui::SelectedItem(page, IDC_PRINTER_PARITY)), u"Odd");
    // The page writes the wake-up bytes in its own way: 0x41 is printable and shows as A, while
    // 0x1B shows as <1B>. The text typed was "<1B>(41)", so shown and typed text need not match.
    EXPECT_EQ(qx::ui::ControlText(page, IDC_PRINTER_WAKE), u"<1B>A");
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
}

// The stored wake-up text "(41)" followed by the raw bytes 1 and 2 shows as "A<01><02>". The two
// forms differ, so a page that compared the shown text with the stored one would take an untouched
// box for a change and rewrite the setting.
TEST_F(OptionPagesTest, AnUntouchedWakeUpTextKeepsTheFormItIsWrittenIn) {
  // 0x32 is 50, the user-defined model. The count of 7 covers the four characters of "(41)", the
  // two raw bytes and the terminator.
  WriteConfigFile("TERMCFG.BIN", qx::test::Termcfg_file({{0, 12, "\x32"},
                                                         {0, 188, std::string("(41)\x01\x02\0", 7)}}));
  ASSERT_EQ(Confirm(kPrinter, [](HWND page) {
              EXPECT_EQ(qx::ui::ControlText(page, IDC_PRINTER_WAKE), u"A<01><02>");
            }),
            1);
  for (const ConfigRecord& record : Records()) EXPECT_NE(record.subcommand, 188);
  EXPECT_STREQ(Loaded().SerialPrinterText, "(41)\x01\x02");
}

// Opens the dialog three times: the first run confirms values, the second finds them and is
// cancelled after another change, the third must still show the first run's. What the dialog keeps
// lives on between runs, which is why SetUp resets it.
TEST_F(OptionPagesTest, TheUserDefinedDialogKeepsWhatItConfirmed) {
  // The dialog is run without a sheet here, so the loading that Run would do is done by hand.
  Apply_host_settings(0);
  Load_serial_printer_settings(&g_EditSettings);
  OnDialog(qx::ui::ByTemplate(IDD_PRINTER_USER_DEFINED), [](HWND dialog) {
    EXPECT_TRUE(qx::ui::ControlEnabled(dialog, IDC_PRINTER_BAUD));
    qx::ui::ChooseItemByText(dialog, IDC_PRINTER_BAUD, u"38400");
    qx::ui::ChooseItemByText(dialog, IDC_PRINTER_PARITY, u"Mark");
    qx::ui::SetControlText(dialog, IDC_PRINTER_WAKE, u"(0D)");
    qx::ui::ClickButton(dialog, IDC_PRINTER_XON_XOFF);
    qx::ui::ClickButton(dialog, IDC_PRINTER_OK);
  });
  EXPECT_EQ(Run_user_defined_printer_dialog(nullptr), 1);
  OnDialog(qx::ui::ByTemplate(IDD_PRINTER_USER_DEFINED), [](HWND dialog) {
    EXPECT_EQ(qx::ui::ItemText(dialog, IDC_PRINTER_BAUD, qx::ui::SelectedItem(dialog, IDC_PRINTER_BAUD)), u"38400");
    EXPECT_EQ(qx::ui::ItemText(dialog, IDC_PRINTER_PARITY, qx::ui::SelectedItem(dialog, IDC_PRINTER_PARITY)), u"Mark");
    // The text comes back in the notation in which it was typed, where the page shows the bytes in
    // its own.
    EXPECT_EQ(qx::ui::ControlText(dialog, IDC_PRINTER_WAKE), u"(0D)");
    EXPECT_EQ(qx::ui::ButtonCheck(dialog, IDC_PRINTER_XON_XOFF), UINT(BST_CHECKED));
    qx::ui::ChooseItemByText(dialog, IDC_PRINTER_BAUD, u"110");
    qx::ui::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(Run_user_defined_printer_dialog(nullptr), 0);
  OnDialog(qx::ui::ByTemplate(IDD_PRINTER_USER_DEFINED), [](HWND dialog) {
    EXPECT_EQ(qx::ui::ItemText(dialog, IDC_PRINTER_BAUD, qx::ui::SelectedItem(dialog, IDC_PRINTER_BAUD)), u"38400")
        << "a cancelled dialog keeps nothing";
    qx::ui::ClickButton(dialog, IDCANCEL);
  });
  Run_user_defined_printer_dialog(nullptr);
}

}  // namespace

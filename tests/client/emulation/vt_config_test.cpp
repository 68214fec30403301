// The VT/HP layer's settings taken from an activated terminal configuration:
// the values a session's record and the layer read, records applied by the
// host while sessions run, and the default colours by terminal type.
#include <cstring>
#include <string>
#include <vector>

#include "client/config/config_file.h"
#include "client/config/terminal_config.h"
#include "client/emulation/vt_keys.h"
#include "tests/client/config/termcfg_writer.h"
#include "tests/client/emulation/vt_fixture.h"

namespace qx::test {
namespace {

class VtConfigTest : public VtTest {
 protected:
  void SetUp() override {
    VtTest::SetUp();
    Reset_terminal_config_globals();
    Reset_terminal_config();
  }

  void TearDown() override {
    Reset_terminal_config();
    Reset_terminal_config_globals();
    VtTest::TearDown();
  }

  // TERMCFG.BIN with the records, read into the record in force and
  // activated as the per-host load does.
  void LoadAndActivate(const std::vector<ConfigRecord>& records) {
    WriteDeviceFile(u"\\TERMCFG.BIN", Termcfg_file(records));
    Reset_terminal_config();
    Load_terminal_config(g_pSettings, nullptr);
    Activate_terminal_config(g_pSettings);
  }
};

std::string Text(const ScanAffix& affix) { return std::string(affix.text, affix.length); }

TEST_F(VtConfigTest, ActivatedRecordReachesTheLayerAndTheSessionRecord) {
  LoadAndActivate({
      {0, 2, "\x2A"},
      {0, 5, "\x01"},
      {0, 6, "\x01"},
      {0, 19, "\x01"},
      {0, 20, "P:"},
      {0, 22, "\x01"},
      {0, 92, "\x01"},
      {0, 133, "]X"},
      {0, 134, "\x03"},
      {0, 135, "\x05"},
      {0, 136, "\x01"},
      {0, 164, "\x03"},
      {0, 168, std::string(1, '\0')},
      {3, 4, "U0"},   // bar-code type 0 prefix
      {3, 23, "#"},   // bar-code type 3 suffix
      {4, 23, "~"},
      {4, 24, "\t"},
      {4, 25, "\x01"},
      {4, 33, "\x01"},
      {4, 35, "\x01\x02\x03\x04\x05"},
      {4, 36, U16(0x0008)},
      {4, 37, "\x01"},
      {4, 38, "ANSWER"},
      {4, 39, "\x01"},
      {4, 40, "{"},
      {4, 41, "}"},
      {4, 42, "\x01"},
      {4, 61, "\x1E"},  // 30 rows: more than a screen holds
      {4, 62, "\x84"},
      {4, 64, "\x01"},
      {4, 69, "\x0C"},
      {4, 70, "\x05"},
      {4, 71, "ALT"},
  });
  ScreenVthp* record = Start(VT_CLASS_VT220);
  ASSERT_NE(record, nullptr);
  const VthpConfig& vt = g_VthpConfig;

  struct Value {
    const char* name;
    int actual;
    int expected;
  };
  const Value values[] = {
      {"general option 2", vt.general_option_2, 42},
      {"key click", vt.settings.key_click, 1},
      {"sound off", vt.sound_off, 1},
      {"global prefix on", vt.global_prefix_enabled, 1},
      {"tab action", vt.tab_action, 1},
      {"general option 92", vt.general_option_92, 1},
      {"fixed window", vt.fixed_window, 1},
      {"fixed origin row", vt.fixed_origin_row, 2},
      {"fixed origin column", vt.fixed_origin_column, 4},
      {"caps lock setting", vt.caps_lock_setting, 3},
      {"timing mark of the active session", vt.timing_mark[0], 0},
      {"timing mark of another session", vt.timing_mark[1], 1},
      {"substitute escape", vt.settings.substitute_escape, '~'},
      {"vendor cursor report", vt.vendor_cursor_report, 1},
      {"local line editing", vt.local_line_editing, 1},
      {"area copy set", vt.area_copy_set, 1},
      {"area copy count", vt.area_copy[4], 5},
      {"line erase key", vt.line_erase_key, 8},
      {"extended vendor commands", vt.extended_vendor_commands, 1},
      {"field delimiter mode", vt.settings.field_delimiter_mode, 1},
      {"field start", vt.settings.field_start_char, '{'},
      {"field end", vt.settings.field_end_char, '}'},
      {"8-bit controls", vt.settings.eight_bit_controls, 1},
      {"rows", vt.rows, kVthpMaxRows},
      {"columns", vt.columns, 132},
      {"block mode with local echo", vt.block_mode_with_local_echo, 1},
      {"bold foreground", vt.bold_foreground, 12},
      {"bold background", vt.bold_background, 5},
      {"record rows", record->row_count, kVthpMaxRows},
      {"record columns", record->column_count, 132},
      {"record caps-lock default", record->caps_lock_default, 2},
  };
  for (const Value& value : values) EXPECT_EQ(value.actual, value.expected) << value.name;

  struct TextValue {
    const char* name;
    std::string actual;
    std::string expected;
  };
  const TextValue texts[] = {
      {"global prefix", Text(vt.global_prefix), "P:"},
      {"prefix to strip", Text(vt.strip_prefix), "]X"},
      {"default suffix", Text(vt.default_suffix), "\t"},
      {"alternative suffix", Text(vt.alternative_suffix), "ALT"},
      {"type 0 prefix", Text(vt.symbology_prefix[0]), "U0"},
      {"type 3 suffix", Text(vt.symbology_suffix[3]), "#"},
      {"answerback", vt.settings.answerback, "ANSWER"},
      {"record answerback", record->settings.answerback, "ANSWER"},
      {"record scan suffix",
       std::string(reinterpret_cast<const char*>(record->scan_suffix), record->scan_suffix_length),
       "\t"},
  };
  for (const TextValue& text : texts) EXPECT_EQ(text.actual, text.expected) << text.name;
  EXPECT_EQ(memcmp(&record->settings, &vt.settings, sizeof vt.settings), 0);
}

TEST_F(VtConfigTest, ValuesWithoutASourceKeepWhatTheyHold) {
  g_VthpConfig.settings.terminal_class = VT_CLASS_HP;  // from the host profile
  g_VthpConfig.settings.bell = 0;
  g_VthpConfig.settings.private_use_enabled = 1;
  strcpy(g_VthpConfig.prefix_2d.text, "]Q");
  g_VthpConfig.prefix_2d.length = 2;
  LoadAndActivate({{4, 62, "\x84"}});
  EXPECT_EQ(g_VthpConfig.columns, 132);
  EXPECT_EQ(g_VthpConfig.settings.terminal_class, VT_CLASS_HP);
  EXPECT_EQ(g_VthpConfig.settings.bell, 0);
  EXPECT_EQ(g_VthpConfig.settings.private_use_enabled, 1);
  EXPECT_EQ(Text(g_VthpConfig.prefix_2d), "]Q");
}

// The VT Options page of the host settings writes Auto wrap (4, 2), Local
// echo (4, 7) and New line on Enter (4, 8); with each ticked, and with
// the Backspace setting (4, 11) cleared, a session acts on it where a
// person sees it: on the screen or on the wire. Unticked, each does what
// the terminal does without it.
TEST_F(VtConfigTest, EveryVtOptionsPageSettingActsOnTheScreenOrTheWire) {
  const std::string longLine = std::string(80, '0') + "12345678901234567890";
  const std::string off(1, '\0');
  struct Case {
    const char* name;
    ConfigRecord record;
    std::string hostData;
    WORD key;                  // 0: none
    std::string row0, row1;    // the screen afterwards
    std::string sent;          // the wire afterwards
  };
  const Case cases[] = {
      {"auto wrap", {4, 2, "\x01"}, longLine + "\r\n", 0, std::string(80, '0'), "12345678901234567890", ""},
      // Wrapping stays after the host resets the terminal.
      {"auto wrap after RIS", {4, 2, "\x01"}, "\x1b" "c" + longLine, 0, std::string(80, '0'),
       "12345678901234567890", ""},
      {"auto wrap after DECSTR", {4, 2, "\x01"}, "\x1b[!p" + longLine, 0, std::string(80, '0'),
       "12345678901234567890", ""},
      {"no auto wrap", {4, 2, off}, longLine, 0, std::string(80, '0'), "", ""},
      {"local echo", {4, 7, "\x01"}, "", 'k', "k", "", "k"},
      {"no local echo", {4, 7, off}, "", 'k', "", "", "k"},
      {"new line on Enter", {4, 8, "\x01"}, "", 0x0D, "", "", "\r\n"},
      {"no new line on Enter", {4, 8, off}, "", 0x0D, "", "", "\r"},
      {"Backspace sends BS", {4, 11, off}, "", 0x08, "", "", "\x08"},
      {"Backspace sends DEL", {4, 11, "\x01"}, "", 0x08, "", "", "\x7f"},
  };
  for (const Case& c : cases) {
    LoadAndActivate({c.record});
    Start();
    Feed(c.hostData);
    if (c.key) Process_vt_key(0, c.key);
    EXPECT_EQ(Row(0), c.row0) << c.name;
    EXPECT_EQ(Row(1), c.row1) << c.name;
    EXPECT_EQ(Sent(), c.sent) << c.name;
  }
}

// Local echo on the VT Options page shows what is typed on an HP session
// too (as ESC & k 1 L does), and without it the screen waits for the host.
TEST_F(VtConfigTest, LocalEchoShowsWhatIsTypedOnAnHpSession) {
  for (const char* on : {"\x01", ""}) {
    LoadAndActivate({{4, 7, std::string(1, on[0])}});
    Start(VT_CLASS_HP);
    Process_vt_key(0, 'k');
    EXPECT_EQ(Sent(), "k");
    EXPECT_EQ(Row(0), on[0] ? "k" : "") << "local echo " << (on[0] ? "on" : "off");
  }
}

// On a fresh device root (no terminal configuration at all) Backspace on
// a VT220 or xterm session sends DEL, as a Linux host's erase character
// expects, and Ctrl+Backspace (DEL) sends BS; the host's DECBKM still
// turns the swap off.
TEST_F(VtConfigTest, BackspaceSendsDelOnAFreshDeviceRoot) {
  Reset_terminal_config();
  Load_terminal_config(g_pSettings, nullptr);
  Activate_terminal_config(g_pSettings);
  for (int terminalClass : {VT_CLASS_VT220, VT_CLASS_XTERM}) {
    Start(terminalClass);
    Process_vt_key(0, 0x08);
    Process_vt_key(0, 0x7F);
    Feed("\x1b[?67h");
    Process_vt_key(0, 0x08);
    EXPECT_EQ(Sent(), std::string("\x7f\x08\x08")) << terminalClass;
  }
}

TEST_F(VtConfigTest, EnqSendsAHundredByteAnswerbackWhole) {
  const std::string answerback(100, 'A');
  LoadAndActivate({{4, 38, answerback}});
  Start();
  Feed("\x05");
  EXPECT_EQ(Sent(), answerback);
}

TEST_F(VtConfigTest, ConfiguredColumnsDecideWhereTheCursorStops) {
  struct Case {
    std::vector<ConfigRecord> records;
    int column;
  };
  const Case cases[] = {
      {{{4, 62, "\x84"}}, 119},
      {{}, 79},
  };
  for (const Case& c : cases) {
    LoadAndActivate(c.records);
    Start();
    Feed("\x1b[1;120Hx");
    EXPECT_EQ(CellByte(0, c.column), 'x') << c.column;
  }
}

TEST_F(VtConfigTest, ScansCarryTheConfiguredPrefixesAndSuffixes) {
  LoadAndActivate({{0, 19, "\x01"}, {0, 20, "P:"}, {0, 133, "]X"}, {3, 23, "#"}, {4, 24, "\t"}});
  Start();
  struct Case {
    const char* data;
    const char* sent;
  };
  const Case cases[] = {
      {"123", "P:123#\t"},
      {"]X9", "9#\t"},  // the prefix to strip replaces every prefix
  };
  for (const Case& c : cases) {
    sent_.clear();
    std::string buffer(c.data);
    buffer.resize(64);
    Process_vthp_scan_data(reinterpret_cast<BYTE*>(buffer.data()), 64, 3,
                           static_cast<int>(strlen(c.data)));
    EXPECT_EQ(Sent(), c.sent) << c.data;
  }
}

TEST_F(VtConfigTest, HostRecordTakesEffectAtOnceAndKeepsWhatTheHostChanged) {
  LoadAndActivate({});
  Start();
  Feed("\x1b%1Q");  // sounds off, not from the configuration
  ASSERT_EQ(g_VthpConfig.sound_off, 1);
  Feed("\x1bX%EP:042501\x1b\\");
  EXPECT_EQ(g_VthpConfig.extended_vendor_commands, 1);
  EXPECT_EQ(g_VthpConfig.sound_off, 1);
  Feed("\x1b%1;42b");  // needs the extended vendor commands
  EXPECT_EQ(g_VthpConfig.general_option_2, 42);
}

TEST_F(VtConfigTest, HostTextRecordLongerThan255BytesIsAppliedWhole) {
  LoadAndActivate({});
  Start();
  const std::string text(299, 'n');
  Feed("\x1bX%EP:080Cs" + text + "\x1b\\");
  ASSERT_NE(g_pSettings->UnableToConnectText, nullptr);
  EXPECT_EQ(std::string(g_pSettings->UnableToConnectText), text);
}

TEST_F(VtConfigTest, DefaultColoursFollowTheActiveSessionsTerminalType) {
  struct Case {
    int terminalType;
    std::vector<ConfigRecord> records;
    BYTE colours;
  };
  const Case cases[] = {
      {20, {{4, 48, "\x0C"}, {4, 49, "\x05"}}, 0x4B},  // VT220's own pair
      {21, {{4, 44, "\x05"}}, 0x04},                   // VT100 takes the general foreground
      {19, {}, 0x07},                                  // XTERM unset
      {18, {}, 0x02},                                  // HP unset
  };
  for (const Case& c : cases) {
    Get_telnet_session(0)->terminal_type_index = c.terminalType;
    LoadAndActivate(c.records);
    ScreenVthp* record = Start();
    EXPECT_EQ(Get_vthp_default_colors(), c.colours) << c.terminalType;
    EXPECT_EQ(record->colours[0], c.colours) << c.terminalType;
  }
}

// The default colours follow the settings, the active session and its
// terminal type at every erase and every rendition that takes them, though
// a run of text and editing controls asks for them once: after a host's
// configuration record in the same block, a setting changed between
// blocks and another session made active, each kind of erase, edit,
// scroll and reset rendition uses the new colours.
TEST_F(VtConfigTest, AnEraseAfterAColourSettingChangesUsesTheNewColours) {
  struct Kind {
    const char* name;
    std::string request;  // ROW stands for the row
    int row, column;      // the cell it leaves in the default colours (-1: the row's)
  };
  const Kind kinds[] = {
      {"EL", "\x1b[ROW;1Hab\x1b[K", -1, 5},
      {"ECH", "\x1b[ROW;1Hab\x1b[4X", -1, 3},
      {"DCH", "\x1b[ROW;1Hab\x1b[4P", -1, 79},
      {"ICH", "\x1b[ROW;1Hab\x1b[4@", -1, 2},
      {"IL", "\x1b[ROW;1Hab\x1b[L", -1, 5},
      {"DL", "\x1b[ROW;1Hab\x1b[M", 23, 5},
      {"ED", "\x1b[ROW;1Hab\x1b[J", -1, 5},
      {"IND", "\x1b[24;1Hab\x1b" "D", 23, 5},
      {"RI", "\x1b[1;1Hab\x1bM", 0, 5},
      {"a line feed that scrolls", "\x1b[24;1Hab\n", 23, 5},
      {"SGR 0", "\x1b[ROW;1H\x1b[31;44mab\x1b[0mcd", -1, 2},
      {"SGR 39 and 49", "\x1b[ROW;1H\x1b[31;44mab\x1b[39;49mcd", -1, 2},
      {"SGR 0 among more", "\x1b[ROW;1H\x1b[31;44mab\x1b[1;4;0;7mcd", -1, 2},
      // No text before them: taken outside any run, after the run of the
      // block before.
      {"EL first in its block", "\x1b[ROW;1H\x1b[K", -1, 5},
      {"IL first in its block", "\x1b[ROW;1H\x1b[L", -1, 5},
      {"SGR 0 first in its block", "\x1b[ROW;1H\x1b[31;44m\x1b[0mcd", -1, 0},
  };
  auto Request = [](const Kind& kind, int row) {
    std::string out = kind.request;
    const size_t at = out.find("ROW");
    if (at != std::string::npos) out.replace(at, 3, std::to_string(row));
    return out;
  };
  auto Colours = [this](const Kind& kind, int row, int session) {
    ScreenVthp* record = Get_vthp_screen(session);
    return record->colours[Vthp_cell(record, kind.row >= 0 ? kind.row : row - 1, kind.column)];
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Get_telnet_session(0)->terminal_type_index = 21;
    Get_telnet_session(1)->terminal_type_index = 19;
    LoadAndActivate({{4, 50, "\x0C"}});  // the XTERM type's own foreground
    g_nActiveSession = 0;
    Start(VT_CLASS_VT220, 1);
    Start();
    Feed(Request(kind, 3));
    EXPECT_EQ(Colours(kind, 3, 0), 0x02) << "green on black, unset";
    // A host's record between two runs of text in one block.
    Feed(Request(kind, 3) + "\x1bX%EP:042C05\x1b\\" + Request(kind, 6));
    EXPECT_EQ(Colours(kind, 6, 0), 0x04) << "the foreground the host set";
    // A setting changed between blocks.
    g_pSettings->DefaultColourSetting45 = 3;
    Feed(Request(kind, 8));
    EXPECT_EQ(Colours(kind, 8, 0), 0x24) << "the background changed between blocks";
    // Another session, of another terminal type, made active.
    g_nActiveSession = 1;
    Feed(Request(kind, 10));
    EXPECT_EQ(Colours(kind, 10, 0), 0x2B) << "the active session's type";
    Feed(Request(kind, 10), 1);
    EXPECT_EQ(Colours(kind, 10, 1), 0x2B) << "the active session's type";
  }
}

}  // namespace
}  // namespace qx::test

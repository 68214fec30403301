// Text taken in runs (line feeds taken among text and renditions, an
// insert-mode run moving its row once, UTF-8 converted by table): a stream
// fed in one block must leave every plane of the record as the same stream
// fed one byte per block, where no byte sees the ones after it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"
#include "tests/client/emulation/vt_fixture.h"

namespace qx::test {
namespace {

struct RunCase {
  const char* name;
  std::string bytes;
  DWORD utf8DisplayPage = 0;  // UTF-8 host mode on this display page, or off
  int terminalClass = VT_CLASS_VT220;
};

std::string Lines(int count, int length, const char* end = "\r\n") {
  std::string out;
  for (int line = 0; line < count; ++line) {
    for (int i = 0; i < length; ++i) out += static_cast<char>('!' + (line * 3 + i) % 94);
    out += end;
  }
  return out;
}

// Words of Latin and of Chinese text in UTF-8, with line feeds among them.
std::string Latin(int words) {
  std::string out;
  for (int i = 0; i < words; ++i) out += i % 7 == 6 ? "\r\n" : i % 2 ? "caf\xC3\xA9 " : "\xC5\x93uvre\xE2\x80\xA6 ";
  return out;
}

std::string Chinese(int words) {
  std::string out;
  for (int i = 0; i < words; ++i) out += i % 9 == 8 ? "\r\n" : i % 2 ? "\xE4\xB8\xAD\xE6\x96\x87 " : "\xE6\xB5\x8B\xE8\xAF\x95";
  return out;
}

// A screen with every row written, so that moved rows show.
std::string Filled() { return "\x1b[?7h" + Lines(23, 80, "") + std::string(79, '~') + "\x1b[H"; }

// Long runs of text, which are written eight cells at a time, each ended
// by a byte that is no text at every place in a word, on rows and columns
// that vary, some reaching the row's end; then runs over masked cells
// (typed in block mode) and protected runs.
std::string Stopped_runs() {
  static const char* const kStops[] = {"\x7f", "\b", "\r", "\t", "\x1b[m", "\xe9", "\x85", "\x1b[5;7H"};
  std::string out = Filled();
  for (int at = 0; at < 24; ++at) {
    out += "\x1b[" + std::to_string(at % 24 + 1) + ";" + std::to_string(at * 3 % 70 + 1) + "H";
    out += Lines(1, at + 1, kStops[at % 8]) + Lines(1, 9 + at % 3, "") + Lines(1, 30 - at, "\r\n");
  }
  out += "\x1b[=1l\x1b[10;5H\x1b[10osecret\x1b[0o\x1b[12;20H\x1b[10oxy\x1b[0o\x1b[=1h";
  out += "\x1b[10;1H" + Lines(1, 40, "") + "\x1b[12;9H" + Lines(1, 40, "") + "\x1b[1\"q" + Lines(3, 50) + "\x1b[0\"q";
  return out;
}

const std::vector<RunCase>& Cases() {
  static const std::vector<RunCase> cases = {
      {"line feeds at the bottom of the screen", "\x1b[?7h" + Lines(100, 79)},
      {"line feeds in a scroll region", Filled() + "\x1b[5;15r\x1b[15;1H" + Lines(40, 60) + "\x1b[r"},
      {"line feeds in a region of three rows", Filled() + "\x1b[10;12r\x1b[12;1H" + Lines(9, 70)},
      {"line feeds in a region of two rows", Filled() + "\x1b[10;11r\x1b[11;1H" + Lines(9, 70)},
      {"line feeds below the region do not scroll", Filled() + "\x1b[3;10r\x1b[20;1H" + Lines(9, 70)},
      {"wraps at the bottom", "\x1b[?7h\x1b[24;1H" + Lines(12, 230, "\n")},
      {"a pending wrap then a line feed", "\x1b[?7h\x1b[24;1H" + Lines(30, 80, "\n")},
      {"new line mode", "\x1b[20h\x1b[?7h" + Lines(50, 40, "\n")},
      {"no auto wrap", "\x1b[?7l" + Lines(40, 100)},
      {"colours between line feeds", "\x1b[?7h\x1b[44;33m" + Lines(30, 20) + "\x1b[1;7mx\r\n\x1b[0m" +
                                         Lines(30, 20) + "\x1b[0;41m\r\n\n\n"},
      {"a sequence that stops the run", "\x1b[?7h\x1b[24;1H" + Lines(5, 10) + "\x1b[3;3H" + Lines(30, 10) +
                                            "\x1b[2K" + Lines(30, 10)},
      {"line feeds after a double-width row", "\x1b[24;1H\x1b#6wide" + Lines(20, 30)},
      {"line feeds in DEC graphics", "\x1b(0" + Lines(40, 30) + "\x1b(B"},
      {"protected text scrolled", "\x1b[1\"q" + Lines(30, 30) + "\x1b[0\"q" + Lines(20, 30)},
      {"insert mode in the middle of rows", Filled() + "\x1b[4h\x1b[5;20Hinserted\x1b[6;75Hat the row end"
                                                       "\x1b[7;1H" + std::string(100, 'i')},
      {"insert mode without auto wrap", Filled() + "\x1b[?7l\x1b[4h\x1b[8;70H" + std::string(30, 'j')},
      {"insert mode moves protected cells", "\x1b[1\"qPROT\x1b[0\"q\x1b[H\x1b[4hab\r\n" + Lines(30, 50)},
      {"insert mode with line feeds", "\x1b[?7h\x1b[4h" + Lines(40, 85)},
      {"UTF-8 Latin text wrapping at the bottom", "\x1b[?7h\x1b[24;1H" + Latin(300) + "\r\n" + Latin(40), 1252},
      {"eight-bit text and C1 controls", "\x1b[?7h\x1b[24;1Hcaf\xE9 \xE8\x85" "abc\x9b" "2;3Hx\xE0\xFF\r\n" + Lines(30, 70)},
      {"eight-bit text where no C1 control is read", "\x1b[?7h\x1b[24;1Hcaf\xE9 \xE8\x85" "abc\x9b" "2;3Hx\r\n" +
                                                       Lines(30, 70) + "\xE9\xE8",
       0, VT_CLASS_VT100},
      {"eight-bit text inserted", "\x1b[4h\x1b[5;5Hab\xE9\xE8\xFF" + Lines(3, 30), 0, VT_CLASS_VT100},
      {"renditions and cursor positions between characters",
       Filled() + "\x1b[31;44mA\x1b[5;7HB\x1b[8mhidden\x1b[28mC\x1b[0mD\x1b[3;3H\x1b#6\x1b[3;5Hwide\x1b[4;1H"
                  "\x1b[1;39;49mE\x1b[22;7;33mF\x1b[24;80HGH\x1b[1\"qP\x1b[0\"q\x1b[2;2fQ\x1b[5mR\x1b[?25lS"},
      {"cursor positions in origin mode and after a shift out",
       "\x1b[5;20r\x1b[?6h\x1b[30;1Ha\x1b[2;3Hb\x1b)0\x0eq\x1b[4;4Hq\x0fq\x1b[?6l\x1b[rc"},
      {"UTF-8 Chinese text on a double-byte page", "\x1b[?7h\x1b[24;1H" + Chinese(400) + "\r\n" + Chinese(30), 936},
      // Line feeds and wraps at a region's foot.
      {"wrapped lines among line feeds in a region", Filled() + "\x1b[5;15r\x1b[15;1H" + Lines(20, 170, "\n") +
                                                         Lines(20, 30, "\r\n") + "\x1b[r"},
      {"UTF-8 wide characters wrapping at the bottom", "\x1b[?7h\x1b[24;1H" + Chinese(400) + "\r\n" + Chinese(30),
       1252},
      {"positions and colours with numbers of every length",
       Filled() + "\x1b[0000031;00044ma\x1b[12;34Hb\x1b[7;Hc\x1b[;9Hd\x1b[1234567;8He\x1b[12345678;2Hf"
                  "\x1b[3;123456789Hg\x1b[99999999999fh\x1b[97;107mi\x1b[31;42;1mj\x1b[65567mk\x1b[31;65567ml"
                  "\x1b[3;4H\x1b[38;5;1mm\x1b[;31mn\x1b[39mo\x1b[m\x1b[22;80Hp\x1b[2;2H\x1b[32;40mq\x1b[1;1;1Hr"
                  "\x1b[5;20r\x1b[?6h\x1b[9;9Hs\x1b[99;1Ht\x1b[?6l\x1b[r\x1b[24;79Huv\x1b[?7lw\x1b[1;80Hxy"},
      {"long runs of text stopped at every place in a word", Stopped_runs()},
      // One character after a cursor position and before a sequence: at the
      // last column with and without auto wrap, in insert mode, on masked,
      // protected and double-width rows' cells, before REP, before no ESC.
      {"one character between cursor positions",
       Filled() + "\x1b[?7h\x1b[3;80Ha\x1b[3;80Hb\x1b[Ac\x1b[?7l\x1b[4;80Hd\x1b[4;80He\x1b[Kf\x1b[4h\x1b[5;10Hg"
                  "\x1b[5;10Hh\x1b[4l\x1b[=1l\x1b[6;5H\x1b[10opw\x1b[0o\x1b[=1h\x1b[6;5Hi\x1b[6;6Hj\x1b[6;7Hk\x1b[1m"
                  "\x1b[1\"q\x1b[7;7Hl\x1b[0\"q\x1b[7;8Hm\x1b[8;8Hn\x1b[3b\x1b[9;9H\x7f\x1b[9;10Ho\r\x1b[9;11Hp\x1b"
                  "\x1b[10;1H\x1b#6\x1b[10;3Hq\x1b[11;1Hr\x1b[31;44m\x1b[12;1Hs\x1b[12;2Ht\x1b[m",
       0, VT_CLASS_XTERM},
      {"long runs of eight-bit text stopped at every place in a word", Stopped_runs(), 0, VT_CLASS_VT100},
      // An editor's controls between runs of text, which go on after them,
      // onto a double-width row, from a pending wrap, and REP after them.
      {"cursor moves, erasing, inserting and deleting between characters",
       Filled() + "\x1b[?7h\x1b[5;10Habc\x1b[2Adef\x1b[3Bgh\x1b[4Cij\x1b[9Dkl\x1b[Kmn\x1b[1Kop\x1b[2Kqr"
                  "\x1b[3Xst\x1b[2Puv\x1b[3@wx\x1b[2Lyz\x1b[Mab\x1b[1Jcd\x1b[12;1H\x1b#6\x1b[11;3Hef\x1b[Bgh"
                  "\x1b[13;79Hijk\x1b[Clm\x1b[14;80Hn\x1b[Ko\x1b[6;12rpq\x1b[20;5Hrs\x1b[3bt\x1b[2C\x1b[4buv"
                  "\x1b[J\x1b[r\x1b[1;1Hwx\x1b[99Ayz\x1b[99Dab\x1b[99Ccd\x1b[99Bef",
       0, VT_CLASS_XTERM},
      // One character between renditions: at a pending wrap, at the last
      // column without auto wrap, in insert mode, on masked and protected
      // cells, before REP, concealed, and runs of two to nine characters.
      {"one character between renditions",
       Filled() + "\x1b[?7h\x1b[3;79H\x1b[31ma\x1b[32mb\x1b[33mc\x1b[Ad\x1b[24;80H\x1b[1;4mef\x1b[?7l\x1b[4;79H\x1b[31me\x1b[32mf"
                  "\x1b[1;44mg\x1b[?7h\x1b[4h\x1b[5;10H\x1b[35mh\x1b[0;1mi\x1b[4l\x1b[=1l\x1b[6;5H\x1b[10opw\x1b[0o"
                  "\x1b[=1h\x1b[6;5H\x1b[31mj\x1b[32mk\x1b[1\"q\x1b[7;7H\x1b[33ml\x1b[0\"q\x1b[34mm\x1b[2b\x1b[8mp"
                  "\x1b[28mq\x1b[38;5;9mr\x1b[0mst\x1b[7muvw\x1b[27mxyzab\x1b[4mcdefghi\x1b[24mj\r\x1b[31mk\x1b[m",
       0, VT_CLASS_XTERM},
      // Sequences of up to two numbers between characters with finals of
      // every kind: numbers past the limit, an empty first, modes, REP.
      {"sequences of up to two numbers between characters",
       Filled() + "\x1b[?7h\x1b[5;10Hab\x1b[70000Ccd\x1b[3Gef\x1b[7dgh\x1b[4aij\x1b[2ekl\x1b[2Zmn\x1b[;20rop"
                  "\x1b[8;3Hqr\x1b[4hst\x1b[4luv\x1b[20hw\nx\x1b[20ly\x1b[Cz\x1b[3ba\x1b[3gb\x1b[6nc\x1b[0Jd"
                  "\x1b[5;5;5He\x1b[65536;1Hf\x1b[1;65537Hg\x1b[Ph\x1b[@i\x1b[;Xj\x1b[?25lk\x1b[2 ql\x1b[rm",
       0, VT_CLASS_XTERM},
      // Line feeds (LF, VT, FF) taken inside a run of text and renditions:
      // onto a double-width row, at a pending wrap, at a region's foot and
      // below it, on the last row, and REP after them and after text.
      {"line feeds between characters",
       Filled() + "\x1b[?7h\x1b[20;1H\x1b#6\x1b[19;1Habc\ndef\x1b[3;10r\x1b[10;79Hgh\x0bij\x0ckl\nmn\x1b[31mo\n"
                  "\x1b[3bp\x1b[2b\x1b[12;1Hqr\ns\x1b[1;44mt\nu\x1b[r\x1b[24;75Hvw\nxy\n\x1b[0mz\x0b\x1b[4b",
       0, VT_CLASS_XTERM},
      // DECSC, DECRC, IND, NEL and RI between characters, which the run
      // goes on after: DECRC back onto a double-width row, into DEC
      // graphics, a concealed rendition and a pending wrap; IND and RI at a
      // region's edges, outside it and at the screen's; REP after each.
      {"saved cursors, index and reverse index between characters",
       Filled() + "\x1b[?7h\x1b[12;1H\x1b#6\x1b[12;3H\x1b" "7\x1b[5;10Hab\x1b" "8cd\x1b[6;10Hef\x1b" "7gh\x1b[8;8Hij"
                  "\x1b" "8kl\x1b(0\x1b" "7\x1b(B\x1b[2;2Hmn\x1b" "8qqx\x1b(B\x1b[8m\x1b" "7\x1b[28m\x1b[3;3Hop\x1b" "8rs"
                  "\x1b[28m\x1b[4;80Htu\x1b" "7\x1b[5;5Hvw\x1b" "8xy\x1b[3;10r\x1b[10;5Hab\x1b" "Dcd\x1b" "Def\x1b[3;5Hgh"
                  "\x1bMij\x1bMkl\x1b[2;5Hmn\x1bMop\x1b[11;5Hqr\x1b" "Dst\x1b" "Euv\x1b[r\x1b[24;5Hwx\x1b" "Dyz\x1b" "Eab"
                  "\x1b[1;5Hcd\x1bMef\x1b[11;1H\x1b" "Dgh\x1b" "7\x1b[3bi\x1b" "8\x1b[2bj\x1b" "D\x1b[2bk\x1bM\x1b[2b",
       0, VT_CLASS_XTERM},
      // IL and DL between characters at a region's top and foot, above and
      // below it, past its rows, in origin mode (where a row past the
      // margin stops at it), moving a protected row, REP after them.
      {"lines inserted and deleted between characters at a region's edges",
       Filled() + "\x1b[?7h\x1b[1\"q\x1b[10;1HPROT\x1b[0\"q\x1b[5;15r\x1b[5;3Hab\x1b[Lcd\x1b[15;3Hef\x1b[2Mgh"
                  "\x1b[3;3Hij\x1b[Lkl\x1b[20;3Hmn\x1b[Mop\x1b[8;3Hqr\x1b[2Mst\x1b[14;3Huv\x1b[30Lwx\x1b[?6h"
                  "\x1b[1;1Hyz\x1b[2Lab\x1b[7;4Hcd\x1b[Mef\x1b[11;70Hgh\x1b[3Mij\x1b[20;1Hkl\x1b[Lmn\x1b[?6l\x1b[r"
                  "\x1b[1;1Hop\x1b[2Lqr\x1b[24;1Hst\x1b[3Muv\x1b[4bw",
       0, VT_CLASS_XTERM},
      // DL bringing a double-width and a double-height row onto the
      // cursor's row: the text after it is written there as such.
      {"double-width rows moved onto the cursor's row between characters",
       Filled() + "\x1b[?7h\x1b[9;1H\x1b#6\x1b[14;1H\x1b#3\x1b[5;15r\x1b[8;5Hab\x1b[Mcd\x1b[12;5Hef\x1b[Lgh"
                  "\x1b[13;5Hij\x1b[Mkl\x1b[r",
       0, VT_CLASS_XTERM},
  };
  return cases;
}

// UTF-8 host mode: each block starts with a character cut after its first
// byte, which sends the rest of the block the way through UTF-16.
const std::vector<std::string>& Utf8Blocks() {
  static const std::vector<std::string> blocks = {
      "\xC3\xA9 caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 \xE2\x80\xA6 \xC5\x93uvre \xE2\x82\xAC\r\n" + Lines(30, 8),
      "\xC2\x85" "a\xC2\x85" "b\xC2\x9B" "5;6Hc\xC2\x80",
      "\xC3\xA9" "a\xE2\x82" "b\xFF\xC0\xAF\xED\xA0\x80z\xC3",
      "\xC3\xA9x\xF0\x9F\x98\x80y",
      "\xE4\xB8\xAD\xE6\x96\x87 \xCE\xA9",
      "\xCE\xA9",
      "\xC3\xA9",
  };
  return blocks;
}

// Every plane of the record in screen order, the cursor and the rendition.
std::string Planes(const ScreenVthp* record) {
  const int columns = Vthp_columns(record);
  std::string out;
  auto plane = [&](const BYTE* bytes, int width) {
    for (int row = 0; row < Vthp_rows(record); ++row) {
      out.append(reinterpret_cast<const char*>(bytes + Vthp_cell(record, row, 0) * width),
                 static_cast<size_t>(columns * width));
    }
  };
  plane(record->cells, 2);
  plane(record->colours, 1);
  plane(record->cell_flags, 1);
  plane(record->hidden, 1);
  plane(record->combining, 2);
  out.append(reinterpret_cast<const char*>(record->line_size), sizeof record->line_size);
  const BYTE state[] = {record->cursor_row, record->cursor_column, static_cast<BYTE>(record->attribute),
                        static_cast<BYTE>(record->attribute >> 8), record->top_margin, record->bottom_margin};
  out.append(reinterpret_cast<const char*>(state), sizeof state);
  return out;
}

class VtRunTest : public VtTest, public ::testing::WithParamInterface<size_t> {
 protected:
  ScreenVthp* StartCase(const RunCase& c) {
    ScreenVthp* record = Start(c.terminalClass);
    if (c.utf8DisplayPage) {
      CodePageState* page = Get_session_code_page_state(0);
      EXPECT_EQ(Set_display_code_page(page, c.utf8DisplayPage), 1);
      EXPECT_EQ(Set_server_code_page(page, kCodePageUtf8), 1);
    }
    return record;
  }
};

TEST_P(VtRunTest, OneBlockLeavesTheRecordAsOneByteBlocksDo) {
  const RunCase& c = Cases()[GetParam()];
  ScreenVthp* record = StartCase(c);
  for (char byte : c.bytes) Feed(std::string(1, byte));
  const std::string byByte = Planes(record);
  const std::string shown = qx::vtdump::Dump(record, true);
  record = StartCase(c);
  Feed(c.bytes);
  EXPECT_EQ(Planes(record), byByte) << c.name << "\none block:\n"
                                    << qx::vtdump::Dump(record, true) << "byte by byte:\n" << shown;
}

INSTANTIATE_TEST_SUITE_P(Table, VtRunTest, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = Cases()[info.param].name;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// UTF-8 straight to display bytes gives what the way through UTF-16 gives:
// C1 controls as their ESC pairs, bad bytes as marks, characters the page
// lacks, a lone one among them, and a character cut at the block's end, on
// the single-byte page and on double-byte ones.
TEST_F(VtTest, Utf8ByTableGivesWhatTheWayThroughUtf16Gives) {
  for (DWORD page : {0u, 932u, 936u, 949u, 950u}) {
    for (const std::string& block : Utf8Blocks()) {
      auto StartOnPage = [&] {
        ScreenVthp* record = Start();
        CodePageState* state = Get_session_code_page_state(0);
        if (page) {
          EXPECT_EQ(Set_display_code_page(state, page), 1);
        }
        EXPECT_EQ(Set_server_code_page(state, kCodePageUtf8), 1);
        return record;
      };
      ScreenVthp* record = StartOnPage();
      Feed(block.substr(0, 1));
      Feed(block.substr(1));
      const std::string reference = Planes(record);
      record = StartOnPage();
      Feed(block);
      EXPECT_EQ(Planes(record), reference) << "page " << page << "\n" << qx::vtdump::Dump(record, false);
    }
  }
}

// Every character of a page, in one block and in blocks that cut
// characters, gives the display bytes the way through UTF-16 gives for it,
// in the columns the host counts for it (none for a combining mark, "??"
// for a wide one the page lacks), on the single-byte page and on
// double-byte ones.
TEST_F(VtTest, EveryCharacterOfAPageGoesByTableAsThroughUtf16) {
  std::string utf8;
  std::u16string units;
  for (uint32_t unit = 0x20; unit < 0x10000; ++unit) {
    if ((unit >= 0xD800 && unit < 0xE000) || (unit >= 0x7F && unit <= 0x9F)) continue;
    units += static_cast<char16_t>(unit);
    if (unit < 0x80) {
      utf8 += static_cast<char>(unit);
    } else if (unit < 0x800) {
      utf8 += static_cast<char>(0xC0 | unit >> 6);
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | unit >> 12);
      utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  for (DWORD page : {1252u, 932u, 936u, 949u, 950u}) {
    CodePageState* state = Get_session_code_page_state(0);
    Start();
    ASSERT_EQ(Set_display_code_page(state, page), 1);
    ASSERT_EQ(Set_server_code_page(state, kCodePageUtf8), 1);
    // Each unit's bytes from one conversion, a line feed after each.
    std::u16string separated;
    for (char16_t unit : units) {
      separated += unit;
      separated += u'\n';
    }
    std::vector<BYTE> bytes(separated.size() * 2 + 1);
    const int converted = Unicode_to_display(state, bytes.data(), static_cast<int>(bytes.size()),
                                             separated.data(), static_cast<int>(separated.size()));
    std::string expected;
    size_t at = 0;
    for (char16_t unit : units) {
      std::string own;
      while (at < static_cast<size_t>(converted) && bytes[at] != '\n') own += static_cast<char>(bytes[at++]);
      ++at;
      const int columns = Host_character_columns(unit);
      if (columns == 0) continue;
      expected += own;
      if (columns == 2 && own == "?" && unit != u'?') expected += '?';
    }
    for (size_t block : {utf8.size(), size_t{7}, size_t{4096}}) {
      std::string got;
      for (size_t from = 0; from < utf8.size(); from += block) {
        std::vector<BYTE> data(utf8.begin() + static_cast<std::ptrdiff_t>(from),
                               utf8.begin() + static_cast<std::ptrdiff_t>(std::min(utf8.size(), from + block)));
        int length = 0;
        const BYTE* out = Utf8_host_data_to_local(state, data.data(), static_cast<int>(data.size()), &length, 1);
        got.append(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
      }
      EXPECT_EQ(got, expected) << "page " << page << ", blocks of " << block;
    }
  }
}

// On a double-byte page a column's cell comes from one walk of the row:
// the counts of every length and every column set agree with a walk for
// each column, on rows of wide pairs, single bytes and both.
TEST_F(VtTest, DoubleByteColumnsComeFromOneWalkOfTheRow) {
  ScreenVthp* record = Start();
  CodePageState* page = Get_session_code_page_state(0);
  ASSERT_EQ(Set_display_code_page(page, 936), 1);
  ASSERT_EQ(Set_server_code_page(page, kCodePageUtf8), 1);
  const BYTE wasEnabled = g_pSettings->DoubleByteEnabled;
  g_pSettings->DoubleByteEnabled = 1;
  Feed("\x1b[?7l\x1b[1;1H" + Chinese(30) + "\x1b[2;1Hab" + Chinese(5) + "cd" + Chinese(4) + "\x1b[3;1H" +
       Lines(1, 80, "") + "\x1b[4;1Hx\xE4\xB8\xADy");
  ASSERT_EQ(record->double_byte, 1);
  const int columns = Vthp_columns(record);
  for (int row = 0; row < 5; ++row) {
    int each[kVthpMaxColumns + 1];
    Count_double_byte_cells_each(0, row, columns - 1, each);
    for (int v = 0; v < columns; ++v) {
      EXPECT_EQ(each[v], Count_double_byte_cells(0, row, v)) << "row " << row << ", " << v << " view cells";
    }
    record->cursor_row = static_cast<BYTE>(row);
    for (int column = 0; column < columns; ++column) {
      int c = std::min(column * 2, columns - 1);
      while (c > column && Count_double_byte_cells(0, row, c) > column) --c;
      Vt_set_column(record, column);
      EXPECT_EQ(record->dbcs_difference, c - column) << "row " << row << ", column " << column;
    }
  }
  g_pSettings->DoubleByteEnabled = wasEnabled;
}

// A cell of every plane, and the screen as a model of them in screen
// order, which erasing, editing and turning the rows change cell by cell.
struct ModelCell {
  BYTE character, low, colour, flags, hidden, mark0, mark1;
  bool operator==(const ModelCell&) const = default;
};

struct Model {
  std::vector<std::vector<ModelCell>> rows;
  std::vector<int16_t> sizes;
};

Model Model_of(const ScreenVthp* record) {
  Model model;
  for (int row = 0; row < Vthp_rows(record); ++row) {
    std::vector<ModelCell> cells;
    for (int column = 0; column < Vthp_columns(record); ++column) {
      const int cell = Vthp_cell(record, row, column);
      cells.push_back({record->cells[cell * 2], record->cells[cell * 2 + 1], record->colours[cell],
                       record->cell_flags[cell], record->hidden[cell], record->combining[cell * 2],
                       record->combining[cell * 2 + 1]});
    }
    model.rows.push_back(cells);
    model.sizes.push_back(record->line_size[row]);
  }
  return model;
}

// Every plane of every cell its own value, some cells protected, through
// the ring where it stands.
void Fill_every_plane(ScreenVthp* record) {
  for (int row = 0; row < Vthp_rows(record); ++row) {
    for (int column = 0; column < Vthp_columns(record); ++column) {
      const int cell = Vthp_cell(record, row, column);
      record->cells[cell * 2] = static_cast<BYTE>('A' + (row * 7 + column) % 26);
      record->cells[cell * 2 + 1] = static_cast<BYTE>(1 + (row + column) % 5);
      record->colours[cell] = static_cast<BYTE>(row * 3 + column + 1);
      record->cell_flags[cell] = static_cast<BYTE>((column % 5 == 2 ? kCellProtected : 0) | kCellInput);
      record->hidden[cell] = static_cast<BYTE>('a' + column % 26);
      record->combining[cell * 2] = static_cast<BYTE>(0x80 + row);
      record->combining[cell * 2 + 1] = static_cast<BYTE>(0x80 + column);
    }
  }
}

struct EditCase {
  const char* name;
  char final;          // of CSI n final, or 'D' / 'M' for IND / RI
  int top, bottom;     // the region, 1-based
};

// What the edit leaves, cell by cell: `n` the request's number, at the
// cursor (row, column), 0-based.
void Edit_model(Model* model, const EditCase& c, int n, int row, int column, bool erasure, BYTE defaults) {
  const int columns = static_cast<int>(model->rows[0].size());
  const int top = c.top - 1;
  const int bottom = c.bottom - 1;
  auto Blank = [&](ModelCell* cell, bool keepFlags, bool erasing) {
    if (erasing && !erasure && (cell->flags & kCellProtected)) return;
    *cell = {' ', 0, defaults, keepFlags ? cell->flags : BYTE{0}, 0, 0, 0};
  };
  auto Turn = [&](int first, int last, int lines, bool up) {
    lines = std::min(lines, last - first + 1);
    for (int i = 0; i < lines; ++i) {
      const int leaving = up ? first : last;
      model->rows.erase(model->rows.begin() + leaving);
      model->sizes.erase(model->sizes.begin() + leaving);
      const int at = up ? last : first;
      model->rows.insert(model->rows.begin() + at, std::vector<ModelCell>(columns));
      model->sizes.insert(model->sizes.begin() + at, LINE_SINGLE);
      for (ModelCell& cell : model->rows[at]) Blank(&cell, false, false);
    }
  };
  std::vector<ModelCell>& cells = model->rows[row];
  const int span = std::min(n, columns - column);
  switch (c.final) {
    case 'X':
      for (int i = column; i < column + span; ++i) Blank(&cells[i], true, true);
      return;
    case 'K':
      for (int i = n == 0 ? column : 0; i < (n == 1 ? column + 1 : columns); ++i) Blank(&cells[i], false, true);
      return;
    case 'P':
      std::rotate(cells.begin() + column, cells.begin() + column + span, cells.end());
      for (int i = columns - span; i < columns; ++i) Blank(&cells[i], false, false);
      return;
    case '@':
      std::rotate(cells.begin() + column, cells.end() - span, cells.end());
      for (int i = column; i < column + span; ++i) Blank(&cells[i], false, false);
      return;
    case 'L':
      if (row >= top && row <= bottom) Turn(row, bottom, n, false);
      return;
    case 'M':
      if (row >= top && row <= bottom) Turn(row, bottom, n, true);
      return;
    case 'D':
      if (row == bottom) Turn(top, bottom, 1, true);
      return;
    case 'U':
      if (row == top) Turn(top, bottom, 1, false);
      return;
    default: return;
  }
}

std::string First_difference(const Model& got, const Model& expected) {
  for (size_t row = 0; row < expected.rows.size(); ++row) {
    if (got.sizes[row] != expected.sizes[row]) return "line size of row " + std::to_string(row);
    for (size_t column = 0; column < expected.rows[row].size(); ++column) {
      if (!(got.rows[row][column] == expected.rows[row][column])) {
        return "row " + std::to_string(row) + ", column " + std::to_string(column);
      }
    }
  }
  return "";
}

// Erasing (ECH, EL) and editing (DCH, ICH) of every count from every kind
// of column, IL and DL of every count from every row of regions at the
// screen's edges and inside it, IND and RI at a region's edges, on 80 and
// 132 columns, with erasure mode set and reset, on rows turned round the
// ring: every plane of every cell is as the cell-by-cell model leaves it.
// A blank of any length is right at both its ends and keeps the flags only
// where ECH keeps them.
TEST_F(VtTest, EveryPlaneOfAnEraseOrEditIsWhatTheCellByCellModelLeaves) {
  const EditCase cases[] = {
      {"ECH", 'X', 1, 24}, {"EL", 'K', 1, 24}, {"DCH", 'P', 1, 24}, {"ICH", '@', 1, 24},
      {"IL", 'L', 1, 24},  {"DL", 'M', 1, 24}, {"IL in a region", 'L', 5, 15}, {"DL in a region", 'M', 5, 15},
      {"IL in a region at the foot", 'L', 20, 24}, {"DL in a region at the top", 'M', 1, 3},
      {"IND", 'D', 4, 19}, {"RI", 'U', 4, 19},
  };
  for (int columns : {80, 132}) {
    for (bool erasure : {true, false}) {
      for (const EditCase& c : cases) {
        const bool rowWise = c.final == 'L' || c.final == 'M' || c.final == 'D' || c.final == 'U';
        const std::vector<int> counts = c.final == 'K' ? std::vector<int>{0, 1, 2}
                                        : rowWise       ? std::vector<int>{1, 2, 3, 5, 11, 23, 30}
                                                        : std::vector<int>{1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 64, 79, 80, 131, 140};
        const std::vector<int> places = rowWise ? std::vector<int>{0, 2, 3, 4, 5, 9, 14, 15, 18, 19, 20, 23}
                                                : std::vector<int>{0, 1, 15, 16, 40, 63, 64, 65, columns - 17, columns - 2,
                                                                   columns - 1};
        for (int n : counts) {
          for (int place : places) {
            ScreenVthp* record = Start();
            if (columns == 132) Feed("\x1b[?3h");
            ASSERT_EQ(Vthp_columns(record), columns);
            // Rows turned round the ring, a double-width row in it.
            Feed("\x1b[24;1H" + std::string(9, '\n'));
            Fill_every_plane(record);
            record->line_size[7] = LINE_DOUBLE_WIDTH;
            record->line_size[16] = LINE_DOUBLE_WIDTH;
            const int row = rowWise ? place : 10;
            const int column = rowWise ? 0 : place;
            Feed(std::string(erasure ? "\x1b[6h" : "\x1b[6l") + "\x1b[" + std::to_string(c.top) + ";" +
                 std::to_string(c.bottom) + "r\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) +
                 "H");
            Model expected = Model_of(record);
            const std::string request = c.final == 'D' ? "\x1b" "D" : c.final == 'U' ? "\x1bM"
                                        : "\x1b[" + std::to_string(n) + c.final;
            Feed(request);
            Edit_model(&expected, c, n, row, column, erasure, Get_vthp_default_colors());
            EXPECT_EQ(First_difference(Model_of(record), expected), "")
                << c.name << " " << n << " at row " << row << ", column " << column << ", " << columns
                << " columns, erasure mode " << erasure;
          }
        }
      }
    }
  }
}

// CUU, CUD, CUF and CUB of every count, from every kind of place (a
// pending wrap, the margins, outside the region), onto and from
// double-width and double-height rows, on a single-byte page and on a
// double-byte one whose rows hold pairs: the cursor lands where the
// general handlers put it (Vt_set_row_keep_column, Vt_set_column on the
// logical column), the double-byte column shift with it.
TEST_F(VtTest, CursorMovesLandWhereTheGeneralHandlersPutThem) {
  for (bool doubleByte : {false, true}) {
    for (char final : {'A', 'B', 'C', 'D'}) {
      for (int n : {0, 1, 2, 5, 30, 65535}) {
        for (int row : {0, 3, 4, 6, 9, 10, 11, 16, 18, 19, 23}) {
          for (int column : {0, 1, 39, 78, 79, 80}) {
            auto Prepare = [&] {
              ScreenVthp* record = Start();
              const BYTE wasEnabled = g_pSettings->DoubleByteEnabled;
              if (doubleByte) {
                CodePageState* page = Get_session_code_page_state(0);
                EXPECT_EQ(Set_display_code_page(page, 936), 1);
                EXPECT_EQ(Set_server_code_page(page, kCodePageUtf8), 1);
                g_pSettings->DoubleByteEnabled = 1;
              }
              Feed("\x1b[?7h\x1b[H" + Chinese(60) + "\x1b[10;1H\x1b#6\x1b[11;1H\x1b#3\x1b[17;1H\x1b#6\x1b[5;17r");
              g_pSettings->DoubleByteEnabled = wasEnabled;
              EXPECT_EQ(record->double_byte, doubleByte ? 1 : 0);
              record->cursor_row = static_cast<BYTE>(row);
              record->cursor_column = static_cast<BYTE>(column);
              record->dbcs_difference = 0;
              return record;
            };
            ScreenVthp* record = Prepare();
            const int top = record->top_margin;
            const int bottom = record->bottom_margin;
            const int count = n > 0 ? n : 1;
            if (final == 'A' || final == 'B') {
              int target = final == 'A' ? (row >= top ? std::max(row - count, top) : std::max(row - count, 0))
                                        : (row <= bottom ? std::min(row + count, bottom) : std::min(row + count, 23));
              Vt_set_row_keep_column(record, target);
            } else {
              const int moved = Vt_logical_column(record) + (final == 'C' ? count : -count);
              Vt_set_column(record, std::clamp(moved, 0, Vt_logical_columns(record) - 1));
            }
            const BYTE expected[] = {record->cursor_row, record->cursor_column, record->dbcs_row, record->dbcs_column,
                                     record->dbcs_difference};
            record = Prepare();
            Feed("\x1b[" + std::to_string(n) + final);
            const BYTE got[] = {record->cursor_row, record->cursor_column, record->dbcs_row, record->dbcs_column,
                                record->dbcs_difference};
            EXPECT_EQ(std::string(got, got + 5), std::string(expected, expected + 5))
                << "CSI " << n << final << " from row " << row << ", column " << column << (doubleByte ? ", pairs" : "");
          }
        }
      }
    }
  }
}

// The rows above and below a scroll region keep what they held however many
// line feeds the region takes in one block.
TEST_F(VtTest, RowsOutsideTheRegionStayWhenItsLineFeedsComeTogether) {
  Start();
  Feed("\x1b[?7h\x1b[Htop\x1b[24;1Hfoot\x1b[2;23r\x1b[23;1H" + Lines(200, 60) + "last");
  EXPECT_EQ(Row(0), "top");
  EXPECT_EQ(Row(23), "foot");
  EXPECT_EQ(Row(22), "last");
  EXPECT_EQ(Row(21), Lines(200, 60).substr(199 * 62, 60));
}

}  // namespace
}  // namespace qx::test

// Sequence tables: host bytes -> screen, cursor and reply bytes. Every case
// also runs split in two at every byte, which must change nothing.
#include <string>
#include <utility>
#include <vector>

#include "tests/client/emulation/vt_fixture.h"

namespace qx::test {
namespace {

// Rows are filled by position, so the order of the members is part of the table's format: moving
// one, or adding one in the middle, shifts the values of every row. A new member belongs at the
// end with a default, as the last one has, so that rows which leave it out still compile.
struct SequenceCase {
  const char* name;
  // Passed to Start before the bytes are fed. The table uses 1 for VT100, 2 for VT220 and 3 for
  // the xterm class, and the same bytes can give different results: CSI > c is answered in class 2
  // and ignored in class 1.
  int terminalClass;
  // Built from a C literal, so a NUL byte would end the input early. A hex escape takes in every
  // hex digit that follows it, which is why some literals are broken in two: "\x85" "b" is two
  // bytes, while "\x85b" would be one escape that is too large.
  std::string bytes;
  // Row numbers start at 0. A row that is not listed is not checked, so a row that must be blank
  // needs its own entry with an empty string, as in the IL case, where row 1 is the inserted line.
  std::vector<std::pair<int, std::string>> rows;  // expected rows (trailing blanks cut)
  int cursorRow;                                  // -1: not checked
  // Counted from 0, while sequences count from 1: CSI 10;5H goes to row 9, column 4, and the x
  // written there leaves the cursor at column 5. After 80 characters the cursor stays at 79.
  int cursorColumn;
  // All bytes the whole input sends back, joined in order. An empty string is also a check: it
  // demands that nothing was sent.
  std::string replies;
  // false: a block that ends right after a caption letter (A-F) of ESC % N
  // takes the letter for the final, so those splits are left out.
  bool splitAnywhere = true;
};

// The count must not be negative, since the cast would turn it into a huge size. The parentheses
// matter too: with braces the two arguments would be taken as a list of characters.
std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// The table is built on the first call, so it is ready however early the test registration asks
// for its size. It then lives until the program ends, so references to its rows stay valid.
const std::vector<SequenceCase>& Cases() {
  // The expected values assume 24 rows of 80 columns. Margins are the least obvious part: CSI
  // 5;10r covers rows 4 to 9 counted from 0. CUD by 99 from row 4 therefore stops at 9, but from
  // row 11, below the region, it runs on to 23. In origin mode CSI 2;3H is counted from the top
  // margin, giving row 4 + 1 = 5 and column 2, and the x moves the cursor to column 3.
  static const std::vector<SequenceCase> cases = {
      {"text and CR LF", 2, "ab\r\ncd", {{0, "ab"}, {1, "cd"}}, 1, 2, ""},
      {"CUP", 2, "\x1b[10;5Hx", {{9, "    x"}}, 9, 5, ""},
      {"CUP zero counts as one", 2, "\x1b[0;0Hx", {{0, "x"}}, 0, 1, ""},
      {"CUP clamps to the screen", 2, "\x1b[99;999H", {}, 23, 79, ""},
      {"CUU missing and zero move one", 2, "\x1b[5;1H\x1b[0A\x1b[A", {}, 2, 0, ""},
      {"CUD stops at the bottom margin", 2, "\x1b[5;10r\x1b[5;1H\x1b[99B", {}, 9, 0, ""},
      {"CUD below the region stops at the last row", 2, "\x1b[5;10r\x1b[12;1H\x1b[99B", {}, 23,
       0, ""},
      {"CUU above the region stops at row 0", 2, "\x1b[5;10r\x1b[3;1H\x1b[9A", {}, 0, 0, ""},
      {"CUF and CUB", 2, "\x1b[10C\x1b[3Dx", {{0, "       x"}}, 0, 8, ""},
      {"CNL does not scroll", 2, "top\x1b[24;5H\x1b[2E", {{0, "top"}}, 23, 0, ""},
      {"CPL does not scroll", 2, "top\x1b[1;5H\x1b[F", {{0, "top"}}, 0, 0, ""},
      {"CHA and HPR", 2, "\x1b[5Gx\x1b[2ay", {{0, "    x  y"}}, 0, 8, ""},
      {"VPA and VPR", 2, "\x1b[3dx\x1b[2ey", {{2, "x"}, {4, " y"}}, 4, 2, ""},
      {"DECSTBM homes the cursor", 2, "\x1b[3;3H\x1b[5;10r", {}, 0, 0, ""},
      {"DECSTBM with equal margins is ignored", 2, "\x1b[3;3H\x1b[10;10r", {}, 2, 2, ""},
      {"origin mode counts from the top margin", 2, "\x1b[5;10r\x1b[?6h\x1b[2;3Hx",
       {{5, "  x"}}, 5, 3, ""},
      {"DEC graphics in G0", 2, "\x1b(0q\x1b(Bq", {{0, "\u2500q"}}, 0, 2, ""},
      {"German set in G1 with SO and SI", 2, "\x1b)K\x0e[\x0f[", {{0, "\u00c4["}}, 0, 2, ""},
      {"single shift covers one character", 2, "\x1bN" "AB", {{0, "\u00c1B"}}, 0, 2, ""},
      {"C0 inside a control sequence", 2, "abc\x1b[1\r0H", {{0, "abc"}}, 9, 0, ""},
      {"ESC restarts a sequence", 2, "\x1b[1\x1b[2;3Hx", {{1, "  x"}}, 1, 3, ""},
      {"device-control string shows nothing", 2, "a\x1bPq#0;2;0;0;0\x1b\\b", {{0, "ab"}}, 0,
       2, ""},
      {"8-bit device-control string", 2, "a\x90" "1$t\x9c" "b", {{0, "ab"}}, 0, 2, ""},
      {"OSC title shows nothing", 2, "\x1b]2;title\x07x", {{0, "x"}}, 0, 1, ""},
      {"protected cells survive EL with erasure mode reset", 2,
       "\x1b[1\"qP\x1b[0\"qx\x1b[6l\x1b[2K", {{0, "P"}}, 0, 2, ""},
      {"EL erases all with erasure mode set", 2, "\x1b[1\"qP\x1b[0\"qx\x1b[2K", {{0, ""}}, 0, 2,
       ""},
      {"selective erase keeps protected cells", 2, "\x1b[1\"qP\x1b[0\"qx\x1b[?2K", {{0, "P"}}, 0,
       2, ""},
      {"auto-wrap leaves a pending wrap", 2, "\x1b[?7h" + Repeat('a', 80) + "b",
       {{0, Repeat('a', 80)}, {1, "b"}}, 1, 1, ""},
      {"without auto-wrap the last column is overwritten", 2, Repeat('a', 80) + "b",
       {{0, Repeat('a', 79) + "b"}}, 0, 79, ""},
      {"CUB from a pending wrap", 2, "\x1b[?7h" + Repeat('a', 80) + "\x1b[Dx",
       {{0, Repeat('a', 78) + "xa"}}, 0, 79, ""},
      {"LF at the bottom scrolls", 2, "top\x1b[24;1Hend\n", {{0, ""}, {22, "end"}}, 23, 3, ""},
      {"IND at the bottom margin scrolls the region", 2,
       "r0\r\nr1\r\nr2\x1b[1;2r\x1b[2;1H\x1b" "D", {{0, "r1"}, {1, ""}, {2, "r2"}}, 1, 0, ""},
      {"IND below the bottom margin only moves", 2, "r0\x1b[1;2r\x1b[5;1H\x1b" "D", {{0, "r0"}},
       5, 0, ""},
      {"RI at the top scrolls down", 2, "a\x1bMx", {{0, " x"}, {1, "a"}}, 0, 2, ""},
      {"NEL", 2, "a\x1b" "Eb", {{0, "a"}, {1, "b"}}, 1, 1, ""},
      {"C1 NEL on VT220", 2, "a\x85" "b", {{0, "a"}, {1, "b"}}, 1, 1, ""},
      {"8-bit CSI on VT220", 2, "\x9b" "3;4Hx", {{2, "   x"}}, 2, 4, ""},
      {"ICH", 2, "abcdef\x1b[1;3H\x1b[2@", {{0, "ab  cdef"}}, 0, 2, ""},
      {"DCH", 2, "abcdef\x1b[1;3H\x1b[2P", {{0, "abef"}}, 0, 2, ""},
      {"ECH", 2, "abcdef\x1b[1;2H\x1b[3X", {{0, "a   ef"}}, 0, 1, ""},
      {"ECH with erasure mode reset keeps protected cells", 2,
       "ab\x1b[1\"qPQ\x1b[0\"qcd\x1b[6l\x1b[1;1H\x1b[7X", {{0, "  PQ"}}, 0, 0, ""},
      {"IL", 2, "a\r\nb\r\nc\x1b[2;1H\x1b[L", {{0, "a"}, {1, ""}, {2, "b"}, {3, "c"}}, 1, 0, ""},
      {"DL", 2, "a\r\nb\r\nc\x1b[1;1H\x1b[M", {{0, "b"}, {1, "c"}}, 0, 0, ""},
      {"IL outside the region changes nothing", 2, "a\x1b[3;5r\x1b[1;1H\x1b[L", {{0, "a"}}, 0, 0,
       ""},
      {"ED 0", 2, "abc\r\ndef\x1b[1;2H\x1b[J", {{0, "a"}, {1, ""}}, 0, 1, ""},
      {"ED 1", 2, "abc\r\ndef\x1b[2;2H\x1b[1J", {{0, ""}, {1, "  f"}}, 1, 1, ""},
      {"ED 2 keeps the cursor", 2, "abc\x1b[2J", {{0, ""}}, 0, 3, ""},
      {"EL 1", 2, "abcdef\x1b[1;3H\x1b[1K", {{0, "   def"}}, 0, 2, ""},
      {"tab stops every eighth column", 2, "\tx\ty", {{0, "        x       y"}}, 0, 17, ""},
      {"TBC 3 clears every stop", 2, "\x1b[3g\tx", {{0, Repeat(' ', 79) + "x"}}, 0, 79, ""},
      {"HTS", 2, "\x1b[3g\x1b[1;4H\x1bH\r\tx", {{0, "   x"}}, 0, 4, ""},
      // A double-width row's tab stops count its characters, two cells each.
      {"tab on a double-width row", 2, "\x1b#6\tx", {{0, Repeat(' ', 16) + "x"}}, 0, 18, ""},
      {"back tab on a double-width row", 2, "\x1b#6\x1b[12G\x1b[Zx", {{0, Repeat(' ', 16) + "x"}},
       0, 18, ""},
      {"HTS on a double-width row", 2, "\x1b[3g\x1b#6\x1b[4G\x1bH\r\x1b#5\tx", {{0, "   x"}}, 0, 4,
       ""},
      {"controls inside one sequence act in order", 2, "\x1b[2;1Habc\x1b[\r\n2Cx",
       {{1, "abc"}, {2, "  x"}}, 2, 3, ""},
      {"controls between ESC ( and its set act", 2, "\x1b(\r\n0q\x1b(B", {{1, "\u2500"}}, 1, 1,
       ""},
      {"CBT", 2, "\x1b[1;20H\x1b[Zx", {{0, "                x"}}, 0, 17, ""},
      {"save and restore cursor", 2, "\x1b[5;5H\x1b" "7\x1b[1;1H\x1b" "8x", {{4, "    x"}}, 4,
       5, ""},
      {"insert mode", 2, "abc\x1b[4h\x1b[1;1HX", {{0, "Xabc"}}, 0, 1, ""},
      {"new-line mode", 2, "\x1b[20ha\nb", {{0, "a"}, {1, "b"}}, 1, 1, ""},
      {"double width rewrites the row", 2, "ABCD\x1b#6", {{0, "A B C D"}}, 0, 8, ""},
      {"double width back to single", 2, "ABCD\x1b#6\x1b#5", {{0, "ABCD"}}, 0, 4, ""},
      {"screen alignment", 2, "\x1b#8", {{0, Repeat('E', 80)}, {23, Repeat('E', 80)}}, 0, 0, ""},
      {"SUB writes a substitute", 2, "\x1a", {{0, "\u00a8"}}, 0, 1, ""},
      {"BEL and unknown C0 show nothing", 2, "a\x07\x01\x02" "b", {{0, "ab"}}, 0, 2, ""},
      {"unknown final is ignored", 2, "a\x1b[5Sb\x1b[3Tc", {{0, "abc"}}, 0, 3, ""},
      {"extended colours take their arguments", 2, "\x1b[38;5;1mx", {{0, "x"}}, 0, 1, ""},
      {"DA on VT220", 2, "\x1b[c", {}, 0, 0, "\x1b[?62;1;2;6;8;9c"},
      {"DA on VT100", 1, "\x1b[0c", {}, 0, 0, "\x1b[?1;2c"},
      {"DECID", 2, "\x1bZ", {}, 0, 0, "\x1b[?62;1;2;6;8;9c"},
      {"secondary DA", 2, "\x1b[>c", {}, 0, 0, "\x1b[>1;21;0c"},
      {"secondary DA not on VT100", 1, "\x1b[>c", {}, 0, 0, ""},
      {"DSR 5", 2, "\x1b[5n", {}, 0, 0, "\x1b[0n"},
      {"CPR", 2, "\x1b[3;7H\x1b[6n", {}, 2, 6, "\x1b[3;7R"},
      {"CPR with 8-bit replies", 2, "\x1b G\x1b[3;7H\x1b[6n", {}, 2, 6, "\x9b" "3;7R"},
      {"VT100 drops ESC SP and DA stays 7-bit", 1, "\x1b G\x1b[c", {{0, "G"}}, 0, 1, "\x1b[?1;2c"},
      {"extended CPR", 2, "\x1b[2;3H\x1b[?6n", {}, 1, 2, "\x1b[?2;3;1R"},
      {"CPR in origin mode counts from the top margin", 2, "\x1b[5;10r\x1b[?6h\x1b[4;1H\x1b[6n",
       {}, 7, 0, "\x1b[4;1R"},
      {"extended CPR in origin mode", 2, "\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b[?6n", {}, 5, 2,
       "\x1b[?2;3;1R"},
      {"printer status: printing is always available and ready", 2, "\x1b[?15n", {}, 0, 0, "\x1b[?10n"},
      {"user-defined keys status", 2, "\x1b[?25n", {}, 0, 0, "\x1b[?20n"},
      {"keyboard status of the shown session", 2, "\x1b[?26n", {}, 0, 0, "\x1b[?27;1;0n"},
      {"locator status", 2, "\x1b[?55n\x1b[?56n", {}, 0, 0, "\x1b[?53n\x1b[?57;0n"},
      {"DECSCL 61 makes a VT100", 2, "\x1b[61\"p\x9b" "c", {{0, "\u2a7ec"}}, 0, 2, ""},
      {"VT100 shows 0x9B as a character", 1, "\x9b", {{0, "\u2a7e"}}, 0, 1, ""},
      {"VT100 drops ESC P and shows the string", 1, "\x1bPab", {{0, "ab"}}, 0, 2, ""},
      {"vendor button caption is not text", 2, "\x1b%1;5;10;8;4F4BNx", {{0, "x"}}, 0, 1, "",
       false},
      {"vendor scanner-control mode", 2, "\x1b%2;1A\x1b%3;1A\x1b%4A", {}, 0, 0, "\x1b%?1;1A"},
      {"vendor scanner-control mode off", 2, "\x1b%4A", {}, 0, 0, "\x1b%?0;0A"},
      {"vendor MAC address", 2, "\x1b%1M", {}, 0, 0, "\x1b%?00:00:00:00:00:00M"},
      {"vendor sounds query", 2, "\x1b%2Q\x1b%1Q\x1b%2Q\x1b%0Q", {}, 0, 0, "\x1b%?0Q\x1b%?1Q"},
      // REP (xterm class) repeats the character written right before it
      // and nothing after a control, a sequence or another REP, as xterm
      // does, however the blocks cut the bytes.
      {"REP after a character", 3, "x\x1b[31m\x1b[1;3Hab\x1b[3b", {{0, "x abbbb"}}, 0, 7, ""},
      {"REP of text that looks like a sequence's end", 3, "a[1;2m\x1b[2b", {{0, "a[1;2mmm"}}, 0, 8, ""},
      {"REP after a rendition does nothing", 3, "ab\x1b[31m\x1b[3b", {{0, "ab"}}, 0, 2, ""},
      {"REP after a cursor position does nothing", 3, "cd\x1b[5;5H\x1b[3b", {{0, "cd"}, {4, ""}}, 4, 4, ""},
      {"REP after CR does nothing", 3, "k\r\x1b[2b", {{0, "k"}}, 0, 0, ""},
      {"REP after REP does nothing", 3, "ef\x1b[2b\x1b[2b", {{0, "efff"}}, 0, 4, ""},
      {"REP after a line feed does nothing", 3, "gh\n\x1b[2b", {{0, "gh"}, {1, ""}}, 1, 2, ""},
      {"REP of eight-bit text", 3, "\x1b[?7h\xe9\x1b[2b", {{0, "\u00e9\u00e9\u00e9"}}, 0, 3, ""},
      {"REP of a DEC graphics character", 3, "\x1b(0q\x1b[2b\x1b(B", {{0, "\u2500\u2500\u2500"}}, 0, 3, ""},
      {"REP in the VT220 class does nothing", 2, "ab\x1b[3b", {{0, "ab"}}, 0, 2, ""},
      {"vendor command then text", 2, "\x1b%1Sok", {{0, "ok"}}, 0, 2, ""},
      {"RFID escape is consumed", 2, "\x1b$12Rok", {{0, "ok"}}, 0, 2, ""},
      {"HP cursor address on a VT session", 2, "\x1b&a5y10Cok", {{5, "          ok"}}, 5, 12, ""},
  };
  return cases;
}

// The parameter is an index into Cases() and not the case itself, so it is cheap to copy and
// GoogleTest can print it without knowing SequenceCase.
class VtSequenceTest : public VtTest, public ::testing::WithParamInterface<size_t> {};

// The first run takes the input in one block and is checked against the table. Its dump then
// becomes the reference for the split runs, so these need no row or cursor checks of their own. An
// input of 8 bytes gives 7 split runs.
TEST_P(VtSequenceTest, ScreenCursorAndReplies) {
  const SequenceCase& c = Cases()[GetParam()];
  ScreenVthp* record = Start(c.terminalClass);
  Feed(c.bytes);
  // EXPECT rather than ASSERT lets the test go on after a mismatch, so one run reports every wrong
  // row along with the cursor and the replies.
  for (const auto& [row, text] : c.rows) EXPECT_EQ(Row(row), text) << c.name << " row " << row;
  // A negative row switches off the column check as well.
  if (c.cursorRow >= 0) {
    EXPECT_EQ(record->cursor_row, c.cursorRow) << c.name;
    EXPECT_EQ(record->cursor_column, c.cursorColumn) << c.name;
  }
  EXPECT_EQ(Sent(), c.replies) << c.name;
  // Taken before the loop starts another session. The text must depend only on the terminal's
  // state, because anything that varies from run to run would make every split fail. Both calls to
  // Dump need the same second argument.
  std::string whole = qx::vtdump::Dump(record, true);
  // Starting at 1 and stopping before the size keeps both blocks non-empty. A one-byte input, such
  // as the SUB case, has no split to try.
  for (size_t split = 1; split < c.bytes.size(); ++split) {
    char last = c.bytes[split - 1];
    // Applies only to cases that opt out; text such as ABCD is still split after each letter
    // elsewhere. In the button caption case the splits after F and B are left out, and 14 of the
    // 16 remain.
    if (!c.splitAnywhere && last >= 'A' && last <= 'F') continue;
    // Each split needs a fresh session, or the modes, margins and tab stops set by the run before
    // would change the result. The record is taken again from this call, since the earlier pointer
    // belongs to the earlier session.
    record = Start(c.terminalClass);
    // The first block may end inside a sequence, so the parser has to keep its state between
    // calls. With abc ESC [ 1 CR cut from 0H, the CR has already moved the cursor to column 0, and
    // the kept 1 joins the 0 to make row 10, which is index 9.
    Feed(c.bytes.substr(0, split));
    Feed(c.bytes.substr(split));
    EXPECT_EQ(qx::vtdump::Dump(record, true), whole) << c.name << " split at " << split;
    // Checked for each split too, so a query cut in two must be answered once, with the same
    // bytes.
    EXPECT_EQ(Sent(), c.replies) << c.name << " split at " << split;
  }
}

// The range ends before the table's size, so a new row becomes a test without any change here. The
// explicit size_t gives both bounds one type and matches the fixture's parameter.
INSTANTIATE_TEST_SUITE_P(Table, VtSequenceTest, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // A copy, because the table is const and the name is edited in place.
                           std::string name = Cases()[info.param].name;
                           for (char& ch : name) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "DSR 5" becomes DSR_5. Names must still differ after this step, as
                             // duplicates are rejected. The cast is needed because isalnum is
                             // undefined for negative char values.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace qx::test

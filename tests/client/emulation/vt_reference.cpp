/*
 * Compares our terminal's screens with reference screens, step by step through recorded host
 * output. Vt_recording_differences replays a growing prefix of a recording through a
 * caller-supplied function, picks the reference by a table of exceptions, and gathers a line of
 * text for each mismatch. References come from libvterm fed in-process or from screens xterm
 * printed to files. Three readers, one for libvterm cells, one for xterm printouts and one for our
 * own record, reduce their source to the same VtScreen of trimmed text rows and formatted
 * attribute strings, so that a plain string comparison finds the first difference.
 */
#include "tests/client/emulation/vt_reference.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_parser.h"
#include "tests/tools/vt_dump/vt_screen_dump.h"

#ifdef QX_HAVE_LIBVTERM
#include <vterm.h>
#endif

namespace qx::test {

namespace {

constexpr const char* kFixtures = QX_VT_FIXTURES;
const char kStartWithAutoWrap[] = "\x1b[?7h";

// The kind picks the path a step takes in Vt_recording_differences. XTERM_GOLDEN compares text
// alone and leaves libvterm out, ACUTE_APOSTROPHE rewrites our rows before the libvterm
// comparison, and REFERENCE_BYTES changes what libvterm is fed.
enum ExceptionKind {
  XTERM_GOLDEN,      // compared with the screen real xterm printed
  ACUTE_APOSTROPHE,  // our national sets show ' as the acute accent
  NOT_COMPARED,      // a known difference not mended yet (reason given)
  REFERENCE_BYTES,   // libvterm is given the step of NAME.reference.bin instead
};

// The pair of recording and step is the key. The recording is the fixture's file name without its
// extension, and the step counts the entries of NAME.steps, so inserting a step in a recording
// shifts the entries after it.
struct Exception {
  const char* recording;
  int step;  // 1-based
  ExceptionKind kind;
  const char* reason;
};

const char kDeccolm[] =
    "DECCOLM: libvterm ignores it; a VT100 and xterm switch to 132 columns, clear and home";
const char kUkApostrophe[] =
    "the national sets of this terminal replace the apostrophe by the acute accent (also UK); "
    "DEC's UK set and libvterm keep it";

const char kDecrcCharsets[] =
    "DECRC restores the character sets saved by DECSC, as a VT100 and xterm do; libvterm does not";
const char kScreenReverse[] =
    "DECSCNM (CSI ? 5 h) is among the private modes this terminal ignores; xterm shows the "
    "screen reversed";

const char kWrapKept[] =
    "DEC terminals and xterm end a pending wrap on erasing, editing and on a line feed that scrolls; "
    "libvterm 0.1.4 keeps it while the cursor does not move, so its bytes have CSI C after the control";
const char kRepAtMargin[] =
    "libvterm 0.1.4's REP stops at the right margin; xterm writes the repeats as characters, wrapping, "
    "so its bytes have them written out";

const char kRepAfterControl[] =
    "xterm repeats only the character written right before REP, nothing after another REP or a control; "
    "libvterm 0.1.4 repeats the last character after those too, so its bytes leave that REP out";

// Steps whose reference is not libvterm as it is.
const Exception kExceptions[] = {
    {"vttest_menu1", 4, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu1", 5, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu1", 6, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu2", 5, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu2", 6, XTERM_GOLDEN, kScreenReverse},
    {"vttest_menu2", 7, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu2", 16, XTERM_GOLDEN, kScreenReverse},
    {"vttest_menu2", 17, XTERM_GOLDEN, kDecrcCharsets},
    {"vttest_menu3", 3, ACUTE_APOSTROPHE, kUkApostrophe},
    {"vttest_menu8", 10, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu8", 11, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu8", 12, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu8", 13, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu8", 14, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu8", 15, XTERM_GOLDEN, kDeccolm},
    {"vttest_menu8", 16, XTERM_GOLDEN, kDeccolm},
    {"pending_wrap", 7, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 8, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 9, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 10, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 11, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 12, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 13, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 20, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 21, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 22, REFERENCE_BYTES, kWrapKept},
    {"pending_wrap", 23, REFERENCE_BYTES, kWrapKept},
    {"xterm_rep", 3, REFERENCE_BYTES, kRepAfterControl},
    {"xterm_rep", 4, REFERENCE_BYTES, kRepAtMargin},
    {"xterm_rep", 6, REFERENCE_BYTES, kRepAfterControl},
};

// The generated recordings whose every step is also held to the screen
// real xterm printed (NAME.STEP.xterm, made by tests/fixtures/vt/
// xterm_screens.sh), text and renditions: where xterm and libvterm differ,
// xterm is the arbiter.
const char* const kHeldToXterm[] = {"pending_wrap", "line_sizes", "xterm_rep", "utf8_columns", "gbk_columns"};

bool Held_to_xterm(const std::string& recording) {
  for (const char* name : kHeldToXterm) {
    if (recording == name) return true;
  }
  return false;
}

// Null means the step has no special treatment. The first matching row wins, so a second entry for
// the same step would have no effect. The pointer goes into the static table and needs no freeing.
const Exception* Find_exception(const std::string& recording, int step) {
  for (const Exception& e : kExceptions) {
    if (recording == e.recording && step == e.step) return &e;
  }
  return nullptr;
}

// A file that can't be opened gives an empty string, the same as an empty file, and the callers
// report or flag that case. Binary mode keeps CR LF and control bytes as they were recorded.
std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The numbers are byte counts from the start of the recording, not lengths of single steps: 100
// and 250 mean prefixes of 100 and 250 bytes. Reading stops at the first text that is no number,
// and a missing file gives no steps.
std::vector<long> Read_steps(const std::string& path) {
  std::vector<long> steps;
  std::ifstream in(path);
  long value = 0;
  while (in >> value) steps.push_back(value);
  return steps;
}

std::string Rstrip(std::string text) {
  // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased. For "ab  " it gives 1, and the erasing starts at 2.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Three bytes are the longest form written, enough for code points up to U+FFFF. U+00B4 takes the
// middle branch and becomes C2 B4, the pair Acute_as_apostrophe looks for.
void Append_utf8(std::string* out, uint32_t u) {
  if (u < 0x80) {
    *out += static_cast<char>(u);
  } else if (u < 0x800) {
    *out += static_cast<char>(0xC0 | (u >> 6));
    *out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (u >> 12));
    *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

#ifdef QX_HAVE_LIBVTERM
// A new 24 by 80 terminal is made and freed in each call, so no state passes from one step to the
// next. The size must match our screen for rows and cursor to be comparable.
VtScreen Reference_screen(const std::string& bytes, bool utf8) {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, utf8 ? 1 : 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  // The last block may be shorter: 5000 bytes go in as 4096 and 904. A sequence cut at a block's
  // end is finished by the next write, as the terminal keeps its parser state between them.
  for (size_t offset = 0; offset < bytes.size(); offset += kVtChunk) {
    size_t n = bytes.size() - offset < kVtChunk ? bytes.size() - offset : kVtChunk;
    vterm_input_write(vt, bytes.data() + offset, n);
  }
  vterm_screen_flush_damage(screen);
  VtScreen out;
  for (int r = 0; r < 24; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      // A wide character's second column reads with the first one's pen.
      if (cell.chars[0] == 0xFFFFFFFFu && c > 0) {
        // The second column of a wide character is a placeholder cell, so its renditions and
        // colours are taken from the column to its left. Without this its attribute entry could
        // differ from ours, which has renditions for both cells.
        VTermScreenCell first;
        vterm_screen_get_cell(screen, VTermPos{r, c - 1}, &first);
        cell.attrs = first.attrs;
        cell.fg = first.fg;
        cell.bg = first.bg;
      }
      // A cell never written holds 0 and is read as a blank, so that it compares equal to a
      // written space.
      uint32_t u = cell.chars[0] ? cell.chars[0] : ' ';
      // As code page 1252's screen shows it (the test characters past
      // Latin-1 are ones it lacks).
      if (utf8 && (u == 0xFFFFFFFFu || cell.width == 2 || u > 0xFF)) u = '?';
      // The character joins the row before blanks are skipped below. The text needs its blanks to
      // keep later characters in their columns, while the attribute list names row and column
      // itself and can leave them out.
      Append_utf8(&row, u);
      if (u == ' ') continue;
      // A default colour is written as -1, not as a palette number, because the terminals compared
      // need not have the same default pair.
      int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : cell.fg.indexed.idx;
      int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : cell.bg.indexed.idx;
      char line[96];
      // Xterm_screen and Vt_screen_of must use this very format, since entries are compared as
      // strings. A bold character in colour 2 on the default background at row 0, column 3 gives
      // "0,3 b1 u0 r0 k0 f2 g-1".
      snprintf(line, sizeof line, "%d,%d b%d u%d r%d k%d f%d g%d", r, c, cell.attrs.bold ? 1 : 0,
               cell.attrs.underline ? 1 : 0, cell.attrs.reverse ? 1 : 0, cell.attrs.blink ? 1 : 0,
               fg, bg);
      out.attributes.push_back(line);
    }
    out.rows.push_back(Rstrip(row));
  }
  // The state belongs to the terminal, so the cursor has to be read before vterm_free.
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  out.cursorRow = cursor.row;
  out.cursorColumn = cursor.col;
  vterm_free(vt);
  return out;
}
#else
// No reference without libvterm: those steps are not judged.
VtScreen Reference_screen(const std::string&, bool) { return VtScreen(); }
#endif

// The first difference of two screens, or empty.
std::string First_difference(const VtScreen& ours, const VtScreen& reference, bool cursor, bool attributes) {
  // Rows are compared as far as both screens have them. Text comes first because a shifted row
  // would otherwise show up as a long run of confusing attribute differences.
  for (size_t row = 0; row < reference.rows.size() && row < ours.rows.size(); ++row) {
    if (ours.rows[row] != reference.rows[row]) {
      return "row " + std::to_string(row) + ": ours \"" + ours.rows[row] + "\", reference \"" +
             reference.rows[row] + "\"";
    }
  }
  if (cursor && (ours.cursorRow != reference.cursorRow || ours.cursorColumn != reference.cursorColumn)) {
    return "cursor: ours " + std::to_string(ours.cursorRow) + "," +
           std::to_string(ours.cursorColumn) + ", reference " + std::to_string(reference.cursorRow) +
           "," + std::to_string(reference.cursorColumn);
  }
  // The loop runs to the end of the longer list, so a character that one screen lacks is found as
  // well. Position is part of each entry, so an extra character shows at once as two entries with
  // different columns, or as "(none)" at the end.
  for (size_t i = 0; attributes && (i < ours.attributes.size() || i < reference.attributes.size()); ++i) {
    std::string a = i < ours.attributes.size() ? ours.attributes[i] : "(none)";
    std::string b = i < reference.attributes.size() ? reference.attributes[i] : "(none)";
    if (a != b) return "attributes: ours " + a + ", reference " + b;
  }
  return "";
}

// A screen real xterm printed (NAME.STEP.xterm): a line a row, ended by
// CR LF, ESC # n before a row of another size, and with printAttributes 2
// each cell's renditions and colours as SGR before it (the rows of a
// double-width line hold its characters only). Read as the references
// are: marks not at all, the second half of a wide character (U+FFFF) and,
// where `lacking`, a character past Latin-1 as "?".
VtScreen Xterm_screen(const std::string& golden, bool lacking) {
  // The cursor stays at 0,0, because the printout doesn't tell where it was. Callers must compare
  // these screens with the cursor check off.
  VtScreen screen;
  std::istringstream lines(golden);
  std::string line;
  for (int r = 0; std::getline(lines, line); ++r) {
    // getline takes away the LF and leaves the CR, which would otherwise count as a character in
    // the row's last place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string row;
    // The pen starts afresh on each line, so renditions don't carry over from the row before.
    int bold = 0, underline = 0, blink = 0, reverse = 0, fg = -1, bg = -1;
    int c = 0;
    for (size_t i = 0; i < line.size();) {
      const unsigned char b = static_cast<unsigned char>(line[i]);
      if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '#') {
        // ESC # n is three bytes long and fills no column, so c stays as it is.
        i += 3;
        continue;
      }
      if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
        const size_t end = line.find('m', i);
        // A sequence without its final m ends the row here, and the text read so far is kept.
        if (end == std::string::npos) break;
        std::vector<int> values;
        // The substring leaves out the leading ESC [ and the final m. For ESC [1;34m at i = 0 the
        // m is at 6, so four characters from 2 on, "1;34", give the values 1 and 34.
        std::istringstream numbers(line.substr(i + 2, end - i - 2));
        for (std::string n; std::getline(numbers, n, ';');) values.push_back(n.empty() ? 0 : std::stoi(n));
        // CSI m without numbers means a reset, the same as CSI 0 m.
        if (values.empty()) values.push_back(0);
        // Values apply from left to right, so 0;1;34 first clears the pen and then sets bold and
        // foreground 4. A reset at the end of the list would undo what came before it.
        for (size_t k = 0; k < values.size(); ++k) {
          const int v = values[k];
          if (v == 0) bold = underline = blink = reverse = 0, fg = bg = -1;
          if (v == 1) bold = 1;
          if (v == 4) underline = 1;
          if (v == 5) blink = 1;
          if (v == 7) reverse = 1;
          if (v == 22) bold = 0;
          if (v == 24) underline = 0;
          if (v == 25) blink = 0;
          if (v == 27) reverse = 0;
          if (v >= 30 && v <= 37) fg = v - 30;
          if (v == 39) fg = -1;
          if (v >= 40 && v <= 47) bg = v - 40;
          if (v == 49) bg = -1;
          // The bright colours follow the eight plain ones: 94 gives 94 - 90 + 8 = 12.
          if (v >= 90 && v <= 97) fg = v - 90 + 8;
          if (v >= 100 && v <= 107) bg = v - 100 + 8;
          if ((v == 38 || v == 48) && k + 2 < values.size() && values[k + 1] == 5) {
            (v == 38 ? fg : bg) = values[k + 2];
            // The two values used are stepped over. In 38;5;9 the 5 would otherwise be read as
            // blink and the 9 as a value of its own.
            k += 2;
          }
        }
        i = end + 1;
        continue;
      }
      uint32_t u = b;
      int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // The mask keeps the lead byte's payload bits. For E4 B8 AD the length is 3, 0xFF >> 4 is
      // 0x0F and leaves 4, and the two following bytes add six bits each, which gives U+4E2D.
      if (length > 1) u = b & (0xFF >> (length + 1));
      // The bound on the line's length keeps a character cut at the end from reading past it.
      for (int k = 1; k < length && i + k < line.size(); ++k) u = (u << 6) | (line[i + k] & 0x3F);
      i += length;
      const bool mark = (u >= 0x300 && u <= 0x36F) || (u >= 0x200B && u <= 0x200F) ||
                        (u >= 0xFE00 && u <= 0xFE0F) || (u >= 0x20D0 && u <= 0x20FF);
      // A combining mark or zero-width character takes no column. Counting it would move the
      // attribute entries of the rest of the row one column to the right.
      if (mark) continue;
      if (u == 0xFFFF || (lacking && u > 0xFF)) u = '?';
      Append_utf8(&row, u);
      if (u != ' ') {
        char text[96];
        snprintf(text, sizeof text, "%d,%d b%d u%d r%d k%d f%d g%d", r, c, bold, underline, reverse, blink, fg, bg);
        screen.attributes.push_back(text);
      }
      ++c;
    }
    screen.rows.push_back(Rstrip(row));
  }
  return screen;
}

// Applied to our screen alone, so that it reads like a reference that keeps the apostrophe. The
// two UTF-8 bytes of U+00B4 become one byte, but still one character, so columns and attribute
// entries stay right. Each replacement removes a match, so the search ends.
void Acute_as_apostrophe(VtScreen* screen) {
  for (std::string& row : screen->rows) {
    for (size_t at = row.find("\xC2\xB4"); at != std::string::npos; at = row.find("\xC2\xB4")) {
      row.replace(at, 2, "'");
    }
  }
}

}  // namespace

namespace {

// A row of a double-byte page with each pair as "??", as the reference
// reads a character of two columns.
std::string Double_byte_row_text(const ScreenVthp* record, int row) {
  const int columns = Vthp_columns(record);
  // Vthp_cell gives a cell's index, and a cell is two bytes, character then rendition, hence the
  // doubling here and in the loop.
  const BYTE* cells = record->cells + Vthp_cell(record, row, 0) * 2;
  std::string text;
  for (int c = 0; c < columns; ++c) {
    const BYTE b = cells[c * 2];
    // A lead byte in the last column has no partner in the row and is read as a single byte,
    // giving one "?". Elsewhere the extra ++c steps over the trail byte, which could look like
    // ordinary ASCII.
    if (c + 1 < columns && Session_is_display_lead_byte(record->session, b)) {
      text += "??";
      ++c;
    } else {
      // Printable ASCII stays as it is, 0 reads as a blank, and other bytes become "?", so the
      // text keeps one character for each cell.
      text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : b ? '?' : ' ';
    }
  }
  return text;
}

}  // namespace

VtScreen Vt_screen_of(const ScreenVthp* record, BYTE defaults) {
  VtScreen out;
  for (int r = 0; r < Vthp_rows(record); ++r) {
    std::string text = Rstrip(record->double_byte ? Double_byte_row_text(record, r) : qx::vtdump::Row_text(record, r));
    if (record->line_size[r] != LINE_SINGLE) {
      // Double-width rows keep each character in two cells here; their
      // cursor column counts characters.
      std::string logical;
      for (size_t c = 0; c < text.size(); c += 2) logical += text[c];
      text = Rstrip(logical);
    }
    out.rows.push_back(text);
    // Attributes are gathered on an 80-column screen alone. At 132 columns the list stays empty,
    // so such a screen can be compared by text but not by renditions.
    for (int c = 0; c < Vthp_columns(record) && Vthp_columns(record) == 80; ++c) {
      int cell = Vthp_cell(record, r, c);
      bool doubleRow = record->line_size[r] != LINE_SINGLE;
      // On a double-width or double-height row the odd cells are the second halves of characters.
      // They are skipped, and c / 2 below gives the character's column, as the references count
      // it.
      if (record->cells[cell * 2] == ' ' || (doubleRow && (c & 1))) continue;
      BYTE low = record->cells[cell * 2 + 1];
      BYTE colour = record->colours[cell];
      // The low four bits are the foreground and the high four the background. With defaults 0x02,
      // a cell of 0x42 gives foreground -1 and background 4. A cell explicitly given the default
      // colour can't be told from an uncoloured one, so test streams should avoid that colour.
      int fg = (colour & 0x0F) == (defaults & 0x0F) ? -1 : colour & 0x0F;
      int bg = (colour >> 4) == (defaults >> 4) ? -1 : colour >> 4;
      char line[96];
      snprintf(line, sizeof line, "%d,%d b%d u%d r%d k%d f%d g%d", r, doubleRow ? c / 2 : c,
               (low & kAttrBold) ? 1 : 0, (low & kAttrUnderline) ? 1 : 0,
               (low & kAttrReverse) ? 1 : 0, (low & kAttrBlink) ? 1 : 0, fg, bg);
      out.attributes.push_back(line);
    }
  }
  out.cursorRow = record->cursor_row;
  // The logical column counts characters on double-width rows, in line with the halved text above.
  out.cursorColumn = Vt_logical_column(record);
  return out;
}

int Vt_recording_class(const std::string& name) {
  return name.rfind("xterm_", 0) == 0 ? VT_CLASS_XTERM : VT_CLASS_VT220;
}

bool Vt_recording_is_utf8(const std::string& name) { return name.rfind("utf8_", 0) == 0; }

bool Vt_recording_is_double_byte(const std::string& name) { return name.rfind("gbk_", 0) == 0; }

DWORD Vt_recording_display_page(const std::string& name) {
  // The longer prefix has to be tested first, since a name starting with utf8_gbk_ also counts as
  // UTF-8 and would get the single-byte display page below.
  if (Vt_recording_is_double_byte(name) || name.rfind("utf8_gbk_", 0) == 0) return kVtDoubleBytePage;
  return Vt_recording_is_utf8(name) ? kVtUtf8DisplayPage : 0;
}

VtScreen Vt_reference_screen(const std::string& bytes) { return Reference_screen(Vt_with_auto_wrap(bytes), false); }

std::string Vt_screen_difference(const VtScreen& ours, const VtScreen& reference) {
  return First_difference(ours, reference, true, true);
}

std::string Vt_with_auto_wrap(const std::string& bytes) { return kStartWithAutoWrap + bytes; }

// These streams are made to push rows past the screen's edge many times, then scroll, edit, erase
// and reset while the rows are turned. They hold what the comparison needs, so no fixture files
// are involved.
std::vector<VtStreamCase> Vt_row_ring_cases() {
  const std::string esc = "\x1b";
  auto at = [&](int row, int column) { return esc + "[" + std::to_string(row) + ";" + std::to_string(column) + "H"; };
  // Each row numbered, so that a row in the wrong place shows.
  std::string rows = esc + "[2J";
  for (int row = 1; row <= 24; ++row) rows += at(row, 1) + "row " + std::to_string(row) + " " + std::string(row, '*');
  // Each line has its own number and a changing colour, so a row that lands in the wrong place
  // shows in text and renditions. Every 37th line, from the sixth on, gets 90 more characters:
  // with the tag "line" it is 14 + 90 = 104 columns long and wraps.
  auto lines = [&](const std::string& tag, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      char line[64];
      // Colours other than the test's default foreground (green).
      snprintf(line, sizeof line, "\x1b[3%cm%s %03d\x1b[m plain", "13456"[i % 5], tag.c_str(), i);
      out += line;
      if (i % 37 == 5) out += std::string(90, 'w');  // wraps, and scrolls by the wrap
      out += "\r\n";
    }
    return out;
  };
  std::vector<VtStreamCase> cases;
  cases.push_back({"the ring goes round many times", lines("line", 300) + "end"});
  std::string region = rows + esc + "[5;15r" + at(15, 1);
  // The cursor stands on the region's bottom row, so each ESC D scrolls the region up instead of
  // moving down. The CR brings the next text back to column 1. The ESC M loop below does the
  // reverse from the top row.
  for (int i = 0; i < 40; ++i) region += esc + "D" + "ind " + std::to_string(i) + "\r";
  region += at(5, 1);
  for (int i = 0; i < 30; ++i) region += esc + "M" + "ri " + std::to_string(i) + "\r";
  region += at(15, 1) + lines("lf", 12) + esc + "[r" + at(24, 1) + lines("after", 7) + "x";
  cases.push_back({"a region scrolls at its edges", region});
  // Row 3 and row 10 are edited while the whole screen is the region, then rows 8, 19 and 12
  // inside rows 6 to 20, and row 2 outside them, where an insertion must change nothing.
  std::string edit = rows + at(3, 1) + esc + "[2L" + at(10, 1) + esc + "[3M" + esc + "[6;20r" + at(8, 1) + esc +
                     "[4L" + at(19, 1) + esc + "[5M" + at(2, 1) + esc + "[L" + at(12, 4) + "il" + esc + "[r" + at(24, 1) +
                     lines("under", 30) + at(7, 1) + esc + "[2M" + at(1, 1) + esc + "[3L" + "top";
  cases.push_back({"IL and DL inside and outside a region", edit});
  std::string erase = lines("scrolled", 50) + at(10, 40) + esc + "[J" + "ed0" + at(5, 20) + esc + "[1J" + "ed1" +
                      at(12, 5) + esc + "[3@" + "ich" + at(13, 5) + esc + "[2P" + at(14, 5) + esc + "[4X" + at(15, 30) +
                      esc + "[K" + at(16, 30) + esc + "[1K" + at(24, 1) + lines("more", 9);
  cases.push_back({"erasing and editing across the turned rows", erase});
  // The explicit clear and home after the column switch bring both parsers to the same blank
  // screen, as libvterm ignores the switch itself. ESC c leaves auto-wrap off here, so it is
  // turned on again before more lines follow.
  std::string reset = lines("before", 60) + esc + "[?3h" + esc + "[?3l" + esc + "[2J" + esc + "[H" + lines("cleared", 40) +
                      esc + "c" + esc + "[?7h" + lines("reset", 30) + "last";
  cases.push_back({"a column switch and a reset after the ring turned", reset});
  return cases;
}

bool Vt_reference_available() {
#ifdef QX_HAVE_LIBVTERM
  return true;
#else
  return false;
#endif
}

std::string Vt_recording_differences(const std::string& name,
                                     const std::function<VtScreen(const std::string& bytes)>& ourScreen,
                                     bool* recorded) {
  std::string base = std::string(kFixtures) + "/" + name;
  std::string bytes = Read_file(base + ".bin");
  std::vector<long> steps = Read_steps(base + ".steps");
  *recorded = !bytes.empty() && !steps.empty();
  std::string failures;
  for (size_t i = 0; i < steps.size(); ++i) {
    int step = static_cast<int>(i) + 1;
    // A step past the recording's end is cut to the bytes there are.
    size_t length = static_cast<size_t>(steps[i]) < bytes.size() ? static_cast<size_t>(steps[i])
                                                                  : bytes.size();
    // Every step replays from the first byte, so a failure doesn't depend on earlier steps. The
    // added auto-wrap sequence isn't part of `length`, which counts recorded bytes.
    std::string prefix = kStartWithAutoWrap + bytes.substr(0, length);
    VtScreen ours = ourScreen(prefix);
    const Exception* exception = Find_exception(name, step);
    if (exception && exception->kind == NOT_COMPARED) continue;
    std::string difference;
    if (exception && exception->kind == XTERM_GOLDEN) {
      std::string golden = Read_file(base + "." + std::to_string(step) + ".xterm");
      if (golden.empty()) {
        difference = "no golden xterm screen";
      } else {
        // Text alone is compared: the printout has no cursor, and steps on a 132-column screen
        // have no attributes on our side.
        difference = First_difference(ours, Xterm_screen(golden, false), false, false);
      }
    } else if (Vt_reference_available()) {
      std::string referenceBytes = prefix;
      const bool doubleByte = Vt_recording_is_double_byte(name);
      // Double-byte recordings take this way at every step, because libvterm is run in UTF-8 mode
      // for them and needs the same content in that encoding.
      if ((exception && exception->kind == REFERENCE_BYTES) || doubleByte) {
        std::string instead = Read_file(base + ".reference.bin");
        std::vector<long> insteadSteps = Read_steps(base + ".reference.steps");
        // A missing entry counts as a failure of the step, so an incomplete reference file can't
        // pass unnoticed.
        if (i >= insteadSteps.size()) {
          failures += "step " + std::to_string(step) + ": no reference bytes\n";
          continue;
        }
        // The replacement stream has its own offsets, since its bytes before the same step may be
        // more or fewer than those of the recording.
        referenceBytes = kStartWithAutoWrap + instead.substr(0, static_cast<size_t>(insteadSteps[i]));
      }
      VtScreen reference = Reference_screen(referenceBytes, Vt_recording_is_utf8(name) || doubleByte);
      if (exception && exception->kind == ACUTE_APOSTROPHE) Acute_as_apostrophe(&ours);
      difference = First_difference(ours, reference, true, true);
    }
    // This second check runs after libvterm agreed, and also when libvterm isn't built in, as
    // `difference` is then still empty. It covers renditions but not the cursor.
    if (difference.empty() && Held_to_xterm(name)) {
      const std::string screen = Read_file(base + "." + std::to_string(step) + ".xterm");
      const bool lacking = Vt_recording_is_utf8(name) || Vt_recording_is_double_byte(name);
      difference = screen.empty() ? "no xterm screen"
                                  : First_difference(ours, Xterm_screen(screen, lacking), false, true);
      // The prefix tells a mismatch with xterm from one with libvterm in the report.
      if (!difference.empty()) difference = "xterm: " + difference;
    }
    if (!difference.empty()) {
      failures += "step " + std::to_string(step) + " (" + std::to_string(length) + " bytes) " +
                  difference + "\n";
    }
  }
  return failures;
}

}  // namespace qx::test

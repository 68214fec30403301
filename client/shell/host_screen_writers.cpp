/*
 * Turns the host planes of the active session into the character, attribute and scripting cells of
 * the active view, with one update function for each emulation. An update hides the cursor, works
 * out the extent and the state in force at the top, then goes down the rows: a row that RowMemo
 * finds unchanged is left alone, another is written through RowWriter and remembered. Rows go in
 * order because attributes and shift state can carry into the next. Cursor, messages and screen
 * scripts follow the rows. The remaining functions refresh the input indicators and copy text back
 * out of the view.
 */
#include "client/shell/host_screen_writers.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/screen_view.h"
#include "client/emulation/cell_characters.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/field_scan_ids.h"
#include "client/emulation/hp_screens.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/unicode_text.h"
#include "client/net/monitor_server.h"
#include "client/peripherals/scanner_control.h"
#include "client/reformat/reformat_runtime.h"
#include "client/script/script_triggers.h"
#include "client/shell/app.h"
#include "client/runtime/beeps.h"
#include "client/shell/incoming_message.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/message_line_state.h"
#include "client/shell/screen_checks.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/session_runtime.h"
#include "client/shell/test_mode_wait.h"
#include "client/runtime/view_cursor.h"
#include "client/shell/vthp_display.h"

namespace {

constexpr BYTE kShiftOut = 0x0E;
constexpr BYTE kShiftIn = 0x0F;
constexpr BYTE kDup3270 = 0x1C;
constexpr BYTE kFieldMark3270 = 0x1E;
constexpr BYTE kNormal5250Attribute = 0x20;
constexpr BYTE kBlank5250Attribute = 7;
// Larger than a plane offset, so the tests against the blanking position never hold and the 3270
// row end comes out as the full row.
constexpr int kNoBlanking = 1 << 30;

// A screen holds few distinct bytes: each is converted once per update,
// not once per cell.
template <typename Value>
class ByteMemo {
 public:
  template <typename Make>
  Value Get(BYTE byte, Make&& make) {
    // The maker runs at the first use of a byte; later calls ignore the one passed. An object must
    // therefore serve one conversion, under one code page and table set, and the updates create
    // theirs anew.
    if (!known_[byte]) {
      values_[byte] = make(byte);
      known_[byte] = true;
    }
    return values_[byte];
  }

 private:
  Value values_[256];
  bool known_[256]{};
};

// One row of the view's planes, written cell by cell; nothing is written
// past the row.
class RowWriter {
 public:
  RowWriter(const CScreenView::HostRowCells& cells, int columns)
      : chars_(cells.chars), scripting_(cells.scripting), attributes_(cells.attributes), columns_(columns) {}
  bool Full() const { return at_ >= columns_; }
  int Column() const { return at_; }
  int Left() const { return columns_ - at_; }
  void Put(WCHAR character, DisplayAttribute attribute, ScriptingChars scripting = {0, 0}) {
    if (Full()) return;
    chars_[at_] = character;
    scripting_[at_] = scripting;
    attributes_[at_] = attribute;
    ++at_;
  }
  // The next cells, written straight by a run that then calls Skip with
  // how many it wrote (at most Left()).
  WORD* NextChars() const { return chars_ + at_; }
  ScriptingChars* NextScripting() const { return scripting_ + at_; }
  DisplayAttribute* NextAttributes() const { return attributes_ + at_; }
  // Moves on without a bounds check; a count above Left() would put later straight writes outside
  // the row.
  void Skip(int written) { at_ += written; }

 private:
  WORD* chars_;
  ScriptingChars* scripting_;
  DisplayAttribute* attributes_;
  int columns_;
  int at_ = 0;
};

// What the last display update of a session made each row from: the host's
// bytes of the row and the state carried into it from the rows above (the
// attribute in force, a shift), with the state it carried out. The next
// update of the same view makes a row again only when its bytes or the
// state carried in changed, or the view's row no longer holds what the
// update wrote there (something else wrote it: a message, a status
// screen); anything else the cells are made from (`Context`: the view,
// sizes, tables, the emulator that maps attributes) changing makes every
// row again. Settings and code pages reach the view's ApplySettings, which
// has every row made again. So a change of a few rows costs those rows.
struct RowBytes {
  const void* data;
  size_t size;
};

template <typename Context, typename State>
class RowMemo {
 public:
  // Has to run once at the start of an update, before Unchanged or Keep. A first use or a changed
  // context makes the whole update write, and the Keep calls of that update then refresh the
  // stored rows.
  void Begin(const Context& context, int rows, size_t rowBytes) {
    every_ = !known_ || !(context == context_) || rows_ != rows || rowBytes_ != rowBytes;
    known_ = true;
    context_ = context;
    if (rows_ != rows || rowBytes_ != rowBytes) {
      rows_ = rows;
      rowBytes_ = rowBytes;
      bytes_.assign(static_cast<size_t>(rows) * rowBytes, 0);
      in_.assign(static_cast<size_t>(rows), State{});
      out_.assign(static_cast<size_t>(rows), State{});
    }
  }
  // Whether `row` may stay as the view holds it (`held`): then `state`
  // becomes what the row carried out.
  bool Unchanged(int row, bool held, std::initializer_list<RowBytes> parts, State& state) const {
    // The carried state is compared too: the same host bytes look different under another
    // attribute or inside a shift-out section.
    if (every_ || !held || !(in_[row] == state)) return false;
    const BYTE* kept = &bytes_[static_cast<size_t>(row) * rowBytes_];
    // The parts have to come in the order and sizes Keep stored them in; a change in a part's
    // length comes with a changed context and never reaches this loop.
    for (const RowBytes& part : parts) {
      if (std::memcmp(kept, part.data, part.size) != 0) return false;
      kept += part.size;
    }
    // A row that is left alone still has to hand on its end state, or the row below would start
    // with the attribute from above it.
    state = out_[row];
    return true;
  }
  void Keep(int row, std::initializer_list<RowBytes> parts, const State& in, const State& out) {
    // The parts together must fit rowBytes as given to Begin, since the copy has no limit of its
    // own and would run into the next row's bytes.
    BYTE* kept = &bytes_[static_cast<size_t>(row) * rowBytes_];
    for (const RowBytes& part : parts) {
      std::memcpy(kept, part.data, part.size);
      kept += part.size;
    }
    in_[row] = in;
    out_[row] = out;
  }

 private:
  bool known_ = false;
  bool every_ = true;
  Context context_{};
  int rows_ = 0;
  size_t rowBytes_ = 0;
  std::vector<BYTE> bytes_;
  std::vector<State> in_, out_;
};

// Who wrote a view's host rows: the session's screen of one emulation.
enum class HostScreen { kVthp = 1, k3270, k5250 };
// Four numbers per session leave room for the three screens: session 0 with a 3270 screen gives 2,
// session 1 with VT/HP gives 5, so no two pairs share a number.
int Host_owner(int session, HostScreen screen) { return session * 4 + static_cast<int>(screen); }

template <typename Memo>
Memo& Memo_of(Memo (&memos)[kMaxSessions], int session) {
  return memos[session >= 0 && session < kMaxSessions ? session : 0];
}

// The rows and columns to write: the session's screen, never more than the
// view has cells for.
struct Extent {
  int rows;
  int columns;
};

Extent Writable_extent(const CScreenView& view, int session) {
  return {std::min<int>(Get_screen_rows(session), view.GetRows()),
          std::min<int>(Get_screen_columns(session), view.GetColumns())};
}

// Where the cells begin that the print marker blanks; kNoBlanking when the
// marker does not stand there.
int Blanking_position(int session, const BYTE* plane, int columns) {
  if (!Terminal_id_matches(session, plane)) return kNoBlanking;
  // Row 2 and column 10 of an 80-column plane give 170: the first ten cells of row 2 still show,
  // and everything from there on is blanked.
  return g_pSettings->PrintMarkerRow * columns + g_pSettings->PrintMarkerColumn;
}

// A byte of a screen shown as it is (a marker value shows as a blank).
WCHAR Raw_cell(BYTE byte) { return byte < kFirstCellCharacter ? u' ' : byte; }

// A double-byte character in one or two cells: one when it is not wide
// and the double-byte display option is on. 0: no character.
void Put_pair(RowWriter& row, CodePageState* page, WCHAR character, DisplayAttribute attribute,
              bool* narrowPair = nullptr) {
  // A narrow character uses one view cell for two host bytes, so the row's later cells move left
  // and a gap at its end has to be filled. Otherwise kCellWideSecond holds the second place, which
  // Copy_screen_text leaves out.
  const bool narrow = g_pSettings->DoubleByteEnabled && !Is_wide_character(page, character);
  row.Put(character, attribute);
  if (narrow) {
    if (narrowPair) *narrowPair = true;
  } else {
    row.Put(kCellWideSecond, attribute);
  }
}

// The HP message row of a formatted screen and a host message that waits
// are shown after every display update of the session.
void Update_hp_message_lines(int session) {
  VthpScreenPlanes vt;
  if (g_pSettings->VtMessageRowSetting && Get_vthp_screen_planes(session, &vt) && vt.hpFormatMode)
    Display_vt_message_row();
  Show_pending_hp_message();
}

// The finishing steps every emulation shares when its screen is new.
void Finish_new_screen() {
  g_bNewScreen = 0;
  if (g_MessageLines.shown) {
    Draw_message_box(1);
  } else {
    Update_input_indicators();
  }
}

void Show_lock_message() { Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0); }

DisplayAttribute Map_3270(const Session3270* s, int at) {
  return g_pActiveEmulator ? g_pActiveEmulator->MapAttribute3270(s->chars[at], s->attrs[at]) : 0;
}

DisplayAttribute Map_5250(BYTE hostAttribute) {
  return g_pActiveEmulator ? g_pActiveEmulator->MapAttribute5250(hostAttribute) : 0;
}

// Chooses between the run passes and cell-by-cell writing in the 5250 and VT/HP updates. It is
// part of their contexts, so a change makes every row again.
bool g_bUpdateRuns = true;

// What each byte of a 5250 plane is, found the first time an update meets
// it: a shift byte, an attribute (with its display attribute) or text
// (with the character it shows; a null shows as a blank).
enum class Kind5250 : BYTE { kUnknown, kText, kAttribute, kShift };
class Bytes5250 {
 public:
  Bytes5250(int session, const LocalCodeTables& tables, WCHAR blank)
      : session_(session), tables_(tables), blank_(blank) {}
  Kind5250 KindOf(BYTE byte) {
    if (kind_[byte] == Kind5250::kUnknown) Classify(byte);
    return kind_[byte];
  }
  // Valid only after KindOf answered kText for this byte, as Attribute is only after kAttribute;
  // until then the entry has not been set.
  WCHAR Shown(BYTE byte) const { return shown_[byte]; }
  DisplayAttribute Attribute(BYTE byte) const { return attribute_[byte]; }

 private:
  void Classify(BYTE byte) {
    if (byte == kShiftOut || byte == kShiftIn) {
      kind_[byte] = Kind5250::kShift;
    } else if (Is_5250_attribute_byte(session_, byte)) {
      kind_[byte] = Kind5250::kAttribute;
      attribute_[byte] = Map_5250(Display_to_host_5250(session_, byte));
    } else {
      kind_[byte] = Kind5250::kText;
      shown_[byte] = byte == 0 ? blank_ : Ibm_cell_character(session_, tables_, byte);
    }
  }
  int session_;
  LocalCodeTables tables_;
  WCHAR blank_;
  Kind5250 kind_[256]{};
  WCHAR shown_[256];
  DisplayAttribute attribute_[256];
};

// The 5250 bytes from `at` while each is text or an attribute, before
// `stop` and as many as the row has cells left; where it stopped.
int Put_plain_5250(RowWriter& cells, const BYTE* plane, int at, int stop, Bytes5250& bytes,
                   DisplayAttribute& currentAttribute, WCHAR blank, DisplayAttribute attributeCell) {
  // With the position at 100 and five cells left, the run ends before 105 even if the given stop
  // is 120; each byte here fills exactly one cell.
  stop = std::min(stop, at + cells.Left());
  DisplayAttribute current = currentAttribute;
  WORD* chars = cells.NextChars();
  ScriptingChars* scripting = cells.NextScripting();
  DisplayAttribute* attributes = cells.NextAttributes();
  int written = 0;
  for (; at < stop; ++at, ++written) {
    const BYTE byte = plane[at];
    const Kind5250 kind = bytes.KindOf(byte);
    if (kind == Kind5250::kText) {
      chars[written] = bytes.Shown(byte);
      attributes[written] = current;
    } else if (kind == Kind5250::kAttribute) {
      current = bytes.Attribute(byte);
      chars[written] = blank;
      attributes[written] = attributeCell;
    } else {
      // A shift byte is not consumed: the caller handles it from the returned position and changes
      // mode there.
      break;
    }
    scripting[written] = {0, 0};
  }
  cells.Skip(written);
  currentAttribute = current;
  return at;
}

// A single character byte of a VT/HP screen.
WCHAR Vthp_single(CodePageState* page, BYTE byte) {
  // Bytes above 32 go to the session's code page first, paired with a blank; the display table
  // serves the rest and those that convert to 0.
  if (byte > 32 && page) {
    if (const WCHAR converted = Server_pair_to_unicode(page, byte, ' ')) return converted;
  }
  return g_awVthpDisplayTable[byte];
}

// The marker after each character of a double-width or double-height row.
WCHAR Line_marker(int16_t lineSize) {
  switch (lineSize) {
    case 1:
      return kCellDoubleWidthSecond;
    case 2:
      return kCellDoubleHeightTop;
    default:
      return kCellDoubleHeightBottom;
  }
}

}  // namespace

void Set_display_update_runs(bool runs) { g_bUpdateRuns = runs; }

// Writes the 3270 screen row by row. A field attribute takes up a cell of its own, and the
// attribute it brings holds from the next cell until another one, across row ends.
void Update_3270_display() {
  const int session = g_nActiveSession;
  CScreenView* view = g_pActiveView;
  Session3270* s = Get_3270_session(session);
  if (!view || !s) return;
  view->HideCursorForUpdate();
  const Extent extent = Writable_extent(*view, session);
  int hostRows = 0;
  int hostColumns = 0;
  Get_3270_screen_size(session, &hostRows, &hostColumns);
  const LocalCodeTables tables = Local_code_tables(session);
  const WCHAR blank = Ibm_blank(session);
  const DisplayAttribute fieldStart = g_pActiveEmulator ? g_pActiveEmulator->MapAttribute3270(0, 0) : 0;
  const int blanking = Blanking_position(session, s->chars, hostColumns);
  // The first cells can belong to a field that starts at the end of the screen, since 3270 fields
  // wrap, so the governing attribute is looked up rather than taken from position 0.
  int governing = 0;
  const BYTE first = Find_3270_field_attribute(session, &governing);
  DisplayAttribute current =
      g_pActiveEmulator ? g_pActiveEmulator->MapAttribute3270(first, s->attrs[governing]) : 0;
  // Whatever the cells depend on beyond the row's own bytes and the carried attribute has to be
  // compared here; an input left out would leave stale rows on the view.
  struct Context {
    const CScreenView* view;
    int rows, columns, hostColumns, blanking;
    WCHAR blank;
    DisplayAttribute fieldStart;
    LocalCodeTables tables;
    const void* emulator;
    DWORD codePages;
    bool operator==(const Context& other) const {
      return view == other.view && rows == other.rows && columns == other.columns &&
             hostColumns == other.hostColumns && blanking == other.blanking && blank == other.blank &&
             fieldStart == other.fieldStart && tables.toHost == other.tables.toHost &&
             tables.flags == other.tables.flags && emulator == other.emulator && codePages == other.codePages;
    }
  };
  static RowMemo<Context, DisplayAttribute> memos[kMaxSessions];
  RowMemo<Context, DisplayAttribute>& memo = Memo_of(memos, session);
  memo.Begin({view, extent.rows, extent.columns, hostColumns, blanking, blank, fieldStart, tables, g_pActiveEmulator,
              Code_page_changes()},
             extent.rows, 2u * extent.columns);
  const int owner = Host_owner(session, HostScreen::k3270);
  ByteMemo<WCHAR> shownOf;
  const auto cellCharacter = [&](BYTE byte) -> WCHAR {
    // A null shows as a blank, and the two 3270 control codes for field mark and duplicate show as
    // a semicolon and an asterisk.
    switch (byte) {
      case 0:
        return blank;
      case kFieldMark3270:
        return Session_ibm_display_char(session, ';');
      case kDup3270:
        return Session_ibm_display_char(session, '*');
      default:
        return Ibm_cell_character(session, tables, byte);
    }
  };

  for (int row = 0; row < extent.rows; ++row) {
    const int rowStart = row * hostColumns;
    // With blanking at 170 and 80 columns, row 1 gives 90 and is held to 80, row 2 gives 10, and
    // row 3 gives -70 and is held to 0.
    const int shownEnd = std::clamp(blanking - rowStart, 0, extent.columns);
    const BYTE* rowChars = s->chars + rowStart;
    const BYTE* rowAttrs = s->attrs + rowStart;
    const std::initializer_list<RowBytes> hostBytes{{rowChars, static_cast<size_t>(shownEnd)},
                                                 {rowAttrs, static_cast<size_t>(shownEnd)}};
    const DisplayAttribute carriedIn = current;
    if (memo.Unchanged(row, view->RowHoldsHostCells(row, owner), hostBytes, current)) continue;
    RowWriter cells(view->HostRow(row, owner), extent.columns);
    WORD* chars = cells.NextChars();
    ScriptingChars* scripting = cells.NextScripting();
    DisplayAttribute* attributes = cells.NextAttributes();
    for (int column = 0; column < shownEnd; ++column) {
      // Tested on the attribute plane, not on the character, so no character value can be mistaken
      // for a field start.
      if (rowAttrs[column] & k3270PlaneFieldAttribute) {
        current = Map_3270(s, rowStart + column);
        chars[column] = blank;
        attributes[column] = fieldStart;
      } else {
        chars[column] = shownOf.Get(rowChars[column], cellCharacter);
        attributes[column] = current;
      }
      scripting[column] = {0, 0};
    }
    // Cells from the print marker on are filled with blanks in the attribute in force; attribute
    // bytes among them are not read.
    cells.Skip(shownEnd);
    while (!cells.Full()) cells.Put(blank, current);
    memo.Keep(row, hostBytes, carriedIn, current);
  }

  Sync_view_cursor(session);
  if (g_bNewScreen) {
    Finish_new_screen();
  } else if (Monitor_control_mode() || Input_is_inhibited(session)) {
    Show_lock_message();
  }
  view->ShowCursor();
  Start_screen_update_scripts(session);
}

// Writes the 5250 screen, where attributes and shift bytes lie in the same plane as the text. Runs
// of plain bytes go through Put_plain_5250; double-byte sections, shift bytes and blanked cells
// are handled one step at a time.
void Update_5250_display() {
  const int session = g_nActiveSession;
  CScreenView* view = g_pActiveView;
  Screen5250* screen = Get_5250_screen(session);
  if (!view || !screen) return;
  view->HideCursorForUpdate();
  const Extent extent = Writable_extent(*view, session);
  const int hostColumns = Get_5250_columns(screen);
  const int hostSize = Get_5250_screen_size(screen);
  const LocalCodeTables tables = Local_code_tables(session);
  CodePageState* page = Get_session_code_page_state(session);
  const WCHAR blank = Ibm_blank(session);
  const BYTE* plane = screen->plane;

  DisplayAttribute current = Map_5250(kNormal5250Attribute);
  if (Is_5250_attribute_byte(session, plane[0])) current = Map_5250(Display_to_host_5250(session, plane[0]));
  const DisplayAttribute attributeCell = Map_5250(kBlank5250Attribute);
  const int blanking = Blanking_position(session, plane, hostColumns);
  Bytes5250 bytes(session, tables, blank);
  struct Context {
    const CScreenView* view;
    int rows, columns, hostColumns, hostSize, blanking;
    WCHAR blank;
    DisplayAttribute attributeCell;
    LocalCodeTables tables;
    const CodePageState* page;
    const void* emulator;
    bool runs, doubleByteShown;
    DWORD codePages;
    bool operator==(const Context& other) const {
      return view == other.view && rows == other.rows && columns == other.columns &&
             hostColumns == other.hostColumns && hostSize == other.hostSize && blanking == other.blanking &&
             blank == other.blank && attributeCell == other.attributeCell && tables.toHost == other.tables.toHost &&
             tables.flags == other.tables.flags && page == other.page && emulator == other.emulator &&
             runs == other.runs && doubleByteShown == other.doubleByteShown && codePages == other.codePages;
    }
  };
  // Both values pass from row to row: a shift-out without a shift-in before the row ends leaves
  // the next row reading pairs.
  struct State {
    DisplayAttribute current;
    bool doubleByte;
    bool operator==(const State&) const = default;
  };
  static RowMemo<Context, State> memos[kMaxSessions];
  RowMemo<Context, State>& memo = Memo_of(memos, session);
  memo.Begin({view, extent.rows, extent.columns, hostColumns, hostSize, blanking, blank, attributeCell, tables, page,
              g_pActiveEmulator, g_bUpdateRuns, g_pSettings->DoubleByteEnabled != 0, Code_page_changes()},
             extent.rows, static_cast<size_t>(extent.columns));
  const int owner = Host_owner(session, HostScreen::k5250);

  bool doubleByte = false;
  for (int row = 0; row < extent.rows; ++row) {
    const int rowStart = row * hostColumns;
    // Held to the plane's size so that no byte past it is read; a row starting beyond it has a
    // size of 0 below and is filled with blanks.
    const int rowEnd = std::min(rowStart + extent.columns, hostSize);
    const std::initializer_list<RowBytes> hostBytes{{plane + rowStart, static_cast<size_t>(std::max(rowEnd - rowStart, 0))}};
    const State carriedIn{current, doubleByte};
    State carried = carriedIn;
    if (memo.Unchanged(row, view->RowHoldsHostCells(row, owner), hostBytes, carried)) {
      current = carried.current;
      doubleByte = carried.doubleByte;
      continue;
    }
    RowWriter cells(view->HostRow(row, owner), extent.columns);
    for (int at = rowStart; at < rowEnd && !cells.Full(); ++at) {
      // Inside a shift-out section a byte's value says nothing about its kind, so runs are used
      // only outside one and before the blanking position.
      if (g_bUpdateRuns && !doubleByte && at < blanking) {
        at = Put_plain_5250(cells, plane, at, std::min(rowEnd, blanking), bytes, current, blank, attributeCell);
        // Otherwise the position is on a shift byte or at the start of the blanked cells, and the
        // code below deals with that byte in this same pass.
        if (at >= rowEnd || cells.Full()) break;
      }
      const BYTE byte = plane[at];
      // Tested first, so blanked bytes change neither the attribute nor the shift state.
      if (at >= blanking) {
        cells.Put(blank, attributeCell);
      } else if (byte == kShiftOut || byte == kShiftIn) {
        doubleByte = byte == kShiftOut;
        cells.Put(blank, current);
      } else if (doubleByte && at + 1 >= rowEnd) {
        // The last byte of a row in a shift-out section has no partner
        // here: still data, never an attribute that recolours what follows.
        cells.Put(Raw_cell(byte), current);
      } else if (doubleByte) {
        // Bytes of a shift-out section are host double-byte data, never
        // attributes, whatever their value.
        const BYTE second = plane[++at];
        // Two zero bytes, a missing code page or a pair that converts to 0 gives no character, and
        // both bytes are then shown singly to keep the row's width.
        const WCHAR character =
            (byte || second) && page ? Server_pair_to_unicode(page, byte, second) : 0;
        if (character) {
          Put_pair(cells, page, character, current);
        } else {
          cells.Put(Raw_cell(byte), current);
          cells.Put(Raw_cell(second), current);
        }
      } else if (bytes.KindOf(byte) == Kind5250::kAttribute) {
        // The attribute's own cell keeps attributeCell, and the new attribute starts with the next
        // one. KindOf has just filled the entry that Attribute reads.
        current = bytes.Attribute(byte);
        cells.Put(blank, attributeCell);
      } else {
        cells.Put(bytes.Shown(byte), current);
      }
    }
    // Cells left over by one-cell double-byte characters.
    while (!cells.Full()) cells.Put(blank, current);
    memo.Keep(row, hostBytes, carriedIn, {current, doubleByte});
  }

  view->SetCursorPosition(screen->cursor_row, screen->cursor_column);
  view->ShowCursor();
  if (g_bNewScreen) {
    if (g_pSettings->MessageAckMode == 2 && Display_incoming_message(session, 1)) {
      if (SessionRecord* record = Get_session_record(session)) record->response_pending = 1;
    }
    Finish_new_screen();
  } else if (Monitor_control_mode()) {
    Show_lock_message();
  } else if (Input_is_inhibited(session)) {
    Display_incoming_message(session, 0);
  }
  Start_screen_update_scripts(session);
}

// Writes the VT/HP screen, whose cells each bring their own attribute and colour. Rows of single
// characters take a quick pass; double-byte text and enlarged rows go through the general loop,
// where source cells and view cells advance separately.
void Update_vthp_display() {
  const int session = g_nActiveSession;
  CScreenView* view = g_pActiveView;
  VthpScreenPlanes vt;
  if (!view || !Get_vthp_screen_planes(session, &vt)) return;
  view->HideCursorForUpdate();
  const Extent extent = Writable_extent(*view, session);
  const int rows = std::min(extent.rows, vt.rows);
  CodePageState* page = Get_session_code_page_state(session);
  const bool doubleByte = page && page->displayDoubleByte;
  const bool leadBytes = doubleByte && Server_lead_bytes_known(page);
  bool repaint = false;
  ByteMemo<WCHAR> singles;
  const auto single = [&](BYTE byte) { return singles.Get(byte, [&](BYTE b) { return Vthp_single(page, b); }); };
  // Attribute pairs come in runs: each run is mapped once.
  int mappedFrom = -1;  // the attribute byte and colour last mapped
  DisplayAttribute mapped = 0;
  struct Context {
    const CScreenView* view;
    int rows, columns, hostColumns;
    const CodePageState* page;
    const void* emulator;
    bool doubleByte, leadBytes, runs, doubleByteShown;
    DWORD codePages;
    bool operator==(const Context&) const = default;
  };
  struct NoState {
    bool operator==(const NoState&) const = default;
  };
  static RowMemo<Context, NoState> memos[kMaxSessions];
  RowMemo<Context, NoState>& memo = Memo_of(memos, session);
  // A row of 80 columns needs 402 bytes: per column two for the cell, two for combining marks and
  // one for the colour, plus two for the line size.
  memo.Begin({view, rows, extent.columns, vt.columns, page, g_pActiveEmulator, doubleByte, leadBytes, g_bUpdateRuns,
              g_pSettings->DoubleByteEnabled != 0, Code_page_changes()},
             rows, 5u * vt.columns + sizeof(int16_t));
  const int owner = Host_owner(session, HostScreen::kVthp);

  for (int row = 0; row < rows; ++row) {
    // Row starts come from a table, so they must not be worked out as row times columns. The start
    // counts cells: it is doubled for the two-byte planes and used as it is for colours.
    const int rowStart = vt.rowStart[row];
    const int16_t lineSize = vt.lineSizes[row];
    const size_t columns = static_cast<size_t>(vt.columns);
    const std::initializer_list<RowBytes> hostBytes{{vt.cells + rowStart * 2, 2 * columns},
                                                 {vt.colours + rowStart, columns},
                                                 {vt.combining + rowStart * 2, 2 * columns},
                                                 {&vt.lineSizes[row], sizeof(int16_t)}};
    NoState none;
    if (memo.Unchanged(row, view->RowHoldsHostCells(row, owner), hostBytes, none)) continue;
    RowWriter cells(view->HostRow(row, owner), extent.columns);
    DisplayAttribute last = 0;
    int source = 0;
    if (g_bUpdateRuns && !doubleByte && lineSize == 0) {
      // A row of single characters: one cell each, in one pass.
      const int count = std::min(vt.columns, cells.Left());
      WORD* chars = cells.NextChars();
      ScriptingChars* scripting = cells.NextScripting();
      DisplayAttribute* attributes = cells.NextAttributes();
      const BYTE* rowCells = vt.cells + rowStart * 2;
      const BYTE* rowColours = vt.colours + rowStart;
      const BYTE* rowCombining = vt.combining + rowStart * 2;
      for (int i = 0; i < count; ++i) {
        // Attribute 2 and colour 7 give 0x020007. The value is never negative, so the initial -1
        // makes the first cell map.
        const int from = rowCells[i * 2 + 1] << 16 | rowColours[i];
        if (from != mappedFrom) {
          mapped = g_pActiveEmulator ? g_pActiveEmulator->MapAttributeVT(rowCells[i * 2 + 1], rowColours[i]) : 0;
          mappedFrom = from;
        }
        chars[i] = single(rowCells[i * 2]);
        attributes[i] = mapped;
        const BYTE first = rowCombining[i * 2], second = rowCombining[i * 2 + 1];
        scripting[i] = first | second ? ScriptingChars{first ? single(first) : WCHAR{0}, second ? single(second) : WCHAR{0}}
                                      : ScriptingChars{0, 0};
      }
      cells.Skip(count);
      source = count;
      if (count > 0) last = mapped;
    }
    while (!cells.Full()) {
      // The host's row has ended; the filler takes the last cell's attribute, or 0 when the row
      // had no cells.
      if (source >= vt.columns) {
        cells.Put(u' ', last);
        continue;
      }
      const int cell = rowStart + source;
      const int from = vt.cells[cell * 2 + 1] << 16 | vt.colours[cell];
      if (from != mappedFrom) {
        mapped = g_pActiveEmulator ? g_pActiveEmulator->MapAttributeVT(vt.cells[cell * 2 + 1], vt.colours[cell]) : 0;
        mappedFrom = from;
      }
      const DisplayAttribute attribute = mapped;
      last = attribute;
      if (doubleByte && source + 1 < vt.columns) {
        // A pair uses up two source cells however many view cells it takes; 0 sends the first byte
        // on alone as a single character.
        if (const WCHAR pair = Vthp_pair_character(page, vt.cells, cell, leadBytes)) {
          Put_pair(cells, page, pair, attribute, &repaint);
          source += 2;
          continue;
        }
      }
      const BYTE first = vt.combining[cell * 2], second = vt.combining[cell * 2 + 1];
      const ScriptingChars marks{first ? single(first) : WCHAR{0}, second ? single(second) : WCHAR{0}};
      cells.Put(single(vt.cells[cell * 2]), attribute, marks);
      ++source;
      // In an enlarged row the cell after a character gives way to the marker if it holds a blank
      // or a control value: an A and a blank with line size 1 become the A and
      // kCellDoubleWidthSecond.
      if (!doubleByte && lineSize != 0 && source < vt.columns && vt.cells[(cell + 1) * 2] <= 32 &&
          !cells.Full()) {
        cells.Put(Line_marker(lineSize), attribute);
        ++source;
      }
    }
    memo.Keep(row, hostBytes, none, none);
  }

  if (g_bNewScreen) {
    Finish_new_screen();
  } else {
    Update_hp_message_lines(session);
  }
  Sync_view_cursor(session);
  if (vt.cursorVisible) {
    view->ShowCursor();
  } else {
    view->HideCursor();
  }
  if (Monitor_control_mode()) Show_lock_message();
  Start_screen_update_scripts(session);
  // A pair drawn in one cell shifts the cells after it, so one such row has the whole view
  // redrawn.
  if (repaint) view->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  Schedule_reformat_recheck();
}

// Brings messages, beeps and field ids into line with the active session's input state;
// Finish_new_screen ends with it when no message box is shown.
void Update_input_indicators() {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  if (!record) return;
  if (record->type == EMULATION_3270) {
    if (Input_is_inhibited(session)) Error_beep();
    Display_incoming_message(session, 0);
  } else if (Is_5250_emulation(record->type)) {
    // In test mode the incoming message is shown only while input is inhibited, and the display
    // delay is waited out before the field ids are refreshed.
    const bool testMode = Test_mode_running() != 0;
    if (Input_is_inhibited(session)) {
      Error_beep();
      Turn_scanner_off(0);
      Display_incoming_message(session, 0);
    } else if (!testMode) {
      Display_incoming_message(session, 0);
    }
    if (testMode) Wait_display_delay(session);
    Refresh_5250_field_ids(session);
  } else if (record->type == EMULATION_VTHP) {
    Update_hp_message_lines(session);
  }
}

// Copies columns first to last of one view row, ends the text with a null and returns its length
// without it. A missing view or a row or range that does not fit gives an empty string; a last
// column past the edge is cut back.
int Copy_screen_text(int row, int first, int last, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  CScreenView* view = g_pActiveView;
  if (!view || row < 0 || row >= view->GetRows() || first < 0 || first >= view->GetColumns() ||
      last < first)
    return 0;
  last = std::min<int>(last, view->GetColumns() - 1);
  int length = 0;
  auto put = [&](WCHAR character) {
    // One place stays free for the null: a size of 5 takes four characters.
    if (length + 1 >= size) return false;
    buffer[length++] = character;
    return true;
  };
  for (int column = first; column <= last; ++column) {
    const WCHAR character = view->CharAt(row, column);
    if (character == kCellWideSecond) continue;
    if (!put(character < 32 ? u' ' : character)) break;
    const ScriptingChars marks = view->ScriptingAt(row, column);
    // Combining marks follow their base character and count toward the size, so three columns with
    // one mark give four characters.
    if ((marks.first && !put(marks.first)) || (marks.second && !put(marks.second))) break;
  }
  buffer[length] = 0;
  return length;
}

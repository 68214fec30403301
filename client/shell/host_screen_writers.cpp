#include "client/shell/host_screen_writers.h"

#include <algorithm>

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
constexpr int kNoBlanking = 1 << 30;

// A screen holds few distinct bytes: each is converted once per update,
// not once per cell.
template <typename Value>
class ByteMemo {
 public:
  template <typename Make>
  Value Get(BYTE byte, Make&& make) {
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
  RowWriter(CScreenView& view, int row, int columns)
      : chars_(view.GetCharCell(row, 0)),
        scripting_(view.GetScriptingCharCell(row, 0)),
        attributes_(view.GetAttributeCell(row, 0)),
        columns_(columns) {}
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
  void Skip(int written) { at_ += written; }

 private:
  WORD* chars_;
  ScriptingChars* scripting_;
  DisplayAttribute* attributes_;
  int columns_;
  int at_ = 0;
};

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
  return g_pSettings->PrintMarkerRow * columns + g_pSettings->PrintMarkerColumn;
}

// A byte of a screen shown as it is (a marker value shows as a blank).
WCHAR Raw_cell(BYTE byte) { return byte < kFirstCellCharacter ? u' ' : byte; }

// A double-byte character in one or two cells: one when it is not wide
// and the double-byte display option is on. 0: no character.
void Put_pair(RowWriter& row, CodePageState* page, WCHAR character, DisplayAttribute attribute,
              bool* narrowPair = nullptr) {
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
  int governing = 0;
  const BYTE first = Find_3270_field_attribute(session, &governing);
  DisplayAttribute current =
      g_pActiveEmulator ? g_pActiveEmulator->MapAttribute3270(first, s->attrs[governing]) : 0;
  ByteMemo<WCHAR> shownOf;
  const auto cellCharacter = [&](BYTE byte) -> WCHAR {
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
    RowWriter cells(*view, row, extent.columns);
    const int rowStart = row * hostColumns;
    const int shownEnd = std::clamp(blanking - rowStart, 0, extent.columns);
    WORD* chars = cells.NextChars();
    ScriptingChars* scripting = cells.NextScripting();
    DisplayAttribute* attributes = cells.NextAttributes();
    const BYTE* rowChars = s->chars + rowStart;
    const BYTE* rowAttrs = s->attrs + rowStart;
    for (int column = 0; column < shownEnd; ++column) {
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
    cells.Skip(shownEnd);
    while (!cells.Full()) cells.Put(blank, current);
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

  bool doubleByte = false;
  for (int row = 0; row < extent.rows; ++row) {
    RowWriter cells(*view, row, extent.columns);
    const int rowStart = row * hostColumns;
    const int rowEnd = std::min(rowStart + extent.columns, hostSize);
    for (int at = rowStart; at < rowEnd && !cells.Full(); ++at) {
      if (g_bUpdateRuns && !doubleByte && at < blanking) {
        at = Put_plain_5250(cells, plane, at, std::min(rowEnd, blanking), bytes, current, blank, attributeCell);
        if (at >= rowEnd || cells.Full()) break;
      }
      const BYTE byte = plane[at];
      if (at >= blanking) {
        cells.Put(blank, attributeCell);
      } else if (byte == kShiftOut || byte == kShiftIn) {
        doubleByte = byte == kShiftOut;
        cells.Put(blank, current);
      } else if (doubleByte && at + 1 < rowEnd) {
        // Bytes of a shift-out section are host double-byte data, never
        // attributes, whatever their value.
        const BYTE second = plane[++at];
        const WCHAR character =
            (byte || second) && page ? Server_pair_to_unicode(page, byte, second) : 0;
        if (character) {
          Put_pair(cells, page, character, current);
        } else {
          cells.Put(Raw_cell(byte), current);
          cells.Put(Raw_cell(second), current);
        }
      } else if (bytes.KindOf(byte) == Kind5250::kAttribute) {
        current = bytes.Attribute(byte);
        cells.Put(blank, attributeCell);
      } else {
        cells.Put(bytes.Shown(byte), current);
      }
    }
    // Cells left over by one-cell double-byte characters.
    while (!cells.Full()) cells.Put(blank, current);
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

  for (int row = 0; row < rows; ++row) {
    RowWriter cells(*view, row, extent.columns);
    const int rowStart = vt.rowStart[row];
    const int16_t lineSize = vt.lineSizes[row];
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
      if (!doubleByte && lineSize != 0 && source < vt.columns && vt.cells[(cell + 1) * 2] <= 32 &&
          !cells.Full()) {
        cells.Put(Line_marker(lineSize), attribute);
        ++source;
      }
    }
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
  if (repaint) view->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  Schedule_reformat_recheck();
}

void Update_input_indicators() {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  if (!record) return;
  if (record->type == EMULATION_3270) {
    if (Input_is_inhibited(session)) Error_beep();
    Display_incoming_message(session, 0);
  } else if (Is_5250_emulation(record->type)) {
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
    if (length + 1 >= size) return false;
    buffer[length++] = character;
    return true;
  };
  for (int column = first; column <= last; ++column) {
    const WCHAR character = *view->GetCharCell(row, column);
    if (character == kCellWideSecond) continue;
    if (!put(character < 32 ? u' ' : character)) break;
    const ScriptingChars marks = *view->GetScriptingCharCell(row, column);
    if ((marks.first && !put(marks.first)) || (marks.second && !put(marks.second))) break;
  }
  buffer[length] = 0;
  return length;
}

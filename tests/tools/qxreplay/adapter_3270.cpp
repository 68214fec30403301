// Replays host data into the 3270 emulation.
//
// The dump: a header line, one line per screen row between bars (what a
// 3270 shows: attribute positions, nulls and non-display fields as blanks,
// DUP as "*" and field marks as ";"), then the input fields.
#include <cstdio>
#include <string>

#include "client/emulation/cell_characters.h"
#include "client/emulation/codepage.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/unicode_text.h"
#include "client/net/telnet_session.h"
#include "tests/tools/qxreplay/replay_adapter.h"

namespace qx::replay {

namespace {

constexpr int kTerminalType3278E = 13;  // IBM-3278-2-E
constexpr int kTerminalType3278 = 17;   // IBM-3278-2

void Append_utf8(std::string* out, WCHAR unit) {
  char bytes[8];
  int n = Utf16_to_utf8(bytes, sizeof bytes, &unit, 1);
  out->append(bytes, n > 0 ? static_cast<size_t>(n) : 0);
}

class Adapter3270 : public EmulationAdapter {
 public:
  const char* Name() const override { return "3270"; }

  bool Start(int session, const ReplayOptions& options, std::string* reason) override {
    TelnetSession* telnet = Get_telnet_session(session);
    if (!telnet) {
      *reason = "no such session";
      return false;
    }
    int type = options.terminalTypeIndex >= 0
                   ? options.terminalTypeIndex
                   : (options.tn3270e ? kTerminalType3278E : kTerminalType3278);
    telnet->terminal_type_index = type;
    telnet->tn3270e_mode = options.tn3270e ? 1 : 0;
    telnet->connect_state = 3;
    Session_select_code_page_pair(session, options.displayCodePage, options.serverCodePage, type);
    if (!Setup_3270_session(session)) {
      *reason = "the 3270 session could not be set up";
      return false;
    }
    return true;
  }

  void Feed(int session, const BYTE* data, int length, bool endOfRecord) override {
    Process_3270_data(session, data, length, endOfRecord ? 1 : 0, 0, 1);
  }

  std::string DumpScreen(int session) override {
    Session3270* s = Get_3270_session(session);
    if (!s) return "no 3270 session\n";
    int rows = 0;
    int columns = 0;
    Get_3270_screen_size(session, &rows, &columns);
    std::string out;
    char line[160];
    snprintf(line, sizeof line, "3270 screen %dx%d cursor %d,%d %s %s\n", rows, columns,
             s->cursor_address / columns, s->cursor_address % columns,
             (s->state_flags & k3270Bound) ? "bound" : "unbound",
             Is_3270_keyboard_locked(session) ? "locked" : "unlocked");
    out += line;
    bool hidden = false;
    // Characters the display page lacks sit in lent display bytes: shown,
    // as the client shows them, by their host character.
    const LocalCodeTables tables = Local_code_tables(session);
    for (int a = 0; a < rows * columns; ++a) {
      // A field hidden by an attribute before the buffer's first position.
      if (a == 0) {
        int at = 0;
        BYTE attribute = Find_3270_field_attribute(session, &at);
        hidden = at != 0 && (attribute & k3270AttrIntensityMask) == k3270AttrNonDisplay;
      }
      if (a % columns == 0) out += '|';
      BYTE c = s->chars[a];
      if (s->attrs[a] & k3270PlaneFieldAttribute) {
        hidden = (c & k3270AttrIntensityMask) == k3270AttrNonDisplay;
        out += ' ';
      } else if (hidden || c < 0x20) {
        out += c == 0x1C ? '*' : c == 0x1E ? ';' : ' ';
      } else {
        Append_utf8(&out, Ibm_cell_character(session, tables, c));
      }
      if (a % columns == columns - 1) out += "|\n";
    }
    for (int n = 0;; ++n) {
      int row = 0;
      int column = 0;
      int length = 0;
      WORD pair = 0;
      if (!Get_3270_field_info(session, n, &row, &column, &length, &pair)) break;
      snprintf(line, sizeof line, "field %d at %d,%d length %d attribute %02X plane %02X\n", n,
               row, column, length, pair & 0xFF, pair >> 8);
      out += line;
    }
    return out;
  }

  void Stop(int session) override {
    Shutdown_3270_session(session);
    Reset_telnet_sessions();
  }
};

}  // namespace

std::unique_ptr<EmulationAdapter> Make_3270_adapter() { return std::make_unique<Adapter3270>(); }

}  // namespace qx::replay

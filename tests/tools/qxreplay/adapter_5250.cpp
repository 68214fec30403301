// Replays host data into the 5250 emulation.
//
// The screen dump, one line each:
//   screen ROWSxCOLUMNS cursor ROW,COLUMN keyboard locked|unlocked
//   NN|TEXT|            one per row (NN 1-based); TEXT holds every column:
//                       attributes and empty positions as blanks, the rest
//                       as the session shows them (UTF-8)
//   field N row R col C length L ffw XXXX input|protected|device-id
//                       one per entry of the field table (1-based numbers;
//                       "protected" is a bypass field, "device-id" an
//                       Input Device ID field)
//   errors: the error line is in error state (only when it is)
// Rows, columns and field numbers are 1-based as the host counts them.
#include <cstdio>
#include <string>

#include "client/emulation/cell_characters.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/unicode_text.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "tests/tools/qxreplay/replay_adapter.h"

namespace qx::replay {

namespace {

// A model that can show 27 x 132 screens, as the recorded clients said
// they were (IBM-3477-FC).
constexpr int kDefaultTerminalType = 0;

void Append_utf8(std::string* out, WCHAR unit) {
  char bytes[8];
  WCHAR units[2] = {unit, 0};
  int length = Utf16_to_utf8(bytes, sizeof bytes, units, 1);
  if (length <= 0) {
    out->push_back('?');
    return;
  }
  out->append(bytes, static_cast<size_t>(length));
}

class Adapter5250 : public EmulationAdapter {
 public:
  const char* Name() const override { return "5250"; }

  bool Start(int session, const ReplayOptions& options, std::string* reason) override {
    if (Init_5250_dspt_layer(kMaxSessions) <= session ||
        Init_5250_data_stream_layer(kMaxSessions) <= session) {
      *reason = "the 5250 layers cannot be set up";
      return false;
    }
    int type = options.terminalTypeIndex >= 0 ? options.terminalTypeIndex : kDefaultTerminalType;
    if (TelnetSession* telnet = Get_telnet_session(session)) {
      telnet->terminal_type_index = type;
      telnet->connect_state = kConnectStateConnected;
    }
    Session_select_code_page_pair(session, options.displayCodePage, options.serverCodePage, type);
    if (!Setup_5250_session(session, EMULATION_5250)) {
      *reason = "the 5250 session cannot be started";
      return false;
    }
    if (SessionRecord* record = Get_session_record(session))
      record->connect_state = kConnectStateConnected;
    return true;
  }

  void Feed(int session, const BYTE* data, int length, bool endOfRecord) override {
    Handle_dspt_parcel(session, data, length);
  }

  std::string DumpScreen(int session) override { return Dump(session); }

  void Stop(int session) override {
    Free_5250_screens();
    Shutdown_5250_data_stream_layer();
    Shutdown_5250_dspt_layer();
  }

  static std::string Dump(int session) {
    const Screen5250* screen = Get_5250_screen(session);
    if (!screen) return "no 5250 screen\n";
    const int rows = Get_5250_rows(screen);
    const int columns = Get_5250_columns(screen);
    char line[160];
    snprintf(line, sizeof line, "screen %dx%d cursor %d,%d keyboard %s\n", rows, columns,
             screen->cursor_row + 1, screen->cursor_column + 1,
             screen->keyboard_state == kKeyboardLocked ? "locked" : "unlocked");
    std::string out = line;
    const LocalCodeTables tables = Local_code_tables(session);
    for (int row = 0; row < rows; ++row) {
      snprintf(line, sizeof line, "%02d|", row + 1);
      out += line;
      for (int column = 0; column < columns; ++column) {
        BYTE byte = screen->plane[row * columns + column];
        if (byte == 0 || byte == 0x0E || byte == 0x0F || Is_5250_attribute_byte(session, byte)) {
          out.push_back(' ');
        } else {
          Append_utf8(&out, Ibm_cell_character(session, tables, byte));
        }
      }
      out += "|\n";
    }
    for (int i = 0; i < screen->field_count; ++i) {
      const Field5250& field = screen->fields[i];
      const char* kind = (field.id_flags & 1)          ? "device-id"
                         : (field.ffw & kFfwBypass) ? "protected"
                                                       : "input";
      snprintf(line, sizeof line, "field %d row %d col %d length %d ffw %04X %s\n", i + 1,
               field.row + 1, field.column + 1, field.length, field.ffw, kind);
      out += line;
    }
    if (screen->error_state) out += "errors: the error line is in error state\n";
    return out;
  }
};

}  // namespace

std::unique_ptr<EmulationAdapter> Make_5250_adapter() { return std::make_unique<Adapter5250>(); }

}  // namespace qx::replay

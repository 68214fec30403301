// A 5250 session 0 with screens of input fields made by the host, and what
// the tests of keys and scans read of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "client/emulation/keys5250.h"
#include "client/shell/message_lines.h"
#include "tests/client/emulation/ds5250_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {

constexpr WORD kFfw = 0x4000;

struct FieldSpec {
  int row;     // first data position, 1-based
  int column;
  WORD ffw;
  WORD length;
  std::string text;
};

class Form5250Test : public Ds5250Test {
 protected:
  // A cleared screen with the fields, the keyboard unlocked and the cursor
  // on the first input field; nothing sent yet.
  void Form(const std::vector<FieldSpec>& fields, const Bytes& more = {}) {
    Bytes orders;
    for (const FieldSpec& field : fields) {
      orders = Cat({orders, Sba(field.row, field.column - 1), Sof(field.ffw, 0x20, field.length),
                    E(field.text)});
    }
    // The cursor goes to the first field (a screen's only field is not
    // entered without an Insert Cursor).
    if (!fields.empty()) {
      const BYTE row = static_cast<BYTE>(fields[0].row);
      const BYTE column = static_cast<BYTE>(fields[0].column);
      orders = Cat({orders, {0x13, row, column}});
    }
    Host(Cat({{0x04, 0x40}, Wtd(0, 0x08, Cat({orders, more}))}));
    sent_.clear();
    Reset_beep_counts();
    Reset_message_lines();
  }

  void Key(WORD key) { Process_5250_aid_key(0, key, 1); }
  void Type(const std::string& text) {
    for (unsigned char c : text) Key(c);
  }

  // The field's data positions as text ('.' for empty positions).
  std::string Field(int index) {
    const Field5250& field = S()->fields[index];
    return Text(field.row + 1, field.column + 1, field.length);
  }

  std::pair<int, int> Cursor() { return {S()->cursor_row + 1, S()->cursor_column + 1}; }

  // The message of the last user error (its code), or -1.
  int LastUserError() {
    int message = Last_message_number();
    if (message < 50) return -1;
    return message <= 74 ? message - 50 : message - 49;
  }
};

}  // namespace qx::test

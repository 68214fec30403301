/*
 * Turns text between two markers on a host screen into bytes for the COM data port.
 * Com_command_on_screen tests for the opening marker; Com_send_screen_command then collects the
 * cells behind it, decodes them in place as hexadecimal or backslash escapes and hands the result
 * to Com_send. Collecting does not compare the opening marker again, so the test has to come
 * first. The marker, its position and the decoding mode come from g_ComDataConfig.
 */
#include "client/net/com_commands.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "client/config/terminal_config.h"
#include "client/net/com_data.h"
#include "client/net/net_services.h"
#include "client/runtime/helpers.h"
#include "client/runtime/session.h"

namespace {

constexpr DWORD kNoMemoryWaitMs = 1000;

// The bound, one less than the array, keeps the scan inside it even when no NUL ends the marker.
int Marker_length() {
  return static_cast<int>(strnlen(g_ComDataConfig.ComCommandMarker, sizeof g_ComDataConfig.ComCommandMarker - 1));
}

bool Is_hex(BYTE character) { return isxdigit(character) != 0; }

// Whether the plane position holds an attribute, which carries no text.
bool Attribute_position(int session, DWORD type, const BYTE* plane, int position) {
  // 3270 attributes are found by position, 5250 ones by the byte itself; other types have none.
  if (type == EMULATION_3270) {
    return Net_services().emulation.is_3270_attribute_position(session, position);
  }
  return Is_5250_emulation(type) && Net_services().emulation.is_5250_attribute_byte(session, plane[position]);
}

}  // namespace

int Com_command_on_screen(int session, const BYTE* plane) {
  if (!g_ComData.portOpen || !plane) return 0;
  const int length = Marker_length();
  const int columns = Net_services().shell.get_screen_columns(session);
  const int size = Net_services().shell.get_screen_rows(session) * columns;
  const int at = g_ComDataConfig.ComCommandRow * columns + g_ComDataConfig.ComCommandColumn;
  // An empty marker never matches, and one that would run past the last cell is refused before
  // memcmp reads it: on 24 by 80, row 23, column 76 and six characters give 1916 + 6 > 1920.
  if (length == 0 || g_ComDataConfig.ComCommandColumn >= columns || at + length > size) return 0;
  return memcmp(plane + at, g_ComDataConfig.ComCommandMarker, static_cast<size_t>(length)) == 0 ? 1 : 0;
}

int Collect_screen_command(int session, const BYTE* plane, BYTE* text, int size) {
  int length = 0;
  const SessionRecord* record = Get_session_record(session);
  if (!plane || !record || !text) return 0;
  const char* marker = g_ComDataConfig.ComCommandMarker;
  const int markerLength = Marker_length();
  const int columns = Net_services().shell.get_screen_columns(session);
  const int cells = Net_services().shell.get_screen_rows(session) * columns;
  if (columns <= 0) return 0;
  const int start =
      g_ComDataConfig.ComCommandRow * columns + g_ComDataConfig.ComCommandColumn + markerLength + 1;
  // The column counter follows the screen's own width (also on 132 columns).
  int column = start % columns;
  bool rowHasText = false;
  int matched = 0;
  for (int position = start; position < cells && length < size; ++position) {
    if (++column >= columns) {
      column = 0;
      rowHasText = false;
    }
    if (Attribute_position(session, record->type, plane, position)) continue;
    BYTE character = plane[position];
    if (character == 0) {
      // NULs ahead of text are dropped; later ones become spaces, which keeps words apart.
      if (!rowHasText) continue;
      character = ' ';
    } else {
      rowHasText = true;
    }
    text[length++] = character;
    // A mismatch may itself begin the marker: in OOUTCOM the second O sets the count back to 1 and
    // the match still completes.
    matched = character == static_cast<BYTE>(marker[matched]) ? matched + 1
              : character == static_cast<BYTE>(marker[0]) ? 1
                                                           : 0;
    if (markerLength > 0 && matched == markerLength) {
      // The closing marker and the character before it are not sent.
      const int cut = markerLength + 1;
      // With OUTCOM as marker, "ABC OUTCOM" is 10 - 7 = 3 characters, ABC; a marker found at once
      // gives 6 - 7, held at 0.
      length = length > cut ? length - cut : 0;
      break;
    }
  }
  return length;
}

// Both digits are read before their byte is written, and out never passes i, so no unread text is
// overwritten: 414 becomes 41h and 40h.
int Decode_hex_command(BYTE* text, int length) {
  int out = 0;
  for (int i = 0; i < length; i += 2) {
    const int low = i + 1 < length ? Hex_digit_value(text[i + 1]) : 0;
    text[out++] = static_cast<BYTE>(Hex_digit_value(text[i]) << 4 | low);
  }
  return out;
}

int Decode_escaped_command(BYTE* text, int length) {
  int out = 0;
  for (int i = 0; i < length;) {
    const BYTE character = text[i++];
    if (character != '\\') {
      text[out++] = character;
      continue;
    }
    if (i >= length) break;
    const BYTE next = text[i++];
    if (isalpha(next)) {
      // Either case gives the control code: \m and \M are both 109 - 96 = 13, a carriage return.
      text[out++] = static_cast<BYTE>(tolower(next) - 96);
    } else if (next == '@') {
      text[out++] = 0;
    } else if (next == '&') {
      text[out++] = 27;
    } else if (next == '#') {
      if (i + 1 < length && Is_hex(text[i]) && Is_hex(text[i + 1])) {
        text[out++] = static_cast<BYTE>(Hex_digit_value(text[i]) << 4 | Hex_digit_value(text[i + 1]));
        i += 2;
      } else if (i < length && !Is_hex(text[i])) {
        text[out++] = text[i++];
      } else if (i + 1 < length) {
        // One digit, then a character that ends the code: the digit goes.
        text[out++] = text[i + 1];
        i += 2;
      } else {
        i = length;  // the text ends inside the code
      }
    } else {
      text[out++] = next;
    }
  }
  return out;
}

int Com_send_screen_command(int session, const BYTE* plane) {
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kCollectSize]);
  if (!buffer) {
    Net_services().shell.write_line_to_screen("Insufficient memory");
    Net_services().shell.write_line_to_screen("to allocate buffer");
    Net_services().shell.write_line_to_screen("   for com data");
    Sleep(kNoMemoryWaitMs);
    return 0;
  }
  int length = Collect_screen_command(session, plane, buffer.get(), kCollectSize);
  length = g_ComDataConfig.ComHexMode ? Decode_hex_command(buffer.get(), length)
                                      : Decode_escaped_command(buffer.get(), length);
  // Com_send reports a failed write on the screen; the 1 returned here only tells that the buffer
  // was allocated.
  Com_send(buffer.get(), length);
  return 1;
}

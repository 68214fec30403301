/*
 * Converts characters into the bytes a session's key path takes and turns a substitute into a
 * refusal. Text in the screen's page is first read as UTF-16, then joins the same per-character
 * conversion as other text, which picks its route by terminal type. Both text conversions append
 * to the caller's string and cut it back to its old length on failure. The conversion to the
 * screen's page stands apart and checks itself by reading its result back.
 */
#include "client/emulation/typed_text.h"

#include <cstring>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/session3270.h"
#include "client/emulation/unicode_text.h"
#include "client/net/telnet_session.h"
#include "client/runtime/beeps.h"
#include "client/runtime/session.h"
#include "shared/log/logging.h"

namespace {

constexpr int kFirstVtHpTerminalType = 18;
// The least room a caller must give; local buffers add one because the converters keep the last
// element for a terminator.
constexpr int kConvertedBytesMax = 10;

bool Is_high_surrogate_unit(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool Is_low_surrogate_unit(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool Is_control(WCHAR unit) { return unit < 0x20 || unit == 0x7F; }

char32_t Code_point(const WCHAR* units, int count) {
  // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a single unit is its own
  // code, even half a pair.
  return count == 2 ? 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00) : units[0];
}

// The screen's byte that the IBM key path turns into the host's byte.
BYTE Host_byte_as_local(int session, DWORD type, BYTE host) {
  if (host == 0x3F) return 0;  // the page's substitute
  BYTE local = 0;
  if (type == EMULATION_3270) {
    if (const Session3270* record = Get_3270_session(session)) local = record->e2a[host];
  } else if (const DataStream5250* stream = Get_5250_data_stream(session)) {
    local = stream->e2a[host];
  }
  return local;
}

// The screen's bytes, none for a substitute.
int As_display(CodePageState* pages, BYTE* out, int capacity, const WCHAR* units, int count) {
  const int written = Unicode_to_display(pages, out, capacity, units, count);
  const bool question = count == 1 && units[0] == u'?';
  // A lone "?" counts as text only when "?" was asked for; otherwise it means the page lacks the
  // character.
  return written == 1 && out[0] == '?' && !question ? 0 : written;
}

}  // namespace

int Session_character_as_keys(int session, const WCHAR* units, int count, BYTE* out, int capacity) {
  if (!units || count < 1 || count > 2 || !out || capacity < kConvertedBytesMax) return 0;
  const SessionRecord* record = Get_session_record(session);
  const DWORD type = record ? record->type : EMULATION_NONE;
  const TelnetSession* telnet = Get_telnet_session(session);
  // The session's own pair: the host's bytes are those its data comes in.
  CodePageState* pages = Get_session_code_page_state(session);
  if (!telnet || type == EMULATION_WEB) return As_display(pages, out, capacity, units, count);
  if (telnet->terminal_type_index >= kFirstVtHpTerminalType)
    return Typed_character_to_server(pages, out, capacity, units, count, 0);
  BYTE host[kConvertedBytesMax + 1] = {};
  // The final 1 asks for EBCDIC from the base tables when the session has no server converter or
  // both pages are the same; the VT/HP call above passes 0 and gets the display page's bytes
  // there.
  const int produced = Typed_character_to_server(pages, host, sizeof host, units, count, 1);
  if (produced > 1) return As_display(pages, out, capacity, units, count);  // double-byte
  if (produced != 1) return 0;
  const BYTE local = Host_byte_as_local(session, type, host[0]);
  // 0 means no screen byte stands for the host's byte, so it cannot be sent as a key.
  if (!local || (local == '?' && !(count == 1 && units[0] == u'?'))) return 0;
  out[0] = local;
  return 1;
}

bool Session_text_as_keys(int session, const WCHAR* text, int units, std::string* keys, char32_t* refused) {
  if (!keys) return false;
  const size_t start = keys->size();
  for (int i = 0; text && i < units;) {
    const WCHAR unit = text[i];
    if (Is_control(unit)) {
      keys->push_back(static_cast<char>(unit));
      ++i;
      continue;
    }
    // An unpaired surrogate goes alone as one unit, and the conversion to the host's page then
    // refuses it.
    const int count = Is_high_surrogate_unit(unit) && i + 1 < units && Is_low_surrogate_unit(text[i + 1]) ? 2 : 1;
    BYTE bytes[kConvertedBytesMax + 1];
    const int written = Session_character_as_keys(session, text + i, count, bytes, sizeof bytes);
    if (written <= 0) {
      // Removes the characters already converted in this call but keeps what the caller had in the
      // string before.
      keys->resize(start);
      if (refused) *refused = Code_point(text + i, count);
      return false;
    }
    keys->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(written));
    i += count;
  }
  return true;
}

bool Session_display_text_as_keys(int session, const BYTE* text, int length, std::string* keys,
                                  char32_t* refused) {
  if (!keys) return false;
  const size_t start = keys->size();
  std::vector<WCHAR> wide;
  // The screen's conversion ends at a 0 byte: each run between them goes
  // alone, and the 0 is a key.
  for (int from = 0; text && from < length;) {
    // For the bytes A B 0 C, the first pass converts A B, adds the 0 and resumes at index 3; the
    // second converts C and ends.
    const BYTE* zero = static_cast<const BYTE*>(memchr(text + from, 0, static_cast<size_t>(length - from)));
    const int end = zero ? static_cast<int>(zero - text) : length;
    if (end > from) {
      wide.resize(static_cast<size_t>(end - from) + 1);
      const int units =
          Session_display_to_unicode(session, wide.data(), static_cast<int>(wide.size()), text + from, end - from);
      if (units <= 0) {
        // Bytes the screen's page does not read as text are no text.
        keys->resize(start);
        // Here the refused value is the run's first raw byte, not a Unicode code point.
        if (refused) *refused = text[from];
        return false;
      }
      if (!Session_text_as_keys(session, wide.data(), units, keys, refused)) {
        // The inner call undid only its own run; this also drops earlier runs and their 0 bytes.
        keys->resize(start);
        return false;
      }
    }
    if (zero) keys->push_back('\0');
    from = end + 1;
  }
  return true;
}

int Session_text_as_display(int session, const WCHAR* text, int units, BYTE* out, int capacity, char32_t* refused) {
  if (!text || units <= 0) return 0;
  // An output too small for the text is cut, so it reads back short and is refused like a missing
  // character.
  const int length = Session_unicode_to_display(session, out, capacity, text, units);
  std::vector<WCHAR> back(static_cast<size_t>(units) + 1);
  const int read = length > 0 ? Session_display_to_unicode(session, back.data(), units + 1, out, length) : 0;
  int same = 0;
  while (same < units && same < read && back[static_cast<size_t>(same)] == text[same]) ++same;
  // The read-back holds at most `units` units, so past this line `same` is below `units` and
  // indexes a real character.
  if (same == units && read == units) return length;
  if (refused) {
    const bool pair = same + 1 < units && Is_high_surrogate_unit(text[same]) && Is_low_surrogate_unit(text[same + 1]);
    *refused = Code_point(text + same, pair ? 2 : 1);
  }
  return -1;
}

void Refuse_character_for_host(int session, char32_t character) {
  if (Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Typed U+%04X refused: not in session %d's host code page",
             static_cast<unsigned>(character), session);
  Error_beep();
  // The lines stand side by side where the message box is one row wide.
  Emulation_services().display_kov_message("Not sent: host code ", "page lacks it", nullptr, nullptr, 2);
}

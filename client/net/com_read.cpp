// Cutting messages out of the COM data buffer and delivering them.
#include "client/net/com_read.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/net/com_data.h"
#include "client/net/monitor_messages.h"
#include "client/net/net_services.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

BYTE g_bTypingComData = 0;

namespace {

constexpr WORD kComDataPendingKey = 13;
constexpr DWORD kMonitorComData = 82;
constexpr int kScanCopyLimit = 120;
constexpr int kComDataSymbology = 247;
constexpr DWORD kOutOfMemoryWaitMs = 5000;

void Log_serial(const char* format, int value = 0) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SERIAL, format, value);
}

// Asks for another Com_read_data pass through the key queue, so one call delivers at most one
// message.
void Queue_pending_key() { Queue_key(kComDataPendingKey, kKeyKindComData, 0); }

void Empty_buffer() {
  g_ComData.count = 0;
  g_ComData.offset = 0;
}

// Drops the first `bytes` bytes of the buffer.
void Drop_front(int bytes) {
  ComDataState& s = g_ComData;
  // The count runs from the start of the buffer, not from s.offset.
  if (bytes <= 0) return;
  if (bytes >= s.count) {
    Empty_buffer();
    return;
  }
  // The ranges may overlap, hence memmove. Dropping 4 of 10 bytes moves bytes 4 to 9 down to 0 to
  // 5 and leaves a count of 6.
  memmove(s.buffer, s.buffer + bytes, static_cast<size_t>(s.count - bytes));
  s.count = static_cast<WORD>(s.count - bytes);
  s.offset = 0;
}

// Gives the index from the start of the buffer, or -1 when the character is not held.
int Find(BYTE character, int from) {
  for (int i = from; i < g_ComData.count; ++i)
    if (g_ComData.buffer[i] == character) return i;
  return -1;
}

// Destination 2 types into a chosen field; until one is set, the readers leave the data in the
// buffer.
bool Field_missing() { return g_ComDataConfig.ComDestination == 2 && !g_ComData.fieldSet; }

// The message as delivered: ANDed with the mask and, in hex mode, as
// upper-case hexadecimal text. False when the hex text has no memory.
bool Prepare(const BYTE* bytes, int length, std::vector<BYTE>* message) {
  // The mask is applied before the hex conversion, so the text shows the masked values.
  const BYTE mask = g_ComDataConfig.ComAndMask;
  std::vector<BYTE> masked(bytes, bytes + length);
  if (mask != 0xFF)
    for (BYTE& byte : masked) byte &= mask;
  if (!g_ComDataConfig.ComHexMode) {
    message->swap(masked);
    return true;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  // Two digits per byte plus one spare byte that is not copied into the message. The nothrow form
  // turns a failed allocation into a false result, which the callers answer with Data_lost.
  std::unique_ptr<BYTE[]> text(new (std::nothrow) BYTE[static_cast<size_t>(length) * 2 + 1]);
  if (!text) return false;
  for (int i = 0; i < length; ++i) {
    // Byte 0x4F becomes the characters '4' and 'F'.
    text[2 * i] = static_cast<BYTE>(kDigits[masked[i] >> 4]);
    text[2 * i + 1] = static_cast<BYTE>(kDigits[masked[i] & 0x0F]);
  }
  message->assign(text.get(), text.get() + 2 * length);
  return true;
}

// Blocks the calling thread for five seconds after writing the notice, then drops the whole
// buffer, including bytes that followed the failed message.
void Data_lost() {
  Net_services().shell.reset_screen_window();
  Net_services().shell.write_line_to_screen("Out of memory");
  Net_services().shell.write_line_to_screen("Com Data Lost");
  Sleep(kOutOfMemoryWaitMs);
  Empty_buffer();
}

// Hands the message to the monitor and the session.
void Deliver(const std::vector<BYTE>& message) {
  // A start character directly followed by the end character gives an empty message: neither
  // monitor nor session sees it, and the configured key is not sent either.
  if (message.empty()) return;
  const ComDataConfig& c = g_ComDataConfig;
  std::vector<BYTE> report(8 + message.size());
  // The report opens with destination and key code, each as four bytes, lowest first: destination
  // 2 with key 13 gives 02 00 00 00 0D 00 00 00. A negative key code is widened with its sign, so
  // -1 becomes FF FF FF FF.
  const DWORD values[2] = {c.ComDestination, static_cast<DWORD>(static_cast<int32_t>(c.ComKeyCode))};
  for (int v = 0; v < 2; ++v)
    for (int b = 0; b < 4; ++b) report[static_cast<size_t>(4 * v + b)] = static_cast<BYTE>(values[v] >> (8 * b));
  memcpy(report.data() + 8, message.data(), message.size());
  Monitor_send_message(kMonitorComData, static_cast<DWORD>(g_nActiveSession), report.data(),
                       static_cast<DWORD>(report.size()));
  Log_serial("COM Data Ready, %d bytes", static_cast<int>(message.size()));
  Com_deliver(c.ComDestination, c.ComKeyCode, message.data(), static_cast<int>(message.size()));
}

// Framing 1 and 2: the next message, when a complete one is held.
void Read_framed() {
  // Take S as start and E as end character, with "xxSABEC" held in framing 1. Two bytes are
  // dropped, leaving "SABEC"; the end is found at index 3, "AB" is delivered, and "C" stays with a
  // pending key queued for it.
  ComDataState& s = g_ComData;
  const ComDataConfig& c = g_ComDataConfig;
  int from = s.offset;
  if (c.ComFraming == 1) {
    const int start = Find(c.ComStartChar, s.offset);
    if (start < 0) {
      Log_serial("Discarding %d COM chars, start char not found", s.count - s.offset);
      Empty_buffer();
      return;
    }
    Log_serial("Found COM start char");
    if (start > 0) {
      Log_serial("Discarding %d COM chars before start char", start);
      Drop_front(start);
    }
    // The start character is now at index 0, so the search for the end begins behind it.
    from = 1;
  }
  int end = -1;
  for (int i = from; i < s.count; ++i) {
    const BYTE byte = s.buffer[i];
    // The end is tested before the start, so when both are the same character the second one
    // closes the message.
    if (byte == c.ComEndChar) {
      end = i;
      break;
    }
    if (c.ComFraming == 1 && byte == c.ComStartChar) {
      // Another start: the message begins again there.
      Log_serial("Discarding %d COM chars, found another start char", i);
      Drop_front(i);
      // The new start character now sits at index 0, and the loop's increment resumes the search
      // at 1.
      i = 0;
    }
  }
  // An incomplete message stays in the buffer until more bytes arrive.
  if (end < 0) return;
  Log_serial("Found COM end char");
  // A complete message also stays whole until a field is set, because nothing has been removed
  // yet.
  if (Field_missing()) return;
  const int first = c.ComFraming == 1 ? 1 : s.offset;
  std::vector<BYTE> message;
  if (!Prepare(s.buffer + first, end - first, &message)) {
    Data_lost();
    return;
  }
  // The buffer is settled before the message goes out: delivering may run
  // idle passes that read the port again.
  const int rest = s.count - end - 1;
  // Removes the end character too. The rest is computed before this call, which changes s.count.
  Drop_front(end + 1);
  Deliver(message);
  if (rest > 0) Queue_pending_key();
}

void Read_unframed() {
  ComDataState& s = g_ComData;
  const ComDataConfig& c = g_ComDataConfig;
  if (Field_missing()) return;
  if (c.ComTimedDelivery) {
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms. The signed 64-bit type lets a difference of 0 become -1 rather than a huge value.
    // With a gap of 100, a difference of 101 still waits and 102 delivers.
    const int64_t silence = static_cast<int64_t>(static_cast<DWORD>(GetTickCount() - s.lastReceive)) - 1;
    if (silence <= c.ComGapMs) {
      // Requeued so that the silence is measured again even if no further byte arrives.
      Queue_pending_key();
      return;
    }
  }
  std::vector<BYTE> message;
  if (!Prepare(s.buffer + s.offset, s.count - s.offset, &message)) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_SERIAL, "Out of memory, COM data lost");
    Data_lost();
    return;
  }
  Empty_buffer();
  Deliver(message);
  // The buffer was emptied above, so anything held now came in during delivery and needs a pass of
  // its own.
  if (c.ComTimedDelivery && s.count > s.offset) Queue_pending_key();
}

// Destination 2 of a 5250 session: the field's data typed from its start,
// then Field Exit when the data is shorter.
void Type_into_5250_field(int session, const BYTE* data, int length) {
  const NetServices::Emulation& emulation = Net_services().emulation;
  Screen5250* screen = emulation.get_5250_screen(session);
  int row = 0;
  int column = 0;
  int fieldLength = 0;
  if (!screen || !emulation.get_5250_field(screen, Com_data_field(), &row, &column, &fieldLength)) return;
  emulation.set_5250_cursor(screen, row, column);
  // With a field of 10, 6 characters are typed and followed by Field Exit; 12 are cut to 10
  // without one, and exactly 10 get none either.
  const int typed = length < fieldLength ? length : fieldLength;
  for (int i = 0; i < typed; ++i) emulation.enter_5250_character(screen, data[i]);
  if (length < fieldLength) emulation.process_5250_field_exit(screen);
}

bool Keyboard_locked(int session, DWORD type) {
  return type == EMULATION_3270 ? Net_services().emulation.is_3270_keyboard_locked(session) != 0
                                : Net_services().shell.input_is_inhibited(session) != 0;
}

}  // namespace

void Com_read_data(WORD) {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  // For a 5250 session the data waits in the buffer while input is inhibited. A locked 3270
  // keyboard is checked later, in Com_deliver, when the message has already left the buffer.
  if (record && Is_5250_emulation(record->type) && Net_services().shell.input_is_inhibited(session)) return;
  if (g_ComData.count <= g_ComData.offset) return;
  if (g_ComDataConfig.ComFraming == 1 || g_ComDataConfig.ComFraming == 2) {
    Read_framed();
  } else {
    Read_unframed();
  }
}

void Com_deliver(DWORD destination, int16_t key, const BYTE* data, int length) {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  if (!record || !data || length <= 0) return;
  const DWORD type = record->type;
  switch (destination) {
    case 0:
      g_bTypingComData = 1;
      if (type == EMULATION_3270 || Is_5250_emulation(type)) {
        // The lock is tested before each character, since one that was sent may lock the keyboard;
        // the remaining characters are then not sent.
        for (int i = 0; i < length && !Keyboard_locked(session, type); ++i) {
          Net_services().shell.send_host_key(session, data[i]);
        }
      } else if (type == EMULATION_VTHP) {
        Net_services().emulation.vt_send_to_host(session, data, length);
      }
      // The key follows the data for destination 0 alone, whatever the session type and even when
      // the loop above stopped early.
      if (key != 0) Net_services().shell.process_session_key(session, static_cast<WORD>(key));
      g_bTypingComData = 0;
      g_bDisplayUpdateRequested = 1;
      break;
    case 1: {
      std::vector<char> scan(data, data + length);
      // The terminator is not counted in the length passed on: 119 bytes make a 120-byte copy with
      // length 119. From 120 bytes on there is none, so the length alone marks the end.
      if (length < kScanCopyLimit) scan.push_back('\0');
      Net_services().display.handle_scan_data(scan.data(), length, kComDataSymbology);
      break;
    }
    case 2:
      if (Is_5250_emulation(type)) {
        Type_into_5250_field(session, data, length);
      } else if (type == EMULATION_3270) {
        for (int i = 0; i < length; ++i) Net_services().emulation.enter_3270_character(session, data[i]);
      }
      g_bDisplayUpdateRequested = 1;
      break;
    default:
      break;
  }
}

// The COM data port's life and the receive buffer.
#include "client/net/com_data.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/com_port.h"
#include "client/net/device_io.h"
#include "client/net/net_services.h"
#include "client/runtime/beeps.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"

// The values go by position: the 1 is enabled, the -1 fieldIndex. Reset_com_data repeats the list,
// so a change to the field order concerns both.
ComDataState g_ComData = {{}, 0, 0, 0, {}, 0, 1, -1, 0};

namespace {

constexpr WORD kComDataPendingKey = 13;
constexpr DWORD kSetupFailureWaitMs = 2000;
constexpr DWORD kOpenFailureWaitMs = 3000;

void Log_serial(DWORD level, const char* format, int value) {
  if (Log_enabled(level)) Log_line(level, LOGMOD_SERIAL, format, value);
}

// Whether the unconsumed bytes hold a complete message of the framing.
bool Holds_message() {
  const ComDataConfig& c = g_ComDataConfig;
  bool started = c.ComFraming != 1;
  for (int i = g_ComData.offset; i < g_ComData.count; ++i) {
    const BYTE byte = g_ComData.buffer[i];
    // The end is tested before the start, so when both are the same character one byte cannot open
    // and close a message. Only framing 1 needs a start character first.
    if (started && byte == c.ComEndChar) return true;
    if (byte == c.ComStartChar) started = true;
  }
  return false;
}

}  // namespace

int Com_data_start(int) {
  g_ComData.portOpen = 0;
  if (!g_ComData.enabled) return 0;
  if (!Com_setup_port()) {
    // Later starts now return 0 at once, until enabled is set again. With the wait in
    // Com_setup_port, a failed open blocks for 3000 + 2000 ms.
    g_ComData.enabled = 0;
    Net_services().shell.write_line_to_screen("ERROR:  Unable");
    Net_services().shell.write_line_to_screen("to set up the");
    Net_services().shell.write_line_to_screen("serial port!!!");
    Sleep(kSetupFailureWaitMs);
    return 0;
  }
  g_ComData.portOpen = 1;
  g_ComData.count = 0;
  g_ComData.offset = 0;
  return 1;
}

// Buffered bytes stay after closing; the next successful start drops them.
int Com_data_stop() {
  if (g_ComData.portOpen) Com_port_close();
  g_ComData.portOpen = 0;
  return 1;
}

int Com_setup_port() {
  Com_baud_rate(&g_ComPortSettings, &g_ComDataConfig);
  g_ComPortSettings.portIndex = Com_port_index(g_ComDataConfig.ComPort);
  if (Com_port_open()) return 1;
  char line[40];
  qx_snprintf(line, sizeof line, "SerialOpen ERR %d", static_cast<int>(GetLastError()));
  Net_services().shell.write_line_to_screen(line);
  Sleep(kOpenFailureWaitMs);
  return 0;
}

int Com_poll_input() {
  if (!g_ComData.portOpen) return 0;
  Com_fill_buffer();
  const int waiting = g_ComData.count - g_ComData.offset;
  // The key is queued only into an empty queue, so repeated polls over the same unread bytes do
  // not pile up keys.
  if (waiting > 0 && !Key_queue_not_empty()) Queue_key(kComDataPendingKey, kKeyKindComData, 0);
  return waiting > 0 ? waiting : 0;
}

int Com_fill_buffer() {
  ComDataState& s = g_ComData;
  if (s.count >= kComBufferSize) return 0;
  // The read goes to scratch because Com_receive may still skip, discard or move bytes before
  // appending.
  const WORD read = Com_port_read(s.scratch, static_cast<WORD>(kComBufferSize - s.count));
  if (read == 0) return 0;
  // A lone 254 or 255 is line noise before a message; inside one it is data
  // that a read boundary happened to isolate.
  if (read == 1 && s.scratch[0] >= 254 && s.count == s.offset) return 0;
  Com_receive(s.scratch, read);
  return 1;
}

void Com_receive(const BYTE* bytes, int length) {
  ComDataState& s = g_ComData;
  const ComDataConfig& c = g_ComDataConfig;
  if (!bytes || length <= 0) return;
  Log_serial(LOG_VERBOSE, "Com received %d bytes", length);
  // Only leading NULs go: 00 00 41 00 keeps 41 00. A block of nothing but NULs leaves lastReceive
  // untouched.
  if (c.ComDiscardNul) {
    while (length > 0 && *bytes == 0) {
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SERIAL, "COM discard NULL");
      ++bytes;
      --length;
    }
    if (length == 0) return;
  }
  if (s.count > 0 && c.ComTimedDelivery && c.ComFraming != 0 && s.count > kComStaleSize) {
    // Signed, so that no time at all is not read as a wrapped-around age.
    const int64_t silence = static_cast<int64_t>(static_cast<DWORD>(GetTickCount() - s.lastReceive)) - 1;
    if (silence > c.ComGapMs && !Holds_message()) {
      Log_serial(LOG_VERBOSE, "COM discard %d stale bytes", s.count - s.offset);
      s.count = 0;
      s.offset = 0;
    }
  }
  if (s.offset != 0) {
    // Consumed bytes make room first: count 300 and offset 200 leave 100 bytes at the front. The
    // ranges may overlap, hence memmove.
    memmove(s.buffer, s.buffer + s.offset, static_cast<size_t>(s.count - s.offset));
    s.count = static_cast<WORD>(s.count - s.offset);
    s.offset = 0;
  }
  if (s.count + length > kComBufferSize) {
    // What does not fit is lost: with 500 bytes held, 12 of 20 new ones are kept.
    length = kComBufferSize - s.count;
    Error_beep();
  }
  memcpy(s.buffer + s.count, bytes, static_cast<size_t>(length));
  s.count = static_cast<WORD>(s.count + length);
  if (c.ComTimedDelivery) s.lastReceive = GetTickCount();
}

int Com_send(const BYTE* bytes, int length) {
  const int written = Com_port_write(bytes, length);
  // A partial write counts as a failure and the rest is not retried.
  if (written == length) return 1;
  char line[40];
  qx_snprintf(line, sizeof line, "SerSend ERR %Xh", static_cast<unsigned>(GetLastError()));
  Net_services().shell.write_line_to_screen(line);
  qx_snprintf(line, sizeof line, "bytes sent=%d\n", written);
  Net_services().shell.write_line_to_screen(line);
  return 0;
}

void Set_com_data_field(int index, int on) {
  g_ComData.fieldSet = on ? 1 : 0;
  g_ComData.fieldIndex = static_cast<int16_t>(on ? index : -1);
}

int Com_data_field() { return g_ComData.fieldSet ? g_ComData.fieldIndex : -1; }

void Reset_com_data() {
  // Stopping comes first because it needs portOpen to know whether to close the port; the
  // assignment below clears that flag.
  Com_data_stop();
  Reset_com_port();
  g_ComData = {{}, 0, 0, 0, {}, 0, 1, -1, 0};
}

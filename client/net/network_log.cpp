/*
 * Appends time-stamped entries and hex dumps to one log file, which the first write opens on
 * demand. A public write checks that a file is named, creates the lock, then opens, possibly
 * rotates and writes while holding it; an open error is only queued there and shown after release.
 * The single g_log object carries the handle, byte count and error state between calls. Size is
 * checked only when a time-stamped entry begins, so text and dumps that follow it stay in the same
 * file.
 */
#include "client/net/network_log.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "client/config/terminal_config.h"
#include "client/net/net_services.h"
#include "client/net/network_log_settings.h"
#include "client/runtime/global_folders.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr DWORD kDefaultMaxKilobytes = 1024;
// The note that ends a full file takes 89 bytes, a 27-byte stamp and 62 bytes of text, so it fits
// in this margin when the count has just reached the reduced limit.
constexpr DWORD kRotationMargin = 100;
constexpr int kBytesPerLine = 16;
constexpr int kLinesPerWrite = 8;

struct NetworkLog {
  HANDLE file = INVALID_HANDLE_VALUE;
  // Counts bytes since the current file was opened or last rotated, and is what Rotate_when_full
  // compares with the limit.
  DWORD bytesWritten = 0;
  CRITICAL_SECTION lock{};
  std::atomic<bool> lockCreated{false};
  bool clockMilliseconds = false;  // the clock has shown a nonzero millisecond
  bool openErrorShown = false;
  WCHAR pendingError[MAX_PATH + 64] = {};  // shown once the lock is released
};

NetworkLog g_log;

void Write_hex_lines(const BYTE* data, DWORD length, int ebcdic);

// Code page 037 as Latin-1 for the text column; controls, 0xBC and 0xFF as
// dots, 0x7E as '+'.
const BYTE* Ebcdic_text_table() {
  static BYTE table[256];
  static bool built = false;
  if (built) return table;
  const WORD* cp037 = Net_services().code_pages.builtin_ebcdic_to_unicode(37);
  for (int byte = 0; byte < 256; ++byte) {
    // Without a code page table each byte stands for itself; a character above 255 cannot be held
    // in one byte and becomes a dot.
    WORD unicode = cp037 ? cp037[byte] : WORD(byte);
    table[byte] = unicode < 256 ? BYTE(unicode) : BYTE('.');
  }
  for (int byte = 0; byte < 0x40; ++byte) table[byte] = '.';
  table[0xBC] = '.';
  table[0xFF] = '.';
  table[0x7E] = '+';
  built = true;
  return table;
}

// Creates the critical section once, even when two threads make their first entries together. The
// flag is set after initialization, so a LogLock that sees it true finds a usable lock.
void Ensure_lock() {
  static std::mutex creation;
  std::lock_guard<std::mutex> hold(creation);
  if (g_log.lockCreated) return;
  InitializeCriticalSection(&g_log.lock);
  g_log.lockCreated = true;
}

void Write_raw(const char* text, size_t length) {
  if (g_log.file == INVALID_HANDLE_VALUE || length == 0) return;
  DWORD written = 0;
  WriteFile(g_log.file, text, DWORD(length), &written, nullptr);
  g_log.bytesWritten += written;
}

void Write_time_stamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wMilliseconds != 0) g_log.clockMilliseconds = true;
  // Until the clock has shown a nonzero millisecond, the tick count supplies the digits: a tick of
  // 123456 prints as .456. Afterwards a zero from the clock is taken as real.
  unsigned milliseconds =
      g_log.clockMilliseconds ? now.wMilliseconds : unsigned(GetTickCount() % 1000);
  char stamp[48];
  int length = qx_snprintf(stamp, sizeof stamp, "\r\n%04u-%02u-%02u %02u:%02u:%02u.%03u: ",
                           now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                           milliseconds);
  if (length > 0) Write_raw(stamp, size_t(length));
}

// Opens the file (a fresh start makes the old file the ".bak" file);
// false when it cannot be opened. Called under the lock once it exists.
bool Open_file(bool afterSizeLimit) {
  const WCHAR* path = Get_network_log_file();
  if (!path[0]) return false;
  bool fresh = afterSizeLimit || !Get_network_log_append();
  if (fresh && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    WCHAR backup[MAX_PATH];
    lstrcpynW(backup, path, MAX_PATH);
    size_t used = wcslen(backup);
    const WCHAR suffix[] = u".bak";
    for (size_t i = 0; suffix[i] && used < MAX_PATH - 1; ++i) backup[used++] = suffix[i];
    backup[used] = u'\0';
    DeleteFileW(backup);
    MoveFileW(path, backup);
  }
  g_log.file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           fresh ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_FLAG_WRITE_THROUGH, nullptr);
  if (g_log.file == INVALID_HANDLE_VALUE) {
    if (!g_log.openErrorShown) {
      g_log.openErrorShown = true;
      // The path points into the settings' own buffer, which Clear_network_log_file empties, so
      // the name must be copied first to appear in the message. Clearing it also stops later
      // entries from trying this file again.
      WCHAR failed[MAX_PATH];
      lstrcpynW(failed, path, MAX_PATH);
      Clear_network_log_file();
      qx_snwprintf(g_log.pendingError, MAX_PATH + 64, u"Unable to open the log file:\n%s", failed);
    }
    return false;
  }
  // OPEN_ALWAYS leaves the position at the start, where writing would overwrite the entries being
  // kept.
  if (!fresh) SetFilePointer(g_log.file, 0, nullptr, FILE_END);
  g_log.bytesWritten = 0;
  Ensure_lock();
  // A file opened by rotation continues the same session and so gets no start line.
  if (!afterSizeLimit) {
    Write_time_stamp();
    char line[64];
    int length = qx_snprintf(line, sizeof line, "Telnet Started - Version %s\r\n", kSabliroxVersion);
    if (length > 0) Write_raw(line, size_t(length));
  }
  return true;
}

void Close_file() {
  if (g_log.file == INVALID_HANDLE_VALUE) return;
  CloseHandle(g_log.file);
  g_log.file = INVALID_HANDLE_VALUE;
}

// Holds the lock (when it exists) from construction to destruction.
class LogLock {
 public:
  // Remembers whether the lock was entered. The flag can turn true while this object lives, and
  // leaving a critical section that was not entered would corrupt it.
  LogLock() : held_(g_log.lockCreated) {
    if (held_) EnterCriticalSection(&g_log.lock);
  }
  ~LogLock() {
    if (held_) LeaveCriticalSection(&g_log.lock);
  }
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

 private:
  bool held_;
};

// The file, opened when needed; false when there is none.
bool Ready() {
  if (g_log.file != INVALID_HANDLE_VALUE) return true;
  if (!Get_network_log_file()[0]) return false;
  return Open_file(false);
}

// Returns true when the entry may be written, either to the current file or to a new one. The test
// comes before the entry, so a long entry can carry a file past the limit. A configured size of 0
// turns rotation off.
bool Rotate_when_full() {
  DWORD maxKilobytes = g_pSettings ? g_pSettings->NetworkLogMaxSize : kDefaultMaxKilobytes;
  if (maxKilobytes == 0) return true;
  // Multiplied in 64 bits because 4194304 KB would wrap to 0 in a DWORD. The default of 1024 gives
  // 1048576, less the margin 1048476.
  uint64_t limit = uint64_t(maxKilobytes) * 1024;
  if (limit > kRotationMargin) limit -= kRotationMargin;
  if (g_log.bytesWritten < limit) return true;
  Write_time_stamp();
  const char switching[] = "Logging file maximum size reached.  Switching to a new file.\r\n";
  Write_raw(switching, sizeof switching - 1);
  Close_file();
  g_log.bytesWritten = 0;
  return Open_file(true);
}

// The open error's box waits until the lock is released, so that other
// threads' entries are not held up while it is shown.
void Show_pending_open_error() {
  if (!g_log.pendingError[0]) return;
  // Copied and emptied before the box opens, so an entry written while the box is up does not show
  // the same message again.
  WCHAR text[MAX_PATH + 64];
  lstrcpynW(text, g_log.pendingError, MAX_PATH + 64);
  g_log.pendingError[0] = u'\0';
  Message_box(Get_main_window(), text, u"Log File Error", MB_OK | MB_ICONERROR);
}

}  // namespace

int Network_logging_enabled() { return Get_network_log_file()[0] ? 1 : 0; }

void Network_log_write(const char* text, int timeStamp) {
  if (!Network_logging_enabled()) return;
  Ensure_lock();
  bool written = false;
  {
    LogLock hold;
    // Ready comes first because rotation writes its note into the open file.
    if (Ready() && (!timeStamp || Rotate_when_full())) {
      if (timeStamp) Write_time_stamp();
      if (text) Write_raw(text, strlen(text));
      written = text != nullptr;
    }
  }
  Show_pending_open_error();
  // The copy to the main log is made after the network log's lock is released, and only for text
  // that was passed to the file.
  if (written && g_wNetworkLogging && Log_enabled(LOG_INFO)) {
    Log_line(LOG_INFO, LOGMOD_NETWORK, "Network Logging Data:\r\n%s", text);
  }
}

// Builds fixed columns: 6 characters of offset, 3 for each of 16 byte slots, 2 at the middle and 2
// before the text. Missing bytes are filled with blanks, so the text starts at column 58 even for
// a 3-byte line; a full line has 76 characters with its line end. Offsets above FFFF widen the
// first column. The result is cut to fit `size`, which must be at least 1.
int Format_hex_dump_line(char* line, size_t size, const BYTE* data, DWORD count, DWORD offset,
                         int ebcdic) {
  if (count > kBytesPerLine) count = kBytesPerLine;
  std::string text;
  char piece[16];
  qx_snprintf(piece, sizeof piece, "%4X: ", offset);
  text += piece;
  for (int i = 0; i < kBytesPerLine; ++i) {
    if (i == 8) text += i < int(count) ? " :" : "  ";
    if (i < int(count)) {
      qx_snprintf(piece, sizeof piece, " %02X", data[i]);
      text += piece;
    } else {
      text += "   ";
    }
  }
  text += "  ";
  const BYTE* table = ebcdic ? Ebcdic_text_table() : nullptr;
  for (DWORD i = 0; i < count; ++i) {
    BYTE shown = table ? table[data[i]] : data[i];
    text += char(shown < 32 || shown == 127 ? '.' : shown);
  }
  text += "\r\n";
  size_t length = text.size() < size ? text.size() : size - 1;
  memcpy(line, text.data(), length);
  line[length] = '\0';
  return int(length);
}

void Network_log_hex_dump(const BYTE* data, DWORD length, int ebcdic) {
  if (!Network_logging_enabled() || !data) return;
  Ensure_lock();
  {
    LogLock hold;
    if (Ready()) Write_hex_lines(data, length, ebcdic);
  }
  Show_pending_open_error();
}

namespace {

void Write_hex_lines(const BYTE* data, DWORD length, int ebcdic) {
  std::string lines;
  int lineCount = 0;
  char line[128];
  for (DWORD offset = 0; offset < length; offset += kBytesPerLine) {
    DWORD count = length - offset < kBytesPerLine ? length - offset : kBytesPerLine;
    int used = Format_hex_dump_line(line, sizeof line, data + offset, count, offset, ebcdic);
    lines.append(line, size_t(used));
    // Eight lines, or 128 data bytes, go out together, since the file is opened write-through and
    // each write costs a trip to the disk.
    if (++lineCount % kLinesPerWrite == 0) {
      Write_raw(lines.data(), lines.size());
      lines.clear();
    }
  }
  // Writes the remaining lines; 40 bytes give lines of 16, 16 and 8 that all go out here. An empty
  // string is ignored by Write_raw.
  Write_raw(lines.data(), lines.size());
}

}  // namespace

void Close_network_log(int deleteLock) {
  {
    LogLock hold;
    if (g_log.file != INVALID_HANDLE_VALUE) {
      Write_time_stamp();
      const char done[] = "Telnet Done\r\n";
      Write_raw(done, sizeof done - 1);
      Close_file();
    }
  }
  // Runs after the block above has released the lock, because a critical section must not be
  // deleted while it is held.
  if (deleteLock && g_log.lockCreated) {
    DeleteCriticalSection(&g_log.lock);
    g_log.lockCreated = false;
  }
}

void Reset_network_log() {
  Close_file();
  g_log.bytesWritten = 0;
  g_log.clockMilliseconds = false;
  g_log.openErrorShown = false;
}

#include "shared/log/logging.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr const char* kDefaultLogName = "qxlog.log";
constexpr const char* kLevelTags[6] = {"VE", "CO", "IN", "WA", "AS", "CR"};
constexpr const char* kAssertFormat = "Failed assert: %s, %05d";
constexpr const char* kPrefixFormat = "%s %04u-%02u-%02u %02u:%02u:%02u.%03u | ";
constexpr size_t kEntryRoom = 4995;    // prefix and text of one entry
constexpr size_t kConfigReadSize = 2048;
constexpr size_t kNameBufferSize = 260;

// A log file that could not be created is reported after the lock is
// released: a modal box shown under the lock would stall every thread that
// logs until someone dismisses it.
struct PendingOpenError {
  bool pending = false;
  DWORD error = 0;
  std::string path;
};
PendingOpenError g_openError;      // guarded by the log lock
bool g_fileHeld = false;           // guarded by the log lock
bool g_openWhenReleased = false;   // guarded by the log lock
thread_local int t_lockDepth = 0;  // this thread's holds of the log lock

void Lock() {
  EnterCriticalSection(&g_logConfig.lock);
  ++t_lockDepth;
}

// Leaves the lock; the outermost leave shows a pending open failure.
void Unlock() {
  PendingOpenError report;
  if (--t_lockDepth == 0 && g_openError.pending) report = std::exchange(g_openError, {});
  LeaveCriticalSection(&g_logConfig.lock);
  if (!report.pending) return;
  char text[400];
  qx_snprintf(text, sizeof(text), "Error %d opening \"%s\"", static_cast<int>(report.error),
              report.path.c_str());
  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  MessageBoxW(nullptr, qx::Widen(text).c_str(), program,
              MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST);
}

std::string ProgramPath() {
  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  return qx::Narrow(program);
}

// Everything up to and including the last backslash of a path.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void FreeFileName() {
  if (g_logConfig.fileName && g_logConfig.fileName != g_logConfig.defaultName)
    std::free(g_logConfig.fileName);
  g_logConfig.fileName = nullptr;
}

std::string BackupName(const std::string& path, int n) {
  return n == 0 ? path : path + "." + std::to_string(n);
}

int Write_log_entry(bool prefixed, bool lineEnd, DWORD level, DWORD mask, const char* format,
                    va_list* args);

// Under the lock: the bytes go to the file, if one is open, and count
// towards its size either way.
void Put_log_bytes(const char* bytes, size_t length) {
  if (g_logConfig.file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(g_logConfig.file, bytes, static_cast<DWORD>(length), &written, nullptr);
  }
  g_logConfig.bytesWritten += static_cast<DWORD>(length);
}

// Under the lock: close, rotate and create the file, then write the header.
void Open_log_file() {
  if (g_logConfig.file != INVALID_HANDLE_VALUE) CloseHandle(g_logConfig.file);
  g_logConfig.file = INVALID_HANDLE_VALUE;
  g_logConfig.bytesWritten = 0;
  if (!g_logConfig.fileName || !*g_logConfig.fileName) return;
  if (g_fileHeld) {
    g_openWhenReleased = true;
    return;
  }

  std::string path = g_logConfig.fileName;
  if (path.find('\\') == std::string::npos) path = FolderOf(ProgramPath()) + path;

  for (int k = g_logConfig.backups; k >= 1; --k) {
    if (k == g_logConfig.backups) DeleteFileW(qx::Widen(BackupName(path, k).c_str()).c_str());
    MoveFileW(qx::Widen(BackupName(path, k - 1).c_str()).c_str(),
              qx::Widen(BackupName(path, k).c_str()).c_str());
  }

  g_logConfig.file = CreateFileW(qx::Widen(path.c_str()).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (g_logConfig.file == INVALID_HANDLE_VALUE)
    g_openError = {true, GetLastError(), path};
  Log_header_line("Quorvane log file, level %lu, filter 0x%08X", g_logConfig.level,
                  g_logConfig.filter);
}

// The milliseconds of the time stamp: clocks that never report a non-zero
// millisecond still give varying values through the tick count.
unsigned StampMilliseconds(const SYSTEMTIME& now) {
  if (now.wMilliseconds != 0) g_logConfig.realMillisecondsSeen = true;
  return g_logConfig.realMillisecondsSeen ? now.wMilliseconds : GetTickCount() % 1000;
}

// The stamp's local time. The zone's offset is asked again only when the
// UTC second changes or the clock is replaced: asked for every line, the C
// library looked at the zone file each time, a third of what a verbose log
// of a host's flood cost. Under the lock.
void Local_stamp(SYSTEMTIME& now) {
  constexpr ULONGLONG kTicksPerSecond = 10000000;
  static ULONGLONG second = ~0ull;
  static uint64_t epoch = 0;
  static LONGLONG offset = 0;
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  ULONGLONG ticks = (static_cast<ULONGLONG>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
  const uint64_t clockEpoch = qx::time::ReadClock().epoch;
  if (ticks / kTicksPerSecond != second || clockEpoch != epoch) {
    second = ticks / kTicksPerSecond;
    epoch = clockEpoch;
    offset = static_cast<LONGLONG>(qx::time::LocalOffsetMinutes()) * 60 * static_cast<LONGLONG>(kTicksPerSecond);
  }
  ticks += static_cast<ULONGLONG>(offset);
  const FILETIME local{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FileTimeToSystemTime(&local, &now);
}

// The core of every log function. With `args` the text is formatted from
// `format`; without, `format` is copied literally.
int Write_log_entry(bool prefixed, bool lineEnd, DWORD level, DWORD mask, const char* format,
                    va_list* args) {
  if (!g_logConfig.lockCreated) return 0;  // nothing logs before the first Set_log_options
  char buffer[kEntryRoom + 3];  // room for the entry, CR LF and the terminator
  Lock();
  // Shut down while this thread waited for the lock.
  if (!g_logConfig.lockCreated) {
    Unlock();
    return 0;
  }
  if (prefixed && g_logConfig.bytesWritten >= g_logConfig.maxSize) Open_log_file();

  size_t used = 0;
  if (prefixed) {
    SYSTEMTIME now;
    Local_stamp(now);
    int n = qx_snprintf(buffer, kEntryRoom + 1, kPrefixFormat, kLevelTags[level > 5 ? 5 : level],
                        now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                        StampMilliseconds(now));
    used = n < 0 ? 0 : static_cast<size_t>(n);
  }
  if (args) {
    va_list copy;
    va_copy(copy, *args);
    int n = qx_vsnprintf(buffer + used, kEntryRoom + 1 - used, format, copy);
    va_end(copy);
    if (n >= 0 && used + static_cast<size_t>(n) <= kEntryRoom) {
      used += static_cast<size_t>(n);
    } else {
      // Cut (or a format that failed part-way): keep what was produced and
      // mark the cut in the last three bytes.
      used += strnlen(buffer + used, kEntryRoom - used);
      if (used > kEntryRoom - 3) used = kEntryRoom - 3;
      std::memcpy(buffer + used, "...", 3);
      used += 3;
    }
  } else {
    size_t length = std::strlen(format);
    if (length > kEntryRoom - used) length = kEntryRoom - used;
    std::memcpy(buffer + used, format, length);
    used += length;
  }
  if (lineEnd) {
    buffer[used++] = '\r';
    buffer[used++] = '\n';
  }

  Put_log_bytes(buffer, used);
  Unlock();
  return static_cast<int>(used);
}

// -1 below the threshold, -2 outside the filter, 0 when it may be written.
int Check(DWORD level, DWORD mask) {
  if (level < g_logConfig.level) return -1;
  if ((mask & ~g_logConfig.filter) != 0) return -2;
  return 0;
}

// Call traces and hex dumps: only at threshold 0, and only when the filter
// holds their own bit.
int CheckVerbose(DWORD mask, DWORD ownBit) {
  if (g_logConfig.level != 0) return -1;
  if ((mask & ~g_logConfig.filter) != 0) return -2;
  if ((g_logConfig.filter & ownBit) == 0) return -3;
  return 0;
}

bool IsControl(unsigned char c) { return c < 32 || c >= 128; }

// Appends to the collected name; a value that would not fit is refused
// whole, never cut.
bool AppendName(char* names, const std::string& value) {
  size_t length = std::strlen(names);
  if (length + value.size() >= kNameBufferSize) return false;
  std::memcpy(names + length, value.c_str(), value.size() + 1);
  return true;
}

// The program module's base name (after the last backslash, cut at its
// last '.') as the prefix of the log name.
void PrependModuleName(char* names, HMODULE module) {
  WCHAR modulePath[MAX_PATH] = {};
  if (!GetModuleFileNameW(module, modulePath, MAX_PATH)) return;
  const WCHAR* slash = wcsrchr(modulePath, u'\\');
  if (!slash) return;
  std::u16string base(slash + 1);
  size_t dot = base.rfind(u'.');
  if (dot != std::u16string::npos) base.resize(dot);
  char joined[kNameBufferSize];
  int n = qx_snprintf(joined, sizeof(joined), *names ? "%ls_%s" : "%ls_", base.c_str(), names);
  if (n >= 0 && static_cast<size_t>(n) < sizeof(joined)) std::memcpy(names, joined, n + 1);
}

}  // namespace

LogConfig g_logConfig = {kLogOff, kLogOff, kLogDefaultMaxSize, 1,     kDefaultLogName,
                         INVALID_HANDLE_VALUE, nullptr, 0, {nullptr}, false, false};
LogFunctionTable g_logFunctions = {Log_text, Log_line, Log_call_trace, Log_hex_dump};

namespace {
// The code shared with the desktop tools writes into this log.
struct PointSharedLog {
  PointSharedLog() {
    Set_shared_log({Log_text, Log_line, Log_call_trace, Log_hex_dump, &g_logConfig.level});
  }
} g_pointSharedLog;
}  // namespace
LogSettingsView g_logSettings = {&g_logConfig.level,   &g_logConfig.filter, &g_logConfig.maxSize,
                                 &g_logConfig.backups, kAssertFormat,
                                 {kLevelTags[0], kLevelTags[1], kLevelTags[2], kLevelTags[3],
                                  kLevelTags[4], kLevelTags[5]}};
WORD g_wGridmorphLevel = 0;
WORD g_wNetworkLogging = 0;

void Init_logging(const char* programPath, HMODULE module) {
  DWORD level = g_logConfig.level;
  DWORD filter = g_logConfig.filter;
  DWORD maxSize = g_logConfig.maxSize;
  WORD backups = g_logConfig.backups;
  std::string current = g_logConfig.fileName ? g_logConfig.fileName : g_logConfig.defaultName;

  std::string configPath = FolderOf(programPath ? programPath : "") + "qxlogcfg.txt";
  HANDLE config = CreateFileW(qx::Widen(configPath.c_str()).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (config == INVALID_HANDLE_VALUE) {
    Set_log_options(level, filter, current.c_str(), maxSize, backups);
    return;
  }
  char text[kConfigReadSize + 1] = {};
  DWORD read = 0;
  if (!ReadFile(config, text, kConfigReadSize, &read, nullptr)) read = 0;
  CloseHandle(config);
  text[read] = 0;

  char names[kNameBufferSize] = {};
  bool nameSet = false;
  for (DWORD i = 0; i < read; ++i) {
    // A line starts at the start of the file, or at a character above blank
    // right after a control character.
    if (i > 0 && !(IsControl(text[i - 1]) && !IsControl(text[i]) && text[i] > ' ')) continue;
    const char* line = text + i;
    auto key = [line](const char* name) { return std::strncmp(line, name, std::strlen(name)) == 0; };
    auto number = [line](size_t keyLength) {
      return static_cast<DWORD>(std::strtoul(line + keyLength, nullptr, 0));
    };
    if (key("file=")) {
      const char* value = line + 5;
      size_t length = 0;
      while (value[length] && !IsControl(value[length])) ++length;
      if (length >= 1 && length <= 259 && AppendName(names, std::string(value, length)))
        nameSet = true;
    } else if (key("level=")) {
      level = number(6);
    } else if (key("filter=")) {
      filter = number(7);
    } else if (key("max=")) {
      maxSize = number(4);
    } else if (key("backup=")) {
      backups = static_cast<WORD>(number(7));
    } else if (key("gridmorph=")) {
      g_wGridmorphLevel = static_cast<WORD>(number(10));
    } else if (key("networklogging=")) {
      g_wNetworkLogging = static_cast<WORD>(number(15));
    } else if (key("prepend_module=")) {
      if (number(15) != 0) PrependModuleName(names, module);
    }
  }
  Set_log_options(level, filter, nameSet ? names : current.c_str(), maxSize, backups);
}

void Set_log_options(DWORD level, DWORD filter, const char* fileName, DWORD maxSize,
                     WORD backups) {
  static std::once_flag made;
  std::call_once(made, [] { InitializeCriticalSection(&g_logConfig.lock); });
  Lock();
  bool reopen = !g_logConfig.lockCreated.exchange(true);
  if (!fileName) {
    FreeFileName();
    reopen = true;
  } else if (fileName != g_logConfig.fileName &&
             (!g_logConfig.fileName || std::strcmp(fileName, g_logConfig.fileName) != 0)) {
    FreeFileName();
    char* copy = std::strcmp(fileName, g_logConfig.defaultName) == 0 ? nullptr : _strdup(fileName);
    g_logConfig.fileName = copy ? copy : const_cast<char*>(g_logConfig.defaultName);
    reopen = true;
  }
  g_logConfig.maxSize = maxSize < kLogMinMaxSize ? kLogMinMaxSize : maxSize;
  g_logConfig.backups = backups > kLogMaxBackups ? kLogMaxBackups : backups;
  g_logConfig.level = level;
  g_logConfig.filter = filter;
  g_logFunctions = {Log_text, Log_line, Log_call_trace, Log_hex_dump};
  if (reopen) Open_log_file();
  Unlock();
}

void Shutdown_logging() {
  if (!g_logConfig.lockCreated) return;
  Lock();
  if (g_logConfig.file != INVALID_HANDLE_VALUE) CloseHandle(g_logConfig.file);
  g_logConfig.file = INVALID_HANDLE_VALUE;
  FreeFileName();
  g_openError = {};
  // The lock stays: a thread waiting for it finds logging ended.
  g_logConfig.lockCreated = false;
  Unlock();
}

void Hold_log_file() {
  if (g_logConfig.lockCreated) {
    Lock();
    g_fileHeld = true;
    Unlock();
  } else {
    g_fileHeld = true;  // before the first Set_log_options nothing else runs
  }
}

void Release_log_file() {
  if (!g_logConfig.lockCreated) {
    g_fileHeld = false;
    return;
  }
  Lock();
  g_fileHeld = false;
  if (std::exchange(g_openWhenReleased, false)) Open_log_file();
  Unlock();
}

void Reset_logging_state() {
  Shutdown_logging();
  g_fileHeld = false;
  g_openWhenReleased = false;
  g_logConfig.level = kLogOff;
  g_logConfig.filter = kLogOff;
  g_logConfig.maxSize = kLogDefaultMaxSize;
  g_logConfig.backups = 1;
  g_logConfig.bytesWritten = 0;
  g_logConfig.realMillisecondsSeen = false;
  g_wGridmorphLevel = 0;
  g_wNetworkLogging = 0;
}

int Log_text(DWORD level, DWORD mask, const char* format, ...) {
  if (int refused = Check(level, mask)) return refused;
  va_list args;
  va_start(args, format);
  int n = Write_log_entry(false, false, level, mask, format, &args);
  va_end(args);
  return n;
}

int Log_line(DWORD level, DWORD mask, const char* format, ...) {
  if (int refused = Check(level, mask)) return refused;
  va_list args;
  va_start(args, format);
  int n = Write_log_entry(true, true, level, mask, format, &args);
  va_end(args);
  return n;
}

int Log_call_trace(int entering, DWORD mask, const void* address, int number, const char* format,
                   ...) {
  if (int refused = CheckVerbose(mask, LOGMOD_TRACE)) return refused;
  char traceFormat[kEntryRoom + 1];
  qx_snprintf(traceFormat, sizeof(traceFormat), "%s %p (%d): %s", entering ? "-->" : "<--",
              address, number, format ? format : "");
  va_list args;
  va_start(args, format);
  int n = Write_log_entry(true, true, LOG_VERBOSE, mask | LOGMOD_TRACE, traceFormat, &args);
  va_end(args);
  return n;
}

int Log_hex_dump(DWORD mask, const void* data, DWORD count, const char* format, ...) {
  if (int refused = CheckVerbose(mask, LOGMOD_HEXDUMP)) return refused;
  mask |= LOGMOD_HEXDUMP;
  if (format) {
    va_list args;
    va_start(args, format);
    Write_log_entry(true, true, LOG_VERBOSE, mask, format, &args);
    va_end(args);
  }
  // The lines are made here and written a few kilobytes at a time under one
  // hold of the lock: formatted a byte and written a line at a time, a
  // verbose session receiving 50 MB spent most of its time in the dump.
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr size_t kLineRoom = 96;  // the longest line, 8 digits of offset, is 84
  char chunk[8192];
  size_t used = 0;
  if (!g_logConfig.lockCreated) return 1;
  Lock();
  if (!g_logConfig.lockCreated) {
    Unlock();
    return 1;
  }
  const BYTE* bytes = static_cast<const BYTE*>(data);
  for (DWORD i = 0; bytes && i < count; i += 16) {
    if (used + kLineRoom > sizeof(chunk)) {
      Put_log_bytes(chunk, used);
      used = 0;
    }
    // The offset in hex, right-aligned in four columns at least.
    char digits[8];
    int n = 0;
    for (DWORD rest = i; n == 0 || rest; rest >>= 4) digits[n++] = kHex[rest & 15];
    for (int pad = n; pad < 4; ++pad) chunk[used++] = ' ';
    while (n) chunk[used++] = digits[--n];
    chunk[used++] = ':';
    chunk[used++] = ' ';
    for (DWORD j = 0; j < 16; ++j) {
      const bool present = i + j < count;
      if (j == 8) {
        chunk[used++] = ' ';
        chunk[used++] = present ? ':' : ' ';
      }
      chunk[used++] = ' ';
      chunk[used++] = present ? kHex[bytes[i + j] >> 4] : ' ';
      chunk[used++] = present ? kHex[bytes[i + j] & 15] : ' ';
    }
    chunk[used++] = ' ';
    chunk[used++] = ' ';
    for (DWORD j = 0; j < 16 && i + j < count; ++j) {
      BYTE c = bytes[i + j];
      chunk[used++] = (c >= 32 && c <= 126) ? static_cast<char>(c) : '.';
    }
    chunk[used++] = '\r';
    chunk[used++] = '\n';
  }
  // An empty line ends the dump.
  chunk[used++] = '\r';
  chunk[used++] = '\n';
  Put_log_bytes(chunk, used);
  Unlock();
  return 1;
}

int Log_header_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = Write_log_entry(true, true, LOG_VERBOSE, 0, format, &args);
  va_end(args);
  return n;
}

// The client's logging service: four functions called as (level, module
// mask, format, arguments), a level threshold and a module filter that
// decide what is written, and one plain-text log file that rotates to
// numbered backups. Extension libraries get the same functions and a
// pointer to the live threshold through QXLoggerDLLInit.
//
// Formats are narrow with the device's conventions (%s narrow, %S and %ls
// wide UTF-16).
#pragma once

#include <atomic>

#include "shared/extension/extension_contract.h"
#include "platform/windows.h"
#include "shared/log/shared_log.h"  // levels and module bits

constexpr DWORD kLogOff = 0xFFFFFFFFu;
constexpr DWORD kLogDefaultMaxSize = 102400;
constexpr DWORD kLogMinMaxSize = 1024;
constexpr WORD kLogMaxBackups = 1024;

// The one process-wide logging record. The level threshold and the filter
// come first: extension libraries hold a pointer to the threshold.
struct LogConfig {
  DWORD level;           // entries of level >= this are written; kLogOff: none
  DWORD filter;          // an entry's mask must lie inside it
  DWORD maxSize;         // bytes before rotation; never below 1024
  WORD backups;          // numbered backups kept; never above 1024
  const char* defaultName;
  HANDLE file;           // INVALID_HANDLE_VALUE when none is open
  char* fileName;        // heap copy, or defaultName itself, or null
  DWORD bytesWritten;    // since the file was last opened, counted without a file too
  // Re-entrant; made on the first Set_log_options and never freed: a main
  // thread that shutdown had to force may still be logging.
  CRITICAL_SECTION lock;
  std::atomic<bool> lockCreated;  // logging is set up (Set_log_options, until Shutdown_logging)
  bool realMillisecondsSeen;
};
extern LogConfig g_logConfig;

struct LogFunctionTable {
  LogTextFunction logText;
  LogTextFunction logLine;
  LogCallTraceFunction logCallTrace;
  LogHexDumpFunction logHexDump;
};
extern LogFunctionTable g_logFunctions;

// Live settings for call sites that test the threshold before they build
// an entry.
struct LogSettingsView {
  const DWORD* level;
  const DWORD* filter;
  const DWORD* maxSize;
  const WORD* backups;
  const char* assertFormat;  // "Failed assert: %s, %05d"
  const char* tags[6];
};
extern LogSettingsView g_logSettings;

// Runtime options of qxlogcfg.txt read by other subsystems: the reformatting
// runtime's verification diagnostics level, and whether the network log also
// copies its data blocks into this log.
extern WORD g_wGridmorphLevel;
extern WORD g_wNetworkLogging;

// True when an entry of this level would pass the threshold: the test every
// call site makes before it formats.
inline bool Log_enabled(DWORD level) { return level >= g_logConfig.level; }

void Init_logging(const char* programPath, HMODULE module);
void Set_log_options(DWORD level, DWORD filter, const char* fileName, DWORD maxSize, WORD backups);
void Shutdown_logging();
// Until released, the log file is neither rotated nor opened; entries are
// counted but not stored. A start that may be a second client of the
// device holds it, so that the log of the client already running is left
// alone.
void Hold_log_file();
// Opens (rotating) the log file held back, when one is named.
void Release_log_file();
// Test control: Shutdown_logging, then every setting back to its value at
// process start.
void Reset_logging_state();

int Log_text(DWORD level, DWORD mask, const char* format, ...);
int Log_line(DWORD level, DWORD mask, const char* format, ...);
int Log_call_trace(int entering, DWORD mask, const void* address, int number, const char* format,
                   ...);
int Log_hex_dump(DWORD mask, const void* data, DWORD count, const char* format, ...);
int Log_header_line(const char* format, ...);

// A failed assertion as the log records it.
#define LOG_ASSERT_FAILED(mask, expressionText) \
  Log_line(LOG_ASSERT, (mask), g_logSettings.assertFormat, (expressionText), __LINE__)



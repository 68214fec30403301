// The log of the code that the client and the desktop tools compile alike.
// The client points it at its own logging (the four functions and its live
// level threshold); a desktop tool leaves it silent: four functions that do
// nothing and answer -1, and a threshold of 0xFFFFFFFF that no entry passes.
#pragma once

#include "shared/extension/extension_contract.h"
#include "platform/windows.h"

// Levels and their line tags.
enum LogLevel : DWORD {
  LOG_VERBOSE = 0,   // "VE": also the only level of call traces and hex dumps
  LOG_CO = 1,        // "CO"
  LOG_INFO = 2,      // "IN"
  LOG_WARNING = 3,   // "WA"
  LOG_ASSERT = 4,    // "AS": always "Failed assert: %s, %05d"
  LOG_CRITICAL = 5,  // "CR"
};

// Module mask bits: the component that writes the entry.
enum LogModule : DWORD {
  LOGMOD_TRACE = 0x00000001,      // added by Log_call_trace
  LOGMOD_HEXDUMP = 0x00000002,    // added by Log_hex_dump
  LOGMOD_COUNTERS = 0x00000004,   // timer and idle counts, adapter polling
  LOGMOD_MEMORY = 0x00000008,
  LOGMOD_TIMING = 0x00000010,     // system timing, soft input panel
  LOGMOD_NETWORK = 0x00000020,    // network and cellular, network data
  LOGMOD_DISPLAY = 0x00000040,    // display geometry and fonts
  LOGMOD_KEYBOARD = 0x00000080,
  LOGMOD_SCANNER = 0x00000100,
  LOGMOD_SERIAL = 0x00000200,
  LOGMOD_PRINTING = 0x00000400,
  LOGMOD_REFORMAT = 0x00000800,   // screen capture and reformatting
  LOGMOD_SCRIPT = 0x00001000,
  LOGMOD_STT = 0x00002000,        // speech-to-text
  LOGMOD_TELNET = 0x00010000,     // telnet connections and the proxy transport
  LOGMOD_5250 = 0x00020000,
  LOGMOD_3270 = 0x00040000,
  LOGMOD_VTHP = 0x00080000,
  LOGMOD_SHELL = 0x00100000,      // start-up, windows, timers, general
  LOGMOD_WEB = 0x00200000,
  LOGMOD_EXTENSION = 0x00400000,
  LOGMOD_WEBHANDLER = 0x00800000, // WEB protocol handler, decompression
};

struct SharedLogTable {
  LogTextFunction logText;
  LogTextFunction logLine;
  LogCallTraceFunction logCallTrace;
  LogHexDumpFunction logHexDump;
  const DWORD* level;  // entries of level >= *level are written
};

// The table in use: the silent one until the client sets its own.
const SharedLogTable& Shared_log();
void Set_shared_log(const SharedLogTable& table);
// Back to the silent table (a desktop tool's, and tests').
void Silence_shared_log();
// A desktop tool's table: warnings and worse, one per line, on standard
// error, where a person starting the tool sees them.
void Use_error_stream_for_shared_log();

// The test every shared call site makes before it formats.
inline bool Shared_log_enabled(DWORD level) { return level >= *Shared_log().level; }

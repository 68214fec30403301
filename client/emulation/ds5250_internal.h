// What the 5250 data-stream sources share among themselves.
#pragma once

#include "client/emulation/ds5250.h"
#include "shared/log/logging.h"

constexpr BYTE kShiftOut5250 = 0x0E;
constexpr BYTE kShiftIn5250 = 0x0F;

// A warning that broken or random host data repeats (dozens a second) is
// logged the first time in a stall, then counted: the count is logged when
// a whole record invites input again, or every ten seconds while the stall
// lasts (ten quiet seconds end it), so the log keeps the line that explains
// the state.
void Log5250_warning(const char* format, int a, int b, int c);
// A whole record invited input: the warnings held back are told with their
// counts, and the next ones are logged afresh.
void End_5250_warning_stall();

// A 5250 log line with up to three numbers; the level is tested first.
inline void Log5250(DWORD level, const char* format, int a = 0, int b = 0, int c = 0) {
  if (!Log_enabled(level)) return;
  if (level == LOG_WARNING) Log5250_warning(format, a, b, c);
  else Log_line(level, LOGMOD_5250, format, a, b, c);
}

// The plane byte of a host data byte: SO and SI and the bytes between them
// as they are, 0x00, DUP and bytes from 0x20 through E2A. False for other
// control bytes, which are not written.
bool Display_byte_5250(DataStream5250* stream, BYTE host, BYTE* stored);

// The error line's row on this screen: a row outside it falls back to the
// configured one moved up by three, and never lies below the last row.
int Error_row_5250(const Screen5250* screen);

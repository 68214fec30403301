// The emulator message file emulate.msg (numbered messages of fixed-width
// lines that the runtime shows on the message lines) and the code-page file
// EBCDIC.BIN (the base EBCDIC translation tables). Both are read once by the
// emulation set-up.
//
// emulate.msg, little-endian:
//   0    15   "KOV MSG file -" and a zero byte
//   15   52   not interpreted
//   67   1    version, 2
//   68   4    text base, added to every message offset
//   72   2    not interpreted
//   74   2    check value, 1191
//   76   600  index: 100 entries {u32 offset, u8 line width, u8 line count}
// Line n of message m is `width` bytes at text base + offset + n x width,
// blank-padded, without terminator.
//
// EBCDIC.BIN:
//   0    73   "KOV EBCDIC TABLES -", zero byte at 19, version 2 at 72
//   73   256  EBCDIC -> display byte
//   329  256  display byte -> EBCDIC
#pragma once

#include <cstddef>

#include "platform/windows.h"

constexpr int kEmulatorMessageCount = 100;
constexpr int kEmulatorMessageHeaderSize = 76;
constexpr int kEmulatorMessageIndexEntrySize = 6;
constexpr int kEmulatorMessageIndexEnd =
    kEmulatorMessageHeaderSize + kEmulatorMessageCount * kEmulatorMessageIndexEntrySize;
constexpr BYTE kEmulatorMessageVersion = 2;
constexpr WORD kEmulatorMessageCheckValue = 1191;
constexpr int kEmulatorMessageWidthMax = 199;
constexpr size_t kEmulatorMessageBufferSize = 200;
extern const char kEmulatorMessageSignature[15];

constexpr int kCodePageHeaderSize = 73;
constexpr int kCodePageVersionOffset = 72;
constexpr BYTE kCodePageVersion = 2;
extern const char kCodePageSignature[];  // zero-terminated at offset 19

// Flags of Get_emulator_message.
constexpr int kMessageTrimBlanks = 1;

// 0 read; 1 the file cannot be opened (bare name, then the install
// folder); 2 short, unreadable or without a whole index; 3 wrong signature;
// 4 wrong version; 5 wrong check value.
int Load_emulator_messages();
// The same from a file's bytes in memory (copied).
int Load_emulator_messages_from(const BYTE* data, size_t size);
void Free_emulator_messages();
// The loaded file's size in bytes, 0 when none is loaded.
size_t Emulator_messages_size();

// Line `line` of message `message` into `buffer` (`size` bytes, always
// terminated). `length` 0 takes the line's width; a longer length pads with
// blanks. kMessageTrimBlanks drops leading (unless all blank) and trailing
// blanks. Errors show as the line: "*Error1*" message above 99, "*Error2*"
// no file, "*Error3*" the line lies outside the loaded file, "*Error4*" no
// such line. A length that does not fit the buffer is cut to it and logged.
// Returns `buffer`.
char* Get_emulator_message(int message, int line, char* buffer, size_t size, int length,
                           int flags);
// The same into the shared 200-byte message buffer (length at most 199).
char* Get_emulator_message_line(int message, int line, int length, int flags);
// 1 when the loaded file has that line of that message.
int Emulator_message_has_line(int message, int line);

// Replaces the first "%%" followed by '0' + digit in `buffer` (`size` bytes)
// by `text`, keeping the result within `limit` characters (and the buffer);
// the buffer is first cut so that the text fits. Returns `buffer`.
char* Insert_message_number(char* buffer, size_t size, int digit, const char* text, int limit);

// 0 read; 3 EBCDIC.BIN cannot be opened in the install folder; 4 short
// header or wrong signature; 5 wrong version; 6 short tables. On success the
// base tables of the session runtime hold the file's tables.
int Load_code_page_file();

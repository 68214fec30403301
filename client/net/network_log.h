// The network log: a plain-text trace of connections, byte counts, delays
// and hex dumps in a file of its own beside the client's main log. The
// file is named by the configuration (Set_network_log_file); without a name
// nothing is written. Entries may come from any thread.
#pragma once

#include "platform/windows.h"

// 1 when a network log file is named.
int Network_logging_enabled();
// With `timeStamp` a new line with the local time begins the entry; the
// text (may be null) follows as it stands.
void Network_log_write(const char* text, int timeStamp);
// Lines of 16 bytes: offset, bytes in hex, then the bytes as characters
// (translated from EBCDIC code page 037 with `ebcdic`).
void Network_log_hex_dump(const BYTE* data, DWORD length, int ebcdic);
// Writes the closing line and closes the file when it is open; with
// `deleteLock` set also deletes the log's lock.
void Close_network_log(int deleteLock);

// Formats one line of a hex dump (at most 16 bytes from `data`, the line's
// offset `offset`) into `line`; its length.
int Format_hex_dump_line(char* line, size_t size, const BYTE* data, DWORD count, DWORD offset,
                         int ebcdic);

// Test control: closes the file, forgets the open-error message and the
// clock's millisecond state.
void Reset_network_log();

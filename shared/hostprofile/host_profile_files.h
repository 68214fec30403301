// profiles.dat, the text file of host profiles. It holds "[profile]" sections of
// key=value lines (CR LF), each followed by "[Ferrogate]" sections for its
// proxy servers. Secret values are written as "enc_<key>=<hex>": the value
// zero-padded to a multiple of 8 bytes and enciphered under a key made from
// the profile's alias. Paths are device paths in the system code page.
#pragma once

#include <cstdio>

#include "shared/hostprofile/host_profile.h"

constexpr int kProfileLineMax = 1998;

// Reads profiles.dat into the list (freeing what it held); the number of
// valid profiles. 0 when the file cannot be opened. The sections left out
// for want of an alias or a terminal type go to `dropped` when given, and
// the count of lines skipped for being too long to `longLines`.
int Read_host_profiles(const char* path, HostProfileNode** head, HostProfileNode** dropped = nullptr,
                       int* longLines = nullptr);
// Stores one key=value pair; keys without case. An "enc_" key carries its
// value enciphered as hexadecimal text. Unknown keys, and numbers that do
// not fit their field, are ignored (the latter with a log line).
void Set_profile_key(HostProfile* profile, const char* key, const char* value);

// Writes the whole list: 0, or -1 when a profile holds a value that cannot
// be written so that it reads back the same (nothing is written then), the
// file cannot be created or a write fails. An empty list writes an empty
// file.
int Write_host_profiles(const char* path, HostProfileNode* head);

// The line writers: 1 on success (also when there was nothing to write), 0
// on a write error. A text is written as key=value, as key="value" when it
// holds a blank, and in the enc_ form (under `alias`, the alias the reader
// will have when it reads the line) when it is secret or neither plain nor
// quoted text would read back the same. Empty texts and the number 0 are
// not written. A number with an alias is written in the enc_ form.
int Write_profile_text_key(FILE* file, const char* key, const char* value, const char* alias,
                           bool secret);
int Write_profile_number_key(FILE* file, const char* key, DWORD number, const char* alias);
// The zero-terminated names joined with commas.
int Write_profile_web_filters(FILE* file, const char* key, const char* filters, const char* alias);

// Enciphers or deciphers in place: RC4 without its first 256 key-stream
// bytes under the first 8 bytes of the alias (zero-padded) mixed with the
// program's constant.
void Profile_field_cipher(BYTE* data, DWORD length, const char* alias);
// 0-15 for a hexadecimal digit of either case, 0 for anything else.
int Profile_hex_digit_value(int character);

// One line without its LF into `line` (room for `size` characters and the
// terminator). False at the end of the file. A longer line is consumed
// whole and reported through `tooLong`.
bool Read_profile_line(FILE* file, char* line, int size, bool* tooLong);

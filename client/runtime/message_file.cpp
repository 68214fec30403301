/*
 * Loads emulate.msg into memory and hands out its fixed-width lines, and reads the tables of
 * EBCDIC.BIN into the session runtime. Load_emulator_messages checks the header on a first open,
 * then reads the whole file on a second; Take_message_file checks again and makes the buffer the
 * current file. The line getters all go through Locate_line, which turns message and line numbers
 * into a checked offset or an error text. The file and the shared line buffer are globals without
 * a lock, so loading, freeing and reading must not overlap.
 */
#include "client/runtime/message_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/session.h"

// 14 characters and the terminating zero; the header check compares all 15 bytes.
const char kEmulatorMessageSignature[15] = "KOV MSG file -";
const char kCodePageSignature[] = "KOV EBCDIC TABLES -";

namespace {

constexpr size_t kFirstAllocation = 10000;
constexpr size_t kReadPiece = 2000;
constexpr int kVersionOffset = 67;
constexpr int kTextBaseOffset = 68;
constexpr int kCheckValueOffset = 74;

BYTE* g_pMessageFile = nullptr;
size_t g_nMessageFileSize = 0;
// Rewritten by each Get_emulator_message_line call, so a returned pointer shows its line only
// until the next call.
char g_szMessageBuffer[kEmulatorMessageBufferSize];

// Built byte by byte, so neither alignment nor the machine's byte order matters: 10 27 00 00 gives
// 0x2710, 10000.
DWORD Read_u32(const BYTE* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

WORD Read_u16(const BYTE* bytes) { return static_cast<WORD>(bytes[0] | (bytes[1] << 8)); }

// By bare name (the root of the device), else in the install folder;
// `opened` names the file found, `looked` every place tried.
FILE* Open_message_file(std::string* opened = nullptr, std::string* looked = nullptr) {
  if (looked) looked->clear();
  const auto tried = [&](const char* path) {
    // Added before the open, so that a failure can list every path tried.
    if (looked) *looked += (looked->empty() ? "" : " and ") + Shown_path(path);
    FILE* file = qx::fs::OpenFile(path, "rb");
    if (file && opened) *opened = Shown_path(path);
    return file;
  };
  if (FILE* file = tried("emulate.msg")) return file;
  char path[kFolderPathSize];
  if (!Make_folder_path(g_pszInstallFolder, "emulate.msg", path, sizeof path)) return nullptr;
  return tried(path);
}

// Needs all 76 header bytes, as the check value ends at offset 75. The first test that fails sets
// the code, so a foreign file reports 3 whatever its version byte holds.
int Check_message_header(const BYTE* header) {
  if (memcmp(header, kEmulatorMessageSignature, sizeof kEmulatorMessageSignature) != 0) return 3;
  if (header[kVersionOffset] != kEmulatorMessageVersion) return 4;
  if (Read_u16(header + kCheckValueOffset) != kEmulatorMessageCheckValue) return 5;
  return 0;
}

// What is wrong with a file that was found, by the loaders' codes.
void Note_bad_file(const std::string& file, int code, size_t size) {
  switch (code) {
    case 2:
      Note_setup_problem(file + " is too short or cannot be read (" + std::to_string(size) + " bytes).");
      break;
    case 3:
    case 4:
      Note_setup_problem(file + (code == 3 ? " is not the file the client expects." : " is of another version."));
      break;
    default:
      Note_setup_problem(file + " is damaged (code " + std::to_string(code) + ").");
      break;
  }
}

// The whole file in a buffer that grows by a read piece whenever less than
// one piece is left free; false on a read error or without memory.
bool Read_whole_file(FILE* file, BYTE** data, size_t* size) {
  size_t capacity = kFirstAllocation;
  size_t used = 0;
  BYTE* buffer = static_cast<BYTE*>(malloc(capacity));
  if (!buffer) return false;
  for (;;) {
    // Each fread needs a full piece of room. Five pieces fill the first 10000 bytes; before the
    // sixth the buffer grows to 12000.
    if (capacity - used < kReadPiece) {
      BYTE* grown = static_cast<BYTE*>(realloc(buffer, capacity + kReadPiece));
      // A failed realloc leaves the old block alive, and it is freed after the loop.
      if (!grown) break;
      buffer = grown;
      capacity += kReadPiece;
    }
    const size_t got = fread(buffer + used, 1, kReadPiece, file);
    used += got;
    // A short piece means the end or an error, and ferror tells which. A file of exactly 4000
    // bytes ends with a read of 0.
    if (got < kReadPiece) {
      if (ferror(file)) break;
      *data = buffer;
      *size = used;
      return true;
    }
  }
  free(buffer);
  return false;
}

// Where line `line` of message `message` lies in the loaded file, or an
// error text when it does not.
// Keeps a whole file (header included) once every index entry lies inside
// it; takes the buffer either way.
int Take_message_file(BYTE* data, size_t size) {
  // The file may have changed between the two opens.
  if (size < static_cast<size_t>(kEmulatorMessageIndexEnd) || Check_message_header(data) != 0) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "emulate.msg is too short for its index (%u bytes)",
               static_cast<unsigned>(size));
    free(data);
    return 2;
  }
  // From here the global owns the buffer. Both loaders have freed the former file by now, so
  // nothing is lost.
  g_pMessageFile = data;
  g_nMessageFileSize = size;
  return 0;
}

const char* Locate_line(int message, int line, size_t* offset, int* width) {
  if (message < 0 || message >= kEmulatorMessageCount) return "*Error1*";
  if (!g_pMessageFile) return "*Error2*";
  // The entry of message 3 lies at 76 + 3 x 6 = 94.
  const BYTE* entry =
      g_pMessageFile + kEmulatorMessageHeaderSize + message * kEmulatorMessageIndexEntrySize;
  const BYTE count = entry[5];
  if (line < 0 || line >= count) return "*Error4*";
  *width = entry[4] > kEmulatorMessageWidthMax ? kEmulatorMessageWidthMax : entry[4];
  // 64-bit sums: a crafted base or offset must not wrap past the check.
  const unsigned long long start = static_cast<unsigned long long>(
                                       Read_u32(g_pMessageFile + kTextBaseOffset)) +
                                   Read_u32(entry) + static_cast<unsigned long long>(line) * entry[4];
  if (start + *width > g_nMessageFileSize) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "emulate.msg: line %d of message %d lies outside the file",
               line, message);
    }
    return "*Error3*";
  }
  *offset = static_cast<size_t>(start);
  return nullptr;
}

// `size` must be at least 1, or size - 1 wraps. A buffer of 5 receives "*Err" from "*Error1*".
void Copy_text(char* buffer, size_t size, const char* text) {
  const size_t length = strlen(text);
  const size_t keep = length < size ? length : size - 1;
  memcpy(buffer, text, keep);
  buffer[keep] = 0;
}

void Trim_blanks(char* text) {
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') --length;
  // A text of blanks only is empty from here on, so the leading loop stops at once.
  text[length] = 0;
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  // The regions overlap, hence memmove; the extra byte carries the terminator.
  if (lead > 0) memmove(text, text + lead, length - lead + 1);
}

}  // namespace

int Load_emulator_messages() {
  // Dropped first, so after a failed load no old file remains and lines read "*Error2*".
  Free_emulator_messages();
  std::string opened, looked;
  FILE* file = Open_message_file(&opened, &looked);
  if (!file) {
    Note_setup_problem("emulate.msg was not found: looked for " + looked + "." + kShippedFileHint);
    return 1;
  }
  BYTE header[kEmulatorMessageHeaderSize];
  const size_t got = fread(header, 1, sizeof header, file);
  int code = got == sizeof header ? Check_message_header(header) : 2;
  fclose(file);
  if (code != 0) {
    Note_bad_file(opened, code, got);
    return code;
  }

  file = Open_message_file();
  if (!file) return 2;
  BYTE* data = nullptr;
  size_t size = 0;
  const bool read = Read_whole_file(file, &data, &size);
  fclose(file);
  // Take_message_file owns the buffer whether it succeeds or not, and a failed read has freed its
  // own, so nothing is released here.
  code = read ? Take_message_file(data, size) : 2;
  if (code != 0) Note_bad_file(opened, code, size);
  return code;
}

int Load_emulator_messages_from(const BYTE* data, size_t size) {
  Free_emulator_messages();
  // The header check reads 76 bytes; the full index size is tested later, in Take_message_file.
  if (!data || size < static_cast<size_t>(kEmulatorMessageHeaderSize)) return 2;
  if (const int code = Check_message_header(data)) return code;
  BYTE* copy = static_cast<BYTE*>(malloc(size));
  if (!copy) return 2;
  memcpy(copy, data, size);
  return Take_message_file(copy, size);
}

// May be called with nothing loaded, since free accepts null.
void Free_emulator_messages() {
  free(g_pMessageFile);
  g_pMessageFile = nullptr;
  g_nMessageFileSize = 0;
}

size_t Emulator_messages_size() { return g_nMessageFileSize; }

char* Get_emulator_message(int message, int line, char* buffer, size_t size, int length,
                           int flags) {
  if (!buffer || size == 0) return buffer;
  size_t offset = 0;
  int width = 0;
  if (const char* error = Locate_line(message, line, &offset, &width)) {
    Copy_text(buffer, size, error);
    return buffer;
  }
  if (length <= 0) length = width;
  // Equal is already too long, because the terminator needs a byte: 20 characters in a buffer of
  // 20 are cut to 19.
  if (static_cast<size_t>(length) >= size) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Message %d line %d cut from %d to %u characters",
               message, line, length, static_cast<unsigned>(size - 1));
    }
    length = static_cast<int>(size - 1);
  }
  // With width 20, a length of 30 copies 20 bytes and adds 10 blanks; a length of 5 copies the
  // first 5.
  const int copied = length < width ? length : width;
  memcpy(buffer, g_pMessageFile + offset, static_cast<size_t>(copied));
  if (length > copied) memset(buffer + copied, ' ', static_cast<size_t>(length - copied));
  buffer[length] = 0;
  if (flags & kMessageTrimBlanks) Trim_blanks(buffer);
  return buffer;
}

// Any error text counts as no line, also when no file is loaded.
int Emulator_message_has_line(int message, int line) {
  size_t offset = 0;
  int width = 0;
  return Locate_line(message, line, &offset, &width) ? 0 : 1;
}

char* Get_emulator_message_line(int message, int line, int length, int flags) {
  // 199 characters and the terminator just fill the shared buffer, so no length is cut and logged
  // there.
  if (length > kEmulatorMessageWidthMax) length = kEmulatorMessageWidthMax;
  return Get_emulator_message(message, line, g_szMessageBuffer, sizeof g_szMessageBuffer, length,
                              flags);
}

// `digit` must be 0 to 9. Take "Wait %%1 sec" with text "25" and limit 10: the cut at 10 - 2 + 3 =
// 11 leaves "Wait %%1 se"; the marker is at 5, room is 5, n is 2 and r is 3, giving "Wait 25 se",
// exactly 10 characters.
char* Insert_message_number(char* buffer, size_t size, int digit, const char* text, int limit) {
  if (!buffer || size == 0 || !text) return buffer;
  if (limit < 0) limit = 0;
  if (static_cast<size_t>(limit) >= size) limit = static_cast<int>(size - 1);
  const int textLength = static_cast<int>(strlen(text));
  // The cut leaves room for the text in place of the three marker
  // characters; a text longer than the limit leaves nothing to keep.
  int cut = limit - textLength + 3;
  if (cut < 0) cut = 0;
  if (static_cast<int>(strlen(buffer)) > cut) buffer[cut] = 0;

  const char marker[4] = {'%', '%', static_cast<char>('0' + digit), 0};
  char* found = strstr(buffer, marker);
  // The cut above stays even when there is no marker, or when the cut removed it.
  if (!found) return buffer;
  const int position = static_cast<int>(found - buffer);
  const int room = limit - position;
  if (room < 0) return buffer;
  const int n = textLength < room ? textLength : room;
  const int rest = static_cast<int>(strlen(found + 3));
  const int r = rest < room - n ? rest : room - n;
  // The tail moves before the text is written, because a text longer than the marker would
  // overwrite it.
  memmove(buffer + position + n, found + 3, static_cast<size_t>(r));
  memcpy(buffer + position, text, static_cast<size_t>(n));
  buffer[position + n + r] = 0;
  return buffer;
}

int Load_code_page_file() {
  char path[kFolderPathSize] = "EBCDIC.BIN";
  FILE* file = Make_folder_path(g_pszInstallFolder, "EBCDIC.BIN", path, sizeof path)
                   ? qx::fs::OpenFile(path, "rb")
                   : nullptr;
  if (!file) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Error opening Code Page File %d",
               static_cast<int>(qx::fs::ErrorFromErrno(errno)));
    }
    Note_setup_problem("EBCDIC.BIN was not found: looked for " + Shown_path(path) + "." + kShippedFileHint);
    return 3;
  }
  BYTE header[kCodePageHeaderSize];
  int code = 0;
  // The signature is compared only after a full header was read, its terminating zero included.
  if (fread(header, 1, sizeof header, file) != sizeof header ||
      memcmp(header, kCodePageSignature, sizeof kCodePageSignature) != 0) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Error reading Code Page Header %d", ferror(file));
    Note_setup_problem(Shown_path(path) + " is too short or not the file the client expects.");
    code = 4;
  } else if (header[kCodePageVersionOffset] != kCodePageVersion) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Invalid Code Page Version %02X",
               header[kCodePageVersionOffset]);
    Note_setup_problem(Shown_path(path) + " is of another version.");
    code = 5;
  } else {
    // Read whole before the base tables are touched, so a short file leaves them as they were.
    BYTE tables[512];
    if (fread(tables, 1, sizeof tables, file) != sizeof tables) {
      if (Log_enabled(LOG_WARNING))
        Log_line(LOG_WARNING, LOGMOD_SHELL, "Error reading Code Page Data %d", ferror(file));
      Note_setup_problem(Shown_path(path) + " is too short (its tables are cut).");
      code = 6;
    } else {
      memcpy(g_abBaseE2A, tables, 256);
      memcpy(g_abBaseA2E, tables + 256, 256);
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Read in the Code Page Tables");
      // Must follow the copy: it passes on what the new table holds for 0x20.
      Runtime_services().set_attribute_byte_range(g_abBaseE2A[0x20]);
    }
  }
  // Reached with every code once the file is open, so it is closed exactly once.
  fclose(file);
  return code;
}

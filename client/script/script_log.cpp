/*
 * Builds one line of a script's log in memory and hands it to the file in a single write, then
 * flushes it. Event lines pass through the same writer, so they follow its length limit and
 * escapes. Opening a log puts the byte order mark at the front of an empty file, before a line can
 * be written.
 */
#include "client/script/script_log.h"

#include <cstdarg>

#include "platform/fs/fs.h"
#include "shared/text/text.h"

void Script_log(FILE* file, int indent, const char* format, ...) {
  if (!file || !format) return;
  // The 16 spare bytes put a character halved by this cut past output byte 3990, where the loop
  // below has already stopped.
  char text[kScriptLogLineMax + 16];
  va_list args;
  va_start(args, format);
  qx_vsnprintf(text, sizeof text, format, args);
  va_end(args);

  char line[kScriptLogLineMax + 3];
  int used = 0;
  for (int level = 0; level < indent && used + 2 <= kScriptLogLineMax; ++level) {
    line[used++] = ' ';
    line[used++] = ' ';
  }
  for (const char* at = text; *at;) {
    const unsigned char byte = static_cast<unsigned char>(*at);
    if (byte < 32) {
      if (used + 3 > kScriptLogLineMax) break;
      qx_snprintf(line + used, 4, "\\%02X", byte);
      used += 3;
      ++at;
      continue;
    }
    // A whole character or nothing.
    int length = 1;
    while ((static_cast<unsigned char>(at[length]) & 0xC0) == 0x80 && length < 4) ++length;
    if (Utf8_fit_length(at, length, kScriptLogLineMax - used) < length) break;
    for (int i = 0; i < length; ++i) line[used++] = at[i];
    at += length;
  }
  line[used++] = '\r';
  line[used++] = '\n';
  fwrite(line, 1, static_cast<size_t>(used), file);
  fflush(file);
}

void Script_log_event(FILE* file, const char* event, const char* name) {
  if (!file) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  Script_log(file, 0, "Logging %s for script \"%s\" at %04d-%02d-%02d %02d:%02d:%02d", event, name,
             now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

FILE* Open_script_log_file(const char* path, bool overwrite) {
  if (!path || !*path) return nullptr;
  FILE* file = qx::fs::OpenFile(path, overwrite ? "wb" : "ab");
  if (!file) return nullptr;
  // In append mode the position may still read 0 before the first write, so the size is taken at
  // the end.
  fseek(file, 0, SEEK_END);
  if (ftell(file) == 0) {
    static const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    fwrite(kByteOrderMark, 1, sizeof kByteOrderMark, file);
    fflush(file);
  }
  return file;
}

// SCRIPTS.BIN between the device and the session-monitor console (messages
// 70 and 71): sent in chunks of up to 8000 bytes; received chunk by chunk
// into a file beside it that replaces it only when the transfer ended and
// the file is whole, the previous one kept as the backup.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/net/net_services.h"
#include "client/runtime/problems.h"

namespace {

constexpr DWORD kChunkSize = 8000;
constexpr DWORD kChunkHeaderSize = 12;

// SCRIPTS.BIN's path, kept by the scripts above this layer.
const WCHAR* Scripts_file() { return Net_services().monitor.scripts_file_name(); }

// The scripts path with its last extension replaced by `extension` (a dot
// and three letters).
bool Sibling_name(const char16_t (&extension)[5], WCHAR* sibling) {
  const WCHAR* path = Scripts_file();
  size_t length = 0;
  while (path[length]) ++length;
  size_t cut = length;
  for (size_t i = length; i > 0; --i) {
    if (path[i - 1] == u'.') {
      cut = i - 1;
      break;
    }
    if (path[i - 1] == u'\\' || path[i - 1] == u'/') break;
  }
  if (cut + 5 > MAX_PATH) return false;
  memcpy(sibling, path, cut * sizeof(WCHAR));
  memcpy(sibling + cut, extension, 5 * sizeof(WCHAR));
  return true;
}

void Forget_transfer() {
  g_Monitor.scriptsFile = nullptr;
  g_Monitor.scriptsTransferId = 0;
  g_Monitor.scriptsLastChunk = 0;
}

// Closes and deletes the partial file; SCRIPTS.BIN was never touched.
void Drop_partial() {
  if (g_Monitor.scriptsFile) {
    fclose(g_Monitor.scriptsFile);
    WCHAR partial[MAX_PATH];
    if (Sibling_name(u".NEW", partial)) DeleteFileW(partial);
  }
  Forget_transfer();
}

// A transfer the device did not take: the person hears why when the file
// could not be written, and the console gets the scripts still in force,
// as it does after every change of them.
void Fail_transfer(const char* why) {
  Drop_partial();
  if (why)
    Tell_problem("The scripts sent by the session monitor could not be saved in " +
                 Shown_path(Scripts_file()) + " (" + why + "); the previous scripts are kept.");
  Monitor_send_scripts_file();
}

// The whole new file takes SCRIPTS.BIN's place; the previous one becomes
// the backup.
void Finish_transfer() {
  FILE* file = g_Monitor.scriptsFile;
  const bool written = fflush(file) == 0 && !ferror(file);
  if (fclose(file) != 0 || !written) {
    g_Monitor.scriptsFile = nullptr;
    WCHAR partial[MAX_PATH];
    if (Sibling_name(u".NEW", partial)) DeleteFileW(partial);
    Fail_transfer("the file could not be written whole; the disk may be full");
    return;
  }
  Forget_transfer();
  WCHAR partial[MAX_PATH], backup[MAX_PATH];
  if (!Sibling_name(u".NEW", partial)) return;
  if (GetFileAttributesW(Scripts_file()) != INVALID_FILE_ATTRIBUTES && Sibling_name(u".BAK", backup))
    CopyFileW(Scripts_file(), backup, FALSE);
  if (!MoveFileExW(partial, Scripts_file(), MOVEFILE_REPLACE_EXISTING)) {
    const std::string why = "error " + std::to_string(GetLastError());
    DeleteFileW(partial);
    Fail_transfer(why.c_str());
    return;
  }
  Net_services().monitor.request_scripts_reload();
}

void Write_chunk(const BYTE* data, DWORD length) {
  if (!length) {
    Finish_transfer();
    return;
  }
  if (fwrite(data, 1, length, g_Monitor.scriptsFile) != length)
    Fail_transfer("the file could not be written; the disk may be full");
}

}  // namespace

void Monitor_send_scripts_file() {
  BYTE header[kChunkHeaderSize];
  const DWORD id = GetTickCount();
  DWORD index = 0;
  FILE* file = Scripts_file()[0] ? _wfopen(Scripts_file(), u"rb") : nullptr;
  if (file) {
    static BYTE chunk[kChunkSize];
    for (;;) {
      const size_t got = fread(chunk, 1, kChunkSize, file);
      if (got == 0) break;
      Monitor_put_u32(header, id);
      Monitor_put_u32(header + 4, index);
      Monitor_put_u32(header + 8, DWORD(got));
      Monitor_send_message_parts(kMonitorScriptsOut, 0, header, sizeof header, chunk, DWORD(got));
      ++index;
      if (got < kChunkSize) break;
    }
    fclose(file);
  }
  Monitor_put_u32(header, id);
  Monitor_put_u32(header + 4, index);
  Monitor_put_u32(header + 8, 0);
  Monitor_send_message(kMonitorScriptsOut, 0, header, sizeof header);
}

void Monitor_receive_scripts_chunk(const BYTE* payload, DWORD length) {
  if (length < kChunkHeaderSize) return;
  const DWORD id = Monitor_read_u32(payload);
  const DWORD index = Monitor_read_u32(payload + 4);
  const DWORD dataLength = Monitor_read_u32(payload + 8);
  if (dataLength != length - kChunkHeaderSize || !Scripts_file()[0]) return;
  const BYTE* data = payload + kChunkHeaderSize;
  if (index == 0 && dataLength == 0) {
    Drop_partial();
    DeleteFileW(Scripts_file());
    Net_services().monitor.request_scripts_reload();
    return;
  }
  if (index == 0) {
    // A new transfer replaces one that was left unfinished.
    if (g_Monitor.scriptsFile) Drop_partial();
    WCHAR partial[MAX_PATH];
    g_Monitor.scriptsFile = Sibling_name(u".NEW", partial) ? _wfopen(partial, u"wb") : nullptr;
    if (!g_Monitor.scriptsFile) {
      Fail_transfer("the file could not be created");
      return;
    }
    g_Monitor.scriptsTransferId = id;
    g_Monitor.scriptsLastChunk = 0;
    Write_chunk(data, dataLength);
    return;
  }
  if (g_Monitor.scriptsFile && id == g_Monitor.scriptsTransferId && index == g_Monitor.scriptsLastChunk + 1) {
    g_Monitor.scriptsLastChunk = index;
    Write_chunk(data, dataLength);
    return;
  }
  if (g_Monitor.scriptsFile) {
    Fail_transfer(nullptr);
  } else {
    Forget_transfer();
  }
}

void Monitor_abandon_scripts_transfer() {
  // A console that left in the middle of a transfer leaves the previous
  // scripts in place.
  Drop_partial();
}

void Monitor_remove_scripts_leftover() {
  // A transfer cut by the end of the client left its partial file.
  if (g_Monitor.scriptsFile || !Scripts_file()[0]) return;
  WCHAR partial[MAX_PATH];
  if (Sibling_name(u".NEW", partial)) DeleteFileW(partial);
}

// SCRIPTS.BIN between the device and the session-monitor console (messages
// 70 and 71): sent in chunks of up to 8000 bytes, received chunk by chunk
// with the previous file kept as a backup until the transfer ends.
#include <cstdio>
#include <cstring>

#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/script/script_state.h"

namespace {

constexpr DWORD kChunkSize = 8000;
constexpr DWORD kChunkHeaderSize = 12;

bool Backup_name(WCHAR* backup) {
  const WCHAR* path = g_szScriptsFileName;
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
  memcpy(backup, path, cut * sizeof(WCHAR));
  memcpy(backup + cut, u".BAK", 5 * sizeof(WCHAR));
  return true;
}

void Restore_backup() {
  WCHAR backup[MAX_PATH];
  if (!Backup_name(backup)) return;
  if (GetFileAttributesW(backup) == INVALID_FILE_ATTRIBUTES) return;
  DeleteFileW(g_szScriptsFileName);
  MoveFileW(backup, g_szScriptsFileName);
}

void Forget_transfer() {
  g_Monitor.scriptsFile = nullptr;
  g_Monitor.scriptsTransferId = 0;
  g_Monitor.scriptsLastChunk = 0;
}

// Closes a partial file and puts the previous SCRIPTS.BIN back.
void Roll_back() {
  if (g_Monitor.scriptsFile) {
    fclose(g_Monitor.scriptsFile);
    DeleteFileW(g_szScriptsFileName);
    Restore_backup();
  }
  Forget_transfer();
}

void Write_chunk(const BYTE* data, DWORD length) {
  if (!length) {
    fclose(g_Monitor.scriptsFile);
    Forget_transfer();
    g_bScriptsReloadRequested = 1;
    return;
  }
  if (fwrite(data, 1, length, g_Monitor.scriptsFile) != length) Roll_back();
}

}  // namespace

void Monitor_send_scripts_file() {
  BYTE header[kChunkHeaderSize];
  const DWORD id = GetTickCount();
  DWORD index = 0;
  FILE* file = g_szScriptsFileName[0] ? _wfopen(g_szScriptsFileName, u"rb") : nullptr;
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
  if (dataLength != length - kChunkHeaderSize || !g_szScriptsFileName[0]) return;
  const BYTE* data = payload + kChunkHeaderSize;
  if (index == 0 && dataLength == 0) {
    if (g_Monitor.scriptsFile) fclose(g_Monitor.scriptsFile);
    Forget_transfer();
    DeleteFileW(g_szScriptsFileName);
    g_bScriptsReloadRequested = 1;
    return;
  }
  if (index == 0) {
    // A new transfer replaces one that was left unfinished.
    if (g_Monitor.scriptsFile) Roll_back();
    WCHAR backup[MAX_PATH];
    if (GetFileAttributesW(g_szScriptsFileName) != INVALID_FILE_ATTRIBUTES && Backup_name(backup)) {
      DeleteFileW(backup);
      MoveFileW(g_szScriptsFileName, backup);
    }
    g_Monitor.scriptsFile = _wfopen(g_szScriptsFileName, u"wb");
    if (!g_Monitor.scriptsFile) {
      Forget_transfer();
      Restore_backup();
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
  Roll_back();
}

void Monitor_abandon_scripts_transfer() {
  // A console that left in the middle of a transfer leaves the previous
  // scripts in place.
  if (g_Monitor.scriptsFile) Roll_back();
}

/*
 * Remembers proxy session ids so that a session can be resumed after a disconnect or a restart. A
 * linked list, most recently used first, is the working copy; saving an entry moves it to the
 * front, trims the list and rewrites sessions.dat. Reading the file replaces the list, and a file
 * that is damaged or older than 24 hours is deleted. Lookups use a key of session, terminal type
 * and host, with a fallback to another session's entry. The SSH key lookup at the end is separate
 * and shares only the path helper.
 */
#include "client/net/session_resume.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/config/host_profile_list.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

constexpr WORD kRecordSizeField = kResumeRecordSize;
// The header is the record size (2 bytes), the save time as low and high halves (4 each) and the
// record count (2).
constexpr int kFileHeaderSize = 12;
constexpr size_t kLargestFile = kFileHeaderSize + size_t(kMaxResumeRecords) * kResumeRecordSize;
constexpr uint64_t kValidFor = 864000000000ull;  // 24 hours in 100 ns
constexpr int kKeyOffset = 0;
// The offsets are the file format: 120 bytes of key, 4 of server entry, 257 of id, then one byte
// each for mode and live flag. Changing one makes existing files unreadable.
constexpr int kServerEntryOffset = 120;
constexpr int kIdOffset = 124;
constexpr int kModeOffset = 381;
constexpr int kLiveOffset = 382;
constexpr int kSaveThreshold = 3;

ResumeEntry* g_pResumeList = nullptr;

// Built from single bytes, so the position needs no alignment: 34 12 in the file gives 0x1234.
uint16_t Get16(const BYTE* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t Get32(const BYTE* at) { return uint32_t(Get16(at)) | uint32_t(Get16(at + 2)) << 16; }
void Put16(BYTE* at, uint32_t value) {
  at[0] = BYTE(value);
  at[1] = BYTE(value >> 8);
}
void Put32(BYTE* at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

uint64_t Filetime_value(const FILETIME& time) {
  return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// A file of the configuration folder; empty when the folder is unknown.
std::u16string Config_path(const char* name) {
  char path[kFolderPathSize];
  WCHAR wide[kFolderPathSize];
  // Callers take the empty path as nothing to read or write.
  if (!Config_folder_path(name, path, sizeof path) ||
      MultiByteToWideChar(CP_ACP, 0, path, -1, wide, int(kFolderPathSize)) <= 0) {
    return {};
  }
  return wide;
}

void Decode_record(const BYTE* record, ResumeEntry* entry) {
  for (int i = 0; i < kResumeKeyLength; ++i) entry->key[i] = WCHAR(Get16(record + kKeyOffset + 2 * i));
  entry->key[kResumeKeyLength] = 0;  // an unterminated key stays within its field
  entry->server_entry = int32_t(Get32(record + kServerEntryOffset));
  memcpy(entry->session_id, record + kIdOffset, kResumeIdSize);
  // An id that fills its field in the file is cut by one character so that it always ends.
  entry->session_id[kResumeIdSize - 1] = '\0';
  entry->disconnect_mode = record[kModeOffset];
  entry->live = record[kLiveOffset];
}

void Encode_record(const ResumeEntry& entry, BYTE* record) {
  // Clearing first supplies the terminators and keeps stale memory out of the file. A key of full
  // length is stored without a terminator, which Decode_record adds back.
  memset(record, 0, kResumeRecordSize);
  for (int i = 0; i < kResumeKeyLength && entry.key[i]; ++i) Put16(record + kKeyOffset + 2 * i, entry.key[i]);
  Put32(record + kServerEntryOffset, uint32_t(entry.server_entry));
  memcpy(record + kIdOffset, entry.session_id, strnlen(entry.session_id, kResumeIdSize - 1));
  record[kModeOffset] = entry.disconnect_mode;
  record[kLiveOffset] = entry.live;
}

// "%d;%d;%s" of the session, the terminal type and the display name of the
// session's host profile, cut to 59 characters.
void Make_key(int session, int terminalType, WCHAR (&key)[kResumeKeyLength + 1]) {
  const TelnetSession* telnet = Get_telnet_session(session);
  // Without a session the index is -1, and a missing name becomes empty text. Session 2, terminal
  // type 5 and host "Store" give "2;5;Store".
  const WCHAR* name = Host_profile_display_name(telnet ? telnet->host_profile_index : -1);
  qx_snwprintf(key, kResumeKeyLength + 1, u"%d;%d;%s", session, terminalType, name ? name : u"");
  key[kResumeKeyLength] = 0;
}

// The key from its first ';' on: the terminal type and the host.
const WCHAR* Host_part(const WCHAR* key) {
  // "2;5;Store" gives ";5;Store", so two keys can be compared without their session numbers; a key
  // without a separator is compared whole.
  const WCHAR* separator = wcschr(key, u';');
  return separator ? separator : key;
}

// Another session holds a live proxy session with this id.
bool Id_in_use(int session, const char* id) {
  for (int other = 0; other < g_nSessionCount && other < kMaxSessions; ++other) {
    if (other == session) continue;
    const TelnetSession* telnet = Get_telnet_session(other);
    if (!telnet || (telnet->connect_state != kTelnetConnecting && telnet->connect_state != kTelnetConnected)) continue;
    // A session without a handshake reply is passed over, unless it is a web terminal.
    if (!telnet->handshake_reply && telnet->terminal_type_index != kWebTerminalType) continue;
    if (_stricmp(telnet->proxy_session_id, id) == 0) return true;
  }
  return false;
}

// The target needs room for kProxySessionIdLength characters and the terminator; longer ids are
// cut.
void Copy_id(char* out, const char* id) {
  size_t length = strnlen(id, kProxySessionIdLength);
  memcpy(out, id, length);
  out[length] = '\0';
}

// Moves the entry to the front of the list.
void Move_to_front(ResumeEntry* entry) {
  if (g_pResumeList == entry) return;
  // Walking the links instead of the entries lets the entry be unhooked without tracking its
  // predecessor.
  for (ResumeEntry** link = &g_pResumeList; *link; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  entry->next = g_pResumeList;
  g_pResumeList = entry;
}

// The list holds no more entries than the file can: past that the least
// recently used go, so that new proxy session ids do not grow it without
// end.
void Trim_to_file_size() {
  ResumeEntry* entry = g_pResumeList;
  // Stops on the last entry to keep, or on null if the list is shorter. With a limit of 3 and
  // entries A B C D it stops on C, and D is freed.
  for (int kept = 1; entry && kept < kMaxResumeRecords; ++kept) entry = entry->next;
  if (!entry) return;
  while (ResumeEntry* dropped = entry->next) {
    entry->next = dropped->next;
    free(dropped);
  }
}

// The file read whole; false when it cannot be opened or read, or is larger
// than any valid file.
bool Read_whole(HANDLE file, std::vector<BYTE>& bytes) {
  // The buffer is one byte larger than the largest valid file, so filling it proves the file too
  // large.
  bytes.resize(kLargestFile + 1);
  DWORD total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + total, DWORD(bytes.size()) - total, &got, nullptr)) return false;
    if (got == 0) break;
    total += got;
    // Leaving here also avoids a read of zero bytes, which would look like the end of the file.
    if (total == bytes.size()) return false;
  }
  bytes.resize(total);
  return true;
}

}  // namespace

const ResumeEntry* Resume_list() { return g_pResumeList; }

// Appends to the given list, which must be null or properly ended. False means the header was
// rejected and nothing was added.
bool Parse_sessions_file(const BYTE* bytes, size_t size, const FILETIME& now, ResumeEntry** list) {
  if (size < kFileHeaderSize || Get16(bytes) != kRecordSizeField) return false;
  const uint64_t saved = uint64_t(Get32(bytes + 2)) | uint64_t(Get32(bytes + 6)) << 32;
  // The first test keeps the sum from overflowing. A file saved 23 hours ago passes, one saved 25
  // hours ago does not.
  if (saved > UINT64_MAX - kValidFor || saved + kValidFor < Filetime_value(now)) return false;
  const int count = Get16(bytes + 10);
  // Zero is invalid because the writer deletes the file instead of saving an empty list.
  if (count < 1 || count > kMaxResumeRecords) return false;
  ResumeEntry** tail = list;
  while (*tail) tail = &(*tail)->next;
  for (int i = 0; i < count; ++i) {
    const size_t at = kFileHeaderSize + size_t(i) * kResumeRecordSize;
    // A file cut short still yields its complete records: a count of 3 with room for 2 gives 2
    // entries and true.
    if (at + kResumeRecordSize > size) break;
    // The zeroed memory leaves next null, so the list is properly ended whenever the loop stops.
    auto* entry = static_cast<ResumeEntry*>(calloc(1, sizeof(ResumeEntry)));
    if (!entry) break;
    Decode_record(bytes + at, entry);
    *tail = entry;
    // Adding at the tail keeps the file's order, which is most recently used first.
    tail = &entry->next;
  }
  return true;
}

void Read_sessions_file() {
  // Parsing appends, so old entries must go first; it also leaves the list empty when there is no
  // file.
  Free_resume_list();
  const std::u16string path = Config_path("sessions.dat");
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::vector<BYTE> bytes;
  bool valid = Read_whole(file, bytes);
  // Must be closed before the delete below, because the file was opened without delete sharing.
  CloseHandle(file);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  if (valid) valid = Parse_sessions_file(bytes.data(), bytes.size(), now, &g_pResumeList);
  if (!valid) DeleteFileW(path.c_str());
}

// Saves the entries whose disconnect mode is at most the threshold; the others stay in memory
// only.
void Write_sessions_file(int threshold) {
  const std::u16string path = Config_path("sessions.dat");
  if (path.empty()) return;
  int count = 0;
  for (const ResumeEntry* entry = g_pResumeList; entry; entry = entry->next) count += entry->disconnect_mode <= threshold;
  if (count > kMaxResumeRecords) count = kMaxResumeRecords;
  if (count == 0) {
    // With nothing to save, an old file would bring dropped entries back at the next read.
    DeleteFileW(path.c_str());
    return;
  }
  std::vector<BYTE> bytes(kFileHeaderSize + size_t(count) * kResumeRecordSize);
  Put16(bytes.data(), kRecordSizeField);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  Put32(bytes.data() + 2, now.dwLowDateTime);
  Put32(bytes.data() + 6, now.dwHighDateTime);
  Put16(bytes.data() + 10, uint32_t(count));
  int written = 0;
  // Uses the same test as the count above and stops at count, so the buffer is filled exactly. If
  // there are too many, the least recently used are left out.
  for (const ResumeEntry* entry = g_pResumeList; entry && written < count; entry = entry->next) {
    if (entry->disconnect_mode > threshold) continue;
    Encode_record(*entry, bytes.data() + kFileHeaderSize + size_t(written++) * kResumeRecordSize);
  }
  // A crash while writing must not leave half a list: the new file takes
  // the old one's place in one step.
  const std::u16string temporary = Config_path("sessions.tmp");
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD done = 0;
  // The data is flushed before the rename, so the new name does not stand for unwritten content.
  bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size() &&
            FlushFileBuffers(file);
  CloseHandle(file);
  if (ok) ok = MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) {
    DeleteFileW(temporary.c_str());
    DeleteFileW(path.c_str());
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_TELNET, "sessions.dat could not be written");
  }
}

void Free_resume_list() {
  while (ResumeEntry* entry = g_pResumeList) {
    // The head moves on before the entry is freed. Pointers obtained from Resume_list are invalid
    // afterwards.
    g_pResumeList = entry->next;
    free(entry);
  }
}

void Reset_resume_list() { Free_resume_list(); }

// Returns 1 and fills the outputs that are not null, or returns 0 and leaves them untouched. The
// id buffer must satisfy Copy_id.
int Find_session_resume_entry(int session, int terminalType, char* id, int* entry) {
  WCHAR key[kResumeKeyLength + 1];
  Make_key(session, terminalType, key);
  const ResumeEntry* found = nullptr;
  // An exact key wins over any host match, wherever it stands in the list.
  for (const ResumeEntry* candidate = g_pResumeList; candidate && !found; candidate = candidate->next) {
    if (wcscmp(candidate->key, key) == 0) found = candidate;
  }
  // Otherwise the most recent entry with the same terminal type and host is borrowed: session 2
  // may take "0;5;Store" for "2;5;Store", but not while another session is using that id.
  for (const ResumeEntry* candidate = g_pResumeList; candidate && !found; candidate = candidate->next) {
    if (wcscmp(Host_part(candidate->key), Host_part(key)) == 0 && !Id_in_use(session, candidate->session_id)) {
      found = candidate;
    }
  }
  if (!found) return 0;
  if (id) Copy_id(id, found->session_id);
  if (entry) *entry = found->server_entry;
  return 1;
}

void Save_session_resume_entry(int session, int terminalType, const char* id, int disconnectMode, int live) {
  if (!id || !id[0]) return;
  const TelnetSession* telnet = Get_telnet_session(session);
  WCHAR key[kResumeKeyLength + 1];
  Make_key(session, terminalType, key);
  const int32_t server = telnet && telnet->current_server_entry > 0 ? telnet->current_server_entry : 0;
  // Cut to bytes first, as the entry stores bytes and the comparison below would otherwise differ
  // for larger values.
  const BYTE mode = BYTE(disconnectMode), liveFlag = BYTE(live);
  ResumeEntry* entry = nullptr;
  // The id is looked up before the key, so an id that moved to another session or host takes its
  // entry along instead of being listed twice.
  for (ResumeEntry* candidate = g_pResumeList; candidate && !entry; candidate = candidate->next) {
    if (_stricmp(candidate->session_id, id) == 0) entry = candidate;
  }
  const bool sameId = entry != nullptr;  // the id it holds stays as it is
  if (entry) {
    const bool same = wcscmp(entry->key, key) == 0 && entry->server_entry == server &&
                      entry->disconnect_mode == mode && entry->live == liveFlag;
    // An unchanged entry already in front needs no file write; one further back still has to move
    // up.
    if (same && entry == g_pResumeList) return;
    memcpy(entry->key, key, sizeof key);
  } else {
    // A new id for a known key reuses that key's entry, replacing the old id.
    for (ResumeEntry* candidate = g_pResumeList; candidate && !entry; candidate = candidate->next) {
      if (wcscmp(candidate->key, key) == 0) entry = candidate;
    }
  }
  if (!entry) {
    entry = static_cast<ResumeEntry*>(calloc(1, sizeof(ResumeEntry)));
    if (!entry) return;
    memcpy(entry->key, key, sizeof key);
    entry->next = g_pResumeList;
    g_pResumeList = entry;
  }
  if (!sameId) Copy_id(entry->session_id, id);
  entry->server_entry = server;
  entry->disconnect_mode = mode;
  entry->live = liveFlag;
  // Moving comes before trimming, or the entry just saved could be the one dropped.
  Move_to_front(entry);
  Trim_to_file_size();
  Write_sessions_file(kSaveThreshold);
}

void Save_session_resume_at_disconnect(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  // Only a session that got a handshake reply and has an id can be resumed.
  if (!telnet || !telnet->handshake_reply || !telnet->proxy_session_id[0]) return;
  int current = telnet->current_server_entry;
  // The index is brought into range before it selects the server entry whose disconnect mode is
  // saved.
  if (current < 0 || current >= kMaxServerEntries) current = 0;
  Save_session_resume_entry(session, telnet->terminal_type_index, telnet->proxy_session_id,
                            telnet->server_entries[current].Ferrogate_nDisconnect, 0);
}


// Returns the key's length and a malloc'd copy that the caller must free. On failure, or when data
// is null, the result is 0, and a given pointer is set to null.
int Find_ssh_auth_entry(WORD id, BYTE** data) {
  if (data) *data = nullptr;
  const std::u16string path = Config_path("SSHAUTH.DAT");
  if (path.empty()) return 0;
  std::vector<BYTE> key;
  if (!Find_ssh_auth_key_in_file(path.c_str(), id, key) || key.empty() || !data) return 0;
  *data = static_cast<BYTE*>(malloc(key.size() + 1));
  if (!*data) return 0;
  // The copy gets an extra zero byte at its end, which the returned length does not count.
  memcpy(*data, key.data(), key.size());
  (*data)[key.size()] = 0;
  return int(key.size());
}

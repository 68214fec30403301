// The session resume list: the proxy sessions that a later connect to the
// same host with the same terminal type asks the proxy to resume, kept
// most recently used first and stored in sessions.dat of the configuration
// folder, so that they outlive a restart of the client by up to 24 hours.
// Also the reader of SSHAUTH.DAT, the file from which the proxy handshake
// takes an SSH private key by id.
//
// sessions.dat (little-endian): u16 record size 384, the FILETIME (UTC) of
// the save, u16 record count 1-1000, then the records in list order:
//
//   0    120  key: UTF-16 "%d;%d;%s" of session, terminal type and the
//             host profile's display name, at most 59 characters
//   120  i32  the server entry that held the proxy session
//   124  257  proxy session id, zero-terminated (at most 32 characters)
//   381  u8   disconnect mode (the entry's Ferrogate_nDisconnect)
//   382  u8   live: 1 saved at a successful handshake, 0 at a user's
//             disconnect
//   383  u8   zero
//
// Main thread only.
#pragma once

#include "platform/windows.h"
#include "shared/sshauth/ssh_auth_file.h"

constexpr int kResumeKeyLength = 59;
constexpr int kResumeIdSize = 257;
constexpr int kResumeRecordSize = 384;
constexpr int kMaxResumeRecords = 1000;
constexpr int kProxySessionIdLength = 32;

struct ResumeEntry {
  WCHAR key[kResumeKeyLength + 1];
  int32_t server_entry;
  char session_id[kResumeIdSize];
  BYTE disconnect_mode;
  BYTE live;
  ResumeEntry* next;
};

// The list, most recently used first; null when empty.
const ResumeEntry* Resume_list();

// Loads sessions.dat (an old, malformed or unreadable file is deleted).
void Read_sessions_file();
// Writes the entries whose disconnect mode is at most `threshold` (none:
// the file is deleted); the file is replaced whole or not at all.
void Write_sessions_file(int threshold);
void Free_resume_list();

// The entries of a sessions.dat image saved no earlier than 24 hours
// before `now` (appended to `list` in file order, up to a short record);
// false when the image is malformed or too old.
bool Parse_sessions_file(const BYTE* bytes, size_t size, const FILETIME& now, ResumeEntry** list);

// 1 when an entry applies to the session's host and terminal type: the
// session's own, else one of another session slot whose proxy session id
// no live session is using. Its id (33 bytes) and server entry index are
// copied out (each out may be null).
int Find_session_resume_entry(int session, int terminalType, char* id, int* entry);
// Records the proxy session id for the session's host and terminal type at
// the front of the list and writes sessions.dat (threshold 3) when
// anything changed.
void Save_session_resume_entry(int session, int terminalType, const char* id, int disconnectMode, int live);
// At a user's disconnect: records the session's proxy session (live 0)
// when it holds a handshake reply and a proxy session id.
void Save_session_resume_at_disconnect(int session);

// The length of the key data stored for `id` in SSHAUTH.DAT, with a new
// zero-terminated copy in `data` (free()); 0 when there is none.
int Find_ssh_auth_entry(WORD id, BYTE** data);

// Test control: the list emptied without writing.
void Reset_resume_list();

// The Connection Manager as the cellular connections use it: its ready
// event, establishing and releasing a connection (with the phone switched
// on first), status texts, and the detailed status list.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "client/net/connection_libraries.h"
#include "client/net/wan_connection.h"
#include "client/net/wan_log.h"

namespace {

constexpr DWORD kReadyWaitMs = 1000;
constexpr DWORD kSwitchOnLimitMs = 30000;
constexpr DWORD kSwitchOnPollMs = 200;
constexpr DWORD kSwitchedOnSettleMs = 500;
constexpr DWORD kEstablishTimeoutMs = 30000;
// A status list past this size is not believed.
constexpr DWORD kMaxDetailedStatusBytes = 1u << 20;
// Times the list is asked for again when it grew since its size was told.
constexpr int kDetailedStatusTries = 3;

struct StatusText {
  DWORD status;
  const WCHAR* text;
};

constexpr StatusText kStatusTexts[] = {
    {CONNMGR_STATUS_CONNECTED, u"Connection is up."},
    {CONNMGR_STATUS_SUSPENDED, u"The connection is up but suspended."},
    {CONNMGR_STATUS_DISCONNECTED, u"The connection got disconnected."},
    {CONNMGR_STATUS_CONNECTIONFAILED, u"Verify the modem connection settings."},
    {CONNMGR_STATUS_CONNECTIONCANCELED, u"The user cancelled the connection."},
    {CONNMGR_STATUS_CONNECTIONDISABLED, u"The connection is disabled."},
    {CONNMGR_STATUS_NOPATHTODESTINATION, u"No path could be found to destination."},
    {CONNMGR_STATUS_WAITINGFORPATH, u"Waiting for a path to the destination."},
    {CONNMGR_STATUS_WAITINGFORPHONE, u"A voice call is in progress."},
    {CONNMGR_STATUS_PHONEOFF, u"The phone is off."},
    {CONNMGR_STATUS_EXCLUSIVECONFLICT, u"The connection is being used exclusively by another application."},
    {CONNMGR_STATUS_NORESOURCES, u"Failed to allocate resources to make the connection."},
    {CONNMGR_STATUS_CONNECTIONLINKFAILED, u"Connection link disconnected prematurely."},
    {CONNMGR_STATUS_AUTHENTICATIONFAILED, u"Failed to authenticate user."},
    {CONNMGR_STATUS_WAITINGCONNECTION, u"Connection attempt is in-progress."},
    {CONNMGR_STATUS_WAITINGFORRESOURCE, u"The connection is in use by another application."},
    {CONNMGR_STATUS_WAITINGFORNETWORK, u"Network is used by a higher priority application, or the device is roaming."},
    {CONNMGR_STATUS_WAITINGDISCONNECTION, u"Connection is coming down."},
    {CONNMGR_STATUS_WAITINGCONNECTIONABORT, u"Aborting connection attempt."},
};

constexpr DWORD kCellularParams =
    CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE | CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION;

// Subtypes that fit a profile's connection type (0 packet data, 1 dial-up).
bool Subtype_fits(int type, DWORD subtype) {
  switch (type) {
    case 0: return subtype == 2 || subtype == 6 || subtype == 7;
    case 1: return subtype == 1 || subtype == 3 || subtype == 4 || subtype == 5;
    default: return false;
  }
}

// A null flag means the caller cannot cancel.
bool Cancelled(const std::atomic<BYTE>* cancel) { return cancel && *cancel; }

// One entry of the detailed status list, copied out of the library's
// buffer.
struct ConnectionEntry {
  DWORD params;
  DWORD type;
  DWORD subtype;
  DWORD status;
  std::u16string description;
  bool hasDescription;
};

// The list, read whole and checked: every record and every text must lie
// inside the buffer the library filled, or nothing of it is used. False
// when a list was there but was refused.
bool Read_detailed_status(std::vector<ConnectionEntry>& entries) {
  entries.clear();
  DWORD size = 0;
  // With no buffer this only asks for the size. An answer other than "buffer too small" leaves the
  // list empty and still counts as success, so callers see no connections and no warning is
  // logged.
  HRESULT result = ConnMgrQueryDetailedStatus(nullptr, &size);
  if (result != Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER)) return true;  // none, or no Connection Manager
  std::unique_ptr<uint64_t[]> buffer;
  // The list can grow between two calls. If 400 bytes were told but 600 are needed by now, the
  // first pass stores 600 in size and the second allocates 75 elements. When the last try is still
  // too small, the S_OK test below refuses the list.
  for (int attempt = 0; attempt < kDetailedStatusTries && result == Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER);
       ++attempt) {
    // Checked on each pass, since a retry brings a new size. The lower bound leaves room for the
    // first record, which is always looked at.
    if (size < sizeof(CONNMGR_CONNECTION_DETAILED_STATUS) || size > kMaxDetailedStatusBytes) return false;
    buffer.reset(new (std::nothrow) uint64_t[(size + 7) / 8]);
    if (!buffer) return false;
    // The call may overwrite its size argument, so it gets a copy; size keeps the length the
    // buffer was allocated for, which the bounds below rest on.
    DWORD given = size;
    result = ConnMgrQueryDetailedStatus(reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.get()), &given);
    if (result == Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER)) size = given;
  }
  if (result != S_OK) return false;

  const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer.get());
  const uintptr_t end = begin + size;
  // Subtracting from end avoids the wrap that adding bytes to an address could cause. With end at
  // 1200, 16 bytes at 1190 fail because only 10 are left.
  auto inside = [&](const void* pointer, size_t bytes) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(pointer);
    return at >= begin && at <= end && bytes <= end - at;
  };
  // Drops the entries already collected, so a list that fails halfway yields nothing.
  auto refuse = [&] {
    entries.clear();
    return false;
  };
  const auto* record = reinterpret_cast<const CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.get());
  // Each record takes room of its own, so more than this is a loop.
  const size_t most = size / sizeof(CONNMGR_CONNECTION_DETAILED_STATUS);
  for (size_t count = 0; record; ++count, record = record->pNext) {
    // The order matters: the count stops a circular chain, and the record must lie inside the
    // buffer before a field of it is read. pNext is followed only from a record that passed.
    if (count >= most || !inside(record, sizeof *record) ||
        reinterpret_cast<uintptr_t>(record) % alignof(CONNMGR_CONNECTION_DETAILED_STATUS) != 0) {
      return refuse();
    }
    ConnectionEntry entry{record->dwParams, record->dwType, record->dwSubtype, record->dwConnectionStatus, {}, false};
    if (const WCHAR* text = record->szDescription) {
      if (!inside(text, sizeof(WCHAR)) || reinterpret_cast<uintptr_t>(text) % alignof(WCHAR) != 0) return refuse();
      const size_t room = (end - reinterpret_cast<uintptr_t>(text)) / sizeof(WCHAR);
      size_t length = 0;
      while (length < room && text[length]) ++length;
      // No terminator before the end of the buffer. With 10 bytes left room is 5: four characters
      // and a zero pass, five non-zero characters are refused.
      if (length == room) return refuse();
      entry.description.assign(text, length);
      entry.hasDescription = true;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

// The list for the operations below, each entry logged.
std::vector<ConnectionEntry> Listed_connections() {
  std::vector<ConnectionEntry> entries;
  if (!Read_detailed_status(entries))
    Log_wan(LOG_WARNING, "- The Connection Manager's connection list does not hold together; it is not used.");
  for (const ConnectionEntry& entry : entries) {
    Log_wan(LOG_INFO, "ConnDetails: %.255S, params: %#x, type: %u, subtype: %u", entry.description.c_str(),
            entry.params, entry.type, entry.subtype);
  }
  return entries;
}

}  // namespace

// A null buffer or a size of zero skips the text and still tells whether the status is known. A
// longer text is cut to fit, with its terminator.
int Connmgr_status_text(DWORD status, WCHAR* buffer, int size) {
  for (const StatusText& known : kStatusTexts) {
    if (known.status == status) {
      if (buffer && size > 0) StringCchCopyW(buffer, size_t(size), known.text);
      return 1;
    }
  }
  if (buffer && size > 0) StringCchCopyW(buffer, size_t(size), u"Unknown error.");
  return 0;
}

// A missing event, a timeout and a failed wait all end in the same warning. The event handle
// belongs to this function and is closed before the outcome is looked at.
bool IsConnMgrReady() {
  if (HANDLE event = ConnMgrApiReadyEvent()) {
    const DWORD waited = WaitForSingleObject(event, kReadyWaitMs);
    CloseHandle(event);
    if (waited == WAIT_OBJECT_0) return true;
  }
  Log_wan(LOG_WARNING, "- Connection Manager is not ready.\n  The connection cannot be made.");
  return false;
}

// Blocks its caller through up to two long waits, for the phone and then for the connection,
// looking at the cancel flag between steps. A cancel outside the switch-on loop leaves message
// untouched, so E_FAIL does not promise a text.
HRESULT ExtendedNetworkConnect(HANDLE* connection, const GUID& destination, const std::atomic<BYTE>* cancel,
                               DWORD* status, WCHAR* message, int messageSize) {
  *connection = nullptr;
  *status = 0;
  Log_wan(LOG_INFO, "- Setup a broadband connection...");
  // 0, the answer for an unknown state or no cellular line, is not full either, so it takes the
  // switch-on path and fails there at the limit unless the state turns full.
  DWORD state = Get_phone_equipment_state();
  if (Cancelled(cancel)) return E_FAIL;
  if (state != LINEEQUIPSTATE_FULL) {
    Show_modem_screen_line("Switching Phone On");
    Log_wan(LOG_INFO, "- Activating the phone.");
    Set_phone_equipment_state(LINEEQUIPSTATE_FULL);
    if (Cancelled(cancel)) return E_FAIL;
    Log_wan(LOG_INFO, "- Wait for phone to turn on...");
    const DWORD start = GetTickCount();
    for (int attempt = 1; state != LINEEQUIPSTATE_FULL; ++attempt) {
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
      // 512 ms. A cancel in this loop leaves the same text as a timeout.
      if (Cancelled(cancel) || GetTickCount() - start >= kSwitchOnLimitMs) {
        StringCchCopyW(message, size_t(messageSize),
                       u"Switching the phone on failed. Please try again or try another Host Profile.");
        return E_FAIL;
      }
      Sleep(kSwitchOnPollMs);
      state = Get_phone_equipment_state();
      Log_wan(LOG_INFO, "   Attempt %d: %u", attempt, state);
    }
    Sleep(kSwitchedOnSettleMs);
  }
  if (Cancelled(cancel)) return E_FAIL;
  Show_modem_screen_line("Connecting Modem");
  Log_wan(LOG_INFO, "- ConnMgrEstablishConnectionSync...");
  CONNMGR_CONNECTIONINFO info{};
  info.cbSize = sizeof info;
  info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info.dwFlags = CONNMGR_FLAG_NO_ERROR_MSGS;
  info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
  info.guidDestNet = destination;
  // The cancel flag is not looked at during this call, so a cancel may have to wait out the 30
  // seconds.
  const HRESULT result = ConnMgrEstablishConnectionSync(&info, connection, kEstablishTimeoutMs, status);
  // Whatever handle the call stored stays in *connection, so the caller can have one to release
  // even after E_FAIL.
  if (Cancelled(cancel)) return E_FAIL;
  Connmgr_status_text(*status, message, messageSize);
  if (SUCCEEDED(result) && (*status & CONNMGR_STATUS_CONNECTED)) {
    Log_wan(LOG_INFO, "- Broadband connection is active.");
  } else {
    Log_wan(LOG_INFO, "- Broadband connection could not be activated");
  }
  return result;
}

void ExtendedNetworkDisconnect(HANDLE connection) {
  Log_wan(LOG_INFO, "- Broadband connection is released.");
  ConnMgrReleaseConnection(connection, 0);
}

// Goes through the whole list even after a match, because names can repeat: with one entry down
// and another up, *connected ends TRUE. Names are compared exactly, including case.
BOOL WanDoesConnectionExist(const WCHAR* name, int type, BOOL* connected) {
  *connected = FALSE;
  Log_wan(LOG_INFO, "WanDoesConnectionExist(%.255S)", name);
  bool found = false;
  for (const ConnectionEntry& entry : Listed_connections()) {
    if (!(entry.params & kCellularParams) || entry.type != CM_CONNTYPE_CELLULAR || !Subtype_fits(type, entry.subtype))
      continue;
    if (!entry.hasDescription || entry.description != name) continue;
    found = true;
    // The status field counts only when its parameter bit says it was filled in.
    if ((entry.params & CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS) && (entry.status & CONNMGR_STATUS_CONNECTED))
      *connected = TRUE;
  }
  Log_wan(LOG_INFO, "WanDoesConnectionExist: %s, connected: %s", Wan_yes_no(found), Wan_yes_no(*connected));
  return found ? TRUE : FALSE;
}

BOOL Wan_connection_listed(const WCHAR* name) {
  for (const ConnectionEntry& entry : Listed_connections())
    if (entry.hasDescription && entry.description == name) return TRUE;
  return FALSE;
}

void WanConnectionsAddToComboBox(HWND combo) {
  Log_wan(LOG_INFO, "WanConnectionsAddToComboBox()");
  for (const ConnectionEntry& entry : Listed_connections()) {
    if (!(entry.params & kCellularParams) || entry.type != CM_CONNTYPE_CELLULAR || entry.subtype < 1 ||
        entry.subtype > 7 || !entry.hasDescription) {
      continue;
    }
    const LPARAM text = reinterpret_cast<LPARAM>(entry.description.c_str());
    // Start index -1 searches the whole box, so a name repeated in the list is also added just
    // once. This search ignores case.
    if (SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), text) != CB_ERR) continue;
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, text);
    if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(index), 0);
  }
}

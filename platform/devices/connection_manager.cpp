// The Connection Manager's functions over the back-end: records and
// handles as the device's programs see them.
#include <cstring>
#include <mutex>

#include "platform/core/strings.h"
#include "platform/devices/connection_services.h"
#include "platform/kernel/kernel.h"

namespace qx::devices {
namespace {

// State shared by the ready event and the detailed status query, both guarded by the one lock.
struct ReadyEvents {
  std::mutex lock;
  std::vector<HANDLE> waiting;  // handed out before the Connection Manager was ready
  DetailedStatusFault fault = DetailedStatusFault::None;
};

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed.
ReadyEvents& State() {
  static ReadyEvents* state = new ReadyEvents;
  return *state;
}

// Connection handles are the back-end's ids; 0 and -1 are never ids.
HANDLE ToHandle(DWORD id) { return reinterpret_cast<HANDLE>(uintptr_t(id)); }
// Anything above 0xFFFFFFFE, -1 included, becomes 0, which the release refuses as no id.
DWORD FromHandle(HANDLE handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  return value <= 0xFFFFFFFEu ? DWORD(value) : 0;
}

// Rounds up to a multiple of 8, so a record placed after a text is aligned again: 13 becomes 16,
// and 16 stays 16.
size_t Aligned(size_t size) { return (size + 7) & ~size_t(7); }
// Counts the terminator: four characters take 10 bytes, rounded to 16.
size_t TextBytes(const std::u16string& text) { return Aligned((text.size() + 1) * sizeof(WCHAR)); }

}  // namespace

void SignalConnectionManagerReady() {
  ReadyEvents& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  for (HANDLE event : state.waiting) SetEvent(event);  // a handle closed meanwhile is refused
  // Each event is signalled once; the list starts afresh should the manager become unready again.
  state.waiting.clear();
}

void SetDetailedStatusFault(DetailedStatusFault fault) {
  ReadyEvents& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.fault = fault;
}

HANDLE ConnMgrApiReadyEvent() {
  const bool ready = Services().Ready();
  // A manual-reset event: once signalled it stays so for every later wait.
  HANDLE event = CreateEventW(nullptr, TRUE, ready ? TRUE : FALSE, nullptr);
  if (event && !ready) {
    ReadyEvents& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.waiting.push_back(event);
  }
  return event;
}

HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info) {
  if (!info) return E_INVALIDARG;
  const std::vector<ConnectionDestination> destinations = Services().Destinations();
  // A caller can count the index up from 0 until E_FAIL marks the end of the list.
  if (index < 0 || size_t(index) >= destinations.size()) return E_FAIL;
  std::memset(info, 0, sizeof *info);
  info->guid = destinations[size_t(index)].guid;
  StringCchCopyW(info->szDescription, 128, destinations[size_t(index)].description.c_str());
  return S_OK;
}

HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                       DWORD* status) {
  // A larger cbSize passes, a smaller one does not, since fields up to the full record may be
  // read.
  if (!info || !connection || !status || info->cbSize < sizeof(CONNMGR_CONNECTIONINFO)) return E_INVALIDARG;
  if (!(info->dwParams & CONNMGR_PARAM_GUIDDESTNET)) return E_INVALIDARG;
  DWORD id = 0;
  const HRESULT result = Services().Establish(info->guidDestNet, timeoutMs, &id, status);
  *connection = SUCCEEDED(result) ? ToHandle(id) : nullptr;
  return result;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache) {
  const DWORD id = FromHandle(connection);
  if (id == 0) return E_INVALIDARG;
  return Services().Release(id, cache != 0);
}

// The description must match exactly, case included; the first match wins, and without one the
// destination is left untouched.
HRESULT ConnMgrMapConRef(ConnMgrConRefTypeEnum type, LPCWSTR reference, GUID* destination) {
  if (type != ConRefType_NAP || !reference || !destination) return E_INVALIDARG;
  for (const CellularConnection& connection : Services().Connections()) {
    if (connection.description == reference) {
      *destination = connection.destination;
      return S_OK;
    }
  }
  return E_FAIL;
}

// Meant to be called twice: a null or short buffer yields the size needed, then a buffer of that
// size is filled.
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size) {
  if (!size) return E_INVALIDARG;
  const std::vector<CellularConnection> connections = Services().Connections();
  size_t needed = 0;
  for (const CellularConnection& connection : connections)
    needed += Aligned(sizeof(CONNMGR_CONNECTION_DETAILED_STATUS)) + TextBytes(connection.description);
  DetailedStatusFault fault;
  {
    ReadyEvents& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    // Copied under the lock so that the rest works on one unchanging value.
    fault = state.fault;
  }
  // A list that grew meanwhile never fits the size the caller was told.
  if (fault == DetailedStatusFault::GrowsBeforeRead && buffer && *size >= needed && needed > 0) {
    *size = DWORD(needed + Aligned(sizeof(CONNMGR_CONNECTION_DETAILED_STATUS)) + 8);
    // A retry with the size just reported gets this answer again for as long as the fault is set.
    return Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER);
  }
  if (needed == 0) {
    *size = 0;
    return S_OK;
  }
  if (!buffer || *size < needed) {
    *size = DWORD(needed);
    return Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER);
  }
  BYTE* base = reinterpret_cast<BYTE*>(buffer);
  // Clears the whole buffer, so the last pNext is null and the fields not set below read as 0.
  std::memset(base, 0, *size);
  size_t at = 0;
  CONNMGR_CONNECTION_DETAILED_STATUS* previous = nullptr;
  WCHAR* lastText = nullptr;
  // Each record is followed directly by its own text, with the same rounding as in the size
  // computed above; the two must change together or the writes would overrun the buffer.
  for (const CellularConnection& connection : connections) {
    auto* record = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(base + at);
    at += Aligned(sizeof *record);
    auto* text = reinterpret_cast<WCHAR*>(base + at);
    std::memcpy(text, connection.description.c_str(), (connection.description.size() + 1) * sizeof(WCHAR));
    at += TextBytes(connection.description);
    record->dwVer = CONNMGRDETAILEDSTATUS_VERSION;
    record->dwParams = connection.params;
    record->dwType = connection.type;
    record->dwSubtype = connection.subtype;
    record->guidDestNet = connection.destination;
    record->szDescription = text;
    record->dwConnectionStatus = connection.status;
    if (previous) previous->pNext = record;
    previous = record;
    lastText = text;
  }
  if (fault == DetailedStatusFault::NextOutsideBuffer) {
    // Points the first record's link 64 bytes past the buffer's end.
    buffer->pNext = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(reinterpret_cast<uintptr_t>(base) + *size + 64);
  } else if (fault == DetailedStatusFault::UnterminatedDescription) {
    // Overwrites every zero from the last text to the buffer's end, so no terminator is left for
    // that text inside the buffer.
    for (WCHAR* c = lastText; reinterpret_cast<BYTE*>(c + 1) <= base + *size; ++c)
      if (*c == 0) *c = u'X';
  }
  return S_OK;
}

}  // namespace qx::devices

// The telephony line functions over the back-end's line devices: line
// applications and open lines are ids of this module, and the cellular
// line's equipment state and registration reach the back-end only through
// a line opened on a cellular device.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/devices/connection_services.h"
#include "platform/kernel/kernel.h"

namespace qx::devices {
namespace {

// The major version sits in the high word and the minor in the low word, so plain integer
// comparison orders versions correctly: 0x00010003 is 1.3.
constexpr DWORD kLowestApiVersion = 0x00010003;

struct LineApp {
  HANDLE event = nullptr;
};

// `device` is an index into the back-end's current LineDevices() list, not a copy of the device,
// so what it refers to is looked up again at each use.
struct OpenLine {
  HLINEAPP app = 0;
  DWORD device = 0;
};

struct Lines {
  std::mutex lock;
  std::map<HLINEAPP, LineApp> apps;
  std::map<HLINE, OpenLine> lines;
  DWORD next = 0x100;
};

Lines& Table() {
  // Allocated once and not deleted, so the table stays usable while other static objects are being
  // destroyed at exit.
  static Lines* lines = new Lines;
  return *lines;
}

// Takes the table lock itself; a caller already holding it would deadlock, as std::mutex is not
// recursive.
bool KnownApp(HLINEAPP app) {
  Lines& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.apps.count(app) != 0;
}

// 0 when the line is open on a cellular device, else the line error.
LONG CellularLine(HLINE line) {
  DWORD device = 0;
  {
    // The lock covers just the lookup. The device index is copied out because another thread may
    // close the line, and so invalidate the iterator, once the lock is released.
    Lines& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.lines.find(line);
    if (found == table.lines.end()) return LINEERR_INVALLINEHANDLE;
    device = found->second.device;
  }
  const std::vector<LineDevice> devices = Services().LineDevices();
  // The list may have shrunk since the line was opened: a line on device 1 gets
  // LINEERR_OPERATIONUNAVAIL once one device is left.
  return device < devices.size() && devices[device].cellular ? 0 : LINEERR_OPERATIONUNAVAIL;
}

}  // namespace

LONG lineInitializeEx(HLINEAPP* app, HINSTANCE, LINECALLBACK, LPCWSTR, DWORD* deviceCount, DWORD* apiVersion,
                      LINEINITIALIZEEXPARAMS* params) {
  if (!app || !deviceCount || !apiVersion) return LINEERR_INVALPOINTER;
  if (*apiVersion < kLowestApiVersion || *apiVersion > TAPI_CURRENT_VERSION) return LINEERR_INCOMPATIBLEAPIVERSION;
  if (params && params->dwTotalSize < sizeof *params) return LINEERR_STRUCTURETOOSMALL;
  LineApp entry;
  // The manual-reset event belongs to the application's entry, and lineShutdown closes it; the
  // caller gets the handle to use, not to close.
  if (params && params->dwOptions == LINEINITIALIZEEXOPTION_USEEVENT) {
    entry.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    params->hEvent = entry.event;
  }
  if (params) params->dwNeededSize = params->dwUsedSize = sizeof *params;
  Lines& table = Table();
  // Held through the LineDevices() call below, so a back-end must not call back into the line
  // functions from there.
  std::lock_guard<std::mutex> hold(table.lock);
  *app = table.next++;
  table.apps[*app] = entry;
  *deviceCount = DWORD(Services().LineDevices().size());
  return 0;
}

LONG lineShutdown(HLINEAPP app) {
  Lines& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = table.apps.find(app);
  if (found == table.apps.end()) return LINEERR_INVALAPPHANDLE;
  if (found->second.event) CloseHandle(found->second.event);
  table.apps.erase(found);
  // Lines left open by this application go with it, and their handles then fail as invalid.
  // erase() returns the next element, since an erased iterator cannot be advanced.
  for (auto line = table.lines.begin(); line != table.lines.end();)
    line = line->second.app == app ? table.lines.erase(line) : std::next(line);
  return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion, DWORD* apiVersion,
                             LINEEXTENSIONID* extension) {
  if (!KnownApp(app)) return LINEERR_INVALAPPHANDLE;
  if (device >= Services().LineDevices().size()) return LINEERR_BADDEVICEID;
  if (!apiVersion || !extension) return LINEERR_INVALPOINTER;
  // Succeeds when the caller's range overlaps the supported one, and the highest common version is
  // chosen below. A high version of 0x00010002 fails.
  if (lowVersion > TAPI_CURRENT_VERSION || highVersion < kLowestApiVersion || lowVersion > highVersion)
    return LINEERR_INCOMPATIBLEAPIVERSION;
  *apiVersion = std::min(highVersion, TAPI_CURRENT_VERSION);
  std::memset(extension, 0, sizeof *extension);
  return 0;
}

LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD, DWORD, LINEDEVCAPS* caps) {
  if (!KnownApp(app)) return LINEERR_INVALAPPHANDLE;
  const std::vector<LineDevice> devices = Services().LineDevices();
  if (device >= devices.size()) return LINEERR_BADDEVICEID;
  if (!caps) return LINEERR_INVALPOINTER;
  const DWORD total = caps->dwTotalSize;
  if (total < sizeof *caps) return LINEERR_STRUCTURETOOSMALL;
  // Clears all but the leading dwTotalSize, which is the caller's to set.
  std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof *caps - sizeof(DWORD));
  const std::u16string& name = devices[device].name;
  // Counts the terminator: "Cellular Line" is 13 characters, so 28 bytes.
  const DWORD nameBytes = DWORD((name.size() + 1) * sizeof(WCHAR));
  caps->dwNeededSize = DWORD(sizeof *caps) + nameBytes;
  caps->dwUsedSize = sizeof *caps;
  caps->dwPermanentLineID = device + 1;
  caps->dwStringFormat = STRINGFORMAT_UNICODE;
  caps->dwNumAddresses = 1;
  caps->dwMediaModes = LINEMEDIAMODE_DATAMODEM;
  // A buffer too small for the name still succeeds, with name offset and size left at zero; the
  // caller sees dwNeededSize above dwTotalSize and can retry with a larger buffer.
  if (caps->dwNeededSize <= total) {
    caps->dwLineNameOffset = sizeof *caps;
    caps->dwLineNameSize = nameBytes;
    std::memcpy(reinterpret_cast<BYTE*>(caps) + sizeof *caps, name.c_str(), nameBytes);
    caps->dwUsedSize = caps->dwNeededSize;
  }
  return 0;
}

// Any listed device can be opened; whether it is cellular is checked when a cellular function uses
// the line.
LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD, DWORD, DWORD_PTR, DWORD, DWORD, const void*) {
  if (!KnownApp(app)) return LINEERR_INVALAPPHANDLE;
  if (device >= Services().LineDevices().size()) return LINEERR_BADDEVICEID;
  if (!line) return LINEERR_INVALPOINTER;
  Lines& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  *line = table.next++;
  table.lines[*line] = {app, device};
  return 0;
}

LONG lineClose(HLINE line) {
  Lines& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  // erase() returns the number removed, so closing the same line twice fails the second time.
  return table.lines.erase(line) ? 0 : LINEERR_INVALLINEHANDLE;
}

LONG lineRegister(HLINE line, DWORD mode, LPCWSTR operatorName, DWORD) {
  if (LONG error = CellularLine(line)) return error;
  // A null operator name reaches the back-end as an empty string.
  return Services().Register(mode, operatorName ? operatorName : u"");
}

LONG lineUnregister(HLINE line) {
  if (LONG error = CellularLine(line)) return error;
  return Services().Unregister();
}

LONG lineGetEquipmentState(HLINE line, DWORD* equipment, DWORD* radio) {
  if (LONG error = CellularLine(line)) return error;
  // Checked after the line, so a bad handle is reported ahead of a null pointer.
  if (!equipment || !radio) return LINEERR_INVALPOINTER;
  return Services().GetEquipmentState(equipment, radio);
}

LONG lineSetEquipmentState(HLINE line, DWORD state) {
  if (LONG error = CellularLine(line)) return error;
  return Services().SetEquipmentState(state);
}

}  // namespace qx::devices

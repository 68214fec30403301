// The phone: its presence in the registry, and the cellular line's
// equipment state through the telephony line functions.
#include <memory>
#include <new>

#include "client/net/connection_libraries.h"
#include "client/net/wan_connection.h"
#include "client/net/wan_log.h"

namespace {

constexpr WCHAR kLineAppName[] = u"Quorvane Oskerwind Agent";
constexpr WCHAR kCellularLineName[] = u"Cellular Line";
constexpr DWORD kFirstCapsSize = 292;
// A capabilities record past this size is not believed.
constexpr DWORD kMaxCapsSize = 64 * 1024;
// Line devices looked at, at most.
constexpr DWORD kMaxLineDevices = 1024;

constexpr DWORD kPhoneStatusPresent = 0x20;

// Results of Set_phone_equipment_state.
enum : int {
  kNoCellularLine = 0,
  kStateSet = 1,
  kLineNotOpened = 2,
  kStateNotRead = 8,
  kStateNotSet = 16,
  kNotUnregistered = 32,
  kNotRegistered = 64,
};

// The cellular line, found and opened; closed and shut down at the end.
class CCellularLine {
 public:
  // The two flags record how far Open came, so a failure halfway undoes just the finished steps.
  // The line is closed before the line session it was opened in.
  ~CCellularLine() {
    if (m_bOpened) lineClose(m_hLine);
    if (m_bStarted) lineShutdown(m_hApp);
  }
  // kStateSet when open, else kNoCellularLine or kLineNotOpened.
  int Open() {
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
    DWORD devices = 0;
    DWORD version = TAPI_CURRENT_VERSION;
    if (lineInitializeEx(&m_hApp, nullptr, nullptr, kLineAppName, &devices, &version, &params) != 0)
      return kNoCellularLine;
    m_bStarted = true;
    if (devices > kMaxLineDevices) devices = kMaxLineDevices;
    // Valid indexes end at devices - 1, so devices itself stands for none found, also when there
    // are no devices. It is set after the cap above so that both agree.
    DWORD found = devices;
    for (DWORD device = 0; device < devices; ++device) {
      DWORD negotiated = 0;
      LINEEXTENSIONID extension{};
      // Lowest and highest version are the same, so a device that cannot speak exactly this
      // version is skipped.
      if (lineNegotiateAPIVersion(m_hApp, device, TAPI_CURRENT_VERSION, TAPI_CURRENT_VERSION, &negotiated,
                                  &extension) != 0) {
        continue;
      }
      std::u16string name;
      if (Line_name(device, name) && name == kCellularLineName) {
        found = device;  // the last one when several match
        Log_wan(LOG_INFO, "- Device: %S, ID: %d", name.c_str(), int(device));
      }
    }
    if (found == devices) return kNoCellularLine;
    if (lineOpen(m_hApp, found, &m_hLine, TAPI_CURRENT_VERSION, 0, 0, LINECALLPRIVILEGE_OWNER,
                 LINEMEDIAMODE_DATAMODEM, nullptr) != 0) {
      return kLineNotOpened;
    }
    m_bOpened = true;
    return kStateSet;
  }
  HLINE Line() const { return m_hLine; }

 private:
  // The device's line name, read only from inside the record the library
  // filled (asked again with the size it needs when the first is short).
  bool Line_name(DWORD device, std::u16string& name) {
    // If 500 bytes are needed, the first pass only raises size from 292 to 500 and the second
    // reads the record. A record that has grown again by then gives no name.
    DWORD size = kFirstCapsSize;
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::unique_ptr<DWORD[]> record(new (std::nothrow) DWORD[(size + 3) / 4]());
      if (!record) return false;
      auto* caps = reinterpret_cast<LINEDEVCAPS*>(record.get());
      // The library learns the buffer's length from this field, so it is set before the call.
      caps->dwTotalSize = size;
      if (lineGetDevCaps(m_hApp, device, TAPI_CURRENT_VERSION, 0, caps) != 0) return false;
      if (caps->dwNeededSize > size) {
        if (caps->dwNeededSize > kMaxCapsSize) return false;
        size = caps->dwNeededSize;
        continue;
      }
      // A used size beyond the buffer is cut to it, since the name's bounds rest on it.
      const DWORD used = caps->dwUsedSize < size ? caps->dwUsedSize : size;
      const DWORD offset = caps->dwLineNameOffset;
      const DWORD bytes = caps->dwLineNameSize;
      // The offset is compared with used first so that the subtraction cannot wrap. With 400 used,
      // a name of 30 bytes at 380 is refused because only 20 remain.
      if (bytes == 0 || offset < sizeof(LINEDEVCAPS) || offset > used || bytes > used - offset || offset % 2 != 0)
        return false;
      const auto* text = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(caps) + offset);
      // The size may count a terminator, which would break the comparison with kCellularLineName:
      // 28 bytes give 14 characters, trimmed to the 13 of "Cellular Line".
      size_t length = bytes / sizeof(WCHAR);
      while (length > 0 && text[length - 1] == 0) --length;
      name.assign(text, length);
      return true;
    }
    return false;
  }

  HLINEAPP m_hApp = 0;
  HLINE m_hLine = 0;
  bool m_bStarted = false;
  bool m_bOpened = false;
};

}  // namespace

DWORD Phone_status() {
  HKEY key = nullptr;
  DWORD status = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, 0, &key) == ERROR_SUCCESS) {
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    DWORD type = 0;
    // A value of another type or length is ignored and the status stays 0.
    if (RegQueryValueExW(key, u"Status", nullptr, &type, bytes, &size) == ERROR_SUCCESS && type == REG_DWORD &&
        size == sizeof bytes) {
      status = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
    }
    RegCloseKey(key);
  }
  return status;
}

bool Phone_present() {
  const DWORD status = Phone_status();
  Log_wan(LOG_INFO, "Phone status: %#x", status);
  return (status & kPhoneStatusPresent) != 0;
}

DWORD Get_phone_equipment_state() {
  CCellularLine line;
  if (line.Open() != kStateSet) return 0;
  Log_wan(LOG_INFO, "lineGetEquipmentState...");
  DWORD equipment = 0;
  DWORD radio = 0;
  const LONG result = lineGetEquipmentState(line.Line(), &equipment, &radio);
  Log_wan(LOG_INFO, "lineGetEquipmentState: %u, radio: %u, ret: %#x", equipment, radio, DWORD(result));
  // A failed query reads as 0, the same as no line, whatever was written to equipment.
  return result == 0 ? equipment : 0;
}

int Set_phone_equipment_state(DWORD state) {
  CCellularLine line;
  if (const int opened = line.Open(); opened != kStateSet) return opened;
  DWORD current = 0;
  DWORD radio = 0;
  if (lineGetEquipmentState(line.Line(), &current, &radio) != 0) return kStateNotRead;
  // Nothing is sent when the state already matches, so a phone that is already full is not
  // registered again.
  if (current == state) return kStateSet;
  switch (state) {
    case LINEEQUIPSTATE_MINIMUM:
    case LINEEQUIPSTATE_NOTXRX:
      Log_wan(LOG_VERBOSE, "- Unregistering phone with carrier network.");
      // Unregistering comes before the radio goes down; if it fails, the equipment state is left
      // as it was.
      if (lineUnregister(line.Line()) != 0) return kNotUnregistered;
      Log_wan(LOG_INFO, "- Set phone state off.");
      if (lineSetEquipmentState(line.Line(), state) != 0) return kStateNotSet;
      return kStateSet;
    case LINEEQUIPSTATE_RXONLY:
    case LINEEQUIPSTATE_TXONLY:
    case LINEEQUIPSTATE_FULL:
      Log_wan(LOG_INFO, "- Set phone state on.");
      if (lineSetEquipmentState(line.Line(), state) != 0) return kStateNotSet;
      Log_wan(LOG_INFO, "- Register phone with carrier network.");
      // Registering needs the radio, so the state is raised first. After kNotRegistered the phone
      // therefore stays in the new state.
      if (lineRegister(line.Line(), LINEREGMODE_AUTOMATIC, nullptr, LINEOPFORMAT_NONE) != 0) return kNotRegistered;
      return kStateSet;
    default:
      return kStateNotSet;
  }
}

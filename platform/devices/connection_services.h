// What stands behind the device's connection services
// (connection_manager.h): the connections the Connection Manager lists,
// its destinations, the cellular line's equipment state and registration,
// establishing and releasing connections, and provisioned connections.
//
// ConnectionServices is the interface one back-end implements; the
// library functions translate the device's records and handles into its
// calls. Linux has no Connection Manager, cellular line or telephony API,
// so the one back-end here is a model of a device, which starts as a
// device without a phone (the Connection Manager ready, the Internet
// destination, no connections, no line devices) and which tests set up
// and inspect through the functions at the end. See README.md for the
// Linux counterpart a real back-end would use.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/connection_manager.h"

namespace qx::devices {

struct CellularConnection {
  std::u16string description;  // the connection's name
  DWORD type = CM_CONNTYPE_CELLULAR;
  DWORD subtype = CM_CONNSUBTYPE_CELLULAR_PACKET;
  DWORD status = CONNMGR_STATUS_DISCONNECTED;
  // Which detailed-status fields the list reports as valid.
  DWORD params = CONNMGRDETAILEDSTATUS_PARAM_TYPE | CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE |
                 CONNMGRDETAILEDSTATUS_PARAM_DESTNET | CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION |
                 CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS;
  GUID destination = GUID_NULL;  // its own destination; GUID_NULL: one is given when it is added
  // What provisioning set: "CM_GPRSEntries" or "CM_PPPEntries", and the
  // parameters by name (those of a nested characteristic included).
  std::u16string entries;
  std::map<std::u16string, std::u16string> parameters;
};

struct ConnectionDestination {
  GUID guid = GUID_NULL;
  std::u16string description;
};

struct LineDevice {
  std::u16string name;
  bool cellular = false;  // has the equipment state and registration
};

// A connection a provisioning document creates or overwrites.
struct ProvisionedConnection {
  std::u16string name;
  std::u16string entries;  // "CM_GPRSEntries" or "CM_PPPEntries"
  std::map<std::u16string, std::u16string> parameters;
};

class ConnectionServices {
 public:
  virtual ~ConnectionServices() = default;

  // Whether the Connection Manager has started.
  virtual bool Ready() = 0;
  virtual std::vector<CellularConnection> Connections() = 0;
  virtual std::vector<ConnectionDestination> Destinations() = 0;
  // Brings up a path to the destination (its own connection's, or the
  // Internet through the first cellular connection), waiting at most
  // `timeoutMs` on the platform clock; a connection id (never 0) on
  // success, and the status in either case.
  virtual HRESULT Establish(const GUID& destination, DWORD timeoutMs, DWORD* id, DWORD* status) = 0;
  virtual HRESULT Release(DWORD id, bool cache) = 0;
  virtual HRESULT Provision(const std::vector<ProvisionedConnection>& connections) = 0;

  virtual std::vector<LineDevice> LineDevices() = 0;
  virtual LONG GetEquipmentState(DWORD* equipment, DWORD* radio) = 0;
  virtual LONG SetEquipmentState(DWORD state) = 0;
  virtual LONG Register(DWORD mode, const std::u16string& operatorName) = 0;
  virtual LONG Unregister() = 0;
};

// The back-end in use.
ConnectionServices& Services();

// For a back-end: the Connection Manager became ready; every ready event
// handed out so far is signalled.
void SignalConnectionManagerReady();

// ---- Test control of the model ----

// Back to a device without a phone (see above); forgets the calls made.
void ResetConnectionModel();
void SetConnectionManagerReady(bool ready);
// Replaces the listed connections (a connection without a destination is
// given one of its own) and the destinations.
void SetCellularConnections(const std::vector<CellularConnection>& connections);
std::vector<CellularConnection> CellularConnections();
void SetConnectionDestinations(const std::vector<ConnectionDestination>& destinations);
// The line devices; a phone is a cellular device named "Cellular Line".
void SetLineDevices(const std::vector<LineDevice>& devices);
void SetEquipmentState(DWORD state);
DWORD EquipmentState();  // as the phone is now (a switch-on in progress counts when done)
bool PhoneRegistered();
// How long a switch-on (to a state that transmits or receives from one that
// does neither) takes, on the platform clock; INFINITE: it never ends.
void SetSwitchOnTime(DWORD ms);

// What establishing answers, after `delayMs` on the platform clock (longer
// than the caller's time-out: the time-out, then ERROR_TIMEOUT with status
// 0x40). Without an answer set, an establish succeeds (status 0x10) when a
// cellular connection serves the destination and the phone is on, with
// status 0x24 (no path) or 0x27 (phone off) and E_FAIL otherwise.
struct EstablishAnswer {
  HRESULT result = S_OK;
  DWORD status = CONNMGR_STATUS_CONNECTED;
  DWORD delayMs = 0;
};
void SetEstablishAnswer(const std::optional<EstablishAnswer>& answer);

// A call of the cellular line that fails with `error` from now on (0: no
// longer fails).
enum class CellularCall { GetEquipmentState, SetEquipmentState, Register, Unregister };
void FailCellularCall(CellularCall call, LONG error);

// Provisioning fails with `result` from now on (S_OK: it succeeds again),
// as when the device's configuration is busy.
void FailProvisioning(HRESULT result);

// A detailed status list that goes wrong in one way: the list grows between
// the caller's size query and its read; a record points its successor
// outside the buffer; the last description has no terminator.
enum class DetailedStatusFault { None, GrowsBeforeRead, NextOutsideBuffer, UnterminatedDescription };
void SetDetailedStatusFault(DetailedStatusFault fault);

// The calls made of the services since the last take, one line each, such
// as "establish {GUID} -> 0x0 status 0x10", "release 4097 cache 0",
// "equipment 5 at 1200" (tick count), "register 1", "unregister",
// "provision My Connection".
std::vector<std::string> TakeConnectionServiceCalls();

}  // namespace qx::devices

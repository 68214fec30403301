// The model of a device's connection services: the back-end on Linux,
// where no Connection Manager, cellular line or telephony API exists.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/devices/connection_services.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"

namespace qx::devices {
namespace {

// Receive-only counts as well: this decides whether the radio is reported on and whether a
// switch-on takes time.
bool Transmits(DWORD state) {
  return state == LINEEQUIPSTATE_RXONLY || state == LINEEQUIPSTATE_TXONLY || state == LINEEQUIPSTATE_FULL;
}

// A GUID in braces is 38 characters plus the terminator, so 40 suffice; all are ASCII, so the
// narrowing loses nothing.
std::string GuidText(const GUID& guid) {
  WCHAR text[40];
  StringFromGUID2(guid, text, 40);
  std::string narrow;
  for (const WCHAR* c = text; *c; ++c) narrow += char(*c);
  return narrow;
}

// Works per UTF-16 unit, so a surrogate pair becomes two question marks.
std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text) narrow += c < 0x80 ? char(c) : '?';
  return narrow;
}

// Lines longer than 255 characters are cut; the attribute lets the compiler check the arguments
// against the format.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

// Holds the whole device state behind one mutex. The public methods take the lock; the private
// helpers expect it to be held already and must not take it, as std::mutex is not recursive. Lists
// are handed out as copies, so callers can walk them without the lock.
class Model final : public ConnectionServices {
 public:
  Model() { Reset(); }

  // The id and GUID counters are deliberately absent here: they run on, so a connection id from
  // before the reset cannot match a later one.
  void Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    ready_ = true;
    connections_.clear();
    destinations_ = {{IID_DestNetInternet, u"The Internet"}};
    lines_.clear();
    equipment_ = LINEEQUIPSTATE_FULL;
    pendingState_ = 0;
    switchOnMs_ = 0;
    registered_ = false;
    answer_.reset();
    failures_.clear();
    provisionFailure_ = S_OK;
    holders_.clear();
    calls_.clear();
  }

  bool Ready() override {
    std::lock_guard<std::mutex> hold(lock_);
    return ready_;
  }
  void SetReady(bool ready) {
    std::lock_guard<std::mutex> hold(lock_);
    ready_ = ready;
  }

  std::vector<CellularConnection> Connections() override {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
  }
  void SetConnections(const std::vector<CellularConnection>& connections) {
    std::lock_guard<std::mutex> hold(lock_);
    connections_.clear();
    // Ids established against the old list are forgotten, and releasing one then answers
    // E_INVALIDARG.
    holders_.clear();
    for (const CellularConnection& connection : connections) Add(connection);
  }

  std::vector<ConnectionDestination> Destinations() override {
    std::lock_guard<std::mutex> hold(lock_);
    return destinations_;
  }
  void SetDestinations(const std::vector<ConnectionDestination>& destinations) {
    std::lock_guard<std::mutex> hold(lock_);
    destinations_ = destinations;
  }

  // Decides the outcome under the lock, waits without it so that other calls can go on, then takes
  // it again to record the result. With no scripted answer and no serving connection, the starting
  // values stand: E_FAIL and no path.
  HRESULT Establish(const GUID& destination, DWORD timeoutMs, DWORD* id, DWORD* status) override {
    HRESULT result = E_FAIL;
    DWORD answerStatus = CONNMGR_STATUS_NOPATHTODESTINATION;
    DWORD delayMs = 0;
    int index = -1;
    {
      std::lock_guard<std::mutex> hold(lock_);
      index = Serving(destination);
      // A scripted answer overrides the checks below, even when no connection serves the
      // destination.
      if (answer_) {
        result = answer_->result;
        answerStatus = answer_->status;
        delayMs = answer_->delayMs;
      } else if (index >= 0 && !HasPhone()) {
        answerStatus = CONNMGR_STATUS_NOPATHTODESTINATION;
      } else if (index >= 0 && SettledState() != LINEEQUIPSTATE_FULL) {
        // Any state but full counts as off here, including a switch-on that is still pending.
        answerStatus = CONNMGR_STATUS_PHONEOFF;
      } else if (index >= 0) {
        result = S_OK;
        answerStatus = CONNMGR_STATUS_CONNECTED;
      }
    }
    // The condition is never met, so this is a plain delay, capped at the caller's time-out.
    if (delayMs > 0) qx::kernel::WaitUntil(std::min(delayMs, timeoutMs), [] { return false; });
    std::lock_guard<std::mutex> hold(lock_);
    // A delay of 3000 ms with a time-out of 1000 ends as a time-out; a delay equal to the time-out
    // still delivers the answer.
    if (delayMs > timeoutMs) {
      result = Hresult_from_win32(ERROR_TIMEOUT);
      answerStatus = CONNMGR_STATUS_WAITINGCONNECTION;
    }
    *status = answerStatus;
    *id = 0;
    if (SUCCEEDED(result)) {
      *id = nextId_++;
      // The list may have been replaced by a shorter one while the lock was released, so the index
      // is checked again.
      if (index >= 0 && size_t(index) < connections_.size()) {
        connections_[index].status = answerStatus;
        holders_[*id] = connections_[index].description;
      } else {
        // A scripted success without a connection still gets an id that can be released.
        holders_[*id] = u"";
      }
    }
    calls_.push_back(Format("establish %s -> %#x status %#x", GuidText(destination).c_str(), unsigned(result),
                            unsigned(answerStatus)));
    return result;
  }

  // A connection goes down only when its last holder releases it without caching. If ids 0x1001
  // and 0x1002 hold the same one, releasing 0x1001 leaves it connected and releasing 0x1002
  // disconnects it.
  HRESULT Release(DWORD id, bool cache) override {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = holders_.find(id);
    if (found == holders_.end()) return E_INVALIDARG;
    const std::u16string name = found->second;
    // Erased before the search below, or the id would count itself as another holder; the name is
    // copied first because erasing invalidates the iterator.
    holders_.erase(found);
    calls_.push_back(Format("release %u cache %d", unsigned(id), cache ? 1 : 0));
    bool held = false;
    for (const auto& [other, description] : holders_) held |= description == name;
    if (!cache && !held) {
      for (CellularConnection& connection : connections_)
        if (connection.description == name) connection.status = CONNMGR_STATUS_DISCONNECTED;
    }
    return S_OK;
  }

  HRESULT Provision(const std::vector<ProvisionedConnection>& connections) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Checked before the loop, so a set failure changes nothing.
    if (FAILED(provisionFailure_)) return provisionFailure_;
    for (const ProvisionedConnection& provisioned : connections) {
      // Looked up anew for each entry, because adding a connection can move the vector's elements
      // and leave an older pointer dangling.
      CellularConnection* target = nullptr;
      for (CellularConnection& connection : connections_)
        if (connection.description == provisioned.name) target = &connection;
      if (!target) {
        CellularConnection added;
        added.description = provisioned.name;
        target = &Add(added);
      }
      // An existing connection keeps its destination and status; only the type, subtype, entries
      // and parameters are replaced.
      target->type = CM_CONNTYPE_CELLULAR;
      target->subtype = provisioned.entries == u"CM_PPPEntries" ? CM_CONNSUBTYPE_CELLULAR_DIALUP
                                                                : CM_CONNSUBTYPE_CELLULAR_PACKET;
      target->entries = provisioned.entries;
      target->parameters = provisioned.parameters;
      calls_.push_back("provision " + Narrow(provisioned.name));
    }
    return S_OK;
  }

  std::vector<LineDevice> LineDevices() override {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  void SetLines(const std::vector<LineDevice>& lines) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_ = lines;
  }

  LONG GetEquipmentState(DWORD* equipment, DWORD* radio) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Logged before the failure check, so calls made to fail appear in the list too; the other
    // line calls do the same.
    calls_.push_back(Format("read equipment at %u", unsigned(GetTickCount())));
    if (LONG error = Failure(CellularCall::GetEquipmentState)) return error;
    *equipment = SettledState();
    *radio = Transmits(*equipment) ? LINERADIOSTATE_ON : LINERADIOSTATE_OFF;
    return 0;
  }

  LONG SetEquipmentState(DWORD state) override {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(Format("equipment %u at %u", unsigned(state), unsigned(GetTickCount())));
    if (LONG error = Failure(CellularCall::SetEquipmentState)) return error;
    if (state < LINEEQUIPSTATE_MINIMUM || state > LINEEQUIPSTATE_FULL) return LINEERR_INVALPARAM;
    // Lets a switch-on that has come due take effect first, so the comparison uses the state as it
    // is now.
    const DWORD now = SettledState();
    // Only going from radio off to on takes time. With a switch-on time of 2000, a request for
    // full at 10000 ms is due at 12000, and until then the old state is reported.
    if (Transmits(state) && !Transmits(now) && switchOnMs_ != 0) {
      pendingState_ = state;
      pendingDue_ = qx::time::NowMs() + switchOnMs_;
    } else {
      // Other changes apply at once and drop a switch-on still pending.
      pendingState_ = 0;
      equipment_ = state;
    }
    return 0;
  }
  DWORD State() {
    std::lock_guard<std::mutex> hold(lock_);
    return SettledState();
  }
  void SetState(DWORD state) {
    std::lock_guard<std::mutex> hold(lock_);
    pendingState_ = 0;
    equipment_ = state;
  }
  // A pending switch-on keeps the due time it was given; INFINITE, however, holds it back for as
  // long as it is set.
  void SetSwitchOn(DWORD ms) {
    std::lock_guard<std::mutex> hold(lock_);
    switchOnMs_ = ms;
  }

  // The operator name is ignored.
  LONG Register(DWORD mode, const std::u16string&) override {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(Format("register %u", unsigned(mode)));
    if (LONG error = Failure(CellularCall::Register)) return error;
    registered_ = true;
    return 0;
  }
  LONG Unregister() override {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back("unregister");
    if (LONG error = Failure(CellularCall::Unregister)) return error;
    registered_ = false;
    return 0;
  }
  bool Registered() {
    std::lock_guard<std::mutex> hold(lock_);
    return registered_;
  }

  // An empty optional goes back to the outcome worked out from the model's state.
  void SetAnswer(const std::optional<EstablishAnswer>& answer) {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = answer;
  }
  void FailProvision(HRESULT result) {
    std::lock_guard<std::mutex> hold(lock_);
    provisionFailure_ = result;
  }
  // The failure stays until changed; an error of 0 makes the call succeed again.
  void Fail(CellularCall call, LONG error) {
    std::lock_guard<std::mutex> hold(lock_);
    failures_[call] = error;
  }
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns the log and empties it in one step under the lock, so no entry is lost or seen
    // twice.
    return std::exchange(calls_, {});
  }

 private:
  CellularConnection& Add(CellularConnection connection) {
    // A connection without a destination gets one of its own, the first starting with 0x51A90001,
    // so that looking up by destination can tell them apart.
    if (connection.destination == GUID_NULL) {
      connection.destination = {0x51A90000u + nextGuid_++, 0x4E57, 0x0001, {0x80, 0, 0, 0, 0, 0, 0, 1}};
    }
    connections_.push_back(std::move(connection));
    // The reference holds only until the vector next changes.
    return connections_.back();
  }

  bool HasPhone() const {
    for (const LineDevice& line : lines_)
      if (line.cellular) return true;
    return false;
  }

  // The connection that serves a destination: its own, or for the
  // Internet the first cellular one; -1 when none does.
  int Serving(const GUID& destination) const {
    // An exact match is sought first, so a connection set up for the Internet destination wins
    // over an earlier cellular one.
    for (size_t i = 0; i < connections_.size(); ++i)
      if (connections_[i].destination == destination) return int(i);
    if (destination != IID_DestNetInternet) return -1;
    for (size_t i = 0; i < connections_.size(); ++i)
      if (connections_[i].type == CM_CONNTYPE_CELLULAR) return int(i);
    return -1;
  }

  // No timer runs: a pending state takes effect when someone next asks after its due time. Code
  // that needs the current state must therefore call this and not read equipment_ directly.
  DWORD SettledState() {
    if (pendingState_ != 0 && switchOnMs_ != INFINITE && qx::time::NowMs() >= pendingDue_) {
      equipment_ = pendingState_;
      pendingState_ = 0;
    }
    return equipment_;
  }

  LONG Failure(CellularCall call) const {
    auto found = failures_.find(call);
    return found == failures_.end() ? 0 : found->second;
  }

  std::mutex lock_;
  bool ready_ = true;
  std::vector<CellularConnection> connections_;
  std::vector<ConnectionDestination> destinations_;
  std::vector<LineDevice> lines_;
  DWORD equipment_ = LINEEQUIPSTATE_FULL;
  // 0 means no switch-on is pending, which works because the valid states start at 1.
  DWORD pendingState_ = 0;
  uint64_t pendingDue_ = 0;
  DWORD switchOnMs_ = 0;
  bool registered_ = false;
  std::optional<EstablishAnswer> answer_;
  std::map<CellularCall, LONG> failures_;
  HRESULT provisionFailure_ = S_OK;
  std::map<DWORD, std::u16string> holders_;  // established ids and the connection each holds
  // Must not start at 0, which stands for a failed establish and is refused on release.
  DWORD nextId_ = 0x1001;
  DWORD nextGuid_ = 1;
  std::vector<std::string> calls_;
};

Model& TheModel() {
  static Model* model = new Model;  // outlives static destructors of callers
  return *model;
}

}  // namespace

ConnectionServices& Services() { return TheModel(); }

void ResetConnectionModel() {
  TheModel().Reset();
  // This fault is kept with the Connection Manager's functions, not in the model, so it needs a
  // reset of its own.
  SetDetailedStatusFault(DetailedStatusFault::None);
}
void SetConnectionManagerReady(bool ready) {
  // Set before the events are signalled, so a program woken by its event already finds the manager
  // ready.
  TheModel().SetReady(ready);
  if (ready) SignalConnectionManagerReady();
}
void SetCellularConnections(const std::vector<CellularConnection>& connections) {
  TheModel().SetConnections(connections);
}
std::vector<CellularConnection> CellularConnections() { return TheModel().Connections(); }
void SetConnectionDestinations(const std::vector<ConnectionDestination>& destinations) {
  TheModel().SetDestinations(destinations);
}
void SetLineDevices(const std::vector<LineDevice>& devices) { TheModel().SetLines(devices); }
void SetEquipmentState(DWORD state) { TheModel().SetState(state); }
DWORD EquipmentState() { return TheModel().State(); }
bool PhoneRegistered() { return TheModel().Registered(); }
void SetSwitchOnTime(DWORD ms) { TheModel().SetSwitchOn(ms); }
void SetEstablishAnswer(const std::optional<EstablishAnswer>& answer) { TheModel().SetAnswer(answer); }
void FailCellularCall(CellularCall call, LONG error) { TheModel().Fail(call, error); }
void FailProvisioning(HRESULT result) { TheModel().FailProvision(result); }
std::vector<std::string> TakeConnectionServiceCalls() { return TheModel().TakeCalls(); }

}  // namespace qx::devices

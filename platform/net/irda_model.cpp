// The infrared model behind AF_IRDA sockets (see irda.h).
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/net/irda_internal.h"
#include "platform/net/winsock.h"

namespace qx::net {
namespace irda {

// The flags of one infrared socket. There is no lock here: Connect, Send, Shutdown and Close touch
// them while they hold the one lock of ModelState.
struct Link {
  bool connected = false;
  bool shutDown = false;
};

namespace {

// An empty `model` means there is no infrared at all. `enumeration` and `classMissingLeft` are the
// position within the model's scripted answers, and `lock` guards the lot.
struct ModelState {
  std::mutex lock;
  std::optional<IrdaModel> model;
  size_t enumeration = 0;
  int classMissingLeft = 0;
  IrdaRecord record;
};

// The state is allocated once and not deleted, so a socket closed while the process exits still
// finds a valid lock.
ModelState& State() {
  static ModelState* state = new ModelState;
  return *state;
}

// The devices the next enumeration finds (under the lock).
const std::vector<IrdaDevice>& NextEnumeration(ModelState& state) {
  static const std::vector<IrdaDevice> kNone;
  const auto& answers = state.model->enumerations;
  if (answers.empty()) return kNone;
  // The index keeps counting but is held to the last answer: with two answers, successive calls
  // give 0, 1, 1, 1. The empty case must return first, because size() - 1 would wrap.
  const size_t at = std::min(state.enumeration, answers.size() - 1);
  ++state.enumeration;
  return answers[at];
}

// Searches the whole script, not just the answers already handed out, so a device can be reached
// before an enumeration has shown it. The caller holds the lock and has checked that a model is
// present.
bool Known(ModelState& state, const BYTE id[4]) {
  for (const auto& answer : state.model->enumerations)
    for (const IrdaDevice& device : answer)
      if (memcmp(device.id.data(), id, 4) == 0) return true;
  return false;
}

// Cuts the text to size - 1 characters and ends it with a zero; `size` must be at least 1. In the
// 22-byte device name at most 21 characters remain.
void CopyText(char* to, size_t size, const std::string& text) {
  const size_t length = std::min(text.size(), size - 1);
  memcpy(to, text.data(), length);
  to[length] = 0;
}

}  // namespace

std::shared_ptr<Link> Open() {
  ModelState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!state.model) return nullptr;
  ++state.record.sockets;
  return std::make_shared<Link>();
}

void Close(Link& link) {
  ModelState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // The model is not consulted, so a link opened under a model since removed can still be closed.
  link.connected = false;
  ++state.record.closes;
}

int Connect(Link& link, const void* address, int length) {
  if (!address || length < int(sizeof(SOCKADDR_IRDA))) return WSAEFAULT;
  SOCKADDR_IRDA target;
  memcpy(&target, address, sizeof target);
  if (target.irdaAddressFamily != AF_IRDA) return WSAEAFNOSUPPORT;
  ModelState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!state.model) return WSAENETDOWN;
  if (link.connected) return WSAEISCONN;
  // Counted before the refusal test, so the record includes refused attempts, but not a second
  // connect on a connected link.
  ++state.record.connects;
  if (state.model->refuseConnections || !Known(state, target.irdaDeviceID)) return WSAECONNREFUSED;
  link.connected = true;
  memcpy(state.record.connectedId.data(), target.irdaDeviceID, 4);
  // The name may fill its 25 bytes without a terminator; ending the copy keeps the string
  // assignment from reading beyond the field.
  target.irdaServiceName[sizeof target.irdaServiceName - 1] = 0;
  state.record.connectedService = target.irdaServiceName;
  return 0;
}

int Send(Link& link, const char* data, int length, int* error) {
  ModelState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!link.connected) {
    *error = WSAENOTCONN;
    return -1;
  }
  if (link.shutDown) {
    *error = WSAESHUTDOWN;
    return -1;
  }
  state.record.sent.append(data, static_cast<size_t>(length));
  return length;
}

int Shutdown(Link& link, int how) {
  ModelState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!link.connected) return WSAENOTCONN;
  // Stopping only the receiving side leaves Send working. The link stays connected, so a repeated
  // shutdown succeeds and is counted again.
  if (how != SD_RECEIVE) link.shutDown = true;
  ++state.record.shutdowns;
  return 0;
}

int GetOption(Link&, int name, char* value, int* length) {
  ModelState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!state.model) return WSAENETDOWN;
  if (name == IRLMP_ENUMDEVICES) {
    const int header = static_cast<int>(offsetof(DEVICELIST, Device));
    if (*length < header) return WSAEFAULT;
    ++state.record.enumerations;
    const auto& devices = NextEnumeration(state);
    // An entry takes 28 bytes, so 60 bytes after the header hold 2. Further devices are dropped
    // without an error, and the number written is that of the entries that fit.
    const size_t room = static_cast<size_t>(*length - header) / sizeof(IRDA_DEVICE_INFO);
    const size_t count = std::min(devices.size(), room);
    const ULONG number = static_cast<ULONG>(count);
    memcpy(value, &number, sizeof number);
    for (size_t i = 0; i < count; ++i) {
      IRDA_DEVICE_INFO info{};
      memcpy(info.irdaDeviceID, devices[i].id.data(), 4);
      CopyText(info.irdaDeviceName, sizeof info.irdaDeviceName, devices[i].name);
      memcpy(value + header + i * sizeof info, &info, sizeof info);
    }
    *length = header + static_cast<int>(count * sizeof(IRDA_DEVICE_INFO));
    return 0;
  }
  if (name == IRLMP_IAS_QUERY) {
    if (*length < int(sizeof(IAS_QUERY))) return WSAEFAULT;
    IAS_QUERY query;
    memcpy(&query, value, sizeof query);
    query.irdaClassName[sizeof query.irdaClassName - 1] = 0;
    query.irdaAttribName[sizeof query.irdaAttribName - 1] = 0;
    // Noted before the device is checked, so a query to an unknown device shows in the record too,
    // though it uses up none of the "no such class" answers.
    ++state.record.queries;
    state.record.queriedClass = query.irdaClassName;
    state.record.queriedAttribute = query.irdaAttribName;
    if (!Known(state, query.irdaDeviceID)) return WSAEHOSTUNREACH;
    // Clears the caller's old bytes from the union, so that only the answer's own fields are set;
    // CharSet of a text stays 0.
    memset(&query.irdaAttribute, 0, sizeof query.irdaAttribute);
    if (state.classMissingLeft > 0) {
      --state.classMissingLeft;
      query.irdaAttribType = IAS_ATTRIB_NO_CLASS;
    } else if (state.model->answerInteger) {
      query.irdaAttribType = IAS_ATTRIB_INT;
      query.irdaAttribute.irdaAttribInt = state.model->lsapSelector;
    } else {
      query.irdaAttribType = IAS_ATTRIB_STR;
      query.irdaAttribute.irdaAttribUsrStr.Len = 1;
      query.irdaAttribute.irdaAttribUsrStr.UsrStr[0] = '3';
    }
    memcpy(value, &query, sizeof query);
    *length = sizeof query;
    return 0;
  }
  return WSAENOPROTOOPT;
}

int SetOption(Link&, int name, const char* value, int length) {
  ModelState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Three modes are accepted, but only IRLMP_IRLPT_MODE leaves a trace in the record.
  if (name != IRLMP_IRLPT_MODE && name != IRLMP_EXCLUSIVE_MODE && name != IRLMP_9WIRE_MODE)
    return WSAENOPROTOOPT;
  if (length < int(sizeof(int))) return WSAEFAULT;
  int on = 0;
  memcpy(&on, value, sizeof on);
  if (name == IRLMP_IRLPT_MODE) state.record.irlptMode = on != 0;
  return 0;
}

}  // namespace irda

// Starts the script and the record afresh. Links already open keep their flags.
void SetIrdaModel(const IrdaModel& model) {
  auto& state = irda::State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.model = model;
  state.enumeration = 0;
  state.classMissingLeft = model.classMissingAnswers;
  state.record = {};
}

void RemoveIrdaModel() {
  auto& state = irda::State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.model.reset();
  state.record = {};
}

IrdaRecord TakeIrdaRecord() {
  auto& state = irda::State();
  std::lock_guard<std::mutex> hold(state.lock);
  IrdaRecord record = state.record;
  // Only the record is emptied; the position in the scripted answers carries on.
  state.record = {};
  return record;
}

}  // namespace qx::net

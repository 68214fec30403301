// The bar-code reader: reader objects in the handle table, the reader
// device they open (a serial scanner's port shared by every object that
// opened it, or the model), and the configuration behind the three
// configuration interfaces (registry values for the serial scanner, memory
// for the model). Reads, cancels and the device's state live under the
// kernel's wait lock, so that a read is a wait of the platform (its
// time-out on the platform clock) and a cancel can never slip past it.
#include "platform/devices/barcode.h"
#include "platform/devices/barcode_model_hold.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/format.h"
#include "platform/core/handle.h"
#include "platform/core/strings.h"
#include "platform/devices/barcode_framing.h"
#include "platform/devices/serial.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/time/time.h"

namespace qx::devices {
namespace {

// The codes under 0x8007 that readers get back: ERROR_OPERATION_ABORTED is 995, or 0x3E3, so a
// cancelled read gives 0x800703E3.
const HRESULT kCancelled = Hresult_from_win32(ERROR_OPERATION_ABORTED);
const HRESULT kNotOpen = Hresult_from_win32(ERROR_NOT_READY);
const HRESULT kNoDevice = Hresult_from_win32(ERROR_FILE_NOT_FOUND);
// Labels a reader keeps for reads to come; later ones are dropped.
constexpr size_t kQueuedLabels = 16;
// Bytes a trigger string may have.
constexpr DWORD kTriggerStringLimit = 256;
constexpr WCHAR kScannerKey[] = u"SOFTWARE\\Quorvane\\Sablirox\\Scanner";
constexpr WCHAR kSettingsKey[] = u"SOFTWARE\\Quorvane\\Sablirox\\Scanner\\Settings";

// The lock lasts as long as the returned object. It is a plain mutex, so a thread that already
// holds it must not call this again, nor a function here that takes it, such as
// ReaderObject::Note.
std::unique_lock<std::mutex> WaitLocked() {
  return std::unique_lock<std::mutex>(qx::kernel::WaitLock());
}

// The model's closes held by a test (HoldBarcodeModelClose).
struct CloseHold {
  std::mutex lock;
  std::condition_variable released;
  bool held = false;
  // Read by BarcodeModelOpensHeld, so that a test can tell when an open has arrived at the hold.
  int waiting = 0;  // callers waiting for the release now
};

CloseHold& TheCloseHold() {
  static CloseHold closes;
  return closes;
}

// The model's opens held by a test (HoldBarcodeModelOpen).
CloseHold& TheOpenHold() {
  static CloseHold opens;
  return opens;
}

// Returns at once when nothing is held. Callers hold neither the wait lock nor an object's lock
// here, so that the model can still be inspected and changed while they are stopped.
void Wait_while_held(CloseHold& hold) {
  std::unique_lock<std::mutex> guard(hold.lock);
  ++hold.waiting;
  hold.released.wait(guard, [&] { return !hold.held; });
  --hold.waiting;
}

void Wait_while_close_held() { Wait_while_held(TheCloseHold()); }

void Set_hold(CloseHold& holder, bool hold) {
  std::lock_guard<std::mutex> guard(holder.lock);
  holder.held = hold;
  if (!hold) holder.released.notify_all();
}

// ---- The configuration's layout ----------------------------------------------

struct Layout {
  // The number of the get method; the matching set method is this plus 1.
  DWORD getMethod;
  DWORD iface;
  // Positions count from 1 to this number, so value[0] is not used.
  int count;
  int lengthsAt;       // position of the three length bytes; 0 for none
  int bytePosition;    // a position that holds one byte only; 0 for none
  const WCHAR* name;   // the registry value of the serial scanner
};

// An example: Codabar has 7 positions and is stored as 28 bytes, with its length bytes at position
// 6, which is offset 20 to 22. The largest layout has 17 positions, within the 18 that the byte
// buffers of RegistryStore hold. A larger layout needs those buffers enlarged too.
constexpr Layout kLayouts[] = {
    {20, BARCODE_SYMBOLOGY_CONFIG, 6, 0, 0, u"Code39"},
    {22, BARCODE_SYMBOLOGY_CONFIG, 7, 6, 0, u"Codabar"},
    {24, BARCODE_SYMBOLOGY_CONFIG, 2, 0, 0, u"Code93"},
    {26, BARCODE_SYMBOLOGY_CONFIG, 5, 0, 4, u"Code128"},
    {28, BARCODE_SYMBOLOGY_CONFIG, 5, 4, 0, u"Interleaved2of5"},
    {32, BARCODE_SYMBOLOGY_CONFIG, 3, 0, 0, u"MSI"},
    {34, BARCODE_SYMBOLOGY_CONFIG, 10, 0, 0, u"PDF417"},
    {38, BARCODE_SYMBOLOGY_CONFIG, 6, 5, 0, u"Standard2of5"},
    {42, BARCODE_SYMBOLOGY_CONFIG, 17, 0, 0, u"UPCEAN"},
    {44, BARCODE_EXTENDED_CONFIG, 1, 0, 0, u"CodeIdentifierMode"},
    {55, BARCODE_EXTENDED_CONFIG, 3, 0, 0, u"Code11"},
};

const Layout* FindLayout(DWORD getMethod) {
  for (const Layout& layout : kLayouts) {
    if (layout.getMethod == getMethod) return &layout;
  }
  return nullptr;
}

// What a reader has before anything was set: the common one-dimensional
// symbologies on, everything else 0.
BarcodeConfigValues DefaultValues(DWORD getMethod) {
  // Starts from zeros, so an unknown method gives a set of zeros and no error.
  BarcodeConfigValues values{};
  switch (getMethod) {
    case 20:  // Code 39
    case 22:  // Codabar
    case 24:  // Code 93
    case 26:  // Code 128
    case 28:  // Interleaved 2 of 5
      values.value[1] = 1;
      break;
    case 42:  // UPC-A, UPC-E, EAN-8, EAN-13
      values.value[2] = values.value[3] = values.value[4] = values.value[5] = 1;
      break;
    default:
      break;
  }
  return values;
}

// The values a set stores: only the positions the layout has, a one-byte
// position as its byte.
BarcodeConfigValues Stored(const Layout& layout, const BarcodeConfigValues& given) {
  // Starting from zeros drops what the caller left in positions beyond the count, and in the
  // number at the position of the length bytes.
  BarcodeConfigValues values{};
  for (int position = 1; position <= layout.count; ++position) {
    if (position != layout.lengthsAt) values.value[position] = given.value[position];
  }
  // For Code128, whose byte position is 4, a given 0x1FF is kept as 0xFF.
  if (layout.bytePosition) values.value[layout.bytePosition] &= 0xFF;
  if (layout.lengthsAt) std::memcpy(values.lengths, given.lengths, sizeof values.lengths);
  return values;
}

// ---- Settings behind the configuration interfaces -----------------------------

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual HRESULT Get(const Layout& layout, BarcodeConfigValues* values) = 0;
  virtual HRESULT Set(const Layout& layout, const BarcodeConfigValues& values) = 0;
  // The value of a raw setting and the length of the reply that carries it.
  virtual HRESULT RawRead(WORD command, BYTE* value, DWORD* replyLength) = 0;
  virtual HRESULT RawWrite(WORD command, BYTE value) = 0;
};

// The serial scanner's: registry values under the Scanner key's Settings.
// Each get/set pair is one binary value of its positions, 4 bytes each,
// little-endian (the length bytes in the first three of theirs); each raw
// setting a DWORD named "Raw" and its two command bytes in hex.
class RegistryStore : public SettingsStore {
 public:
  HRESULT Get(const Layout& layout, BarcodeConfigValues* values) override {
    *values = DefaultValues(layout.getMethod);
    HKEY key;
    // Get starts from the defaults and returns S_OK on each path: without the key, or without a
    // usable value, the caller simply sees the defaults.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return S_OK;
    BYTE bytes[4 * 18] = {};
    DWORD type = 0;
    DWORD size = sizeof bytes;
    const LONG read = RegQueryValueExW(key, layout.name, nullptr, &type, bytes, &size);
    RegCloseKey(key);
    // A value of another kind or size is not ours: the defaults stand.
    if (read != ERROR_SUCCESS || type != REG_BINARY || size != DWORD(4 * layout.count)) return S_OK;
    for (int position = 1; position <= layout.count; ++position) {
      const BYTE* field = bytes + 4 * (position - 1);
      if (position == layout.lengthsAt) {
        // The fourth byte of this position is padding and is not read.
        std::memcpy(values->lengths, field, 3);
      } else {
        values->value[position] = DWORD(field[0]) | DWORD(field[1]) << 8 | DWORD(field[2]) << 16 |
                                  DWORD(field[3]) << 24;
      }
    }
    // Set masks this position before writing, but the registry value may have come from elsewhere,
    // so it is masked on reading as well.
    if (layout.bytePosition) values->value[layout.bytePosition] &= 0xFF;
    return S_OK;
  }

  HRESULT Set(const Layout& layout, const BarcodeConfigValues& given) override {
    // Cleaned first, so the bytes written depend on nothing outside the layout.
    const BarcodeConfigValues values = Stored(layout, given);
    BYTE bytes[4 * 18] = {};
    for (int position = 1; position <= layout.count; ++position) {
      BYTE* field = bytes + 4 * (position - 1);
      if (position == layout.lengthsAt) {
        std::memcpy(field, values.lengths, 3);
        continue;
      }
      const DWORD value = values.value[position];
      field[0] = BYTE(value);
      field[1] = BYTE(value >> 8);
      field[2] = BYTE(value >> 16);
      field[3] = BYTE(value >> 24);
    }
    return Write(layout.name, REG_BINARY, bytes, DWORD(4 * layout.count));
  }

  HRESULT RawRead(WORD command, BYTE* value, DWORD* replyLength) override {
    *value = 0;
    *replyLength = 3;
    HKEY key;
    // A setting that was not written reads as 0 with a full reply of 3 bytes: the two command
    // bytes and the value.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return S_OK;
    DWORD stored = 0;
    DWORD type = 0;
    DWORD size = sizeof stored;
    const LONG read = RegQueryValueExW(key, RawName(command).c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(&stored), &size);
    RegCloseKey(key);
    // A stored number above 0xFF does not fit the one-byte reply and reads as 0, like a value of
    // another type.
    if (read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof stored && stored <= 0xFF)
      *value = BYTE(stored);
    return S_OK;
  }

  HRESULT RawWrite(WORD command, BYTE value) override {
    const DWORD stored = value;
    return Write(RawName(command).c_str(), REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                 sizeof stored);
  }

 private:
  static std::u16string RawName(WORD command) {
    WCHAR name[16];
    // Command 0x1234 gives "Raw1234". Seven characters and the terminator fit well within the 16
    // units.
    StringCchPrintfW(name, 16, u"Raw%02X%02X", command >> 8, command & 0xFF);
    return name;
  }
  static HRESULT Write(const WCHAR* name, DWORD type, const BYTE* data, DWORD size) {
    HKEY key;
    // Creates the Settings key when it is not there yet, so the first set needs no preparation.
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr);
    if (result != ERROR_SUCCESS) return Hresult_from_win32(DWORD(result));
    result = RegSetValueExW(key, name, 0, type, data, size);
    RegCloseKey(key);
    // A result of 0 stays S_OK; other registry errors become failure codes.
    return Hresult_from_win32(DWORD(result));
  }
};

// Has no state of its own, so one instance serves the configuration objects of all serial readers.
RegistryStore g_registryStore;

// ---- Reader devices ------------------------------------------------------------

struct Input {
  // A failed result marks a read error that waits its turn among the labels; Read then returns it
  // and delivers no data.
  HRESULT result;
  DWORD symbologyId;
  std::string data;
};

// What every reader object that opened a device shares. Fields under the
// wait lock.
class ReaderDevice {
 public:
  virtual ~ReaderDevice() = default;

  HRESULT Read(BYTE* buffer, DWORD size, DWORD* read, BarcodeReadInfo* info, DWORD timeoutMs) {
    uint64_t generation = 0;
    {
      auto lock = WaitLocked();
      // A cancel that came while no read was waiting ends the next read instead, and is used up by
      // it.
      if (cancelPending) {
        cancelPending = false;
        return kCancelled;
      }
      // Remembered before the lock is given up. A cancel that falls between here and the wait
      // changes the number, so the wait's condition is already true and the cancel is not lost.
      generation = cancelGeneration;
      ++readsWaiting;
      qx::kernel::NotifyWaiters();
    }
    // A time-out of 0 means no limit. The wait also ends when a label is queued or the device has
    // failed.
    qx::kernel::WaitUntil(timeoutMs ? timeoutMs : INFINITE, [&] {
      return cancelGeneration != generation || !inputs.empty() || FAILED(gone);
    });
    auto lock = WaitLocked();
    --readsWaiting;
    // A cancel goes before a label that came at the same time; the label stays queued for the next
    // read.
    if (cancelGeneration != generation) return kCancelled;
    // Labels that were queued before the device failed are still handed out; the failure is
    // reported once the queue is empty.
    if (inputs.empty()) return FAILED(gone) ? gone : BARCODE_E_TIMEOUT;
    Input input = std::move(inputs.front());
    inputs.pop_front();
    if (FAILED(input.result)) return input.result;
    // The entry has already left the queue, so what does not fit is gone: a label of 20 bytes read
    // into a buffer of 8 gives 8 bytes, and the next read starts with the next label.
    const DWORD count = DWORD(std::min<size_t>(size, input.data.size()));
    if (count) std::memcpy(buffer, input.data.data(), count);
    if (read) *read = count;
    // The caller states the size of its structure; the symbology is written when that size reaches
    // past the field.
    if (info && info->size >= offsetof(BarcodeReadInfo, symbologyId) + sizeof(DWORD))
      info->symbologyId = input.symbologyId;
    return input.result;
  }

  void Cancel() {
    auto lock = WaitLocked();
    // A new generation ends all the reads waiting now. With none waiting a flag is set instead, so
    // several cancels in a row still stop just one later read.
    if (readsWaiting > 0) ++cancelGeneration;
    else cancelPending = true;
    qx::kernel::NotifyWaiters();
  }

  // Under the lock.
  void SetEnable(DWORD value) {
    enable = value;
    // Queued read errors stay; the filter below removes successful entries alone.
    if (!value) {
      // A disabled reader keeps nothing it had not handed out.
      inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                  [](const Input& input) { return SUCCEEDED(input.result); }),
                   inputs.end());
      Disabled();
    }
    qx::kernel::NotifyWaiters();
  }

  // BarcodeReaderSoftwareTrigger calls this without the wait lock, since the serial scanner writes
  // to its port here.
  virtual HRESULT Trigger(bool on) = 0;

  DWORD enable = 0;
  std::deque<Input> inputs;
  // Goes up and is not reset; a read compares it with the number it began with.
  uint64_t cancelGeneration = 0;
  bool cancelPending = false;
  int readsWaiting = 0;
  // Set by the serial pump when it gives up. It is not cleared, so it holds for every object that
  // shares this device until the last one closes it.
  HRESULT gone = S_OK;  // the device stopped answering

 protected:
  virtual void Disabled() {}
};

uint64_t g_bytesTaken = 0;  // under the wait lock; see BarcodeBytesTaken

// A serial scanner on one port. Its pump thread reads the port, frames the
// bytes into labels on the platform clock and drops what comes while the
// reader is disabled.
class SerialDevice : public ReaderDevice {
 public:
  // Takes over the port handle; Stop closes it.
  SerialDevice(HANDLE port, std::string on, std::string off)
      : port_(port), on_(std::move(on)), off_(std::move(off)) {}

  // Apart from the constructor, so the thread starts on a finished object. Once started, the
  // device must go through Stop before it is destroyed, because destroying a joinable std::thread
  // ends the program.
  void Start() { pump_ = std::thread([this] { Pump(); }); }

  void Stop() {
    {
      // The lock is released before the join, since the pump needs it to see the flag. The port is
      // closed after the join, so the pump cannot use a closed handle.
      auto lock = WaitLocked();
      stopping_ = true;
      qx::kernel::NotifyWaiters();
    }
    if (pump_.joinable()) pump_.join();
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
  }

  HRESULT Trigger(bool on) override {
    const std::string& bytes = on ? on_ : off_;
    // A scanner without a trigger string for this direction needs no command, which counts as
    // success.
    if (bytes.empty()) return S_OK;
    DWORD written = 0;
    if (!WriteFile(port_, bytes.data(), DWORD(bytes.size()), &written, nullptr))
      return Hresult_from_win32(GetLastError());
    return S_OK;
  }

  int users = 0;  // reader objects that opened it (under the devices' lock)

 protected:
  // Runs under the wait lock from SetEnable. It discards a label received in part, so that its
  // start is not joined to bytes that come after the reader is enabled again.
  void Disabled() override { framer_.Reset(); }

 private:
  void Pump() {
    uint8_t chunk[4096];
    for (;;) {
      DWORD wait = INFINITE;
      {
        auto lock = WaitLocked();
        if (stopping_) return;
        // The wait is limited to the framer's remaining silence, so that a label ended by a pause
        // is finished in Idle without further bytes.
        wait = framer_.SilenceLeft(GetTickCount());
      }
      DWORD error = ERROR_SUCCESS;
      const bool input = WaitForInput(port_, wait, [this] { return stopping_; }, &error);
      if (!input && error == ERROR_OPERATION_ABORTED) return;
      DWORD got = 0;
      // A time-out is no failure: got stays 0 and the framer is told of the silence below. Other
      // errors, or a failed read, end the pump for good.
      if ((!input && error != ERROR_TIMEOUT) ||
          (input && !ReadFile(port_, chunk, sizeof chunk, &got, nullptr))) {
        // Fetched before the lock is taken, so that no later call can replace the thread's last
        // error.
        const DWORD failure = input ? GetLastError() : error;
        auto lock = WaitLocked();
        // An error number of 0 would turn into S_OK and leave readers waiting, so a read fault
        // stands in for it.
        gone = Hresult_from_win32(failure ? failure : ERROR_READ_FAULT);
        qx::kernel::NotifyWaiters();
        return;
      }
      std::vector<BarcodeLabel> labels;
      auto lock = WaitLocked();
      // Counted even while the reader is disabled and the bytes are dropped.
      g_bytesTaken += got;
      const DWORD now = GetTickCount();
      if (enable) {
        if (got) framer_.Feed(chunk, got, now, &labels);
        else framer_.Idle(now, &labels);
      }
      for (BarcodeLabel& label : labels) {
        // Said before the label can be read, so a reader that has the
        // label finds the notice already there.
        if (label.cut)
          OutputDebugStringW(u"Bar-code reader: a label longer than 40000 bytes was cut to 40000 bytes.");
        // With 16 labels waiting, the 17th is dropped and the older ones stay. The symbology is 0,
        // since the serial input is framed here without one.
        if (inputs.size() < kQueuedLabels) inputs.push_back({S_OK, 0, std::move(label.data)});
      }
      if (!labels.empty()) qx::kernel::NotifyWaiters();
    }
  }

  HANDLE port_;
  const std::string on_;
  const std::string off_;
  std::thread pump_;
  BarcodeLabelFramer framer_;  // under the wait lock
  bool stopping_ = false;      // under the wait lock
};

// Serial devices by port, shared by the reader objects that opened them.
struct SerialDevices {
  // Guards the map, the test port and each device's users. ReleaseSerial holds it while Stop takes
  // the wait lock, so code that holds the wait lock must not ask for this one.
  std::mutex lock;
  std::map<std::string, std::shared_ptr<SerialDevice>> open;
  std::string scannerPort;  // test control
};

SerialDevices& Serials() {
  static SerialDevices* devices = new SerialDevices;  // reader objects may close at exit
  return *devices;
}

DWORD RegistryDword(HKEY key, const WCHAR* name, DWORD fallback) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  // A null key, a missing value or one of another type or size gives the fallback, so OpenSerial
  // can call this without knowing whether the key exists.
  if (key && RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                 ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value)
    return value;
  return fallback;
}

// A trigger string: binary bytes as they are, or a text as its UTF-8.
std::string RegistryBytes(HKEY key, const WCHAR* name) {
  if (!key) return {};
  // The query may fill 256 bytes; the two zero bytes behind them end a text that was stored
  // without its terminator.
  BYTE bytes[kTriggerStringLimit + 2] = {};
  DWORD type = 0;
  DWORD size = kTriggerStringLimit;
  // A value longer than the limit makes the query fail and reads as no trigger string.
  if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS) return {};
  if (type == REG_BINARY) return std::string(reinterpret_cast<const char*>(bytes), size);
  if (type == REG_SZ) return qx::Narrow(reinterpret_cast<const WCHAR*>(bytes), CP_UTF8);
  return {};
}

bool IsComName(const std::string& name) {
  // The shortest name that passes is "COM1:", five characters; the colon is required and case does
  // not matter.
  return name.size() >= 5 && strncasecmp(name.c_str(), "COM", 3) == 0 && name.back() == ':';
}

// Opens (or joins) the serial scanner that `name` says.
HRESULT OpenSerial(const std::u16string& name, std::shared_ptr<SerialDevice>* device) {
  std::string port = qx::NarrowUtf8(name);
  // ScannerPort takes the devices' lock itself, so it has to be called before that lock is taken
  // below.
  if (strcasecmp(port.c_str(), "default") == 0) port = ScannerPort();
  if (port.empty() || !(IsComName(port) || port[0] == '/')) return kNoDevice;
  if (IsComName(port)) {
    // The port is the key of the map: "com1:" and "COM1:" must find the same device. Host paths
    // keep their case, where it matters.
    for (char& c : port) c = char(toupper(static_cast<unsigned char>(c)));
  }
  SerialDevices& devices = Serials();
  std::lock_guard<std::mutex> hold(devices.lock);
  auto it = devices.open.find(port);
  // A second open joins the running device with its line settings and trigger strings as they were
  // read at the first open. Registry changes count after the last user has closed it.
  if (it != devices.open.end()) {
    ++it->second->users;
    *device = it->second;
    return S_OK;
  }
  const HANDLE handle = IsComName(port)
                            ? CreateFileW(qx::WidenUtf8(port).c_str(), GENERIC_READ | GENERIC_WRITE,
                                          0, nullptr, OPEN_EXISTING, 0, nullptr)
                            : OpenHostTty(port, GENERIC_READ | GENERIC_WRITE);
  if (handle == INVALID_HANDLE_VALUE) return Hresult_from_win32(GetLastError());
  HKEY key = nullptr;
  // Without the key the helpers below get null and give their fallbacks: 9600 baud, 8 data bits,
  // no parity, one stop bit and no trigger strings.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  BOOL lineSet = GetCommState(handle, &dcb);
  if (lineSet) {
    dcb.BaudRate = RegistryDword(key, u"BaudRate", CBR_9600);
    dcb.ByteSize = BYTE(RegistryDword(key, u"ByteSize", 8));
    dcb.Parity = BYTE(RegistryDword(key, u"Parity", NOPARITY));
    dcb.StopBits = BYTE(RegistryDword(key, u"StopBits", ONESTOPBIT));
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutX = dcb.fInX = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    lineSet = SetCommState(handle, &dcb);
  }
  const std::string on = RegistryBytes(key, u"TriggerOn");
  const std::string off = RegistryBytes(key, u"TriggerOff");
  if (key) RegCloseKey(key);
  // Reads take what is there at once; the pump waits for bytes itself.
  COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 1000};
  if (!lineSet || !SetCommTimeouts(handle, &timeouts)) {
    // Makes sure that a failure without an error number is not returned as S_OK.
    const HRESULT result = Hresult_from_win32(GetLastError() ? GetLastError() : ERROR_INVALID_PARAMETER);
    CloseHandle(handle);
    return result;
  }
  auto opened = std::make_shared<SerialDevice>(handle, on, off);
  // The count, the thread and the map entry are all set up under the devices' lock, so another
  // open finds either no device or a complete one.
  opened->users = 1;
  opened->Start();
  devices.open[port] = opened;
  *device = opened;
  return S_OK;
}

void ReleaseSerial(const std::shared_ptr<SerialDevice>& device) {
  SerialDevices& devices = Serials();
  std::lock_guard<std::mutex> hold(devices.lock);
  // Other objects still use the port. The last one removes the map entry and then stops the
  // device; the caller's pointer keeps it alive in between.
  if (--device->users > 0) return;
  for (auto it = devices.open.begin(); it != devices.open.end(); ++it) {
    if (it->second == device) {
      devices.open.erase(it);
      break;
    }
  }
  // Under the lock, so that a new open of the port waits until it is free.
  device->Stop();
}

// ---- The model -----------------------------------------------------------------

class ModelDevice : public ReaderDevice {
 public:
  HRESULT Trigger(bool) override { return S_OK; }
  // Opens not yet closed, over all readers of the model; BarcodeModelScan takes no label while it
  // is 0.
  int opens = 0;
};

struct EnableFailure {
  DWORD value;
  // How many matching sets succeed before one fails.
  int skip;
  HRESULT result;
};

// Under the wait lock.
struct Model {
  bool symbology = true;
  bool extended = true;
  bool raw = true;
  HRESULT createResult = S_OK;
  std::map<std::u16string, HRESULT> openResults;
  HRESULT enableGetResult = S_OK;
  std::vector<EnableFailure> enableFailures;
  std::map<DWORD, BarcodeConfigValues> values;
  // A failure here goes before a value set for the same method and stays until the model is
  // replaced.
  std::map<DWORD, HRESULT> getFailures;
  struct Raw {
    BYTE value;
    DWORD replyLength;
  };
  std::map<WORD, Raw> raws;
  std::vector<BarcodeModelEvent> events;
  // One device per model, so its readers share the queue, the enable state and cancels, as objects
  // on one serial port do.
  std::shared_ptr<ModelDevice> device = std::make_shared<ModelDevice>();

  // The caller must hold the wait lock, which also keeps the events in the order they happened.
  void Note(BarcodeModelEvent event) {
    event.tick = GetTickCount();
    events.push_back(std::move(event));
  }
};

// Null while the model is not in use. Readers copy the pointer when they are created, so replacing
// the model does not affect those that exist.
std::shared_ptr<Model>& CurrentModel() {  // under the wait lock
  static auto* model = new std::shared_ptr<Model>;
  return *model;
}

class ModelStore : public SettingsStore {
 public:
  explicit ModelStore(std::shared_ptr<Model> model) : model_(std::move(model)) {}

  HRESULT Get(const Layout& layout, BarcodeConfigValues* values) override {
    auto lock = WaitLocked();
    auto failure = model_->getFailures.find(layout.getMethod);
    if (failure != model_->getFailures.end()) return failure->second;
    auto it = model_->values.find(layout.getMethod);
    *values = it != model_->values.end() ? it->second : DefaultValues(layout.getMethod);
    return S_OK;
  }
  HRESULT Set(const Layout& layout, const BarcodeConfigValues& values) override {
    auto lock = WaitLocked();
    model_->values[layout.getMethod] = Stored(layout, values);
    // The event carries the number of the set method, which is the get method's plus 1.
    model_->Note({BarcodeModelEvent::kConfigSet, 0, S_OK, {}, layout.getMethod + 1});
    return S_OK;
  }
  HRESULT RawRead(WORD command, BYTE* value, DWORD* replyLength) override {
    auto lock = WaitLocked();
    auto it = model_->raws.find(command);
    // Unlike the registry store, which reads an unset command as 0, the model refuses a command
    // that was not given a value.
    if (it == model_->raws.end()) return E_FAIL;
    *value = it->second.value;
    *replyLength = it->second.replyLength;
    return S_OK;
  }
  HRESULT RawWrite(WORD command, BYTE value) override {
    auto lock = WaitLocked();
    model_->raws[command] = {value, 3};
    model_->Note({BarcodeModelEvent::kRawWrite, 0, S_OK, {}, command, value});
    return S_OK;
  }

 private:
  std::shared_ptr<Model> model_;
};

// ---- Reader objects --------------------------------------------------------------

class ReaderObject : public qx::KernelObject {
 public:
  explicit ReaderObject(std::shared_ptr<Model> model) : model_(std::move(model)) {}
  // Letting go of the last reference also frees the port or the model's open count, even when the
  // caller did not close the reader.
  ~ReaderObject() override { Close(); }

  HRESULT Open(const std::u16string& name) {
    // The old device is released first, so a failed open leaves the reader closed and not on its
    // former device.
    Close();
    if (model_) {
      // Waits before taking the wait lock, so a test can still use the model while the open is
      // held.
      Wait_while_held(TheOpenHold());
      auto lock = WaitLocked();
      auto it = model_->openResults.find(name);
      const HRESULT result = it != model_->openResults.end() ? it->second : S_OK;
      model_->Note({BarcodeModelEvent::kOpen, 0, result, name});
      if (FAILED(result)) return result;
      ++model_->device->opens;
      // A cancel left over from before this open must not end its first read.
      model_->device->cancelPending = false;
      // The object's lock is taken inside the wait lock here. Close and Device therefore release
      // it before anything takes the wait lock; the opposite order could deadlock.
      std::lock_guard<std::mutex> hold(lock_);
      device_ = model_->device;
      return result;
    }
    std::shared_ptr<SerialDevice> serial;
    const HRESULT result = OpenSerial(name, &serial);
    if (FAILED(result)) return result;
    {
      auto lock = WaitLocked();
      serial->cancelPending = false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    device_ = serial;
    serial_ = serial;
    return result;
  }

  void Close() {
    std::shared_ptr<ReaderDevice> device;
    std::shared_ptr<SerialDevice> serial;
    {
      // Swapping the pointers out under the lock means that of two closes at once just one finds
      // the device and releases it.
      std::lock_guard<std::mutex> hold(lock_);
      device.swap(device_);
      serial.swap(serial_);
    }
    if (!device) return;
    if (serial) {
      ReleaseSerial(serial);
      return;
    }
    {
      auto lock = WaitLocked();
      // Without a serial pointer the device can only be the model's, which makes the cast valid.
      --static_cast<ModelDevice*>(device.get())->opens;
      if (model_) model_->Note({BarcodeModelEvent::kClose, 0, S_OK});
    }
    Wait_while_close_held();
  }

  std::shared_ptr<ReaderDevice> Device() {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns a counted copy, so a read in progress keeps its device alive when another thread
    // closes the reader.
    return device_;
  }

  void Note(BarcodeModelEvent event) {
    // Events belong to the model, so nothing is recorded for the serial scanner. This takes the
    // wait lock; code that already holds it calls the model's own Note.
    if (!model_) return;
    auto lock = WaitLocked();
    model_->Note(std::move(event));
  }

  const std::shared_ptr<Model> model_;  // null: the serial scanner

 private:
  std::mutex lock_;
  std::shared_ptr<ReaderDevice> device_;
  std::shared_ptr<SerialDevice> serial_;
};

class ConfigObject : public qx::KernelObject {
 public:
  ConfigObject(std::shared_ptr<ReaderObject> reader, DWORD kind)
      : reader_(std::move(reader)), kind_(kind) {
    if (reader_->model_) modelStore_ = std::make_unique<ModelStore>(reader_->model_);
  }
  SettingsStore& Store() {
    if (modelStore_) return *modelStore_;
    return g_registryStore;
  }
  DWORD Kind() const { return kind_; }

 private:
  // Keeps the reader alive for as long as a configuration handle exists, even after the reader's
  // own handle is closed.
  std::shared_ptr<ReaderObject> reader_;
  DWORD kind_;
  std::unique_ptr<ModelStore> modelStore_;
};

HRESULT InvalidHandle() { return Hresult_from_win32(ERROR_INVALID_HANDLE); }

}  // namespace

void SetScannerPort(const std::string& device) {
  SerialDevices& devices = Serials();
  std::lock_guard<std::mutex> hold(devices.lock);
  devices.scannerPort = device;
}

std::string ScannerPort() {
  {
    SerialDevices& devices = Serials();
    std::lock_guard<std::mutex> hold(devices.lock);
    // The port set by a test goes before the environment variable; with neither the result is
    // empty, and opening "default" finds no device.
    if (!devices.scannerPort.empty()) return devices.scannerPort;
  }
  const char* port = getenv("QX_SCANNER_PORT");
  return port ? port : "";
}

void UseBarcodeModel(bool use) {
  // Both holds are lifted first, so that no thread stays stopped on a model that is being
  // replaced.
  HoldBarcodeModelClose(false);
  HoldBarcodeModelOpen(false);
  auto lock = WaitLocked();
  CurrentModel() = use ? std::make_shared<Model>() : nullptr;
}

void HoldBarcodeModelClose(bool hold) { Set_hold(TheCloseHold(), hold); }

void HoldBarcodeModelOpen(bool hold) { Set_hold(TheOpenHold(), hold); }

int BarcodeModelOpensHeld() {
  CloseHold& opens = TheOpenHold();
  std::lock_guard<std::mutex> guard(opens.lock);
  return opens.waiting;
}

namespace {
template <class Change>
void OnModel(Change change) {
  // Runs the change under the wait lock and then wakes the waiters, so a queued label or error
  // reaches a waiting read. Without a model the change is skipped. The change itself must not take
  // the wait lock.
  auto lock = WaitLocked();
  if (CurrentModel()) change(*CurrentModel());
  qx::kernel::NotifyWaiters();
}
}  // namespace

void SetBarcodeModelInterfaces(bool symbology, bool extended, bool raw) {
  OnModel([&](Model& model) {
    model.symbology = symbology;
    model.extended = extended;
    model.raw = raw;
  });
}
void SetBarcodeModelCreateResult(HRESULT result) {
  OnModel([&](Model& model) { model.createResult = result; });
}
void SetBarcodeModelOpenResult(const std::u16string& device, HRESULT result) {
  OnModel([&](Model& model) { model.openResults[device] = result; });
}
void SetBarcodeModelEnable(DWORD value, HRESULT getResult) {
  OnModel([&](Model& model) {
    // Written straight to the field and not through SetEnable, so labels already queued stay.
    model.device->enable = value;
    model.enableGetResult = getResult;
  });
}
void FailBarcodeModelEnableSet(DWORD value, int skip, HRESULT result) {
  OnModel([&](Model& model) { model.enableFailures.push_back({value, skip, result}); });
}
void SetBarcodeModelValues(DWORD getMethod, const BarcodeConfigValues& values) {
  OnModel([&](Model& model) { model.values[getMethod] = values; });
}
BarcodeConfigValues BarcodeModelValues(DWORD getMethod) {
  // Stays the result when there is no model or the method was not set.
  BarcodeConfigValues values = DefaultValues(getMethod);
  OnModel([&](Model& model) {
    auto it = model.values.find(getMethod);
    if (it != model.values.end()) values = it->second;
  });
  return values;
}
void FailBarcodeModelGet(DWORD getMethod, HRESULT result) {
  OnModel([&](Model& model) { model.getFailures[getMethod] = result; });
}
void SetBarcodeModelRaw(WORD command, BYTE value, DWORD replyLength) {
  OnModel([&](Model& model) { model.raws[command] = {value, replyLength}; });
}
int BarcodeModelRaw(WORD command) {
  // No byte value is negative, so -1 tells an unset command from one set to 0.
  int value = -1;
  OnModel([&](Model& model) {
    auto it = model.raws.find(command);
    if (it != model.raws.end()) value = it->second.value;
  });
  return value;
}
bool BarcodeModelScan(DWORD symbologyId, const std::string& data) {
  bool taken = false;
  OnModel([&](Model& model) {
    ModelDevice& device = *model.device;
    // Refuses a label under the conditions in which the serial pump drops one: disabled or with a
    // full queue, and also while no reader has the device open.
    if (device.opens == 0 || device.enable == 0 || device.inputs.size() >= kQueuedLabels) return;
    device.inputs.push_back({S_OK, symbologyId, data});
    taken = true;
  });
  return taken;
}
void BarcodeModelReadError(HRESULT result) {
  // Queued without regard to the enable state, the open count or the queue's limit.
  OnModel([&](Model& model) { model.device->inputs.push_back({result, 0, {}}); });
}
int BarcodeModelReadsWaiting() {
  int waiting = 0;
  OnModel([&](Model& model) { waiting = model.device->readsWaiting; });
  return waiting;
}
std::vector<BarcodeModelEvent> TakeBarcodeModelEvents() {
  std::vector<BarcodeModelEvent> events;
  // The swap hands over the events and empties the log in one step, so the next call returns what
  // happened since.
  OnModel([&](Model& model) { events.swap(model.events); });
  return events;
}

uint64_t BarcodeBytesTaken() {
  auto lock = WaitLocked();
  return g_bytesTaken;
}

void ResetBarcodeForTest() {
  UseBarcodeModel(false);
  SetScannerPort("");
}

}  // namespace qx::devices

using qx::devices::BarcodeModelEvent;
using qx::devices::ConfigObject;
using qx::devices::FindLayout;
using qx::devices::InvalidHandle;
using qx::devices::kNotOpen;
using qx::devices::ReaderObject;

int Barcode_config_value_count(DWORD getMethod) {
  const auto* layout = FindLayout(getMethod);
  return layout ? layout->count : 0;
}

HRESULT BarcodeReaderCreate(LPCWSTR progId, HANDLE* reader) {
  if (!reader) return E_POINTER;
  *reader = nullptr;
  if (!progId || std::u16string(progId) != u"Corvala.BarCodeReader") return REGDB_E_CLASSNOTREG;
  std::shared_ptr<qx::devices::Model> model;
  {
    auto lock = qx::devices::WaitLocked();
    model = qx::devices::CurrentModel();
    if (model) {
      // Recorded before the result is judged, so a refused creation appears among the events too.
      model->Note({BarcodeModelEvent::kCreate, 0, model->createResult});
      if (FAILED(model->createResult)) return model->createResult;
    }
  }
  *reader = qx::NewHandle(std::make_shared<ReaderObject>(model));
  return S_OK;
}

HRESULT BarcodeReaderQueryInterface(HANDLE reader, DWORD which, HANDLE* config) {
  if (!config) return E_POINTER;
  *config = nullptr;
  auto object = qx::LookupHandleAs<ReaderObject>(reader);
  if (!object) return InvalidHandle();
  if (which < BARCODE_SYMBOLOGY_CONFIG || which > BARCODE_RAW_CONFIG) return E_NOINTERFACE;
  if (object->model_) {
    auto lock = qx::devices::WaitLocked();
    const auto& model = *object->model_;
    const bool offered = which == BARCODE_SYMBOLOGY_CONFIG ? model.symbology
                         : which == BARCODE_EXTENDED_CONFIG ? model.extended
                                                            : model.raw;
    if (!offered) return E_NOINTERFACE;
  }
  *config = qx::NewHandle(std::make_shared<ConfigObject>(object, which));
  return S_OK;
}

HRESULT BarcodeReaderOpen(HANDLE reader, LPCWSTR device, DWORD) {
  auto object = qx::LookupHandleAs<ReaderObject>(reader);
  if (!object) return InvalidHandle();
  if (!device) return E_POINTER;
  return object->Open(device);
}

HRESULT BarcodeReaderRead(HANDLE reader, BYTE* buffer, DWORD size, DWORD* read,
                          BarcodeReadInfo* info, DWORD timeoutMs) {
  // Cleared before the first check, so the caller sees 0 on each failure, an invalid handle
  // included.
  if (read) *read = 0;
  auto object = qx::LookupHandleAs<ReaderObject>(reader);
  if (!object) return InvalidHandle();
  // A null buffer is accepted with size 0; such a read takes a label from the queue and copies
  // nothing.
  if (!buffer && size) return E_POINTER;
  auto device = object->Device();
  HRESULT result = device ? device->Read(buffer, size, read, info, timeoutMs) : kNotOpen;
  object->Note({BarcodeModelEvent::kRead, 0, result, {}, 0, read ? *read : 0});
  return result;
}

HRESULT BarcodeReaderCancelRead(HANDLE reader, DWORD, const WORD*, const DWORD*) {
  auto object = qx::LookupHandleAs<ReaderObject>(reader);
  if (!object) return InvalidHandle();
  auto device = object->Device();
  if (!device) return kNotOpen;
  // Noted before the cancel takes effect, so it stands ahead of the event of the read that it
  // ends.
  object->Note({BarcodeModelEvent::kCancel, 0, S_OK});
  device->Cancel();
  return S_OK;
}

HRESULT BarcodeReaderGetAttribute(HANDLE reader, DWORD id, DWORD* value, DWORD size) {
  auto object = qx::LookupHandleAs<ReaderObject>(reader);
  if (!object) return InvalidHandle();
  if (!value) return E_POINTER;
  if (id != kBarcodeEnableAttribute || size < sizeof(DWORD)) return E_INVALIDARG;
  auto device = object->Device();
  if (!device) return kNotOpen;
  auto lock = qx::devices::WaitLocked();
  HRESULT result = object->model_ ? object->model_->enableGetResult : S_OK;
  // On a failure set by a test the caller's value is left untouched.
  if (SUCCEEDED(result)) *value = device->enable;
  if (object->model_) object->model_->Note({BarcodeModelEvent::kGetAttribute, 0, result, {}, id});
  return result;
}

HRESULT BarcodeReaderSetAttribute(HANDLE reader, DWORD id, const void* value, DWORD size) {
  auto object = qx::LookupHandleAs<ReaderObject>(reader);
  if (!object) return InvalidHandle();
  if (!value) return E_POINTER;
  if (id != kBarcodeEnableAttribute || size < 1 || size > sizeof(DWORD)) return E_INVALIDARG;
  DWORD newValue = 0;
  const auto* bytes = static_cast<const BYTE*>(value);
  // Puts 1 to 4 bytes together with the lowest first: the two bytes 01 00 give 1, and 00 01 give
  // 256.
  for (DWORD i = 0; i < size; ++i) newValue |= DWORD(bytes[i]) << (8 * i);
  auto device = object->Device();
  if (!device) return kNotOpen;
  auto lock = qx::devices::WaitLocked();
  HRESULT result = S_OK;
  if (object->model_) {
    auto& failures = object->model_->enableFailures;
    for (auto it = failures.begin(); it != failures.end(); ++it) {
      if (it->value != newValue) continue;
      // With skip 2, two sets of this value pass and the third fails and removes the entry. The
      // search ends at the first entry for the value, so a second one for the same value begins to
      // count after the first is gone.
      if (it->skip-- > 0) break;
      result = it->result;
      failures.erase(it);
      break;
    }
    object->model_->Note({BarcodeModelEvent::kSetAttribute, 0, result, {}, id, newValue, size});
  }
  // Called with the wait lock held, as SetEnable requires; a set that failed changes nothing.
  if (SUCCEEDED(result)) device->SetEnable(newValue);
  return result;
}

HRESULT BarcodeReaderSoftwareTrigger(HANDLE reader, DWORD on) {
  auto object = qx::LookupHandleAs<ReaderObject>(reader);
  if (!object) return InvalidHandle();
  auto device = object->Device();
  if (!device) return kNotOpen;
  const HRESULT result = device->Trigger(on != 0);
  object->Note({BarcodeModelEvent::kTrigger, 0, result, {}, 0, on});
  return result;
}

HRESULT BarcodeConfigGet(HANDLE config, DWORD getMethod, BarcodeConfigValues* values) {
  auto object = qx::LookupHandleAs<ConfigObject>(config);
  if (!object) return InvalidHandle();
  if (!values) return E_POINTER;
  const auto* layout = FindLayout(getMethod);
  // A method is accepted on the interface it belongs to: 44, an extended setting, is refused on a
  // symbology configuration.
  if (!layout || layout->iface != object->Kind()) return E_INVALIDARG;
  return object->Store().Get(*layout, values);
}

HRESULT BarcodeConfigSet(HANDLE config, DWORD setMethod, const BarcodeConfigValues* values) {
  auto object = qx::LookupHandleAs<ConfigObject>(config);
  if (!object) return InvalidHandle();
  if (!values) return E_POINTER;
  // A set method is looked up by the get method one below it, so 21 finds Code39's entry for 20.
  // Zero is excluded because it would wrap round to the largest DWORD.
  const auto* layout = setMethod ? FindLayout(setMethod - 1) : nullptr;
  if (!layout || layout->iface != object->Kind()) return E_INVALIDARG;
  return object->Store().Set(*layout, *values);
}

HRESULT BarcodeRawRead(HANDLE config, const BYTE* command, DWORD commandSize, BYTE* reply,
                       DWORD replySize, DWORD* replyLength) {
  if (replyLength) *replyLength = 0;
  auto object = qx::LookupHandleAs<ConfigObject>(config);
  if (!object) return InvalidHandle();
  if (!command || !reply || !replyLength) return E_POINTER;
  if (object->Kind() != BARCODE_RAW_CONFIG || commandSize != 2) return E_INVALIDARG;
  // The reply has three bytes, the command's two and the value, and this is checked before the
  // store is asked.
  if (replySize < 3) return Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER);
  BYTE value = 0;
  DWORD length = 0;
  // The first command byte is the high one: the bytes 12 34 (hex) make command 0x1234.
  const HRESULT result = object->Store().RawRead(WORD(command[0] << 8 | command[1]), &value, &length);
  if (FAILED(result)) return result;
  // The model may name another reply length; it is limited to 3 below, the bytes written here, so
  // the caller is not told of more than it got.
  reply[0] = command[0];
  reply[1] = command[1];
  reply[2] = value;
  *replyLength = std::min<DWORD>(length, 3);
  return result;
}

HRESULT BarcodeRawWrite(HANDLE config, const BYTE* command, DWORD commandSize) {
  auto object = qx::LookupHandleAs<ConfigObject>(config);
  if (!object) return InvalidHandle();
  if (!command) return E_POINTER;
  // Three bytes here: the command's two, joined as in BarcodeRawRead, and the value to store.
  if (object->Kind() != BARCODE_RAW_CONFIG || commandSize != 3) return E_INVALIDARG;
  return object->Store().RawWrite(WORD(command[0] << 8 | command[1]), command[2]);
}

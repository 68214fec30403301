// Opening and closing the reader, the reader thread that reads labels and
// sends them to the client's window, starting and stopping it, and the
// software trigger.
//
// The maker's reader object is reached through the platform: creating it
// (CLSIDFromProgID and CoCreateInstance) is BarcodeReaderCreate, and COM's
// initialisation for the calling thread is nothing here (the context still
// notes it, because closing asks for it).
#include <vector>

#include "extensions/ormiscan/ormiscan.h"

namespace ormiscan {

ReaderContext g_client;
std::mutex g_clientReaderLock;

namespace {

constexpr WCHAR kProgId[] = u"Corvala.BarCodeReader";
constexpr WCHAR kScannerKey[] = u"SOFTWARE\\Quorvane\\Sablirox\\Scanner";
constexpr WCHAR kDefaultDevice[] = u"default";
// The device name in the registry: at most this many bytes.
constexpr DWORD kDeviceNameBytes = 520;

// Reader threads a close asked to end but could not wait for; Shutdown and
// the library's detach wait for them. Client's thread only.
std::vector<std::shared_ptr<ReaderThread>> g_lingering;

void Clear(ReaderContext* context) {
  std::lock_guard<std::mutex> hold(g_clientReaderLock);
  *context = ReaderContext{};
}

// The device name "CorvalaDeviceName", else "default".
std::u16string Device_name() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return kDefaultDevice;
  WCHAR name[kDeviceNameBytes / sizeof(WCHAR) + 1] = {};
  DWORD type = 0;
  DWORD size = kDeviceNameBytes;
  const LONG read =
      RegQueryValueExW(key, u"CorvalaDeviceName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ || name[0] == 0) return kDefaultDevice;
  return name;
}

HRESULT Set_enable(HANDLE reader, DWORD value, DWORD size) {
  // Method 7: set attribute (id, value, size in bytes).
  return BarcodeReaderSetAttribute(reader, kBarcodeEnableAttribute, &value, size);
}

void Trigger(HANDLE reader, DWORD on) {
  // Method 8: software trigger.
  Record(BarcodeReaderSoftwareTrigger(reader, on));
}

// Waits for a reader thread to end. Messages the thread sends to this
// thread's windows meanwhile are handled, so a thread that is delivering a
// label is never waited for in vain.
bool Wait_for_thread(ReaderThread& thread, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD passed = GetTickCount() - start;
    if (milliseconds != INFINITE && passed >= milliseconds) return false;
    const DWORD left = milliseconds == INFINITE ? INFINITE : milliseconds - passed;
    const DWORD result = MsgWaitForMultipleObjectsEx(1, &thread.handle, left, 0, 0);
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_TIMEOUT || result == WAIT_FAILED) return false;
  }
}

void Request_stop(ReaderThread& thread) {
  thread.stopRequested = 1;
  SetEvent(thread.wake);
}

// The reader thread, step 3.1: a trigger held longer than its limit is let
// go, on the client's reader, while the client's context is still the one
// the thread was started for.
void Trigger_time_out(const ReaderThread& self) {
  const auto held_too_long = [] { return g_triggerPressed && GetTickCount() - g_triggerTime > kTriggerLimitMs; };
  if (!held_too_long()) return;
  // Looked at again under the lock: a press in progress sets the time too.
  std::lock_guard<std::mutex> hold(g_clientReaderLock);
  if (!held_too_long() || self.contextClosed || !g_client.opened || !g_client.reader) return;
  Trigger(g_client.reader, 0);
  g_triggerPressed = 0;
}

// Leaves the thread: attribute 129 back to 0 unless the client's context
// closed without stopping the thread, the private reader closed.
// A thread that has chosen to end runs no more from here: a start asked for
// while it closes its reader waits for it to return and starts a new one.
void Thread_end(ReaderThread& self, ReaderContext* own, bool disable) {
  self.ended = 1;
  if (disable && !self.contextClosed) Record(Set_enable(own->reader, 0, sizeof(DWORD)));
  Reader_close(own, 1, 0, 0);
  SetEvent(self.settled);
}

DWORD WINAPI Reader_thread(LPVOID parameter) {
  auto* holder = static_cast<std::shared_ptr<ReaderThread>*>(parameter);
  const std::shared_ptr<ReaderThread> self = std::move(*holder);
  delete holder;
  self->started = 0;
  self->ended = 0;
  ReaderContext own;
  // A start that gave up waiting for the open has asked this thread to
  // stop: it ends without touching the reader a newer thread may use.
  if (!Reader_open(&own, 1) || self->stopRequested) {
    Thread_end(*self, &own, false);
    return 0;
  }
  if (!Record(Set_enable(own.reader, 1, sizeof(DWORD)))) {
    Thread_end(*self, &own, false);
    return 0;
  }
  self->started = 1;
  SetEvent(self->settled);

  const HANDLE stops[2] = {g_stopEvent, self->wake};
  std::vector<BYTE> buffer(kLabelBuffer);  // one buffer for every label
  while (!self->stopRequested) {
    Sleep(0);
    Trigger_time_out(*self);
    BarcodeReadInfo info{};
    info.size = sizeof info;
    DWORD count = 0;
    // Method 4: read (buffer, size, bytes read, read-information record, time-out).
    const HRESULT result = BarcodeReaderRead(own.reader, buffer.data(), kLabelBuffer, &count, &info,
                                             g_longReadTimeout ? 1000 : 0);
    Record(result);
    if (self->stopRequested) break;
    if (SUCCEEDED(result) && count) {
      LONG code = Map_reader_symbology(info.symbologyId);
      if (code == kUnknownSymbology && g_codeIdentifiers) code = Map_aim_identifier(buffer.data(), count);
      const BYTE* data = buffer.data();
      LONG length = LONG(count);
      if (g_stripIdentifiers && data[0] == ']' && length > 3) {
        data += 3;
        length -= 3;
      }
      if (self->window && self->message) {
        ScanDataRecord record{code, length, data};
        SendMessageW(self->window, self->message, 0, reinterpret_cast<LPARAM>(&record));
      }
      // The reader is switched off and on again after a label.
      if (!g_noToggle && !self->stopRequested) {
        Record(Set_enable(own.reader, 0, sizeof(DWORD)));
        if (WaitForMultipleObjects(2, stops, FALSE, 200) != WAIT_TIMEOUT) break;
        if (!self->stopRequested && !Record(Set_enable(own.reader, 1, sizeof(DWORD)))) {
          Thread_end(*self, &own, false);
          return 0;
        }
      }
    } else {
      if (self->stopRequested) break;
      if (result != BARCODE_E_TIMEOUT && WaitForMultipleObjects(2, stops, FALSE, 100) != WAIT_TIMEOUT)
        break;
    }
    if (WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0 || self->stopRequested) break;
    // The reader may post to this thread.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  Thread_end(*self, &own, true);
  return 0;
}

// A thread the close did not stop: it ends now all the same, leaving the
// reader enabled as it was before the client came.
void End_unstopped_thread(ReaderContext* context) {
  const std::shared_ptr<ReaderThread> thread = context->thread;
  if (!thread) return;
  thread->contextClosed = 1;
  Request_stop(*thread);
  // Method 5: cancel read (1, a 16-bit 0, a 32-bit 0).
  const WORD reserved16 = 0;
  const DWORD reserved32 = 0;
  if (context->reader) Record(BarcodeReaderCancelRead(context->reader, 1, &reserved16, &reserved32));
  if (!Wait_for_thread(*thread, kStopWaitMs)) g_lingering.push_back(thread);
}

}  // namespace

ReaderThread::~ReaderThread() {
  if (handle) CloseHandle(handle);
  if (settled) CloseHandle(settled);
  if (wake) CloseHandle(wake);
}

bool Record(HRESULT result) {
  if (FAILED(result)) g_lastError = DWORD(result);
  return SUCCEEDED(result);
}

int Reader_open(ReaderContext* context, int threadFlag) {
  if (context->opened) return 1;
  Clear(context);
  context->com_initialised = 1;
  HANDLE reader = nullptr;
  const HRESULT created = BarcodeReaderCreate(kProgId, &reader);
  g_lastError = DWORD(created);
  if (FAILED(created)) {
    Reader_close(context, threadFlag, 0, 0);
    return 0;
  }
  {
    std::lock_guard<std::mutex> hold(g_clientReaderLock);
    context->reader = reader;
  }
  // Method 3: open (device name, 1), once more as "default" when the
  // configured name does not answer 0.
  HRESULT opened = BarcodeReaderOpen(reader, Device_name().c_str(), 1);
  if (opened != S_OK) {
    Record(opened);
    opened = BarcodeReaderOpen(reader, kDefaultDevice, 1);
    if (!Record(opened)) {
      Reader_close(context, threadFlag, 0, 0);
      return 0;
    }
  }
  if (!threadFlag) {
    // Method 0: the configuration interfaces, each where the reader has it.
    if (FAILED(BarcodeReaderQueryInterface(reader, BARCODE_SYMBOLOGY_CONFIG, &context->symbology_config)))
      context->symbology_config = nullptr;
    if (FAILED(BarcodeReaderQueryInterface(reader, BARCODE_EXTENDED_CONFIG, &context->extended_config)))
      context->extended_config = nullptr;
    if (FAILED(BarcodeReaderQueryInterface(reader, BARCODE_RAW_CONFIG, &context->raw_config)))
      context->raw_config = nullptr;
    g_savedEnable = 0;
    g_enableSaved = 0;
    DWORD enable = 0;
    // Method 6: get attribute (id, value out, 4).
    if (Record(BarcodeReaderGetAttribute(reader, kBarcodeEnableAttribute, &enable, sizeof enable))) {
      g_savedEnable = enable;
      g_enableSaved = 1;
    }
    Record(Set_enable(reader, 0, sizeof(DWORD)));
  }
  context->opened = 1;
  return 1;
}

void Reader_close(ReaderContext* context, int threadFlag, int reenable, int stop) {
  if (!context->com_initialised) return;
  if (!threadFlag) {
    if (reenable) {
      if (stop) {
        Reader_stop_scanning(context);
        Record(Set_enable(context->reader, 1, 1));
        if (context->raw_config) Raw_write(context->raw_config, 0x70, 0x41, 1);
      }
    } else if (!(g_enableSaved && g_savedEnable != 0)) {
      Reader_stop_scanning(context);
    }
    End_unstopped_thread(context);
    Reader_restore_code_identifier_mode(context);
    // Method 2 of each configuration interface: release.
    if (context->symbology_config) CloseHandle(context->symbology_config);
    if (context->extended_config) CloseHandle(context->extended_config);
    if (context->raw_config) CloseHandle(context->raw_config);
  }
  HANDLE reader = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_clientReaderLock);
    reader = context->reader;
    context->reader = nullptr;
  }
  // Method 2 of the reader: release.
  if (reader) CloseHandle(reader);
  Clear(context);
}

bool Reader_thread_running(const ReaderContext* context) {
  return context->thread && context->thread->Running();
}

int Reader_start_scanning(ReaderContext* context) {
  if (!context->opened || Reader_thread_running(context)) return 0;
  if (!Reader_stop_scanning(context)) return 0;
  auto thread = std::make_shared<ReaderThread>();
  thread->window = context->window;
  thread->message = context->message;
  thread->settled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread->wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto* holder = new std::shared_ptr<ReaderThread>(thread);
  thread->handle = thread->settled && thread->wake
                       ? CreateThread(nullptr, 0, Reader_thread, holder, 0, nullptr)
                       : nullptr;
  if (!thread->handle) {
    g_lastError = GetLastError();
    delete holder;
    return 0;
  }
  context->thread = thread;
  // In place of yielding until the thread reports: its report is an event.
  // A reader that never opens must not hang the client: the thread is asked
  // to stop, kept to be waited for at shutdown, and the start fails.
  if (WaitForSingleObject(thread->settled, kStartWaitMs) != WAIT_OBJECT_0) {
    Request_stop(*thread);
    g_lingering.push_back(thread);
    context->thread.reset();
    g_lastError = ERROR_TIMEOUT;
    return 0;
  }
  return thread->started;
}

int Reader_stop_scanning(ReaderContext* context) {
  if (!context->opened) return 0;
  Reader_software_trigger(context, 0);
  const std::shared_ptr<ReaderThread> thread = context->thread;
  if (thread && thread->Running()) {
    Request_stop(*thread);
    // Method 5: cancel read (1, a 16-bit 0, a 32-bit 0). The platform's
    // cancel wakes the thread's read, so the thread ends of itself; it is
    // never ended by force.
    const WORD reserved16 = 0;
    const DWORD reserved32 = 0;
    g_lastError = DWORD(BarcodeReaderCancelRead(context->reader, 1, &reserved16, &reserved32));
    if (!Wait_for_thread(*thread, kStopWaitMs)) return 0;
  }
  if (thread) {
    // It has ended, or is about to return.
    if (!Wait_for_thread(*thread, kStopWaitMs)) return 0;
    context->thread.reset();
  }
  Reader_software_trigger(context, 0);
  return 1;
}

void Reader_software_trigger(ReaderContext* context, int on) {
  std::lock_guard<std::mutex> hold(g_clientReaderLock);
  if (!context->opened || !context->reader) return;
  const int wasPressed = g_triggerPressed;
  if (on) g_triggerTime = GetTickCount();
  g_triggerPressed = on ? 1 : 0;
  if (!on) {
    Trigger(context->reader, 0);
    return;
  }
  if (!wasPressed) {
    Trigger(context->reader, 0);
    Trigger(context->reader, 1);
  }
}

void Reader_wait_for_lingering_threads(DWORD milliseconds) {
  for (auto it = g_lingering.begin(); it != g_lingering.end();) {
    Request_stop(**it);
    if (Wait_for_thread(**it, milliseconds)) it = g_lingering.erase(it);
    else ++it;
  }
}

}  // namespace ormiscan

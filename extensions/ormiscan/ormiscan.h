// Inside the scanner library: the reader contexts, the library-wide flags
// and the reader operations the exports are made of. The reader is the
// platform's bar-code reader (platform/devices/barcode.h), which stands for
// the maker's reader object; each call on it names the object's method.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "shared/extension/extension_contract.h"
#include "platform/windows.h"

namespace ormiscan {

// Symbology code of a label whose symbology is not known.
constexpr LONG kUnknownSymbology = 242;
// The reader thread's buffer: the longest label it takes.
constexpr DWORD kLabelBuffer = 40000;
// A stop waits this long for the reader thread.
constexpr DWORD kStopWaitMs = 6000;
// How long a start waits for the reader thread to open its reader.
constexpr DWORD kStartWaitMs = 6000;
// The software trigger turns itself off after this long.
constexpr DWORD kTriggerLimitMs = 1000;

// A reader thread's own record, shared by the thread and the context that
// started it. The thread reads nothing else of the client's context: it
// keeps its own copies of the window and message, so closing the context
// (which clears them) never pulls them from under it.
struct ReaderThread {
  HANDLE handle = nullptr;
  HANDLE settled = nullptr;  // signalled once the thread started or ended
  HANDLE wake = nullptr;     // signalled with every stop request
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> ended{0};
  std::atomic<int32_t> stopRequested{0};
  // Set when the client's context closed under it: the thread no longer
  // touches the client's reader and leaves attribute 129 as it is.
  std::atomic<int32_t> contextClosed{0};
  HWND window = nullptr;
  UINT message = 0;

  ~ReaderThread();
  bool Running() const { return started && !ended; }
};

struct ReaderContext {
  int32_t com_initialised = 0;
  int32_t opened = 0;
  int32_t state = 0;
  HANDLE reader = nullptr;
  HANDLE symbology_config = nullptr;
  HANDLE extended_config = nullptr;
  HANDLE raw_config = nullptr;
  std::shared_ptr<ReaderThread> thread;  // none while null
  UINT message = 0;
  HWND window = nullptr;
};

// The client's context (its calls, the reader thread's trigger time-out).
extern ReaderContext g_client;
// Held while the client's reader handle changes and while another thread
// uses it.
extern std::mutex g_clientReaderLock;

// Library-wide state. The reader thread reads the flags without a lock of
// the library's, so they are atomic.
extern HMODULE g_module;
extern HANDLE g_stopEvent;
extern std::atomic<DWORD> g_lastError;
extern std::atomic<BYTE> g_exitReenable;
extern std::atomic<int32_t> g_longReadTimeout;
extern std::atomic<BYTE> g_noToggle;
extern std::atomic<int32_t> g_codeIdentifiers;
extern std::atomic<int32_t> g_stripIdentifiers;
extern DWORD g_savedCodeIdentifierMode;  // 255: not read yet
extern std::atomic<int32_t> g_triggerPressed;
extern std::atomic<DWORD> g_triggerTime;
extern DWORD g_savedEnable;
extern int32_t g_enableSaved;

// Records a reader call's failure as the last error; true on success.
bool Record(HRESULT result);

// symbology_maps.cpp
LONG Map_reader_symbology(DWORD readerId);
LONG Map_aim_identifier(const BYTE* data, DWORD length);

// reader.cpp
int Reader_open(ReaderContext* context, int threadFlag);
void Reader_close(ReaderContext* context, int threadFlag, int reenable, int stop);
int Reader_start_scanning(ReaderContext* context);
int Reader_stop_scanning(ReaderContext* context);
void Reader_software_trigger(ReaderContext* context, int on);
bool Reader_thread_running(const ReaderContext* context);
// Waits for reader threads a close could not end (Shutdown, detach).
void Reader_wait_for_lingering_threads(DWORD milliseconds);

// decoders.cpp
BOOL Reader_get_supported_decoders(DecoderList* list);
BOOL Reader_get_enabled_decoders(DecoderList* list);
BOOL Reader_set_enabled_decoders(const DecoderList* list);
BOOL Reader_get_global_parameter(int id, BYTE* value);
BOOL Reader_set_global_parameter(int id, const BYTE* value);
BOOL Reader_get_decoder_parameters(int code, DecoderParameters* parameters);
BOOL Reader_set_decoder_parameters(int code, const DecoderParameters* parameters);
// The code-identifier mode goes back to what the reader had at first.
void Reader_restore_code_identifier_mode(ReaderContext* context);
// A raw setting's write (command bytes and value); true on success.
bool Raw_write(HANDLE raw, BYTE command1, BYTE command2, BYTE value);

}  // namespace ormiscan

// Ormiscan: the scanner extension library (kind 0) on the Corvala bar-code
// reader. The exports of the client's scanner contract that this library
// has, its library-wide state, and its entry point.
#include "extensions/ormiscan/ormiscan.h"

namespace ormiscan {

HMODULE g_module = nullptr;
HANDLE g_stopEvent = nullptr;
std::atomic<DWORD> g_lastError{0};
std::atomic<BYTE> g_exitReenable{0};
std::atomic<int32_t> g_longReadTimeout{0};
std::atomic<BYTE> g_noToggle{0};
std::atomic<int32_t> g_codeIdentifiers{0};
std::atomic<int32_t> g_stripIdentifiers{0};
DWORD g_savedCodeIdentifierMode = 255;
std::atomic<int32_t> g_triggerPressed{0};
std::atomic<DWORD> g_triggerTime{0};
DWORD g_savedEnable = 0;
int32_t g_enableSaved = 0;

}  // namespace ormiscan

using namespace ormiscan;

namespace {

// The trigger keys of the reader, then the list's end.
constexpr DWORD kScanKeys[] = {237, 238, 239, 0};

// The library-wide state as a new process has it. A load sets it again: an
// image can stay mapped after its last release (a sanitized build keeps
// every library so), and the settings of the client that released it must
// not carry over to the next.
void Start_afresh() {
  g_client = ReaderContext{};
  g_lastError = 0;
  g_exitReenable = 0;
  g_longReadTimeout = 0;
  g_noToggle = 0;
  g_codeIdentifiers = 0;
  g_stripIdentifiers = 0;
  g_savedCodeIdentifierMode = 255;
  g_triggerPressed = 0;
  g_triggerTime = 0;
  g_savedEnable = 0;
  g_enableSaved = 0;
}

BOOL Ormiscan_DllMain(HMODULE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Start_afresh();
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_module = module;
  } else if (reason == DLL_PROCESS_DETACH) {
    if (g_stopEvent) SetEvent(g_stopEvent);
    // A reader thread must not outlive the code it runs.
    if (g_client.thread) {
      g_client.thread->stopRequested = 1;
      SetEvent(g_client.thread->wake);
      if (g_client.reader) {
        const WORD reserved16 = 0;
        const DWORD reserved32 = 0;
        BarcodeReaderCancelRead(g_client.reader, 1, &reserved16, &reserved32);
      }
      WaitForSingleObject(g_client.thread->handle, kStopWaitMs);
    }
    Reader_wait_for_lingering_threads(kStopWaitMs);
    Sleep(10);
    if (g_stopEvent) CloseHandle(g_stopEvent);
    g_stopEvent = nullptr;
  }
  return 1;
}

}  // namespace

QX_EXTENSION_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return Ormiscan_DllMain(module, reason, reserved);
}

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_SCANNER; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  if (!info) return 0;
  info->majorVersion = 1;
  info->minorVersion = 0;
  StringCchCopyW(info->description, std::size(info->description), u"Corvala Scanner");
  return 1;
}

// The third argument, the client's folder, is not used.
QX_EXTENSION_EXPORT BOOL ScnInitialize(HWND window, UINT message, LPCWSTR) {
  const int opened = Reader_open(&g_client, 0);
  if (opened) ResetEvent(g_stopEvent);
  g_client.window = window;
  g_client.message = message;
  return opened;
}

QX_EXTENSION_EXPORT BOOL Shutdown() {
  Reader_close(&g_client, 0, g_exitReenable, 1);
  SetEvent(g_stopEvent);
  Reader_wait_for_lingering_threads(kStopWaitMs);
  return 0;
}

QX_EXTENSION_EXPORT BOOL SetScannerState(LONG state) {
  if (state == g_client.state) {
    // A reader thread that ended by itself (the reader could not be enabled
    // again after a label) is started again.
    if (state == SCNS_READY_TO_SCAN && !Reader_thread_running(&g_client))
      return Reader_start_scanning(&g_client);
    return 1;
  }
  switch (state) {
    case SCNS_DISABLED:
    case SCNS_READY_FOR_REQUESTS:
      if (!Reader_stop_scanning(&g_client)) return 0;
      break;
    case SCNS_READY_TO_SCAN:
      if (!Reader_start_scanning(&g_client)) return 0;
      break;
    case SCNS_PAUSED_RELEASED:
      // The reader is released; ScnInitialize opens it again.
      Reader_close(&g_client, 0, g_exitReenable, 1);
      break;
    default:
      return 0;
  }
  g_client.state = state;
  return 1;
}

QX_EXTENSION_EXPORT LONG GetScannerState() { return g_client.state; }

QX_EXTENSION_EXPORT BOOL GetSupportedDecoders(DecoderList* list) {
  return Reader_get_supported_decoders(list);
}
QX_EXTENSION_EXPORT BOOL GetEnabledDecoders(DecoderList* list) { return Reader_get_enabled_decoders(list); }
QX_EXTENSION_EXPORT BOOL SetEnabledDecoders(const DecoderList* list) {
  return Reader_set_enabled_decoders(list);
}
QX_EXTENSION_EXPORT BOOL GetGlobalParameter(int id, void* value) {
  return Reader_get_global_parameter(id, static_cast<BYTE*>(value));
}
QX_EXTENSION_EXPORT BOOL SetGlobalParameter(int id, const void* value) {
  return Reader_set_global_parameter(id, static_cast<const BYTE*>(value));
}
QX_EXTENSION_EXPORT BOOL GetDecoderParameters(int code, DecoderParameters* parameters) {
  return Reader_get_decoder_parameters(code, parameters);
}
QX_EXTENSION_EXPORT BOOL SetDecoderParameters(int code, const DecoderParameters* parameters) {
  return Reader_set_decoder_parameters(code, parameters);
}

QX_EXTENSION_EXPORT DWORD GetLastScanError() { return g_lastError; }
QX_EXTENSION_EXPORT LPCWSTR GetErrorMessage() { return nullptr; }
QX_EXTENSION_EXPORT LPCWSTR GetHardwareVendor() { return u"Corvala"; }
QX_EXTENSION_EXPORT const DWORD* GetScanKeyList() { return kScanKeys; }

QX_EXTENSION_EXPORT void ScanKeyPressed() {
  if (g_client.state == SCNS_READY_TO_SCAN) Reader_software_trigger(&g_client, 1);
}
QX_EXTENSION_EXPORT void ScanKeyReleased() { Reader_software_trigger(&g_client, 0); }

QX_EXTENSION_EXPORT BOOL IsNoThreadVersion() { return 0; }
QX_EXTENSION_EXPORT BOOL ShouldRestoreScannerSettings() { return 1; }

// Every export the client calls has the type it binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(ScnInitialize, ScnInitializeFunction);
QX_EXPORT_TYPE(Shutdown, ScannerShutdownFunction);
QX_EXPORT_TYPE(SetScannerState, SetScannerStateFunction);
QX_EXPORT_TYPE(GetScannerState, GetScannerStateFunction);
QX_EXPORT_TYPE(GetSupportedDecoders, GetDecodersFunction);
QX_EXPORT_TYPE(GetEnabledDecoders, GetDecodersFunction);
QX_EXPORT_TYPE(SetEnabledDecoders, SetEnabledDecodersFunction);
QX_EXPORT_TYPE(GetGlobalParameter, GetGlobalParameterFunction);
QX_EXPORT_TYPE(SetGlobalParameter, SetGlobalParameterFunction);
QX_EXPORT_TYPE(GetDecoderParameters, GetDecoderParametersFunction);
QX_EXPORT_TYPE(SetDecoderParameters, SetDecoderParametersFunction);
QX_EXPORT_TYPE(GetLastScanError, GetLastScanErrorFunction);
QX_EXPORT_TYPE(GetScanKeyList, GetScanKeyListFunction);
QX_EXPORT_TYPE(ScanKeyPressed, ScanKeyFunction);
QX_EXPORT_TYPE(ScanKeyReleased, ScanKeyFunction);
QX_EXPORT_TYPE(IsNoThreadVersion, IsNoThreadVersionFunction);
QX_EXPORT_TYPE(ShouldRestoreScannerSettings, ShouldRestoreScannerSettingsFunction);

// The contract between the client and its extension libraries: the kinds,
// the records that cross the boundary (laid out exactly as here), the
// logger hand-over, the window messages of the scanner and the names each
// kind of library may export. The client and every library include this
// one header; a library never links against the client.
//
// Ownership: a library owns everything it allocates and hands out (scan
// records, descriptions, key lists, pages) and keeps it valid as each
// export below says; the client passes plain records that it owns, window
// handles and callbacks. The one exception is the network name of
// `GetAdapterESSID`: after a nonzero answer the text belongs to the caller,
// who frees it with `free`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/windows.h"

// Marks an export of an extension library: plain C linkage, visible from
// outside although the library is built with hidden visibility.
#define QX_EXTENSION_EXPORT extern "C" __attribute__((visibility("default")))

// Checks at compile time that a library's export has the type the client
// binds it by (the types below): a call through a pointer of another
// function type is undefined, and the sanitizer's function check stops on
// it.
#define QX_EXPORT_TYPE(name, Function) \
  static_assert(std::is_same_v<decltype(&name), Function>, #name " differs from the type the client binds")

// Kinds of extension libraries, as GetTelnetExtensionType answers them.
enum ExtensionType : DWORD {
  EXTENSION_SCANNER = 0,
  EXTENSION_PRINTER = 1,
  EXTENSION_DEVICE = 2,
  EXTENSION_NETWORK = 3,
  EXTENSION_MSR = 4,
  EXTENSION_SSL = 5,
  EXTENSION_RFID = 6,
  EXTENSION_SSH = 7,
  EXTENSION_TEXT_TO_SPEECH = 8,
  EXTENSION_SPEECH_TO_TEXT = 9,
};
constexpr DWORD kExtensionTypeCount = 10;

// The record GetExtensionInfo fills; the caller owns it (528 bytes).
struct ExtensionInfo {
  LONG majorVersion;
  LONG minorVersion;
  WCHAR description[260];  // terminated
};
static_assert(sizeof(ExtensionInfo) == 528);

// The logger hand-over: the live level threshold (0xFFFFFFFF while logging
// is off; read it before every call, the user changes it while the client
// runs) and the client's four log functions.
using LogTextFunction = int (*)(DWORD level, DWORD mask, const char* format, ...);
using LogCallTraceFunction = int (*)(int entering, DWORD mask, const void* address, int number,
                                     const char* format, ...);
using LogHexDumpFunction = int (*)(DWORD mask, const void* data, DWORD count, const char* format,
                                   ...);
using QXLoggerDLLInitFunction = void (*)(const DWORD* level, LogTextFunction logText,
                                         LogTextFunction logLine,
                                         LogCallTraceFunction logCallTrace,
                                         LogHexDumpFunction logHexDump);

// The About page a library offers is the platform's property-sheet page
// record. The client asks with a null page only whether there is one.
using ExtensionAboutPage = PROPSHEETPAGEW;

// The common exports.
using GetTelnetExtensionTypeFunction = DWORD (*)();
using GetExtensionInfoFunction = BOOL (*)(ExtensionInfo* info);  // 0 for a null record
using UnloadWhenDoneFunction = BOOL (*)();  // 0: never free the library
using GetPropSheetCountFunction = int (*)();
using GetPropSheetFunction = void* (*)(DWORD a, DWORD b);
using GetAboutPropSheetFunction = BOOL (*)(ExtensionAboutPage* page);

// ---- Scanner (kind 0) ----

// Scanner states.
enum ScannerState : LONG {
  SCNS_DISABLED = 0,
  SCNS_READY_FOR_REQUESTS = 1,
  SCNS_READY_TO_SCAN = 2,
  SCNS_READING = 3,  // a further reading state that counts as on
  SCNS_DISABLED_FORWARD_TRIGGER = 4,
  SCNS_NO_CHANGE = 5,  // the library takes no change: every request counts as done
  SCNS_PAUSED_RELEASED = 6,  // paused with the device released
};

// One decoded scan. The library owns it; a record sent with the
// scan-complete message is valid only during the send.
struct ScanDataRecord {
  LONG symbology;     // symbology code
  LONG length;        // bytes of data
  const BYTE* data;   // not terminated
};
static_assert(offsetof(ScanDataRecord, length) == 4 && offsetof(ScanDataRecord, data) == 8);
static_assert(sizeof(ScanDataRecord) == 8 + sizeof(void*));

// Symbology lists of the decoder exports; the caller zeroes it before a get.
constexpr int kDecoderListCapacity = 72;
struct DecoderList {
  LONG count;
  BYTE codes[kDecoderListCapacity];
};
static_assert(sizeof(DecoderList) == 76);

// Parameters of one symbology: values 0 and 1 are the configuration
// entry's slots 8 and 9, values 2 to 9 its slots 0 to 7.
struct DecoderParameters {
  LONG values[10];
};
static_assert(sizeof(DecoderParameters) == 40);

// Window messages to the client's scanner window (i: scanner index).
constexpr UINT kScanCompleteMessage = 9244;   // + i: a scan is ready
constexpr UINT kScannerEventMessage = 9344;   // + i: the scanner changed state
constexpr int kMaxScannerMessages = 100;      // i below this
constexpr UINT kSwitchScannersMessage = 9461;  // wParam: the new index, -1 the default
constexpr UINT kRestartScannerMessage = 9243;
// GetLastScanError's answer for a request cancelled on this scanner.
constexpr DWORD kScanErrorCancelled = 1223;

// Global scanner parameters the client itself interprets.
constexpr int kScannerParamEnabledAtExit = 1;   // byte
constexpr int kScannerParamForwardTrigger = 20;  // byte: state 4 supported
constexpr int kScannerParamInitBlock = 24;      // block, handed over before initialising
constexpr int kScannerParamPauseReleases = 41;  // byte: pause with state 6
// Parameter 24's block: a library reads or writes at most this many bytes.
constexpr int kScannerInitBlockSize = 256;

using ScnInitializeFunction = BOOL (*)(HWND window, UINT scanMessage, LPCWSTR folder);
using ScnInitializeEventsFunction = BOOL (*)(HWND window, UINT scanMessage, UINT eventMessage,
                                             LPCWSTR folder);
using ScnInitializeMultipleFunction = BOOL (*)(HWND window, UINT scanMessage, LPCWSTR folder,
                                               LONG* count, LONG maximum);
using ScnInitializeEventsMultipleFunction = BOOL (*)(HWND window, UINT scanMessage,
                                                     UINT eventMessage, LPCWSTR folder,
                                                     LONG* count, LONG maximum);
using SupportsSwitchingFunction = BOOL (*)(HWND window, UINT switchMessage, LONG* index);
using ScannerShutdownFunction = BOOL (*)();
using UsingDisableTriggerFunction = BOOL (*)(BOOL on);
using GetLastScanErrorFunction = DWORD (*)();
using IsNoThreadVersionFunction = BOOL (*)();
using ShouldRestoreScannerSettingsFunction = BOOL (*)();
using RegisterForScannerWindowsMessageFunction = UINT (*)();
// RegisterForScanDataWindowsMessage and RegisterForScanTimeoutWindowsMessage.
using RegisterForScanWindowsMessageFunction = UINT (*)(HWND window);
using DisplayingWindowFunction = BOOL (*)(DWORD* foregroundProcess, DWORD ownProcess);

// The exports that have a ForScanner form too: the same with the scanner
// index first.
using GetScannerDescriptionFunction = const WCHAR* (*)();
using SetScannerStateFunction = BOOL (*)(LONG state);
using GetScannerStateFunction = LONG (*)();
using GetDecodersFunction = BOOL (*)(DecoderList* list);  // GetSupportedDecoders, GetEnabledDecoders
using SetEnabledDecodersFunction = BOOL (*)(const DecoderList* list);
// The value is a byte, or for parameter 24 a block of kScannerInitBlockSize.
using GetGlobalParameterFunction = BOOL (*)(int id, void* value);
using SetGlobalParameterFunction = BOOL (*)(int id, const void* value);
using GetDecoderParametersFunction = BOOL (*)(int code, DecoderParameters* parameters);
using SetDecoderParametersFunction = BOOL (*)(int code, const DecoderParameters* parameters);
using GetDecodedDataFunction = const ScanDataRecord* (*)(WPARAM wParam, LPARAM lParam);
using HandleScannerEventFunction = void (*)(WPARAM wParam, LPARAM lParam);
using GetScanKeyFunction = DWORD (*)();
using GetScanKeyListFunction = const DWORD* (*)();  // zero-terminated
using ScanKeyFunction = void (*)();                 // ScanKeyPressed, ScanKeyReleased
using FlashScanLEDFunction = BOOL (*)(DWORD a, DWORD b, DWORD c, DWORD d);
using GetScanEventSoundFunction = BOOL (*)(DWORD value, void* module, void* resource);
using GetScanBeepSettingFunction = BOOL (*)(DWORD* setting);
using SetScanBeepFunction = BOOL (*)(BOOL on, DWORD first, DWORD second);
using SetInactivityTimeoutFunction = BOOL (*)(DWORD timeout);
using GetScannerFocusFunction = LONG (*)();
using SetScannerFocusFunction = BOOL (*)(LONG focus);

template <class Function>
struct ForScannerForm;
template <class Result, class... Arguments>
struct ForScannerForm<Result (*)(Arguments...)> {
  using type = Result (*)(int scanner, Arguments...);
};
// The ForScanner form of one of the types above.
template <class Function>
using ForScannerFunction = typename ForScannerForm<Function>::type;

// ---- Device functions (kind 2) ----

using DeviceInitializeFunction = BOOL (*)();
using DeviceIntFunction = int (*)();
using DeviceSecondsFunction = int (*)(DWORD seconds);
using GenerateToneVolumeFunction = BOOL (*)(DWORD frequency, DWORD durationMs, DWORD volume);
using GenerateToneAltFunction = BOOL (*)(DWORD frequency, DWORD durationMs);
using LoadOsKeyMapFunction = BOOL (*)(LPCWSTR path);
using DeviceVoidFunction = void (*)();
using DeviceTextFunction = const WCHAR* (*)();
using ShowTaskbarFunction = int (*)(int state);  // 0 normal, 1 restricted, 2 hidden
using RegisterWithTaskbarServiceFunction = int (*)(HWND window);
// message NIM_ADD/NIM_MODIFY/NIM_DELETE, the shell's icon record, and
// whether the system's own call may be used.
using TaskbarNotifyIconFunction = int (*)(DWORD message, void* iconData, int useSystem);
using RebootDeviceFunction = int (*)(int kind);  // 3 cold, other warm
using SuspendDeviceFunction = int (*)(int value, int force);

// ---- Magnetic stripe reader (kind 4) ----

// Posted by the reader to the client's terminal window.
constexpr UINT kMsrDataMessage = 9447;    // lParam: the card's NUL-terminated 8-bit text
constexpr UINT kMsrStatusMessage = 9448;  // wParam: the status type 0 to 4

// What Configure receives (three 32-bit values).
struct MsrConfiguration {
  DWORD mode;            // the reader-mode byte
  DWORD timeoutSeconds;  // read time-out, 0 none
  DWORD triggerKey;      // key code
};
static_assert(sizeof(MsrConfiguration) == 12);

using MsrInitializeFunction = BOOL (*)(HWND window, UINT dataMessage, UINT statusMessage,
                                       HWND* windowVariable);
using MsrConfigureFunction = BOOL (*)(const MsrConfiguration* configuration);
using MsrVoidFunction = void (*)();
using MsrResultFunction = DWORD (*)();
// Tick count and three values passed as 0.
using MsrTickFunction = BOOL (*)(DWORD tick, DWORD a, DWORD b, DWORD c);

// ---- Network (kind 3) ----

using NetworkInitializeFunction = BOOL (*)();
using NetworkShutdownFunction = int (*)();  // 1 closed, -1 nothing open; the client ignores it
using GetAdapterStatusFunction = int (*)(DWORD adapter);
using GetAdapterSignalQualityFunction = int (*)(DWORD adapter);
using GetSubnetMaskFunction = DWORD (*)(BYTE* buffer, DWORD length);
using GetIPAddrFunction = DWORD (*)();
using GetMACAddrFunction = int (*)(BYTE* buffer, DWORD length);  // 6 bytes
using PingAddressFunction = int (*)(DWORD address, DWORD timeoutMs, DWORD* result, const BYTE* data,
                                    WORD length);
// A nonzero answer stores a text the caller frees with free().
using GetAdapterESSIDFunction = int (*)(DWORD adapter, WCHAR** text);

// ---- Printer (kind 1) ----

// The leading value is the printer number (0); the rest are the caller's.
using PrinterInitializeFunction = int (*)(HWND window, int value);
using PrinterVoidFunction = void (*)();
using PrinterNumberFunction = int (*)(int printer, int value);
using PrinterNumberTwoFunction = int (*)(int printer, int a, int b);
using PrinterDisconnectFunction = int (*)();
using PrinterSendFunction = int (*)(const BYTE* data, DWORD length);
using PrinterErrorTextFunction = int (*)(char* buffer, int length);
constexpr int kPrinterErrorTextLength = 22;

// ---- RFID reader (kind 6) ----

constexpr UINT kRfidTagMessage = 9455;     // lParam: a tag record
constexpr UINT kRfidStatusMessage = 9456;  // wParam: status type, lParam: a count

// A tag as the library reports it (bytes; byte 0 unused). The library owns
// it and keeps it until the tag was delivered or the list cleared.
constexpr int kRfidTagIdLength = 1;   // 0: no tag
constexpr int kRfidTagId = 2;         // up to 17 bytes
constexpr int kRfidTagIdMax = 17;
constexpr int kRfidTagDataLength = 19;
constexpr int kRfidTagData = 20;

// The tag mask: bit count (0 none), start position, 16 mask bytes.
constexpr int kRfidMaskSize = 18;
constexpr int kRfidMaskBytes = 16;

// The record Configure receives (16 bytes, little-endian fields).
constexpr int kRfidConfigurationSize = 16;

using RfidInitializeFunction = BOOL (*)(HWND window, UINT tagMessage, UINT statusMessage,
                                        HWND* windowVariable);
using RfidBoolFunction = BOOL (*)();
using RfidConfigureFunction = BOOL (*)(const BYTE* record);
using RfidMaskFunction = BOOL (*)(const BYTE* mask);
using RfidKeyListFunction = const DWORD* (*)();  // zero-terminated
using RfidLastErrorFunction = DWORD (*)();
using RfidErrorMessageFunction = const WCHAR* (*)(DWORD error);
using RfidDoWorkFunction = int (*)();

// ---- SSL (kind 5) ----

// Test results of an SSL connection.
constexpr int kSslEstablished = 0;
constexpr int kSslHandshaking = 4;
constexpr int kSslNotVerified = 5;   // the peer's certificate or name failed the check
// Receive result of a connection the peer closed.
constexpr int kSslClosed = 2;

using SslInitializeFunction = BOOL (*)(const char* certificateListPath);  // null: none
using SslUpdateCertListFunction = BOOL (*)(const char* certificateListPath);
using SslShutdownFunction = void (*)();
using SslIsValidCertListFunction = BOOL (*)(const char* path, int flag);
// socket, verify, accept, the identity text "%d;%X:%s" (session, port,
// host) or null. Sockets are the platform's SOCKET handles.
using SslOpenConnectionFunction = void* (*)(UINT_PTR s, int verify, int accept, const char* identity);
using SslAcceptConnectionFunction = void* (*)(UINT_PTR s);
using SslTestConnectionFunction = int (*)(void* connection);
using SslCloseConnectionFunction = void (*)(void* connection, UINT_PTR s);
using SslSendDataFunction = int (*)(void* connection, const BYTE* data, DWORD length);
using SslReceiveDataFunction = int (*)(void* connection, BYTE* buffer, DWORD length, DWORD* received);
using SslAddRandomDataFunction = void (*)(const void* data, DWORD length);
using SslAddRandomEventFunction = void (*)(UINT message, WPARAM wParam, LPARAM lParam);

// ---- SSH (kind 7) ----

// Results of the data calls and of SSH_TestConnection: 0 success.
constexpr int kSshMissingExport = 1001;  // the client's answer without the export
constexpr int kSshClosed = 1002;         // receive: the connection ended
constexpr int kSshFailed = 1003;         // the connection failed or was refused

// Texts in the receive stream of a tunnel connection.
inline constexpr char kSshTunnelConnected[] = "*** Connected ***";
inline constexpr char kSshTunnelAborted[] = "*** Aborted ***";
// What the client sends through SSH_SendData on a tunnel connection: the
// local port of its own connection to the tunnel's port, as this text and
// the port in decimal. The tunnel serves that one connection alone and
// then stops listening.
inline constexpr char kSshTunnelClientPort[] = "ClientPort=";

// The prompts the library calls back for (8-bit texts). The message box
// answers like one (IDOK, IDYES, IDNO...); the two prompts answer 1 with a
// NUL-terminated value in the buffer, 0 when cancelled, -1 when the client
// is quitting.
using SshMessageBoxCallback = int (*)(HWND owner, const char* text, const char* caption, UINT style);
using SshPromptCallback = int (*)(char* buffer, int length, const char* prompt);

using SshInitializeFunction = BOOL (*)();
using SshShutdownFunction = void (*)();
// The terminal window, the settings block (NUL-terminated key and value
// strings, ended by an empty string), the message box, the user-name prompt
// with a value, the passphrase prompt with a value (the values are passed
// through and unused).
using SshOpenConnectionFunction = void* (*)(HWND window, const char* settings,
                                            SshMessageBoxCallback messageBox,
                                            SshPromptCallback userName, LPARAM userNameValue,
                                            SshPromptCallback passphrase, LPARAM passphraseValue);
using SshTestConnectionFunction = int (*)(void* connection);
using SshCloseConnectionFunction = void (*)(void* connection);
using SshSendDataFunction = int (*)(void* connection, const BYTE* data, DWORD length);
using SshReceiveDataFunction = int (*)(void* connection, BYTE* buffer, DWORD length, DWORD* received);
using SshAddRandomDataFunction = void (*)(const void* data, DWORD length);
using SshAddRandomEventFunction = void (*)(UINT message, WPARAM wParam, LPARAM lParam);

// ---- Text-to-speech engine (kind 8) ----
// Setting names are narrow; a setting's values are indexes 0 to its
// GetSettingMax, each with a description. Texts an engine returns belong to
// it and stay valid until the next call of the same export on that thread.

using TtsInitializeFunction = LONG (*)(HWND mainWindow, LONG reserved);  // nonzero: ready
using TtsShutdownFunction = LONG (*)();
using TtsAvailableFunction = LONG (*)(LONG session);
// wait != 0: returns when the text has been spoken.
using TtsTextToSpeechAFunction = LONG (*)(LONG session, const char* text, LONG wait,
                                          UINT_PTR completion);
using TtsTextToSpeechWFunction = LONG (*)(LONG session, const WCHAR* text, LONG wait,
                                          UINT_PTR completion);
using TtsTextToSpeechCancelFunction = LONG (*)(LONG session);
using TtsIsSettingAvailableFunction = LONG (*)(LONG session, const char* name);
// A value index; negative for an unknown setting.
using TtsGetSettingFunction = LONG (*)(LONG session, const char* name);
using TtsGetSettingValueDescAFunction = const char* (*)(LONG session, const char* name, LONG value);
using TtsGetSettingValueDescWFunction = const WCHAR* (*)(LONG session, const char* name, LONG value);
using TtsChangeSettingFunction = LONG (*)(LONG session, const char* name, LONG value);  // nonzero: applied
// The index of a value's text; negative when none matches.
using TtsFindSettingValueAFunction = LONG (*)(LONG session, const char* name, const char* value, LONG exact);
using TtsFindSettingValueWFunction = LONG (*)(LONG session, const char* name, const WCHAR* value, LONG exact);
using TtsGetErrorDescAFunction = LONG (*)(LONG session, char* buffer, LONG size);
using TtsGetErrorDescWFunction = LONG (*)(LONG session, WCHAR* buffer, LONG size);
using TtsGetHeadsetSpeakerVolumeFunction = LONG (*)();
using TtsSetHeadsetSpeakerVolumeFunction = LONG (*)(LONG volume);
using TtsDoHeadsetSpeakerCalibrationFunction = LONG (*)(HWND owner, LONG a, LONG b);

// ---- Speech-to-text engine (kind 9) ----
// Grammar names are narrow. The result texts of the narrow forms are UTF-8.

using SttInitializeFunction = LONG (*)(HWND mainWindow, LONG reserved);
using SttShutdownFunction = LONG (*)();
using SttAvailableFunction = LONG (*)(LONG session);
// Nonzero: recognised.
using SttSpeechToTextAFunction = LONG (*)(LONG session, char* result, LONG capacity, const char* grammar);
using SttSpeechToTextWFunction = LONG (*)(LONG session, WCHAR* result, LONG capacity, const char* grammar);
// Nonzero: the call worked; *recognised says whether speech was recognised.
using SttSpeechToTextExAFunction = LONG (*)(LONG session, char* result, LONG capacity, const char* grammar,
                                            LONG* recognised, char* second, LONG secondCapacity,
                                            LONG* confidence, LONG* secondValue);
using SttSpeechToTextExWFunction = LONG (*)(LONG session, WCHAR* result, LONG capacity, const char* grammar,
                                            LONG* recognised, WCHAR* second, LONG secondCapacity,
                                            LONG* confidence, LONG* secondValue);
using SttSpeechToTextCancelFunction = LONG (*)(LONG session);
using SttIsSettingAvailableFunction = TtsIsSettingAvailableFunction;
using SttGetSettingFunction = TtsGetSettingFunction;
using SttGetSettingValueDescAFunction = TtsGetSettingValueDescAFunction;
using SttGetSettingValueDescWFunction = TtsGetSettingValueDescWFunction;
using SttChangeSettingFunction = TtsChangeSettingFunction;
using SttFindSettingValueAFunction = TtsFindSettingValueAFunction;
using SttFindSettingValueWFunction = TtsFindSettingValueWFunction;
using SttGetUserAFunction = const char* (*)(LONG session, LONG a, LONG b);
using SttGetUserWFunction = const WCHAR* (*)(LONG session, LONG a, LONG b);
using SttChangeUserAFunction = LONG (*)(LONG session, const char* user);
using SttChangeUserWFunction = LONG (*)(LONG session, const WCHAR* user);
using SttPreloadGrammarFunction = LONG (*)(LONG session, const char* grammar);
using SttGetErrorDescAFunction = TtsGetErrorDescAFunction;
using SttGetErrorDescWFunction = TtsGetErrorDescWFunction;
using SttGetMicrophoneVolumeFunction = LONG (*)();
using SttSetMicrophoneVolumeFunction = LONG (*)(LONG volume);
using SttDoMicrophoneCalibrationFunction = LONG (*)(HWND owner);
// What the engine calls to have text spoken (settings lists of tts_ items
// or null, the text or null); the result is the client's.
using SttSpeakCallback = LONG (*)(LONG session, const WCHAR* persistentSettings,
                                  const WCHAR* temporarySettings, const WCHAR* text, LONG wait);
using SttSetTextToSpeechCallbackWFunction = LONG (*)(SttSpeakCallback callback);
using SttGetLastConfidenceValueFunction = LONG (*)(LONG session);
using SttLogMessageFunction = LONG (*)(LONG session, const char* message, LONG level);
// Recognitions read the audio file instead of listening; the two values
// are the engine's own.
using SttSetAudioTestFileAFunction = LONG (*)(LONG session, const char* path, LONG a, LONG b);
using SttSetAudioTestFileWFunction = LONG (*)(LONG session, const WCHAR* path, LONG a, LONG b);

// ---- Names each kind may export ----

// Every kind: the first two are required.
inline constexpr const char* kCommonExports[] = {
    "GetTelnetExtensionType", "GetExtensionInfo", "QXLoggerDLLInit", "UnloadWhenDone",
    "GetPropSheetCount",      "GetPropSheet",     "GetAboutPropSheet"};

inline constexpr const char* kScannerExports[] = {
    "ScnInitialize", "ScnInitializeEvents", "ScnInitializeMultipleScanners",
    "ScnInitializeEventsMultipleScanners", "Shutdown", "UsingDisableTrigger", "SupportsSwitching",
    "GetScannerDescription", "GetScannerDescriptionForScanner", "SetScannerState",
    "SetScannerStateForScanner", "GetScannerState", "GetScannerStateForScanner",
    "GetSupportedDecoders", "GetSupportedDecodersForScanner", "GetEnabledDecoders",
    "GetEnabledDecodersForScanner", "SetEnabledDecoders", "SetEnabledDecodersForScanner",
    "GetGlobalParameter", "GetGlobalParameterForScanner", "SetGlobalParameter",
    "SetGlobalParameterForScanner", "GetDecoderParameters", "GetDecoderParametersForScanner",
    "SetDecoderParameters", "SetDecoderParametersForScanner", "GetLastScanError",
    "GetDecodedData", "GetDecodedDataForScanner", "HandleScannerEvent",
    "HandleScannerEventForScanner", "GetScanKey", "GetScanKeyForScanner", "GetScanKeyList",
    "GetScanKeyListForScanner", "ScanKeyPressed", "ScanKeyReleased", "ScanKeyPressedForScanner",
    "ScanKeyReleasedForScanner", "FlashScanLED", "FlashScanLEDForScanner", "GetScanEventSound",
    "GetScanEventSoundForScanner", "GetScanBeepSetting", "GetScanBeepSettingForScanner",
    "SetScanBeep", "SetScanBeepForScanner", "SetInactivityTimeout",
    "SetInactivityTimeoutForScanner", "GetScannerFocus", "GetScannerFocusForScanner",
    "SetScannerFocus", "SetScannerFocusForScanner", "IsNoThreadVersion",
    "ShouldRestoreScannerSettings", "RegisterForScannerWindowsMessage",
    "RegisterForScanDataWindowsMessage", "RegisterForScanTimeoutWindowsMessage",
    "DisplayingWindow", "GetErrorMessage", "GetHardwareVendor"};

inline constexpr const char* kPrinterExports[] = {
    "PRINTER_Initialize", "PRINTER_Shutdown", "PRINTER_Connect", "PRINTER_IsConnected",
    "PRINTER_Disconnect", "PRINTER_Send", "PRINTER_SendWakeupString", "PRINTER_Flush",
    "PRINTER_GetGenericError", "PRINTER_GetDeviceSpecificError",
    "PRINTER_GetDeviceSpecificErrorString"};

inline constexpr const char* kDeviceExports[] = {
    "Initialize", "GetBatteryType", "GetPowerState", "GetPowerStatePercent",
    "SaveDefaultPowerTimeouts", "RestoreDefaultPowerTimeouts", "SetPowerACTimeout",
    "SetPowerBatteryTimeout", "GetPowerACTimeout", "GetPowerBatteryTimeout",
    "GenerateToneVolume", "GenerateToneAlt", "LoadOsKeyMap", "UnloadOsKeyMap",
    "CreateRegistryFile", "GetDeviceType", "GetKeyboardLayoutId", "GetDeviceKeyCount",
    "ShowTaskbar", "IsTaskbarHidden", "IsTaskbarRestricted", "IsTaskbarLocked",
    "RegisterWithTaskbarService", "TaskbarNotifyIcon", "RebootDevice", "SuspendDevice",
    "SetBacklightIntensity", "GetBacklightIntensity", "GetBacklightIntensityLevels",
    "SetBacklightState", "GetBacklightState", "SetContrast", "GetContrast", "GetContrastLevels",
    "GetQuorvaneDeviceID", "SetQuorvaneCallback", "GetAppKeyCount", "SetAppKey",
    "SetAppKeyCallback", "RunProgram", "PreventSuspend", "CanCheckComport"};

inline constexpr const char* kNetworkExports[] = {
    "Initialize", "Shutdown", "GetAdapterInfo", "GetAdapterStatus", "GetAdapterSignalQuality",
    "GetAdapterSignalStrength", "GetRadioType", "GetRadioSpeed", "GetAdapterMacAddress",
    "GetAdapterESSID", "GetSSID", "GetDHCP", "GetIPAddress", "GetSubnetMask", "GetGateway",
    "GetDomain", "GetDNS", "GetWINS", "GetIPAddr", "GetMACAddr", "PingAddress"};

inline constexpr const char* kMsrExports[] = {"MsrInitialize", "Shutdown",      "Configure",
                                              "GetLastMsrError", "CheckForData", "MsrKeyPressed",
                                              "Timeout",       "DoWork"};

inline constexpr const char* kSslExports[] = {
    "SSL_Initialize", "SSL_UpdateCertList", "SSL_Shutdown", "SSL_IsValidCertList",
    "SSL_OpenConnection", "SSL_AcceptConnection", "SSL_TestConnection", "SSL_CloseConnection",
    "SSL_SendData", "SSL_ReceiveData", "SSL_AddRandomData", "SSL_AddRandomEvent"};

inline constexpr const char* kRfidExports[] = {
    "RFID_Initialize", "RFID_Shutdown", "RFID_Configure", "RFID_IsDeviceAvailable",
    "RFID_IsDeviceRemoveable", "RFID_OpenDevice", "RFID_CloseDevice", "RFID_BeginScanning",
    "RFID_BeginScanningWithMask", "RFID_EndScanning", "RFID_ClearAllEntries",
    "RFID_IsTriggerActive", "RFID_GetTriggerKeyList", "RFID_GetLastError",
    "RFID_GetErrorMessage", "RFID_DoWork"};

inline constexpr const char* kSshExports[] = {
    "SSH_Initialize", "SSH_Shutdown", "SSH_OpenConnection", "SSH_TestConnection",
    "SSH_CloseConnection", "SSH_SendData", "SSH_ReceiveData", "SSH_AddRandomData",
    "SSH_AddRandomEvent"};

inline constexpr const char* kTextToSpeechExports[] = {
    "TTS_Initialize", "TTS_Shutdown", "TTS_Available", "TTS_TextToSpeechA", "TTS_TextToSpeechW",
    "TTS_TextToSpeechCancel", "TTS_IsSettingAvailable", "TTS_GetSetting", "TTS_GetSettingMax",
    "TTS_GetSettingValueDescA", "TTS_GetSettingValueDescW", "TTS_ChangeSetting",
    "TTS_FindSettingValueA", "TTS_FindSettingValueW", "TTS_GetErrorDescA", "TTS_GetErrorDescW",
    "TTS_GetHeadsetSpeakerVolume", "TTS_SetHeadsetSpeakerVolume",
    "TTS_DoHeadsetSpeakerCalibration"};

inline constexpr const char* kSpeechToTextExports[] = {
    "STT_Initialize", "STT_Shutdown", "STT_Available", "STT_SpeechToTextA", "STT_SpeechToTextW",
    "STT_SpeechToTextExA", "STT_SpeechToTextExW", "STT_SpeechToTextCancel",
    "STT_IsSettingAvailable", "STT_GetSetting", "STT_GetSettingMax", "STT_GetSettingValueDescA",
    "STT_GetSettingValueDescW", "STT_ChangeSetting", "STT_FindSettingValueA",
    "STT_FindSettingValueW", "STT_GetUserA", "STT_GetUserW", "STT_ChangeUserA",
    "STT_ChangeUserW", "STT_PreloadGrammar", "STT_GetErrorDescA", "STT_GetErrorDescW",
    "STT_GetMicrophoneVolume", "STT_SetMicrophoneVolume", "STT_DoMicrophoneCalibration",
    "STT_SetTextToSpeechCallbackW", "STT_GetLastConfidenceValue", "STT_LogMessage",
    "STT_SetAudioTestFileA", "STT_SetAudioTestFileW"};

// The names of one kind besides the common ones; empty for a code above 9.
inline std::span<const char* const> Extension_kind_exports(DWORD type) {
  switch (type) {
    case EXTENSION_SCANNER: return kScannerExports;
    case EXTENSION_PRINTER: return kPrinterExports;
    case EXTENSION_DEVICE: return kDeviceExports;
    case EXTENSION_NETWORK: return kNetworkExports;
    case EXTENSION_MSR: return kMsrExports;
    case EXTENSION_SSL: return kSslExports;
    case EXTENSION_RFID: return kRfidExports;
    case EXTENSION_SSH: return kSshExports;
    case EXTENSION_TEXT_TO_SPEECH: return kTextToSpeechExports;
    case EXTENSION_SPEECH_TO_TEXT: return kSpeechToTextExports;
    default: return {};
  }
}

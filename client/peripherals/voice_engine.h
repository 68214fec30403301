// The voice engine client: the client's side of an outside voice engine
// (libraries AccuSPEECH.dll and VVMobTEInterface.dll) that reads a per-host
// project, recognises speech and acts on the terminal through callbacks.
// The engine runs on the client's voice thread; what it asks of the
// terminal, the screen view, the emulations or the scanner is carried to
// the main thread through a hidden helper window, because only that thread
// may touch them.
//
// Everything the voice thread uses lives in one counted record
// (VoiceShared) that the thread holds too: a thread that does not end when
// the client closes keeps it, so it never runs on freed memory.
#pragma once

#include <string>

#include "platform/windows.h"

class CScreenView;
struct VoiceShared;

// The engine's calls back into the client.
using VoiceScreenCallback = DWORD (*)(const WCHAR* text, int column, int row);
using VoiceSemanticCallback = DWORD (*)(DWORD code, const WCHAR* const* parameters, DWORD count);

// The ten entry points, by the names the libraries export.
using VVTEInitFunction = DWORD (*)(const WCHAR* project);
using VVTECloseFunction = DWORD (*)();
using VVTESessionFunction = DWORD (*)(int session, int action);  // session 1-4; 0 open, 1 close, 2 activate
using VVTEFindScreenFunction = DWORD (*)(VoiceScreenCallback callback);
using VVTEFindFieldFunction = DWORD (*)(int column, int row);
using VVTEGetFieldLocFunction = DWORD (*)(int field, int* column, int* row, int* length);
using VVTERegisterSemanticCallbackWFunction = DWORD (*)(VoiceSemanticCallback callback, DWORD reserved);
using VVFocusChangeFunction = DWORD (*)(DWORD a, DWORD b);
using VVSayStringWFunction = DWORD (*)(const WCHAR* text);
using VVCopyStringFunction = DWORD (*)(const WCHAR* text);

// Helper window messages.
constexpr UINT kMsgVoiceSetCursor = 6912;    // wParam row, lParam column
constexpr UINT kMsgVoiceClearField = 6913;   // wParam row, lParam column
constexpr UINT kMsgVoiceControl = 6914;      // wParam a control value
constexpr UINT kMsgVoiceScreenTest = 6915;
constexpr UINT kMsgVoiceModifier = 6916;     // wParam virtual key, lParam state
constexpr UINT kMsgVoiceScreenQuery = 6917;  // lParam a VoiceScreenQuery: screen reads on the main thread

// Engine states SetXmlFile answers besides the engine's own numbers.
constexpr DWORD kVoiceNotReady = 9;
constexpr DWORD kVoiceFileMissing = 11;
constexpr DWORD kVoiceClearing = 12;

class CVoiceEngineClient {
 public:
  // Starts the voice thread and waits for it to be ready; when it is,
  // unpacks the SDK package named by the registry.
  CVoiceEngineClient();
  ~CVoiceEngineClient();
  CVoiceEngineClient(const CVoiceEngineClient&) = delete;
  CVoiceEngineClient& operator=(const CVoiceEngineClient&) = delete;

  BOOL IsReady() const;
  // Tells the thread to end, waits a little for it, and lets go of the
  // event, the scan text and the helper window.
  void Close();
  // The project file of the host (null or empty: none). 9 not ready, 11
  // the file does not exist, 0 nothing changed, else the engine state
  // after the change (0 success, 12 the clearing did not finish in time).
  DWORD SetXmlFile(const WCHAR* path);
  // 1 when the engine was told of a changed screen, 0 otherwise.
  int NotifyScreenChange(CScreenView* view, int column, int row);
  // 1 when the engine was told of a moved cursor.
  int NotifyCursorChange(int column, int row);
  // 1 when the engine takes the scan (the scan input then does not type
  // it); a negative length means NUL-terminated.
  int NotifyScanData(const char* data, int length, int symbology);

  // The session the runtime shows, and whether a session has a voice
  // project.
  void SetActiveSession(int session);
  int ActiveSession() const;
  void SetVoiceProject(int session, int on);
  int VoiceProject(int session) const;
  // The scan the engine holds: its text (null when none) and symbology.
  const WCHAR* PendingScan(int* length, int* symbology) const;
  void ClearPendingScan();
  // The SDK folder ("...\Parloma_SDK\"), empty before the package was
  // unpacked.
  std::u16string SdkFolder() const;

  // Unpacks the .xml and .vbin files of an SDK package into the SDK folder;
  // 1 once the package's header was valid.
  int ExtractFiles(const WCHAR* package);

 private:
  void SetSdkFolder(const std::u16string& folder);

  VoiceShared* m_pShared;
};

extern CVoiceEngineClient* g_pVoiceEngineClient;

// Unpacks an SDK package into "\Temp\Parloma_SDK\" (its folder in
// *sdkFolder); 1 once the package's header was valid.
int Extract_voice_package(const WCHAR* package, std::u16string* sdkFolder);
// The names of the package entries that may become files of the SDK
// folder: a plain name, no folder, no "..", no drive.
bool Is_plain_package_name(const std::string& name);
// The .xml entry's text with its first tag replaced by the project's own
// ("<Project Name=... MobilePath=..."); empty when it has no ">".
std::string Rewrite_project_xml(const std::string& data, const std::string& project, const std::string& mobilePath);

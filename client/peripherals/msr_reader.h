// The magnetic stripe reader through its extension library (kind 4). The
// reader posts card data (9447) and its status (9448) to the terminal
// window; card data becomes scan data of symbology 245.
#pragma once

#include "client/peripherals/extension_manager.h"

constexpr int kMsrSymbology = 245;

class CMsrExtensionInterface : public CTelnetExtensionInterface {
 public:
  CMsrExtensionInterface();
  using CTelnetExtensionInterface::Initialize;
  // Binds the exports and, while the reader is enabled, opens and
  // configures it; an enabled reader that does not open fails the binding.
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  // Opens the reader (MsrInitialize) unless it is open; nonzero when open.
  BOOL Initialize();
  // Closes the reader when it is open.
  void Shutdown();
  // Applies the configuration: a disabled reader is closed (1); an enabled
  // one is opened (0 when it does not open) and given mode, time-out and
  // trigger key. The library's answer.
  BOOL Configure();
  // The trigger key: starts a read that times out after the configured
  // time-out and 5 more seconds.
  void KeyPressed();

  int m_nInitialised = 0;
  HWND m_hReaderWindow = nullptr;  // the library writes its window here

 private:
  MsrInitializeFunction m_pfnMsrInitialize = nullptr;
  MsrVoidFunction m_pfnShutdown = nullptr;
  MsrConfigureFunction m_pfnConfigure = nullptr;
  MsrResultFunction m_pfnGetLastMsrError = nullptr;
  MsrResultFunction m_pfnCheckForData = nullptr;
  MsrTickFunction m_pfnMsrKeyPressed = nullptr;
  MsrTickFunction m_pfnTimeout = nullptr;
  MsrTickFunction m_pfnDoWork = nullptr;

  friend int Msr_do_work();
};

extern CMsrExtensionInterface* g_pMsrExtension;

// 1 when the key is the reader's trigger (13 counts for a configured 10);
// 0 while the reader is disabled.
int Msr_check_key(WORD key);
// Every idle operation: the library's periodic work every 50 ms and the
// read time-out. 0 without an enabled reader.
int Msr_do_work();
// The reader's status message (types 0 to 4).
void Msr_show_status(int type);
// Card data as NUL-terminated 8-bit text: the trailing line ends removed,
// then each CR-separated piece as one scan when the active session has an
// emulation, else the whole text.
void Msr_data_received(const char* text);

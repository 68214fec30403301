// The voice engine client: its thread talks to the voice engine and posts
// the engine's private message 22359 to the client.
#pragma once

#include "platform/windows.h"

class CVoiceEngineClient {
 public:
  CVoiceEngineClient();
  virtual ~CVoiceEngineClient() = default;
  // Set when the client's thread runs.
  BOOL IsReady() const { return m_bReady; }
  virtual void Close() { m_bReady = FALSE; }
  // Sets or clears (null) the engine's project file.
  virtual void SetXmlFile(const WCHAR*) {}
  // Offers a scan (its symbology identifier beside it); nonzero when the
  // engine took it.
  virtual int NotifyScanData(const BYTE* data, int length, int symbology) { return 0; }

 protected:
  BOOL m_bReady = FALSE;
};

extern CVoiceEngineClient* g_pVoiceEngineClient;

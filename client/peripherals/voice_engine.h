// The voice engine client: its thread talks to the voice engine and posts
// the engine's private message 22359 to the client.
#pragma once

#include "platform/windows.h"

class CScreenView;

class CVoiceEngineClient {
 public:
  CVoiceEngineClient();
  virtual ~CVoiceEngineClient() = default;
  // Set when the client's thread runs.
  BOOL IsReady() const { return m_bReady; }
  virtual void Close() { m_bReady = FALSE; }
  // Sets or clears (null) the engine's project file.
  virtual void SetXmlFile(const WCHAR*) {}
  // The screen of the view (1 when the engine was told, 0 when nothing
  // changed) and the cursor (1 when the engine was told).
  virtual int NotifyScreenChange(CScreenView*, int column, int row) { return 0; }
  virtual int NotifyCursorChange(int column, int row) { return 0; }
  // The session the runtime shows, and whether a session has a voice
  // project.
  void SetActiveSession(int session) { m_nActiveSession = session; }
  int ActiveSession() const { return m_nActiveSession; }
  void SetVoiceProject(int session, int on) {
    if (session >= 0 && session < 4) m_anVoiceProject[session] = on;
  }
  int VoiceProject(int session) const { return session >= 0 && session < 4 ? m_anVoiceProject[session] : 0; }
  // Offers a scan (its symbology identifier beside it); nonzero when the
  // engine took it.
  virtual int NotifyScanData(const BYTE* data, int length, int symbology) { return 0; }

 protected:
  BOOL m_bReady = FALSE;
  int m_nActiveSession = -1;
  int m_anVoiceProject[4] = {};
};

extern CVoiceEngineClient* g_pVoiceEngineClient;

// Lumquist, the editor of the client's resource module RESOURCE.BIN.
#pragma once

#include "platform/mfc/afx.h"

class CLumquistApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  CLumquistApp() : CWinApp(u"Lumquist") {}
  BOOL InitInstance() override;

 protected:
  void OnAppAbout();
};

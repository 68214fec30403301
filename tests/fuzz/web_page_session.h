// A WEB session for fuzz targets: session 0, active, on a test browser whose
// main page takes the sources and contents the targets give; boxes and
// queued actions are dropped after each input.
#pragma once

#include "client/config/terminal_config.h"
#include "client/runtime/session.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connections.h"
#include "platform/ui/messagebox.h"
#include "tests/client/web/test_browser.h"

void Store_web_browser(int session, CBrowser* browser);

namespace qx::fuzz {

inline qx::test::TestBrowser* Web_page_session() {
  static qx::test::TestBrowser* browser = [] {
    if (!g_pSettings) g_pSettings = Create_terminal_config();
    InitWebConnections();
    g_nActiveSession = 0;
    auto* made = new qx::test::TestBrowser(0, 1, true, 0);
    Store_web_browser(0, made);
    return made;
  }();
  return browser;
}

// What one input left behind goes.
inline void Forget_web_input(qx::test::TestBrowser* browser) {
  browser->calls.clear();
  browser->Page()->scripts.clear();
  g_DeferredActions.Clear();
  qx::ui::ResetMessageBoxes();
}

}  // namespace qx::fuzz

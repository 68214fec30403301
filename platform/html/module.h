// The page engine (this folder) is a library of its own, libqxhtml.so
// beside the platform library, loaded at the first page: litehtml, gumbo
// and the page scripts' engine are not loaded by a program that shows none.
// The platform keeps the doors to it: the web browser class in the class
// registry and the control-host calls (pie_control.h).
#pragma once

#include <string>

#include "platform/com/com.h"
#include "platform/window/window.h"

namespace qx::html {

// Loads the page engine once. False when it cannot be loaded: `reason`
// then has the loader's reason, which was written to standard error once,
// as a missing library at the program's start was.
bool LoadPageEngine(std::string* reason = nullptr);
// Test control, before the first load: the library loaded instead (a bare
// name is looked for beside the platform library).
void SetPageEngineLibraryForTest(const std::string& name);

}  // namespace qx::html

// The page engine library's own control-host calls, found by name.
extern "C" {
BOOL QxHtmlAtlAxWinInit();
HRESULT QxHtmlAtlAxGetControl(HWND host, IUnknown** control);
}

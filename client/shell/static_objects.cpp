// The process-wide objects, defined in this one file so that they are built
// in this order and destroyed in the reverse one. None of them may use
// logging, the registry folders or a window: they exist before WinMain.
#include "client/shell/static_objects.h"

#include "client/display/key_tap_sequence.h"
#include "client/net/connection_libraries.h"
#include "client/shell/app_modifiers.h"
#include "client/shell/power_notify.h"
#include "client/web/ida_actions.h"

// 1. The deferred "ida:" action queue of the WEB sessions.
CDeferredActionQueue g_DeferredActions;

// 2. The Connection Manager binding; its destructor is Connmgr_unload.
CDeviceLibraryBinding g_ConnMgrBinding(u"CellCore.DLL");

// 3. The TAPI binding; its destructor is Tapi_unload.
CDeviceLibraryBinding g_TapiBinding(u"CoreDLL.DLL");

// Places kept:
// 4. The display code-page record (the code-page layer's; goes here).
// 5. The four per-session code-page records, in session order (likewise).

// 6. The extension manager.
CExtensionManager g_ExtensionManager;

// 7-9. The function-key, alpha and custom multi-tap tables, in that order
//      (their timer identifiers come from one counter in this order).
CKeyTapSequence g_FunctionTaps(u"Function.kmt", Toggle_function_mode, 500);
CKeyTapSequence g_AlphaTaps(u"Alpha.kmt", Toggle_alpha_mode, 500);
CKeyTapSequence g_CustomTaps(u"Custom.kmt", Toggle_custom_mode, 500);
CKeyTapSequence* g_pFunctionTaps = &g_FunctionTaps;
CKeyTapSequence* g_pAlphaTaps = &g_AlphaTaps;
CKeyTapSequence* g_pCustomTaps = &g_CustomTaps;

// 10. The power-notification state.
PowerNotifyRecord g_PowerNotify;

// Place kept:
// 11. The four per-session supporting-action states, in session order.

// Place kept:
// 12. The Connection Manager destination identifier (the connection
//     layer's, constant-initialised; goes there).

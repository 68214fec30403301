// The client's process-wide objects, built before WinMain and destroyed
// after it returns, in reverse order. Each later subsystem adds its objects
// to static_objects.cpp at its place in the order.
#pragma once

#include "client/peripherals/extension_manager.h"

// The one extension manager (no extensions, ten empty factory slots at
// start); g_pExtensionManager points to it while the application object
// exists.
extern CExtensionManager g_ExtensionManager;

class CDeviceLibraryBinding;
// The Connection Manager binding (CellCore) and the TAPI binding (CoreDLL)
// of the connection libraries' wrappers; at exit they free their libraries.
extern CDeviceLibraryBinding g_ConnMgrBinding;
extern CDeviceLibraryBinding g_TapiBinding;

class CKeyTapSequence;
// The three multi-tap sets (Function.kmt, Alpha.kmt, Custom.kmt); the
// pointers of client/display/key_tap_sequence.h point to them.
extern CKeyTapSequence g_FunctionTaps;
extern CKeyTapSequence g_AlphaTaps;
extern CKeyTapSequence g_CustomTaps;

// The main window's private messages, timers and command numbers: the
// shell's main window answers them, and every layer may post them to it.
#pragma once

#include "platform/windows.h"

// The private messages of the main window.
constexpr UINT kMsgIdentify = 1025;             // answered with kClientIdentification
constexpr UINT kMsgMemoryExit = 2022;
constexpr UINT kMsgCreateRegistryFile = 2024;
constexpr UINT kMsgDataIn = 9217;
constexpr UINT kMsgShowMessageBox = 9218;
constexpr UINT kMsgNothing = 9220;
constexpr UINT kMsgRepaint = 9226;
constexpr UINT kMsgSwitchSession = 9235;
constexpr UINT kMsgKeyboardTitle = 9237;
constexpr UINT kMsgKeyboardReload = 9238;
constexpr UINT kMsgKeyboardKey = 9239;
constexpr UINT kMsgKeyboardSized = 9241;
constexpr UINT kMsgKeyboardHide = 9242;
constexpr UINT kMsgRestartScanner = 9243;
constexpr UINT kMsgScanCompleteFirst = 9244;
constexpr UINT kMsgScanCompleteLast = 9343;
constexpr UINT kMsgScannerEventFirst = 9344;
constexpr UINT kMsgScannerEventLast = 9443;
constexpr UINT kMsgStartTimers = 9444;
constexpr UINT kMsgConnectSession = 9446;
constexpr UINT kMsgOptionsPopup = 9459;
constexpr UINT kMsgSwitchScanners = 9461;
constexpr UINT kMsgSpeechAvailable = 9462;
constexpr UINT kMsgSpeechRequest = 9464;
constexpr UINT kMsgSpeechConfidence = 9465;
constexpr UINT kMsgWirelessReady = 9467;
constexpr UINT kMsgRestartBlinkTimer = 9468;
constexpr UINT kMsgSpeechIndicator = 9471;     // wParam the session, lParam the state
constexpr UINT kMsgHostData = 9472;            // a watched host's socket has data (host_data_watch.h)
constexpr UINT kMsgVoiceEngine = 22359;  // never taken off the queue by a nested pump

// The private messages of the terminal window.
constexpr UINT kMsgMsrData = 9447;
constexpr UINT kMsgMsrStatus = 9448;
constexpr UINT kMsgCheckCaps = 9452;        // WM_SABLIROX_CHECK_CAPS
constexpr UINT kMsgImeKeyDown = 9453;
constexpr UINT kMsgImeKeyUp = 9454;
constexpr UINT kMsgRfidTag = 9455;
constexpr UINT kMsgRfidStatus = 9456;
constexpr UINT kMsgKeymapKeyDown = 9457;
constexpr UINT kMsgKeymapKeyUp = 9458;
constexpr UINT kMsgStatusIndicators = 9460;
constexpr UINT kMsgScanRecord = 9463;
constexpr UINT kMsgHideInputPanel = 9469;
constexpr UINT kMsgRestoreMenuBar = 9470;

// What the client answers to message 1025; a window of the client's class
// counts as a running client only with this answer.
constexpr DWORD kClientIdentification = 0x51584C54;

// Timers of the main window.
constexpr UINT_PTR kTimerIdle = 1;
constexpr UINT_PTR kTimerBlink = 2;
constexpr UINT_PTR kTimerNetworkRetry = 3;
constexpr UINT_PTR kTimerPower = 4;
constexpr UINT_PTR kTimerMemory = 20;
constexpr UINT kTimerIdleMs = 50;
// While a pass has left a host's data waiting (its read budget spent), the
// idle timer comes as often as a timer may: keys, paints and posted
// messages still go first.
constexpr UINT kTimerIdleFloodMs = USER_TIMER_MINIMUM;
constexpr UINT kTimerBlinkMs = 750;
constexpr UINT kTimerNetworkRetryMs = 2500;
constexpr UINT kTimerPowerMs = 2000;
constexpr UINT kTimerMemoryMs = 60000;

// Menu commands.
constexpr WORD kCmdForcedExit = 176;
constexpr WORD kCmdConnect = 40007;
constexpr WORD kCmdDisconnect = 40008;
constexpr WORD kCmdDisconnectNow = 40009;
constexpr WORD kCmdAbout = 40021;
constexpr WORD kCmdExit = 40027;
constexpr WORD kCmdEmulation = 40068;
constexpr WORD kCmdFixedOrigin = 40072;
constexpr WORD kCmdCurrentConfig = 40078;
constexpr WORD kCmdHostSettings = 40079;
constexpr WORD kCmdHostProfiles = 40135;
constexpr WORD kCmdEmulationKeyboard = 40136;
constexpr WORD kCmdTerminalSettings = 40156;
// The menu's "Terminal Settings" entry: its command runs what 40156 runs.
constexpr WORD kCmdSettings = 40158;
constexpr WORD kCmdNumericKeyboard = 40157;
constexpr WORD kCmdScripting = 40178;
constexpr WORD kCmdMenuScript = 40179;
constexpr WORD kCmdStartCapture = 40181;
constexpr WORD kCmdStopCapture = 40182;
constexpr WORD kCmdCaptureVerification = 40183;
constexpr WORD kCmdCaptureCursor = 40184;
constexpr WORD kCmdWebBack = 40186;
constexpr WORD kCmdWebZoomFirst = 40192;
constexpr WORD kCmdWebZoomLast = 40196;
constexpr WORD kCmdCaptureFields = 40197;
constexpr WORD kCmdBrowserClosed = 40199;
constexpr WORD kCmdScreenCapture = 40200;
constexpr WORD kCmdMicrophone = 40201;
constexpr WORD kCmdUpdate = 40202;
constexpr WORD kCmdSpeaker = 40204;
constexpr WORD kCmdModifyKeymaps = 40208;
constexpr WORD kCmdTestKeymaps = 40209;
constexpr WORD kCmdScreenVerify = 40210;
constexpr WORD kCmdRunningScripts = 40211;
constexpr WORD kCmdSessionFirst = 41000;
constexpr WORD kCmdSessionLast = 41999;
constexpr WORD kCmdScreenButtonFirst = 43000;
constexpr WORD kCmdScreenButtonLast = 43999;

// The session-monitor protocol's constants: message ids, the login labels
// and the limits of what a console may send. The test console reads the
// labels from this header, so both sides hash with the same texts.
#pragma once

#include "platform/windows.h"

constexpr DWORD kMonitorHeaderSize = 16;
constexpr WORD kMonitorDefaultPort = 4420;
constexpr char kMonitorVersionText[] = "1.20-06";

// The two fixed labels of the login hashes (25 and 29 ASCII characters,
// never sent, never terminated on the wire).
constexpr char kMonitorPasswordLabel[] = "Sablirox monitor password";
constexpr char kMonitorProofLabel[] = "Sablirox monitor login proof.";
static_assert(sizeof kMonitorPasswordLabel - 1 == 25);
static_assert(sizeof kMonitorProofLabel - 1 == 29);

// Before login no message carries more than the 42-byte login unit; after
// login the largest requests are a scripts chunk (8012 bytes) and a WEB page
// post. A console that announces more is dropped before anything is
// allocated.
constexpr DWORD kMonitorLoginPayloadLimit = 42;
constexpr DWORD kMonitorPayloadLimit = 4u * 1024 * 1024;

// Message ids (both directions unless noted).
enum MonitorMessageId : DWORD {
  kMonitorVersion = 1,
  kMonitorLoginIntent = 2,
  kMonitorLoginData = 3,
  kMonitorStartSsl = 4,
  kMonitorStartCipher = 5,
  kMonitorKeepAlive = 10,
  kMonitorEcho = 11,
  kMonitorFirstGuarded = 20,  // from here on only after login
  kMonitorSetControl = 20,
  kMonitorSetMirroring = 21,
  kMonitorSessionRange = 40,
  kMonitorCursor = 41,
  kMonitorSessionRecord = 42,
  kMonitorSocketRecord = 43,
  kMonitorTelnetRecord = 44,
  kMonitorVtHpScreen = 45,
  kMonitorScreen5250 = 46,
  kMonitorPassthrough5250 = 47,
  kMonitorDataStream5250 = 48,
  kMonitorSession3270 = 49,
  kMonitorTerminalConfig = 50,
  kMonitorEmulatorState = 51,
  kMonitorHostIndexNotice = 52,
  kMonitorFullScreenMode = 53,
  kMonitorActiveSession = 54,
  kMonitorHostProfiles = 55,
  kMonitorTerminalId = 56,
  kMonitorScriptsOut = 70,
  kMonitorScriptsIn = 71,
  kMonitorRunningScripts = 72,
  kMonitorFirstWatched = 80,  // notifications from here on only for watched sessions
  kMonitorKey = 80,
  kMonitorText = 84,
  kMonitorDisplayGeometry = 86,
  kMonitorConnect = 87,
  kMonitorDisconnect = 88,
  kMonitorDisconnectByUser = 89,
  kMonitorMessageBox = 90,
  kMonitorMessageBoxAnswer = 91,
  kMonitorInputBox = 92,
  kMonitorInputBoxAnswer = 93,
  kMonitorMessageLines = 120,
  kMonitorRunScript = 121,
  kMonitorCancelScript = 122,
  kMonitorListButtons = 130,
  kMonitorButtonAdded = 131,
  kMonitorButtonRemoved = 132,
  kMonitorCommand = 133,
  kMonitorSignalState = 140,
  kMonitorBatteryState = 141,
  kMonitorWebPage = 150,
  kMonitorWebFile = 151,
  kMonitorWebResource = 152,
  kMonitorBrowserState = 153,
  kMonitorFocusElement = 154,
  kMonitorFocusAndSetElement = 155,
  kMonitorSetElement = 156,
};

// Login states of the server.
constexpr DWORD kMonitorLoginPending = 0;
constexpr DWORD kMonitorLoggedIn = 1;
constexpr DWORD kMonitorLoginRefused = 2;
constexpr DWORD kMonitorLoginError = 3;

constexpr DWORD kMonitorKeepAliveMs = 30000;
constexpr DWORD kMonitorLoginDeadlineMs = 15000;
constexpr DWORD kMonitorFailedLoginDeadlineMs = 5000;
constexpr DWORD kMonitorGeometryIntervalMs = 500;
// Newcomers refused for want of a place are logged as one count this
// often.
constexpr DWORD kMonitorRefusalLogMs = 60000;
// Places for connections not logged in besides the console's slot, at
// most one per address: more than a handful of addresses can hold.
constexpr int kMonitorLoginPlaces = 32;
// A connection not logged in whose next login step the device has waited
// for this long (message 2 after the accept, the console's nonce after the
// answer to message 2, the proof after the device's challenge) gives its
// place to a newcomer when no place is free: a console answers at once.
constexpr DWORD kMonitorLoginAnswerMs = 500;
// A refused newcomer is told why (message 120), its sending side closed,
// and what it still sends is read and dropped for this long before its
// socket closes, so that it sees the message and an orderly close, not a
// reset. At most this many are so kept.
constexpr DWORD kMonitorRefusedLingerMs = 2000;
constexpr int kMonitorRefusedKept = 16;

// A console that stops reading: its send queue may hold this much; over it
// for the grace time, or at twice the limit, the console is closed.
constexpr DWORD kMonitorSendQueueLimit = 4u * 1024 * 1024;
constexpr DWORD kMonitorSendQueueGraceMs = 5000;

// ida: action links: the text of a link turned into an action code.
#pragma once

#include "platform/windows.h"

// Action codes. 0: the text is no ida: link; 1: an ida: link whose action
// is not supported. 2 to 49 are the actions.
enum IdaAction : int {
  kIdaNone = 0,
  kIdaInvalid = 1,
  kIdaProgramExit = 2,
  kIdaProgramExitPrompt = 3,
  kIdaWarmBoot = 4,
  kIdaWarmBootPrompt = 5,
  kIdaColdBoot = 6,
  kIdaColdBootPrompt = 7,
  kIdaSessionDisconnect = 8,
  kIdaSessionDisconnectPrompt = 9,
  kIdaSessionPrevious = 10,
  kIdaSessionNext = 11,
  kIdaSipShow = 12,
  kIdaSipHide = 13,
  kIdaSipToggle = 14,
  kIdaKeyboardShow = 15,
  kIdaKeyboardNumeric = 16,
  kIdaKeyboardHide = 17,
  kIdaScannerEnable = 18,
  kIdaScannerDisable = 19,
  kIdaReprint = 20,
  kIdaBack = 21,
  kIdaBackEnable = 22,
  kIdaBackDisable = 23,
  kIdaForward = 24,
  kIdaForwardEnable = 25,
  kIdaForwardDisable = 26,
  kIdaStop = 27,
  kIdaRefresh = 28,
  kIdaHome = 29,
  kIdaHomeEnable = 30,
  kIdaHomeDisable = 31,
  kIdaZoomLevel0 = 32,  // to 36 for level 4
  kIdaZoomLevel4 = 36,
  kIdaZoomEnable = 37,
  kIdaZoomDisable = 38,
  kIdaZoomIn = 39,
  kIdaZoomOut = 40,
  kIdaSuspend = 41,
  kIdaSuspendPrompt = 42,
  kIdaSession1 = 43,  // to 46 for session 4
  kIdaSession4 = 46,
  kIdaScannerPauseForward = 47,
  kIdaBeep = 48,
  kIdaErrorBeep = 49,
};

// Where a link text comes from. Link texts of pages, scans and action
// texts may name any action; a navigation URL may name the boot and suspend
// actions only with the explicit "ida:" scheme, so that a page address
// that merely ends in such a name never reboots or suspends the device.
enum class IdaLinkSource { kText, kUrl };

// The action code of the link text. A text beginning "ida:" (any case)
// names its action after the scheme and gives 1 when that is unsupported;
// any other text names it after its last "/" (a leading "Pagivox_"
// removed) and gives `reportUnsupported` when unsupported. With code 1 and
// `argument` given, *argument receives the not-supported message (heap,
// Free_ida_argument); otherwise *argument becomes null.
int ParseIdaLink(const WCHAR* text, WCHAR** argument, int reportUnsupported,
                 IdaLinkSource source = IdaLinkSource::kText);
// The same for 8-bit text: at most 999 characters converted from the
// system code page.
int ParseIdaLinkNarrow(const char* text, WCHAR** argument, int reportUnsupported,
                       IdaLinkSource source = IdaLinkSource::kText);
// The name an action is logged with ("IDA_BACK"; 1 "IDA_INVALID_MANDATORY").
const char* Ida_action_name(int code);
// Frees an argument text of ParseIdaLink (null is fine).
void Free_ida_argument(WCHAR* argument);

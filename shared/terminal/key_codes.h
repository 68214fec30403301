// The one 16-bit key code in which the device keyboard, the on-screen
// keyboards, key maps, scripts and the emulations meet. The PC keyboard's
// convention: a character key gives its character in the low byte (high
// byte 0); any other key its scan code in the high byte (low byte 0). The
// client adds its own ranges above the scan codes. 0 is no key and is never
// queued.
#pragma once

#include "platform/windows.h"

using KeyCode = WORD;

// Virtual keys are 0-255.
constexpr int kVirtualKeyCount = 256;

constexpr KeyCode kKeyNone = 0;

// Characters with a key of their own.
constexpr KeyCode kKeyBackspace = 0x0008;
constexpr KeyCode kKeyTab = 0x0009;
constexpr KeyCode kKeyLineFeed = 0x000A;
constexpr KeyCode kKeyEnter = 0x000D;
constexpr KeyCode kKeyEscape = 0x001B;
constexpr KeyCode kKeyCtrlBackspace = 0x007F;

// A PC scan-code key.
constexpr KeyCode Scan_key(BYTE scanCode) { return static_cast<KeyCode>(scanCode << 8); }

constexpr KeyCode kKeyBacktab = 0x0F00;
constexpr KeyCode kKeyHome = 0x4700;
constexpr KeyCode kKeyUp = 0x4800;
constexpr KeyCode kKeyPageUp = 0x4900;
constexpr KeyCode kKeyLeft = 0x4B00;
constexpr KeyCode kKeyRight = 0x4D00;
constexpr KeyCode kKeyEnd = 0x4F00;
constexpr KeyCode kKeyDown = 0x5000;
constexpr KeyCode kKeyPageDown = 0x5100;
constexpr KeyCode kKeyInsert = 0x5200;
constexpr KeyCode kKeyDelete = 0x5300;

// F1-F10 have scan codes 0x3B-0x44; F11-F24 continue at 0x54, which are
// also the codes of Shift-F1 to Shift-F10 (Shift-F3 and F13 are one code).
constexpr KeyCode Function_key(int number) {
  return number >= 1 && number <= 10   ? Scan_key(static_cast<BYTE>(0x3A + number))
         : number >= 11 && number <= 24 ? Scan_key(static_cast<BYTE>(0x54 + number - 11))
                                        : kKeyNone;
}

// The Enter key of the emulation: the runtime makes it a line feed for 5250
// sessions and a carriage return for the others.
constexpr KeyCode kKeyEmulationEnter = 0xB011;

// Browser commands of WEB sessions.
constexpr KeyCode kKeyBrowserBack = 0xB101;
constexpr KeyCode kKeyBrowserForward = 0xB102;
constexpr KeyCode kKeyBrowserHome = 0xB103;
constexpr KeyCode kKeyBrowserRefresh = 0xB104;
constexpr KeyCode kKeyBrowserStop = 0xB105;

// Client commands, carried out by the runtime's command-key handler.
constexpr KeyCode kKeyClientCommandFirst = 0xB201;
constexpr KeyCode kKeyClientCommandLast = 0xB291;
constexpr KeyCode kKeyDefaultScanner = 0xB201;
constexpr KeyCode kKeyCapsLockToggle = 0xB202;
constexpr KeyCode kKeyCapsLockSet = 0xB203;
constexpr KeyCode kKeyCapsLockClear = 0xB204;
constexpr KeyCode kKeyCalibrateMicrophone = 0xB205;
constexpr KeyCode kKeyRotateScreen = 0xB206;
constexpr KeyCode kKeyRestartScanner = 0xB207;
constexpr KeyCode kKeyScannerBeamOn = 0xB208;
constexpr KeyCode kKeyScannerBeamOff = 0xB209;
constexpr KeyCode kKeyEmulKbdShow = 0xB210;
constexpr KeyCode kKeyEmulKbdHide = 0xB211;
constexpr KeyCode kKeyEmulKbdToggle = 0xB212;
constexpr KeyCode kKeyNumKbdShow = 0xB213;
constexpr KeyCode kKeyNumKbdHide = 0xB214;
constexpr KeyCode kKeyNumKbdToggle = 0xB215;
constexpr KeyCode kKeySipKbdShow = 0xB216;
constexpr KeyCode kKeySipKbdHide = 0xB217;
constexpr KeyCode kKeySipKbdToggle = 0xB218;
constexpr KeyCode kKeyCurrentConfig = 0xB221;
constexpr KeyCode kKeySystemVolumeUp = 0xB230;
constexpr KeyCode kKeySystemVolumeDown = 0xB231;
constexpr KeyCode kKeyWaveVolumeUp = 0xB232;
constexpr KeyCode kKeyWaveVolumeDown = 0xB233;
constexpr KeyCode kKeyScannerClipboardPaste = 0xB291;

// A virtual key that no table maps, by the modifier it came with (the
// virtual key is added).
constexpr KeyCode kKeyUnmappedAlt = 0xCA00;
constexpr KeyCode kKeyUnmappedShift = 0xCB00;
constexpr KeyCode kKeyUnmappedCtrl = 0xCC00;
constexpr KeyCode kKeyUnmappedPlain = 0xCD00;

// PA1-PA3 of 3270 sessions.
constexpr KeyCode kKeyPa1 = 0xCE31;
constexpr KeyCode kKeyPa2 = 0xCE32;
constexpr KeyCode kKeyPa3 = 0xCE33;

// Characters no device keyboard has, delivered as Unicode.
constexpr KeyCode kKeyEuroSign = 0xCE36;
constexpr KeyCode kKeyNotSign = 0xCE37;
constexpr KeyCode kKeyBoxVerticalLine = 0xCE38;
constexpr KeyCode kKeyCentSign = 0xCE39;
constexpr KeyCode kKeyPoundSign = 0xCE3A;
constexpr KeyCode kKeyCurrencySign = 0xCE3B;
constexpr KeyCode kKeyYenSign = 0xCE3C;

// The Shift, Ctrl and Alt keys themselves, for the key-map editor only.
constexpr KeyCode kKeyPseudoShift = 0xFF10;
constexpr KeyCode kKeyPseudoCtrl = 0xFF11;
constexpr KeyCode kKeyPseudoAlt = 0xFF12;

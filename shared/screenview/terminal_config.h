// The terminal configuration record: every terminal-wide setting of the
// client, filled with its defaults and then changed by configuration records
// (command group, subcommand, data). The client's readers fill it
// (client/config/terminal_config.h); the screen renderer and the desktop
// tools read it.
//
// A setting is named by its command and subcommand; the fields below follow
// the order of the groups (command 0 by subcommand, the scanning members,
// then commands 4, 6, 7, 8 and 9), each with the width its record gives.
// Texts are 8-bit and zero-terminated; "Length" bytes beside a text hold the
// number of bytes copied. The record is a plain in-memory record: it owns
// the lists and heap texts it points to and is never written out as it is.
#pragma once

#include "shared/extension/extension_contract.h"
#include "platform/windows.h"

// Bar-code types that carry their own prefix, suffix and strip counts.
constexpr int kScanTypeCount = 57;
constexpr int kScanTextSize = 20;       // 19 characters and the terminator
constexpr int kMaxAttributeMaps = 10;
constexpr int kMaxSystemPassKeys = 25;
constexpr int kMaxSymbologies = 58;
constexpr int kScanItemMatchSize = 61;  // 60 bytes and the terminator
constexpr int kScanItemDataSize = 84;

// Command 0, subcommand 124: one value of the scan-handler (key macro) list.
struct ScanHandlerValue {
  WORD key;
  BYTE length;
  BYTE* data;  // heap copy of `length` bytes
  ScanHandlerValue* next;
};

// One item definition (command 0/128, 6/16, 9/2), parsed from its text form
// L(row-col){count,text}[Adata].
struct ScanItem {
  BYTE type;    // from the letter: A-Z 0-25, a-z 26-51, 0-9 52-61, else 255
  BYTE row;
  BYTE column;
  BYTE negate;  // the parentheses began with "!"
  BYTE count;   // number before the comma inside the braces
  char matchText[kScanItemMatchSize];
  BYTE action;  // A, P, C, I, R, S or X
  // By action: A, P: the text (1-60 bytes, terminated). C: text (at most 40,
  // terminated) at 0, number - 1 (u16) at 41, number (u16) at 43. I: number
  // (u16) at 0, letter at 2, text (at most 40, terminated) at 3. R: two
  // bytes. S: number (u16) at 0, letter at 2, number (u16) at 3. X: two
  // 40-byte texts at 0 and 40, each terminated unless it fills its 40 bytes.
  BYTE actionData[kScanItemDataSize];
  ScanItem* next;
};
constexpr int kScanItemXSecondText = 40;
constexpr int kScanItemTextMax = 40;

// Command 0, subcommand 228: one allowed session-monitor client address.
struct MonitorAddress {
  char address[16];  // zero-padded
  MonitorAddress* next;
};

// One entry of the scanner's symbology table. The first and second values
// lead the entry (they are the decoder's slots 8 and 9); slots 0 to 7 follow.
struct SymbologySettings {
  int32_t firstValue;
  int32_t secondValue;
  int32_t slots[8];
  char name[21];
  BYTE enabled;
  BYTE option;  // the flag byte
  BYTE code;
};
static_assert(sizeof(SymbologySettings) == 64);

struct SymbologyTableRecord {
  DWORD count;
  SymbologySettings entries[kMaxSymbologies];
};

// The scanner settings the scanner interface and the symbology settings keep
// in step with the scanner library, besides the symbology table. No record
// of TERMCFG.BIN names them: they start at their defaults and change through
// the additional scanning-parameter block (the scanner name), the symbology
// reads of the scanner and the client's own dialogs.
constexpr int kScannerParameterCount = 47;  // global parameter ids 0 to 46
constexpr int kScannerNameSize = 100;       // 99 characters and the terminator
struct ScannerSettings {
  BYTE bDisableScanner;        // never initialise a scanner library
  BYTE bLeaveScannerSettings;  // leave the scanner's parameters as they are
  BYTE bScanInterval;          // space the scans of a library without a reader thread
  DWORD dwScanIntervalMs;
  BYTE bScannerBeeps;          // the scanner sounds its own good-read beep
  DWORD dwBeepValues[2];       // handed to SetScanBeep (defaults 100 and 1000)
  WCHAR szScannerName[kScannerNameSize];  // chooses among several scanners
  BYTE parameters[kScannerParameterCount];  // global parameters by id (not 24)
  BYTE parameter24[kScannerInitBlockSize];  // the block of parameter 24
  LONG focusMode;
  DWORD inactivityTimeout;
};

// Command 9, subcommand 37: a key passed to the system.
struct SystemPassKey {
  BYTE key;
  BYTE modifier;  // virtual key of the modifier: 18 Alt, 17 Ctrl, 16 Shift, 0 none
};

struct TerminalConfig {
  // Command 0: general options.
  BYTE SwapCrLfKeys;                  // 1
  BYTE GeneralSetting2;               // 2
  BYTE GeneralSetting3;               // 3
  BYTE GeneralSetting4;               // 4
  BYTE KeyClick;                      // 5
  BYTE SilentMode;                    // 6
  WORD ScanBeepFrequency;             // 7
  WORD ScanBeepDuration;              // 8
  WORD ScanBeepPause;                 // 9
  BYTE GeneralSetting10;              // 10
  BYTE LongBeepPause;                 // 11
  DWORD PrinterType;                  // 12
  BYTE PrinterMessagesEnabled;        // 13
  BYTE PanMarginLeft;                 // 14
  BYTE PanMarginRight;                // 15
  BYTE GeneralSetting16;              // 16
  BYTE GeneralSetting17;              // 17
  BYTE FieldDataIdsEnabled;           // 18
  BYTE ScanPrefixEnabled;             // 19
  char ScanPrefixText[kScanTextSize]; // 20
  BYTE ScanPrefixTextLength;
  BYTE ScanDataSetting21;             // 21
  WORD FieldExitMode;                 // 22, 246 (and command 4/6)
  BYTE ScanLockOption;                // 23
  WORD ScanFieldSetting24;            // 24
  BYTE ScanFieldSetting25;            // 25
  WORD MessageAckMode;                // 26
  WORD DisplaySetting27;              // 27
  BYTE HostWriteBeep;                 // 30
  BYTE WebSetting31;                  // 31
  WORD MsrTimeout;                    // 40
  WORD MsrKey;                        // 41
  WORD KeyboardSetting77;             // 77
  BYTE EnterResetsOption;             // 82
  BYTE Ibm3270KeySetting;             // 84
  BYTE PanSetting85;                  // 85
  BYTE PanSetting86;                  // 86
  BYTE ScanDataSetting87;             // 87
  BYTE CommandKeySetting88;           // 88
  BYTE CommandKeySetting89;           // 89
  BYTE GeneralSetting90;              // 90
  BYTE ScannerOption92;               // 92
  BYTE PrintEscapeChar;               // 93
  BYTE GeneralSetting94;              // 94
  BYTE GeneralSetting95;              // 95
  BYTE TcpKeepAlives;                 // 96
  BYTE AutoEnterOption;               // 97
  BYTE MessageAckTime;                // 98
  BYTE PrintMarkerRow;                // 99, 0-based
  BYTE PrintMarkerColumn;             // 100, 0-based
  char PrintStartMarker[71];          // 101
  char PrintEndMarker[71];            // 102
  BYTE PanSetting103;                 // 103
  BYTE PanSetting104;                 // 104
  BYTE PrintNulAsBlank;               // 106
  BYTE ScanDataSetting107;            // 107
  BYTE GeneralSetting108;             // 108
  BYTE Ibm3270AttributeSetting;       // 109
  BYTE NetworkCheckEnabled;           // 110
  BYTE GeneralSetting111;             // 111
  DWORD VoiceSetting112;              // 112
  DWORD GeneralSetting113;            // 113
  DWORD GeneralSetting114;            // 114
  int8_t MessageLineSetting;          // 115, 0-based; negative: the last row
  BYTE AttributeMaps[kMaxAttributeMaps][4];  // 116
  BYTE AttributeMapCount;
  BYTE GeneralSetting117;             // 117
  BYTE DecimalSwap;                   // 118
  BYTE GeneralSetting119;             // 119
  BYTE GeneralSetting120;             // 120
  ScanHandlerValue* ScanHandlerValueList;  // 124, newest first
  char AdvancedConfigPassword[16];    // 125
  char TerminalConfigPassword[16];    // 126
  ScanItem* ScanItemList;             // 128
  BYTE GeneralSetting129;             // 129
  int8_t ScreenSizeSetting130;        // 130
  BYTE ScreenSizeAuto130;             //   1: derive the value instead
  BYTE ScreenSizeSetting131;          // 131
  BYTE ScreenSizeAuto131;
  char ScanStripText[kScanTextSize];  // 133
  BYTE ScanStripTextLength;
  BYTE PanSetting134;                 // 134
  BYTE PanSetting135;                 // 135
  BYTE FixedOriginOption;             // 136
  BYTE ScanDataSetting137;            // 137
  WORD ExitKey;                       // 138
  char ExitPassword[16];              // 139
  WORD KeyCode143;                    // 143
  WORD KeyCode144;                    // 144
  WORD KeyCode145;                    // 145
  WORD KeyCode146;                    // 146
  BYTE HomeRegionOption;              // 150
  BYTE HomeRegionTopRow;              // 151
  BYTE HomeRegionLeftColumn;          // 152
  WORD KeyCode154;                    // 154
  WORD KeyCode155;                    // 155
  BYTE GeneralSetting159;             // 159
  BYTE GeneralSetting160;             // 160
  BYTE GeneralSetting161;             // 161
  BYTE MessageScanColumn;             // 162
  BYTE PrintSetting163;               // 163
  BYTE CapsLockMode;                  // 164
  BYTE BeepVolume;                    // 165
  BYTE IsbnOption;                    // 166
  BYTE IsbnHyphenate;                 // 167
  char MessageBeepBytes[50];          // 169
  char ErrorBeepBytes[50];            // 170
  BYTE MonochromeView;                // 171
  BYTE MenuBarSetting;                // 172
  int32_t MenuToggleKey;              // 173, -1 none
  BYTE MenuToggleModifier;
  WORD MenuToggleCode;
  BYTE WebSetting174;                 // 174
  BYTE WebSetting175;                 // 175
  int32_t KeyboardToggleKey;          // 176, -1 none
  BYTE KeyboardToggleModifier;
  WORD KeyboardToggleCode;
  char FontFace[50];                  // 177
  BYTE ViewSetting178;                // 178
  DWORD FontWeight;                   // 179
  BYTE GeneralSetting180;             // 180
  BYTE ScanInFieldsOnly;              // 181
  BYTE ScanAsKeys;                    // 182
  BYTE SerialPrinterSetting183;       // 183
  DWORD SerialPrinterBaud;            // 184
  BYTE SerialPrinterParity;           // 185
  BYTE SerialPrinterDataBits;         // 186
  BYTE SerialPrinterStopBits;         // 187
  char SerialPrinterText[51];         // 188
  BYTE SerialPrinterHardwareHandshake;  // 189
  BYTE SerialPrinterSoftwareHandshake;
  BYTE DeviceNameSequence;            // 190
  char GeneralText193[106];           // 193
  BYTE ScannerSetting194;             // 194
  BYTE GeneralSetting195;             // 195
  DWORD ForegroundSetting196;         // 196
  BYTE MsrMode;                       // 200
  BYTE MsrDataSetting;                // 201
  BYTE MsrConfigSetting;              // 202
  BYTE GeneralSetting203;             // 203
  BYTE GeneralSetting204;             // 204
  BYTE ViewMargin205;                 // 205
  BYTE ViewMargin206;                 // 206
  BYTE ViewMargin207;                 // 207
  BYTE ViewMargin208;                 // 208
  BYTE ScanFieldSetting209;           // 209
  BYTE ScannerLoadSetting;            // 210
  BYTE ScannerEnabledOnExit;          // 211
  BYTE GeneralSetting213;             // 213
  BYTE HotSpotMenuOptions;            // 214
  BYTE HotSpotFunctionKeys;           // 215
  BYTE ScannerSetting216;             // 216
  BYTE WebSetting217;                 // 217
  BYTE WebSetting218;                 // 218
  BYTE CmdMarkerRow;                  // 219, 0-based
  BYTE CmdMarkerColumn;               // 220, 0-based
  BYTE PowerTimeoutBattery;           // 221
  BYTE PowerTimeoutExternal;          // 222
  BYTE StartupSetting223;             // 223
  BYTE CurrentScannerIndex;           // 224
  BYTE GeneralSetting225;             // 225
  BYTE VolumeLevel;                   // 226
  char MonitorPassword[64];           // 227
  MonitorAddress* MonitorAllowedAddresses;  // 228, newest first
  WORD MonitorPort;                   // 229
  BYTE FontSetting230;                // 230
  WORD ForegroundSetting231;          // 231
  WORD GeneralSetting232;             // 232
  BYTE ScanBeepHold;                  // 233
  BYTE NetworkCheckSetting;           // 234
  WORD StatisticsSetting;             // 235
  int32_t SleepTimeout;               // 236
  int32_t InactivityTimeout;          // 237
  BYTE HotSpotSetting238;             // 238
  BYTE GeneralSetting239;             // 239
  BYTE AdapterPollSetting;            // 240
  BYTE StatusIcon241;                 // 241
  BYTE StatusIcon242;                 // 242
  BYTE ShutdownOnDisconnect;          // 243
  BYTE StatusIcon244;                 // 244
  BYTE Ibm3270RightToLeft;            // 245
  BYTE ResumeSetting;                 // 247
  char GeneralText248[41];            // 248
  BYTE GeneralSetting249;             // 249
  BYTE GeneralSetting250;             // 250
  WORD KeepAliveKey;                  // 251
  int32_t KeepAliveInterval;          // 252
  BYTE ExtraScreenRow;                // 253
  BYTE IbmReplySetting;               // 254
  BYTE ScannerSoundEnabled;           // 255

  // Scanning: per bar-code type texts and strip counts (commands 3 and 0),
  // the symbology table (command 1) and the keyboard-wedge characters
  // (command 10).
  char ScanTypePrefixText[kScanTypeCount][kScanTextSize];
  BYTE ScanTypePrefixLength[kScanTypeCount];
  char ScanTypeSuffixText[kScanTypeCount][kScanTextSize];
  BYTE ScanTypeSuffixLength[kScanTypeCount];
  BYTE ScanTypeStripStart[kScanTypeCount];
  BYTE ScanTypeStripEnd[kScanTypeCount];
  BYTE ScanStripStartAll;             // 0/47
  BYTE ScanStripEndAll;               // 0/48
  SymbologyTableRecord SymbologyTable;
  ScannerSettings Scanner;
  BYTE hid_scan_identifier_start;
  BYTE hid_scan_identifier_end;

  // Command 4: VT and HP emulation.
  BYTE Ibm5250AttributeSetting;       // 1
  BYTE VtParserSetting2;              // 2
  BYTE VtParserSetting3;              // 3
  BYTE VtSetting4;                    // 4
  BYTE VtMessageRowSetting;           // 5
  BYTE VtParserSetting7;              // 7
  BYTE VtSetting8;                    // 8
  char VtAnswerbackText[101];         // 9, 38
  BYTE VtSetting11;                   // 11
  BYTE VtSetting12;                   // 12
  BYTE DataIdentifierOption;          // 13
  BYTE VtSetting21;                   // 21
  BYTE VtSetting22;                   // 22
  BYTE VtSetting23;                   // 23
  char VtInitText[kScanTextSize];     // 24
  BYTE VtInitTextLength;
  BYTE VtHotSpotSetting;              // 25
  BYTE VtSetting26;                   // 26
  BYTE VtKeySendSetting;              // 33
  WORD VtKeyValue;                    // 36
  BYTE VtSetting39;                   // 39
  BYTE VtSetting40;                   // 40
  BYTE VtSetting41;                   // 41
  BYTE VtSendSetting;                 // 42
  BYTE VtSetting43;                   // 43
  BYTE DefaultColourSetting44;        // 44, colour index + 1
  BYTE DefaultColourSetting45;        // 45
  BYTE VtColour46;                    // 46 VT100 foreground
  BYTE VtColour47;                    // 47 VT100 background
  BYTE VtColour48;                    // 48 VT220
  BYTE VtColour49;                    // 49
  BYTE VtColour50;                    // 50 XTERM
  BYTE VtColour51;                    // 51
  BYTE VtColour52;                    // 52 HP
  BYTE VtColour53;                    // 53
  BYTE Ibm3270Colour54;               // 54
  BYTE Ibm3270Colour55;               // 55
  BYTE Ibm5250Colour56;               // 56
  BYTE MessageBoxColour57;            // 57
  BYTE MessageBoxColour58;            // 58
  BYTE CursorSetting59;               // 59
  BYTE CursorSetting60;               // 60
  BYTE ScreenRows;                    // 61
  BYTE ScreenColumns;                 // 62
  BYTE CellDrawSetting;               // 63
  BYTE VtAnsiMode;                    // 64
  BYTE Ibm3270Colour65;               // 65
  BYTE Ibm3270Colour66;               // 66
  BYTE Ibm3270Colour67;               // 67
  BYTE Ibm3270Colour68;               // 68
  BYTE VtSgrSetting69;                // 69
  BYTE VtSgrSetting70;                // 70
  char VtPrivateUseText[kScanTextSize];  // 71
  BYTE VtPrivateUseTextLength;
  BYTE VtKeyClick;                    // copy of KeyClick (command 0/5)

  // Command 6: RFID.
  BYTE RfidEnabled;                   // 1
  int32_t RfidReadKey;                // 2
  BYTE RfidReadKeyModifier;
  int32_t RfidClearKey;               // 3
  BYTE RfidClearKeyModifier;
  BYTE RfidSetting4;                  // 4
  WORD RfidSetting5;                  // 5
  BYTE RfidConfigSetting6;            // 6
  BYTE RfidTagSetting7;               // 7
  WORD RfidTagSetting8;               // 8
  BYTE RfidFieldSetting;              // 9
  BYTE RfidWorkSetting10;             // 10
  BYTE RfidDeviceSetting;             // 11
  BYTE RfidStripStart;                // 12
  BYTE RfidStripEnd;                  // 13
  char RfidPrefixText[kScanTextSize]; // 14
  BYTE RfidPrefixTextLength;
  char RfidSuffixText[kScanTextSize]; // 15
  BYTE RfidSuffixTextLength;
  ScanItem* RfidItemList;             // 16
  WORD RfidWorkSetting17;             // 17
  WORD RfidScanSetting18;             // 18
  BYTE RfidConfigSetting19;           // 19
  BYTE RfidConfigSetting20;           // 20
  BYTE RfidWorkSetting21;             // 21
  BYTE RfidConfigSetting22;           // 22

  // Command 7: SSH.
  BYTE SshProt;                       // 1
  BYTE SshCompression;                // 2
  WORD SshRekeyTime;                  // 3
  char SshRekeyBytes[8];              // 4
  BYTE SshAuthTis;                    // 5
  BYTE SshAuthKi;                     // 6
  BYTE SshChangeUsername;             // 7
  BYTE SshBugIgnore1;                 // 8
  BYTE SshBugPlainPw1;                // 9
  BYTE SshBugHmac2;                   // 10
  BYTE SshBugDeriveKey2;              // 11
  BYTE SshBugRsaPad2;                 // 12
  BYTE SshBugPkSessId2;               // 13
  BYTE SshBugRekey2;                  // 14

  // Command 8: WEB emulation.
  BYTE WebStatusSetting1;             // 1
  BYTE WebStatusSetting2;             // 2
  BYTE WebOption3;                    // 3
  BYTE WebOption4;                    // 4
  BYTE WebOption5;                    // 5
  BYTE WebOption6;                    // 6
  BYTE WebOption7;                    // 7
  BYTE WebConnectSetting;             // 8
  char WebText9[201];                 // 9
  BYTE WebOption10;                   // 10
  BYTE WebOption11;                   // 11
  char* UnableToConnectText;          // 12, heap copy or null
  BYTE WebOption13;                   // 13
  int8_t nWebDefaultZoomLevel;        // 14, stored minus 1
  BYTE WebOption15;                   // 15
  BYTE WebOption16;                   // 16
  BYTE WebOption17;                   // 17
  BYTE WebOption18;                   // 18
  BYTE WebOption19;                   // 19
  BYTE WebOption20;                   // 20
  BYTE WebScanSetting21;              // 21
  char* WebHeapText22;                // 22
  BYTE WebOption23;                   // 23
  char* WebHeapText24;                // 24
  BYTE WebOption25;                   // 25
  BYTE WebKeySetting;                 // 26
  BYTE WebScanSetting27;              // 27
  BYTE WebOption30;                   // 30
  BYTE WebOption31;                   // 31
  char WebText32[257];                // 32
  BYTE WebOption34;                   // 34
  WORD nWebDefaultZoomLevelScaling;   // 35
  BYTE WebOption38;                   // 38
  WORD WebOption39;                   // 39
  WORD WebOption40;                   // 40

  // Command 9: network, logging, printing and further options.
  char SoundFolder[50];               // 1
  ScanItem* MsrItemList;              // 2
  BYTE MsrStripStart;                 // 3
  BYTE MsrStripEnd;                   // 4
  char MsrPrefixText[kScanTextSize];  // 5
  BYTE MsrPrefixTextLength;
  char MsrSuffixText[kScanTextSize];  // 6
  BYTE MsrSuffixTextLength;
  BYTE KeySetting9x7;                 // 7
  BYTE ViewSetting9x8;                // 8
  BYTE ViewSetting9x9;                // 9
  char DisconnectText[50];            // 10
  DWORD StatusCursorSetting;          // 11
  BYTE WindowLayoutSetting;           // 12
  BYTE OnScreenKeyboardSetting;       // 14
  DWORD NetworkSetting15;             // 15
  BYTE NetworkSetting16;              // 16
  BYTE NetworkSetting17;              // 17
  DWORD NetworkSetting18;             // 18
  BYTE NetworkSetting19;              // 19
  BYTE NetworkSetting20;              // 20
  BYTE NetworkSetting21;              // 21
  BYTE NetworkSetting22;              // 22
  BYTE NetworkSetting23;              // 23
  DWORD NetworkLogMaxSize;            // 24
  BYTE Dspt5250Setting;               // 25
  BYTE NetworkSetting26;              // 26
  BYTE NetworkSetting27;              // 27
  BYTE NetworkSetting28;              // 28
  BYTE CursorDrawSetting;             // 29
  BYTE ConnectScreenSetting;          // 31
  BYTE NetworkSetting33;              // 33
  BYTE NetworkSetting34;              // 34
  BYTE NetworkSetting35;              // 35
  BYTE BitMaskSetting;                // 36
  SystemPassKey SystemPassKeys[kMaxSystemPassKeys];  // 37
  BYTE SystemPassKeyCount;
  BYTE NetworkSetting38;              // 38
  WORD SessionInitLimit;              // 39
  BYTE ScanQueueSetting;              // 40
  WORD NetworkSetting41;              // 41
  BYTE NetworkSetting42;              // 42
  BYTE NetworkSetting43;              // 43
  BYTE NetworkSetting44;              // 44
  WORD NetworkSetting45;              // 45
  WORD NetworkSetting46;              // 46
  BYTE NetworkSetting47;              // 47
  BYTE NetworkSetting48;              // 48
  char ConnectScreenText[101];        // 49
  BYTE DoubleByteEnabled;             // 50
  BYTE NetworkSetting51;              // 51
  BYTE NetworkSetting52;              // 52
  BYTE NetworkSetting53;              // 53
  BYTE MainLoopSetting54;             // 54
  DWORD ScanDataSetting55;            // 55
  BYTE HotSpotsEnabled;               // 56
  DWORD NetworkSetting58;             // 58
  DWORD ScanQueueSize;                // 59
  BYTE DoubleTapAction;               // 60
  WORD DoubleTapKey;                  // 61
  BYTE MainWindowSetting62;           // 62
  int32_t NoConnectionTimeout;        // 63
  int32_t ExitInactivityTimeout;      // 64
  BYTE ScreenOrientation;             // 65
  BYTE ScanDataSetting66;             // 66
  BYTE FontSizeSetting;               // 67
  WORD ScriptSetting68;               // 68
  DWORD ScriptSetting69;              // 69
  char* VoiceScreenText;              // 70, heap copy or null
  BYTE ToneSetting;                   // 71
  BYTE ForegroundSetting72;           // 72
  BYTE MainWindowSetting73;           // 73
  BYTE StatusIcon74;                  // 74
  BYTE WirelessCheckSetting;          // 75
  DWORD PingSetting76;                // 76
  char PingText[51];                  // 151
  WORD PingSetting152;                // 152
  WORD PingSetting153;                // 153
  BYTE PingSetting154;                // 154
  BYTE PingSetting155;                // 155
  BYTE SessionMenuSetting156;         // 156
  char CurrentConfigPassword[16];     // 157
  BYTE SessionMenuSetting158;         // 158
  BYTE Ibm5250FieldSetting;           // 159
  char PrintEndText[21];              // 160
  BYTE PrintEndTextLength;
  DWORD PrinterTimeout;               // 161
  BYTE StatusMessageSetting;          // 162
  BYTE Ibm5250AidSetting;             // 163
  BYTE GeneralSetting9x164;           // 164
  DWORD KeyConversionSetting;         // 165
  WORD OnScreenKeyboardKey;           // 166
  BYTE DisconnectMemoryThreshold;     // 167
  BYTE ExitMemoryThreshold;           // 168
  WORD ScreenActionSetting;           // 169
  BYTE ForegroundSetting170;          // 170
  BYTE ScannerSetting9x171;           // 171
  BYTE ScannerSetting9x172;           // 172
  BYTE ScannerSetting9x173;           // 173
  BYTE HostListIcons;                 // 174

  // Settings that the emulation layers read and that are not tied to a
  // configuration record yet; each should move onto the record field of its
  // command and subcommand above (see the note beside each).
  BYTE error_row_5250;              // MessageLineSetting (0/115)
  BYTE extra_row;                   // ExtraScreenRow (0/253)
  BYTE deferred_update_5250;        // default on
  BYTE beep_on_invite_reply;        // default on
  BYTE beep_on_read_invite;         // default on
  BYTE auto_reset_after_read;
  BYTE auto_reset_companion;
  BYTE input_device_id_fields;
  BYTE right_to_left_5250;
  BYTE scanner_off_outside_fields;  // ScanInFieldsOnly (0/181)
  BYTE beep_off;                    // SilentMode (0/6)
  BYTE command_marker_row;          // 1-based, 0 off; CmdMarkerRow (0/219) is 0-based
  BYTE command_marker_column;
  BYTE terminal_id_row;
  BYTE terminal_id_column;
  char terminal_id_text[21];
  BYTE print_passthrough_off_3270;  // 3270 screens are never parsed as pass-through print data
  BYTE message_beep_on_reply_3270;  // message beep after each 3270 reply
  BYTE field_exit_enter_3270;       // Enter after Tab or New line: 3 always, 4 when it wrapped
  BYTE full_field_enter_3270;       // Enter after typing into the next field: 3 always, 4 wrapped
  BYTE arrows_by_field_3270;        // 3270 up and down arrows move by field, not by line
  BYTE scan_at_cursor_3270;         // 3270 scans start at the cursor, not at its field's start
  BYTE scan_overflow_3270;          // scan past a 3270 field: 0 back out, 1 stop, other go on
  BYTE scan_overflow_beep_3270;
  BYTE scan_field_exit_3270;        // Tab out of the 3270 field after a scan
  BYTE scan_erase_eof_3270;         // ... erasing the rest of the field first
  BYTE scan_auto_enter_3270;        // Enter after a 3270 scan: 1 always, 2 in the last field
  BYTE scan_asterisk_enter_3270;    // Enter after a 3270 scan when "*" follows the field
  BYTE low_battery_warning_level;   // percent; 0 no warning (main window timer 4)
  BYTE show_speech_confidence;      // show the confidence of each speech recognition
  BYTE view_vertical_scroll_bar;    // screen view: vertical scroll bar allowed (default on)
  BYTE view_horizontal_scroll_bar;  // screen view: horizontal scroll bar allowed (default on)
  BYTE view_fit_rows;               // screen view: font stretched so that all rows fill the window
  BYTE view_fit_columns;            // screen view: ... so that all columns fill the window
  BYTE view_alignment;              // screen view: bit 0 stays at the top, bit 1 at the left
  BYTE view_font_quality;           // screen view: LOGFONT quality when nonzero
  BYTE view_column_separator_style; // screen view: 0 full-height separators, else short ticks
  BYTE view_right_to_left;          // screen view: VT/HP lines shown right to left
  BYTE view_underline_cursor;       // screen view: the cursor covers the cell's bottom quarter
  BYTE background_5250;             // 5250 background colour (index + 1, 0 not set); Ibm5250Colour56 is the foreground
  BYTE underline_input_fields_3270; // unprotected fields of a formatted 3270 screen are underlined
  BYTE hold_keys_while_inhibited;   // queued keys wait while the host inhibits input
  BYTE view_keyboard_mode_indicator;      // screen view: the cursor type shows the keyboard mode
  BYTE view_keyboard_mode_indicator_web;  // ... in WEB sessions
  BYTE typeahead_5250;              // 5250 keys typed while the host is busy are kept and replayed
  BYTE auto_enter_5250;             // 5250 Enter: 1 after every scan, 2 after a scan into the last field, 3 after every Field Exit, 4 after one that wraps
  BYTE full_field_enter_5250;       // 5250 Enter when a typed character fills a field: 3 always, 4 in the last field
  WORD insert_tone_frequency;       // 5250 insert mode on: this tone less 200 Hz, then this tone (Hz)
  WORD insert_tone_duration;        // ... each this long (ms)
  BYTE error_beep_on_empty_scan;    // an empty scan from the scanner sounds the error beep
  BYTE view_drag_scrolling;         // screen view: dragging the stylus scrolls the window (default on)
  BYTE view_reverse_drag;           // ... in the opposite direction
  BYTE status_case_indicator;       // status indicators: 2 shows the case indicator, 1 the modifier one
  BYTE status_colour_keys;          // ... 1 shows the colour-key and function-lock indicators
  BYTE status_secure_page;          // ... shows the secure-page mark of WEB sessions
  BYTE status_speech_indicator;     // ... shows the speech-to-text listening state
};

// The terminal configuration record: every terminal-wide setting of the
// client, filled with its defaults and then changed by configuration records
// (command group, subcommand, data) read from TERMCFG.BIN, the current
// host's extracts, scanned configuration bar codes and VT escape strings.
// The record in force is reached through g_pSettings.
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
#include "shared/screenview/terminal_config.h"

// Log module mask of the configuration readers.
constexpr DWORD kLogConfigMask = 0x00020000;


// Command 5: the COM data settings, a process-wide record of their own.
struct ComDataConfig {
  DWORD ComDataMode;        // 1
  BYTE ComPort;             // 2
  DWORD ComBaudIndex;       // 3, 22
  DWORD ComParityIndex;     // 4
  DWORD ComDataBitsCode;    // 5
  DWORD ComTwoStopBits;     // 6
  BYTE ComAndMask;          // 7
  BYTE ComFraming;          // 8
  BYTE ComStartChar;        // 9
  BYTE ComEndChar;          // 10
  WORD ComGapMs;            // 11
  DWORD ComDestination;     // 12
  BYTE ComHexMode;          // 13
  BYTE ComDiscardNul;       // 20
  char ComCommandMarker[21];  // 14
  BYTE ComCommandRow;       // 15
  BYTE ComCommandColumn;    // 16
  DWORD ComState1;          // kept by the COM transport
  DWORD ComHandshake;       // 19
  BYTE ComTimedDelivery;    // 17
  DWORD ComState2;          // kept by the COM transport
  int16_t ComKeyCode;       // 18
  BYTE ComNoDsr;            // 21
};

// The record in force; never null (a record of defaults until the first
// per-host load).
extern TerminalConfig* g_pSettings;
extern ComDataConfig g_ComDataConfig;

// Terminal-wide values that configuration records set outside the record.
constexpr int kGlobalText153Size = 256;
extern char g_szGlobalText153[kGlobalText153Size];  // 0/153
extern BYTE g_bGlobalSetting198;                     // 0/198
extern BYTE g_bGlobalSetting199;                     // 0/199
extern BYTE g_bGlobalSetting212;                     // 0/212
extern BYTE g_abSessionSetting168[4];                // 0/168, per session
extern BYTE* g_pVtDeviceBytes;                       // 4/35: five bytes, the first record's
extern BYTE g_bVtGlobalSetting37;                    // 4/37
extern BYTE g_bGlobalSetting9x30;                    // 9/30

// Test control: the terminal-wide values above back to their start values.
void Reset_terminal_config_globals();

// A new record (zero-filled, then its defaults), or null without memory.
TerminalConfig* Create_terminal_config();
// Frees what the record owns, then the record.
void Destroy_terminal_config(TerminalConfig* config);

// Every default of the record and of ComDataConfig; frees what the record
// owns.
void Set_terminal_config_defaults(TerminalConfig* config);
// Defaults, then the scanner's symbology defaults, the VT/HP and COM
// defaults once more and TERMINFO.DAT: the first step of a per-host load.
void Reset_terminal_config(TerminalConfig* config);
// The same for the record in force.
void Reset_terminal_config();
// Puts the loaded settings into effect: click sounds, scanner symbologies,
// card and tag readers, device volume.
void Activate_terminal_config(TerminalConfig* config);

// One command-0 record; 1 when the subcommand is known.
int Apply_general_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                                int length);

void Free_config_value_list(TerminalConfig* config);
void Free_config_item_lists(TerminalConfig* config);
void Free_monitor_address_list(TerminalConfig* config);
void Free_scan_item_list(ScanItem** list);

// The 41 key codes that record values 0 to 40 select.
constexpr int kConfigKeyTableSize = 41;
extern const WORD g_awConfigKeyTable[kConfigKeyTableSize];
// A key in table form (0, index) or literal form (1, low, high) into
// `key`; other forms and indexes above 40 leave it unchanged.
void Apply_config_key_code(WORD* key, const BYTE* data, int length);

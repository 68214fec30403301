// Per-host terminal configuration: HostCfgs.bin (one complete configuration
// file per host, from the desktop tools) and HostDffs.bin (per host, the
// settings changed on the device), both block-list files with block i for
// host profile i, changed together so that they keep one block per host.
// The current host's blocks are extracted to HostCfg.bin and HostDff.bin.
// Every file lies in the configuration folder.
#pragma once

#include "client/config/terminal_config.h"

// The host's settings without the device's differences (defaults,
// TERMCFG.BIN, its HostCfgs.bin block), and with them: what the settings
// pages compare with and show.
extern TerminalConfig g_BaseSettings;
extern TerminalConfig g_EditSettings;

// One empty block per host profile in a new HostDffs.bin; 1 when written.
int Init_host_dffs();
// Reads the named block file into the difference list; 1 when it held at
// least one block.
int Load_host_dffs(const char* folder, const char* fileName);
// Makes the host current and empties its entry of the difference list.
void Clear_host_dff(int hostIndex);
// Adds one record (command, data length, subcommand, data) to HostDff.bin,
// made with an empty version 1.01 header when the edit has none yet.
// Returns 0, or -1 when the record could not be kept (logged): the file
// cannot be made, read or written, the data is longer than 255 bytes or
// the file would no longer fit a block. A page that gets -1 must not let
// the sheet report success.
int Append_host_dff_record(BYTE command, BYTE subcommand, const BYTE* data, int length);
// Sets the changed flag; returns `value`.
int Mark_host_dff_changed(int value);
bool Host_dff_changed();
void Clear_host_dff_changed();
// Puts HostDff.bin into the current host's entry, writes the difference
// list to the named file when `sheetResult` is above 0, and frees the list.
void Store_host_dff(const char* folder, const char* fileName, int sheetResult);
// Empties the host's block of HostDffs.bin: the settings changed on the
// device for that host are dropped. 1 done, 0 nothing recorded (no such
// block), -1 the file could not be rewritten.
int Reset_host_dff(int hostIndex);
// Loads g_BaseSettings and g_EditSettings for the host; a negative index
// first asks the user for one. The index, or -1 when none was chosen.
int Apply_host_settings(int hostIndex);
// Appends an empty block to HostCfgs.bin and HostDffs.bin (existing files
// only). 0, or -1 when one file took the block and the other could not
// (the block is taken back; logged).
int Add_host_cfg_blocks();
// Drops block n from both files, both or neither: 0 done, -1 nothing
// changed (logged), -2 the files could not be kept in step (logged as
// critical).
int Remove_host_cfg_blocks(int hostIndex);
// The "/tr" option among the arguments after the program name.
void Parse_trace_option(int argumentCount, const char* const* arguments);

// Test control: forgets the difference list, the open HostDff.bin and the
// changed flag.
void Reset_host_dff_state();

// The configuration records of commands 4 to 9: VT/HP emulation, COM data,
// RFID, SSH, WEB emulation, and the network, logging, printing and further
// options, each group with its defaults.
#pragma once

#include "client/config/terminal_config.h"

// One record of the group; 1 when the subcommand is known. The COM data
// record writes g_ComDataConfig whatever record it is given.
int Apply_vthp_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                             int length);
int Apply_com_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                            int length);
int Apply_rfid_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                             int length);
int Apply_ssh_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                            int length);
int Apply_web_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                            int length);
int Apply_network_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                                int length);

void Set_vthp_config_defaults(TerminalConfig* config);
void Set_com_data_defaults(ComDataConfig* com);
void Set_rfid_config_defaults(TerminalConfig* config);
void Set_ssh_config_defaults(TerminalConfig* config);
// Also frees the two WEB heap texts.
void Set_web_config_defaults(TerminalConfig* config);
// Command 9; also frees UnableToConnectText and VoiceScreenText.
void Set_network_config_defaults(TerminalConfig* config);
// Frees the four heap texts of commands 8 and 9.
void Free_heap_config_texts(TerminalConfig* config);

// The answerback that command 4/9 builds from the device's addresses:
// selector 1 the last `count` bytes of the IPv4 address as three decimal
// digits each, selector 2 the last `count` bytes of the MAC address as two
// hexadecimal digits each, then a CR. `count` is bounded by the address
// length. Returns the length written, -1 for another selector or a buffer
// that cannot hold the result.
int Format_device_answerback(int selector, int count, const BYTE ip[4], const BYTE mac[6],
                             char* out, int size);

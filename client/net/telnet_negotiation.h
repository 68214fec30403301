// The client side of the telnet option negotiation: answers to option
// requests (TERMINAL-TYPE with LU names and fall-back through the terminal
// type table, END-OF-RECORD, BINARY, NEW-ENVIRON with the IBM auto-signon
// variables, TN3270E device type and functions) and the sending of single
// telnet commands. The client never opens an option itself; it remembers
// which options are in force on each connection, so that a request for a
// state already in force is not answered again (no negotiation loops).
//
// Main thread only.
#pragma once

#include "platform/windows.h"

struct TcpSocketRecord;

// Telnet commands.
constexpr BYTE kTelnetEor = 239;
constexpr BYTE kTelnetSe = 240;
constexpr BYTE kTelnetNop = 241;
constexpr BYTE kTelnetGoAhead = 249;
constexpr BYTE kTelnetSb = 250;
constexpr BYTE kTelnetWill = 251;
constexpr BYTE kTelnetWont = 252;
constexpr BYTE kTelnetDo = 253;
constexpr BYTE kTelnetDont = 254;
constexpr BYTE kTelnetIac = 255;

// Options.
constexpr BYTE kOptionBinary = 0;
constexpr BYTE kOptionEcho = 1;
constexpr BYTE kOptionSuppressGoAhead = 3;
constexpr BYTE kOptionTimingMark = 6;
constexpr BYTE kOptionTerminalType = 24;
constexpr BYTE kOptionEndOfRecord = 25;
constexpr BYTE kOptionNaws = 31;
constexpr BYTE kOptionNewEnviron = 39;
constexpr BYTE kOptionTn3270e = 40;

// Subnegotiation codes.
constexpr BYTE kSubIs = 0;
constexpr BYTE kSubSend = 1;
constexpr BYTE kEnvironVar = 0;
constexpr BYTE kEnvironValue = 1;
constexpr BYTE kEnvironEsc = 2;
constexpr BYTE kEnvironUserVar = 3;
constexpr BYTE kTn3270eConnect = 1;
constexpr BYTE kTn3270eDeviceType = 2;
constexpr BYTE kTn3270eFunctions = 3;
constexpr BYTE kTn3270eIs = 4;
constexpr BYTE kTn3270eReject = 6;
constexpr BYTE kTn3270eRequest = 7;
constexpr BYTE kTn3270eSend = 8;

// The verb that asks for the answer to a subnegotiation that has just
// ended.
constexpr int kAnswerSubnegotiation = 1;

// Answers one request (verb WILL, WONT, DO or DONT as received), or with
// kAnswerSubnegotiation sends the answer the option's subnegotiation asked
// for.
void Telnet_negotiate_option(TcpSocketRecord* record, int verb, int option);

// One complete subnegotiation: the option byte and its parameters, as they
// stood between IAC SB and IAC SE with doubled 255 bytes already undone.
void Telnet_subnegotiation(TcpSocketRecord* record, const BYTE* data, int length);

// Sends IAC and the code; Tcp_send's result, 0 when the TCP layer is down.
int Telnet_send_command_code(int session, BYTE code);

// A new connection: no option in force, nothing pending.
void Telnet_reset_negotiation(int session);

// The options in force on the session's connection: ours (we agreed to a
// DO) and the host's (we agreed to its WILL). 0 outside 0-3.
int Telnet_option_is_ours(int session, int option);
int Telnet_option_is_hosts(int session, int option);

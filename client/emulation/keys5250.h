// The keyboard of a 5250 session: whether a key is taken, the editing of
// the current input field by its format word, moving between fields, the
// system request line, the keys typed ahead, and the AID keys whose
// replies go to the host.
//
// Keys arrive as the runtime's internal key codes (below). Everything here
// runs on the main thread.
#pragma once

#include "client/emulation/screen5250.h"
#include "platform/windows.h"

// Internal key codes as the 5250 keyboard reads them.
constexpr WORD kKey5250Enter = 1;
constexpr WORD kKey5250RollUp = 2;
constexpr WORD kKey5250RollDown = 3;
constexpr WORD kKey5250F1 = 4;          // F1-F12: 4-15
constexpr WORD kKey5250F13 = 16;        // F13-F24: 16-27
constexpr WORD kKey5250F24 = 27;
constexpr WORD kKey5250Clear = 192;
constexpr WORD kKey5250RecordBackspace = 203;
constexpr WORD kKey5250Print = 204;
constexpr WORD kKey5250Right = 208;
constexpr WORD kKey5250Left = 209;
constexpr WORD kKey5250Up = 210;
constexpr WORD kKey5250Down = 211;
constexpr WORD kKey5250Home = 212;
constexpr WORD kKey5250FieldAdvance = 214;
constexpr WORD kKey5250FieldBackspace = 215;
constexpr WORD kKey5250EraseInput = 216;
constexpr WORD kKey5250Dup = 217;
constexpr WORD kKey5250Insert = 218;
constexpr WORD kKey5250Delete = 219;
constexpr WORD kKey5250Attention = 220;
constexpr WORD kKey5250Reset = 222;
constexpr WORD kKey5250Help = 223;
constexpr WORD kKey5250SysRequest = 225;
constexpr WORD kKey5250FieldMinus = 232;
constexpr WORD kKey5250FieldPlus = 233;
constexpr WORD kKey5250FieldExit = 234;
// 0xC000 + byte: that byte typed as a character.
constexpr WORD kKey5250RawCharacter = 0xC000;

// Kinds of Check_5250_field_rules and of the field moves.
constexpr int kFieldRulesAdvance = 0;
constexpr int kFieldRulesExit = 1;
constexpr int kFieldRulesAid = 3;

// How the next Field Exit ends the field (set by the Field Exit, Field
// Minus and Field Plus keys and by scan entry).
constexpr int kFieldExitPlain = 0;
constexpr int kFieldExitMinus = 1;
constexpr int kFieldExitPlus = 2;
extern int g_n5250FieldExitKind;
// Set by scan entry (0 or 500 ms): the next Field Exit plays the scanner's
// sound and waits that long.
extern DWORD g_dw5250ScanBeepWait;

// One key of a session. mayBuffer: 1 from the runtime, 0 for replays of
// keys typed ahead.
void Process_5250_aid_key(int session, WORD key, int mayBuffer);

// Field editing on a screen.
void Enter_5250_character(Screen5250* screen, BYTE character);
// 1 when the cursor may leave the current field; else 0 with the user
// error set.
int Check_5250_field_rules(Screen5250* screen, int kind);
// 1, or 0 with the cursor on the first mandatory-enter field not yet
// modified (user error 7).
int Check_5250_mandatory_enter(Screen5250* screen);
void Move_5250_next_field(Screen5250* screen, int kind);
void Move_5250_previous_field(Screen5250* screen, int kind);
void Move_5250_cursor_right_one(Screen5250* screen);
void Move_5250_cursor_left_one(Screen5250* screen);
void Move_5250_cursor_up(Screen5250* screen);
void Move_5250_cursor_down(Screen5250* screen);
// The runtime's arrows: one position, then into the next (previous) input
// field when the cursor left the input fields.
void Move_5250_cursor_right(Screen5250* screen);
void Move_5250_cursor_left(Screen5250* screen);
void Process_5250_field_exit(Screen5250* screen);
void Process_5250_dup_key(Screen5250* screen);
void Delete_5250_character(Screen5250* screen);
void Toggle_5250_insert_mode(Screen5250* screen);
void Erase_5250_input(Screen5250* screen);
void Process_5250_home_key(Screen5250* screen);

// The system request line.
void Enter_5250_sysreq_mode(Screen5250* screen);
void Edit_5250_sysreq_line(int session, WORD key);

// Puts a text into the next input field of the active session and sends
// Enter; anything that stops it sounds the error beep.
void Enter_5250_string(const char* text);

// Sends Enter for a rule that fires without an AID key: when the field
// rules of `kind` pass (kind < 0: not tested), the mandatory-enter check
// passes and the radio link is usable. 1 when sent.
int Send_5250_auto_enter(Screen5250* screen, int kind, const char* reason);

// The IBM 3270 emulation of a session: the screen record that the data
// stream writes (characters, attributes, fields, cursor), the parser that
// turns host records into it, the replies the host asks for, and the
// operator side (keys, field editing, read-modified replies, scans).
//
// The parser takes bytes and hands every reply to the connection layer
// through Send_host_data; it never touches a socket. Everything runs on the
// main thread.
#pragma once

#include "client/net/record_image.h"

#include "platform/windows.h"

// One byte per buffer address: at most 28 rows of 132 columns.
constexpr int k3270PlaneSize = 3696;
// Structured fields longer than this end the parsing of their block.
constexpr int k3270MaxStructuredField = 4096;
// The 5-byte TN3270E header in front of each record when TN3270E runs.
constexpr int kTn3270eHeaderSize = 5;

// Attribute plane bits.
constexpr BYTE k3270PlaneFieldAttribute = 0x80;
constexpr BYTE k3270PlaneReverse = 0x40;
constexpr BYTE k3270PlaneBlink = 0x20;
constexpr BYTE k3270PlaneUnderscore = 0x10;
constexpr BYTE k3270PlaneColourMask = 0x0F;

// Field attribute bits (the character plane byte at an attribute position,
// stored with bit 7 set and bit 6 clear).
constexpr BYTE k3270AttrStoredMark = 0x80;
constexpr BYTE k3270AttrProtected = 0x20;
constexpr BYTE k3270AttrNumeric = 0x10;
constexpr BYTE k3270AttrAutoSkip = 0x30;
constexpr BYTE k3270AttrIntensityMask = 0x0C;
constexpr BYTE k3270AttrIntensified = 0x08;
constexpr BYTE k3270AttrNonDisplay = 0x0C;
constexpr BYTE k3270AttrModified = 0x01;

// State flags.
constexpr WORD k3270SystemLock = 0x01;
constexpr WORD k3270InputInhibit = 0x02;
constexpr WORD k3270AutoAdvanced = 0x04;   // the last key moved the cursor into another field
constexpr WORD k3270LastWasData = 0x08;    // the last data-stream item was a data character
constexpr WORD k3270RecordEnded = 0x10;    // a record ended since the last complete screen
constexpr WORD k3270Bound = 0x20;

// Parse states.
constexpr WORD k3270ExpectCommand = 0;
constexpr WORD k3270InOrders = 1;
constexpr WORD k3270InStructuredFields = 2;

// Models.
constexpr BYTE k3270Model3278 = 0;
constexpr BYTE k3270Model3279 = 1;
constexpr BYTE k3270Model3278E = 2;
constexpr BYTE k3270Model3279E = 3;

// TN3270E data types of the header's first byte.
constexpr BYTE kTn3270eData3270 = 0;
constexpr BYTE kTn3270eDataScs = 1;
constexpr BYTE kTn3270eDataResponse = 2;
constexpr BYTE kTn3270eDataBindImage = 3;
constexpr BYTE kTn3270eDataUnbind = 4;
constexpr BYTE kTn3270eDataNvt = 5;
constexpr BYTE kTn3270eDataRequest = 6;
constexpr BYTE kTn3270eDataSscpLu = 7;
constexpr BYTE kTn3270eDataPrintEoj = 8;

// AID bytes.
constexpr BYTE k3270AidNone = 0x60;
constexpr BYTE k3270AidEnter = 0x7D;
constexpr BYTE k3270AidClear = 0x6D;
constexpr BYTE k3270AidPa1 = 0x6C;
constexpr BYTE k3270AidPa2 = 0x6E;
constexpr BYTE k3270AidPa3 = 0x6B;
constexpr BYTE k3270AidSysReq = 0xF0;
constexpr BYTE k3270AidStructuredField = 0x88;

// Orders.
constexpr BYTE k3270OrderSba = 0x11;
constexpr BYTE k3270OrderEua = 0x12;
constexpr BYTE k3270OrderIc = 0x13;
constexpr BYTE k3270OrderPt = 0x05;
constexpr BYTE k3270OrderRa = 0x3C;
constexpr BYTE k3270OrderSf = 0x1D;
constexpr BYTE k3270OrderSfe = 0x29;
constexpr BYTE k3270OrderMf = 0x2C;
constexpr BYTE k3270OrderGe = 0x08;
constexpr BYTE k3270OrderSa = 0x28;

// Internal key codes as the 3270 keys use them.
enum Key3270 : WORD {
  KEY3270_ENTER = 1,
  KEY3270_PF1 = 4,
  KEY3270_PF24 = 27,
  KEY3270_CLEAR = 192,
  KEY3270_PA1 = 193,
  KEY3270_PA2 = 194,
  KEY3270_PA3 = 195,
  KEY3270_RIGHT = 208,
  KEY3270_LEFT = 209,
  KEY3270_UP = 210,
  KEY3270_DOWN = 211,
  KEY3270_HOME = 212,
  KEY3270_NEWLINE = 213,
  KEY3270_TAB = 214,
  KEY3270_BACKTAB = 215,
  KEY3270_ERASE_INPUT = 216,
  KEY3270_DUP = 217,
  KEY3270_INSERT = 218,
  KEY3270_DELETE = 219,
  KEY3270_ATTENTION = 220,
  KEY3270_RESET = 222,
  KEY3270_FIELD_MARK = 223,
  KEY3270_SYSREQ = 225,
  KEY3270_REDRAW = 238,
  KEY3270_ERASE_EOF = 239,
  KEY3270_RIGHT2 = 240,
  KEY3270_LEFT2 = 241,
  KEY3270_DISPLAY_BYTE = 0xC000,  // + the display byte
};

// Field kinds of the field searches.
constexpr int k3270FieldUnprotected = 2;
constexpr int k3270FieldModified = 3;
constexpr int k3270FieldAny = 4;

// Feature codes: commands, orders and structured fields that are not
// carried out, counted for the diagnostics.
enum Feature3270 : int {
  FEATURE3270_COPY = 2,
  FEATURE3270_NOP = 3,
  FEATURE3270_SELECT = 4,
  FEATURE3270_SELECT_RB = 5,
  FEATURE3270_SELECT_RMP = 6,
  FEATURE3270_SELECT_RBP = 7,
  FEATURE3270_SELECT_WRITE = 8,
  FEATURE3270_SENSE = 9,
  FEATURE3270_SENSE_ID = 10,
  FEATURE3270_UNKNOWN_COMMAND = 11,
  FEATURE3270_SET_ATTRIBUTE = 12,
  FEATURE3270_GRAPHIC_ESCAPE = 14,
  FEATURE3270_PARTITION = 15,
  FEATURE3270_READ_IN_PARTITION = 16,
  FEATURE3270_STRUCTURED_FIELD = 17,
  FEATURE3270_QUERY_LIST = 20,
  FEATURE3270_COUNT = 21,
};

// The screen record of one 3270 session. An in-memory record: it holds a
// real pointer and is never written out as it is.
struct Session3270 {
  BYTE* held_data;              // bytes of an incomplete item kept for the next block
  BYTE chars[k3270PlaneSize];   // display bytes; the field attribute at attribute positions
  BYTE attrs[k3270PlaneSize];   // k3270Plane* bits
  BYTE triggers[k3270PlaneSize];  // 1 at the attribute position of a trigger field
  WORD record_size;
  WORD write_address;
  WORD cursor_address;
  WORD home_address;
  WORD held_count;
  BYTE last_key;
  BYTE model;
  BYTE wcc;
  WORD parse_state;
  WORD reply_mode;              // 0 field, 1 extended field; replies do not depend on it
  BYTE inbound_header_expected;
  BYTE outbound_header_due;
  BYTE alternate_size;          // 27 x 132 after an Erase/Write Alternate on a model 5
  WORD state_flags;
  BYTE e2a[256];
  BYTE a2e[256];
  BYTE e2a_flags[256];
  BYTE a2e_flags[256];
  WORD tables_server_page;
};

// The session monitor's 12144-byte image of the record (message 49): the
// held-data pointer first, as the console reads it.
constexpr int kSession3270ImageSize = 12144;
inline constexpr auto kSession3270Image = Place_image_fields(std::to_array<ImageField>({
    {"held_data", 4, 4, 0}, {"chars", k3270PlaneSize, 1, 0}, {"attrs", k3270PlaneSize, 1, 0},
    {"triggers", k3270PlaneSize, 1, 0}, {"record_size", 2, 2, 0}, {"write_address", 2, 2, 0},
    {"cursor_address", 2, 2, 0}, {"home_address", 2, 2, 0}, {"held_count", 2, 2, 0},
    {"last_key", 1, 1, 0}, {"model", 1, 1, 0}, {"wcc", 1, 1, 0}, {"parse_state", 2, 2, 0},
    {"reply_mode", 2, 2, 0}, {"inbound_header_expected", 1, 1, 0}, {"outbound_header_due", 1, 1, 0},
    {"alternate_size", 1, 1, 0}, {"state_flags", 2, 2, 0}, {"e2a", 256, 1, 0}, {"a2e", 256, 1, 0},
    {"e2a_flags", 256, 1, 0}, {"a2e_flags", 256, 1, 0}, {"tables_server_page", 2, 2, 0},
}));
static_assert(Image_fields_end(kSession3270Image) <= kSession3270ImageSize);

// Session set-up and state.
int Setup_3270_session(int session);       // 1 done, 0 refused
void Init_3270_session(int session);
void Shutdown_3270_session(int session);
void Clear_3270_display(int session);
Session3270* Get_3270_session(int session);
void Set_3270_bound_state(int session, int bound);
void Unlock_3270_keyboard(int session, int alsoInputInhibit);
void Reset_3270_mdt(int session, int clearFields);
void Write_3270_range(int session, int from, int to, BYTE value, int unprotectedOnly);
// Rows and columns of the session's screen: 24 x 80, or 27 x 132 while the
// alternate size is in force, with one more row when the settings ask.
void Get_3270_screen_size(int session, int* rows, int* columns);

// One block of host data. endOfRecord: a telnet end-of-record ended it;
// noScreenProcessing: the connection layer asks for no complete-screen
// processing; headerPossible: the block may begin with a TN3270E header.
// Rebuilds the session's translation tables when its server code page
// changed since the last build.
void Update_3270_translation_tables(int session);
void Process_3270_data(int session, const BYTE* data, int length, int endOfRecord,
                       int noScreenProcessing, int headerPossible);
// Test control: the allocation that joins held bytes to the next block
// (null: malloc).
using Join3270Allocator = void* (*)(size_t size);
void Set_3270_join_allocator_for_test(Join3270Allocator allocate);

// Buffer addresses. Mode 0: 12-bit (or 14-bit when the first byte's top
// bits are 00), mode 1: 16-bit. *valid (may be null) is false for an
// address whose top bits are 10, which decodes as 0.
WORD Decode_3270_address(const BYTE* bytes, int mode, bool* valid = nullptr);
void Encode_3270_address(int address, BYTE* out, int mode);

// Replies the host asks for.
void Build_3270_query_reply(int session, const BYTE* qcodes, int count);
int Add_3270_query_reply(int session, BYTE qcode, BYTE* buffer, int* used, int capacity,
                         int monochrome);
void Send_3270_display_buffer(int session, int mode);
void Send_3270_reply(int session, int endOfRecord, const BYTE* data, int length);

// Keys and editing.
int Map_pc_key_to_ibm_key(WORD* key);
int Process_3270_key(int session, WORD key, int fromOutside);
int Build_3270_read_modified(int session, BYTE aid);
int Enter_3270_character(int session, BYTE character);
void Erase_3270_to_end_of_field(int session);
int Shift_3270_field_right(int session);
void Shift_3270_field_left(int session);
void Move_3270_cursor(int session, WORD key);
int Process_3270_newline(int session);
int Move_3270_cursor_to_field(int session, int forward, int kind);

// The field model.
BYTE Find_3270_field_attribute(int session, int* address);
int Find_3270_field_position(int session, int* address, int forward, int kind);
int Is_3270_keyboard_locked(int session);
int Has_3270_input_field(int session);
int Is_3270_screen_formatted(int session);
int Is_3270_cursor_in_last_field(int session);
int Is_3270_cursor_in_first_field(int session);
int Is_3270_cursor_field_trigger(int session);
int Is_3270_right_to_left(int session);
void Set_3270_cursor(int session, int row, int column);
int Get_3270_field_info(int session, int n, int* row, int* column, int* length,
                        WORD* attributePair);
int Put_3270_field_text(int session, int n, const char* text);
int Erase_3270_field_at(int session, int row, int column, int moveCursor);

// Scanned data and whole strings on the active session.
void Process_3270_scan_data(const BYTE* data, int length, int symbology);
void Enter_3270_string(int session, const char* text);

// The attribute map of the settings.
int Map_3270_attribute(BYTE type, BYTE value, BYTE* attribute, BYTE* plane);
void Apply_3270_attribute_map(BYTE* attribute, BYTE* plane);

// The one insert-mode flag of the client.
int Is_3270_insert_mode();
void Set_3270_insert_mode(int on);

// Whether the last key of the session sent a reply.
int Was_3270_reply_sent(int session);
// How often a feature code was recorded since the last reset.
DWORD Get_3270_feature_count(int code);
void Reset_3270_feature_counts();

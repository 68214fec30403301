// The 5250 data stream of a session: the record layer (the 10-byte record
// header of every record in both directions), the commands and orders of
// a record body, the error line and read commands, the AID replies and the
// saved screen.
//
// Host data is untrusted: every length, row, column and count taken from
// it is checked against the record and the screen before use.
#pragma once

#include "client/net/record_image.h"

#include "client/emulation/screen5250.h"
#include "platform/windows.h"

constexpr int kRecordHeaderSize5250 = 10;
// Reply data that fits behind the header in the shared send buffer.
constexpr int kMaxReplyData5250 = 5931;
// Bytes kept back from one body for the next one (a split command or
// order); more than this is dropped.
constexpr int kMaxSavedData5250 = 65536;
constexpr int kSaveStateBlockSize5250 = 220;
constexpr int kQueryReplySize5250 = 61;

// Record header opcodes.
enum Opcode5250 : BYTE {
  OPCODE_NOP = 0,
  OPCODE_INVITE = 1,
  OPCODE_PUT = 2,
  OPCODE_PUT_GET = 3,
  OPCODE_SAVE_SCREEN = 4,
  OPCODE_RESTORE_SCREEN = 5,
  OPCODE_READ_IMMEDIATE = 6,
  OPCODE_PUT_RESERVED = 7,
  OPCODE_READ_SCREEN = 8,
  OPCODE_CANCEL_INVITE = 10,
  OPCODE_MESSAGE_LIGHT_ON = 11,
  OPCODE_MESSAGE_LIGHT_OFF = 12,
};

// Record header flags (byte 7 low, byte 8 high).
constexpr WORD kHeaderFlagError = 0x80;
constexpr WORD kHeaderFlagAttention = 0x40;
constexpr WORD kHeaderFlagSysRequest = 0x04;
constexpr WORD kHeaderFlagTestRequest = 0x02;
constexpr WORD kHeaderFlagHelp = 0x01;

// AID bytes the data stream itself sends.
constexpr BYTE kAidReadImmediate = 0x00;
constexpr BYTE kAidEnter = 0xF1;
constexpr BYTE kAidClear = 0xBD;
constexpr BYTE kAidHelp = 0xF3;
constexpr BYTE kAidPrint = 0xF6;
constexpr BYTE kAidRecordBackspace = 0xF8;
constexpr BYTE kAidStructuredField = 0x88;

// The record-header state of a session.
struct Passthrough5250 {
  int session;
  BYTE reply_opcode;     // opcode of the next reply's header
  BYTE last_opcode;
  BYTE interface_active;
  BYTE invite_pending;
  BYTE type_mismatch;
  BYTE spare_flags[2];
  int record_length;     // of the record in progress; 0 between records
  int bytes_processed;
  int header_left;       // header bytes of the record still to skip in later blocks
  BYTE* held;            // an incomplete record header kept for the next block
  int held_length;
};

// The session monitor's 24-byte image of the record (message 47).
constexpr int kPassthrough5250ImageSize = 24;
inline constexpr auto kPassthrough5250Image = Place_image_fields(std::to_array<ImageField>({
    {"session", 1, 1, 0}, {"reply_opcode", 1, 1, 0}, {"last_opcode", 1, 1, 0}, {"interface_active", 1, 1, 0},
    {"invite_pending", 1, 1, 0}, {"type_mismatch", 1, 1, 0}, {"spare_flags", 2, 1, 0},
    {"record_length", 4, 4, 0}, {"bytes_processed", 4, 4, 0}, {"header_left", 4, 4, 0},
    {"held", 4, 4, 0}, {"held_length", 4, 4, 0},
}));
// The parse state of a session's data stream.
struct DataStream5250 {
  int session;
  WORD record_size;
  BYTE start_flag;
  BYTE discard;          // skip the rest of the current record
  BYTE restore_started;
  BYTE restoring_display;
  BYTE restoring_fields;
  BYTE write_pending;    // a Write to Display is active: non-command bytes are orders and data
  BYTE cc2_pending;      // its second control character is still to be processed
  BYTE error_line_write_active;
  BYTE error_line_ignored;
  BYTE error_cursor_given;
  BYTE too_many_error_bytes;
  BYTE shift_out;
  BYTE* saved_data;      // a split command or order kept for the next body
  int saved_data_length;
  const BYTE* data;      // the body being parsed
  int data_length;
  BYTE* joined;          // saved data and body joined, while that body is parsed
  int error_line_write_position;
  int error_bytes;
  BYTE cursor_before_error[2];
  BYTE error_cursor[2];
  // Restore progress: what has been taken of the saved screen so far.
  int restore_write_position;
  int fields_restored;
  int restore_field_count;
  BYTE restore_pending_fe;      // an escape byte whose partner is still to come
  BYTE restore_hold[kSaveStateBlockSize5250];
  int restore_hold_length;
  // Translation tables for the session's server code page.
  BYTE e2a[256];
  BYTE a2e[256];
  BYTE e2a_flags[256];
  BYTE a2e_flags[256];
  DWORD table_code_page;
  BYTE tables_built;
};

// The session monitor's 1084-byte image of the record (message 48): the
// data pointers as 4 bytes, the translation tables in full.
constexpr int kDataStream5250ImageSize = 1084;
inline constexpr auto kDataStream5250Image = Place_image_fields(std::to_array<ImageField>({
    {"session", 1, 1, 0}, {"start_flag", 1, 1, 0}, {"record_size", 2, 2, 0}, {"discard", 1, 1, 0},
    {"restore_started", 1, 1, 0}, {"restoring_display", 1, 1, 0}, {"restoring_fields", 1, 1, 0},
    {"write_pending", 1, 1, 0}, {"cc2_pending", 1, 1, 0}, {"error_line_write_active", 1, 1, 0},
    {"error_line_ignored", 1, 1, 0}, {"error_cursor_given", 1, 1, 0}, {"too_many_error_bytes", 1, 1, 0},
    {"shift_out", 1, 1, 0}, {"saved_data", 4, 4, 0}, {"saved_data_length", 4, 4, 0}, {"data", 4, 4, 0},
    {"data_length", 4, 4, 0}, {"joined", 4, 4, 0}, {"error_line_write_position", 4, 4, 0},
    {"error_bytes", 4, 4, 0}, {"cursor_before_error", 2, 1, 0}, {"error_cursor", 2, 1, 0},
    {"e2a", 256, 1, 0}, {"a2e", 256, 1, 0}, {"e2a_flags", 256, 1, 0}, {"a2e_flags", 256, 1, 0},
    {"table_code_page", 4, 4, 0}, {"tables_built", 1, 1, 0},
}));
static_assert(Image_fields_end(kDataStream5250Image) <= kDataStream5250ImageSize);

// Record layer.
int Init_5250_dspt_layer(int sessionCount);
void Shutdown_5250_dspt_layer();
Passthrough5250* Get_5250_passthrough(int session);
void Reset_5250_dspt_state(int session);
void Handle_dspt_parcel(int session, const BYTE* data, int length);
// The host's end-of-record mark came: a record it cut short (its length
// said more, or its header was not whole) ends there, and the next block
// starts a record.
void End_5250_record_at_mark(int session);
int Handle_dspt_data_transfer(int session, const BYTE* record, int length);
int Process_dspt_opcode(int session, const BYTE* record, int length);
void Transmit_dspt_response(int session, WORD reserved, WORD flags, BYTE opcode, const BYTE* data,
                            int length);
void Build_5250_record_header(Screen5250* screen, int dataLength);
// Sends dataLength bytes that the caller put at byte 10 of the shared send
// buffer, behind a record header.
void Send_5250_data(Screen5250* screen, int dataLength);
// The same for a buffer of the caller's own (at least 10 + dataLength bytes).
void Send_5250_record(Screen5250* screen, BYTE* buffer, int dataLength);
// The idle step that turns a passed screen-update deadline into a display
// update request.
void Process_5250_update_deadline();
// Whether a connected session's host has invited input.
int Is_5250_invite_pending(int session);

// Data stream layer.
int Init_5250_data_stream_layer(int sessionCount);
void Shutdown_5250_data_stream_layer();
DataStream5250* Get_5250_data_stream(int session);
void Reset_5250_stream_state(int session);
void Parse_5250_data(int session, const BYTE* body, int length);
void Buffer_5250_split_record(DataStream5250* stream, const BYTE* body, int length);
void Save_5250_packet_data(DataStream5250* stream, const BYTE* bytes, int length);
void Process_5250_commands(int session);
// Walks orders and data from *position up to the next command; returns
// false when the rest of the body was kept for the next one.
bool Process_5250_wtd_orders(int session, int* position, int end);
void Process_5250_start_of_header(Screen5250* screen, const BYTE* order, int length);
void Process_5250_repeat_to_address(Screen5250* screen, const BYTE* order);
void Set_5250_buffer_address(Screen5250* screen, int row, int column);
int Process_5250_start_of_field(Screen5250* screen, const BYTE* order, int length);
void Process_5250_control_byte_1(Screen5250* screen, BYTE control);
void Process_5250_control_char_2(Screen5250* screen);
void Place_5250_insert_cursor(int session);
void Process_5250_roll(Screen5250* screen, const BYTE* parameters);
void Process_5250_clear_unit(Screen5250* screen, int wide);
void Process_5250_clear_format_table(Screen5250* screen);
// Rebuilds the session's translation tables when its server code page
// changed since the last build.
void Update_5250_translation_tables(int session);
// The display byte of a host byte, and back.
BYTE Host_to_display_5250(int session, BYTE host);
BYTE Display_to_host_5250(int session, BYTE display);

// Error line, read commands and the query reply.
void Process_5250_write_error_code(DataStream5250* stream, Screen5250* screen);
void Write_5250_error_text(DataStream5250* stream, Screen5250* screen, BYTE byte);
void Write_5250_error_line(DataStream5250* stream, Screen5250* screen);
void Process_5250_read_screen(Screen5250* screen);
void Process_5250_read_immediate(Screen5250* screen);
void Process_5250_cmd_passthrough(int session);
int Process_5250_wsf(Screen5250* screen, const BYTE* field, int available);
// Fills the 61-byte query reply for the session; returns its length.
int Build_5250_query_reply(int session, BYTE* out, int size);
// Set by a read command on the session on display; the runtime applies the
// "CMD:" scanner choice after the host data and clears it.
extern BYTE g_b5250ReadSeen;

// AID replies.
void Send_5250_aid_only(Screen5250* screen, BYTE aid);
void Send_5250_key_and_data(Screen5250* screen, BYTE aid);
// The reply in the form of a pending Read Input Fields or Read Immediate.
void Read_5250_input_fields_reply(Screen5250* screen, BYTE aid);
// Appends one field in the form of the current read type at *position of
// out (size bytes); false when it does not fit.
bool Append_5250_field_data(Screen5250* screen, int field, BYTE* out, int size, int* position);
// Whether a reply with this AID carries field data.
bool Aid_5250_carries_data(const Screen5250* screen, BYTE aid);

// Save and restore screen.
void Save_5250_screen(int session);
void Send_5250_saved_screen(int session);
// Builds the saved-screen data (not escaped) into out; returns its length,
// or -1 when it does not fit.
int Build_5250_saved_screen(const Screen5250* screen, BYTE* out, int size);
void Begin_5250_restore_screen(int session, int commandPosition);
void Restore_5250_screen(int session, const BYTE* data, int length);
// Abandons a restore that its record did not finish.
void End_5250_restore(int session);
// In place: 0xFF -> FE 00, 0xFE -> FE FE. Returns false (data unchanged)
// when the escaped data would not fit in capacity.
bool Escape_5250_saved_screen(BYTE* data, int* length, int capacity);
// In place: FE 00 -> FF, FE x -> FE. A 0xFE at the very end is dropped and
// reported through trailingEscape.
void Unescape_5250_saved_screen(BYTE* data, int* length, bool* trailingEscape);

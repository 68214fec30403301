// The records that the session-monitor console asks for, as little-endian
// images written field by field from their owners' tables, with the blocks
// that carry what the records' pointers address.
#include "client/net/monitor_records.h"

#include <cstdlib>
#include <cstring>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/config/terminal_config_image.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_screen.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/shell/app.h"
#include "client/shell/runtime/session.h"

// One field of `record` into `image` by the table entry of the same name.
#define QX_NUMBER(table, name) image.Put(Image_field(table, #name), uint64_t(record->name))
#define QX_BYTES(table, name) image.Put_bytes(Image_field(table, #name), record->name, sizeof record->name)
#define QX_POINTER(table, name) image.Put_pointer(Image_field(table, #name), record->name)
#define QX_ARRAY(table, name) \
  image.Put_array(Image_field(table, #name), record->name, std::size(record->name), sizeof record->name[0])

namespace {

constexpr DWORD kVthpBlockSize = 7406;
constexpr DWORD kHostProfileEntrySize = 4556;

void Send_image(DWORD message, int session, BYTE* image, DWORD size) {
  Monitor_send_message(message, DWORD(session), image, size);
}

// A record and the block of its pointed-to data, or the record alone when
// the block is missing.
void Send_with_block(DWORD message, int session, const BYTE* image, DWORD size, const BYTE* block, DWORD blockSize) {
  if (block && blockSize) {
    Monitor_send_message_parts(message, DWORD(session), image, size, block, blockSize);
  } else {
    Monitor_send_message(message, DWORD(session), image, size);
  }
}

// The nested records, each with its owner's table, into `image`, the
// part of the outer image that holds them.
void Put_vthp_settings(RecordImage image, const VthpSettings* record) {
  const auto& t = kVthpSettingsImage;
  QX_NUMBER(t, terminal_class);
  QX_NUMBER(t, local_echo);
  QX_NUMBER(t, eight_bit_controls);
  QX_NUMBER(t, private_use_enabled);
  QX_NUMBER(t, substitute_escape);
  QX_NUMBER(t, field_delimiter_mode);
  QX_NUMBER(t, field_start_char);
  QX_NUMBER(t, field_end_char);
  QX_NUMBER(t, backspace_delete_swap);
  QX_NUMBER(t, key_click);
  QX_NUMBER(t, bell);
  QX_NUMBER(t, scanner_control_mode);
  QX_NUMBER(t, vendor_flag_r);
  QX_NUMBER(t, screen_size_report);
  QX_BYTES(t, answerback);
  QX_BYTES(t, hp_settings);
}

void Put_hp_state(RecordImage image, const HpState* record) {
  const auto& t = kHpStateImage;
  QX_NUMBER(t, insert_mode);
  QX_NUMBER(t, alternate_set);
  QX_NUMBER(t, left_margin);
  QX_NUMBER(t, right_margin);
  QX_NUMBER(t, auto_line_feed);
  QX_NUMBER(t, caps_mode);
  QX_NUMBER(t, format_mode);
  QX_NUMBER(t, block_mode);
  QX_NUMBER(t, keyboard_locked);
  QX_NUMBER(t, modify_all);
  QX_NUMBER(t, memory_lock);
  QX_NUMBER(t, strap_a);
  QX_NUMBER(t, strap_b);
  QX_NUMBER(t, strap_c);
  QX_NUMBER(t, strap_d);
  QX_NUMBER(t, strap_g);
  QX_NUMBER(t, strap_h);
  QX_NUMBER(t, display_functions);
  QX_NUMBER(t, remote_mode);
  QX_NUMBER(t, modes_key_enabled);
  QX_NUMBER(t, message_mode);
  QX_NUMBER(t, dc1_received);
  QX_NUMBER(t, dc2_sent);
  QX_NUMBER(t, return_definition);
  QX_NUMBER(t, request_count);
  QX_NUMBER(t, host_lock);
  QX_NUMBER(t, transfer_pending);
  QX_BYTES(t, saved_tab_stops);
  QX_NUMBER(t, saved_left_margin);
  QX_NUMBER(t, saved_right_margin);
  QX_NUMBER(t, message_remaining);
  QX_NUMBER(t, message_kept);
  QX_NUMBER(t, message_width);
  QX_BYTES(t, message_text);
}

void Put_hp_user_key(RecordImage image, const HpUserKey* record) {
  const auto& t = kHpUserKeyImage;
  QX_NUMBER(t, type);
  QX_BYTES(t, label);
  QX_BYTES(t, string);
  QX_NUMBER(t, label_length);
  QX_NUMBER(t, string_length);
}

// The HP buffer's 16438-byte image into `bytes`.
void Hp_buffers_image(const HpBuffers* record, BYTE* bytes) {
  RecordImage image(bytes, kHpBuffersImageSize);
  const auto& t = kHpBuffersImage;
  image.Put(Image_field(t, "size"), kHpBuffersImageSize);  // the size of the block as the console gets it
  for (int n = 0; n < kHpUserKeyCount; ++n) {
    Put_hp_user_key(image.Inner(Image_field(t, "keys"), DWORD(n), kHpUserKeyImageSize), &record->keys[n]);
    Put_hp_user_key(image.Inner(Image_field(t, "saved_keys"), DWORD(n), kHpUserKeyImageSize), &record->saved_keys[n]);
  }
  QX_BYTES(t, info);
  QX_ARRAY(t, requests);
}

void Put_field5250(RecordImage image, const Field5250* record) {
  const auto& t = kField5250Image;
  QX_NUMBER(t, row);
  QX_NUMBER(t, column);
  QX_NUMBER(t, length);
  QX_NUMBER(t, ffw);
  QX_NUMBER(t, resequence);
  QX_NUMBER(t, id_flags);
}

}  // namespace

void Monitor_send_session_record(int session) {
  const SessionRecord* record = Get_session_record(session);
  BYTE bytes[kSessionRecordImageSize];
  RecordImage image(bytes, sizeof bytes);
  if (record) {
    const auto& t = kSessionRecordImage;
    QX_NUMBER(t, index);
    QX_NUMBER(t, type);
    QX_NUMBER(t, record_mode);
    QX_NUMBER(t, connect_state);
    QX_NUMBER(t, send_block_size);
    QX_NUMBER(t, print_job_open);
    QX_NUMBER(t, message_waiting);
    QX_NUMBER(t, response_pending);
    QX_NUMBER(t, messages_dismissed);
    QX_POINTER(t, host_cells);
    QX_POINTER(t, own_cells);
    QX_NUMBER(t, own_cells_in_use);
    QX_NUMBER(t, last_send_time);
    QX_NUMBER(t, keepalive_interval);
    QX_NUMBER(t, keepalive_key);
    QX_NUMBER(t, reset_mark);
    QX_NUMBER(t, message_shown_mark);
    QX_NUMBER(t, update_requested);
  }
  Send_image(kMonitorSessionRecord, session, bytes, sizeof bytes);
}

void Monitor_socket_record_image(const TcpSocketRecord* record, BYTE* bytes) {
  RecordImage image(bytes, kTcpSocketRecordImageSize);
  if (!record) return;
  const auto& t = kTcpSocketRecordImage;
  QX_NUMBER(t, session);
  QX_NUMBER(t, iac_pending);
  QX_NUMBER(t, offered_terminal_type);
  QX_NUMBER(t, configured_terminal_type);
  QX_NUMBER(t, terminal_type_asked);
  QX_NUMBER(t, socket);
  QX_NUMBER(t, state);
  QX_POINTER(t, host_name);
  QX_NUMBER(t, host_address);
  BYTE peer[16] = {};
  Monitor_put_u16(peer, WORD(record->peer_address.sin_family));
  memcpy(peer + 2, &record->peer_address.sin_port, 2);         // network order as on the wire
  memcpy(peer + 4, &record->peer_address.sin_addr.s_addr, 4);  // likewise
  image.Put_bytes(Image_field(t, "peer_address"), peer, sizeof peer);
  QX_NUMBER(t, connect_start);
  QX_BYTES(t, host_name_text);
  QX_NUMBER(t, port);
  QX_NUMBER(t, ssl_mode);
  QX_POINTER(t, link);
  QX_NUMBER(t, handshake_phase);
  QX_NUMBER(t, handshake_outstanding);
  QX_POINTER(t, handshake_text);
  QX_NUMBER(t, proxy_protocol);
  QX_POINTER(t, frame_input);
  QX_NUMBER(t, frame_input_capacity);
  QX_NUMBER(t, frame_input_fill);
  QX_POINTER(t, frame_data);
  QX_NUMBER(t, frame_data_capacity);
  QX_NUMBER(t, frame_data_fill);
  QX_NUMBER(t, disconnect_received);
  QX_POINTER(t, send_cipher);
  QX_POINTER(t, receive_cipher);
  QX_NUMBER(t, host_data_seen);
  QX_NUMBER(t, last_send);
  QX_NUMBER(t, new_environ_on);
  QX_BYTES(t, device_name);
  QX_NUMBER(t, device_name_counter);
  QX_BYTES(t, keyboard_type);
  QX_BYTES(t, held_subnegotiation);
  QX_NUMBER(t, held_count);
  QX_NUMBER(t, raw_mode);
  QX_NUMBER(t, web_session);
  QX_BYTES(t, auto_signon);
  QX_NUMBER(t, tn3270e_on);
  QX_NUMBER(t, lu_name_dropped);
  QX_NUMBER(t, name_unresolved);
  QX_NUMBER(t, last_type_repeated);
  QX_POINTER(t, held_wire);
  QX_NUMBER(t, held_wire_fill);
  QX_NUMBER(t, held_wire_capacity);
}

void Monitor_send_socket_record(int session, const TcpSocketRecord* record) {
  BYTE bytes[kTcpSocketRecordImageSize];
  Monitor_socket_record_image(record, bytes);
  Send_image(kMonitorSocketRecord, session, bytes, sizeof bytes);
}

void Monitor_send_telnet_record(int session) {
  BYTE* bytes = static_cast<BYTE*>(malloc(kTelnetSessionImageSize));
  if (!bytes) return;
  RecordImage image(bytes, kTelnetSessionImageSize);
  if (const TelnetSession* record = Get_telnet_session(session)) {
    const auto& t = kTelnetSessionImage;
    QX_NUMBER(t, terminal_type_index);
    QX_NUMBER(t, connect_state);
    QX_BYTES(t, host_address);
    QX_BYTES(t, status_text);
    QX_BYTES(t, display_name);
    QX_NUMBER(t, host_port);
    QX_NUMBER(t, auto_enter_pending);
    QX_BYTES(t, mac_address);
    QX_NUMBER(t, ip_address);
    QX_BYTES(t, device_name);
    QX_BYTES(t, keyboard_type);
    QX_NUMBER(t, connect_time);
    QX_NUMBER(t, host_profile_index);
    QX_NUMBER(t, server_entry_count);
    QX_NUMBER(t, current_server_entry);
    QX_NUMBER(t, load_balancing);
    BYTE entries[kMaxServerEntries * kFerrogateEntryImageSize] = {};
    for (int n = 0; n < kMaxServerEntries; ++n) {
      Ferrogate_entry_to_image(&record->server_entries[n], entries + n * kFerrogateEntryImageSize);
    }
    image.Put_bytes(Image_field(t, "server_entries"), entries, sizeof entries);
    QX_POINTER(t, handshake_reply);
    QX_BYTES(t, proxy_session_id);
    QX_BYTES(t, client_nonce);
    QX_NUMBER(t, resume_state);
    QX_NUMBER(t, bytes_sent);
    QX_NUMBER(t, bytes_received);
    QX_NUMBER(t, code_page);
    QX_NUMBER(t, conversion_type);
    QX_NUMBER(t, bSshEnable);
    QX_NUMBER(t, bSshHostListOnly);
    QX_NUMBER(t, bSshSavePasswords);
    QX_NUMBER(t, nSshPrivateKeyID);
    QX_NUMBER(t, bSsh2PrivateKey);
    QX_NUMBER(t, bSshTunnel);
    QX_BYTES(t, szSshTunnelAddress);
    QX_NUMBER(t, nSshTunnelPort);
    QX_BYTES(t, szSshLoginName);
    QX_BYTES(t, szSshPassword);
    QX_NUMBER(t, nProxyType);
    QX_BYTES(t, szProxyHost);
    QX_NUMBER(t, nProxyPort);
    QX_BYTES(t, szProxyUsername);
    QX_BYTES(t, szProxyPassword);
    QX_NUMBER(t, nProxyDNS);
    QX_BYTES(t, szProxyTelnetCommand);
    image.Put_bytes(Image_field(t, "auto_signon_user"), record->auto_signon[0], kSignonTextSize);
    image.Put_bytes(Image_field(t, "auto_signon_password"), record->auto_signon[1], kSignonTextSize);
    image.Put_bytes(Image_field(t, "auto_signon_program"), record->auto_signon[2], kSignonTextSize);
    image.Put_bytes(Image_field(t, "auto_signon_menu"), record->auto_signon[3], kSignonTextSize);
    image.Put_bytes(Image_field(t, "auto_signon_library"), record->auto_signon[4], kSignonTextSize);
    QX_NUMBER(t, nHttpAccessType);
    QX_BYTES(t, szHttpProxyServer);
    QX_NUMBER(t, nHttpProxyPort);
    QX_NUMBER(t, bHttpProxyLocalBypass);
    QX_BYTES(t, szHttpProxyUsername);
    QX_BYTES(t, szHttpProxyPassword);
    QX_NUMBER(t, nHttpsAccessType);
    QX_BYTES(t, szHttpsProxyServer);
    QX_NUMBER(t, nHttpsProxyPort);
    QX_NUMBER(t, bHttpsProxyLocalBypass);
    QX_BYTES(t, szHttpsProxyUsername);
    QX_BYTES(t, szHttpsProxyPassword);
    QX_NUMBER(t, bWebAllowLocal);
    QX_BYTES(t, szWebFilters);
  }
  Send_image(kMonitorTelnetRecord, session, bytes, kTelnetSessionImageSize);
  free(bytes);
}

void Monitor_send_vthp_screen(int session) {
  const ScreenVthp* record = Get_vthp_screen(session);
  if (!record) {
    Monitor_send_message(kMonitorVtHpScreen, DWORD(session), nullptr, 0);
    return;
  }
  BYTE* bytes = static_cast<BYTE*>(malloc(kScreenVthpImageSize + kVthpBlockSize + kHpBuffersImageSize));
  if (!bytes) return;
  RecordImage image(bytes, kScreenVthpImageSize);
  const auto& t = kScreenVthpImage;
  QX_NUMBER(t, record_length);
  QX_POINTER(t, cells);
  QX_BYTES(t, own_cells);
  QX_NUMBER(t, cell_plane_length);
  QX_NUMBER(t, shadow);
  QX_NUMBER(t, saved_shadow);
  QX_NUMBER(t, session);
  QX_NUMBER(t, host_keyboard_lock);
  Put_vthp_settings(image.Inner(Image_field(t, "settings")), &record->settings);
  QX_NUMBER(t, cursor_row);
  QX_NUMBER(t, cursor_column);
  QX_BYTES(t, tab_stops);
  QX_POINTER(t, held);
  QX_NUMBER(t, held_length);
  QX_NUMBER(t, held_capacity);
  QX_NUMBER(t, printer_controller);
  QX_NUMBER(t, print_job_opened);
  QX_NUMBER(t, serial_passthrough);
  QX_NUMBER(t, serial_port_opened);
  QX_NUMBER(t, cursor_visible);
  QX_NUMBER(t, caps_lock);
  QX_NUMBER(t, caps_lock_companion);
  QX_ARRAY(t, line_size);
  QX_NUMBER(t, gl);
  QX_NUMBER(t, gr);
  QX_NUMBER(t, locked_gl);
  QX_ARRAY(t, g);
  QX_ARRAY(t, saved_g);
  QX_NUMBER(t, single_shift);
  QX_NUMBER(t, saved_row);
  QX_NUMBER(t, saved_column);
  QX_NUMBER(t, attribute);
  QX_NUMBER(t, saved_attribute);
  QX_NUMBER(t, top_margin);
  QX_NUMBER(t, bottom_margin);
  QX_NUMBER(t, origin_mode);
  QX_NUMBER(t, auto_wrap);
  QX_NUMBER(t, new_line_mode);
  QX_NUMBER(t, udk_locked);
  QX_NUMBER(t, insert_mode);
  QX_NUMBER(t, cursor_key_mode);
  QX_NUMBER(t, keypad_mode);
  QX_NUMBER(t, keyboard_action_mode);
  QX_NUMBER(t, erasure_mode);
  QX_NUMBER(t, block_mode);
  QX_NUMBER(t, gatm);
  QX_NUMBER(t, satm);
  QX_NUMBER(t, matm);
  QX_NUMBER(t, private_mode_13);
  QX_NUMBER(t, private_mode_11);
  QX_NUMBER(t, private_mode_53);
  QX_NUMBER(t, private_mode_14);
  QX_NUMBER(t, ttm);
  QX_NUMBER(t, transfer_requested);
  QX_NUMBER(t, field_separator);
  QX_NUMBER(t, termination_byte);
  QX_NUMBER(t, line_mode_latch);
  QX_NUMBER(t, line_transmit_row);
  QX_BYTES(t, hidden);
  QX_BYTES(t, cell_flags);
  Put_hp_state(image.Inner(Image_field(t, "hp")), &record->hp);
  QX_POINTER(t, hp_buffers);
  QX_NUMBER(t, fields_total);
  QX_NUMBER(t, fields_before_cursor);
  QX_NUMBER(t, field_open);
  QX_NUMBER(t, fields_counted);
  QX_BYTES(t, scan_suffix);
  QX_NUMBER(t, scan_suffix_length);
  QX_NUMBER(t, caps_lock_default);
  QX_NUMBER(t, combining_enabled);
  QX_BYTES(t, combining_cache);
  QX_BYTES(t, colours);
  QX_NUMBER(t, column_count);
  QX_NUMBER(t, column_switching_disabled);
  QX_NUMBER(t, dbcs_row);
  QX_NUMBER(t, dbcs_column);
  QX_NUMBER(t, dbcs_difference);
  QX_BYTES(t, window_title);
  QX_NUMBER(t, row_count);
  QX_NUMBER(t, discard_state);
  QX_NUMBER(t, scanner_control_mode);
  QX_NUMBER(t, double_byte);
  // The block: the screen buffer the cell pointer addresses, the position
  // offsets (none kept as pointers: 0), then the HP buffer when HP mode has
  // allocated it.
  BYTE* block = bytes + kScreenVthpImageSize;
  memset(block, 0, kVthpBlockSize);
  if (record->cells) memcpy(block, record->cells, kVthpCellPlaneLength);
  DWORD blockSize = kVthpBlockSize;
  if (record->hp_buffers) {
    Hp_buffers_image(record->hp_buffers, block + kVthpBlockSize);
    blockSize += kHpBuffersImageSize;
  }
  Send_with_block(kMonitorVtHpScreen, session, bytes, kScreenVthpImageSize, block, blockSize);
  free(bytes);
}

void Monitor_send_screen5250(int session) {
  const Screen5250* record = Get_5250_screen(session);
  if (!record) {
    Monitor_send_message(kMonitorScreen5250, DWORD(session), nullptr, 0);
    return;
  }
  BYTE* bytes = static_cast<BYTE*>(malloc(kScreen5250ImageSize));
  if (!bytes) return;
  RecordImage image(bytes, kScreen5250ImageSize);
  const auto& t = kScreen5250Image;
  QX_NUMBER(t, session);
  QX_NUMBER(t, control_char_2);
  QX_NUMBER(t, write_position);
  QX_NUMBER(t, keyboard_state);
  QX_NUMBER(t, read_type);
  QX_NUMBER(t, soh_byte_2);
  QX_NUMBER(t, resequence_start);
  QX_NUMBER(t, error_row);
  QX_BYTES(t, command_key_switches);
  QX_NUMBER(t, error_row_given);
  QX_NUMBER(t, user_error);
  QX_NUMBER(t, current_field_index);
  QX_NUMBER(t, cursor_row);
  QX_NUMBER(t, cursor_column);
  QX_NUMBER(t, insert_cursor_row);
  QX_NUMBER(t, insert_cursor_column);
  QX_NUMBER(t, saved_cursor_row);
  QX_NUMBER(t, saved_cursor_column);
  QX_NUMBER(t, input_field_count);
  QX_NUMBER(t, id_field_count);
  QX_NUMBER(t, field_count);
  QX_NUMBER(t, offset_in_field);
  QX_NUMBER(t, error_state);
  QX_NUMBER(t, sysreq_state);
  QX_NUMBER(t, message_state);
  QX_NUMBER(t, master_mdt);
  QX_NUMBER(t, alarm_request);
  QX_NUMBER(t, insert_mode);
  QX_NUMBER(t, error_help_requested);
  QX_NUMBER(t, in_input_field);
  QX_NUMBER(t, current_field_changed);
  QX_NUMBER(t, wrapped);
  QX_NUMBER(t, wide);
  QX_BYTES(t, saved_error_line);
  QX_BYTES(t, negative_response);
  QX_POINTER(t, typeahead);
  QX_NUMBER(t, typeahead_count);
  QX_NUMBER(t, typeahead_capacity);
  QX_BYTES(t, plane);
  for (int n = 0; n < kMaxFields5250; ++n) {
    Put_field5250(image.Inner(Image_field(t, "fields"), DWORD(n), kField5250ImageSize), &record->fields[n]);
  }
  Send_image(kMonitorScreen5250, session, bytes, kScreen5250ImageSize);
  free(bytes);
}

void Monitor_send_passthrough5250(int session) {
  const Passthrough5250* record = Get_5250_passthrough(session);
  if (!record) {
    Monitor_send_message(kMonitorPassthrough5250, DWORD(session), nullptr, 0);
    return;
  }
  BYTE bytes[kPassthrough5250ImageSize];
  RecordImage image(bytes, sizeof bytes);
  const auto& t = kPassthrough5250Image;
  QX_NUMBER(t, session);
  QX_NUMBER(t, reply_opcode);
  QX_NUMBER(t, last_opcode);
  QX_NUMBER(t, interface_active);
  QX_NUMBER(t, invite_pending);
  QX_NUMBER(t, type_mismatch);
  QX_BYTES(t, spare_flags);
  QX_NUMBER(t, record_length);
  QX_NUMBER(t, bytes_processed);
  QX_NUMBER(t, header_left);
  QX_POINTER(t, held);
  QX_NUMBER(t, held_length);
  Send_image(kMonitorPassthrough5250, session, bytes, sizeof bytes);
}

void Monitor_send_data_stream5250(int session) {
  const DataStream5250* record = Get_5250_data_stream(session);
  if (!record) {
    Monitor_send_message(kMonitorDataStream5250, DWORD(session), nullptr, 0);
    return;
  }
  BYTE bytes[kDataStream5250ImageSize];
  RecordImage image(bytes, sizeof bytes);
  const auto& t = kDataStream5250Image;
  QX_NUMBER(t, session);
  QX_NUMBER(t, start_flag);
  QX_NUMBER(t, record_size);
  QX_NUMBER(t, discard);
  QX_NUMBER(t, restore_started);
  QX_NUMBER(t, restoring_display);
  QX_NUMBER(t, restoring_fields);
  QX_NUMBER(t, write_pending);
  QX_NUMBER(t, cc2_pending);
  QX_NUMBER(t, error_line_write_active);
  QX_NUMBER(t, error_line_ignored);
  QX_NUMBER(t, error_cursor_given);
  QX_NUMBER(t, too_many_error_bytes);
  QX_NUMBER(t, shift_out);
  QX_POINTER(t, saved_data);
  QX_NUMBER(t, saved_data_length);
  QX_POINTER(t, data);
  QX_NUMBER(t, data_length);
  QX_POINTER(t, joined);
  QX_NUMBER(t, error_line_write_position);
  QX_NUMBER(t, error_bytes);
  QX_BYTES(t, cursor_before_error);
  QX_BYTES(t, error_cursor);
  QX_BYTES(t, e2a);
  QX_BYTES(t, a2e);
  QX_BYTES(t, e2a_flags);
  QX_BYTES(t, a2e_flags);
  QX_NUMBER(t, table_code_page);
  QX_NUMBER(t, tables_built);
  // The block: the two parse offsets into the screen's character plane (the
  // parser keeps no pointer into it: 0), then the held data.
  const DWORD held = record->saved_data && record->saved_data_length > 0 ? DWORD(record->saved_data_length) : 0;
  BYTE* block = static_cast<BYTE*>(calloc(1, 8 + held));
  if (block && held) memcpy(block + 8, record->saved_data, held);
  Send_with_block(kMonitorDataStream5250, session, bytes, sizeof bytes, block, 8 + held);
  free(block);
}

void Monitor_send_session3270(int session) {
  const Session3270* record = Get_3270_session(session);
  if (!record) {
    Monitor_send_message(kMonitorSession3270, DWORD(session), nullptr, 0);
    return;
  }
  BYTE* bytes = static_cast<BYTE*>(malloc(kSession3270ImageSize));
  if (!bytes) return;
  RecordImage image(bytes, kSession3270ImageSize);
  const auto& t = kSession3270Image;
  QX_POINTER(t, held_data);
  QX_BYTES(t, chars);
  QX_BYTES(t, attrs);
  QX_BYTES(t, triggers);
  QX_NUMBER(t, record_size);
  QX_NUMBER(t, write_address);
  QX_NUMBER(t, cursor_address);
  QX_NUMBER(t, home_address);
  QX_NUMBER(t, held_count);
  QX_NUMBER(t, last_key);
  QX_NUMBER(t, model);
  QX_NUMBER(t, wcc);
  QX_NUMBER(t, parse_state);
  QX_NUMBER(t, reply_mode);
  QX_NUMBER(t, inbound_header_expected);
  QX_NUMBER(t, outbound_header_due);
  QX_NUMBER(t, alternate_size);
  QX_NUMBER(t, state_flags);
  QX_BYTES(t, e2a);
  QX_BYTES(t, a2e);
  QX_BYTES(t, e2a_flags);
  QX_BYTES(t, a2e_flags);
  QX_NUMBER(t, tables_server_page);
  // The block: the held-data length, then the held data (no filler).
  const DWORD held = record->held_data ? record->held_count : 0;
  BYTE* block = static_cast<BYTE*>(malloc(4 + held));
  if (block) {
    Monitor_put_u32(block, held);
    if (held) memcpy(block + 4, record->held_data, held);
  }
  Send_with_block(kMonitorSession3270, session, bytes, kSession3270ImageSize, block, 4 + held);
  free(block);
  free(bytes);
}

void Monitor_send_terminal_config(int session) {
  BYTE* bytes = static_cast<BYTE*>(malloc(kTerminalConfigImageSize));
  if (!bytes) return;
  Terminal_config_image(g_pSettings, bytes);
  Send_image(kMonitorTerminalConfig, session, bytes, kTerminalConfigImageSize);
  free(bytes);
}

void Monitor_send_host_profiles() {
  if (!g_pHostProfiles) Load_host_profiles();
  int count = 0;
  while (Get_host_profile(count)) ++count;
  if (!count) {
    Monitor_send_message(kMonitorHostProfiles, 0, nullptr, 0);
    return;
  }
  BYTE* entries = static_cast<BYTE*>(calloc(size_t(count), kHostProfileEntrySize));
  if (!entries) return;
  for (int i = 0; i < count; ++i) {
    BYTE* entry = entries + size_t(i) * kHostProfileEntrySize;
    Monitor_put_u32(entry, kHostProfileImageSize);
    entry[4] = 14;
    Host_profile_to_image(Get_host_profile(i), entry + 5);
  }
  BYTE head[8];
  Monitor_put_u32(head, DWORD(count));
  Monitor_put_u32(head + 4, kHostProfileEntrySize);
  Monitor_send_message_parts(kMonitorHostProfiles, 0, head, sizeof head, entries, DWORD(count) * kHostProfileEntrySize);
  free(entries);
}

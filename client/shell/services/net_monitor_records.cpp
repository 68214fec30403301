// The emulations' records as the session monitor sends them (messages 45
// to 49): each record's image written with its owner's table, and what its
// pointers address. Apart from the installer: the VT/HP screen's names
// clash with the display's.
#include "client/shell/services/net_monitor_records.h"

#include "client/emulation/ds5250.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_screen.h"
#include "client/net/monitor_record_fields.h"

namespace {

// The nested records, each with its owner's table, into `image`, the
// part of the outer image that holds them.
void Put_vthp_settings(RecordImage image, const VthpSettings* record) {
  // The macros are handed just the table and a field name, so a function that uses them must keep
  // the names `image` and `record`. `image` is passed by value but stands over the outer image's
  // bytes, so what is written here lands in the screen's own block.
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

// The HP state lies inside the VT/HP screen's record, and Vthp_screen_view passes its address, so
// `record` is not null here and needs no test.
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

// Serves both key sets of the HP buffers. The lengths travel as fields of their own beside the
// label and the string.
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
  // `bytes` must have room for kHpBuffersImageSize bytes; Vthp_screen_view resizes its buffer to
  // that just before the call.
  RecordImage image(bytes, kHpBuffersImageSize);
  const auto& t = kHpBuffersImage;
  image.Put(Image_field(t, "size"), kHpBuffersImageSize);  // the size of the block as the console gets it
  // The current and the saved key of one index go to the same slot number of their two arrays. The
  // element size handed to Inner has to be that of the table Put_hp_user_key writes with, or the
  // slots would overlap or drift apart.
  for (int n = 0; n < kHpUserKeyCount; ++n) {
    Put_hp_user_key(image.Inner(Image_field(t, "keys"), DWORD(n), kHpUserKeyImageSize), &record->keys[n]);
    Put_hp_user_key(image.Inner(Image_field(t, "saved_keys"), DWORD(n), kHpUserKeyImageSize), &record->saved_keys[n]);
  }
  QX_BYTES(t, info);
  QX_ARRAY(t, requests);
}

// Writes one slot of the 5250 field table; Screen5250_view calls it once per slot with the part of
// its image that belongs to the slot.
void Put_field5250(RecordImage image, const Field5250* record) {
  const auto& t = kField5250Image;
  QX_NUMBER(t, row);
  QX_NUMBER(t, column);
  QX_NUMBER(t, length);
  QX_NUMBER(t, ffw);
  QX_NUMBER(t, resequence);
  QX_NUMBER(t, id_flags);
}

// The records' images, each with its owner's table, and what their
// pointers address.
bool Vthp_screen_view(int session, MonitorRecordView* out) {
  // Held as non-const, unlike the records of the other views, because the settling of the rows
  // below works on the live record itself.
  ScreenVthp* record = Get_vthp_screen(session);
  // Nothing in `out` has been touched at this point, so false alone tells the caller that there is
  // no record.
  if (!record) return false;
  // The image holds the planes in screen order, as the console reads them.
  Vthp_settle_rows(record);
  // The image gets its full size before data() is taken. A resize after that could move the bytes
  // and leave `image` writing to the old place.
  out->image.resize(kScreenVthpImageSize);
  RecordImage image(out->image.data(), kScreenVthpImageSize);
  const auto& t = kScreenVthpImage;
  QX_NUMBER(t, record_length);
  // This field stands for the pointer alone. The cells it addresses travel apart from the image,
  // through out->data at the end.
  QX_POINTER(t, cells);
  QX_BYTES(t, own_cells);
  QX_NUMBER(t, cell_plane_length);
  QX_NUMBER(t, shadow);
  QX_NUMBER(t, saved_shadow);
  QX_NUMBER(t, session);
  QX_NUMBER(t, host_keyboard_lock);
  // The settings are part of the screen's record, not a block behind a pointer, so they are
  // written into their place in this same image, with their own table.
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
  // As with `cells`, the image has the pointer's field and the block behind it is handed over
  // separately, here as out->buffers.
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
  // out->data points straight at the live plane and no copy is made, so the view holds good only
  // as long as the screen keeps these cells. Without cells, data and dataSize stay as the caller
  // passed them, so the view should come in empty.
  if (record->cells) {
    out->data = reinterpret_cast<const BYTE*>(record->cells);
    out->dataSize = kVthpCellPlaneLength;
  }
  // The HP buffers are rebuilt rather than pointed at: the console's layout is written by its own
  // table, so the bytes need a place of their own in the view. A screen without HP buffers leaves
  // out->buffers as it was.
  if (record->hp_buffers) {
    out->buffers.resize(kHpBuffersImageSize);
    Hp_buffers_image(record->hp_buffers, out->buffers.data());
  }
  return true;
}

// Attaches nothing beside the image: the plane and the field table are written inside it. Of the
// typeahead the pointer, count and capacity go in, but not the buffer the pointer addresses.
bool Screen5250_view(int session, MonitorRecordView* out) {
  const Screen5250* record = Get_5250_screen(session);
  if (!record) return false;
  out->image.resize(kScreen5250ImageSize);
  RecordImage image(out->image.data(), kScreen5250ImageSize);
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
  // All kMaxFields5250 slots are written, not just the first field_count. The image therefore has
  // one fixed size, and a reader must use field_count to tell the slots in use from those that
  // hold whatever the record has left there.
  for (int n = 0; n < kMaxFields5250; ++n) {
    Put_field5250(image.Inner(Image_field(t, "fields"), DWORD(n), kField5250ImageSize), &record->fields[n]);
  }
  return true;
}

// The held bytes are described by `held` and `held_length` but not attached: out->data is not set
// for this record.
bool Passthrough5250_view(int session, MonitorRecordView* out) {
  const Passthrough5250* record = Get_5250_passthrough(session);
  if (!record) return false;
  out->image.resize(kPassthrough5250ImageSize);
  RecordImage image(out->image.data(), kPassthrough5250ImageSize);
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
  return true;
}

// Three pointers go into the image, but the block behind `saved_data` is the one attached to the
// view; `data` and `joined` are given as fields only.
bool Data_stream5250_view(int session, MonitorRecordView* out) {
  const DataStream5250* record = Get_5250_data_stream(session);
  if (!record) return false;
  out->image.resize(kDataStream5250ImageSize);
  RecordImage image(out->image.data(), kDataStream5250ImageSize);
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
  // The length is tested as well as the pointer because it is cast to DWORD: a length of -1 would
  // become 4294967295 bytes. With a length of 0 nothing is attached, even if the pointer is set.
  if (record->saved_data && record->saved_data_length > 0) {
    out->data = record->saved_data;
    out->dataSize = DWORD(record->saved_data_length);
  }
  return true;
}

// The characters, attributes and triggers are written inside the image, so the held data is the
// one block that has to be attached apart from it.
bool Session3270_view(int session, MonitorRecordView* out) {
  const Session3270* record = Get_3270_session(session);
  if (!record) return false;
  out->image.resize(kSession3270ImageSize);
  RecordImage image(out->image.data(), kSession3270ImageSize);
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
  // Points at the session's own buffer, as the VT/HP cells do, so it must be used before the
  // session lets the held data go. The count is not tested: a buffer with held_count 0 gives a set
  // pointer with a dataSize of 0.
  if (record->held_data) {
    out->data = record->held_data;
    out->dataSize = record->held_count;
  }
  return true;
}

}  // namespace

// The builders share one contract: false with `out` untouched when their layer has no record for
// the session, true once the image is filled. The session's emulation type is not looked at;
// whether the record exists decides.
bool Monitor_record_view(int session, MonitorRecord kind, MonitorRecordView* out) {
  switch (kind) {
    case MonitorRecord::VthpScreen: return Vthp_screen_view(session, out);
    case MonitorRecord::Screen5250: return Screen5250_view(session, out);
    case MonitorRecord::Passthrough5250: return Passthrough5250_view(session, out);
    case MonitorRecord::DataStream5250: return Data_stream5250_view(session, out);
    case MonitorRecord::Session3270: return Session3270_view(session, out);
  }
  // A value outside the five kinds ends here and reads the same as a missing record. With no
  // default in the switch, a compiler that warns about unhandled enumerators can point out a kind
  // added without its case.
  return false;
}


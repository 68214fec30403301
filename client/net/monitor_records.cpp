// The records that the session-monitor console asks for, as little-endian
// images written field by field from their owners' tables, with the blocks
// that carry what the records' pointers address.
#include "client/net/monitor_records.h"

#include <cstdlib>
#include <cstring>

#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/config/terminal_config_image.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_record_fields.h"
#include "client/net/monitor_server_state.h"
#include "client/net/net_services.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"

namespace {

// Answers the console's requests for records, one send function to a request. The session, socket
// and telnet records are built here: a RecordImage is laid over a byte buffer and the fields are
// put in through the owner's table, then the buffer goes out as one message. The records of the
// emulations come ready-made through Emulation_record, which asks the layer above for a view.
// Three of them are followed by a block of the data their pointers stand for, put together here
// and joined on by Send_with_block. The terminal configuration and the host profiles belong to the
// whole device, not to a session.
constexpr DWORD kVthpBlockSize = 7406;
// Distance from one profile to the next in message 55. The image starts at offset 5 of its entry,
// so it has 4551 bytes of room; a larger image needs a larger entry, or it runs into the next one.
constexpr DWORD kHostProfileEntrySize = 4556;

void Send_image(DWORD message, int session, BYTE* image, DWORD size) {
  Monitor_send_message(message, DWORD(session), image, size);
}

// A record and the block of its pointed-to data, or the record alone when
// the block is missing.
void Send_with_block(DWORD message, int session, const BYTE* image, DWORD size, const BYTE* block, DWORD blockSize) {
  // The second test matters as much as the first: callers pass the size they wanted even when
  // their allocation failed, so a null block with a size of 108 must still lead to the plain
  // message.
  if (block && blockSize) {
    Monitor_send_message_parts(message, DWORD(session), image, size, block, blockSize);
  } else {
    Monitor_send_message(message, DWORD(session), image, size);
  }
}

// The emulation's record `kind` of the session, as held above this layer;
// false, with the empty message sent, when the session has none.
bool Emulation_record(int session, MonitorRecord kind, DWORD message, MonitorRecordView* view) {
  // The view is filled only on this path. On false the console already has its answer, a message
  // without payload, so the caller must return and send nothing more.
  if (Net_services().monitor.record(session, kind, view)) return true;
  Monitor_send_message(message, DWORD(session), nullptr, 0);
  return false;
}

}  // namespace

// The fields are found in the table by their names, so the order of the lines below does not
// decide the layout. The macros use the locals `record` and `image` by name; renaming either
// breaks them. For a session without a record no field is put, but the message still goes out in
// its full size.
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
    // These two fields carry the pointers only. No block follows this message, so the cells
    // themselves are not in it.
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

// Fills a buffer of the caller, which must hold kTcpSocketRecordImageSize bytes; the size is not
// passed and cannot be checked here. A null record is allowed and leaves the image without any
// field put.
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
  // The address is built by hand because its parts differ in byte order: the family is written as
  // a number, port and IP address are copied as they lie in memory. Port 23 therefore gives the
  // bytes 0 and 23 at offsets 2 and 3. The last 8 of the 16 bytes stay zero.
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

// Takes the record from the caller instead of looking it up, so it can also serve where the record
// is already at hand. Null is passed on and gives an image without fields.
void Monitor_send_socket_record(int session, const TcpSocketRecord* record) {
  BYTE bytes[kTcpSocketRecordImageSize];
  Monitor_socket_record_image(record, bytes);
  Send_image(kMonitorSocketRecord, session, bytes, sizeof bytes);
}

void Monitor_send_telnet_record(int session) {
  // This image is built on the heap, unlike the two smaller ones above. If the memory cannot be
  // had, no message goes out at all, not even an empty one.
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
    // Every slot is converted, whatever server_entry_count says, so the field keeps one fixed
    // size. Slot n starts at n times the entry's image size, and the console has to use the count
    // to tell which slots are in use.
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
    // In the record the five sign-on texts are one array, in the table five separate fields. The
    // macros need the same name on both sides, so the index is tied to the field here by hand.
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

// The block has a fixed first part of 7406 bytes, and the HP buffer, when there is one, starts
// right behind it at offset 7406 however short the screen data is.
void Monitor_send_vthp_screen(int session) {
  MonitorRecordView view;
  if (!Emulation_record(session, MonitorRecord::VthpScreen, kMonitorVtHpScreen, &view)) return;
  // The block: the screen buffer the cell pointer addresses, the position
  // offsets (none kept as pointers: 0), then the HP buffer when HP mode has
  // allocated it.
  BYTE* block = static_cast<BYTE*>(malloc(kVthpBlockSize + view.buffers.size()));
  if (!block) return;
  memset(block, 0, kVthpBlockSize);
  // Data shorter than the fixed part leaves zeros behind it, longer data is cut: 4000 bytes leave
  // 3406 zeros, and of 8000 bytes 7406 are copied. Without the cut the copy would run into the HP
  // buffer's place or past the end.
  if (view.data) memcpy(block, view.data, view.dataSize < kVthpBlockSize ? view.dataSize : kVthpBlockSize);
  DWORD blockSize = kVthpBlockSize;
  if (!view.buffers.empty()) {
    memcpy(block + kVthpBlockSize, view.buffers.data(), view.buffers.size());
    blockSize += DWORD(view.buffers.size());
  }
  Send_with_block(kMonitorVtHpScreen, session, view.image.data(), DWORD(view.image.size()), block, blockSize);
  free(block);
}

void Monitor_send_screen5250(int session) {
  MonitorRecordView view;
  if (Emulation_record(session, MonitorRecord::Screen5250, kMonitorScreen5250, &view)) Send_image(kMonitorScreen5250, session, view.image.data(), DWORD(view.image.size()));
}

void Monitor_send_passthrough5250(int session) {
  MonitorRecordView view;
  if (Emulation_record(session, MonitorRecord::Passthrough5250, kMonitorPassthrough5250, &view)) Send_image(kMonitorPassthrough5250, session, view.image.data(), DWORD(view.image.size()));
}

void Monitor_send_data_stream5250(int session) {
  MonitorRecordView view;
  if (!Emulation_record(session, MonitorRecord::DataStream5250, kMonitorDataStream5250, &view)) return;
  // The block: the two parse offsets into the screen's character plane (the
  // parser keeps no pointer into it: 0), then the held data.
  const DWORD held = view.data ? view.dataSize : 0;
  // calloc supplies the two zero offsets in the first 8 bytes; 100 held bytes make a block of 108.
  // If it fails, the record goes out alone through Send_with_block, and free accepts the null
  // pointer.
  BYTE* block = static_cast<BYTE*>(calloc(1, 8 + held));
  if (block && held) memcpy(block + 8, view.data, held);
  Send_with_block(kMonitorDataStream5250, session, view.image.data(), DWORD(view.image.size()), block, 8 + held);
  free(block);
}

void Monitor_send_session3270(int session) {
  MonitorRecordView view;
  if (!Emulation_record(session, MonitorRecord::Session3270, kMonitorSession3270, &view)) return;
  // The block: the held-data length, then the held data (no filler).
  const DWORD held = view.data ? view.dataSize : 0;
  // The length comes first so that the console can tell an empty hold from a missing block: with
  // nothing held the block is 4 zero bytes, and only a failed allocation sends the record without
  // it.
  BYTE* block = static_cast<BYTE*>(malloc(4 + held));
  if (block) {
    Monitor_put_u32(block, held);
    if (held) memcpy(block + 4, view.data, held);
  }
  Send_with_block(kMonitorSession3270, session, view.image.data(), DWORD(view.image.size()), block, 4 + held);
  free(block);
}

// The configuration is one for the whole device. The session number only labels the answer and
// does not choose what is sent.
void Monitor_send_terminal_config(int session) {
  BYTE* bytes = static_cast<BYTE*>(malloc(kTerminalConfigImageSize));
  if (!bytes) return;
  Terminal_config_image(g_pSettings, bytes);
  Send_image(kMonitorTerminalConfig, session, bytes, kTerminalConfigImageSize);
  free(bytes);
}

void Monitor_send_host_profiles() {
  // The list is loaded on the first request if nothing has loaded it yet. The count then runs up
  // to the first index without a profile, so the indexes must have no gaps.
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
    // An entry holds the image's size, one byte of 14 and then the image. Entry 2 starts at 2 *
    // 4556 = 9112 and its image at 9117. What the image does not cover stays zero from calloc.
    Monitor_put_u32(entry, kHostProfileImageSize);
    entry[4] = 14;
    Host_profile_to_image(Get_host_profile(i), entry + 5);
  }
  // The head gives the count and the entry size, so the console can step through the list. Three
  // profiles make 8 + 3 * 4556 = 13676 bytes of payload.
  BYTE head[8];
  Monitor_put_u32(head, DWORD(count));
  Monitor_put_u32(head + 4, kHostProfileEntrySize);
  Monitor_send_message_parts(kMonitorHostProfiles, 0, head, sizeof head, entries, DWORD(count) * kHostProfileEntrySize);
  free(entries);
}

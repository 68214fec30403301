// libssh's calls, bound by name at the first connection: a client that
// opens no SSH session does not load libssh nor what it brings (Kerberos
// and its libraries). Private to SshExt.
#pragma once

#include <libssh/libssh.h>

#include <string>

#include "platform/loader/lazy_library.h"

// Every libssh call SshExt makes once connected.
#define QX_LIBSSH_CALLS(X) \
  X(ssh_channel_close) \
  X(ssh_channel_free) \
  X(ssh_channel_is_eof) \
  X(ssh_channel_is_open) \
  X(ssh_channel_new) \
  X(ssh_channel_open_forward) \
  X(ssh_channel_open_session) \
  X(ssh_channel_read_nonblocking) \
  X(ssh_channel_request_pty_size) \
  X(ssh_channel_request_shell) \
  X(ssh_channel_send_eof) \
  X(ssh_channel_write) \
  X(ssh_clean_pubkey_hash) \
  X(ssh_connect) \
  X(ssh_disconnect) \
  X(ssh_event_add_session) \
  X(ssh_event_dopoll) \
  X(ssh_event_free) \
  X(ssh_event_new) \
  X(ssh_event_remove_session) \
  X(ssh_finalize) \
  X(ssh_free) \
  X(ssh_get_error) \
  X(ssh_get_fd) \
  X(ssh_get_fingerprint_hash) \
  X(ssh_get_publickey_hash) \
  X(ssh_get_server_publickey) \
  X(ssh_init) \
  X(ssh_is_connected) \
  X(ssh_key_cmp) \
  X(ssh_key_free) \
  X(ssh_key_type) \
  X(ssh_key_type_from_name) \
  X(ssh_key_type_to_char) \
  X(ssh_new) \
  X(ssh_options_set) \
  X(ssh_pki_export_pubkey_base64) \
  X(ssh_pki_import_privkey_base64) \
  X(ssh_pki_import_pubkey_base64) \
  X(ssh_string_free_char) \
  X(ssh_userauth_kbdint) \
  X(ssh_userauth_kbdint_getnprompts) \
  X(ssh_userauth_kbdint_getprompt) \
  X(ssh_userauth_kbdint_setanswer) \
  X(ssh_userauth_list) \
  X(ssh_userauth_none) \
  X(ssh_userauth_password) \
  X(ssh_userauth_publickey)

struct LibsshCalls {
  QX_LIBSSH_CALLS(QX_LAZY_CALL)
};

// Loads libssh and binds its calls (once) and sets it up (ssh_init, again
// after End_libssh); false with the loader's reason when it cannot be
// loaded, then and at every later call. Any thread.
bool Load_libssh(std::string& reason);
// The bound calls, after Load_libssh succeeded.
const LibsshCalls& Libssh();
// Ends what Load_libssh set up (ssh_finalize); nothing when it was not.
void End_libssh();
// Test control, before the first load: the library loaded instead of
// libssh's.
void Set_libssh_library_for_test(const std::string& name);

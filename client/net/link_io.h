// Link input and output: every byte the client exchanges with a host or
// with the session-monitor console passes through Session_socket_read and
// Session_socket_write, whether the connection is a plain socket, an SSL
// connection or an SSH tunnel of the extension libraries. They apply a host
// session's proxy stream cipher and write the network log. Also here: SSL
// connections opened over a socket and tested, and the closing of a socket
// with a logged reason.
#pragma once

#include "platform/windows.h"

// The extension connections of one socket; either may be none. Owned by
// the socket's owner.
struct TunnelLink {
  void* ssl_connection;
  void* ssh_connection;
};

// Reasons of Close_session_socket.
enum CloseReason : int {
  CLOSE_ERROR = 0,  // with the Winsock error
  CLOSE_BY_NTE = 1,
  CLOSE_ORDERLY = 2,
  CLOSE_FOUND_CLOSED = 3,
  CLOSE_READ_ERROR = 4,
  CLOSE_MEMORY = 5,
  CLOSE_REFUSED = 6,
  CLOSE_NO_TRAFFIC = 7,
  CLOSE_INITIALISATION = 8,
  CLOSE_SOCKET_ERROR = 9,
  CLOSE_CLIENT_EXITING = 10,
  CLOSE_HANDSHAKE = 11,
  CLOSE_SSL = 12,
  CLOSE_SSH = 13,
};

// Bytes read (above 0); 0 when the connection is closed; -1 on error or
// when nothing could be read. `error` (may be null) receives the Winsock
// error: WSAEWOULDBLOCK after a tunnel transfer, WSAENOTCONN for a closed
// tunnel. `session` -1 for a connection that is not a host session; the
// network log gets the transfer when `log` is set.
int Session_socket_read(TunnelLink* link, SOCKET s, BYTE* buffer, DWORD length, int* error,
                        int session, int log);

// Bytes written; -1 on error (nothing taken); 0 when memory for the
// cipher copy runs out. Through a host session's send cipher the bytes are
// taken whole or not at all: enciphered bytes the socket could not take
// wait in the session's socket record and go out before anything else, so
// the cipher never runs ahead of the wire.
int Session_socket_write(TunnelLink* link, SOCKET s, const BYTE* data, DWORD length, int* error,
                         int session, int log);

// The same for bytes that must reach the wire whole (a proxy frame): with
// a host session the bytes the socket could not take are held in its socket
// record and the whole length is answered; -1 when nothing could be taken.
int Session_socket_write_whole(TunnelLink* link, SOCKET s, const BYTE* data, DWORD length,
                               int* error, int session, int log);

// Writes the enciphered or framed bytes held for a session: 1 when none are
// left, 0 while some wait, -1 on a socket error (in `error`).
int Session_flush_held_bytes(int session, int* error);

// The link holding a new SSL connection over the socket (the given link, or
// a new one), or none: then a new link is freed again.
TunnelLink* Session_link_open_ssl(TunnelLink* link, SOCKET s, int verify, int accept,
                                  const char* sessionText, int session);

// 2 established; 0 handshake in progress; 1 certificate not verified, or no
// SSL connection to test; -1 failed.
int Session_link_test(TunnelLink* link);

// Closes the link's connections, frees the link, logs the close with its
// reason, shuts the socket for sending and drains what the peer still sends
// (up to 5000 ms), then closes the socket. The drain runs on a thread of its
// own: the call returns at once.
void Close_session_socket(TunnelLink* link, SOCKET s, int session, int reason, int wsaError);
// Tells an SSH tunnel the local port of the session's own connection `s`
// to it, the one connection the tunnel then serves.
void Name_tunnel_client(TunnelLink* link, SOCKET s);
// Returns once every socket closed so far has drained and is closed. With
// a bound (the socket layer's end), the drains still running after
// `milliseconds` are cut: each takes what its host has already sent and
// closes at once. The count of drains cut.
int Wait_for_socket_drains(DWORD milliseconds = INFINITE);

// Whether the network log shows a session's bytes as EBCDIC text: an IBM
// session outside the proxy handshake, unless the bytes are a telnet
// command (up to 32 bytes when reading, any length when writing).
bool Dump_as_ebcdic(int session, const BYTE* data, DWORD count, bool reading);

// The reason's text ("Socket Error" for unknown codes).
const char* Close_reason_text(int reason);

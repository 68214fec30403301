// The terminal proxy's text handshake: the client's text that names the
// real host (with the optional reconnect data, encryption offer, resume
// request and SSH values), the proxy's reply with its checks, and the
// per-direction keys of an enciphered link.
//
// Handshake text (ASCII): "*HSP", the length of the text less 10 as six
// digits, the MD5 digest of (first proof constant, the text from byte 42 on,
// second proof constant) as 32 lower-case digits, then
// "hspver;2;protocol;1;host;" host ":" port ";disconnecthost;" mode and the
// optional ";name;value" fields. The reply has the same frame with an
// upper-case digest and "name;value" pairs.
#pragma once

#include "platform/windows.h"

struct FerrogateServerEntry;
struct TelnetSession;

constexpr int kFerrogateNonceSize = 8;

// A new handshake text for the session's current proxy entry (free()), or
// null: out of memory, no random bytes, or SSH credentials that would
// travel in the clear (Ferrogate_credentials_exposed).
char* Ferrogate_build_handshake(int session);

// 1: the reply is accepted, or incomplete with `outstanding` set to the
// bytes still to come (a first part shorter than 10 bytes is held too);
// 0: refused, with `errorText` (`errorSize` bytes) holding a format for
// the display name when the proxy gave a known error status, else empty.
int Ferrogate_parse_handshake_reply(int session, const BYTE* bytes, int count, int* outstanding,
                                    char* errorText, int errorSize);

// The two cipher states of the session's socket record from the entry key
// and both nonces (send: client nonce, key, server nonce; receive: server
// nonce, key, client nonce); without key or nonces the link stays plain.
void Ferrogate_make_session_keys(int session, const BYTE* key, int keyLength, const BYTE* clientNonce,
                                 const BYTE* serverNonce, int nonceLength);

// Writes the data followed by `padding` zero bytes, enciphered with the key
// made from the label, the key and the nonce, as lower-case hex into `out`
// (2 x (length + padding) + 1 bytes).
void Ferrogate_encipher_hex(char* out, const BYTE* data, int length, int padding, const char* label,
                            const BYTE* key, int keyLength, const BYTE* nonce, int nonceLength);
// Enciphers (or, the same, deciphers) the hex text of a proxy session id in
// place with the label "sessionid"; a digit that is not hexadecimal counts
// as 0.
void Ferrogate_encipher_session_id(char* hexText, const BYTE* key, int keyLength, const BYTE* nonce,
                                   int nonceLength);

// Fills the buffer from the kernel's random source; 0 when it failed (the
// buffer is then zeroed).
int Random_bytes(BYTE* buffer, int count);

// 1 when the session would send an SSH user name, password or key to its
// proxy entry unprotected: neither encryption type 1 nor SSL that checks
// the certificate (SSL mode 2) protects them.
int Ferrogate_credentials_exposed(const TelnetSession* telnet, const FerrogateServerEntry* entry);
// The status text of a known proxy error status (a format for the display
// name), or null.
const char* Ferrogate_error_text(int errorStatus);

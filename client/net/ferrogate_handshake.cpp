/*
 * Builds the text that opens a session with the proxy and works through the proxy's reply.
 * Ferrogate_build_handshake returns the finished text and, with encryption on, keeps a fresh
 * client nonce in the session; Ferrogate_parse_handshake_reply then gathers the reply part by part
 * in handshake_reply. Building has to come first, since the reply's nonce is compared with that
 * client nonce and the session keys are made from both. A reply must pass its checks before the
 * cipher states, the stored session id and the protocol number are set.
 */
#include "client/net/ferrogate_handshake.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/net/ferrogate_proof.h"
#include "client/net/ferrogate_resume.h"
#include "client/net/hashes.h"
#include "client/net/session_resume.h"
#include "client/net/stream_cipher.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "shared/log/logging.h"

namespace {

constexpr int kHeaderSize = 10;    // "*HSP" and six length digits
constexpr int kDigestEnd = 42;     // the digest fills bytes 10-41
constexpr int kDigestDigits = 32;
constexpr int kMaxReplyLength = 999999;  // six digits
constexpr int kCheckSize = 16;     // bytes of an encryption check
constexpr int kSessionIdLength = 32;
constexpr int kUserNameBlock = 16;
constexpr int kPasswordBlock = 32;
constexpr int kPaddingStep = 8;
constexpr int kKeyRoom = 100;
constexpr BYTE kEncryptionRc4 = 1;
constexpr BYTE kSslChecked = 2;  // SSL that checks the proxy's certificate
// The first two length digits are part of the fixed start, so a reply can announce at most 9999
// bytes after its header, which also bounds the memory that Hold_part asks for.
constexpr char kReplyStart[] = "*HSP00";
constexpr char kHex[] = "0123456789abcdef";

// The text keeps its "%s" when it is handed out; the caller that shows it has to fill that place.
struct ErrorText {
  int status;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {10, "%s Ferrogate Error: Host service not configured"},
    {11, "%s Ferrogate Error: Host service not valid for this proxy service"},
    {12, "%s Ferrogate Error: Host service rejected the connection"},
    {13, "%s Ferrogate Error: Host service did not respond"},
    {14, "%s Error: Ferrogate is out of resources"},
    {15, "%s Error: A newer version of Ferrogate is required"},
    {16, "%s Error: A newer version of Ferrogate is required"},
    {17, "%s Ferrogate Error: Encryption password is incorrect"},
    {18, "%s Ferrogate Error: Proxy service does not support encryption"},
    {19, "%s Ferrogate Error: Proxy service requires encryption"},
    {20, "%s Ferrogate Error: Encryption error"},
    {21, "%s Ferrogate Error: SSH requires encryption or SSL"},
};

template <class... Args>
void Log(DWORD level, const char* format, Args... args) {
  if (Log_enabled(level)) Log_line(level, LOGMOD_TELNET, format, args...);
}

void Append_hex(std::string& text, const BYTE* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 15];
  }
}

// 0-15, or -1 for a character that is not a hexadecimal digit.
int Hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `count` bytes from 2 x count hexadecimal digits; false on any other
// character.
bool Parse_hex(const char* text, BYTE* out, int count) {
  // The text must hold 2 x count characters, so callers compare the size first. On failure `out`
  // may already be partly written.
  for (int i = 0; i < count; ++i) {
    int high = Hex_value(text[2 * i]), low = Hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = BYTE(high << 4 | low);
  }
  return true;
}

// The first 16 bytes of SHA-1 over the proof constants around the nonce and
// the key: the encryption check of either side.
void Encryption_check(const BYTE* nonce, const BYTE* key, BYTE out[kCheckSize]) {
  Sha1Context context;
  Sha1_init(&context);
  Sha1_update(&context, kFerrogateProofFirst, kFerrogateProofSize);
  Sha1_update(&context, nonce, kFerrogateNonceSize);
  Sha1_update(&context, key, kFerrogateKeySize);
  Sha1_update(&context, kFerrogateProofSecond, kFerrogateProofSize);
  BYTE digest[kSha1DigestSize];
  Sha1_final(digest, &context);
  memcpy(out, digest, kCheckSize);
}

// MD5 of the proof constants around the text from byte 42 on.
void Handshake_digest(const char* text, size_t length, BYTE digest[kMd5DigestSize]) {
  Md5Context context;
  Md5_init(&context);
  Md5_update(&context, kFerrogateProofFirst, kFerrogateProofSize);
  // Bytes before 42 stay outside the digest because they hold the length and the digest itself.
  // The length must be at least 42, or the subtraction wraps around.
  Md5_update(&context, reinterpret_cast<const BYTE*>(text + kDigestEnd), DWORD(length - kDigestEnd));
  Md5_update(&context, kFerrogateProofSecond, kFerrogateProofSize);
  Md5_final(digest, &context);
}

// An RC4 state keyed with the first 8 bytes of SHA-1 over the three parts,
// 256 bytes of key stream dropped.
void Key_state(Rc4State* state, const BYTE* a, int aLength, const BYTE* b, int bLength, const BYTE* c,
               int cLength) {
  Sha1Context context;
  Sha1_init(&context);
  // The parts run together in this order, so exchanging the first and last gives another key.
  // Ferrogate_make_session_keys uses that to get a different stream for each direction.
  Sha1_update(&context, a, DWORD(aLength));
  Sha1_update(&context, b, DWORD(bLength));
  Sha1_update(&context, c, DWORD(cLength));
  BYTE digest[kSha1DigestSize];
  Sha1_final(digest, &context);
  Rc4_set_key(state, digest, 8);
  Rc4_skip(state, kRc4DroppedBytes);
}

// Zero bytes that fill a text of `length` bytes to `block`, or beyond it to
// a multiple of 8.
int Padding_for(int length, int block) {
  // With a block of 16, 5 bytes get 11 more and 16 get none.
  if (length <= block) return block - length;
  // Beyond the block, 19 bytes get 8 - 3 = 5 and become 24; the outer remainder turns the 8 for a
  // length of 24 into 0.
  return (kPaddingStep - length % kPaddingStep) % kPaddingStep;
}

// The places of values that the log must not show: [start, end) in the
// handshake text.
using Hidden = std::vector<std::pair<size_t, size_t>>;

// ";name;" and the value as hex, enciphered with the label when the link
// is to be enciphered. With `hidden`, the value's place is kept there.
void Append_secret(std::string& text, const char* name, const BYTE* data, int length, int padding,
                   const TelnetSession* telnet, const FerrogateServerEntry* entry, bool encrypt,
                   Hidden* hidden = nullptr) {
  text += ';';
  text += name;
  text += ';';
  const size_t start = text.size();
  // Plain values go out at their own length; the padding counts only for enciphered ones.
  if (!encrypt) {
    Append_hex(text, data, size_t(length));
  } else {
    // A name of 5 bytes with 11 of padding gives 32 digits. The field name serves as the cipher
    // label, so fields under the same key and nonce still get different key streams.
    std::string hex(size_t(2 * (length + padding)), '\0');
    Ferrogate_encipher_hex(hex.data(), data, length, padding, name, entry->Ferrogate_nEncryptionKey,
                           kFerrogateKeySize, telnet->client_nonce, kFerrogateNonceSize);
    text += hex;
  }
  if (hidden) hidden->emplace_back(start, text.size());
}

// The handshake text as the log shows it: an SSH password or key (plain
// hex over SSL) never goes into a log file.
void Log_handshake(const char* handshake, const Hidden& hidden) {
  if (!Log_enabled(LOG_VERBOSE)) return;
  std::string shown(handshake);
  // Works from the last place to the first, because each replacement changes the length and would
  // shift the places behind it.
  for (auto at = hidden.rbegin(); at != hidden.rend(); ++at) {
    shown.replace(at->first, at->second - at->first, "(not logged)");
  }
  Log(LOG_VERBOSE, "Handshake string to send: %s", shown.c_str());
}

// The value of a reply field as it stands, or none when the field is
// missing; `found` tells which.
std::string Reply_field(const char* reply, const char* name, bool* found) {
  // As long as the whole reply plus a terminator, so a value taken from the reply has room; the
  // resize below then cuts it at its first zero byte.
  std::string value(strlen(reply) + 1, '\0');
  *found = Ferrogate_reply_value(reply, name, value.data(), int(value.size())) != 0;
  value.resize(*found ? strlen(value.c_str()) : 0);
  return value;
}

// Frees the held reply as well, so that a later reply starts from nothing instead of being joined
// to a refused one.
void Refuse(TelnetSession* telnet, char* errorText, int errorSize) {
  if (errorText && errorSize > 0) errorText[0] = '\0';
  free(telnet->handshake_reply);
  telnet->handshake_reply = nullptr;
}

// Holds the bytes of a reply part; false when they cannot belong to a
// reply: a zero byte, a wrong start, bad length digits, more bytes than
// the length announces, or no memory.
bool Hold_part(TelnetSession* telnet, const BYTE* bytes, int count, int* total) {
  // The held length is measured with strlen here and in the callers, so a zero byte inside the
  // reply would hide what follows it.
  if (memchr(bytes, 0, size_t(count))) return false;
  const size_t held = telnet->handshake_reply ? strlen(telnet->handshake_reply) : 0;
  const size_t now = held + size_t(count);
  // What is held must still read as the start of a reply.
  char start[kHeaderSize];
  size_t known = now < size_t(kHeaderSize) ? now : size_t(kHeaderSize);
  // Joins the header from both sources, as it may arrive in pieces: with 4 bytes held and 6 new
  // ones, the first four come from handshake_reply and the rest from `bytes`.
  for (size_t i = 0; i < known; ++i) start[i] = i < held ? telnet->handshake_reply[i] : char(bytes[i - held]);
  for (size_t i = 0; i < known; ++i) {
    if (i < sizeof kReplyStart - 1 ? start[i] != kReplyStart[i] : (start[i] < '0' || start[i] > '9')) return false;
  }
  *total = 0;
  // "*HSP000250" gives 250 + 10 = 260, the size of the whole reply. Until all ten header bytes are
  // there the total stays 0, which tells the caller that the length is unknown.
  if (known == size_t(kHeaderSize)) *total = atoi(std::string(start + 4, 6).c_str()) + kHeaderSize;
  const size_t room = *total ? size_t(*total) : size_t(kHeaderSize);
  if (now > room) return false;
  // The extra byte is for the terminator. If the memory is refused, the old block still belongs to
  // the session and Refuse frees it.
  auto* grown = static_cast<char*>(realloc(telnet->handshake_reply, room + 1));
  if (!grown) return false;
  memcpy(grown + held, bytes, size_t(count));
  grown[now] = '\0';
  telnet->handshake_reply = grown;
  return true;
}

// The checks and effects of a complete reply whose status is success.
bool Accept_reply(int session, TelnetSession* telnet) {
  const char* reply = telnet->handshake_reply;
  const size_t length = strlen(reply);
  // Ensures that the digest's digits and the start of the digested text exist before either is
  // read.
  if (length < size_t(kDigestEnd)) return false;
  BYTE digest[kMd5DigestSize];
  Handshake_digest(reply, length, digest);
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  for (int i = 0; i < kMd5DigestSize; ++i) {
    // The reply's digest has to be in capitals to match, while the handshake sent by this client
    // carries its digest in small letters.
    if (reply[kHeaderSize + 2 * i] != kUpperHex[digest[i] >> 4] ||
        reply[kHeaderSize + 2 * i + 1] != kUpperHex[digest[i] & 15]) {
      Log(LOG_WARNING, "Ferrogate handshake digest does not match");
      return false;
    }
  }
  Log(LOG_VERBOSE, "Handshake string returned: %s", reply);
  const FerrogateServerEntry* entry = Current_entry(telnet);
  const bool encrypted = entry->Ferrogate_nEncryptionType == kEncryptionRc4;
  BYTE serverNonce[kFerrogateNonceSize] = {};
  bool found = false;
  if (encrypted) {
    std::string nonce = Reply_field(reply, "nonce", &found);
    // The size is tested before Parse_hex reads the digits. A nonce equal to the client's is
    // refused: both directions would then get the same session key.
    if (!found || nonce.size() != 2 * kFerrogateNonceSize || !Parse_hex(nonce.c_str(), serverNonce, kFerrogateNonceSize) ||
        memcmp(serverNonce, telnet->client_nonce, kFerrogateNonceSize) == 0) {
      Log(LOG_WARNING, "Ferrogate handshake nonce refused");
      return false;
    }
    std::string check = Reply_field(reply, "encryptioncheck", &found);
    BYTE given[kCheckSize], expected[kCheckSize];
    // Made with the server's nonce, whereas the check sent in the handshake used the client's; a
    // matching value shows that the sender used the same key.
    Encryption_check(serverNonce, entry->Ferrogate_nEncryptionKey, expected);
    if (!found || check.size() != 2 * kCheckSize || !Parse_hex(check.c_str(), given, kCheckSize) ||
        memcmp(given, expected, kCheckSize) != 0) {
      Log(LOG_WARNING, "Ferrogate handshake encryption check refused");
      return false;
    }
  }
  bool hasId = false;
  std::string id = Reply_field(reply, "sessionid", &hasId);
  // A longer id than the record holds would be cut and then resume the
  // wrong session.
  if (hasId && id.size() > size_t(kSessionIdLength)) {
    Log(LOG_WARNING, "Ferrogate session id too long (%u)", unsigned(id.size()));
    return false;
  }
  std::string protocol = Reply_field(reply, "protocol", &found);
  char* end = nullptr;
  // A missing field counts as 0, which leaves framing off. A field that is present must be a whole
  // number: an empty one or "1x" refuses the reply.
  long number = found ? strtol(protocol.c_str(), &end, 10) : 0;
  if (found && (protocol.empty() || *end || number < 0 || number > 0x7FFFFFFF)) return false;

  if (encrypted) {
    Ferrogate_make_session_keys(session, entry->Ferrogate_nEncryptionKey, kFerrogateKeySize, telnet->client_nonce,
                                serverNonce, kFerrogateNonceSize);
  }
  if (hasId) {
    Log(LOG_INFO, "Returned Session ID: %s", id.c_str());
    if (encrypted) {
      // The cipher combines the digits' bytes with a key stream, so the same call enciphers and
      // deciphers. Here it needs the server's nonce, while the id in the request goes with the
      // client's.
      Ferrogate_encipher_session_id(id.data(), entry->Ferrogate_nEncryptionKey, kFerrogateKeySize, serverNonce,
                                    kFerrogateNonceSize);
      Log(LOG_INFO, "Decrypted: %s", id.c_str());
    }
    memcpy(telnet->proxy_session_id, id.c_str(), id.size() + 1);
    // Stored in readable form, so that a later Ferrogate_build_handshake can find it and encipher
    // it afresh with its own nonce.
    Save_session_resume_entry(session, telnet->terminal_type_index, telnet->proxy_session_id,
                              entry->Ferrogate_nDisconnect, 1);
  }
  // A number other than 0 is one of the conditions for framing in the read and write calls, so it
  // is set only after the reply has passed.
  if (TcpSocketRecord* record = Get_socket_record(session)) record->proxy_protocol = int32_t(number);
  Log(LOG_INFO, "Returned Protocol: %s (%d)", protocol.c_str(), int(number));
  return true;
}

}  // namespace

// Returns null for a status not in the table, and the caller then leaves its error text empty.
const char* Ferrogate_error_text(int errorStatus) {
  for (const ErrorText& error : kErrorTexts) {
    if (error.status == errorStatus) return error.text;
  }
  return nullptr;
}

int Random_bytes(BYTE* buffer, int count) {
  // Asking for 0 bytes succeeds even without a buffer; a negative count fails.
  if (!buffer || count <= 0) return count == 0;
  if (CeGenRandom(DWORD(count), buffer)) return 1;
  // A failed call leaves zeros rather than old contents, but the result must still be tested:
  // Ferrogate_build_handshake gives up on 0.
  memset(buffer, 0, size_t(count));
  Log(LOG_CRITICAL, "No random bytes: %u", unsigned(GetLastError()));
  return 0;
}

int Ferrogate_credentials_exposed(const TelnetSession* telnet, const FerrogateServerEntry* entry) {
  if (!telnet || !entry || !telnet->bSshEnable) return 0;
  const bool credentials = telnet->szSshLoginName[0] || telnet->szSshPassword[0] || telnet->nSshPrivateKeyID;
  // SSL that checks no certificate lets anyone in the middle read them:
  // it counts as plain.
  const bool protectedLink =
      entry->Ferrogate_nEncryptionType == kEncryptionRc4 || entry->Ferrogate_nSslSupport == kSslChecked;
  return credentials && !protectedLink;
}

// `out` needs 2 x (length + padding) + 1 characters. Padding bytes are enciphered as zeros in the
// same key stream, and `data` itself is not changed because each byte is copied first.
void Ferrogate_encipher_hex(char* out, const BYTE* data, int length, int padding, const char* label,
                            const BYTE* key, int keyLength, const BYTE* nonce, int nonceLength) {
  Rc4State state;
  Key_state(&state, reinterpret_cast<const BYTE*>(label), int(strlen(label)), key, keyLength, nonce, nonceLength);
  for (int i = 0; i < length + padding; ++i) {
    BYTE byte = i < length ? data[i] : 0;
    Rc4_crypt(&state, &byte, 1);
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 15];
  }
  *out = '\0';
}

void Ferrogate_encipher_session_id(char* hexText, const BYTE* key, int keyLength, const BYTE* nonce,
                                   int nonceLength) {
  // Two digits make a byte, so 32 digits give 16; a single digit left at the end stays as it is.
  const int count = int(strlen(hexText) / 2);
  BYTE bytes[128];
  std::string large;
  BYTE* data = bytes;
  if (count > int(sizeof bytes)) {
    large.resize(size_t(count));
    data = reinterpret_cast<BYTE*>(large.data());
  }
  for (int i = 0; i < count; ++i) {
    int high = Hex_value(hexText[2 * i]), low = Hex_value(hexText[2 * i + 1]);
    // A character that is no hexadecimal digit counts as 0, so only proper hexadecimal text comes
    // back after a second call.
    data[i] = BYTE((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
  }
  std::string hex(size_t(2 * count), '\0');
  Ferrogate_encipher_hex(hex.data(), data, count, 0, "sessionid", key, keyLength, nonce, nonceLength);
  // Copies the digits without a terminator: the text keeps its length and its own final zero.
  memcpy(hexText, hex.c_str(), size_t(2 * count));
}

void Ferrogate_make_session_keys(int session, const BYTE* key, int keyLength, const BYTE* clientNonce,
                                 const BYTE* serverNonce, int nonceLength) {
  TcpSocketRecord* record = Get_socket_record(session);
  if (!record) return;
  // Old states go first, even when a missing key or nonce ends the call below; the record must not
  // keep pointers to freed memory, hence the reset.
  free(record->send_cipher);
  free(record->receive_cipher);
  record->send_cipher = record->receive_cipher = nullptr;
  if (!key || !clientNonce || !serverNonce) return;
  auto* send = static_cast<Rc4State*>(malloc(sizeof(Rc4State)));
  auto* receive = static_cast<Rc4State*>(malloc(sizeof(Rc4State)));
  if (!send || !receive) {
    free(send);
    free(receive);
    return;
  }
  // The client's nonce leads for sending and the server's for receiving, so the other side has to
  // use the two orders the other way round.
  Key_state(send, clientNonce, nonceLength, key, keyLength, serverNonce, nonceLength);
  Key_state(receive, serverNonce, nonceLength, key, keyLength, clientNonce, nonceLength);
  record->send_cipher = send;
  record->receive_cipher = receive;
}

// The caller owns the returned text and releases it with free. Null means no session, credentials
// that would travel unprotected, no random bytes, no memory or a text too long for six digits.
char* Ferrogate_build_handshake(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet) return nullptr;
  const FerrogateServerEntry* entry = Current_entry(telnet);
  if (Ferrogate_credentials_exposed(telnet, entry)) {
    Log(LOG_WARNING, "SSH values for session %d need encryption or SSL that checks the certificate", session);
    return nullptr;
  }
  // The zeros and the 32 x's only hold the places of length and digest, so that the fields start
  // at byte 42; both are filled in once the text is complete.
  std::string text = "*HSP000000";
  text.append(kDigestDigits, 'x');
  char number[16];
  text += "hspver;2;protocol;1;host;";
  text += telnet->host_address;
  qx_snprintf(number, sizeof number, ":%u", unsigned(telnet->host_port));
  text += number;
  qx_snprintf(number, sizeof number, "%u", unsigned(entry->Ferrogate_nDisconnect));
  text += ";disconnecthost;";
  text += number;
  if (entry->reconnectLength) {
    text += ";reconnect;";
    // Limits the stated length to the array's size, so a larger number in the entry cannot read
    // past it.
    const size_t length = entry->reconnectLength < kReconnectStringSize ? entry->reconnectLength : kReconnectStringSize;
    Append_hex(text, entry->Ferrogate_nReconnectString, length);
  }
  const bool encrypt = entry->Ferrogate_nEncryptionType == kEncryptionRc4;
  if (encrypt) {
    // Has to come before the session id and the SSH values, which are enciphered with this nonce.
    // It stays in the session for Accept_reply.
    if (!Random_bytes(telnet->client_nonce, kFerrogateNonceSize)) return nullptr;
    BYTE check[kCheckSize];
    Encryption_check(telnet->client_nonce, entry->Ferrogate_nEncryptionKey, check);
    text += ";encryption;1;nonce;";
    Append_hex(text, telnet->client_nonce, kFerrogateNonceSize);
    text += ";encryptioncheck;";
    Append_hex(text, check, kCheckSize);
  }
  char id[kSessionIdLength + 1] = {};
  if (Find_session_resume_entry(session, telnet->terminal_type_index, id, nullptr)) {
    Log(LOG_INFO, "Requested Session ID: %s", id);
    if (encrypt) {
      Ferrogate_encipher_session_id(id, entry->Ferrogate_nEncryptionKey, kFerrogateKeySize, telnet->client_nonce,
                                    kFerrogateNonceSize);
      Log(LOG_INFO, "Encrypted: %s", id);
    }
    text += ";sessionid;";
    text += id;
    // The byte count goes along only while a resume is pending and something has arrived; a count
    // of 0 leaves the field out.
    if (telnet->resume_state == kResumePending && telnet->bytes_received) {
      qx_snprintf(number, sizeof number, "%u", unsigned(telnet->bytes_received));
      text += ";datareceived;";
      text += number;
    }
  } else if (!Resume_list()) {
    text += ";coldstart;1";
  }
  Hidden hidden;
  if (telnet->bSshEnable) {
    text += ";termtype;";
    text += Named_terminal_type(telnet->terminal_type_index);
    qx_snprintf(number, sizeof number, "%u", g_pSettings ? unsigned(g_pSettings->ScreenColumns) : 80u);
    text += ";termcolumns;";
    text += number;
    qx_snprintf(number, sizeof number, "%u", g_pSettings ? unsigned(g_pSettings->ScreenRows) : 24u);
    text += ";termrows;";
    text += number;
    // strnlen stops at the array's end, so a name that fills it without a terminator is still read
    // correctly.
    const int user = int(strnlen(telnet->szSshLoginName, sizeof telnet->szSshLoginName));
    if (user) {
      Append_secret(text, "sshusername", reinterpret_cast<const BYTE*>(telnet->szSshLoginName), user,
                    encrypt ? Padding_for(user, kUserNameBlock) : 0, telnet, entry, encrypt);
    }
    const int password = int(strnlen(telnet->szSshPassword, sizeof telnet->szSshPassword));
    if (password) {
      Append_secret(text, "sshpassword", reinterpret_cast<const BYTE*>(telnet->szSshPassword), password,
                    encrypt ? Padding_for(password, kPasswordBlock) : 0, telnet, entry, encrypt, &hidden);
    }
  }
  BYTE* key = nullptr;
  int keyLength = 0;
  // The key comes back in a buffer that this function has to free, on the early return as well as
  // after use.
  if (telnet->bSshEnable && telnet->nSshPrivateKeyID) keyLength = Find_ssh_auth_entry(telnet->nSshPrivateKeyID, &key);
  // Reserved before the key is appended: a key of 100 bytes adds 8 characters of ";sshkey;" and
  // 200 digits, and 308 are set aside, which leaves room for the terminator.
  const size_t size = text.size() + kKeyRoom + (keyLength ? 2 * size_t(keyLength + 4) : 0);
  auto* handshake = static_cast<char*>(malloc(size));
  if (!handshake) {
    free(key);
    return nullptr;
  }
  if (keyLength) Append_secret(text, "sshkey", key, keyLength, 0, telnet, entry, encrypt, &hidden);
  free(key);
  const size_t length = text.size();
  if (length - kHeaderSize > size_t(kMaxReplyLength)) {
    free(handshake);
    Log(LOG_WARNING, "Ferrogate handshake too long (%u)", unsigned(length));
    return nullptr;
  }
  memcpy(handshake, text.c_str(), length + 1);
  // A text of 250 bytes gives "000240". Six characters are copied without the terminator, which
  // would otherwise land on the first digit of the digest.
  qx_snprintf(number, sizeof number, "%06u", unsigned(length - kHeaderSize));
  memcpy(handshake + 4, number, 6);
  BYTE digest[kMd5DigestSize];
  Handshake_digest(handshake, length, digest);
  for (int i = 0; i < kMd5DigestSize; ++i) {
    handshake[kHeaderSize + 2 * i] = kHex[digest[i] >> 4];
    handshake[kHeaderSize + 2 * i + 1] = kHex[digest[i] & 15];
  }
  Log_handshake(handshake, hidden);
  return handshake;
}

// Returns 1 with `outstanding` above 0 while more bytes are needed, 1 with 0 once the reply is
// accepted, and 0 when it is refused. Callers should read no more than `outstanding`, as surplus
// bytes make Hold_part refuse the reply.
int Ferrogate_parse_handshake_reply(int session, const BYTE* bytes, int count, int* outstanding,
                                    char* errorText, int errorSize) {
  int ignored = 0;
  if (!outstanding) outstanding = &ignored;
  *outstanding = 0;
  if (errorText && errorSize > 0) errorText[0] = '\0';
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet || !bytes || count <= 0) return 0;
  int total = 0;
  if (!Hold_part(telnet, bytes, count, &total)) {
    Refuse(telnet, errorText, errorSize);
    return 0;
  }
  const int held = int(strlen(telnet->handshake_reply));
  // With 4 bytes held the answer is 6, enough to finish the header; with 100 of 260 it is 160.
  if (total == 0 || held < total) {
    *outstanding = (total ? total : kHeaderSize) - held;
    return 1;
  }
  bool found = false;
  std::string status = Reply_field(telnet->handshake_reply, "status", &found);
  if (found && atoi(status.c_str()) != 0) {
    if (!Accept_reply(session, telnet)) {
      Refuse(telnet, errorText, errorSize);
      return 0;
    }
    return 1;
  }
  std::string error = Reply_field(telnet->handshake_reply, "errorstatus", &found);
  const char* text = found ? Ferrogate_error_text(atoi(error.c_str())) : nullptr;
  // The order matters: Refuse frees the reply, so the status is read before it, and blanks
  // errorText, so the message is copied after it. `text` points into the constant table and
  // outlives the reply.
  Refuse(telnet, errorText, errorSize);
  if (text && errorText && errorSize > 0) qx_snprintf(errorText, size_t(errorSize), "%s", text);
  return 0;
}

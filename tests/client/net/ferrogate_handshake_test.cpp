// The proxy handshake text and the proxy's reply. The expected texts, their
// digests and their enciphered values were computed apart from the client
// with Python's hashlib and a small RC4 of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/net/ferrogate_handshake.h"
#include "client/net/ferrogate_proof.h"
#include "client/net/hashes.h"
#include "client/net/stream_cipher.h"
#include "shared/log/logging.h"
#include "tests/client/net/proxy_test_support.h"

namespace {

using qx::test::Resume_record;

// The expected digests and enciphered values below depend on these 20 bytes and on the nonce, so
// changing either means computing them again.
const BYTE kKey[20] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                       0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
const BYTE kClientNonce[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};

// Builds handshakes for session 0 from a profile that the test fills in and attaches. Fixed_nonce
// has to run before Build, which draws the nonce, or the expected text cannot match.
class HandshakeTest : public qx::test::ProxySessionTest {
 protected:
  void TearDown() override {
    // The random source is global; the fixed bytes must not stay in place for later tests.
    qx::core::UseRandomSource(nullptr);
    ProxySessionTest::TearDown();
  }
  // The client nonce comes from the random source: the test's own bytes.
  static void Fixed_nonce() {
    // The source fills whatever length is asked for, counting up from A0, so a nonce of 8 bytes
    // equals kClientNonce.
    qx::core::UseRandomSource([](BYTE* buffer, DWORD length) {
      for (DWORD i = 0; i < length; ++i) buffer[i] = BYTE(0xA0 + i);
    });
  }
  static void Encrypt(HostProfile& profile) {
    profile.servers[0].Ferrogate_nEncryptionType = 1;
    // The key is raw bytes rather than text, so its length is stored beside it and no terminator
    // is relied on.
    memcpy(profile.servers[0].Ferrogate_nEncryptionKey, kKey, sizeof kKey);
    profile.servers[0].Ferrogate_nEncryptionKeyLength = 20;
  }
  std::string Build() {
    // The builder hands over a malloc'ed string that the caller frees, or null when it refuses to
    // build one; "(none)" stands for null in the comparisons.
    char* text = Ferrogate_build_handshake(0);
    std::string built = text ? text : "(none)";
    free(text);
    return built;
  }
  // The stored key a, \0, b, \\, c (id 7) after an unused first part.
  void Write_key_file() {
    const std::string image = std::string("\x01\x00\x01\x00\x03\x00xyz\x02\x00", 11) +
                              std::string("\x03\x00\x02\x00zz", 6) + std::string("\x07\x00\x07\x00", 4) + "a\\0b\\\\c";
    WriteDeviceFile(u"\\Config\\SSHAUTH.DAT", image);
  }
};

TEST_F(HandshakeTest, TextsForEachOptionalField) {
  // The text is *HSP, six decimal digits, 32 digest digits and then name;value pairs. The number
  // counts the digest and the pairs: here 65 characters of pairs and 32 of digest make 97.
  const std::string plain =
      "*HSP0000979d645311b93e9ffd2a01993280f069a0hspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;1;coldstart;1";
  HostProfile profile = Stores();
  Attach(0, profile);
  EXPECT_EQ(Build(), plain) << "no resume list at all: a cold start";

  profile.servers[0].Ferrogate_nDisconnect = 2;
  // The zero in the middle shows that reconnectLength, not a terminator, ends the value. The pair
  // "reconnect;414200ff;" adds 19 characters, so the length goes from 97 to 116.
  const BYTE reconnect[] = {0x41, 0x42, 0x00, 0xFF};
  memcpy(profile.servers[0].Ferrogate_nReconnectString, reconnect, sizeof reconnect);
  profile.servers[0].reconnectLength = sizeof reconnect;
  Attach(0, profile);
  EXPECT_EQ(Build(),
            "*HSP00011689d5b9a7c661c93ce45df5c6fe844144hspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;2;"
            "reconnect;414200ff;coldstart;1");

  profile = Stores();
  Encrypt(profile);
  Attach(0, profile);
  // Installed after Attach, which is early enough because the nonce is drawn while the text is
  // built.
  Fixed_nonce();
  EXPECT_EQ(Build(),
            "*HSP000182d7348e3062b625dc8233fad82f4e2429hspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;1;"
            "encryption;1;nonce;a0a1a2a3a4a5a6a7;encryptioncheck;76cb0817715dfa81fba4e354f5a7c709;coldstart;1");
  EXPECT_EQ(memcmp(Get_telnet_session(0)->client_nonce, kClientNonce, 8), 0) << "the nonce is kept";
}

TEST_F(HandshakeTest, AResumeAsksForTheSessionAndTellsWhatCame) {
  const std::string id = "0123456789abcdef0123456789ABCDEF";
  Attach(0, Stores());
  // With an entry saved for this session and host, the text names a session id in place of
  // coldstart.
  Save_session_resume_entry(0, 20, id.c_str(), 1, 1);
  TelnetSession* telnet = Get_telnet_session(0);
  // The received count goes out only while a resume is pending; the 1234 set on the next line then
  // appears as datareceived.
  telnet->resume_state = kResumePending;
  telnet->bytes_received = 1234;
  EXPECT_EQ(Build(),
            "*HSP0001465fe5a5b2568bda2954a1994660e098b8hspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;1;"
            "sessionid;" + id + ";datareceived;1234");

  HostProfile profile = Stores();
  Encrypt(profile);
  Attach(0, profile);
  // Taking the session out of the pending state drops datareceived, but the saved entry still
  // brings its session id along.
  telnet->resume_state = kResumeNone;
  Fixed_nonce();
  EXPECT_EQ(Build(),
            "*HSP00021390b454b5cffe27190939bc97c1d3fa44hspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;1;"
            "encryption;1;nonce;a0a1a2a3a4a5a6a7;encryptioncheck;76cb0817715dfa81fba4e354f5a7c709;"
            "sessionid;7ef50d02da37c54e3c84a5d5161000a7")
      << "the id enciphered with the client nonce; no count outside a resume";

  HostProfile other = Stores();
  // The alias is part of the key under which an entry is saved, so another alias finds no match in
  // a list that still holds the entry for Stores.
  strcpy(other.server_alias_name, "Warehouse");
  Attach(0, other);
  // Skips the header: 4 characters of *HSP, 6 of length and 32 of digest make 42.
  EXPECT_EQ(Build().substr(42), "hspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;1")
      << "no entry for this host, but the list is not empty: neither resume nor cold start";
}

TEST_F(HandshakeTest, SshValuesGoEncipheredOrOverSslThatChecksTheCertificate) {
  Write_key_file();
  HostProfile profile = Stores();
  Encrypt(profile);
  profile.bSshEnable = 1;
  strcpy(profile.szSshLoginName, "clerk");
  std::string password;
  // Seventeen times two gives 34 characters, more than the padded name takes, so that the padding
  // of a longer value is covered too.
  for (int i = 0; i < 17; ++i) password += "pw";
  strcpy(profile.szSshPassword, password.c_str());
  // Selects the key that Write_key_file stored under id 7. Its five bytes go out as ten digits,
  // without the padding that the name and password get.
  profile.nSshPrivateKeyID = 7;
  Attach(0, profile);
  Fixed_nonce();
  EXPECT_EQ(Build(),
            "*HSP000381ccf7b54b6adcbfa4cf60e016db64b27ehspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;1;"
            "encryption;1;nonce;a0a1a2a3a4a5a6a7;encryptioncheck;76cb0817715dfa81fba4e354f5a7c709;coldstart;1;"
            "termtype;VT220;termcolumns;132;termrows;27;sshusername;127247a42c56a1c784860dac1d0a4663;"
            "sshpassword;bd26bd236b8eedfb834acd6ea04a9a2b9f1cb258356c65363408e9b79d09eaf00096b7a452546405;"
            "sshkey;51fb436c19")
      << "the name padded to 16 bytes, the 34-byte password to 40";

  profile = Stores();
  // No encryption is set on this profile, so SSL mode 2 alone must allow the SSH values. With no
  // password stored, the sshpassword pair is left out altogether.
  profile.servers[0].Ferrogate_nSslSupport = 2;
  profile.bSshEnable = 1;
  strcpy(profile.szSshLoginName, "clerk");
  profile.nSshPrivateKeyID = 7;
  Attach(0, profile);
  // A custom terminal type takes the place of VT220 in the termtype pair.
  strcpy(g_szCustomVtTerminalType, "my-vt");
  EXPECT_EQ(Build(),
            "*HSP00018173e23e24fd3e8517a1bda52c917ed2eahspver;2;protocol;1;host;10.1.2.9:23;disconnecthost;1;"
            "coldstart;1;termtype;my-vt;termcolumns;132;termrows;27;sshusername;636c65726b;sshkey;6100625c63")
      << "over SSL that checks the certificate as plain hex, the stored escapes resolved";
  // This is a global buffer, so it is emptied again for the tests that follow.
  g_szCustomVtTerminalType[0] = '\0';

  // Neither a plain link nor SSL that checks no certificate keeps a man in
  // the middle out.
  for (BYTE ssl : {0, 1}) {
    // The profile still holds the login name and the key id, so the SSL mode is the one thing that
    // changes against the accepted case above.
    profile.servers[0].Ferrogate_nSslSupport = ssl;
    Attach(0, profile);
    EXPECT_EQ(Build(), "(none)") << "never over SSL mode " << int(ssl);
    // The check behind the refusal is also asked directly, with the session and the server entry
    // that Build used.
    EXPECT_EQ(Ferrogate_credentials_exposed(Get_telnet_session(0), &Get_telnet_session(0)->server_entries[0]), 1);
  }
}

TEST_F(HandshakeTest, TheLogNeverShowsAnSshPasswordOrKey) {
  Write_key_file();
  HostProfile profile = Stores();
  profile.servers[0].Ferrogate_nSslSupport = 2;
  profile.bSshEnable = 1;
  strcpy(profile.szSshLoginName, "clerk");
  strcpy(profile.szSshPassword, "hunter2");
  profile.nSshPrivateKeyID = 7;
  Attach(0, profile);
  // The most talkative level with every mask bit set, so that a secret written at any level would
  // land in the file.
  Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\handshake.log", 1 << 20, 1);
  const std::string sent = Build();
  // Logging is shut down before the file is read, so that the lines are on file by then; its state
  // is reset only after the reading.
  Shutdown_logging();
  const std::string log = ReadDeviceFile(u"\\handshake.log");
  Reset_logging_state();
  // First makes sure the values really were sent. Otherwise their absence from the log would prove
  // nothing.
  EXPECT_NE(sent.find(";sshpassword;68756e74657232;sshkey;6100625c63"), std::string::npos) << "the proxy gets them";
  EXPECT_NE(log.find("Handshake string to send: *HSP"), std::string::npos) << log;
  EXPECT_NE(log.find(";sshusername;636c65726b;sshpassword;(not logged);sshkey;(not logged)"), std::string::npos)
      << log;
  // Looks for the hex form of the password, as that is how it stands in the handshake; the line
  // after does the same for the key.
  EXPECT_EQ(log.find("68756e74657232"), std::string::npos);
  EXPECT_EQ(log.find("6100625c63"), std::string::npos);
}

// A reply framed with the proof constants (the framing itself checked
// against Python's digest in the first test below).
std::string Reply(const std::string& pairs, bool upper = true) {
  // The digest is MD5 over the first constant, the pairs and the second constant, 16 bytes each
  // for the constants. Replies need upper-case digits, while the handshakes the client builds
  // carry lower-case ones.
  Md5Context context;
  Md5_init(&context);
  Md5_update(&context, kFerrogateProofFirst, 16);
  Md5_update(&context, reinterpret_cast<const BYTE*>(pairs.data()), DWORD(pairs.size()));
  Md5_update(&context, kFerrogateProofSecond, 16);
  BYTE digest[16];
  Md5_final(digest, &context);
  char text[40];
  for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, upper ? "%02X" : "%02x", digest[i]);
  snprintf(text + 32, sizeof text - 32, "%s", "");
  char length[8];
  // The length covers the digest and the pairs but not the ten header characters:
  // "status;1;protocol;1" has 19, so the reply says 000051 and is 61 bytes long.
  snprintf(length, sizeof length, "%06zu", pairs.size() + 32);
  return "*HSP" + std::string(length) + text + pairs;
}

// Feeds replies to the parser for session 0 as the socket would, in one or several parts. A test
// attaches a profile before it calls Parse.
class ReplyTest : public HandshakeTest {
 protected:
  // Parses the reply in parts of the given sizes (the rest in the last);
  // the last result, with the outstanding counts after each part.
  int Parse(const std::string& reply, std::initializer_list<size_t> parts, std::vector<int>* outstanding = nullptr,
            std::string* error = nullptr) {
    TelnetSession* telnet = Get_telnet_session(0);
    free(telnet->handshake_reply);  // as every connect does
    // Cleared after the free so that the parser starts a new reply instead of adding to a released
    // one.
    telnet->handshake_reply = nullptr;
    size_t at = 0;
    int result = 0;
    // A text the parser does not write; a test that then finds an empty string knows that the
    // parser cleared it.
    char text[200] = "unchanged";
    std::vector<size_t> sizes(parts);
    // The full size stands for "the rest", as it is cut down to what remains. If the listed parts
    // already used up the reply, the size becomes 0 and the loop ends.
    sizes.push_back(reply.size());
    for (size_t size : sizes) {
      size = std::min(size, reply.size() - at);
      if (size == 0) break;
      // Starts at -1, which no expected list contains, so a count left unset would show up.
      int left = -1;
      result = Ferrogate_parse_handshake_reply(0, reinterpret_cast<const BYTE*>(reply.data() + at), int(size), &left,
                                               text, sizeof text);
      if (outstanding) outstanding->push_back(left);
      at += size;
      // A refused reply is over: no later part is fed to the parser.
      if (!result) break;
    }
    if (error) *error = text;
    return result;
  }
};

TEST_F(ReplyTest, ATwoPartReplyIsAcceptedAndRemembered) {
  const std::string reply =
      "*HSP00009423C5282AC9A80D4CE011E718192E6E4Astatus;1;protocol;1;sessionid;00112233445566778899aabbccddeeff";
  EXPECT_EQ(Reply(reply.substr(42)), reply) << "the test's framing agrees with Python's digest";
  Attach(0, Stores());
  std::vector<int> outstanding;
  ASSERT_EQ(Parse(reply, {10}, &outstanding), 1);
  // The first ten bytes are exactly the header, whose length field 000094 tells that 94 bytes are
  // still to come.
  EXPECT_EQ(outstanding, (std::vector<int>{int(reply.size()) - 10, 0}));
  const TelnetSession* telnet = Get_telnet_session(0);
  EXPECT_STREQ(telnet->proxy_session_id, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(Get_socket_record(0)->proxy_protocol, 1);
  ASSERT_NE(telnet->handshake_reply, nullptr) << "kept for the resume check";
  EXPECT_EQ(std::string(telnet->handshake_reply), reply);
  // An accepted session id also enters the resume list and is written to sessions.dat, so that it
  // can outlast the client.
  ASSERT_NE(Resume_list(), nullptr);
  EXPECT_STREQ(Resume_list()->session_id, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(std::u16string(Resume_list()->key), u"0;20;Stores");
  EXPECT_EQ(Resume_list()->live, 1);
  EXPECT_TRUE(DeviceFileExists(u"\\Config\\sessions.dat"));

  std::vector<int> small;
  ASSERT_EQ(Parse(reply, {3, 4, 3, 30}, &small), 1) << "any split, even inside the header";
  // Until the ten header bytes are in, the count tells what the header lacks: 7 after 3 bytes, 3
  // after 7. From then on it comes from the length field: 94, then 64 after 30 digest bytes, then
  // 0.
  EXPECT_EQ(small, (std::vector<int>{7, 3, int(reply.size()) - 10, int(reply.size()) - 40, 0}));
}

TEST_F(ReplyTest, RefusedReplies) {
  Attach(0, Stores());
  // Several bad replies are this one with a single change, so the digest no longer fits or the
  // length is wrong. Those made with Reply carry a right digest and must be refused for their
  // pairs.
  const std::string good = Reply("status;1;protocol;1");
  struct Case {
    const char* what;
    std::string reply;
  } const cases[] = {
      {"lower-case digest",
       "*HSP00009423c5282ac9a80d4ce011e718192e6e4astatus;1;protocol;1;sessionid;00112233445566778899aabbccddeeff"},
      {"a digest of other bytes", good.substr(0, good.size() - 1) + "2"},
      {"a length of 10000 or more", "*HSP010000" + good.substr(10)},
      {"bad length digits", "*HSP00 042" + good.substr(10)},
      {"not a reply", "HTTP/1.1 400 Bad Request\r\n"},
      {"a zero byte", good.substr(0, 50) + std::string(1, '\0') + good.substr(51)},
      {"more than the length says", good + "status;1"},
      {"a session id too long to keep", Reply("status;1;sessionid;" + std::string(33, 'a'))},
      {"a protocol that is no number", Reply("status;1;protocol;one")},
      {"too short for a digest", "*HSP000005stat;"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Parse(c.reply, {10}, nullptr, &error), 0) << c.what;
    // The parser replaces "unchanged" with an empty text, because none of these replies carries an
    // error status from the proxy.
    EXPECT_EQ(error, "") << c.what;
    EXPECT_EQ(Get_telnet_session(0)->handshake_reply, nullptr) << c.what << ": the reply is freed";
  }
  // Shows that no refused reply left anything behind that would disturb the next one; this time it
  // comes in one part.
  EXPECT_EQ(Parse(good, {}), 1) << "and a sound one after them";
}

TEST_F(ReplyTest, TheProxysErrorStatusBecomesTheStatusText) {
  Attach(0, Stores());
  std::string error;
  EXPECT_EQ(Parse("*HSP00005519A270BA59F5EB7DDF21717DCA85BB17status;0;errorstatus;16", {}, nullptr, &error), 0);
  // The parser leaves %s in the text, and the session's alias is put in its place later on.
  EXPECT_EQ(error, "%s Error: A newer version of Ferrogate is required");
  struct Case {
    int status;
    const char* text;
  } const cases[] = {
      {9, ""},
      {10, "%s Ferrogate Error: Host service not configured"},
      {11, "%s Ferrogate Error: Host service not valid for this proxy service"},
      {12, "%s Ferrogate Error: Host service rejected the connection"},
      {13, "%s Ferrogate Error: Host service did not respond"},
      {14, "%s Error: Ferrogate is out of resources"},
      {15, "%s Error: A newer version of Ferrogate is required"},
      {17, "%s Ferrogate Error: Encryption password is incorrect"},
      {18, "%s Ferrogate Error: Proxy service does not support encryption"},
      {19, "%s Ferrogate Error: Proxy service requires encryption"},
      {20, "%s Ferrogate Error: Encryption error"},
      {21, "%s Ferrogate Error: SSH requires encryption or SSL"},
      {22, ""},
  };
  for (const Case& c : cases) {
    // These replies hold no status pair at all, yet the error status alone is enough for a refusal
    // and its text.
    EXPECT_EQ(Parse(Reply("errorstatus;" + std::to_string(c.status)), {}, nullptr, &error), 0);
    EXPECT_EQ(error, c.text) << c.status;
  }
}

TEST_F(ReplyTest, AnEncipheredReplyIsCheckedAndKeysTheLink) {
  HostProfile profile = Stores();
  Encrypt(profile);
  Attach(0, profile);
  // No handshake is built in this test, so the client nonce is put in place by hand; the expected
  // check and both cipher streams depend on it.
  memcpy(Get_telnet_session(0)->client_nonce, kClientNonce, 8);
  // The check that belongs to the nonce b0 to b7. The nonce cases send it as it is, so what makes
  // them fail is the nonce; the check cases alter, shorten or omit it.
  const std::string check = "encryptioncheck;25dd55a662a5fc1dcb15d7b0a6527e20";
  struct Case {
    const char* what;
    std::string reply;
    int result;
  } const cases[] = {
      {"the client's own nonce back", Reply("status;1;nonce;a0a1a2a3a4a5a6a7;" + check), 0},
      {"a short nonce", Reply("status;1;nonce;b0b1b2b3b4b5b6b;" + check), 0},
      {"a nonce that is no hex", Reply("status;1;nonce;b0b1b2b3b4b5b6bz;" + check), 0},
      {"no nonce", Reply("status;1;" + check), 0},
      {"a wrong check", Reply("status;1;nonce;b0b1b2b3b4b5b6b7;encryptioncheck;25dd55a662a5fc1dcb15d7b0a6527e21"), 0},
      {"a short check", Reply("status;1;nonce;b0b1b2b3b4b5b6b7;encryptioncheck;25dd55a662a5fc1dcb15d7b0a6527e"), 0},
      {"no check", Reply("status;1;nonce;b0b1b2b3b4b5b6b7"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.reply, {}), c.result) << c.what;
    // A refused reply must not key the link, even when part of it was right.
    EXPECT_EQ(Get_socket_record(0)->send_cipher, nullptr) << c.what;
  }
  ASSERT_EQ(Parse("*HSP0001665E18B4BCD6246ABD50D915683CDF718Astatus;1;protocol;1;nonce;b0b1b2b3b4b5b6b7;"
                  "encryptioncheck;25dd55a662a5fc1dcb15d7b0a6527e20;sessionid;58ad680d133ee13d1a4df4d0d50996e8",
                  {}),
            1);
  EXPECT_STREQ(Get_telnet_session(0)->proxy_session_id, "00112233445566778899aabbccddeeff")
      << "deciphered with the server nonce";
  TcpSocketRecord* record = Get_socket_record(0);
  ASSERT_NE(record->send_cipher, nullptr);
  ASSERT_NE(record->receive_cipher, nullptr);
  BYTE send[8] = {}, receive[8] = {};
  // RC4 over zero bytes yields the bare key stream, which can be compared directly. The nonces
  // trade places between the directions, so the two streams differ.
  Rc4_crypt(record->send_cipher, send, 8);
  Rc4_crypt(record->receive_cipher, receive, 8);
  const BYTE sendStream[8] = {0xed, 0x44, 0x32, 0x60, 0x41, 0xe7, 0xd3, 0x45};
  const BYTE receiveStream[8] = {0x50, 0xea, 0xf3, 0x01, 0x8c, 0x47, 0x00, 0x27};
  EXPECT_EQ(memcmp(send, sendStream, 8), 0) << "client nonce, key, server nonce";
  EXPECT_EQ(memcmp(receive, receiveStream, 8), 0) << "server nonce, key, client nonce";

  // A null key of length 0 removes the cipher that the accepted reply set up.
  Ferrogate_make_session_keys(0, nullptr, 0, kClientNonce, kClientNonce, 8);
  EXPECT_EQ(record->send_cipher, nullptr) << "no key: the link stays plain";
}

TEST(FerrogateEncipher, SessionIdsTurnBackAndBadDigitsCountAsZero) {
  char id[] = "00112233445566778899aabbccddeeff";
  // The digits are changed in place. RC4 is an exclusive-or with a key stream, so a second pass
  // with the same key and nonce restores them.
  Ferrogate_encipher_session_id(id, kKey, 20, kClientNonce, 8);
  EXPECT_STRNE(id, "00112233445566778899aabbccddeeff");
  Ferrogate_encipher_session_id(id, kKey, 20, kClientNonce, 8);
  EXPECT_STREQ(id, "00112233445566778899aabbccddeeff") << "the same operation deciphers";
  // Read as pairs, zz counts as 00 and 11 stays 11, so the first four characters must come out
  // like those of "0011".
  char odd[] = "zz11g";
  char zero[] = "0011";
  Ferrogate_encipher_session_id(odd, kKey, 20, kClientNonce, 8);
  Ferrogate_encipher_session_id(zero, kKey, 20, kClientNonce, 8);
  EXPECT_EQ(std::string(odd, 4), std::string(zero)) << "an invalid digit is 0";
  EXPECT_EQ(odd[4], 'g') << "a lone last digit stays";
}

}  // namespace

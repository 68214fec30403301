/*
 * Checks the MD5, SHA-1 and RC4 routines against published vectors and hand-worked keys. The
 * digest tests run init, update and final over a message, whole or in pieces, and compare
 * lower-case hex text. The RC4 tests set a key, move along the key stream by skipping, and encrypt
 * buffers in place. An RC4 state keeps its stream position from call to call, so two states agree
 * only if they have the same key and have used up the same number of bytes.
 */
#include "client/net/hashes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/net/stream_cipher.h"

namespace {

// High half of the byte first and in lower case, since the result is compared as text with the
// tables: 0xAF gives "af".
std::string Hex(const BYTE* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    text += kDigits[bytes[k] >> 4];
    text += kDigits[bytes[k] & 15];
  }
  return text;
}

// Reads two digits per byte, so the five-byte key "0102030405" comes from ten characters. An odd
// last digit is dropped.
std::vector<BYTE> FromHex(const std::string& text) {
  std::vector<BYTE> bytes;
  // Written as k + 1 < size because size() - 1 would wrap round for an empty string.
  for (size_t k = 0; k + 1 < text.size(); k += 2)
    bytes.push_back(BYTE(std::stoi(text.substr(k, 2), nullptr, 16)));
  return bytes;
}

std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += text;
  return out;
}

// The message is a std::string so that its length travels with it. The digest must be lower-case
// hex, as Hex writes it.
struct DigestCase {
  std::string message;
  const char* digest;
};

// Feeds the message in pieces of `piece` bytes (0: all at once).
std::string Md5Of(const std::string& message, size_t piece = 0) {
  Md5Context context;
  Md5_init(&context);
  const BYTE* data = reinterpret_cast<const BYTE*>(message.data());
  // One more than the length keeps the step above zero even for an empty message; a step of 0
  // would loop for ever on any other. A message that is not empty then goes in with one update.
  if (piece == 0) piece = message.size() + 1;
  // The last piece is cut to what is left: 26 bytes in pieces of 7 go in as 7, 7, 7 and 5. An
  // empty message gets no update at all, so final alone must produce its digest.
  for (size_t at = 0; at < message.size(); at += piece)
    Md5_update(&context, data + at, DWORD(std::min(piece, message.size() - at)));
  BYTE digest[kMd5DigestSize];
  Md5_final(digest, &context);
  return Hex(digest, sizeof digest);
}

// Same feeding scheme as Md5Of, including the meaning of 0 for the piece size; only the context
// type, the functions and the digest size differ.
std::string Sha1Of(const std::string& message, size_t piece = 0) {
  Sha1Context context;
  Sha1_init(&context);
  const BYTE* data = reinterpret_cast<const BYTE*>(message.data());
  if (piece == 0) piece = message.size() + 1;
  for (size_t at = 0; at < message.size(); at += piece)
    Sha1_update(&context, data + at, DWORD(std::min(piece, message.size() - at)));
  BYTE digest[kSha1DigestSize];
  Sha1_final(digest, &context);
  return Hex(digest, sizeof digest);
}

// RFC 1321, appendix A.5.
const DigestCase kMd5Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
};

// FIPS 180-1 appendices A to C; RFC 3174 section 7.3 adds the fourth.
const DigestCase kSha1Suite[] = {
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {Repeat("0123456701234567012345670123456701234567012345670123456701234567", 10),
     "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
};

// The lengths run from 0 to 80 bytes. The 62-byte message leaves no room for the padding in its
// first block, and the 80-byte one fills a block and starts another.
TEST(Md5, PublishedVectors) {
  for (const DigestCase& test : kMd5Suite)
    EXPECT_EQ(Md5Of(test.message), test.digest) << "message of " << test.message.size();
}

// The 56-byte message is the shortest length whose padding needs a second block, and the 640-byte
// one ends exactly on a block boundary.
TEST(Sha1, PublishedVectors) {
  for (const DigestCase& test : kSha1Suite)
    EXPECT_EQ(Sha1Of(test.message), test.digest) << "message of " << test.message.size();
}

// Pieces that cross the 64-byte block and the 56-byte padding limit at
// every offset must not change the digest.
TEST(Hashes, SplitUpdatesGiveTheSameDigest) {
  // After 55 bytes the 0x80 mark and the 8-byte length still fit into the 64-byte block; after 56
  // they do not. Pieces of 63, 64 and 65 bytes fall just short of, on and just past a block, and
  // 1000 is longer than every message but the million-byte one.
  for (size_t piece : {1, 3, 7, 55, 56, 63, 64, 65, 127, 1000}) {
    for (const DigestCase& test : kMd5Suite)
      EXPECT_EQ(Md5Of(test.message, piece), test.digest) << "piece " << piece;
    for (const DigestCase& test : kSha1Suite)
      EXPECT_EQ(Sha1Of(test.message, piece), test.digest) << "piece " << piece;
  }
}

TEST(Hashes, FinalClearsTheFirstChainingValueAndInitStartsAfresh) {
  Sha1Context sha;
  Sha1_init(&sha);
  Sha1_update(&sha, reinterpret_cast<const BYTE*>("abc"), 3);
  BYTE digest[kSha1DigestSize];
  Sha1_final(digest, &sha);
  // Final wipes at least this word, so a finished context must go through init before it is used
  // again.
  EXPECT_EQ(sha.state[0], 0u);
  Sha1_init(&sha);
  Sha1_update(&sha, reinterpret_cast<const BYTE*>("abc"), 3);
  Sha1_final(digest, &sha);
  // Relies on "abc" being the first entry of kSha1Suite.
  EXPECT_EQ(Hex(digest, sizeof digest), kSha1Suite[0].digest);

  Md5Context md5;
  Md5_init(&md5);
  BYTE md5Digest[kMd5DigestSize];
  // Final straight after init is valid and stands for the empty message.
  Md5_final(md5Digest, &md5);
  EXPECT_EQ(md5.state[0], 0u);
}

// RFC 6229 section 2: key stream of the published keys from offset 256 on,
// the part the client uses after dropping the first 256 bytes.
struct KeyStreamCase {
  const char* key;
  // Counted from the very start of the key stream, not from the end of the drop. It must be at
  // least kRc4DroppedBytes, because the test subtracts that from an unsigned value.
  DWORD offset;
  const char* stream;
};

const KeyStreamCase kRfc6229[] = {
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 496, "42b7d0cdd918a8a33dd51781c81f4041"},
    {"0102030405", 512, "6459844432a7da923cfb3eb4980661f6"},
    {"0102030405", 752, "ec10327bde2beefd18f9277680457e22"},
    {"01020304050607", 256, "d0fdb583073ce85ab83917740ec011d5"},
    {"01020304050607", 4096, "e74b0b9731227fd37c0ec08a47ddd8b8"},
    {"0102030405060708", 256, "d0a990ff2c05fef5b90373c9ff4b870a"},
    {"0102030405060708", 4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    {"833222772a", 256, "f0daf5bab3d596839857846f73fbfe5a"},
    {"833222772a", 4096, "bf42c3018c2f7c66bfde524975768115"},
    {"1910833222772a", 256, "beaa9ec8d59bb68129f3027c96361181"},
    {"1910833222772a", 4096, "027881fab4993a1c262024a94fff3f61"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 256, "837b87e2a446ad0ef798acd02b94124f"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 4096, "e4dd2e98d6960fae0b43545456743391"},
};

TEST(Rc4, KeyStreamAfterTheDropMatchesRfc6229) {
  for (const KeyStreamCase& test : kRfc6229) {
    const std::vector<BYTE> key = FromHex(test.key);
    Rc4State state;
    Rc4_set_key(&state, key.data(), DWORD(key.size()));
    Rc4_skip(&state, kRc4DroppedBytes);
    // Skips add up: offset 496 is reached as 256 and then 240. For offset 256 this is a skip of 0,
    // which must leave the stream where it is.
    Rc4_skip(&state, test.offset - kRc4DroppedBytes);
    // RC4 XORs the key stream into the buffer, so zero bytes come out as the key stream itself.
    BYTE stream[16] = {};
    Rc4_crypt(&state, stream, sizeof stream);
    EXPECT_EQ(Hex(stream, sizeof stream), test.stream)
        << "key " << test.key << " offset " << test.offset;
  }
}

TEST(Rc4, CryptInPiecesContinuesTheSameStream) {
  const std::vector<BYTE> key = FromHex("0102030405");
  Rc4State whole, pieces;
  Rc4_set_key(&whole, key.data(), 5);
  Rc4_set_key(&pieces, key.data(), 5);
  std::vector<BYTE> a(300, 0x5A), b(300, 0x5A);
  Rc4_crypt(&whole, a.data(), 300);
  // 300 is not a multiple of 7, so 42 full pieces are followed by one of 6 bytes. Going past 256
  // bytes also takes RC4's byte-sized index through its wrap.
  for (DWORD at = 0; at < 300; at += 7) Rc4_crypt(&pieces, b.data() + at, std::min<DWORD>(7, 300 - at));
  EXPECT_EQ(a, b);
}

// The folded key, worked by hand: text "A" with one first-pass byte gives
// the key F0 00 ... 00; with 32 first-pass bytes the 0x41 spreads to every
// byte through the OR with the previous one (7 for index 0), and the second
// pass turns byte 0 into F0.
struct FoldCase {
  const char* text;
  // Independent of the text length: "A" is a single character but is run with both 1 and 32.
  DWORD firstPass;
  BYTE key[8];
};

const FoldCase kFoldCases[] = {
    {"", 32, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"A", 1, {0xF0, 0, 0, 0, 0, 0, 0, 0}},
    {"A", 32, {0xF0, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
    // Low two bits 0 and 3 take the 0x0F branch: "@" is 0x40, "C" 0x43.
    {"@", 1, {0x0F, 0, 0, 0, 0, 0, 0, 0}},
    {"C", 1, {0x0F, 0, 0, 0, 0, 0, 0, 0}},
};

// The folded key is judged by its effect: a state set up with the expected key must yield the same
// 32 bytes of key stream.
TEST(Rc4, FoldedKeyMatchesTheHandWorkedKeys) {
  for (const FoldCase& test : kFoldCases) {
    Rc4State folded, expected;
    Rc4_set_folded_key(&folded, test.text, DWORD(strlen(test.text)), test.firstPass);
    Rc4_set_key(&expected, test.key, 8);
    // Rc4_set_folded_key has already dropped these bytes itself, while Rc4_set_key drops none.
    // Without this skip the two streams would be out of step and no case would match.
    Rc4_skip(&expected, kRc4DroppedBytes);
    BYTE a[32] = {}, b[32] = {};
    Rc4_crypt(&folded, a, sizeof a);
    Rc4_crypt(&expected, b, sizeof b);
    EXPECT_EQ(Hex(a, sizeof a), Hex(b, sizeof b)) << "text \"" << test.text << "\"";
  }
}

TEST(Rc4, TwoFoldedStatesStayInStep) {
  const char* password = "monitor-secret-1";
  Rc4State send, receive;
  Rc4_set_folded_key(&send, password, DWORD(strlen(password)), 32);
  Rc4_set_folded_key(&receive, password, DWORD(strlen(password)), 32);
  std::string message = "session 2 screen update";
  std::string wire = message;
  for (int round = 0; round < 3; ++round) {
    // Encrypts in place and moves the send state on by 23 bytes, so each round uses a fresh
    // stretch of the key stream.
    Rc4_crypt(&send, reinterpret_cast<BYTE*>(wire.data()), DWORD(wire.size()));
    EXPECT_NE(wire, message);
    // Decrypting is the same XOR. It gives the text back only because the receiver has used up
    // exactly as many bytes as the sender; a skipped message would garble all later ones.
    Rc4_crypt(&receive, reinterpret_cast<BYTE*>(wire.data()), DWORD(wire.size()));
    EXPECT_EQ(wire, message);
  }
}

}  // namespace

// SSHAUTH.DAT images as the key management writes them, and broken ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/sshauth/ssh_auth_file.h"

namespace {

// Two bytes, the low one first: 500 becomes F4 01.
std::string U16(int value) { return std::string{char(value & 0xFF), char(value >> 8)}; }

// Version 1, an unused first part, then the keys by id.
std::string Image(const std::vector<std::pair<int, std::string>>& keys, const std::string& firstPart = U16(0),
                  int version = 1) {
  // Each key is its id, the length of its stored bytes and the bytes. The default first part is a
  // count of zero. No end mark is added here, while Ssh_auth_image writes a zero after the keys;
  // Find reads both forms.
  std::string image = U16(version) + firstPart + U16(int(keys.size()));
  for (const auto& [id, data] : keys) image += U16(id) + U16(int(data.size())) + data;
  return image;
}

// The key for `id`, or "-" when none is found.
std::string Find(const std::string& image, int id) {
  SshAuthBytes input(reinterpret_cast<const BYTE*>(image.data()), image.size());
  std::vector<BYTE> key;
  // "-" keeps a failed search apart from a key that was found.
  if (!Find_ssh_auth_key(input, WORD(id), key)) return "-";
  return std::string(key.begin(), key.end());
}

TEST(SshAuthFile, KeysByIdWithTheirEscapes) {
  // Two records of 3 and 1 bytes. The search must step over them by their lengths to reach the key
  // count.
  const std::string first = U16(2) + U16(3) + "abc" + U16(1) + "z";
  const std::string image = Image({{4, "four"}, {7, "a\\0b\\\\c"}, {9, "tail\\"}}, first);
  EXPECT_EQ(Find(image, 4), "four");
  // The stored bytes are a, backslash, 0, b, backslash, backslash, c; the first pair becomes a
  // zero byte and the second a single backslash. The length 5 is given because a string made from
  // the literal alone would end at that zero byte.
  EXPECT_EQ(Find(image, 7), std::string("a\0b\\c", 5)) << "seven stored bytes, five meant";
  EXPECT_EQ(Find(image, 9), "tail\\") << "a backslash at the very end stands for itself";
  EXPECT_EQ(Find(image, 5), "-");
  EXPECT_EQ(Find(image, 0), "-") << "id 0 is never a key";
  EXPECT_EQ(Find(Image({{1, "x\\yz"}}), 1), "xyz") << "any other escaped byte is that byte";
}

TEST(SshAuthFile, BrokenFilesGiveNoKey) {
  // Version, first part, key count, id and length take 2 bytes each, so the cut at 10 bytes used
  // below leaves key 3 with a length of 3 and no bytes at all.
  const std::string good = Image({{3, "key"}, {4, "next"}});
  // Every case is searched for id 3. In the last two a whole key 3 does follow, but the zero id or
  // zero length before it ends the search.
  struct Case {
    const char* what;
    std::string image;
  } const cases[] = {
      {"version 2", Image({{3, "key"}}, U16(0), 2)},
      {"empty", ""},
      {"a first part longer than the file", U16(1) + U16(1) + U16(500) + "short"},
      {"an empty record in the first part", U16(1) + U16(1) + U16(0) + U16(1) + U16(3) + U16(3) + "key"},
      {"no keys", Image({})},
      {"a key shorter than its length", good.substr(0, 10)},
      {"a zero id before it", U16(1) + U16(0) + U16(2) + U16(0) + U16(1) + "x" + U16(3) + U16(3) + "key"},
      {"a zero length before it", U16(1) + U16(0) + U16(2) + U16(5) + U16(0) + U16(3) + U16(3) + "key"},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.image, 3), "-") << c.what;
  // The undamaged image gives its second key, so the search can pass key 3; with one byte less,
  // only "nex" is left for a length of 4.
  EXPECT_EQ(Find(good, 4), "next");
  EXPECT_EQ(Find(good.substr(0, good.size() - 1), 4), "-") << "one byte short";
}

TEST(SshAuthFile, EscapingGivesBackTheBytes) {
  // A backslash followed by the digit 0 is the hard case: if the backslash were not doubled, the
  // pair would read back as a zero byte. Six bytes grow to ten, as two zero bytes and two
  // backslashes take one more each.
  const std::string key("\0\\\\0x\0", 6);
  std::vector<BYTE> stored = Escape_ssh_auth_key(reinterpret_cast<const BYTE*>(key.data()), key.size());
  EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("\\0\\\\\\\\0x\\0"));
  // The bytes are unescaped in place and the new, shorter length is returned; the resize drops
  // what is left behind it.
  stored.resize(Unescape_ssh_auth_key(stored.data(), stored.size()));
  EXPECT_EQ(std::string(stored.begin(), stored.end()), key);
}

}  // namespace

namespace {

// For images whose version is accepted. Damage further on still counts as a successful read, so
// the broken cases below go through here too.
SshAuthContents Contents(const std::string& image) {
  SshAuthBytes input(reinterpret_cast<const BYTE*>(image.data()), image.size());
  SshAuthContents contents;
  EXPECT_TRUE(Read_ssh_auth_contents(input, &contents));
  return contents;
}

// Host keys come before the bar and private keys after it, each ended by a semicolon, so one
// comparison shows what was read, in which order and into which list.
std::string Keys(const SshAuthContents& contents) {
  std::string text;
  for (const std::string& key : contents.hostKeys) text += key + ";";
  text += "|";
  for (const SshAuthPrivateKey& key : contents.privateKeys) text += std::to_string(key.id) + "=" + key.text + ";";
  return text;
}

TEST(SshAuthContents, WrittenFilesReadBackAndTheClientFindsTheKeys) {
  SshAuthContents contents;
  contents.hostKeys = {"ssh-ed25519 AAAA", "", "ssh-rsa BBBB"};
  // The text is held in its stored, escaped form: the 7 bytes written here are the 6 that Find
  // gives back below.
  contents.privateKeys = {{9, "nine\\0x"}, {3, "three"}};
  std::vector<BYTE> image;
  ASSERT_TRUE(Ssh_auth_image(contents, &image));
  const std::string bytes(image.begin(), image.end());
  // The host key count is 2, not 3, because it counts what is written. A zero length in that place
  // would end the host keys for a reader.
  EXPECT_EQ(bytes, U16(1) + U16(2) + U16(16) + "ssh-ed25519 AAAA" + U16(12) + "ssh-rsa BBBB" + U16(2) + U16(9) +
                       U16(7) + "nine\\0x" + U16(3) + U16(5) + "three" + U16(0))
      << "the empty host key is left out, the end mark follows the keys";
  EXPECT_EQ(Keys(Contents(bytes)), "ssh-ed25519 AAAA;ssh-rsa BBBB;|9=nine\\0x;3=three;");
  EXPECT_EQ(Find(bytes, 9), std::string("nine\0x", 6));
  EXPECT_EQ(Find(bytes, 3), "three");

  // An id of 0 is the end mark, so a key with that id could not be read back and the whole image
  // is refused.
  contents.privateKeys.push_back({0, "zero id"});
  EXPECT_FALSE(Ssh_auth_image(contents, &image));
  // Replaces the zero id, so that the length, above 65535, is the only reason left for the
  // refusal.
  contents.privateKeys.back() = {5, std::string(70000, 'k')};
  EXPECT_FALSE(Ssh_auth_image(contents, &image)) << "a length that does not fit 16 bits";
}

TEST(SshAuthContents, BrokenPartsEndTheReadingWithoutHarm) {
  // A fault ends the list it stands in, and the keys read before it are kept. In the first case
  // the count promises 3 host keys, but after "a" comes a length of 0; the following 1 is then
  // taken as the private key count and 4, 1, "k" as that key. A host key that runs past the end
  // leaves no private keys to read.
  struct Case {
    const char* what;
    std::string image;
    std::string keys;
  } const cases[] = {
      {"empty host key: the next value counts the private keys",
       U16(1) + U16(3) + U16(1) + "a" + U16(0) + U16(1) + U16(4) + U16(1) + "k", "a;|4=k;"},
      {"host key count larger than the file", U16(1) + U16(60000) + U16(2) + "ab", "ab;|"},
      {"host key longer than the file", U16(1) + U16(2) + U16(1) + "a" + U16(900) + "xyz", "a;|"},
      {"private key count larger than the file", U16(1) + U16(0) + U16(500) + U16(2) + U16(1) + "k", "|2=k;"},
      {"zero id", U16(1) + U16(0) + U16(3) + U16(2) + U16(1) + "k" + U16(0) + U16(1) + "z", "|2=k;"},
      {"zero length", U16(1) + U16(0) + U16(2) + U16(7) + U16(0) + U16(8) + U16(1) + "k", "|"},
      {"no key part", U16(1) + U16(1) + U16(1) + "h", "h;|"},
      {"version only", U16(1), "|"},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(Contents(c.image)), c.keys) << c.what;
  const std::string version2 = U16(2) + U16(1) + U16(1) + "h";
  SshAuthBytes input(reinterpret_cast<const BYTE*>(version2.data()), version2.size());
  SshAuthContents contents;
  // Filled beforehand to show that a refused version empties the result instead of leaving old
  // keys in it.
  contents.hostKeys = {"left over"};
  EXPECT_FALSE(Read_ssh_auth_contents(input, &contents));
  EXPECT_TRUE(contents.hostKeys.empty());
}

}  // namespace

// The Ferrogate server's typed texts: the reconnect string's escapes both
// ways, and the custom key's digest against sha1sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shared/hostprofile/ferrogate_text.h"
#include "tests/support/device_test.h"

namespace {

// Decodes typed text for comparison. The length comes from the parser and not from a terminator,
// so NUL bytes in the result survive.
std::string Bytes_of(const std::u16string& text) {
  BYTE out[kReconnectStringSize];
  int length = 0, position = 0;
  if (Parse_reconnect_string(text, out, &length, &position) != ReconnectParse::kOk) return "<fault>";
  return std::string(reinterpret_cast<const char*>(out), size_t(length));
}

TEST(ReconnectText, ShownWithEscapesAndReadBackToTheSameBytes) {
  struct Case {
    std::string bytes;
    // The second form escapes letters and '~' too: 'A' is shown as %41, where the first form
    // leaves it as it is. Reading takes both forms alike.
    std::u16string shown, shownIbm;
  };
  const std::vector<Case> cases = {
      {"A\r%", u"A%0D%25", u"%41%0D%25"},
      {" a b ", u"%20a b%20", u"%20%61%20%62%20"},  // a trimmed edit keeps the end blanks
      {" ", u"%20", u"%20"},
      {std::string("\0\x7F\xFF~", 4), u"%00%7F%FF~", u"%00%7F%FF%7E"},
      {"", u"", u""},
  };
  for (const Case& c : cases) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(c.bytes.data());
    EXPECT_EQ(Escape_reconnect_string(bytes, int(c.bytes.size())), c.shown);
    EXPECT_EQ(Escape_reconnect_string(bytes, int(c.bytes.size()), true), c.shownIbm);
    EXPECT_EQ(Bytes_of(c.shown), c.bytes);
    EXPECT_EQ(Bytes_of(c.shownIbm), c.bytes);
  }
  // Every byte value, in both forms, and never more than 512 bytes shown.
  std::vector<BYTE> all(600);
  // BYTE(k) wraps at 256, so the 600 bytes hold each value at least twice, and the 512 that are
  // shown still cover them all.
  for (size_t k = 0; k < all.size(); ++k) all[k] = BYTE(k);
  for (bool ibm : {false, true}) {
    const std::u16string shown = Escape_reconnect_string(all.data(), int(all.size()), ibm);
    // An escaped byte takes three characters, a percent sign and two digits, so 512 bytes need at
    // most 1536.
    EXPECT_LE(shown.size(), 3u * kReconnectStringSize);
    EXPECT_EQ(Bytes_of(shown), std::string(all.begin(), all.begin() + kReconnectStringSize));
  }
}

TEST(ReconnectText, CheckedWholeBeforeItIsDecoded) {
  struct Case {
    std::u16string typed;
    ReconnectParse result;
    // Counted from 1, with 0 when no single character is at fault, as for text that is only too
    // long. `bytes` counts what was decoded before the fault: in "a%%%" the 'a' and the pair "%%"
    // make 2, and the lone '%' at 4 lacks its digits at 5. In the last case '%' is character 601
    // and '4' is 602, so the fault is at 603, and it takes precedence over the length.
    int position;
    int bytes;
  };
  const std::vector<Case> cases = {
      {u"A%0D%%", ReconnectParse::kOk, 0, 3},
      {u"%0G", ReconnectParse::kBadEscape, 3, 0},
      {u"%G0", ReconnectParse::kBadEscape, 2, 0},
      {u"ab%", ReconnectParse::kBadEscape, 4, 2},  // one past the end
      {u"a%%%", ReconnectParse::kBadEscape, 5, 2},
      {u"x\u0100", ReconnectParse::kWideCharacter, 2, 1},
      {u"\u00E9", ReconnectParse::kOk, 0, 1},
      {std::u16string(512, u'x'), ReconnectParse::kOk, 0, 512},
      {std::u16string(515, u'x'), ReconnectParse::kTooLong, 0, 515},
      // A fault after the 512th byte is still found where it is.
      {std::u16string(600, u'x') + u"%4", ReconnectParse::kBadEscape, 603, 600},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that a 0 was written by the check and not left over.
    int position = -1, bytes = -1;
    EXPECT_EQ(Check_reconnect_string(c.typed, &position, &bytes), c.result) << c.typed.size();
    EXPECT_EQ(position, c.position) << c.typed.size();
    EXPECT_EQ(bytes, c.bytes) << c.typed.size();
  }
}

TEST(CustomKey, EightPrintableCharactersWithoutAQuote) {
  // Blank and '~' are the two ends of the printable range and are accepted. The quote, the tab and
  // the accented letter each spoil a key of the right length.
  const std::vector<std::pair<std::u16string, bool>> cases = {
      {u"12345678", true}, {u"1234567", false}, {u"1234\"678", false}, {u"1234 67~", true},
      {u"1234\u00E978", false}, {u"1234\t678", false}, {u"", false}};
  for (const auto& [key, valid] : cases) EXPECT_EQ(Is_valid_custom_key(key), valid) << key.size();
}

// What sha1sum prints for the bytes, or empty without it.
std::string Sha1sum_of(const std::string& bytes) {
  const std::string file = qx::test::MakeScratchFolder("ferrogate-key") + "/key.txt";
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  std::string printed;
  // The file is closed by now, so the shell reads it whole. Errors are discarded, and without the
  // tool nothing is printed.
  if (FILE* in = popen(("sha1sum < '" + file + "' 2>/dev/null").c_str(), "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, in)) printed = line;
    pclose(in);
  }
  std::remove(file.c_str());
  // Keeps the digest without the rest of the line; on empty output this is simply empty.
  return printed.substr(0, 40);
}

TEST(CustomKey, TheDigestIsWhatSha1sumSays) {
  if (Sha1sum_of("x").size() != 40) GTEST_FAIL() << "sha1sum is not installed (Debian coreutils)";
  // The digest takes keys of other lengths than the eight characters of the check above. 55 bytes
  // are the most that fit one SHA-1 block with their padding, 64 fill a block exactly, and 255 run
  // over several.
  const std::vector<std::string> keys = {"12345678", "password", "The key of dock 3 ~!@#$%^&*()",
                                         std::string(255, 'k'), std::string(64, 'a'), std::string(55, 'b')};
  for (const std::string& key : keys) {
    BYTE digest[kFerrogateKeySize];
    Custom_key_digest(key.data(), int(key.size()), digest);
    char hex[2 * kFerrogateKeySize + 1];
    // Each call writes two digits and a NUL, which the next pair overwrites; the last NUL ends the
    // string and is the + 1 in the size.
    for (int k = 0; k < kFerrogateKeySize; ++k) std::snprintf(hex + 2 * k, 3, "%02x", digest[k]);
    EXPECT_EQ(std::string(hex), Sha1sum_of(key)) << key;
  }
}

}  // namespace

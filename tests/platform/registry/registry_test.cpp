/*
 * Checks a registry kept in a text file, registry.txt, under the test's root folder. Tests change
 * keys and values through the Windows calls, then often call Reload so that the next read has to
 * come from the file and not from memory. Others write the file by hand, make saving fail, or
 * change it from a second process or several threads. The fixture remembers the handles opened
 * through its helpers and closes them at the end. Saving replaces the file by renaming a new one
 * over it, which several tests rely on.
 */
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/codepage.h"
#include "tests/support/device_test.h"

namespace {

using Bytes = std::vector<BYTE>;

// Gives the bytes of UTF-16 text with the low byte first, as the registry stores it: "ab" becomes
// 61 00 62 00, followed by 00 00 unless terminated is false.
Bytes Wide(std::u16string_view text, bool terminated = true) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

class RegistryTest : public qx::test::DeviceTest {
 protected:
  void TearDown() override {
    // Some tests delete keys whose handles are still listed here, so the result of closing is
    // ignored.
    for (HKEY key : keys_) RegCloseKey(key);
    DeviceTest::TearDown();
  }

  HKEY Create(HKEY parent, const char16_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    // EXPECT rather than ASSERT, since a function that returns a handle can't leave through
    // ASSERT.
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              disposition),
              ERROR_SUCCESS);
    keys_.push_back(key);
    return key;
  }

  LONG Open(HKEY parent, const char16_t* path, HKEY& key) {
    LONG result = RegOpenKeyExW(parent, path, 0, KEY_READ, &key);
    // Only a handle that was really opened is kept for closing. A failed open returns its error
    // for the test to compare.
    if (result == ERROR_SUCCESS) keys_.push_back(key);
    return result;
  }

  void Set(HKEY key, const char16_t* name, DWORD type, const Bytes& data) {
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }

  // The value's type and bytes, read with a size query first.
  LONG Get(HKEY key, const char16_t* name, DWORD& type, Bytes& data) {
    DWORD size = 0;
    // Any error of the size query is returned at once, with data left as it was, so callers may
    // look at data only after ERROR_SUCCESS.
    if (LONG result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size)) return result;
    // The filler makes bytes that the second query fails to write stand out in a comparison, where
    // zeros could pass for real data.
    data.assign(size, 0xEE);
    LONG result = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    data.resize(size);
    return result;
  }

  std::string HiveText() {
    // Read in binary so that comparisons see the exact bytes, line ends included. A missing file
    // gives an empty string.
    std::ifstream in(Root() + "/registry.txt", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  void WriteHiveText(const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before a test calls Reload.
    std::ofstream(Root() + "/registry.txt", std::ios::binary) << text;
  }

  std::vector<std::string> StrayTempFiles() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(Root())) {
      std::string name = entry.path().filename().string();
      if (name.find(".tmp") != std::string::npos) found.push_back(name);
    }
    return found;
  }

 private:
  // Handles from Create and Open, owned by the fixture. A test that closes a handle itself must
  // get it by a direct call, or TearDown would close it a second time.
  std::vector<HKEY> keys_;
};

// Quotes, backslashes, control characters, a pair and a lone surrogate,
// and a NUL inside.
std::u16string OddText() {
  // The lone surrogate and the NUL are added as single characters: a literal can't hold the first,
  // and appending a literal would stop at the second.
  std::u16string text = u"quote\" back\\ tab\t nl\n \u00e9 \U0001F600 ";
  text += char16_t(0xD800);
  text += u" lone";
  text += char16_t(0);
  text += u"inner";
  return text;
}

// Sets or clears CAP_FOWNER in the calling thread's effective set; the
// permitted set keeps it, so it can be set again.
bool SetFownerEffective(bool on) {
  // Process id 0 means the calling thread. Version 3 of the interface uses two data blocks of 32
  // bits each, and CAP_FOWNER lies in the first.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  // The current sets are read first so that writing them back changes one bit and leaves the other
  // capabilities alone.
  if (syscall(SYS_capget, &header, data) != 0) return false;
  if (on)
    data[0].effective |= 1u << CAP_FOWNER;
  else
    data[0].effective &= ~(1u << CAP_FOWNER);
  return syscall(SYS_capset, &header, data) == 0;
}

// While it lives, `file` in `folder` cannot be replaced, on any file system:
// both belong to another user, the folder is sticky and open to all, and
// this thread acts without CAP_FOWNER, so a rename over the file is refused
// while a file can still be made beside it. Needs root, as CI runs.
class ReplacingRefused {
 public:
  // The capability is dropped last, because without it this thread couldn't chmod a folder that it
  // has just given away. On() is true only if every step worked; tests must check it before they
  // rely on the refusal.
  ReplacingRefused(const std::string& folder, const std::string& file) : folder_(folder), file_(file) {
    struct stat info;
    if (stat(folder_.c_str(), &info) != 0) return;
    mode_ = info.st_mode & 07777;
    on_ = chown(file_.c_str(), kNobody, kNobody) == 0 && chown(folder_.c_str(), kNobody, kNobody) == 0 &&
          chmod(folder_.c_str(), 01777) == 0 && SetFownerEffective(false);
  }
  // The capability comes back first, since chmod on another user's folder needs it. The owner is
  // set to user 0, which matches the need to run as root.
  ~ReplacingRefused() {
    SetFownerEffective(true);
    chmod(folder_.c_str(), mode_);
    chown(folder_.c_str(), 0, 0);
    chown(file_.c_str(), 0, 0);
  }
  bool On() const { return on_; }

 private:
  // It only has to be a user other than the one running the test, so that the sticky rule applies.
  static constexpr uid_t kNobody = 65534;
  std::string folder_, file_;
  mode_t mode_ = 0700;
  bool on_ = false;
};

struct ValueCase {
  const char16_t* name;
  DWORD type;
  Bytes data;
};

TEST_F(RegistryTest, EveryValueRoundTripsThroughTheFile) {
  // The multi-string gives its length, 9, because it holds NULs: 3 + 1 + 3 + 1 + 1. Several
  // entries have data that doesn't fit their type, such as a 3-byte dword or text of odd length,
  // and must come back byte for byte and not be repaired.
  const ValueCase cases[] = {
      {u"Text", REG_SZ, Wide(u"\\Program Files\\Sablirox")},
      {u"Expand", REG_EXPAND_SZ, Wide(u"%windir%\\x")},
      {u"Multi", REG_MULTI_SZ, Wide(std::u16string_view(u"one\0two\0\0", 9), false)},
      {u"EmptyMulti", REG_MULTI_SZ, Wide(u"", true)},
      {u"Number", REG_DWORD, {0x2A, 0, 0, 0x80}},
      {u"Blob", REG_BINARY, {0, 1, 0xFF, '\n', '"', '\\', ']'}},
      {u"EmptyBlob", REG_BINARY, {}},
      {u"Odd text", REG_SZ, Wide(OddText())},
      {u"Unterminated", REG_SZ, Wide(u"abc", false)},
      {u"Odd length", REG_SZ, {'a', 0, 'b'}},
      {u"Short dword", REG_DWORD, {1, 2, 3}},
      {u"Other type", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"", REG_SZ, Wide(u"the default")},
      {u"Name \"with\" \\ and \u00fc", REG_SZ, Wide(u"x")},
  };
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Test\\Odd]Name \u00e4\x01");
  for (const ValueCase& c : cases) Set(key, c.name, c.type, c.data);
  // The parent key has no values of its own but still gets a section in the file.
  EXPECT_NE(HiveText().find("[HKEY_LOCAL_MACHINE\\Software\\Test]"), std::string::npos);

  // From here on the answers come from the file. The handle opened before must go on working after
  // the reload.
  qx::registry::Reload();
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(qx::NarrowUtf8(c.name));
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(Get(key, c.name, type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  // The key's odd name came back too.
  HKEY again = nullptr;
  // The name is given in other capitals, with the accented letter as well, so matching regardless
  // of case must go beyond ASCII.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\test\\odd]name \u00c4\x01", again),
            ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueriesAnswerSizes) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Sizes");
  Set(key, u"Name", REG_SZ, Wide(u"abcd"));
  Set(key, nullptr, REG_SZ, Wide(u"default"));

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 10u);  // bytes, with the terminator

  BYTE buffer[16];
  // One byte less than the 10 needed. The call fails but still reports the full size, so a caller
  // can enlarge its buffer and try again.
  size = 9;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 10u);
  // A buffer without a size is refused, since the call couldn't know how much it may write.
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(Bytes(buffer, buffer + size), Wide(u"abcd"));

  // The default value answers to a null and to an empty name.
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u""}) {
    DWORD type2 = 0;
    Bytes data;
    EXPECT_EQ(Get(key, name, type2, data), ERROR_SUCCESS);
    EXPECT_EQ(data, Wide(u"default"));
  }
  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // The value is deleted under other capitals; the second attempt shows that it is gone under its
  // original name too.
  EXPECT_EQ(RegDeleteValueW(key, u"NAME"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"Name"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeysAreCreatedOpenedAndClosed) {
  DWORD disposition = 0;
  Create(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\MixedCase\\Deep", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // Another spelling of the same path must find the existing key and not make a second one beside
  // it.
  Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\quorvane\\MIXEDCASE\\deep", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  HKEY key = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"software\\QUORVANE", key), ERROR_SUCCESS);
  WCHAR name[32];
  DWORD length = 32;
  ASSERT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"MixedCase");  // as first created
  // The length returned leaves out the terminator, unlike the sizes of string values, which count
  // it.
  EXPECT_EQ(length, 9u);

  HKEY missing = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Nothing", missing), ERROR_FILE_NOT_FOUND);
  // The two roots are separate: a path made under one doesn't exist under the other.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Quorvane", missing), ERROR_FILE_NOT_FOUND);

  // The predefined roots aren't opened handles, so closing one succeeds and has no effect; the
  // opens that follow still work.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  HKEY closed = nullptr;
  // Opened directly and not through Open, because this test closes the handle itself and the
  // fixture must not close it again.
  ASSERT_EQ(RegOpenKeyExW(key, u"MixedCase", 0, KEY_READ, &closed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // A closed handle is remembered as invalid, for a second close as well as for the reads and
  // writes below.
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(closed, u"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(closed, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>("1234"), 4),
            ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubtree) {
  // These two handles stay open while the tree above them is deleted, which is what the checks on
  // leaf and middle need.
  HKEY middle = Create(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Middle");
  HKEY leaf = Create(middle, u"Leaf");
  Set(leaf, u"v", REG_DWORD, {1, 0, 0, 0});
  Create(HKEY_LOCAL_MACHINE, u"Software\\Kept");

  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"software\\GONE"), ERROR_SUCCESS);
  HKEY key = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Middle\\Leaf", key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Kept", key), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes data;
  // A handle to a deleted key is still a valid handle, so the error is ERROR_KEY_DELETED and not
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(Get(leaf, u"v", type, data), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExW(middle, u"v", 0, REG_BINARY, nullptr, 0), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Gone"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(HiveText().find("Gone"), std::string::npos);

  // Still deleted when the hive is read again.
  qx::registry::Reload();
  EXPECT_EQ(Get(leaf, u"v", type, data), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, EnumerationOrderAndEnd) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Enum");
  // Made out of order on purpose: keys are listed sorted regardless of case, while values are
  // listed in the order in which they were first set.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma"}) Create(key, name);
  Set(key, u"z", REG_DWORD, {1, 0, 0, 0});
  Set(key, u"a", REG_SZ, Wide(u"text"));
  Set(key, u"Z", REG_DWORD, {2, 0, 0, 0});  // the same value again

  // The first pass reads the state in memory, the second what the file gave back after Reload.
  // Both must show the same order.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<std::u16string> keys;
    WCHAR name[16];
    DWORD length = 16;
    // The call overwrites length with the length of the name, so it is set back to the full 16
    // characters before each step.
    for (DWORD i = 0; RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                      ERROR_SUCCESS;
         ++i, length = 16)
      keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    EXPECT_EQ(RegEnumKeyExW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    length = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);

    std::vector<std::u16string> values;
    DWORD type = 0, size = 0;
    length = 16;
    for (DWORD i = 0; RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size) ==
                      ERROR_SUCCESS;
         ++i, length = 16)
      values.push_back(name);
    // Setting Z again replaced the data of z but kept its place and its first spelling, so there
    // are two values and not three.
    EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"a"}));
    BYTE data[4];
    size = 4;
    length = 16;
    // Index 1 is the text value, which takes (4 + 1) * 2 = 10 bytes. A buffer of 4 is refused, but
    // type and size are still filled in.
    EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, REG_SZ);
    // Even the one-letter name z needs 2 characters with its terminator.
    length = 1;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    qx::registry::Reload();
  }
}

// A value set to what it already holds leaves the file alone (the same
// file, not one written anew and renamed over it); any other type or
// bytes is a change, saved as before.
TEST_F(RegistryTest, ASetThatChangesNothingLeavesTheFile) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Same");
  Set(key, u"Value", REG_BINARY, {1, 2, 3});
  Set(key, u"Empty", REG_BINARY, {});
  // A save renames a new file into place, which changes the inode number, so comparing it tells
  // whether the file was written anew even if its contents are the same.
  auto inode = [&] {
    struct stat info {};
    EXPECT_EQ(stat((Root() + "/registry.txt").c_str(), &info), 0);
    return info.st_ino;
  };
  struct Case {
    const char* what;
    const char16_t* name;
    DWORD type;
    Bytes data;
    bool rewritten;
  };
  // The rows build on each other. After the row that changes the type, the value is REG_NONE, so
  // the later rows use that type too and differ from the stored value only in their bytes.
  const Case cases[] = {
      {"the same type and bytes", u"Value", REG_BINARY, {1, 2, 3}, false},
      {"the same, named in another case", u"VALUE", REG_BINARY, {1, 2, 3}, false},
      {"the same empty value", u"Empty", REG_BINARY, {}, false},
      {"another type, the same bytes", u"Value", REG_NONE, {1, 2, 3}, true},
      {"other bytes", u"Value", REG_NONE, {1, 2, 4}, true},
      {"more bytes", u"Value", REG_NONE, {1, 2, 4, 0}, true},
      {"a new value", u"Other", REG_BINARY, {1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ino_t before = inode();
    Set(key, c.name, c.type, c.data);
    EXPECT_EQ(inode() != before, c.rewritten);
    // Read back in both cases, so a skipped save can't hide a change that was wrongly ignored.
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(Get(key, c.name, type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  qx::registry::Reload();
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(key, u"Value", type, data), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_NONE));
  EXPECT_EQ(data, (Bytes{1, 2, 4, 0}));
}

TEST_F(RegistryTest, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Safe");
  Set(key, u"Old", REG_DWORD, {1, 0, 0, 0});
  // Successful saves must not leave temporary files either; this makes sure that a stray one found
  // later comes from the failed save.
  EXPECT_TRUE(StrayTempFiles().empty());
  const std::string before = HiveText();

  LONG result = ERROR_SUCCESS;
  {
    const ReplacingRefused refused(Root(), Root() + "/registry.txt");
    ASSERT_TRUE(refused.On()) << "root (as CI runs) gives files away and drops CAP_FOWNER";
    // The result is stored and checked after the block, once the folder's owner, its mode and the
    // capability are restored.
    result = RegSetValueExW(key, u"New", 0, REG_BINARY, nullptr, 0);
  }
  EXPECT_EQ(result, ERROR_CANTWRITE);
  EXPECT_TRUE(StrayTempFiles().empty());
  EXPECT_EQ(HiveText(), before);
  // The refused change is not kept in memory either.
  DWORD type = 0;
  Bytes data;
  EXPECT_EQ(Get(key, u"Old", type, data), ERROR_SUCCESS);
  // Memory and file must agree: if the value stayed in memory, the program would see a setting
  // that is gone after the next load.
  EXPECT_EQ(Get(key, u"New", type, data), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AHandEditedFileLoadsWhatItCan) {
  // Mixes lines that must load with lines that must be dropped. The short root name HKLM, a
  // doubled backslash in a path, spaces around a section and both line endings are accepted. An
  // unknown root must not stop the sections after it from loading.
  const std::string text =
      "# written by hand\r\n"
      "; another comment\r\n"
      "\r\n"
      "   [HKLM\\Software\\\\Edited]   \r\n"
      "\"Count\" dword 17\r\n"
      "\"Hex\" dword 0x0000ff00\r\n"
      "@ sz \"default\"\r\n"
      "\"Bad escape\" sz \"\\q\"\r\n"
      "\"Unclosed\" sz \"abc\r\n"
      "\"Bytes\" binary hex 0102 ff\r\n"
      "\"Garbage\" sz \"x\" trailing\r\n"
      "no quotes at all\r\n"
      "\"Type\" 99999999999 hex 00\r\n"
      "[HKEY_NOWHERE\\X]\r\n"
      "\"Lost\" dword 1\r\n"
      "[\"HKEY_CURRENT_USER\\\\Esc\\x41ped\"]\r\n"
      "\"List\" multi_sz \"a\" \"b\"\r\n"
      "[HKEY_CURRENT_USER\\Unfinished\n"
      "\xff\xfe binary \x01\n";
  WriteHiveText(text);
  qx::registry::Reload();

  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Edited", key), ERROR_SUCCESS);
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(key, u"Count", type, data), ERROR_SUCCESS);
  // Numbers are decimal unless they start with 0x, and are stored low byte first: 17 is 11 00 00
  // 00, and 0xff00 is 00 FF 00 00.
  EXPECT_EQ(data, (Bytes{17, 0, 0, 0}));
  ASSERT_EQ(Get(key, u"Hex", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, (Bytes{0, 0xFF, 0, 0}));
  ASSERT_EQ(Get(key, u"", type, data), ERROR_SUCCESS);
  ASSERT_EQ(Get(key, u"Bytes", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, (Bytes{1, 2, 0xFF}));
  // Each bad line loses only its own value. Bytes, which stands between two of them, has already
  // been found above.
  for (const char16_t* bad : {u"Bad escape", u"Unclosed", u"Garbage", u"Type"})
    EXPECT_EQ(Get(key, bad, type, data), ERROR_FILE_NOT_FOUND);
  // A section name may be quoted and then use escapes; \x41 is the letter A.
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"EscAped", key), ERROR_SUCCESS);
  ASSERT_EQ(Get(key, u"List", type, data), ERROR_SUCCESS);
  // The view holds a, NUL, b, NUL, and Wide adds the final NUL that ends the list, 10 bytes in
  // all.
  EXPECT_EQ(data, Wide(std::u16string_view(u"a\0b\0", 4)));

  // Reading never rewrites the file; a change does, keeping what was read.
  EXPECT_EQ(HiveText(), text);
  Set(key, u"Added", REG_DWORD, {5, 0, 0, 0});
  qx::registry::Reload();
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Edited", key), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Count", type, data), ERROR_SUCCESS);
}

// A damaged file is not silently replaced: it is kept whole in a dated copy
// beside it, noted once, and the change that follows writes what was read.
TEST_F(RegistryTest, ADamagedFileIsKeptBesideItAndNotedOnce) {
  // With the clock held still, the time in the copy's name can be written out in full below.
  qx::time::UseManualClock(1797037323456LL, 0);  // 2026-12-12 01:02:03 local
  // The last line has a type but no number, which is enough to count the whole file as damaged
  // although the value before it loads.
  const std::string text = "[HKLM\\Software\\Kept]\n\"Good\" dword 1\n\"Bad\" dword\n";
  WriteHiveText(text);
  qx::registry::Reload();
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Kept", key), ERROR_SUCCESS);
  EXPECT_TRUE(qx::registry::ProblemsWaiting());
  // Taking the problems also empties the list, which the later checks on waiting and repeated
  // notes depend on.
  auto problems = qx::registry::TakeProblems();
  ASSERT_EQ(problems.size(), 1u);
  const std::string copy = Root() + "/registry.txt.damaged-20261212-010203";
  EXPECT_EQ(problems[0].kind, qx::registry::Problem::Kind::kDamaged);
  EXPECT_EQ(problems[0].file, Root() + "/registry.txt");
  EXPECT_EQ(problems[0].detail, copy);
  EXPECT_FALSE(qx::registry::ProblemsWaiting());

  Set(key, u"Added", REG_DWORD, {2, 0, 0, 0});
  std::ifstream kept(copy, std::ios::binary);
  // The copy must hold the damaged file as it was, with the bad line, even after the change has
  // rewritten the original.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
  EXPECT_EQ(HiveText().find("\"Bad\""), std::string::npos) << "the change wrote what was read";
  EXPECT_TRUE(qx::registry::TakeProblems().empty()) << "noted once";

  // Another damaged file of the same second gets a copy of its own.
  WriteHiveText(text + "junk\n");
  qx::registry::Reload();
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Software\\Kept", key), ERROR_SUCCESS);
  problems = qx::registry::TakeProblems();
  ASSERT_EQ(problems.size(), 1u);
  // The clock hasn't moved, so the dated name is already taken. The suffix keeps the first copy
  // from being overwritten.
  EXPECT_EQ(problems[0].detail, copy + "-1");
}

// A change that cannot be saved fails, is not kept, and is noted with why.
TEST_F(RegistryTest, AChangeThatCannotBeSavedIsNoted) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Unsaved");
  Set(key, u"Before", REG_DWORD, {7, 0, 0, 0});
  const std::string before = HiveText();
  // A limit of 0 makes each write fail as if the disk were full; -1 lifts it again.
  qx::fs::SetWriteLimit(0);
  EXPECT_EQ(RegSetValueExW(key, u"Lost", 0, REG_DWORD, Bytes{1, 0, 0, 0}.data(), 4), ERROR_CANTWRITE);
  // The delete has to be undone as well: the Set near the end still works through the same handle.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Unsaved"), ERROR_CANTWRITE);
  qx::fs::SetWriteLimit(-1);
  EXPECT_EQ(HiveText(), before) << "the file is kept whole";
  const auto problems = qx::registry::TakeProblems();
  // Each failed change leaves its own note, one for the value and one for the delete, in contrast
  // to the single note for a damaged file.
  ASSERT_EQ(problems.size(), 2u);
  for (const auto& problem : problems) {
    EXPECT_EQ(problem.kind, qx::registry::Problem::Kind::kNotSaved);
    EXPECT_EQ(problem.file, Root() + "/registry.txt");
    EXPECT_EQ(problem.detail, std::strerror(ENOSPC));
  }
  DWORD type = 0;
  Bytes data;
  EXPECT_EQ(Get(key, u"Lost", type, data), ERROR_FILE_NOT_FOUND);
  Set(key, u"Kept", REG_DWORD, {1, 0, 0, 0});
  EXPECT_TRUE(qx::registry::TakeProblems().empty());
}

TEST_F(RegistryTest, AnotherProcessSeesChanges) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Shared");
  Set(key, u"Mine", REG_DWORD, {1, 0, 0, 0});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's hive is a copy of this one; its change goes through the file.
    BYTE value[4] = {2, 0, 0, 0};
    // The child leaves through _exit so that it runs neither the fixture's TearDown nor the rest
    // of the test program. Its exit status carries the result back to the parent.
    _exit(RegSetValueExW(key, u"Theirs", 0, REG_DWORD, value, 4) == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  DWORD type = 0;
  Bytes data;
  // There is no Reload here: the parent has to notice by itself that the file has changed. The
  // check on Mine shows that the child's save kept the existing value.
  EXPECT_EQ(Get(key, u"Theirs", type, data), ERROR_SUCCESS);
  EXPECT_EQ(Get(key, u"Mine", type, data), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ChangesFromManyThreads) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([key, t] {
      for (int i = 0; i < 10; ++i) {
        // The names don't collide: thread 0 writes v0 to v9, thread 1 v100 to v109, up to v309.
        // Four threads with ten values each give the 40 counted at the end.
        std::u16string name = u"v" + qx::WidenUtf8(std::to_string(t * 100 + i));
        DWORD value = static_cast<DWORD>(i);
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Counting after a reload shows that every change reached the file; a save that overwrote
  // another thread's change would lower the count.
  qx::registry::Reload();
  DWORD count = 0;
  WCHAR name[16];
  for (DWORD length = 16; RegEnumValueW(key, count, name, &length, nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
       length = 16)
    ++count;
  EXPECT_EQ(count, 40u);
}

}  // namespace

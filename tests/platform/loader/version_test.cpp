// Version resources of PE files made by Debian's mingw binutils
// (tests/fixtures/packages/versions), checked against python3-pefile.
#include <fstream>

#include "platform/loader/version.h"
#include "tests/support/device_test.h"
#include "tests/support/process.h"

namespace {

// Copies fixtures to the device and reads them through the version functions: ask for the size,
// fetch the block, then query values inside it. The queried pointers lead into the block, so it
// has to outlive them.
class VersionTest : public qx::test::DeviceTest {
 protected:
  std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(QX_VERSION_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // FileVersion through our reader; empty when there is none.
  std::u16string FileVersion(const char16_t* path) {
    // Starts at a value other than 0, so the check below proves that the call sets it.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    EXPECT_EQ(handle, 0u);
    if (!size) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, handle, size, block.data())) return {};
    void* text = nullptr;
    UINT length = 0;
    // The block name joins language 0409 (US English) and code page 04B0 (1200, Unicode).
    if (!VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &text, &length)) return {};
    // The length counts characters and can include the ending zero, which is trimmed before the
    // comparison.
    std::u16string value(static_cast<const char16_t*>(text), length);
    while (!value.empty() && value.back() == 0) value.pop_back();
    return value;
  }
};

// Without pefile our reader still runs over each fixture, but the test fails at the end, so a
// missing reference can't look like agreement.
TEST_F(VersionTest, FileVersionsAgreeWithPefile) {
  const char* names[] = {"v1_0_0_2.dll", "v1_2_0_0.dll", "v2_0_0_0.dll", "dots_1_3.dll", "plain.dll"};
  const bool pefile = qx::test::First_output_line("/usr/bin/python3 -c 'import pefile; print(1)' 2>/dev/null") == "1";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    WriteDeviceFile(u"\\lib.dll", Fixture(name));
    const std::string ours = qx::NarrowUtf8(FileVersion(u"\\lib.dll"));
    if (!pefile) continue;
    // The brackets separate a file without a version, which prints "[]", from a script that failed
    // and printed nothing.
    const std::string reference = qx::test::First_output_line(
        "/usr/bin/python3 -c 'import pefile,sys\n"
        "pe=pefile.PE(sys.argv[1]); v=\"\"\n"
        "for fi in getattr(pe,\"FileInfo\",[]) or []:\n"
        " for e in fi:\n"
        "  for st in getattr(e,\"StringTable\",[]):\n"
        "   v=st.entries.get(b\"FileVersion\",b\"\").decode()\n"
        "print(\"[\"+v+\"]\")' '" + std::string(QX_VERSION_FIXTURES) + "/" + name + "'");
    EXPECT_EQ("[" + ours + "]", reference);
  }
  if (!pefile) GTEST_FAIL() << "python3-pefile is missing: only our reader ran";
}

TEST_F(VersionTest, TheFixedInformationAndMissingBlocks) {
  WriteDeviceFile(u"\\v.dll", Fixture("v1_2_0_0.dll"));
  const DWORD size = GetFileVersionInfoSizeW(u"\\v.dll", nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  // A buffer one byte too small is refused outright and not filled in part.
  EXPECT_FALSE(GetFileVersionInfoW(u"\\v.dll", 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(GetFileVersionInfoW(u"\\v.dll", 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is the major and the low word the minor number, so 0x00010002 is version 1.2.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  // One translation is a pair of 16-bit values, language and code page, hence 4 bytes.
  EXPECT_EQ(length, 4u);
  // The file has no block for language 0407, and the query doesn't fall back to another one.
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040704b0\\FileVersion", &value, &length));
  WriteDeviceFile(u"\\plain.dll", Fixture("plain.dll"));
  WriteDeviceFile(u"\\text.dll", "MZ but nothing else");
  // Three failures that must stay distinct: a module without a version resource, a file that isn't
  // a module, and no file.
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\plain.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"\\text.dll", ERROR_BAD_EXE_FORMAT},
      {u"\\none.dll", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileVersionInfoSizeW(c.path, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(VersionTest, EveryCutOfAFixtureIsRefusedOrReadWithinIt) {
  const std::string whole = Fixture("v2_0_0_0.dll");
  // Steps of 7 make the cuts fall on every remainder modulo 4, so they also hit the middle of
  // aligned fields.
  for (size_t size = 0; size < whole.size(); size += 7) {
    std::vector<BYTE> block;
    DWORD error = 0;
    if (qx::resource::ReadVersionBlock(reinterpret_cast<const BYTE*>(whole.data()), size, block, error)) {
      void* value = nullptr;
      UINT length = 0;
      if (VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length)) {
        // The length is in 16-bit characters and so is doubled to get the end in bytes.
        EXPECT_LE(static_cast<BYTE*>(value) + length * 2, block.data() + block.size());
      }
    }
  }
}

}  // namespace

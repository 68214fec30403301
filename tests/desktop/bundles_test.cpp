// The language bundles of Yarrowby and Drovel: x86 resource-only modules
// beside the programs, loaded as resource modules on the desktop, refused
// on the device (another machine) and when damaged, so that the caller's
// fallback runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/loader/resource.h"
#include "platform/windows.h"
#include "tests/support/desktop_test.h"
#include "tests/support/process.h"

namespace qx::test {
namespace {

const std::filesystem::path kBin = std::filesystem::read_symlink("/proc/self/exe").parent_path();

struct Bundle {
  const char16_t* name;
  WORD dialog;        // a dialog template it holds
  UINT string;        // a string it holds
  const char16_t* text;
};
const Bundle kBundles[] = {
    {u"ResourceENU_7_3.dll", 118, 145, u"The terminal type list termtype.dat is missing or empty."},
    {u"ENUDrovel.dll", 100, 57344, u"Drovel"},
};

std::string BytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using BundleTest = DesktopTest;

TEST_F(BundleTest, OnTheDesktopABundleIsAResourceModule) {
  for (const Bundle& bundle : kBundles) {
    SCOPED_TRACE(NarrowUtf8(bundle.name));
    HMODULE module = LoadLibraryW(bundle.name);
    ASSERT_NE(module, nullptr) << GetLastError();
    WCHAR text[128] = {};
    EXPECT_GT(LoadStringW(module, bundle.string, text, 128), 0);
    EXPECT_EQ(std::u16string(text), bundle.text);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(bundle.dialog), RT_DIALOG), nullptr);
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST(BundleOnTheDevice, IsAnotherMachinesModule) {
  for (const Bundle& bundle : kBundles) {
    EXPECT_EQ(LoadLibraryW(bundle.name), nullptr) << NarrowUtf8(bundle.name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  }
}

TEST_F(BundleTest, ATruncatedBundleIsRefusedAndTheEnglishOneServes) {
  const std::string whole = BytesOf(kBin / "ResourceENU_7_3.dll");
  ASSERT_GT(whole.size(), 0x400u);
  // From "MZ" on the file is a PE, cut somewhere: a damaged module.
  // The last cut ends one byte short of the last resource's data: the
  // file's alignment padding after it is no part of the module.
  std::vector<qx::resource::ResourceEntry> entries;
  DWORD error = 0;
  ASSERT_TRUE(qx::resource::ReadResourceDirectory(reinterpret_cast<const BYTE*>(whole.data()), whole.size(),
                                                  entries, error));
  size_t end = 0;
  for (const auto& entry : entries) end = std::max(end, entry.fileOffset + entry.size);
  const size_t lengths[] = {2, 0x3F, 0x80, 0x200, whole.size() / 2, end - 1};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string german = CurrentFolder() + "/ResourceDEU_7_3.dll";
    WriteHostFile(german, whole.substr(0, length));
    EXPECT_EQ(LoadLibraryW(WidenUtf8(german).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    // The program's fallback: the English bundle by bare name.
    HMODULE english = LoadLibraryW(u"ResourceENU_7_3.dll");
    EXPECT_NE(english, nullptr);
    if (english) FreeLibrary(english);
  }
}

TEST(BundleListing, LlvmReadobjListsEachBundlesDialogsAndStrings) {
  if (First_output_line("command -v llvm-readobj").empty())
    GTEST_FAIL() << "llvm-readobj is not installed (Debian package llvm)";
  struct Listing {
    const char* file;
    std::vector<std::string> ids;  // dialog names
  } listings[] = {{"ResourceENU_7_3.dll", {"(ID 118)", "(ID 100)"}}, {"ENUDrovel.dll", {"(ID 100)", "(ID 141)"}}};
  for (const Listing& listing : listings) {
    SCOPED_TRACE(listing.file);
    FILE* run = popen(("llvm-readobj --coff-resources '" + (kBin / listing.file).string() + "' 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, run)) out += buffer;
    pclose(run);
    EXPECT_NE(out.find("Arch: i386"), std::string::npos) << out;
    const size_t dialogs = out.find("Type: DIALOG (ID 5)");
    const size_t strings = out.find("Type: STRINGTABLE (ID 6)");
    ASSERT_NE(dialogs, std::string::npos) << out;
    EXPECT_NE(strings, std::string::npos) << out;
    for (const std::string& id : listing.ids) EXPECT_NE(out.find("Name: " + id, dialogs), std::string::npos) << id;
  }
}

}  // namespace
}  // namespace qx::test

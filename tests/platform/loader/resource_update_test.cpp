// Resource updates of modules on disk and the resource listings, over the
// empty device module Lumquist starts new files from (a resource section
// followed by a relocation section), checked against llvm-readobj and
// wrestool, which set-up installs.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/loader/resource_update.h"
#include "tests/support/device_test.h"

namespace {

using namespace qx::resource;

// A file that can't be opened gives an empty string instead of an error, so callers check the size
// or emptiness of what they get.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Puts a little-endian value together from its top byte down, so the bytes 00 10 00 00 give
// 0x1000. The cast to BYTE matters: a plain char of 0x80 or more could be sign-extended and set
// the higher bits. The offset isn't checked, so the image must hold four bytes from there.
DWORD U32(const std::string& image, size_t at) {
  DWORD value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<BYTE>(image[at + size_t(i)]);
  return value;
}
WORD U16(const std::string& image, size_t at) {
  return static_cast<WORD>(static_cast<BYTE>(image[at]) | static_cast<BYTE>(image[at + 1]) << 8);
}

// The fields the update keeps true, read from the image.
struct Header {
  // Both directory entries are kept as address and size. They come from the optional header, apart
  // from the section table, so a test can check that directory and section still agree after a
  // move.
  DWORD sizeOfImage, initialised, resourceRva, resourceSize, relocationRva, relocationSize;
  // The two raw fields differ in kind: relocSectionRaw is the file offset of the second section's
  // data, while rsrcRaw is the size in the file of the first section's data.
  DWORD relocSectionRva, relocSectionRaw, rsrcRaw;
};
// Works only for a 32-bit PE whose first section holds the resources and whose second holds the
// relocations. The offset at byte 60 leads to the PE signature; 4 signature bytes and a 20-byte
// file header put the optional header at pe + 24. Its data directories start at 96 with 8 bytes
// each, so entry 2 (resources) is at 96 + 16 and entry 5 (relocations) at 96 + 40. Section headers
// take 40 bytes each, which is why the second one is read at table + 40.
Header HeaderOf(const std::string& image) {
  const size_t pe = U32(image, 60);
  const size_t optional = pe + 24;
  const size_t table = optional + U16(image, pe + 20);
  return Header{U32(image, optional + 56), U32(image, optional + 8),     U32(image, optional + 96 + 16),
                U32(image, optional + 96 + 20), U32(image, optional + 96 + 40), U32(image, optional + 96 + 44),
                U32(image, table + 40 + 12), U32(image, table + 40 + 20), U32(image, table + 16)};
}

// Runs the command through the shell, so callers put quotes around paths. The output comes back
// even when the tool fails, which lets a failed assertion print it; only ran tells whether the
// exit status was 0. Error output is dropped.
std::string RunTool(const std::string& command, bool& ran) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  std::string output;
  ran = false;
  if (pipe == nullptr) return output;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  // pclose waits for the tool to finish, so the status is known only after the pipe has been read
  // to its end.
  ran = pclose(pipe) == 0;
  return output;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Each byte is 7 more than the one before, modulo 256: Filled(300, 9) starts 9, 16, 23. As 7 is
// odd, the pattern repeats only after 256 bytes, so data shifted by fewer bytes doesn't compare
// equal.
std::vector<BYTE> Filled(size_t size, BYTE seed) {
  std::vector<BYTE> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<BYTE>(seed + i * 7);
  return data;
}

// Each test starts from a fresh copy of the template at kPath and changes it through the update
// functions. Results are then read back from the stored file, either by Resources and HeaderOf or
// by outside tools that are given host_.
class ResourceUpdateTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    templateImage_ = ReadHost(QX_LUMQUIST_TEMPLATE);
    // The size is 1024 bytes of headers and 512 for each of the two sections. The offsets and
    // sizes the tests expect build on this layout, and a fatal failure here keeps the test body
    // from running.
    ASSERT_EQ(templateImage_.size(), 2048u) << "the build writes the template: " << QX_LUMQUIST_TEMPLATE;
    // host_ is the path of the same file outside the device, for programs run through the shell.
    host_ = WriteDeviceFile(kPath, templateImage_);
  }
  static constexpr const char16_t* kPath = u"\\Windows\\RESOURCE.BIN";

  // One update of the file: each change, then the end; whether it ended well.
  struct Change {
    // Type and name may each be a string or an integer id carried in the pointer, as RT_BITMAP is.
    LPCWSTR type;
    LPCWSTR name;
    std::vector<BYTE> data;  // empty: delete
  };
  // Passing FALSE to the begin call keeps the resources already in the file, so successive updates
  // add up. Every change uses language 0. A change that is refused is reported as a test failure
  // but doesn't stop the rest. The error is written only when the begin or the end fails, so
  // callers set it to 0 first.
  bool Update(const std::vector<Change>& changes, DWORD* error = nullptr) {
    HANDLE update = BeginUpdateResourceW(kPath, FALSE);
    if (update == nullptr) {
      if (error) *error = GetLastError();
      return false;
    }
    for (const Change& c : changes)
      EXPECT_TRUE(UpdateResourceW(update, c.type, c.name, 0, c.data.empty() ? nullptr : const_cast<BYTE*>(c.data.data()),
                                  static_cast<DWORD>(c.data.size())));
    const BOOL ended = EndUpdateResourceW(update, FALSE);
    // The error is read straight after the failed call, before another call can replace it.
    if (!ended && error) *error = GetLastError();
    return ended != FALSE;
  }
  // Parses the bytes of the file itself, without loading the module, so it shows what was really
  // saved.
  std::vector<ResourceItem> Resources() {
    const std::string image = ReadDeviceFile(kPath);
    std::vector<ResourceItem> items;
    DWORD error = 0;
    EXPECT_TRUE(ReadModuleResources(reinterpret_cast<const BYTE*>(image.data()), image.size(), items, error));
    return items;
  }

  std::string templateImage_;
  std::string host_;
};

TEST_F(ResourceUpdateTest, AddingMovesTheRelocationsAndKeepsTheHeadersTrue) {
  const std::vector<BYTE> logo = Filled(5000, 1), beep = Filled(300, 9);
  // The bitmap is added first although it is listed last below, which shows that the order of the
  // listing doesn't come from the order of the calls.
  ASSERT_TRUE(Update({{RT_BITMAP, u"LOGO", logo}, {u"WAVE", u"BEEP", beep}}));
  const std::string image = ReadDeviceFile(kPath);
  const Header h = HeaderOf(image);
  EXPECT_EQ(h.resourceRva, 0x1000u);
  // The 5300 bytes of data don't fit in one page of 4096, so the section covers 0x1000 to 0x2FFF
  // and the relocations start at 0x3000. Their own page then ends the image at 0x4000.
  EXPECT_EQ(h.relocSectionRva, 0x3000u);  // the resources now take two pages
  EXPECT_EQ(h.relocationRva, 0x3000u);
  EXPECT_EQ(h.relocationSize, 8u);
  EXPECT_EQ(h.sizeOfImage, 0x4000u);
  // Both sections count as initialised data: the resources with their padded size and the
  // relocations with 512 bytes.
  EXPECT_EQ(h.initialised, h.rsrcRaw + 512);
  EXPECT_EQ(h.relocSectionRaw, 1024 + h.rsrcRaw);
  // Headers, resources and relocations follow each other without gaps, and nothing comes after
  // them.
  EXPECT_EQ(image.size(), 1024 + h.rsrcRaw + 512);
  // A relocation block starts with its page address and then its own size. The value 8 means just
  // this header, without entries.
  EXPECT_EQ(U32(image, 1024 + h.rsrcRaw + 4), 8u) << "the relocation block moved with its section";
  EXPECT_EQ(U16(image, U32(image, 60) + 4), 0x1C0) << "the machine stays";

  std::vector<ResourceItem> items = Resources();
  ASSERT_EQ(items.size(), 2u);
  // A resource directory holds named entries before numbered ones, so WAVE comes ahead of the
  // bitmap type, whose id is 2.
  EXPECT_EQ(items[0].type, ResourceName::Text(u"WAVE"));
  EXPECT_EQ(items[0].name, ResourceName::Text(u"BEEP"));
  EXPECT_EQ(items[0].data, beep);
  EXPECT_EQ(items[1].type, ResourceName::Id(2));
  EXPECT_EQ(items[1].data, logo);
  EXPECT_EQ(items[1].language, 0);

  // Removing the large one brings the relocations back to their page.
  ASSERT_TRUE(Update({{RT_BITMAP, u"LOGO", {}}}));
  // The 300 bytes left fit in one page again, so the relocations return to 0x2000 and the image
  // ends at 0x3000.
  const Header back = HeaderOf(ReadDeviceFile(kPath));
  EXPECT_EQ(back.relocSectionRva, 0x2000u);
  EXPECT_EQ(back.relocationRva, 0x2000u);
  EXPECT_EQ(back.sizeOfImage, 0x3000u);
  ASSERT_EQ(Resources().size(), 1u);
}

// Compares whole files, as a rebuild with the same resources could still differ in its bytes.
// Deleting a missing resource counts as success in both calls.
TEST_F(ResourceUpdateTest, AnUpdateThatChangesNothingWritesNothing) {
  struct Case {
    const char* what;
    std::vector<Change> changes;
  } cases[] = {
      {"no change", {}},
      {"deleting what is not there", {{RT_BITMAP, u"NONE", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((host_ + ".rsupdate").c_str());
    ASSERT_TRUE(Update(c.changes));
    EXPECT_EQ(ReadDeviceFile(kPath), templateImage_);
  }
  HANDLE update = BeginUpdateResourceW(kPath, FALSE);
  ASSERT_NE(update, nullptr);
  BYTE data[4] = {1, 2, 3, 4};
  EXPECT_TRUE(UpdateResourceW(update, RT_BITMAP, u"X", 0, data, 4));
  // TRUE discards the collected changes. The handle is spent all the same, so ending it a second
  // time fails as an invalid handle.
  EXPECT_TRUE(EndUpdateResourceW(update, TRUE));
  EXPECT_EQ(ReadDeviceFile(kPath), templateImage_) << "discarded";
  EXPECT_FALSE(EndUpdateResourceW(update, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Builds each damaged module from the template by patching single header fields, so that one known
// property differs. Offsets follow the same layout as in HeaderOf, with an optional header of 224
// bytes.
TEST_F(ResourceUpdateTest, FilesThatCannotBeUpdatedSayWhyAndStayWhole) {
  // A later section that is not the relocations cannot move.
  std::string unmovable = templateImage_;
  const size_t pe = U32(unmovable, 60);
  // Renames the second section. The length of 8 is given because the string would otherwise end at
  // its first zero byte and shorten the image.
  unmovable.replace(pe + 24 + 224 + 40, 8, std::string(".data\0\0\0", 8));
  // Clears the address and size of directory entry 5, so that neither the name nor the directory
  // marks the section as relocations.
  for (int i = 0; i < 8; ++i) unmovable[pe + 24 + 96 + 40 + size_t(i)] = 0;  // no relocation directory
  // Sections sharing their file bytes.
  std::string overlapping = templateImage_;
  // Byte 1 of the little-endian file offset changes from 0x06 to 0x04, which turns 0x600 into
  // 0x400.
  overlapping[pe + 24 + 224 + 40 + 20 + 1] = 0x04;  // .reloc's data at 0x400, over .rsrc's
  // Alignments the format does not allow; a huge file alignment padded
  // each rebuild to hundreds of megabytes.
  auto aligned = [&](DWORD section, DWORD file) {
    std::string image = templateImage_;
    for (int i = 0; i < 4; ++i) {
      image[pe + 24 + 32 + size_t(i)] = static_cast<char>(section >> (8 * i));
      image[pe + 24 + 36 + size_t(i)] = static_cast<char>(file >> (8 * i));
    }
    return image;
  };
  // The section table starts at 192 + 24 + 224 = 440 and its second header at 480, so the cut at
  // 0x1F0 (496) leaves only 16 of that header's 40 bytes. In the 128 KB case the section alignment
  // is raised as well, so that the file alignment isn't refused merely for being the larger of the
  // two.
  struct Case {
    const char* what;
    std::string bytes;
    DWORD error;
    bool atEnd;  // refused when the changes are written, not when the update begins
  } cases[] = {
      {"a section after the resources", unmovable, ERROR_NOT_SUPPORTED, true},
      {"overlapping sections", overlapping, ERROR_BAD_EXE_FORMAT, false},
      {"cut in its section table", templateImage_.substr(0, 0x1F0), ERROR_BAD_EXE_FORMAT, false},
      {"no PE at all", std::string(300, 'x'), ERROR_BAD_EXE_FORMAT, false},
      {"a file alignment of 1 GB", aligned(0x1000, 0x40000000), ERROR_BAD_EXE_FORMAT, false},
      {"a file alignment of 128 KB", aligned(0x20000, 0x20000), ERROR_BAD_EXE_FORMAT, false},
      {"a file alignment below 512 bytes", aligned(0x1000, 0x100), ERROR_BAD_EXE_FORMAT, false},
      {"a file alignment above the section alignment", aligned(0x1000, 0x2000), ERROR_BAD_EXE_FORMAT, false},
      {"a small section alignment the file does not share", aligned(0x200, 0x100), ERROR_BAD_EXE_FORMAT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDeviceFile(kPath, c.bytes);
    HANDLE update = BeginUpdateResourceW(kPath, FALSE);
    if (!c.atEnd) {
      EXPECT_EQ(update, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(update, nullptr);
    BYTE data[4] = {1, 2, 3, 4};
    EXPECT_TRUE(UpdateResourceW(update, RT_BITMAP, u"X", 0, data, 4));
    // The change itself was accepted; the refusal comes only here, where the image would be
    // rebuilt. The old file must remain byte for byte, with no temporary file beside it.
    EXPECT_FALSE(EndUpdateResourceW(update, FALSE));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(ReadDeviceFile(kPath), c.bytes);
    EXPECT_FALSE(DeviceFileExists(u"\\Windows\\RESOURCE.BIN.rsupdate"));
  }
  // The largest file alignment the format allows still updates.
  WriteDeviceFile(kPath, aligned(0x1000, 0x1000));
  // The template's sections lie at 0x400 and 0x600 in the file, which are not multiples of 0x1000;
  // the update has to cope with that too.
  EXPECT_TRUE(Update({{RT_BITMAP, u"LOGO", Filled(10, 3)}}));
  EXPECT_EQ(Resources().size(), 1u);
  // A read-only file and a missing one.
  WriteDeviceFile(kPath, templateImage_);
  ASSERT_TRUE(SetFileAttributesW(kPath, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(BeginUpdateResourceW(kPath, FALSE), nullptr);
  // The read-only attribute is noticed at the begin, before any change is collected.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  SetFileAttributesW(kPath, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(BeginUpdateResourceW(u"\\Windows\\NONE.BIN", FALSE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Modules the fuzz target found the rebuild breaking: the update is
// refused and the file stays as it was, never saved without its resources.
TEST_F(ResourceUpdateTest, ModulesTheRebuildWouldBreakAreRefusedAndStayWhole) {
  for (const char* name : {"no_resource_directory_slot.bin", "resources_inside_the_headers.bin"}) {
    SCOPED_TRACE(name);
    const std::string module = ReadHost(std::string(QX_RESOURCE_MODULES) + "/" + name);
    // Stops a missing fixture from passing as a module that is refused for being empty.
    ASSERT_FALSE(module.empty());
    WriteDeviceFile(kPath, module);
    DWORD error = 0;
    EXPECT_FALSE(Update({{RT_BITMAP, u"LOGO", Filled(10, 3)}}, &error));
    // Update reports a failure of the begin or of the end alike, so the test leaves open which of
    // them refuses.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(ReadDeviceFile(kPath), module);
    std::vector<ResourceItem> items;
    std::vector<BYTE> rebuilt;
    items.push_back({ResourceName::Text(u"WAVE"), ResourceName::Text(u"FUZZ"), 0, 0, {'R', 'I', 'F', 'F'}});
    // Calls the rebuild directly with a resource of its own, which shows that the refusal comes
    // from there and not only from the handling of files.
    EXPECT_FALSE(RebuildModuleImage(Bytes(module), items, rebuilt, error));
  }
}

TEST_F(ResourceUpdateTest, AFailedWriteLeavesTheOldFile) {
  // The temporary file beside the module cannot be made: a folder has its name.
  ASSERT_TRUE(CreateDirectoryW(u"\\Windows\\RESOURCE.BIN.rsupdate", nullptr));
  DWORD error = 0;
  EXPECT_FALSE(Update({{RT_BITMAP, u"LOGO", Filled(10, 3)}}, &error));
  // Any error will do, since the point is that a failure is reported and the module keeps its old
  // content.
  EXPECT_NE(error, 0u);
  EXPECT_EQ(ReadDeviceFile(kPath), templateImage_);
}

TEST_F(ResourceUpdateTest, TheListingsNameTypesNamesAndLanguages) {
  HANDLE update = BeginUpdateResourceW(kPath, FALSE);
  ASSERT_NE(update, nullptr);
  std::vector<BYTE> one = {1}, two = {2, 2};
  EXPECT_TRUE(UpdateResourceW(update, RT_BITMAP, MAKEINTRESOURCEW(7), 0, one.data(), 1));
  EXPECT_TRUE(UpdateResourceW(update, RT_BITMAP, u"LOGO", 0, two.data(), 2));
  // The same type and name in another language is an entry of its own and doesn't replace the one
  // for language 0. 0x0409 is listed as 1033.
  EXPECT_TRUE(UpdateResourceW(update, RT_BITMAP, u"LOGO", 0x0409, one.data(), 1));
  EXPECT_TRUE(UpdateResourceW(update, u"WAVE", u"BEEP", 0, two.data(), 2));
  // The changes reach the file only here, so the module must be loaded afterwards.
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  HMODULE module = LoadLibraryW(kPath);
  ASSERT_NE(module, nullptr) << GetLastError();

  std::vector<std::string> seen;
  // An integer id is the pointer value itself and must not be read as text, so id 7 becomes "#7".
  auto name = [](LPCWSTR n) {
    return IS_INTRESOURCE(n) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(n)) : qx::NarrowUtf8(n);
  };
  // The callbacks have to convert to plain function pointers and so can't capture anything. They
  // get the output list and the describing function through the LONG_PTR argument, and walk
  // outlives the whole listing.
  struct Walk {
    std::vector<std::string>* seen;
    decltype(name)* describe;
  } walk{&seen, &name};
  // Each callback starts the listing one level down and returns its result, so the entries arrive
  // depth first and a failure further down also ends the levels above.
  EXPECT_TRUE(EnumResourceTypesW(
      module,
      [](HMODULE m, LPWSTR type, LONG_PTR p) -> BOOL {
        auto* w = reinterpret_cast<Walk*>(p);
        w->seen->push_back("type " + (*w->describe)(type));
        return EnumResourceNamesW(
            m, type,
            [](HMODULE m2, LPCWSTR t, LPWSTR n, LONG_PTR p2) -> BOOL {
              auto* w2 = reinterpret_cast<Walk*>(p2);
              w2->seen->push_back("name " + (*w2->describe)(n));
              return EnumResourceLanguagesW(
                  m2, t, n,
                  [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR p3) -> BOOL {
                    reinterpret_cast<Walk*>(p3)->seen->push_back("language " + std::to_string(language));
                    return TRUE;
                  },
                  p2);
            },
            p);
      },
      reinterpret_cast<LONG_PTR>(&walk)));
  // Names come before ids on each level: WAVE before #2, and LOGO before #7 although #7 was added
  // first.
  EXPECT_EQ(seen, (std::vector<std::string>{"type WAVE", "name BEEP", "language 0", "type #2", "name LOGO",
                                            "language 0", "language 1033", "name #7", "language 0"}));

  // A callback that answers FALSE stops the listing.
  int calls = 0;
  // The comma expression counts the call and then returns FALSE, so a count of 1 shows that the
  // second type was never visited.
  EXPECT_FALSE(EnumResourceTypesW(
      module, [](HMODULE, LPWSTR, LONG_PTR p) -> BOOL { return ++*reinterpret_cast<int*>(p), FALSE; },
      reinterpret_cast<LONG_PTR>(&calls)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_ENUM_USER_STOP));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(EnumResourceNamesW(module, u"NONE", [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return TRUE; }, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  FreeLibrary(module);
}

// The first pass fixes the values of the untouched template, the second those after an update.
// Each field is searched for in the whole output, so neither its order nor its section is checked.
TEST_F(ResourceUpdateTest, TheTemplateAndEveryUpdateReadCleanlyInLlvmReadobj) {
  ASSERT_TRUE(Have("llvm-readobj")) << "llvm-readobj is missing: scripts/setup installs it (Debian package llvm)";
  bool ran = false;
  // Not --coff-basereloc: llvm-readobj 14 crashes on a relocation block
  // without entries, which the template holds; its directory and section
  // are read instead.
  const std::string command = "llvm-readobj --file-headers --sections --coff-resources '" + host_ + "'";
  std::string out = RunTool(command, ran);
  ASSERT_TRUE(ran) << out;
  for (const char* field : {"Machine: IMAGE_FILE_MACHINE_ARM (0x1C0)", "Characteristics [ (0x210E)", "ImageBase: 0x100000",
                            "SectionAlignment: 4096", "FileAlignment: 512", "MajorSubsystemVersion: 4",
                            "MinorSubsystemVersion: 10", "SizeOfImage: 12288", "SizeOfHeaders: 1024",
                            "Subsystem: IMAGE_SUBSYSTEM_WINDOWS_CE_GUI (0x9)", "AddressOfEntryPoint: 0x0",
                            "ResourceTableRVA: 0x1000", "BaseRelocationTableRVA: 0x2000", "PointerToRawData: 0x400",
                            "PointerToRawData: 0x600", "AddressOfNewExeHeader: 192", "BaseRelocationTableSize: 0x8"})
    EXPECT_NE(out.find(field), std::string::npos) << field;

  // 6040 bytes of data need two pages, which moves the relocations to 0x3000 and raises the image
  // size from 12288 to 16384.
  ASSERT_TRUE(Update({{RT_BITMAP, u"LOGO", Filled(6000, 5)}, {u"WAVE", u"BEEP", Filled(40, 1)}}));
  out = RunTool(command, ran);
  ASSERT_TRUE(ran) << out;
  for (const char* field : {"SizeOfImage: 16384", "BaseRelocationTableRVA: 0x3000", "VirtualAddress: 0x3000",
                            "Type: WAVE [", "Name: BEEP [", "Type: BITMAP (ID 2) [", "Name: LOGO [", "Language: (ID 0) [",
                            "DataSize: 6000", "DataSize: 40"})
    EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;
}

TEST_F(ResourceUpdateTest, WrestoolListsAndExtractsWhatWasWritten) {
  ASSERT_TRUE(Have("wrestool")) << "wrestool is missing: scripts/setup installs it (Debian package icoutils)";
  // The explicit length keeps the zero bytes: 4 + 4 + 8 = 16 bytes, the size expected in the
  // listing.
  const std::vector<BYTE> wave = Bytes(std::string("RIFF\x08\0\0\0WAVEdata", 16));
  ASSERT_TRUE(Update({{u"WAVE", u"BEEP", wave}}));
  bool ran = false;
  // wrestool reads the device's ARM modules as they are.
  const std::string listing = RunTool("wrestool -l '" + host_ + "'", ran);
  ASSERT_TRUE(ran);
  EXPECT_NE(listing.find("--type='WAVE'"), std::string::npos) << listing;
  EXPECT_NE(listing.find("size=16"), std::string::npos) << listing;
  // Raw extraction gives the stored bytes alone. RunTool appends by count, so zero bytes in the
  // output survive the comparison.
  EXPECT_EQ(Bytes(RunTool("wrestool -x --raw --type=WAVE --name=BEEP '" + host_ + "'", ran)), wave);
}

}  // namespace

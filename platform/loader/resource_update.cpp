// Resource updates of PE modules on disk and the resource listings of
// loaded modules. The image is read and rewritten field by field; every
// offset is checked before it is used.
#include "platform/loader/resource_update.h"

#include <algorithm>
#include <memory>

#include "platform/core/handle.h"
#include "platform/fs/fs.h"
#include "platform/loader/resource_bytes.h"

namespace qx::resource {
namespace {

using namespace bytes;

constexpr WORD kMaxSections = 96;
// 256 MB; a larger file is refused before any memory is set aside for it.
constexpr size_t kMaxModuleFile = 256u << 20;
constexpr DWORD kInitialisedData = 0x40;
// Indexes into the optional header's directory table, where each entry is an 8-byte pair of
// address and size.
constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;
constexpr int kRelocationDirectory = 5;

// The fields of a section header that the checks and the rebuild need. `at` lets the rebuild patch
// the header in place, which works because the section table itself never moves.
struct SectionHeader {
  size_t at;  // of the header in the file
  DWORD virtualSize, rva, rawSize, rawOffset, characteristics;
  // The larger of the two sizes, so that the overlap test and address lookup cover a section
  // whichever size describes more of it.
  DWORD Extent() const { return std::max(virtualSize, rawSize); }
};

// Where the parts of a checked image lie. The offsets count from the start of the file, so they
// also hold for a rebuilt image, whose headers keep their places.
struct Layout {
  size_t optional = 0;  // of the optional header
  size_t directories = 0;
  DWORD directoryCount = 0;
  DWORD sectionAlignment = 0, fileAlignment = 0;
  size_t headersEnd = 0;  // the end of the section table
  std::vector<SectionHeader> sections;
};

bool PowerOfTwo(DWORD value) { return value != 0 && (value & (value - 1)) == 0; }

// Sections start on file alignments of 512 bytes to 64 KB, or on the
// section alignment itself where that is below a page; a larger one would
// pad each rebuilt module to hundreds of megabytes.
bool AlignmentsAllowed(DWORD sectionAlignment, DWORD fileAlignment) {
  constexpr DWORD kPage = 0x1000, kLeastFile = 0x200, kMostFile = 0x10000;
  if (!PowerOfTwo(sectionAlignment) || !PowerOfTwo(fileAlignment)) return false;
  if (sectionAlignment < kPage) return fileAlignment == sectionAlignment;
  return fileAlignment >= kLeastFile && fileAlignment <= kMostFile && fileAlignment <= sectionAlignment;
}

// Headers and sections, checked whole: every header inside the file, the
// alignments ones the format allows, every section's file bytes inside the file,
// and no two sections sharing file bytes or addresses.
bool ReadLayout(const BYTE* data, size_t size, Layout& layout) {
  Reader file(data, size);
  WORD magic;
  DWORD peOffset, signature;
  if (!file.U16(0, magic) || magic != 0x5A4D || !file.U32(0x3C, peOffset)) return false;
  if (!file.U32(peOffset, signature) || signature != 0x00004550) return false;
  const size_t coff = size_t{peOffset} + 4;
  WORD sectionCount, optionalSize, optionalMagic;
  if (!file.U16(coff + 2, sectionCount) || !file.U16(coff + 16, optionalSize)) return false;
  if (sectionCount > kMaxSections) return false;
  layout.optional = coff + 20;
  if (!file.Has(layout.optional, optionalSize) || !file.U16(layout.optional, optionalMagic)) return false;
  // The directory count sits at 92 in a 32-bit optional header and at 108 in a 64-bit one, whose
  // address and size fields are wider. The directories start 4 bytes after it.
  size_t countAt;
  if (optionalMagic == 0x10B) {
    countAt = 92;
  } else if (optionalMagic == 0x20B) {
    countAt = 108;
  } else {
    return false;
  }
  // From here the fixed fields are known to be present, which is why the reads below go unchecked
  // and why the rebuild can patch the size and checksum fields.
  if (optionalSize < countAt + 4) return false;
  Reader header(file.At(layout.optional), optionalSize);
  header.U32(32, layout.sectionAlignment);
  header.U32(36, layout.fileAlignment);
  header.U32(countAt, layout.directoryCount);
  if (!AlignmentsAllowed(layout.sectionAlignment, layout.fileAlignment)) return false;
  layout.directories = layout.optional + countAt + 4;
  // The directories must fit in what the optional header has left: a 224-byte 32-bit header has
  // 128 bytes after the count, exactly 16 entries.
  if (layout.directoryCount > 16 || size_t{layout.directoryCount} * 8 > optionalSize - (countAt + 4)) return false;
  const size_t table = layout.optional + optionalSize;
  // The table is checked whole here, so the field reads in the loop need no checks of their own.
  if (!file.Has(table, size_t{sectionCount} * 40)) return false;
  layout.headersEnd = table + size_t{sectionCount} * 40;
  for (WORD i = 0; i < sectionCount; ++i) {
    SectionHeader s{table + size_t{i} * 40, 0, 0, 0, 0, 0};
    file.U32(s.at + 8, s.virtualSize);
    file.U32(s.at + 12, s.rva);
    file.U32(s.at + 16, s.rawSize);
    file.U32(s.at + 20, s.rawOffset);
    file.U32(s.at + 36, s.characteristics);
    // A section without file bytes may carry any file offset, since nothing is read from it.
    if (s.rawSize != 0 && !file.Has(s.rawOffset, s.rawSize)) return false;
    // With each section's end inside 32 bits, the sums in the address overlap test below cannot
    // wrap.
    if (uint64_t{s.rva} + s.Extent() > 0xFFFFFFFFull) return false;
    // Each section is compared with all earlier ones, so the table need not be sorted. The ranges
    // are half open: one ending at 0x1200 and one starting there do not overlap.
    for (const SectionHeader& o : layout.sections) {
      if (s.rawSize != 0 && o.rawSize != 0 && s.rawOffset < o.rawOffset + o.rawSize &&
          o.rawOffset < s.rawOffset + s.rawSize)
        return false;
      if (s.Extent() != 0 && o.Extent() != 0 && s.rva < o.rva + o.Extent() && o.rva < s.rva + s.Extent())
        return false;
    }
    layout.sections.push_back(s);
  }
  return true;
}

// Gives the size of a directory when `size` is set, otherwise its address. An index past the count
// gives 0, which the callers treat as an absent directory.
DWORD Directory(const std::vector<BYTE>& image, const Layout& layout, int index, bool size) {
  if (static_cast<DWORD>(index) >= layout.directoryCount) return 0;
  DWORD value = 0;
  Reader(image.data(), image.size()).U32(layout.directories + size_t(index) * 8 + (size ? 4 : 0), value);
  return value;
}

// An empty section still counts as one byte, so an address equal to its start finds it. The
// pointer goes into `layout.sections` and lives only as long as that vector is left alone.
const SectionHeader* SectionOf(const Layout& layout, DWORD rva) {
  for (const SectionHeader& s : layout.sections)
    if (rva >= s.rva && rva - s.rva < std::max<DWORD>(s.Extent(), 1)) return &s;
  return nullptr;
}

// The PE checksum: 16-bit sums with carries over the file, its own field
// skipped, plus the file's length.
DWORD Checksum(const std::vector<BYTE>& image, size_t field) {
  uint64_t sum = 0;
  for (size_t at = 0; at < image.size(); at += 2) {
    if (at == field || at == field + 2) continue;
    // In a file of odd length the last byte counts as a word whose high byte is zero.
    DWORD word = image[at];
    if (at + 1 < image.size()) word |= DWORD{image[at + 1]} << 8;
    sum += word;
    // The carry is added back at each step: 0xFFFF plus 2 is 0x10001, which folds to 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<DWORD>(sum + image.size());
}

// What an update handle stands for between begin and end. Edits change only `items`; `image` stays
// as it was read, and the rebuild takes everything except the resources from it.
class ResourceUpdate : public KernelObject {
 public:
  std::u16string path;
  std::vector<BYTE> image;
  std::vector<ResourceItem> items;
  // Set by the edits that alter `items`; without it the end call leaves the file alone.
  bool changed = false;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Reads the file in one go and returns false with the last error set. The file is closed again on
// return, so nothing holds it open while an update is being edited.
bool ReadWholeFile(const std::u16string& path, std::vector<BYTE>& data) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= kMaxModuleFile;
  if (ok) {
    data.resize(size);
    DWORD read = 0;
    ok = size == 0 || (ReadFile(file, data.data(), size, &read, nullptr) && read == size);
  }
  // The error is taken before CloseHandle can change it. A file over the limit or a short read may
  // leave no error behind, so zero becomes a bad format.
  const DWORD error = ok ? 0 : (GetLastError() ? GetLastError() : ERROR_BAD_EXE_FORMAT);
  CloseHandle(file);
  if (!ok) SetLastError(error);
  return ok;
}

// The new image goes to a file beside the old one, which it replaces
// only once it is written whole.
bool ReplaceFile(const std::u16string& path, const std::vector<BYTE>& data) {
  // A file in the same directory can take the old one's place by a rename. CREATE_ALWAYS
  // overwrites one left behind by an earlier run.
  const std::u16string temporary = path + u".rsupdate";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
            written == data.size();
  DWORD error = ok ? 0 : GetLastError();
  // A failed close counts as a failed write, since the data may not have reached the file. An
  // error from the write itself takes precedence.
  if (!CloseHandle(file) && ok) {
    ok = false;
    error = GetLastError();
  }
  if (ok && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ok = false;
    error = GetLastError();
  }
  // Every failure after the temporary file was opened removes it again. The saved error is set
  // last because DeleteFileW can replace it.
  if (!ok) {
    DeleteFileW(temporary.c_str());
    SetLastError(error ? error : ERROR_WRITE_FAULT);
  }
  return ok;
}

}  // namespace

bool ImageLayoutIsSound(const BYTE* data, size_t size) {
  Layout layout;
  return ReadLayout(data, size, layout);
}

// Copies each resource out of the image, so the items do not depend on `data` afterwards. A module
// with no resources is a success with an empty list, which lets an update add its first ones; any
// other failure is reported as a bad format, whatever the directory reader said.
bool ReadModuleResources(const BYTE* data, size_t size, std::vector<ResourceItem>& items, DWORD& error) {
  items.clear();
  error = ERROR_BAD_EXE_FORMAT;
  if (!ImageLayoutIsSound(data, size)) return false;
  std::vector<ResourceEntry> entries;
  DWORD readError = 0;
  if (!ReadResourceDirectory(data, size, entries, readError)) {
    if (readError != ERROR_RESOURCE_DATA_NOT_FOUND) return false;
    entries.clear();
  }
  for (const ResourceEntry& entry : entries) {
    ResourceItem item{entry.type, entry.name, entry.language, entry.codePage, {}};
    // An entry of size zero gets empty data and its file offset is not used.
    if (entry.size != 0) item.data.assign(data + entry.fileOffset, data + entry.fileOffset + entry.size);
    items.push_back(std::move(item));
  }
  error = 0;
  return true;
}

namespace {

// Reads the image back and compares it with the wanted items. Order is ignored, since the
// directory may list them in another one, and the equal counts rule out extras. Code pages are not
// compared.
bool HoldsExactly(const std::vector<BYTE>& image, const std::vector<ResourceItem>& items) {
  std::vector<ResourceItem> again;
  DWORD error = 0;
  if (!ReadModuleResources(image.data(), image.size(), again, error) || again.size() != items.size()) return false;
  for (const ResourceItem& want : items) {
    const bool found = std::any_of(again.begin(), again.end(), [&want](const ResourceItem& got) {
      return got.type == want.type && got.name == want.name && got.language == want.language && got.data == want.data;
    });
    if (!found) return false;
  }
  return true;
}

}  // namespace

// Replaces the bytes of the existing resource section, moves what follows it and patches the
// headers to match. It adds no section, so a module needs one already. `image` is left alone, but
// `out` can hold a half-made module after a false return and must then be dropped.
bool RebuildModuleImage(const std::vector<BYTE>& image, const std::vector<ResourceItem>& items,
                        std::vector<BYTE>& out, DWORD& error) {
  error = ERROR_BAD_EXE_FORMAT;
  Layout layout;
  if (!ReadLayout(image.data(), image.size(), layout)) return false;
  // From here on each refusal reports that the module is sound but of a shape this cannot rebuild.
  error = ERROR_NOT_SUPPORTED;
  const DWORD resourceRva = Directory(image, layout, kResourceDirectory, false);
  const SectionHeader* found = nullptr;
  if (resourceRva != 0) {
    found = SectionOf(layout, resourceRva);
    // The directory must start its section, because the new contents are laid out from the
    // section's first byte and replace all of it.
    if (found == nullptr || found->rva != resourceRva) return false;
  } else {
    // With no directory entry the section is found by its name. All 8 bytes are compared, the
    // literal's own terminator being the last, so a longer name with the same start does not
    // match.
    for (const SectionHeader& s : layout.sections)
      if (std::equal(image.begin() + s.at, image.begin() + s.at + 8, ".rsrc\0\0")) found = &s;
  }
  if (found == nullptr || found->rawOffset == 0 || found->rawSize == 0) return false;
  const SectionHeader resources = *found;
  // Without a slot for the resource directory its entry would land in the
  // section table; resource bytes inside the headers would overwrite them.
  if (layout.directoryCount <= kResourceDirectory || resources.rawOffset < layout.headersEnd) return false;

  std::vector<BYTE> section;
  std::string why;
  // The section is built for the address it already has, as resource data is located by image
  // address. Its start therefore stays put whatever its size.
  if (!BuildResourceSection(items, resources.rva, section, why)) return false;
  const DWORD newRaw = static_cast<DWORD>(AlignUp(section.size(), layout.fileAlignment));
  // Signed, because the section can shrink. Going from 0xE00 bytes to 0x1234 with alignments of
  // 0x200 and 0x1000, the file size becomes 0x1400, a shift of 0x600, while the address space
  // grows from 0x1000 to 0x2000, a shift of 0x1000.
  const int64_t rvaShift = int64_t(AlignUp(section.size(), layout.sectionAlignment)) -
                           int64_t(AlignUp(resources.Extent(), layout.sectionAlignment));
  const int64_t rawShift = int64_t(newRaw) - int64_t(resources.rawSize);

  // Only the relocations may follow the resources: nothing in them
  // points at their own addresses, and their directory moves with them.
  const DWORD relocationRva = Directory(image, layout, kRelocationDirectory, false);
  std::vector<size_t> moving;
  for (size_t i = 0; i < layout.sections.size(); ++i) {
    const SectionHeader& s = layout.sections[i];
    if (s.at == resources.at) continue;
    const bool after = s.rva > resources.rva;
    const bool fileAfter = s.rawSize != 0 && s.rawOffset > resources.rawOffset;
    // One splice moves all that follows in the file, so sections after the resources in memory
    // must also follow them in the file, and the reverse. Sections without file bytes are exempt.
    if (after != fileAfter && s.rawSize != 0) return false;
    if (!after) continue;
    // The lookup yields a single section, so `moving` ends up with the relocation section or
    // nothing.
    if (relocationRva == 0 || SectionOf(layout, relocationRva) != &s) return false;
    moving.push_back(i);
  }
  for (DWORD d = 0; d < layout.directoryCount; ++d) {
    const DWORD rva = Directory(image, layout, int(d), false);
    if (rva == 0 || int(d) == kResourceDirectory || int(d) == kRelocationDirectory) continue;
    if (int(d) == kSecurityDirectory) return false;  // a file offset whose signature the change breaks
    const SectionHeader* s = SectionOf(layout, rva);
    // A directory inside the resource section would lose its data, and one in a later section
    // would keep a stale address. One that lies in no section is left as it is.
    if (s != nullptr && s->rva >= resources.rva) return false;
  }

  const size_t resourcesEnd = size_t{resources.rawOffset} + resources.rawSize;
  // The new file is the old one up to the resources, the new section, zeros up to the file
  // alignment, and then all that came after, including any data behind the last section.
  out.assign(image.begin(), image.begin() + resources.rawOffset);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(size_t{resources.rawOffset} + newRaw, 0);
  out.insert(out.end(), image.begin() + resourcesEnd, image.end());

  // The virtual size is the exact length and the raw size the padded one.
  Set32(out, resources.at + 8, static_cast<DWORD>(section.size()));
  Set32(out, resources.at + 16, newRaw);
  for (size_t i : moving) {
    const SectionHeader& s = layout.sections[i];
    const int64_t rva = int64_t(s.rva) + rvaShift;
    const int64_t raw = int64_t(s.rawOffset) + rawShift;
    // The moved section must still lie above the resources and end within 32 bits before its
    // address is narrowed to a DWORD.
    if (rva <= int64_t(resources.rva) || rva + s.Extent() > 0xFFFFFFFFll || raw < 0) return false;
    Set32(out, s.at + 12, static_cast<DWORD>(rva));
    if (s.rawSize != 0) Set32(out, s.at + 20, static_cast<DWORD>(raw));
  }
  // Written even when the entry was empty before, which is how a module found by section name gets
  // its directory.
  Set32(out, layout.directories + kResourceDirectory * 8, resources.rva);
  Set32(out, layout.directories + kResourceDirectory * 8 + 4, static_cast<DWORD>(section.size()));
  // Relocations in front of the resources have not moved, so their entry stays.
  if (relocationRva != 0 && relocationRva > resources.rva)
    Set32(out, layout.directories + kRelocationDirectory * 8, static_cast<DWORD>(int64_t(relocationRva) + rvaShift));

  // The sizes that follow from the new table.
  Layout rebuilt;
  // Puts the patched headers through the same checks as the input, so a resource section that has
  // grown into a neighbour is refused here. The totals below then come from the new table.
  if (!ReadLayout(out.data(), out.size(), rebuilt)) return false;
  uint64_t imageEnd = 0, initialised = 0;
  for (const SectionHeader& s : rebuilt.sections) {
    // A virtual size of zero means the raw size counts instead.
    const DWORD extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    // The image size reaches to the highest section end, rounded up: a section at 0x5000 of 0x1234
    // bytes ends at 0x6234 and gives 0x7000 with an alignment of 0x1000.
    imageEnd = std::max<uint64_t>(imageEnd, AlignUp(uint64_t{s.rva} + extent, rebuilt.sectionAlignment));
    if (s.characteristics & kInitialisedData) initialised += s.rawSize;
  }
  DWORD headers = 0;
  Reader(out.data(), out.size()).U32(rebuilt.optional + 60, headers);
  imageEnd = std::max<uint64_t>(imageEnd, AlignUp(uint64_t{headers}, rebuilt.sectionAlignment));
  if (imageEnd > 0xFFFFFFFFull || initialised > 0xFFFFFFFFull) return false;
  Set32(out, rebuilt.optional + 56, static_cast<DWORD>(imageEnd));
  Set32(out, rebuilt.optional + 8, static_cast<DWORD>(initialised));
  DWORD checksum = 0;
  Reader(out.data(), out.size()).U32(rebuilt.optional + 64, checksum);
  // A module without a checksum keeps none. The sum covers the whole file, so this has to be the
  // last change to `out`.
  if (checksum != 0) Set32(out, rebuilt.optional + 64, Checksum(out, rebuilt.optional + 64));
  // A module that does not read back with exactly these resources is
  // never handed out to be saved.
  if (!HoldsExactly(out, items)) return false;
  error = 0;
  return true;
}

}  // namespace qx::resource

using qx::resource::ResourceItem;
using qx::resource::ResourceName;
using qx::resource::ResourceUpdate;

// Reads the module and its resources into memory and hands out a handle to that copy. The file
// itself is not touched until EndUpdateResourceW.
HANDLE BeginUpdateResourceW(LPCWSTR fileName, BOOL deleteExistingResources) {
  if (fileName == nullptr || *fileName == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD attributes = GetFileAttributesW(fileName);
  if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
  // Refused now rather than after all the edits, when the file would have to be replaced.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetLastError(ERROR_WRITE_PROTECT);
    return nullptr;
  }
  auto update = std::make_shared<ResourceUpdate>();
  update->path = fileName;
  if (!qx::resource::ReadWholeFile(update->path, update->image)) return nullptr;
  DWORD error = 0;
  if (!qx::resource::ReadModuleResources(update->image.data(), update->image.size(), update->items, error)) {
    SetLastError(error);
    return nullptr;
  }
  // Clearing an empty list changes nothing, so it does not cause a rewrite.
  if (deleteExistingResources && !update->items.empty()) {
    update->items.clear();
    update->changed = true;
  }
  return qx::NewHandle(update);
}

BOOL UpdateResourceW(HANDLE handle, LPCWSTR type, LPCWSTR name, WORD language, LPVOID data, DWORD size) {
  auto update = qx::LookupHandleAs<ResourceUpdate>(handle);
  if (!update) return FALSE;
  if (type == nullptr || name == nullptr) return qx::resource::Fail(ERROR_INVALID_PARAMETER);
  const ResourceName typeName = ResourceName::From(type);
  const ResourceName itemName = ResourceName::From(name);
  // Type, name and language together identify a resource; the same name in another language is a
  // separate item.
  auto same = [&](const ResourceItem& item) {
    return item.type.Matches(typeName) && item.name.Matches(itemName) && item.language == language;
  };
  auto existing = std::find_if(update->items.begin(), update->items.end(), same);
  // No data means delete. Deleting a resource that is not there succeeds and leaves `changed` as
  // it was.
  if (data == nullptr || size == 0) {
    if (existing != update->items.end()) {
      update->items.erase(existing);
      update->changed = true;
    }
    return TRUE;
  }
  const BYTE* bytes = static_cast<const BYTE*>(data);
  if (existing != update->items.end()) {
    // The bytes are copied, so the caller may free its buffer at once. The code page goes back to
    // 0, the value a new item gets.
    existing->data.assign(bytes, bytes + size);
    existing->codePage = 0;
  } else {
    update->items.push_back(ResourceItem{typeName, itemName, language, 0, std::vector<BYTE>(bytes, bytes + size)});
  }
  update->changed = true;
  return TRUE;
}

BOOL EndUpdateResourceW(HANDLE handle, BOOL discard) {
  auto update = qx::LookupHandleAs<ResourceUpdate>(handle);
  if (!update) return FALSE;
  // The handle is given up whatever happens next, so a failed save cannot be retried with it. The
  // local pointer keeps the update alive for the rebuild.
  qx::ReleaseHandle(handle);
  if (discard || !update->changed) return TRUE;
  std::vector<BYTE> image;
  DWORD error = 0;
  // The rebuild works wholly in memory, so a module it refuses leaves the file on disk as it was.
  if (!qx::resource::RebuildModuleImage(update->image, update->items, image, error))
    return qx::resource::Fail(error);
  return qx::resource::ReplaceFile(update->path, image) ? TRUE : FALSE;
}

namespace {

// The module's entries; false with the error set.
bool Entries(HMODULE module, std::vector<qx::resource::ResourceEntry>& entries) {
  return qx::resource::ListResources(module, entries);
}

// A name as the callbacks get it: a number, or the text kept in `text`.
LPWSTR Handed(const ResourceName& name, std::u16string& text) {
  if (name.isId) return MAKEINTRESOURCEW(name.id);
  // The pointer handed out leads into `text`, so it is good only while the caller keeps that
  // string unchanged.
  text = name.text;
  return text.data();
}

// Visits each different name once, in order of first appearance: 3, 3, 14 gives calls for 3 and
// 14. A visit that returns false ends the walk with the user-stop error.
template <class Visit>
BOOL EachUnique(const std::vector<ResourceName>& names, Visit visit) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (std::any_of(names.begin(), names.begin() + i, [&](const ResourceName& n) { return n.Matches(names[i]); }))
      continue;
    // Lives for one visit only, so a callback that wants to keep a text name has to copy it.
    std::u16string text;
    if (!visit(Handed(names[i], text))) return qx::resource::Fail(ERROR_RESOURCE_ENUM_USER_STOP);
  }
  return TRUE;
}

}  // namespace

// The types are gathered into a local list before the first callback. A type occurs there once per
// resource, and EachUnique drops the repeats.
BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW callback, LONG_PTR param) {
  std::vector<qx::resource::ResourceEntry> entries;
  if (callback == nullptr) return qx::resource::Fail(ERROR_INVALID_PARAMETER);
  if (!Entries(module, entries)) return FALSE;
  std::vector<ResourceName> types;
  for (const auto& entry : entries) types.push_back(entry.type);
  return EachUnique(types, [&](LPWSTR type) { return callback(module, type, param); });
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param) {
  std::vector<qx::resource::ResourceEntry> entries;
  if (callback == nullptr || type == nullptr) return qx::resource::Fail(ERROR_INVALID_PARAMETER);
  if (!Entries(module, entries)) return FALSE;
  const ResourceName wanted = ResourceName::From(type);
  std::vector<ResourceName> names;
  // A name stored in several languages is gathered several times here and reported once.
  for (const auto& entry : entries)
    if (entry.type.Matches(wanted)) names.push_back(entry.name);
  // Tells a type the module does not have from a walk that the callback stopped.
  if (names.empty()) return qx::resource::Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return EachUnique(names, [&](LPWSTR name) { return callback(module, type, name, param); });
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW callback,
                            LONG_PTR param) {
  std::vector<qx::resource::ResourceEntry> entries;
  if (callback == nullptr || type == nullptr || name == nullptr) return qx::resource::Fail(ERROR_INVALID_PARAMETER);
  if (!Entries(module, entries)) return FALSE;
  const ResourceName wantedType = ResourceName::From(type);
  const ResourceName wantedName = ResourceName::From(name);
  bool any = false;
  // No duplicates are filtered here: each entry that matches type and name is reported with its
  // language, in entry order.
  for (const auto& entry : entries) {
    if (!entry.type.Matches(wantedType) || !entry.name.Matches(wantedName)) continue;
    any = true;
    if (!callback(module, type, name, entry.language, param)) return qx::resource::Fail(ERROR_RESOURCE_ENUM_USER_STOP);
  }
  return any ? TRUE : qx::resource::Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
}

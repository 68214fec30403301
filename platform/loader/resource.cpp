// The PE resource directory of data-file modules, and the Win32 calls over
// it. The directory is walked once, when the module is loaded, checking
// every offset, so a module that is malformed anywhere has no resources;
// the calls look entries up in that index.
#include "platform/loader/resource.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>

#include "platform/core/handle.h"
#include "platform/core/strings.h"
#include "platform/loader/loader.h"
#include "platform/loader/resource_index.h"
#include "platform/loader/resource_bytes.h"

namespace qx::resource {
namespace {

using bytes::Reader;

// Sections of the image, for mapping RVAs to file offsets.
struct Section {
  // The RVA of the section's first byte; MapRva measures from it.
  DWORD virtualAddress;
  DWORD rawOffset;
  // The bytes the section has in the file, not its size in memory, so an RVA past them has no file
  // data to read.
  DWORD rawSize;
};

// A directory that lists more than this many leaves is taken as hostile:
// shared sub-directories could otherwise multiply the walk.
constexpr size_t kMaxEntries = 65536;
// A header that claims more sections is refused before any of the table is read.
constexpr WORD kMaxSections = 96;
// The whole walk is bounded too, leaves or not: a sound module reads each
// of its directories once, so it visits at most one type directory, one
// per type and one per name, and reads at most one entry per type, name
// and leaf. Directories shared by many entries (even empty ones, which
// add no leaf) would otherwise cost the product of their counts.
constexpr size_t kMaxDirectoriesVisited = 2 * kMaxEntries + 1;
// 3 * 65536 = 196608 entries, one share each for types, names and leaves.
constexpr size_t kMaxEntriesRead = 3 * kMaxEntries;

// Counts the walks WalkDirectory starts, over all modules, for DirectoryWalks to report. Relaxed
// order is enough because no other data is published through it.
std::atomic<size_t> g_walks{0};

// The running totals of one walk. WalkDirectory makes a fresh one and ReadEntries charges it, so
// the limits hold per module and not per directory.
struct WalkBudget {
  size_t directories = 0;
  size_t entries = 0;
};

// The file offset of an RVA and the bytes readable from there; false when
// the RVA lies in no section's file data.
bool MapRva(const std::vector<Section>& sections, size_t fileSize, DWORD rva, size_t& offset,
            size_t& available) {
  // The first section whose file data covers the RVA decides. With virtualAddress 0x1000,
  // rawOffset 0x400 and rawSize 0x200, RVA 0x1010 lies 0x10 into the section: the offset is 0x410
  // and at most 0x1F0 bytes are readable.
  for (const Section& s : sections) {
    // This must come before the subtraction, which is unsigned and would wrap for an RVA below the
    // section.
    if (rva < s.virtualAddress) continue;
    DWORD into = rva - s.virtualAddress;
    if (into >= s.rawSize) continue;
    if (s.rawOffset > fileSize) return false;
    // Widened before adding, so two large 32-bit values do not wrap to a small offset where size_t
    // is 64 bits.
    offset = static_cast<size_t>(s.rawOffset) + into;
    if (offset >= fileSize) return false;
    // Cut at the end of the file as well, since a section may claim more raw data than the file
    // holds.
    available = std::min<size_t>(s.rawSize - into, fileSize - offset);
    return true;
  }
  return false;
}

// What ReadImage learns from the headers and WalkDirectory needs: the sections, to map each leaf's
// data, and the window the directory is read through.
struct Image {
  std::vector<Section> sections;
  size_t directoryOffset = 0;  // of the resource directory in the file
  size_t directorySize = 0;    // readable bytes from there
};

// Headers, section table and the resource data directory.
bool ReadImage(const Reader& file, Image& image, DWORD& error) {
  // Set up front so that each early return below reports a bad format; only a module without a
  // resource directory changes it.
  error = ERROR_BAD_EXE_FORMAT;
  WORD magic;
  DWORD peOffset, signature;
  // A PE file starts with the "MZ" header, whose field at 0x3C gives the offset of the "PE"
  // signature.
  if (!file.U16(0, magic) || magic != 0x5A4D || !file.U32(0x3C, peOffset)) return false;
  if (!file.U32(peOffset, signature) || signature != 0x00004550) return false;
  // The COFF header follows the 4-byte signature and is 20 bytes long: the section count is at 2
  // in it, the size of the optional header at 16.
  const size_t coff = static_cast<size_t>(peOffset) + 4;
  WORD sectionCount, optionalSize;
  if (!file.U16(coff + 2, sectionCount) || !file.U16(coff + 16, optionalSize)) return false;
  if (sectionCount > kMaxSections) return false;
  const size_t optional = coff + 20;
  if (!file.Has(optional, optionalSize)) return false;
  // A reader limited to the optional header, so that a short header fails here instead of having
  // its fields taken from the section table behind it.
  Reader header(file.At(optional), optionalSize);
  WORD optionalMagic;
  if (!header.U16(0, optionalMagic)) return false;
  // PE32+ has wider fields ahead of the directory count, which moves the count and the directories
  // after it by 16 bytes.
  size_t countAt, directoriesAt;
  if (optionalMagic == 0x10B) {
    countAt = 92, directoriesAt = 96;
  } else if (optionalMagic == 0x20B) {
    countAt = 108, directoriesAt = 112;
  } else {
    return false;
  }
  DWORD directoryCount, resourceRva = 0, resourceSize = 0;
  if (!header.U32(countAt, directoryCount)) return false;
  // The resource directory is number 2 and each takes 8 bytes, hence +16 for its RVA and +20 for
  // its size. With two directories or fewer both stay 0, which counts below as having no
  // resources, not as a malformed header.
  if (directoryCount > 2 &&
      (!header.U32(directoriesAt + 16, resourceRva) || !header.U32(directoriesAt + 20, resourceSize)))
    return false;
  // The section table starts right after the optional header, at the size the file states and not
  // at a fixed one.
  const size_t table = optional + optionalSize;
  // This one check covers all the 40-byte rows, which is why the loop ignores what U32 returns.
  if (!file.Has(table, static_cast<size_t>(sectionCount) * 40)) return false;
  for (WORD i = 0; i < sectionCount; ++i) {
    const size_t at = table + static_cast<size_t>(i) * 40;
    Section s{};
    file.U32(at + 12, s.virtualAddress);
    file.U32(at + 16, s.rawSize);
    file.U32(at + 20, s.rawOffset);
    image.sections.push_back(s);
  }
  // Tested after the section table, so a module with a truncated table reports a bad format even
  // when it has no resources.
  if (resourceRva == 0 || resourceSize == 0) {
    error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return false;
  }
  size_t available;
  if (!MapRva(image.sections, file.Size(), resourceRva, image.directoryOffset, available))
    return false;
  // The smaller of the stated size and what the file holds. Offsets inside the directory are
  // checked against this window.
  image.directorySize = std::min<size_t>(available, resourceSize);
  return true;
}

// One 8-byte directory entry, decoded. The top bit of its second field tells a sub-directory from
// a leaf, and the other 31 bits are the target.
struct DirectoryEntry {
  ResourceName name;
  bool isDirectory;
  DWORD target;  // offset from the directory's start
};

// Reads one directory: a 16-byte header with the counts of named and numbered entries at 12 and
// 14, then the entries. The offset is 0 or a target with its top bit cleared, so adding to it does
// not wrap. On failure `entries` may be partly filled, and the walk is given up.
bool ReadEntries(const Reader& region, DWORD offset, std::vector<DirectoryEntry>& entries,
                 WalkBudget& budget) {
  // Charged on each visit, so an empty directory that many entries share still uses up the budget.
  if (++budget.directories > kMaxDirectoriesVisited) return false;
  WORD named, numbered;
  if (!region.U16(offset + 12, named) || !region.U16(offset + 14, numbered)) return false;
  const size_t count = static_cast<size_t>(named) + numbered;
  // Charged before an entry is read, so an oversized count is refused before it costs any
  // allocation.
  budget.entries += count;
  if (budget.entries > kMaxEntriesRead) return false;
  const size_t first = static_cast<size_t>(offset) + 16;
  if (!region.Has(first, count * 8)) return false;
  // The caller passes the same vector for one directory after another.
  entries.clear();
  for (size_t i = 0; i < count; ++i) {
    DWORD nameField = 0, targetField = 0;
    region.U32(first + i * 8, nameField);
    region.U32(first + i * 8 + 4, targetField);
    DirectoryEntry entry;
    // With the top bit set the field is the offset, from the directory's start, of a text stored
    // as a 16-bit length and that many units, with no terminator.
    if (nameField & 0x80000000u) {
      const size_t at = nameField & 0x7FFFFFFFu;
      WORD length;
      std::u16string text;
      if (!region.U16(at, length) || !region.Units(at + 2, length, text)) return false;
      entry.name = ResourceName::Text(std::move(text));
    } else {
      // Refused, not truncated: cut to 16 bits, 0x10005 would pass for number 5.
      if (nameField > 0xFFFF) return false;
      entry.name = ResourceName::Id(static_cast<WORD>(nameField));
    }
    entry.isDirectory = (targetField & 0x80000000u) != 0;
    entry.target = targetField & 0x7FFFFFFFu;
    entries.push_back(std::move(entry));
  }
  return true;
}

// The tree has exactly three levels: type, name, language. An entry of the wrong kind at any level
// fails the whole walk. Leaves already added to `out` stay there on failure; ReadResourceDirectory
// clears them.
bool WalkDirectory(const Reader& file, const Image& image, std::vector<ResourceEntry>& out,
                   DWORD& error) {
  error = ERROR_BAD_EXE_FORMAT;
  g_walks.fetch_add(1, std::memory_order_relaxed);
  Reader region(file.At(image.directoryOffset), image.directorySize);
  // One vector per level, because an outer loop is still iterating over its own while the inner
  // one is refilled.
  std::vector<DirectoryEntry> types, names, languages;
  WalkBudget budget;
  if (!ReadEntries(region, 0, types, budget)) return false;
  for (const DirectoryEntry& type : types) {
    if (!type.isDirectory || !ReadEntries(region, type.target, names, budget)) return false;
    for (const DirectoryEntry& name : names) {
      if (!name.isDirectory || !ReadEntries(region, name.target, languages, budget)) return false;
      for (const DirectoryEntry& language : languages) {
        // The third level must hold leaves, and a language has to be a number.
        if (language.isDirectory || !language.name.isId) return false;
        // Tested before adding, so the index never holds more than kMaxEntries leaves.
        if (out.size() >= kMaxEntries) return false;
        ResourceEntry entry;
        entry.type = type.name;
        entry.name = name.name;
        entry.language = language.name.id;
        // The leaf's record is found by an offset within the directory, but the data it names is
        // given as an RVA of the image and so has to go through MapRva.
        if (!region.U32(language.target, entry.dataRva) ||
            !region.U32(language.target + 4, entry.size) ||
            !region.U32(language.target + 8, entry.codePage))
          return false;
        size_t available;
        if (!MapRva(image.sections, file.Size(), entry.dataRva, entry.fileOffset, available) ||
            entry.size > available) {
          // An empty resource may point anywhere, as no byte of it is read. Its offset is put back
          // to 0 because MapRva can store one beyond the file before it fails.
          if (entry.size != 0) return false;
          entry.fileOffset = 0;
        }
        out.push_back(std::move(entry));
      }
    }
  }
  return true;
}

// The module's bytes and the index made when it was loaded; false (with the
// error set) for a module that is no data file or whose directory is bad.
bool ModuleIndex(HMODULE module, const BYTE*& data, const ResourceIndex*& index,
                 std::shared_ptr<const ResourceIndex>& hold) {
  // `index` is a bare pointer into what `hold` owns, so the caller has to keep `hold` for as long
  // as it uses `index`.
  size_t size;
  if (!qx::loader::ModuleResources(module, data, size, hold) || !hold) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  // The directory is not read again: the error recorded when the module was indexed is reported on
  // each call.
  if (!hold->readable) {
    SetLastError(hold->error);
    return false;
  }
  index = hold.get();
  return true;
}

// The entry FindResource picks among the module's entries; null with the
// error of what is missing.
const ResourceEntry* Pick(const std::vector<ResourceEntry>& entries, const ResourceName& type,
                          const ResourceName& name, bool anyLanguage, WORD language,
                          DWORD& error) {
  // The first match of each kind in directory order, so a duplicate later in the directory does
  // not replace an earlier one.
  const ResourceEntry* first = nullptr;
  const ResourceEntry* neutral = nullptr;
  const ResourceEntry* english = nullptr;
  bool typeSeen = false;
  for (const ResourceEntry& entry : entries) {
    if (!entry.type.Matches(type)) continue;
    typeSeen = true;
    if (!entry.name.Matches(name)) continue;
    // For a stated language only an exact match will do; `first` then merely records that the name
    // exists, which selects the error below.
    if (!anyLanguage) {
      if (entry.language == language) return &entry;
      if (!first) first = &entry;
      continue;
    }
    if (!first) first = &entry;
    if (entry.language == 0 && !neutral) neutral = &entry;
    if (entry.language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) && !english)
      english = &entry;
  }
  if (anyLanguage && first) return neutral ? neutral : english ? english : first;
  // The error names the first level that failed: type, then name, then language. The language
  // error arises only for a stated language, as otherwise any match has already been returned.
  error = first ? ERROR_RESOURCE_LANG_NOT_FOUND
              : typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
  return nullptr;
}

// A found resource: where its data lies in the module's bytes.
struct Located {
  // Points into the module's bytes and owns nothing, so it must not be used after the module is
  // freed.
  const BYTE* data = nullptr;
  size_t size = 0;
  size_t index = 0;  // in the directory's order
};

// Finds an entry by the rules of Pick and sets the last error on failure. The index is released on
// return, so the result carries the entry's position and data and no pointer to the entry itself.
bool Locate(HMODULE module, const ResourceName& name, const ResourceName& type, bool anyLanguage,
            WORD language, Located& found) {
  const BYTE* moduleData;
  const ResourceIndex* index;
  std::shared_ptr<const ResourceIndex> hold;
  if (!ModuleIndex(module, moduleData, index, hold)) return false;
  const std::vector<ResourceEntry>& entries = index->entries;
  DWORD error;
  const ResourceEntry* entry = Pick(entries, type, name, anyLanguage, language, error);
  if (!entry) {
    SetLastError(error);
    return false;
  }
  found.index = static_cast<size_t>(entry - entries.data());
  found.data = moduleData + entry->fileOffset;
  found.size = entry->size;
  return true;
}

// An HRSRC is the entry's place in the directory's order (counted from 1);
// it is looked up in the module's index, so a handle beyond it is refused
// rather than followed.
HRSRC EncodeResource(size_t index) {
  // Counting from 1 keeps the first entry, index 0, from becoming a null handle, which would mean
  // failure.
  return reinterpret_cast<HRSRC>(static_cast<uintptr_t>(index) + 1);
}

// Undoes EncodeResource: handle 1 is entry 0. The handle does not record its module, so it has to
// be used with the module it was found in.
bool DecodeResource(HMODULE module, HRSRC resource, const BYTE*& data, size_t& size) {
  const BYTE* moduleData;
  const ResourceIndex* moduleIndex;
  std::shared_ptr<const ResourceIndex> hold;
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!ModuleIndex(module, moduleData, moduleIndex, hold)) return false;
  const std::vector<ResourceEntry>& entries = moduleIndex->entries;
  const uintptr_t index = reinterpret_cast<uintptr_t>(resource) - 1;
  if (index >= entries.size()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  data = moduleData + entries[index].fileOffset;
  size = entries[index].size;
  return true;
}

// Strings are stored in blocks of 16, numbered from 1. String 37 is in block (37 >> 4) + 1 = 3, at
// slot 37 & 15 = 5. The result points into the module's bytes, and `length` counts UTF-16 units.
bool ReadStringEntry(HMODULE module, UINT id, const BYTE*& text, size_t& length) {
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  Located found;
  if (!Locate(module, ResourceName::Id(static_cast<WORD>((id >> 4) + 1)), ResourceName::Id(6),
              true, 0, found))
    return false;
  Reader block(found.data, found.size);
  size_t at = 0;
  // Slots vary in length, so the earlier ones have to be stepped over. The loop ends at slot 15 at
  // the latest, or when a slot runs past the block.
  for (UINT index = 0;; ++index) {
    WORD count;
    if (!block.U16(at, count) || !block.Has(at + 2, static_cast<size_t>(count) * 2)) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return false;
    }
    if (index == (id & 15)) {
      text = found.data + at + 2;
      length = count;
      // A slot of length 0 is how a block marks an absent string, so an empty string is reported
      // as missing.
      if (!count) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return count != 0;
    }
    at += 2 + static_cast<size_t>(count) * 2;
  }
}

// Ties a parsed menu to a handle. Its own type lets MenuOf and ReleaseMenu turn down handles to
// other kinds of object.
class MenuObject : public qx::KernelObject {
 public:
  explicit MenuObject(MenuTemplate menu) : menu(std::move(menu)) {}
  MenuTemplate menu;
};

}  // namespace

// A null pointer would come out as number 0, so LoadResourceBytes and FindResourceExW refuse null
// before calling this.
ResourceName ResourceName::From(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return Id(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  std::u16string text(name);
  // A lone "#" stays a text.
  if (text.size() > 1 && text[0] == u'#') {
    DWORD value = 0;
    bool digits = true;
    for (size_t i = 1; i < text.size() && digits; ++i) {
      digits = text[i] >= u'0' && text[i] <= u'9';
      value = value * 10 + (text[i] - u'0');
      // Stops before the value can overflow. "#123" becomes number 123, while "#70000" and "#12a"
      // are looked up as texts.
      if (value > 0xFFFF) digits = false;
    }
    if (digits) return Id(static_cast<WORD>(value));
  }
  return Text(std::move(text));
}

bool ResourceName::Matches(const ResourceName& other) const {
  // A number and a text do not match, but From has already turned "#123" into a number.
  if (isId != other.isId) return false;
  return isId ? id == other.id : _wcsicmp(text.c_str(), other.text.c_str()) == 0;
}

bool ReadResourceDirectory(const BYTE* data, size_t size, std::vector<ResourceEntry>& entries,
                           DWORD& error) {
  entries.clear();
  Reader file(data, size);
  Image image;
  // The null test comes first and skips ReadImage, which would have set the error; hence the
  // separate assignment below.
  if (!data || !ReadImage(file, image, error) || !WalkDirectory(file, image, entries, error)) {
    // The walk may have added leaves before it met the malformed part; none of them may be used.
    entries.clear();
    if (!data) error = ERROR_BAD_EXE_FORMAT;
    return false;
  }
  return true;
}

// Returns an index even on failure, with `readable` false and the error kept in it, for
// ModuleIndex to report later.
std::shared_ptr<const ResourceIndex> IndexResources(const BYTE* data, size_t size) {
  auto index = std::make_shared<ResourceIndex>();
  index->readable = ReadResourceDirectory(data, size, index->entries, index->error);
  return index;
}

size_t DirectoryWalks() { return g_walks.load(std::memory_order_relaxed); }

bool ListResources(HMODULE module, std::vector<ResourceEntry>& entries) {
  const BYTE* data;
  const ResourceIndex* index;
  std::shared_ptr<const ResourceIndex> hold;
  // Emptied before the lookup, so a failed call leaves no entries of an earlier module.
  entries.clear();
  if (!ModuleIndex(module, data, index, hold)) return false;
  entries = index->entries;
  return true;
}

// Sets the last error when it answers false.
bool IsResourceModule(HMODULE module) {
  const BYTE* data;
  const ResourceIndex* index;
  std::shared_ptr<const ResourceIndex> hold;
  return ModuleIndex(module, data, index, hold);
}

bool LoadResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, std::vector<BYTE>& data) {
  Located found;
  if (!name || !type ||
      !Locate(module, ResourceName::From(name), ResourceName::From(type), true, 0, found)) {
    // For a null argument only; otherwise Locate has set the error and it must be kept.
    if (!name || !type) SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A copy, so the caller may change it and keep it after the module is freed.
  data.assign(found.data, found.data + found.size);
  return true;
}

bool LoadStringText(HMODULE module, UINT id, std::u16string& text) {
  const BYTE* units;
  size_t length;
  text.clear();
  if (!ReadStringEntry(module, id, units, length)) return false;
  // `length` counts units and the reader wants bytes, hence the doubling.
  return Reader(units, length * 2).Units(0, length, text);
}

// Unlike ReadStringEntry, this needs all 16 slots to be present and whole. On failure the strings
// before the bad slot are already filled in.
bool ParseStringBlock(const BYTE* data, size_t size, std::u16string (&strings)[16]) {
  Reader block(data, size);
  size_t at = 0;
  for (std::u16string& text : strings) {
    WORD count;
    if (!block.U16(at, count) || !block.Units(at + 2, count, text)) return false;
    at += 2 + static_cast<size_t>(count) * 2;
  }
  return true;
}

bool MenuOf(HMENU menu, MenuTemplate& record) {
  auto object = qx::LookupHandleAs<MenuObject>(reinterpret_cast<HANDLE>(menu));
  if (!object) return false;
  // A copy of the whole record, which outlives the handle.
  record = object->menu;
  return true;
}

bool ReleaseMenu(HMENU menu) {
  // The kind is checked first, so that a handle to another object is not released through this
  // call.
  if (!qx::LookupHandleAs<MenuObject>(reinterpret_cast<HANDLE>(menu))) return false;
  return qx::ReleaseHandle(reinterpret_cast<HANDLE>(menu));
}

bool LoadDialogTemplate(HMODULE module, LPCWSTR name, DialogTemplate& dialog) {
  std::vector<BYTE> data;
  if (!LoadResourceBytes(module, name, RT_DIALOG, data)) return false;
  if (ParseDialogTemplate(data.data(), data.size(), dialog)) return true;
  // Tells a template that exists but cannot be parsed from a missing one, whose error
  // LoadResourceBytes has set.
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

bool LoadBitmapBits(HMODULE module, LPCWSTR name, std::vector<BYTE>& dib, BitmapInfo& info) {
  if (!LoadResourceBytes(module, name, RT_BITMAP, dib)) return false;
  if (ParseBitmap(dib.data(), dib.size(), info)) return true;
  // The offsets in `info` refer to `dib`, so the bytes of a bitmap that failed to parse are not
  // handed out.
  dib.clear();
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

// Takes two steps: the group lists the available sizes with the number of each icon item, then the
// chosen item is loaded as a bitmap. On success `dib` holds the colour rows followed by the mask
// rows, which begin at `maskOffset`.
bool LoadIconBits(HMODULE module, LPCWSTR name, int size, std::vector<BYTE>& dib, BitmapInfo& info,
                  size_t& maskOffset) {
  std::vector<BYTE> group;
  if (!LoadResourceBytes(module, name, RT_GROUP_ICON, group)) return false;
  // Reserved, type 1, a count, then 14-byte entries whose last word is the
  // icon item's number; a width byte of 0 means 256.
  constexpr size_t kHeader = 6, kEntry = 14;
  Reader in(group.data(), group.size());
  WORD type, count;
  if (!in.U16(2, type) || !in.U16(4, count) || type != 1 || !in.Has(kHeader, count * kEntry)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // The first entry that fits wins, and size 0 takes the first entry of all. No nearest size is
  // tried.
  int chosen = -1;
  for (int i = 0; i < count && chosen < 0; ++i) {
    const size_t at = kHeader + i * kEntry;
    const int width = group[at] ? group[at] : 256, height = group[at + 1] ? group[at + 1] : 256;
    if (size == 0 || (width == size && height == size)) chosen = i;
  }
  if (chosen < 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  WORD id = 0;
  // The result needs no test, since the check of all `count` entries above covers this field.
  in.U16(kHeader + chosen * kEntry + 12, id);
  if (!LoadResourceBytes(module, MAKEINTRESOURCEW(id), RT_ICON, dib)) return false;
  // The header counts the colour rows and the mask rows together: the copy
  // is given the colour part's height before it is read.
  DWORD headerSize = 0, rows = 0;
  Reader image(dib.data(), dib.size());
  // A header under 40 bytes does not keep a 32-bit height at offset 8. The count must be even to
  // be split in two, and the upper limit turns away a height that is negative when read as signed.
  if (image.U32(0, headerSize) && headerSize >= 40 && image.U32(8, rows) && rows > 0 && rows % 2 == 0 &&
      rows <= 0x7FFFFFFF) {
    const DWORD half = rows / 2;
    // Written byte by byte as little-endian, whatever the host's order: 64 rows become 32, stored
    // as 20 00 00 00 in hex.
    for (int b = 0; b < 4; ++b) dib[8 + b] = static_cast<BYTE>(half >> (8 * b));
    if (ParseBitmap(dib.data(), dib.size(), info) && info.height > 0) {
      const size_t colourBytes = static_cast<size_t>(info.stride) * info.height;
      // The mask has one bit per pixel and its rows are padded to 4 bytes: a width of 48 gives (48
      // + 31) / 32 * 4 = 8 bytes.
      const size_t maskStride = (static_cast<size_t>(info.width) + 31) / 32 * 4;
      maskOffset = info.bitsOffset + colourBytes;
      // The offset is compared first so that the subtraction cannot wrap.
      if (maskOffset <= dib.size() && maskStride * info.height <= dib.size() - maskOffset) {
        // Set to the colour rows alone, so that the mask behind them is not counted as pixels.
        info.bitsSize = colourBytes;
        return true;
      }
    }
  }
  // Reached by each failed check above; the copy may already have its height changed, so it is
  // dropped.
  dib.clear();
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

}  // namespace qx::resource

using qx::resource::ResourceName;

// Language 0 is passed on as "any language" and so follows the order of preference in Pick.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  qx::resource::Located found;
  if (!qx::resource::Locate(module, ResourceName::From(name), ResourceName::From(type),
                            language == 0, language, found))
    return nullptr;
  return qx::resource::EncodeResource(found.index);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  // The two calls take type and name in opposite order.
  return FindResourceExW(module, type, name, 0);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const BYTE* data;
  size_t size;
  if (!qx::resource::DecodeResource(module, resource, data, size)) return nullptr;
  // The handle is simply the address of the data in the module. The cast only satisfies the return
  // type; the bytes must not be written to.
  return const_cast<BYTE*>(data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

// Answers 0 both for an empty resource and for a bad handle; only the latter sets the last error.
DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const BYTE* data;
  size_t size;
  if (!qx::resource::DecodeResource(module, resource, data, size)) return 0;
  return static_cast<DWORD>(size);
}

// LoadResource allocates nothing, so there is nothing to free. FALSE is how this Win32 call
// reports success.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
  if (!buffer || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BYTE* units = nullptr;
  size_t length = 0;
  const bool found = qx::resource::ReadStringEntry(module, id, units, length);
  // In this mode `buffer` is really the address of a pointer, so it must not be treated as room
  // for characters; that is why this comes before the terminator is stored.
  if (size == 0) {
    // The text in place: only where the module's bytes are UTF-16 as the
    // host reads it.
    if (!found) return 0;
    // The text is handed out without conversion, so an odd address or a big-endian host has to be
    // refused.
    if (std::endian::native != std::endian::little || reinterpret_cast<uintptr_t>(units) % 2) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
    *reinterpret_cast<const WCHAR**>(buffer) = reinterpret_cast<const WCHAR*>(units);
    return static_cast<int>(length);
  }
  // Stored before the test of `found`, so the caller gets an empty string even when the lookup
  // fails.
  buffer[0] = 0;
  if (!found) return 0;
  // One unit is kept for the terminator; `size` is at least 1 here.
  const size_t room = static_cast<size_t>(size) - 1;
  std::u16string text;
  qx::resource::bytes::Reader(units, length * 2).Units(0, length, text);
  size_t copied = text.size();
  if (copied > room) copied = qx::WideCutPoint(text.c_str(), text.size(), room);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(copied), buffer);
  buffer[copied] = 0;
  // Success is set explicitly, so a caller can tell a full copy from a cut one without clearing
  // the last error beforehand.
  SetLastError(copied < text.size() ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);
  return static_cast<int>(copied);
}

// The record is parsed from a temporary copy and moved into the handle's object, so the menu does
// not depend on the module staying loaded. ReleaseMenu gives the handle up.
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  std::vector<BYTE> data;
  if (!name || !qx::resource::LoadResourceBytes(module, name, RT_MENU, data)) {
    if (!name) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  qx::resource::MenuTemplate menu;
  if (!qx::resource::ParseMenuTemplate(data.data(), data.size(), menu)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return reinterpret_cast<HMENU>(
      qx::NewHandle(std::make_shared<qx::resource::MenuObject>(std::move(menu))));
}

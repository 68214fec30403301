// Resource-only PE modules and the template encodings, written field by
// field.
#include "platform/loader/resource_writer.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/core/strings.h"
#include "platform/loader/resource_bytes.h"

namespace qx::resource {
namespace {

using namespace bytes;

// Turns resource items and templates into the bytes a PE module stores. Items are grouped into a
// sorted type, name and language tree, the tree is laid out as one section, and a whole module
// puts headers in front of it. The tree points into the caller's item list, so that list has to
// stay unchanged until the section is built. Offsets and lengths unknown at first are written as
// zero and set later. The Encode functions work apart from this and supply item data, or whole
// items, for the builders.
constexpr DWORD kSectionRva = 0x1000;
constexpr DWORD kSectionAlignment = 0x1000;
constexpr DWORD kFileAlignment = 0x200;
// Right after the 64 bytes of the DOS header, so no stub program lies between the two.
constexpr size_t kPeOffset = 0x40;
// 96 bytes of fixed fields plus 16 directories of 8 bytes. PutHeaders has to write exactly this
// many, because the section table is found by this size.
constexpr size_t kOptionalSize = 224;  // PE32 with 16 data directories
constexpr size_t kMaxImage = 0x40000000;

// The format's order: texts first, compared as upper case, then numbers.
bool Before(const ResourceName& a, const ResourceName& b) {
  // When only one of the two is a number, the text comes first.
  if (a.isId != b.isId) return !a.isId;
  if (a.isId) return a.id < b.id;
  std::u16string x = a.text, y = b.text;
  // Only the copies are folded; the names written to the module keep their case.
  for (char16_t& c : x) c = towupper(c);
  for (char16_t& c : y) c = towupper(c);
  return x < y;
}

// The item is borrowed from the caller's list, so sorting moves only this small pair and not the
// data.
struct Language {
  WORD id;
  const ResourceItem* item;
};
struct Name {
  ResourceName name;
  std::vector<Language> languages;
};
struct Type {
  ResourceName name;
  std::vector<Name> names;
};

// Items grouped into the directory's three levels, each sorted.
bool Group(const std::vector<ResourceItem>& items, std::vector<Type>& types, std::string& error) {
  // For example, items of type 3, name 1 with languages 0x409 and 0x407 share one type and one
  // name holding two languages; a second 0x409 under them is refused.
  for (const ResourceItem& item : items) {
    auto type = std::find_if(types.begin(), types.end(),
                             [&](const Type& t) { return t.name.Matches(item.type); });
    // The insertion may move the list, so the iterator is taken anew from its result.
    if (type == types.end()) type = types.insert(types.end(), Type{item.type, {}});
    auto name = std::find_if(type->names.begin(), type->names.end(),
                             [&](const Name& n) { return n.name.Matches(item.name); });
    if (name == type->names.end()) name = type->names.insert(type->names.end(), Name{item.name, {}});
    for (const Language& language : name->languages) {
      if (language.id == item.language) {
        error = "two resources of the same type, name and language";
        return false;
      }
    }
    name->languages.push_back({item.language, &item});
  }
  // Sorting waits until every item is placed; moving a type carries its names and languages along.
  auto byName = [](const auto& a, const auto& b) { return Before(a.name, b.name); };
  std::sort(types.begin(), types.end(), byName);
  for (Type& type : types) {
    std::sort(type.names.begin(), type.names.end(), byName);
    for (Name& name : type.names)
      std::sort(name.languages.begin(), name.languages.end(),
                [](const Language& a, const Language& b) { return a.id < b.id; });
  }
  return true;
}

// One directory table: header, then the text-named entries, then the
// numbered ones (the order the list already has). Entry fields are filled
// in later through the returned offsets.
size_t PutDirectory(std::vector<BYTE>& out, const std::vector<ResourceName>& names) {
  const size_t start = out.size();
  // The header counts texts and numbers separately, and a reader tells the two runs apart by
  // position, so `names` has to arrive with its texts first.
  WORD named = 0;
  for (const ResourceName& n : names) named += n.isId ? 0 : 1;
  Put32(out, 0);  // characteristics
  Put32(out, 0);  // time stamp: none, so builds are reproducible
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, named);
  Put16(out, static_cast<WORD>(names.size() - named));
  // Zeroed room for the entries, 8 bytes each after the 16 of the header: three names make a table
  // of 40 bytes, with entry k at start + 16 + 8k.
  out.resize(out.size() + names.size() * 8);
  return start;
}

// A text lies after all tables and data entries, so its offset is unknown while the tables are
// written; this remembers where to put it.
struct PendingName {
  size_t field;  // where the entry's name field is
  std::u16string text;
};

// Lays out type table, name tables, language tables, data entries, texts, then data. Offsets count
// from the section's start, except the data addresses, which are RVAs. One item with numeric type
// and name has tables at 0, 24 and 48, its data entry at 72 and its data at 88, which is RVA
// 0x1058 for a section at 0x1000.
std::vector<BYTE> BuildSection(const std::vector<Type>& types, DWORD sectionRva) {
  std::vector<BYTE> out;
  std::vector<PendingName> texts;
  // Fills the first half of an entry, or queues its text, and returns the entry's offset; callers
  // add 4 to reach the second half, which says where the entry leads.
  auto entryNames = [&](size_t table, const ResourceName& name, size_t index) {
    const size_t field = table + 16 + index * 8;
    if (name.isId)
      Set32(out, field, name.id);
    else
      texts.push_back({field, name.text});
    return field;
  };

  std::vector<ResourceName> typeNames;
  for (const Type& t : types) typeNames.push_back(t.name);
  const size_t root = PutDirectory(out, typeNames);

  // Type level, then name level, then the data entries.
  std::vector<size_t> nameTables;
  for (size_t i = 0; i < types.size(); ++i) {
    std::vector<ResourceName> names;
    for (const Name& n : types[i].names) names.push_back(n.name);
    // The child table is appended first because its offset goes into the parent's entry. The high
    // bit marks a table rather than a data entry: a table at 24 is stored as 0x80000018.
    const size_t table = PutDirectory(out, names);
    Set32(out, entryNames(root, types[i].name, i) + 4, 0x80000000u | static_cast<DWORD>(table));
    nameTables.push_back(table);
  }
  // Pairs each language entry's second field with its item. Data entries and data are later
  // written in this same order, so index i means the same leaf in `leaves` and `entries`.
  std::vector<std::pair<size_t, const Language*>> leaves;
  for (size_t i = 0; i < types.size(); ++i) {
    for (size_t j = 0; j < types[i].names.size(); ++j) {
      const Name& name = types[i].names[j];
      std::vector<ResourceName> languages;
      for (const Language& l : name.languages) languages.push_back(ResourceName::Id(l.id));
      const size_t table = PutDirectory(out, languages);
      Set32(out, entryNames(nameTables[i], name.name, j) + 4,
            0x80000000u | static_cast<DWORD>(table));
      for (size_t k = 0; k < name.languages.size(); ++k)
        leaves.push_back({entryNames(table, languages[k], k) + 4, &name.languages[k]});
    }
  }
  std::vector<size_t> entries;
  for (auto& [field, language] : leaves) {
    // Without the high bit, the offset leads to a data entry and ends the descent.
    Set32(out, field, static_cast<DWORD>(out.size()));
    entries.push_back(out.size());
    out.resize(out.size() + 16);
  }
  for (const PendingName& name : texts) {
    // In a name field the high bit means a text offset instead of a number. The text is preceded
    // by its length in 16-bit units, which BuildResourceSection has limited to 65535.
    Set32(out, name.field, 0x80000000u | static_cast<DWORD>(out.size()));
    Put16(out, static_cast<WORD>(name.text.size()));
    PutUnits(out, name.text);
  }
  for (size_t i = 0; i < leaves.size(); ++i) {
    // Costs at most 7 bytes per item, within the 8 that BuildResourceSection adds for each.
    PadTo(out, 8);
    const ResourceItem& item = *leaves[i].second->item;
    // An RVA, not a section offset, so the section is valid only at the address it was built for.
    // The entry's fourth field stays zero.
    Set32(out, entries[i], sectionRva + static_cast<DWORD>(out.size()));
    Set32(out, entries[i] + 4, static_cast<DWORD>(item.data.size()));
    Set32(out, entries[i] + 8, item.codePage);
    out.insert(out.end(), item.data.begin(), item.data.end());
  }
  PadTo(out, 4);
  return out;
}

// Replaces `out` with headers only; the caller appends the section. Fields follow one another
// without offsets, so adding, dropping or resizing one shifts all that come after it.
void PutHeaders(std::vector<BYTE>& out, WORD machine, DWORD sectionSize, DWORD rawSize,
                DWORD headersSize) {
  out.assign(kPeOffset, 0);
  Set16(out, 0, 0x5A4D);  // "MZ"
  Set32(out, 0x3C, kPeOffset);
  Put32(out, 0x00004550);  // "PE\0\0"
  // File header.
  Put16(out, machine);
  Put16(out, 1);  // one section
  Put32(out, 0);  // time stamp
  Put32(out, 0);  // symbols
  Put32(out, 0);
  Put16(out, static_cast<WORD>(kOptionalSize));
  Put16(out, 0x2102);  // executable image, 32-bit, DLL
  // Optional header.
  const DWORD imageSize = static_cast<DWORD>(AlignUp(kSectionRva + sectionSize, kSectionAlignment));
  // The PE32 form, which has a base of data field and a 32-bit image base.
  Put16(out, 0x10B);
  Put8(out, 1);
  Put8(out, 0);
  Put32(out, 0);           // code
  Put32(out, rawSize);     // initialised data
  Put32(out, 0);           // uninitialised data
  Put32(out, 0);           // entry point: none
  Put32(out, 0);           // base of code
  Put32(out, kSectionRva); // base of data
  Put32(out, 0x10000000);  // image base
  Put32(out, kSectionAlignment);
  Put32(out, kFileAlignment);
  Put16(out, 4);  // operating system 4.0
  Put16(out, 0);
  Put16(out, 0);  // image version
  Put16(out, 0);
  Put16(out, 4);  // subsystem version 4.0
  Put16(out, 0);
  Put32(out, 0);
  // The end of the section in memory, rounded up to a whole page: 0x1234 bytes at 0x1000 end at
  // 0x2234 and give 0x3000.
  Put32(out, imageSize);
  Put32(out, headersSize);
  Put32(out, 0);  // checksum
  Put16(out, 9);  // Windows CE graphical subsystem
  Put16(out, 0);
  Put32(out, 0x10000);  // stack reserve
  Put32(out, 0x1000);   // stack commit
  Put32(out, 0x10000);  // heap reserve
  Put32(out, 0x1000);   // heap commit
  Put32(out, 0);
  Put32(out, 16);
  // Directory 2 is the resource directory. It starts at the section's own address because the root
  // table is the first thing in it.
  for (int i = 0; i < 16; ++i) {
    Put32(out, i == 2 ? kSectionRva : 0);
    Put32(out, i == 2 ? sectionSize : 0);
  }
  // The section.
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  for (char c : name) Put8(out, static_cast<BYTE>(c));
  // The size in memory is the exact one, the size in the file is padded: 0x58 bytes of resources
  // occupy 0x200 in the file.
  Put32(out, sectionSize);
  Put32(out, kSectionRva);
  Put32(out, rawSize);
  Put32(out, headersSize);
  Put32(out, 0);
  Put32(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, 0x40000040);  // initialised data, readable
  // The section's file offset was given as `headersSize`, so the headers have to be filled up to
  // exactly there.
  out.resize(headersSize, 0);
}

// Writes depth first: a popup's children follow it directly. No count is stored, so the flag on
// the last item of each level is what tells a reader to return to the level above.
void PutMenuItems(std::vector<BYTE>& out, const std::vector<MenuItem>& items, bool extended) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    const bool last = i + 1 == items.size();
    if (extended) {
      // Alignment counts from the start of `out`, so the template has to begin at its first byte.
      PadTo(out, 4);
      Put32(out, item.type | (item.separator ? kMenuSeparator : 0));
      Put32(out, item.state);
      Put32(out, item.id);
      // A popup that is also the last of its level gets 0x81.
      Put16(out, static_cast<WORD>((item.popup ? 0x01 : 0) | (last ? 0x80 : 0)));
      PutText(out, item.text);
      if (item.popup) {
        PadTo(out, 4);
        Put32(out, item.helpId);
      }
    } else {
      WORD flags = item.options;
      if (item.popup) flags |= kMenuPopup;
      if (last) flags |= kMenuEnd;
      Put16(out, flags);
      // A popup has no id field in this form. A separator is written as an item with id 0 and an
      // empty text.
      if (!item.popup) Put16(out, static_cast<WORD>(item.separator ? 0 : item.id));
      PutText(out, item.separator ? std::u16string() : item.text);
    }
    if (item.popup) PutMenuItems(out, item.children, extended);
  }
}

// Looks through the whole tree, including popups and separators, whose ids the standard form does
// not store.
bool StandardIdsFit(const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items)
    if (item.id > 0xFFFF || !StandardIdsFit(item.children)) return false;
  return true;
}

// The first word tells the kinds apart: 0 for none, 0xFFFF for a number in the next word, anything
// else the start of a text.
void PutTemplateName(std::vector<BYTE>& out, const TemplateName& name) {
  switch (name.kind) {
    case TemplateName::None:
      Put16(out, 0);
      break;
    case TemplateName::Ordinal:
      Put16(out, 0xFFFF);
      Put16(out, name.ordinal);
      break;
    case TemplateName::Text:
      PutText(out, name.text);
      break;
  }
}

}  // namespace

// All checks come before the layout, so `section` keeps its old content on failure.
bool BuildResourceSection(const std::vector<ResourceItem>& items, DWORD sectionRva, std::vector<BYTE>& section,
                          std::string& error) {
  std::vector<Type> types;
  if (!Group(items, types, error)) return false;
  size_t total = 0;
  for (const ResourceItem& item : items) {
    if ((!item.type.isId && item.type.text.size() > 0xFFFF) ||
        (!item.name.isId && item.name.text.size() > 0xFFFF)) {
      error = "a resource name is too long";
      return false;
    }
    // The 8 covers the padding before each item's data.
    total += item.data.size() + 8;
  }
  // Items are limited by number too, to 16777216, because each also needs table space that `total`
  // leaves out.
  if (total > kMaxImage || items.size() > kMaxImage / 64) {
    error = "the resources are too large for a module";
    return false;
  }
  section = BuildSection(types, sectionRva);
  return true;
}

// The section is built for the same address that PutHeaders records. The headers take 64 + 4 + 20
// + 224 + 40 = 352 bytes, padded to 512, so the section starts at file offset 0x200.
bool BuildResourceModule(const std::vector<ResourceItem>& items, WORD machine,
                         std::vector<BYTE>& image, std::string& error) {
  std::vector<BYTE> section;
  if (!BuildResourceSection(items, kSectionRva, section, error)) return false;
  const DWORD sectionSize = static_cast<DWORD>(section.size());
  const DWORD rawSize = static_cast<DWORD>(AlignUp(section.size(), kFileAlignment));
  const DWORD headersSize =
      static_cast<DWORD>(AlignUp(kPeOffset + 4 + 20 + kOptionalSize + 40, kFileAlignment));
  PutHeaders(image, machine, sectionSize, rawSize, headersSize);
  image.insert(image.end(), section.begin(), section.end());
  // Fills the section up to the raw size its header promises.
  image.resize(headersSize + rawSize, 0);
  return true;
}

// Replaces `items` rather than adding to it. String 33 belongs to block 33 >> 4 = 2, is stored
// under name 3, and is the second of its 16 slots (33 - 32 = 1).
bool EncodeStringTable(const std::map<WORD, std::u16string>& strings, WORD language,
                       std::vector<ResourceItem>& items, std::string& error) {
  items.clear();
  // A set, so ids of the same block yield one item and the blocks come out in ascending order.
  std::set<WORD> blocks;
  for (const auto& [id, text] : strings) {
    if (text.size() > 0xFFFF) {
      error = "string " + std::to_string(id) + " is longer than 65535 characters";
      return false;
    }
    blocks.insert(static_cast<WORD>(id >> 4));
  }
  for (WORD block : blocks) {
    ResourceItem item;
    item.type = ResourceName::Id(6);
    item.name = ResourceName::Id(static_cast<WORD>(block + 1));
    item.language = language;
    for (DWORD index = 0; index < 16; ++index) {
      auto found = strings.find(static_cast<WORD>(block * 16 + index));
      // Slots are found by position, so an unused id still needs its zero length word.
      const std::u16string text = found == strings.end() ? std::u16string() : found->second;
      Put16(item.data, static_cast<WORD>(text.size()));
      PutUnits(item.data, text);
    }
    items.push_back(std::move(item));
  }
  return true;
}

// Five parts of 16-bit words: version, width, height, count and commands, so two buttons take 12
// bytes. The checks precede the clearing, so `out` is untouched on failure.
bool EncodeToolbarTemplate(const ToolbarTemplate& toolbar, std::vector<BYTE>& out, std::string& error) {
  if (toolbar.width == 0 || toolbar.height == 0) {
    error = "a toolbar's pictures need a size";
    return false;
  }
  if (toolbar.commands.size() > 0xFFFF) {
    error = "too many toolbar buttons";
    return false;
  }
  out.clear();
  auto word = [&](WORD value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
  };
  word(1);
  word(toolbar.width);
  word(toolbar.height);
  word(static_cast<WORD>(toolbar.commands.size()));
  for (WORD command : toolbar.commands) word(command);
  return true;
}

// Both forms start with a version word, 0 or 1. The extended header is 8 bytes long, so its first
// item is already aligned.
bool EncodeMenuTemplate(const MenuTemplate& menu, std::vector<BYTE>& out, std::string& error) {
  out.clear();
  if (!menu.extended && !StandardIdsFit(menu.items)) {
    error = "a menu item id above 65535 needs an extended menu";
    return false;
  }
  if (menu.extended) {
    Put16(out, 1);
    Put16(out, 4);  // the items follow the help id
    Put32(out, menu.helpId);
  } else {
    Put16(out, 0);
    Put16(out, 0);
  }
  PutMenuItems(out, menu.items, menu.extended);
  return true;
}

// Limits are checked before anything is written, so a failure leaves `out` empty and the later
// casts to 16 bits lose nothing.
bool EncodeDialogTemplate(const DialogTemplate& dialog, std::vector<BYTE>& out,
                          std::string& error) {
  out.clear();
  if (dialog.controls.size() > 0xFFFF) {
    error = "a dialog holds at most 65535 controls";
    return false;
  }
  for (const DialogControl& c : dialog.controls) {
    if (c.creationData.size() > 0xFFFF) {
      error = "control " + std::to_string(c.id) + " has more than 65535 bytes of creation data";
      return false;
    }
    if (!dialog.extended && c.id > 0xFFFF) {
      error = "control id " + std::to_string(c.id) + " needs an extended dialog";
      return false;
    }
  }
  // A reader decides by this style bit whether font fields follow, so it is made to agree with
  // `hasFont` whatever the caller's style says.
  const DWORD style = dialog.hasFont ? dialog.style | kDialogSetFont : dialog.style & ~kDialogSetFont;
  if (dialog.extended) {
    Put16(out, 1);
    // The second word marks the extended form; a standard template has its style in these first
    // four bytes.
    Put16(out, 0xFFFF);
    Put32(out, dialog.helpId);
    Put32(out, dialog.exStyle);
    Put32(out, style);
  } else {
    // The two styles are in the opposite order to the extended form, here and in the controls.
    Put32(out, style);
    Put32(out, dialog.exStyle);
  }
  Put16(out, static_cast<WORD>(dialog.controls.size()));
  for (SHORT v : {dialog.x, dialog.y, dialog.cx, dialog.cy}) Put16(out, static_cast<WORD>(v));
  PutTemplateName(out, dialog.menu);
  PutTemplateName(out, dialog.windowClass);
  PutText(out, dialog.caption);
  if (dialog.hasFont) {
    Put16(out, dialog.pointSize);
    if (dialog.extended) {
      Put16(out, dialog.weight);
      Put8(out, dialog.italic);
      Put8(out, dialog.charSet);
    }
    PutText(out, dialog.typeface);
  }
  for (const DialogControl& c : dialog.controls) {
    // Each control starts on a 4-byte boundary of the template; the padding lies before it, so
    // none follows the last one.
    PadTo(out, 4);
    if (dialog.extended) {
      Put32(out, c.helpId);
      Put32(out, c.exStyle);
      Put32(out, c.style);
    } else {
      Put32(out, c.style);
      Put32(out, c.exStyle);
    }
    for (SHORT v : {c.x, c.y, c.cx, c.cy}) Put16(out, static_cast<WORD>(v));
    if (dialog.extended)
      Put32(out, c.id);
    else
      Put16(out, static_cast<WORD>(c.id));
    PutTemplateName(out, c.windowClass);
    PutTemplateName(out, c.title);
    Put16(out, static_cast<WORD>(c.creationData.size()));
    out.insert(out.end(), c.creationData.begin(), c.creationData.end());
  }
  return true;
}

// Copies the images out as separate items and rewrites the file's directory as the group item,
// joined to them by number.
bool EncodeIconFile(const BYTE* file, size_t size, const ResourceName& name, WORD language,
                    WORD& nextIconId, std::vector<ResourceItem>& items, std::string& error) {
  // The file: reserved 0, type 1, a count, then 16-byte entries (width,
  // height, colours, reserved, planes, bits, size, offset); the group keeps
  // the same entries in 14 bytes with the icon item's number for the offset.
  constexpr size_t kHeader = 6, kFileEntry = 16;
  // A null file is read as an empty one and so fails as no icon file.
  Reader in(file, file ? size : 0);
  WORD reserved, type, count;
  if (!in.U16(0, reserved) || !in.U16(2, type) || !in.U16(4, count) || reserved != 0 || type != 1) {
    error = "not an icon file";
    return false;
  }
  if (count == 0 || !in.Has(kHeader, static_cast<size_t>(count) * kFileEntry)) {
    error = count == 0 ? "an icon file without images" : "the icon file's directory is cut short";
    return false;
  }
  // Keeps the 16-bit counter from wrapping: from 65530, five images are accepted and leave it at
  // 65535, six are refused.
  if (static_cast<DWORD>(nextIconId) + count > 0xFFFF) {
    error = "too many icon images";
    return false;
  }
  std::vector<BYTE> group;
  Put16(group, 0);
  Put16(group, 1);
  Put16(group, count);
  // Held back until every image has passed, so a bad one leaves `items` as it was.
  std::vector<ResourceItem> images;
  for (WORD i = 0; i < count; ++i) {
    const size_t at = kHeader + i * kFileEntry;
    WORD planes = 0, bits = 0;
    DWORD bytes = 0, offset = 0;
    // These reads need no check, since the whole directory was found to be within the file.
    in.U16(at + 4, planes);
    in.U16(at + 6, bits);
    in.U32(at + 8, bytes);
    in.U32(at + 12, offset);
    if (bytes == 0 || !in.Has(offset, bytes)) {
      error = "icon image " + std::to_string(i + 1) + " lies outside the file";
      return false;
    }
    const WORD id = nextIconId++;
    // Width, height, colours and the reserved byte, unchanged.
    for (size_t b = 0; b < 4; ++b) Put8(group, file[at + b]);
    Put16(group, planes);
    Put16(group, bits);
    Put32(group, bytes);
    // Two bytes in place of the four-byte offset, which shortens the entry from 16 bytes to 14.
    Put16(group, id);
    ResourceItem image;
    image.type = ResourceName::Id(3);
    image.name = ResourceName::Id(id);
    image.language = language;
    image.data.assign(file + offset, file + offset + bytes);
    images.push_back(std::move(image));
  }
  for (ResourceItem& image : images) items.push_back(std::move(image));
  ResourceItem directory;
  directory.type = ResourceName::Id(14);
  directory.name = name;
  directory.language = language;
  directory.data = std::move(group);
  items.push_back(std::move(directory));
  return true;
}

namespace {

void PutWord(std::vector<BYTE>& out, WORD value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}

// Low word first, so 0x12345678 becomes 78 56 34 12.
void PutDword(std::vector<BYTE>& out, DWORD value) {
  PutWord(out, static_cast<WORD>(value));
  PutWord(out, static_cast<WORD>(value >> 16));
}

void PadTo4(std::vector<BYTE>& out) {
  while (out.size() % 4) out.push_back(0);
}

// One node of a version block: length, value length, type, key, value and
// children, each part aligned to 4 bytes from the node's start.
bool VersionNode(const std::u16string& key, const std::vector<BYTE>& value, WORD valueLength, WORD type,
                 const std::vector<std::vector<BYTE>>& children, std::vector<BYTE>& out, std::string& error) {
  // `valueLength` is passed apart from the bytes because texts are counted in characters and
  // binary values in bytes. The node's own length is zero until the end.
  out.clear();
  PutWord(out, 0);
  PutWord(out, valueLength);
  PutWord(out, type);
  for (char16_t c : key) PutWord(out, c);
  PutWord(out, 0);
  // The key "Translation" ends at 6 + 24 = 30, so its value starts at 32.
  PadTo4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const std::vector<BYTE>& child : children) {
    // A child was aligned from its own start, so placing it at a multiple of 4 keeps its inner
    // alignment valid. The padding counts towards the parent's length, not the child's.
    PadTo4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  if (out.size() > 0xFFFF) {
    error = "a version block larger than 65535 bytes";
    return false;
  }
  out[0] = static_cast<BYTE>(out.size());
  out[1] = static_cast<BYTE>(out.size() >> 8);
  return true;
}

}  // namespace

// Built from the leaves up, because a node contains its finished children and its length covers
// them.
bool EncodeVersionResource(const VersionResource& version, WORD language, WORD codePage, std::vector<BYTE>& out,
                           std::string& error) {
  std::vector<std::vector<BYTE>> strings;
  for (const auto& [name, text] : version.strings) {
    std::vector<BYTE> value, node;
    for (char16_t c : text) PutWord(value, c);
    PutWord(value, 0);
    // The length stored includes the terminator and has to fit 16 bits before the cast below.
    if (text.size() + 1 > 0xFFFF) {
      error = "a version value too long";
      return false;
    }
    if (!VersionNode(name, value, static_cast<WORD>(text.size() + 1), 1, {}, node, error)) return false;
    strings.push_back(std::move(node));
  }
  char key[9];
  // Language 0x0409 with code page 1200 (0x04b0) gives "040904b0"; the ninth byte is the
  // terminator, left out of the key.
  snprintf(key, sizeof key, "%04x%04x", language, codePage);
  std::vector<BYTE> table, stringInfo, translation, varInfo, fixed;
  if (!VersionNode(std::u16string(key, key + 8), {}, 0, 1, strings, table, error) ||
      !VersionNode(u"StringFileInfo", {}, 0, 1, {table}, stringInfo, error))
    return false;
  // The same pair as in the key, in binary: a reader takes it from here to form the name of the
  // string table.
  std::vector<BYTE> pair;
  PutWord(pair, language);
  PutWord(pair, codePage);
  if (!VersionNode(u"Translation", pair, 4, 0, {}, translation, error) ||
      !VersionNode(u"VarFileInfo", {}, 0, 1, {translation}, varInfo, error))
    return false;
  // Thirteen values, 52 bytes, in the order of VS_FIXEDFILEINFO; their position alone gives them
  // meaning.
  for (DWORD value : {0xFEEF04BDu, 0x00010000u, version.fileVersionMS, version.fileVersionLS,
                      version.productVersionMS, version.productVersionLS, 0x3Fu, 0u, 0x00040004u, version.fileType,
                      0u, 0u, 0u})
    PutDword(fixed, value);
  // The root carries the fixed information as a binary value, so its length is in bytes and its
  // type is 0.
  return VersionNode(u"VS_VERSION_INFO", fixed, static_cast<WORD>(fixed.size()), 0, {stringInfo, varInfo}, out,
                     error);
}

}  // namespace qx::resource

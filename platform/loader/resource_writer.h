// Writing resource-only PE modules: the build's resource compiler makes the
// client's resource module with it, and the resource editor rewrites
// modules with it. The templates and string tables are encoded in the
// forms the reader of resource.h parses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/loader/resource.h"

namespace qx::resource {

struct ResourceItem {
  ResourceName type;
  ResourceName name;
  WORD language = 0;
  DWORD codePage = 0;
  std::vector<BYTE> data;
};

constexpr WORD kMachineArm = 0x01C0;  // the device
constexpr WORD kMachineX86 = 0x014C;

// A PE image of one ".rsrc" section holding the items; no code, no entry
// point. Types, names and languages are ordered as the format asks (texts
// first, without case, then numbers). False, with a message, for two items
// of the same type, name and language or for an image too large.
bool BuildResourceModule(const std::vector<ResourceItem>& items, WORD machine,
                         std::vector<BYTE>& image, std::string& error);
// The ".rsrc" section alone, its data addressed from `sectionRva`: what
// the resource update (resource_update.h) puts in place of a module's own.
bool BuildResourceSection(const std::vector<ResourceItem>& items, DWORD sectionRva, std::vector<BYTE>& section,
                          std::string& error);

// The string-table blocks (type 6) holding the strings by id; a block
// exists for every 16 ids of which one is used.
bool EncodeStringTable(const std::map<WORD, std::u16string>& strings, WORD language,
                       std::vector<ResourceItem>& items, std::string& error);
// Menu and dialog templates in the form their `extended` flag names; false,
// with a message, for a value the form cannot hold.
bool EncodeMenuTemplate(const MenuTemplate& menu, std::vector<BYTE>& out, std::string& error);
bool EncodeToolbarTemplate(const ToolbarTemplate& toolbar, std::vector<BYTE>& out, std::string& error);
bool EncodeDialogTemplate(const DialogTemplate& dialog, std::vector<BYTE>& out,
                          std::string& error);

// An .ico file as a module keeps it: each of its images an icon item (type
// 3) numbered from `nextIconId` on, and the group item (type 14) `name`
// that lists them. False, with a message, for a file that is not an icon,
// has no image, or whose images lie outside it.
bool EncodeIconFile(const BYTE* file, size_t size, const ResourceName& name, WORD language,
                    WORD& nextIconId, std::vector<ResourceItem>& items, std::string& error);

// A version resource (type 16): the fixed file information and one string
// table of `strings` (name, value) for the language and code page (its key
// "llllcccc" in hexadecimal), with the translation entry naming the same
// pair. False, with a message, for a block larger than its 16-bit lengths.
struct VersionResource {
  DWORD fileVersionMS = 0, fileVersionLS = 0;
  DWORD productVersionMS = 0, productVersionLS = 0;
  DWORD fileType = 2;  // a library
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};
bool EncodeVersionResource(const VersionResource& version, WORD language, WORD codePage, std::vector<BYTE>& out,
                           std::string& error);

}  // namespace qx::resource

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

}  // namespace qx::resource

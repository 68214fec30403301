// Resources of modules loaded as data files (LoadLibraryEx with
// LOAD_LIBRARY_AS_DATAFILE): the PE ".rsrc" directory read from the file's
// bytes, string tables, menu and dialog templates, bitmaps and resources of
// any type by number or by name.
//
// Every read is bounds-checked. A module whose headers or resource
// directory are truncated or malformed has no resources at all: each call
// fails as for a missing resource, with ERROR_BAD_EXE_FORMAT.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#endif

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

#ifndef MAKELANGID
#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#endif
#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#endif
#ifndef LANG_ENGLISH
#define LANG_ENGLISH 0x09
#endif
#ifndef SUBLANG_NEUTRAL
#define SUBLANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_DEFAULT
#define SUBLANG_DEFAULT 0x01
#endif
#ifndef SUBLANG_ENGLISH_US
#define SUBLANG_ENGLISH_US 0x01
#endif

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif
#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#endif

// Names and types are numbers (MAKEINTRESOURCE), "#123" or text compared
// without case. Without a language the neutral one is preferred, then
// U.S. English, then the first the module lists; FindResourceEx with a
// language other than neutral wants exactly that one.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
// The resource's bytes stay valid, read-only, until the module is freed.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

// Copies string `id` and returns its length; 0 when it is missing or empty.
// A buffer too small gets the text cut and terminated, and GetLastError
// then answers ERROR_INSUFFICIENT_BUFFER. With size 0, `buffer` receives a
// read-only pointer to the text in the module (not terminated).
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);
#define LoadString LoadStringW

// A menu template parsed into a record (see qx::resource::MenuOf). Until
// the menu interface exists the handle only carries the record.
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);
#define LoadMenu LoadMenuW

namespace qx::resource {

// A resource type or name: a number, or a text.
struct ResourceName {
  bool isId = true;
  WORD id = 0;
  std::u16string text;

  static ResourceName Id(WORD id) { return {true, id, {}}; }
  static ResourceName Text(std::u16string text) { return {false, 0, std::move(text)}; }
  // From a MAKEINTRESOURCE value, "#123" or a text.
  static ResourceName From(LPCWSTR name);
  bool Matches(const ResourceName& other) const;  // text without case
  bool operator==(const ResourceName& other) const {
    return isId == other.isId && id == other.id && text == other.text;
  }
};

// One leaf of a module's resource directory.
struct ResourceEntry {
  ResourceName type;
  ResourceName name;
  WORD language = 0;
  DWORD codePage = 0;
  DWORD dataRva = 0;
  DWORD size = 0;
  size_t fileOffset = 0;  // of the data in the module's bytes
};

// The whole directory of a PE module held in memory, in directory order.
// False with ERROR_BAD_EXE_FORMAT when anything in it is malformed or out of
// bounds, ERROR_RESOURCE_DATA_NOT_FOUND when the module has no resources.
bool ReadResourceDirectory(const BYTE* data, size_t size, std::vector<ResourceEntry>& entries,
                           DWORD& error);
// The same for a loaded data-file module (sets GetLastError on failure).
bool ListResources(HMODULE module, std::vector<ResourceEntry>& entries);
// A module loaded as a data file whose resource directory reads cleanly.
bool IsResourceModule(HMODULE module);

// The bytes of one resource (by the rules of FindResource); false with
// GetLastError set when it is missing.
bool LoadResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, std::vector<BYTE>& data);
// String `id` as a whole; false when it is missing or empty.
bool LoadStringText(HMODULE module, UINT id, std::u16string& text);

// Strings of one string-table block (16 entries; missing ones are empty).
bool ParseStringBlock(const BYTE* data, size_t size, std::u16string (&strings)[16]);

// Menus. Standard templates keep their MF_ option flags (grayed, checked,
// breaks...) in `options`; extended ones their MFT_ type and MFS_ state.
struct MenuItem {
  UINT id = 0;
  std::u16string text;
  WORD options = 0;
  DWORD type = 0;
  DWORD state = 0;
  DWORD helpId = 0;  // extended pop-ups only
  bool popup = false;
  bool separator = false;
  std::vector<MenuItem> children;
};
struct MenuTemplate {
  bool extended = false;
  DWORD helpId = 0;
  std::vector<MenuItem> items;
};
constexpr WORD kMenuGrayed = 0x0001;
constexpr WORD kMenuDisabled = 0x0002;
constexpr WORD kMenuChecked = 0x0008;
constexpr WORD kMenuPopup = 0x0010;
constexpr WORD kMenuEnd = 0x0080;
constexpr WORD kMenuSeparator = 0x0800;
bool ParseMenuTemplate(const BYTE* data, size_t size, MenuTemplate& menu);
// Toolbars (type 241): the size of their pictures and the command of each
// button in order, 0 for a separator. The resource is u16 fields,
// little-endian: version 1, width, height, count, then the commands.
constexpr WORD kToolbarResourceType = 241;
struct ToolbarTemplate {
  WORD width = 16;
  WORD height = 15;
  std::vector<WORD> commands;
};
bool ParseToolbarTemplate(const BYTE* data, size_t size, ToolbarTemplate& toolbar);
// The record behind a handle of LoadMenu; false for any other handle.
bool MenuOf(HMENU menu, MenuTemplate& record);
// Forgets a handle of LoadMenu.
bool ReleaseMenu(HMENU menu);

// Dialog templates, standard (DLGTEMPLATE) or extended (DLGTEMPLATEEX).
struct TemplateName {  // a menu, class or title field: none, an ordinal or a text
  enum Kind { None, Ordinal, Text } kind = None;
  WORD ordinal = 0;
  std::u16string text;
};
struct DialogControl {
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  TemplateName windowClass;
  TemplateName title;
  std::vector<BYTE> creationData;
};
struct DialogTemplate {
  bool extended = false;
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  TemplateName menu;
  TemplateName windowClass;
  std::u16string caption;
  bool hasFont = false;  // DS_SETFONT
  WORD pointSize = 0;
  WORD weight = 0;   // extended only
  BYTE italic = 0;   // extended only
  BYTE charSet = 0;  // extended only
  std::u16string typeface;
  std::vector<DialogControl> controls;
};
constexpr DWORD kDialogSetFont = 0x40;  // DS_SETFONT
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& dialog);
bool LoadDialogTemplate(HMODULE module, LPCWSTR name, DialogTemplate& dialog);
// The class name of a control: predefined ordinals 0x80-0x85 are Button,
// Edit, Static, ListBox, ScrollBar and ComboBox.
std::u16string ControlClassName(const TemplateName& windowClass);

// Bitmaps: a device-independent bitmap as the module holds it (a
// BITMAPINFOHEADER or BITMAPCOREHEADER, the colour table, the pixels).
struct BitmapInfo {
  DWORD headerSize = 0;
  LONG width = 0;
  LONG height = 0;  // negative: top-down rows
  WORD planes = 0;
  WORD bitCount = 0;
  DWORD compression = 0;
  DWORD colorsUsed = 0;  // colour table entries
  size_t colorTableOffset = 0;
  size_t bitsOffset = 0;
  size_t bitsSize = 0;
  DWORD stride = 0;  // bytes per row of uncompressed pixels
};
bool ParseBitmap(const BYTE* data, size_t size, BitmapInfo& info);
bool LoadBitmapBits(HMODULE module, LPCWSTR name, std::vector<BYTE>& dib, BitmapInfo& info);

}  // namespace qx::resource

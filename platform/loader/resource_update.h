// Changing the resources of a PE module on disk, and listing a loaded
// module's resources by type, name and language.
//
// An update reads the whole module when it begins and keeps its
// resources in memory; EndUpdateResource rebuilds the ".rsrc" section,
// moves a relocation section that follows it, corrects the headers and
// replaces the file through a temporary file beside it, so a failure
// leaves the old file whole. An update that changed nothing writes
// nothing.
#pragma once

#include <vector>

#include "platform/core/wintypes.h"
#include "platform/loader/resource_writer.h"

#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19L
#endif
#ifndef ERROR_RESOURCE_ENUM_USER_STOP
#define ERROR_RESOURCE_ENUM_USER_STOP 15106L
#endif

// Null with the error: the file's own (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED),
// ERROR_WRITE_PROTECT for a read-only file, ERROR_BAD_EXE_FORMAT for a
// file that is no sound PE module.
HANDLE BeginUpdateResourceW(LPCWSTR fileName, BOOL deleteExistingResources);
// Adds or replaces the resource of that type, name and language; no data
// (null or 0 bytes) deletes it.
BOOL UpdateResourceW(HANDLE update, LPCWSTR type, LPCWSTR name, WORD language, LPVOID data, DWORD size);
// Writes the changes (unless `discard`) and ends the update; the handle
// is gone either way. ERROR_NOT_SUPPORTED when a section other than the
// relocations follows the resources and would have to move.
BOOL EndUpdateResourceW(HANDLE update, BOOL discard);
#define BeginUpdateResource BeginUpdateResourceW
#define UpdateResource UpdateResourceW
#define EndUpdateResource EndUpdateResourceW

// The callbacks get a MAKEINTRESOURCE number or a terminated text that
// lives for the call; FALSE from one stops the listing (the call then
// answers FALSE with ERROR_RESOURCE_ENUM_USER_STOP).
using ENUMRESTYPEPROCW = BOOL (*)(HMODULE module, LPWSTR type, LONG_PTR param);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
using ENUMRESLANGPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param);
BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW callback, LONG_PTR param);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param);
BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW callback,
                            LONG_PTR param);
#define EnumResourceTypes EnumResourceTypesW
#define EnumResourceNames EnumResourceNamesW
#define EnumResourceLanguages EnumResourceLanguagesW

namespace qx::resource {

// The resources of a module image, each with its data; false with the
// error (ERROR_BAD_EXE_FORMAT) for an image whose headers, sections or
// directory are malformed, truncated or overlapping.
bool ReadModuleResources(const BYTE* data, size_t size, std::vector<ResourceItem>& items, DWORD& error);
// The image with its resources replaced by `items`: the ".rsrc" section
// rebuilt where it was, a relocation section after it moved with its
// directory, SizeOfImage, SizeOfInitializedData, the directories, the
// section table and a checksum that was set following. False with
// ERROR_NOT_SUPPORTED when another section follows the resources, the
// module has none, its headers have no slot for the resource directory,
// its resource bytes lie inside the headers, or the result would not read
// back with exactly `items`; ERROR_BAD_EXE_FORMAT for a malformed image.
bool RebuildModuleImage(const std::vector<BYTE>& image, const std::vector<ResourceItem>& items,
                        std::vector<BYTE>& out, DWORD& error);
// The image's headers and section table are whole, its alignments are
// ones the format allows, and no two sections share file bytes or
// addresses.
bool ImageLayoutIsSound(const BYTE* data, size_t size);

}  // namespace qx::resource

// File version resources: the VS_VERSIONINFO block of a PE file and the
// values inside it. See README.md (Version resources).
#pragma once

#include "platform/loader/resource.h"

#ifndef RT_VERSION
#define RT_VERSION MAKEINTRESOURCEW(16)
#endif

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

// The size of the file's version block (its first RT_VERSION resource);
// 0 with ERROR_RESOURCE_TYPE_NOT_FOUND when it has none, ERROR_BAD_EXE_FORMAT
// when the file is no readable PE or its block is malformed.
// `handle` is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
// Copies the block (at most `size` bytes; a block that does not fit is
// ERROR_INSUFFICIENT_BUFFER with nothing copied).
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
// Finds `subBlock` in a block: "\" gives the VS_FIXEDFILEINFO,
// "\StringFileInfo\040904b0\FileVersion" a string (its length in
// characters, with the terminator), "\VarFileInfo\Translation" the bytes.
// Names compare without case. Every length and offset is checked against
// the block; FALSE when the path is not there.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length);
#define GetFileVersionInfoSize GetFileVersionInfoSizeW
#define GetFileVersionInfo GetFileVersionInfoW
#define VerQueryValue VerQueryValueW

namespace qx::resource {

// The version block of a PE file's bytes; false (with the error) when
// there is none or the file cannot be read.
bool ReadVersionBlock(const BYTE* data, size_t size, std::vector<BYTE>& block, DWORD& error);

}  // namespace qx::resource

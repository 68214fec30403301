// What Lumquist checks and changes in files without its windows: the
// module's machine field, the headers of the .bmp and .wav files it adds,
// and the names it gives them. The fuzz targets and tests call these
// directly.
#pragma once

#include <string>
#include <vector>

#include "platform/loader/resource_update.h"
#include "platform/mfc/afx.h"

namespace lumquist {

constexpr WORD kMachineX86 = 0x14C;  // what the desktop's module loader takes
constexpr WORD kMachineArm = 0x1C0;  // the device's: the file's at every moment

// Writes the machine field of the PE file at `path`: empty on success,
// else the error text (without the path).
CString SetPeMachine(const CString& path, WORD machine);

// The module of the file at `path` as the desktop's loader takes it: a
// copy in the temporary folder marked i386 is loaded and deleted, so that
// the file itself never leaves the device's machine. Null with the
// loader's (or the file's) error code.
HMODULE Load_desktop_copy(const CString& path);

// Copies `from` over `to` through a file beside `to` that takes its place
// in one step, so that `to` is whole at every moment; false with the
// system's code.
bool Copy_file_whole(const CString& from, const CString& to, DWORD& error);

// A .bmp file Lumquist can keep: "BM", a file size that the file holds,
// a bitmap header whose sizes fit the file and a picture the resource
// reader can decode. The resource is the file less its 14-byte header.
bool Is_bitmap_file(const BYTE* data, size_t size);
// A .wav file: "RIFF", a chunk size that the file holds, "WAVE".
bool Is_wave_file(const BYTE* data, size_t size);

// The texts of a failed open, by the system's code: loading the module
// (193 not a module, 5 no access) and beginning its update (19 read-only);
// any other code is shown with its number.
CString Load_error_text(DWORD code);
CString Update_error_text(DWORD code);
// A failed save or added resource: a full disk in words, else the code.
CString Save_error_text(DWORD code);
CString Add_error_text(DWORD code);

// The resource name of an added file: its name without folder and
// extension, upper-cased.
CString Resource_name_of(const CString& path);

// The whole file, opened for reading with the given sharing; false with
// the system's error code.
bool Read_whole_file(const CString& path, DWORD share, std::vector<BYTE>& data, DWORD& error);

}  // namespace lumquist

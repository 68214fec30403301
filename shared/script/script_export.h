// .qxs files: one script carried between devices and editors. A file is the
// 16-byte header "QX_Macro Export" with its NUL, then one script record as
// SCRIPTS.BIN holds it. The desktop editor also reads further records and
// a group block after the first script; the client takes the first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "shared/script/script_model.h"
#include "shared/script/scripts_file.h"

constexpr int kExportHeaderSize = 16;
extern const char kExportHeader[kExportHeaderSize];

// The file name an export proposes: the name in UTF-16 with control
// characters and " / : < > \ | turned into '-', then ".qxs".
std::u16string Proposed_export_name(const char* scriptName);

// Writes the header and the script to `path`, replacing a file there only
// once everything is written; 1, or 0 with any file at `path` as it was.
int Write_export_file(const QX_Macro* script, const WCHAR* path);

// Reads a .qxs file: the first script, or none with `status` (when given)
// 0 for a file that cannot be read (missing, short, wrong header, bad
// record) or 2 when the user declined a newer format. With `groups`, the
// records after the first are read too and chained behind it (to the first
// that gives none), and a group block goes into `groups`; `damaged` (when
// given) tells whether a record after the first failed to read.
QX_Macro* Import_script_file(const WCHAR* path, BYTE* status, HWND owner = nullptr,
                             ScriptGroupList* groups = nullptr, bool* damaged = nullptr);

// The same over bytes already read (the fuzz target's entry).
QX_Macro* Import_script_bytes(const std::string& bytes, BYTE* status, HWND owner = nullptr,
                              ScriptGroupList* groups = nullptr, bool* damaged = nullptr);

// Asks for a file name (save dialog "Create the Script File") and exports;
// 1 on success, 0 when cancelled or failed (the failure is told).
int Export_script_file(const QX_Macro* script, HWND owner);

// Lets the user choose .qxs files ("Select the Script File", several at
// once), imports each, validates it, settles name conflicts with the user
// and puts it at the front of `*loaded`; returns the last one put there,
// or none. Every failure is told per file and the others go on.
//
// With `desktop` (the desktop editor's import): every record of a file and
// its group block are read, a script identical to the loaded one of its
// name is dropped without a word, a declined newer format is told, the
// group entries of each file that held some go to `mergeGroups` with the
// renames and the names of the scripts dropped, and at the end every Call
// of a script that does not exist is warned about.
struct ScriptRename {
  std::string from, to;
};
struct DesktopScriptImport {
  std::function<void(const ScriptGroupList& groups, const std::vector<ScriptRename>& renames,
                     const std::vector<std::string>& dropped)>
      mergeGroups;
};
QX_Macro* Import_script_files(HWND owner, QX_Macro** loaded, const DesktopScriptImport* desktop = nullptr);

// Warns (box "Warning") about each Call, in any loaded script, of a script
// that is neither loaded nor the calling one.
void Warn_calls_of_missing_scripts(HWND owner, const QX_Macro* loaded);

// The paths of an open dialog's answer: one full path, or a folder and
// names (each NUL-terminated, an empty name ending the list). At most
// `size` units of `buffer` are read.
std::vector<std::u16string> Split_file_dialog_answer(const WCHAR* buffer, size_t size);

// Stores a name typed by the user (UTF-16) into a 100-byte name field as
// UTF-8, cut at a character boundary; 0 and the field unchanged for a name
// that would be empty.
int Store_script_name(char* field, const WCHAR* name);

// Quillet's scripts on disk: SCRIPTS.BIN with the group block after the
// script records, the configuration folder it lives in, the command line
// that names a script to pre-select and the exit code that reports one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"
#include "shared/script/script_model.h"
#include "shared/script/scripts_file.h"

// The first bytes of the command line that are looked at.
constexpr int kCommandLineCopyMax = 99;
constexpr int kGroupNameMax = 50;
constexpr int kGroupPathMax = 260;    // characters of an item's path
constexpr int kGroupPathDepth = 21;   // names in a path

// Everything the editor edits, owned for the program's run.
struct ScriptStore {
  std::u16string programFolder;
  std::u16string configurationFolder;  // holds TERMCFG.BIN; empty: not found
  std::string commandLineCopy;         // UTF-8, at most 99 bytes
  bool exitCodeRequested = false;
  int32_t chosenPosition = -1;
  std::u16string scriptsPath;          // the SCRIPTS.BIN that was loaded; empty: none
  QX_Macro* scripts = nullptr;         // file order
  ScriptGroupList groups;
  bool unsaved = false;                // edits a failed save left unwritten
};

// The program's one store.
ScriptStore& Quillet_store();

// Frees the scripts and the group entries (the paths stay).
void Free_store_contents(ScriptStore& store);

// The folder holding TERMCFG.BIN: the current folder, else the program
// folder; empty when neither holds one.
std::u16string Find_configuration_folder(const std::u16string& currentFolder,
                                         const std::u16string& programFolder);

// The first 99 bytes of the command line as UTF-8, cut so that no
// character is split (names in SCRIPTS.BIN are UTF-8, so a name typed in
// any script compares byte for byte).
std::string Command_line_copy(const WCHAR* commandLine);
bool Requests_exit_code(const std::string& copy);

// The first script in file order whose name stands in double quotes in
// the copy (at its first occurrence only), or none.
QX_Macro* Preselected_script(const std::string& copy, QX_Macro* scripts);

// How far a scripts file was read: Done would replace a file that was not
// read whole with what was.
struct ScriptsFileRead {
  enum State { kMissing, kWhole, kUnreadable, kDamaged, kRefused } state = kMissing;
  DWORD error = 0;        // kUnreadable: the system's
  size_t stoppedAt = 0;   // kDamaged, kRefused: the first record not taken
  int scriptsRead = 0;
};

// Reads the scripts and group entries of `path` when no script is loaded
// yet: records in file order until the end or the first record that gives
// no script and held no group entries. A missing or unreadable file gives
// nothing. Remembers the path. 1 when the file was read, 0 otherwise.
int Load_scripts_from_folder(ScriptStore& store, const std::u16string& path, ScriptsFileRead* read = nullptr);
// The same over bytes (the fuzz target's and the tests' entry).
void Load_scripts_from_bytes(ScriptStore& store, const std::string& bytes, ScriptsFileRead* read = nullptr);

// What a person is told when the configuration folder or its files stop
// Quillet, or (TERMCFG.BIN damaged) warn it; empty when all is well.
std::u16string No_configuration_message(const std::u16string& currentFolder, const std::u16string& programFolder);
std::u16string Damaged_configuration_message(const std::u16string& configurationFolder);
std::u16string Scripts_file_message(const std::u16string& path, const ScriptsFileRead& read);

// The group block: 8, then per entry 16, is script, expanded, u16 length
// and the path, then 0. Appended to `out`; false for a path of 0 or more
// than 1040 bytes (nothing appended then).
bool Append_script_groups(std::string& out, const ScriptGroupEntry* first);
// Writes the block to an open file: the bytes written, 0 at the first
// failure.
int Write_script_groups(HANDLE file, const ScriptGroupEntry* first);

// Appends a group entry (path UTF-8) at the end of the list; none when out
// of memory.
ScriptGroupEntry* Append_group_entry(ScriptGroupList& list, const char* path, bool isScript,
                                     bool expanded);

// Why saving failed: the file it concerns and the system's error.
struct SaveFailure {
  std::u16string file;
  DWORD error = 0;
  bool recordRefused = false;  // a script or group entry could not be written
  std::u16string scriptName;   // the script that could not be written
  int actionLine = 0;          // its first action that could not be, from 1
  std::u16string actionName;
};

// Writes every script and the group block to tempmacros.bin beside the
// scripts file and puts it in place of that file in one step. 1, or 0 with
// the scripts file as it was and `failure` told.
int Save_scripts_file(const ScriptStore& store, SaveFailure* failure);
// A system error as a person reads it.
std::u16string Save_reason_text(DWORD error);
// The message a person sees when saving failed.
std::u16string Save_failure_message(const SaveFailure& failure);

// Frees the scripts and group entries and reads the scripts file again.
void Reload_scripts(ScriptStore& store);

// The position of `script` in the list of all scripts sorted by name
// without case (the hidden list's order); -1 when it is none or not there.
int32_t Sorted_script_position(const QX_Macro* scripts, const QX_Macro* script);
// The exit code of the process for the chosen position.
int32_t Quillet_exit_code(const ScriptStore& store);

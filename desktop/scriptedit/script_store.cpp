/*
 * Keeps the scripts and their groups in memory and moves them to and from SCRIPTS.BIN. Loading
 * turns the file's bytes into a linked list of scripts plus a group list, and reports how far it
 * came; saving builds the complete file in memory first and only then replaces the old one. The
 * message functions turn those two reports into text for the user, and an empty text means there
 * is nothing to tell. The rest handles the command line: the script it names, the -ExitCode switch
 * and the resulting exit code. A store must be emptied before it can be loaded again.
 */
#include "desktop/scriptedit/script_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "desktop/common/files.h"
#include "shared/script/action_table.h"
#include "shared/script/scripts_file.h"
#include "shared/text/text.h"

namespace {

// A folder that happens to bear the name does not count as the file.
bool File_exists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Adds a backslash only where the folder lacks a separator: "C:\Q" and "C:\Q\" both give
// "C:\Q\TERMCFG.BIN". An empty folder gives the bare name, which Windows resolves against the
// current folder.
std::u16string Join(const std::u16string& folder, const char16_t* name) {
  if (folder.empty()) return name;
  const char16_t last = folder.back();
  return folder + (last == u'\\' || last == u'/' ? u"" : u"\\") + name;
}

std::u16string Widen_utf8(const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  // One unit per byte is enough, since no UTF-8 sequence becomes more UTF-16 units than it has
  // bytes; the extra one leaves room for a terminator.
  std::vector<WCHAR> wide(static_cast<size_t>(length) + 1);
  const int written = Utf8_to_utf16(wide.data(), length + 1, text, length);
  return std::u16string(wide.data(), static_cast<size_t>(written));
}

}  // namespace

std::u16string Save_reason_text(DWORD error) { return File_error_text(error); }

ScriptStore& Quillet_store() {
  static ScriptStore store;
  return store;
}

void Free_store_contents(ScriptStore& store) {
  Free_script_list(store.scripts);
  // Load_scripts_from_bytes does nothing while this pointer is set, so it must be cleared for a
  // reload to work.
  store.scripts = nullptr;
  Free_group_entries(store.groups.first);
  // Resets first and last together. A stale last would make Append_group_entry link the next entry
  // onto freed memory.
  store.groups = ScriptGroupList{};
}

std::u16string Find_configuration_folder(const std::u16string& currentFolder,
                                         const std::u16string& programFolder) {
  // The current folder wins when both hold a TERMCFG.BIN; an empty result means that neither does.
  if (File_exists(Join(currentFolder, u"TERMCFG.BIN"))) return currentFolder;
  if (File_exists(Join(programFolder, u"TERMCFG.BIN"))) return programFolder;
  return {};
}

std::string Command_line_copy(const WCHAR* commandLine) {
  if (!commandLine) return {};
  int length = 0;
  while (commandLine[length]) ++length;
  // Enough for the 99 bytes: no UTF-16 unit gives more than three.
  const int units = std::min(length, kCommandLineCopyMax);
  // Sized for the worst case: 99 units of three bytes each, 297, and a terminator. The limit is
  // then applied again in bytes, because 99 units of "é" already take 198.
  char bytes[kCommandLineCopyMax * 3 + 1];
  const int written = Utf16_to_utf8(bytes, sizeof bytes, commandLine, units);
  return std::string(bytes, static_cast<size_t>(Utf8_fit_length(bytes, written, kCommandLineCopyMax)));
}

// The match is case-sensitive and may stand anywhere in the copy, but a switch beyond the copy's
// length limit is not seen.
bool Requests_exit_code(const std::string& copy) { return copy.find("-ExitCode") != std::string::npos; }

QX_Macro* Preselected_script(const std::string& copy, QX_Macro* scripts) {
  for (QX_Macro* script = scripts; script; script = script->next) {
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    const size_t length = strnlen(script->name, kScriptNameSize);
    if (!length) continue;
    const size_t at = copy.find(script->name, 0, length);
    if (at == std::string::npos || at == 0) continue;
    // The name must stand directly between two quotes. In "Logon" -ExitCode, with its quotes, the
    // name Logon is found at 1 and the quotes are at 0 and 6; a script named Log fails, because an
    // "o" follows it. A match at 0 was skipped above, having no byte before it.
    if (copy[at - 1] == '"' && at + length < copy.size() && copy[at + length] == '"') return script;
  }
  return nullptr;
}

void Load_scripts_from_bytes(ScriptStore& store, const std::string& bytes, ScriptsFileRead* read) {
  if (store.scripts) return;
  ScriptsFileRead seen;
  seen.state = ScriptsFileRead::kWhole;
  ScriptReader in(bytes);
  QX_Macro* last = nullptr;
  while (!in.AtEnd()) {
    // Taken before the read moves the position, so that stoppedAt names the start of the bad
    // record and not a place inside it.
    const size_t start = in.position;
    BYTE result = kReadScriptFailed;
    QX_Macro* script = Read_script(in, &result, &store.groups);
    if (!script) {
      // A group record yields no script but is no failure: its entries went into store.groups, and
      // reading goes on. Any other result without a script ends the loop, and the scripts read so
      // far stay in the store.
      if (result == kReadScriptGroups) continue;
      seen.state = result == kReadScriptRefused ? ScriptsFileRead::kRefused : ScriptsFileRead::kDamaged;
      seen.stoppedAt = start;
      break;
    }
    ++seen.scriptsRead;
    // Linking at the tail keeps the scripts in file order without walking the list each time.
    if (last) last->next = script;
    else store.scripts = script;
    last = script;
  }
  if (read) *read = seen;
}

int Load_scripts_from_folder(ScriptStore& store, const std::u16string& path, ScriptsFileRead* read) {
  // Set before the read, so that a later save knows its target even when the file does not exist
  // yet.
  store.scriptsPath = path;
  if (read) *read = ScriptsFileRead{};
  std::string bytes;
  // SCRIPTS.BIN is read whole; a file beyond 64 MiB is not a scripts file.
  if (!Read_file_bytes(path.c_str(), bytes, 64u << 20)) {
    const DWORD error = GetLastError();
    // A missing file or folder is no error: the report keeps its initial state and the store stays
    // empty. Other errors are recorded, so that the caller does not mistake an unreadable file for
    // an absent one.
    if (read && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      read->state = ScriptsFileRead::kUnreadable;
      read->error = error;
    }
    return 0;
  }
  // The return value 1 says only that the bytes were read; whether they were all good scripts is
  // told by the report.
  Load_scripts_from_bytes(store, bytes, read);
  return 1;
}

namespace {

const char16_t kNotLoaded[] = u"The file SCRIPTS.BIN could not be loaded.";

// TERMCFG.BIN as Drovel writes it: its header text and version, or nothing
// at all (an empty configuration). Quillet reads no further.
bool Looks_like_terminal_config(const std::string& bytes) {
  static const std::string header = "TERMINAL CONFIG FILE - VERSION ";
  if (bytes.empty()) return true;
  // The first 37 bytes decide: 31 of header text, five of version and the byte 0x1A at index 36.
  // The size test comes first and keeps that index in range.
  return bytes.size() >= header.size() + 6 && bytes.compare(0, header.size(), header) == 0 &&
         (bytes.compare(header.size(), 5, "1.00 ") == 0 || bytes.compare(header.size(), 5, "1.01 ") == 0) &&
         bytes[header.size() + 5] == '\x1A';
}

}  // namespace

std::u16string No_configuration_message(const std::u16string& currentFolder, const std::u16string& programFolder) {
  return u"Quillet found no terminal configuration TERMCFG.BIN, neither as " + Join(currentFolder, u"TERMCFG.BIN") +
         u" (the folder Quillet was started in) nor as " + Join(programFolder, u"TERMCFG.BIN") +
         u" (the program's folder). SCRIPTS.BIN is kept beside it, so the file SCRIPTS.BIN could not be loaded.\n\n"
         u"Start Quillet in the folder that holds TERMCFG.BIN, or make one there first: Drovel saves it.";
}

std::u16string Damaged_configuration_message(const std::u16string& configurationFolder) {
  const std::u16string path = Join(configurationFolder, u"TERMCFG.BIN");
  std::string bytes;
  // A file that cannot be read and one with a foreign header get the same message.
  if (Read_file_bytes(path.c_str(), bytes, 64) && Looks_like_terminal_config(bytes)) return {};
  return u"The terminal configuration " + path + u" is damaged: it is no terminal configuration file. Quillet edits "
         u"SCRIPTS.BIN of this folder all the same, but the terminal will not take the settings of this TERMCFG.BIN: "
         u"put a good copy in its place, or save a new configuration there as TERMCFG.BIN with Drovel.";
}

std::u16string Scripts_file_message(const std::u16string& path, const ScriptsFileRead& read) {
  std::u16string why;
  const std::u16string count = Widen_utf8(std::to_string(read.scriptsRead).c_str());
  const std::u16string at = Widen_utf8(std::to_string(read.stoppedAt).c_str());
  switch (read.state) {
    case ScriptsFileRead::kMissing:
    // Both states let the caller go on, a missing file simply meaning no scripts yet. Every other
    // state yields a message, on which Run_quillet ends.
    case ScriptsFileRead::kWhole: return {};
    case ScriptsFileRead::kUnreadable: why = path + u" could not be read: " + Save_reason_text(read.error); break;
    case ScriptsFileRead::kDamaged:
      // With 3 scripts read and a stop at byte 812 the text says "its record at byte 812, after 3
      // scripts read whole, is no script."
      why = read.scriptsRead == 0 ? path + u" is damaged: its first record is no script."
                                  : path + u" is damaged: its record at byte " + at + u", after " + count +
                                        (read.scriptsRead == 1 ? u" script" : u" scripts") +
                                        u" read whole, is no script.";
      break;
    case ScriptsFileRead::kRefused:
      why = path + u" holds a script of a newer version from offset " + at + u" on, which was not loaded.";
      break;
  }
  return std::u16string(kNotLoaded) + u"\n\n" + why + u"\n\nQuillet ends and leaves the file as it is, since saving "
         u"would replace it with what could be read. Put a good copy in its place, or move it aside to start with no "
         u"scripts.";
}

bool Append_script_groups(std::string& out, const ScriptGroupEntry* first) {
  // Collected apart from out, so a refused entry leaves the caller's bytes unchanged.
  std::string block(1, static_cast<char>(kScriptFormat));
  for (const ScriptGroupEntry* entry = first; entry; entry = entry->next) {
    const size_t length = entry->text ? std::strlen(entry->text) : 0;
    if (length < 1 || length > static_cast<size_t>(kScriptGroupTextMax)) return false;
    block += static_cast<char>(SCRIPT_TAG_GROUP);
    block += static_cast<char>(entry->isScript);
    block += static_cast<char>(entry->expanded);
    // The length takes two bytes, low byte first, and the text follows without a terminator:
    // "Tools" is stored as 5, 0 and its five letters.
    block += static_cast<char>(length & 0xFF);
    block += static_cast<char>(length >> 8);
    block.append(entry->text, length);
  }
  // A zero where the next entry's tag would stand ends the block. An empty list therefore still
  // gives two bytes, the format and this zero.
  block += '\0';
  out += block;
  return true;
}

// Returns the number of bytes written. Since even an empty list takes two, 0 can only mean
// failure, a short write included.
int Write_script_groups(HANDLE file, const ScriptGroupEntry* first) {
  std::string block;
  if (!Append_script_groups(block, first)) return 0;
  DWORD written = 0;
  if (!WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) ||
      written != block.size())
    return 0;
  return static_cast<int>(written);
}

ScriptGroupEntry* Append_group_entry(ScriptGroupList& list, const char* path, bool isScript, bool expanded) {
  auto* entry = static_cast<ScriptGroupEntry*>(std::calloc(1, sizeof(ScriptGroupEntry)));
  const size_t length = std::strlen(path);
  char* text = static_cast<char*>(std::malloc(length + 1));
  // One check covers both allocations, as free accepts null. The list is not touched until both
  // have succeeded.
  if (!entry || !text) {
    std::free(entry);
    std::free(text);
    return nullptr;
  }
  // The entry owns this copy, so the caller keeps its own path.
  std::memcpy(text, path, length + 1);
  entry->kind = SCRIPT_NODE_GROUP;
  entry->text = text;
  entry->isScript = isScript ? 1 : 0;
  entry->expanded = expanded ? 1 : 0;
  // The zeroed entry has a null next and so ends the list; last spares a walk to the tail.
  if (list.last) list.last->next = entry;
  else list.first = entry;
  list.last = entry;
  return entry;
}

int Save_scripts_file(const ScriptStore& store, SaveFailure* failure) {
  SaveFailure unused;
  // A reference to either the caller's report or a local one, so the code below can fill it
  // without testing for null.
  SaveFailure& why = failure ? *failure : unused;
  why = SaveFailure{};
  why.file = store.scriptsPath;
  std::string bytes;
  for (const QX_Macro* script = store.scripts; script; script = script->next) {
    // Nothing has been written to disk at this point, so a refused script leaves SCRIPTS.BIN as it
    // was.
    if (!Append_script_record(bytes, script)) {
      why.recordRefused = true;
      why.scriptName = Widen_utf8(script->name);
      int line = 1;
      for (const QX_Macro_Action* action = script->actions; action; action = action->next, ++line) {
        std::string probe;
        if (Append_script_action(probe, action)) continue;
        why.actionLine = line;
        const ScriptActionInfo* info = Script_action_info(action->code);
        why.actionName = info ? Widen_utf8(info->name) : std::u16string();
        break;
      }
      return 0;
    }
  }
  if (!Append_script_groups(bytes, store.groups.first)) {
    // No script name is set here, and from that Save_failure_message tells that the groups were at
    // fault.
    why.recordRefused = true;
    return 0;
  }
  // Beside SCRIPTS.BIN, so that the replacement is one rename on one disk
  // and a read-only program folder does not matter.
  std::u16string temporary = store.scriptsPath;
  const size_t slash = temporary.find_last_of(u"\\/");
  // Keeps the separator, so "C:\Q\SCRIPTS.BIN" gives "C:\Q\tempmacros.bin".
  temporary = (slash == std::u16string::npos ? std::u16string() : temporary.substr(0, slash + 1)) + u"tempmacros.bin";
  FileReplaceFailure replace;
  if (Write_file_replacing(store.scriptsPath.c_str(), bytes, temporary.c_str(), &replace)) return 1;
  // Names the file at which the replacement failed, which may be the temporary one.
  why.file = replace.atTemporary ? temporary : store.scriptsPath;
  why.error = replace.error;
  return 0;
}

std::u16string Save_failure_message(const SaveFailure& failure) {
  std::u16string reason;
  if (failure.recordRefused) {
    reason = failure.scriptName.empty() ? u"The script groups could not be written."
                                        : u"The script \"" + failure.scriptName + u"\" could not be written.";
    if (failure.actionLine)
      reason += u" Its action on line " + Widen_utf8(std::to_string(failure.actionLine).c_str()) +
                (failure.actionName.empty() ? std::u16string() : u", " + failure.actionName + u",") +
                u" has a value that is not set: edit the action and give each of its values.";
  } else {
    reason = Save_reason_text(failure.error);
  }
  return u"The scripts could not be saved to\r\n\r\n   " + failure.file + u"\r\n\r\n" + reason +
         u"\r\n\r\nSCRIPTS.BIN keeps its previous content.";
}

void Reload_scripts(ScriptStore& store) {
  const std::u16string path = store.scriptsPath;
  // Must come before the load, which ignores a store that still has scripts. It leaves scriptsPath
  // and chosenPosition alone.
  Free_store_contents(store);
  if (!path.empty()) Load_scripts_from_folder(store, path);
}

// Gives the zero-based place in name order, not in file order: for a list of Zeta, then Alpha,
// Zeta is 1 and Alpha 0. The search compares pointers, so scripts of equal name keep separate
// positions. A null script or one not in the list gives -1.
int32_t Sorted_script_position(const QX_Macro* scripts, const QX_Macro* script) {
  if (!script) return -1;
  const std::vector<const QX_Macro*> sorted = Scripts_sorted_by_name(scripts);
  const auto found = std::find(sorted.begin(), sorted.end(), script);
  return found == sorted.end() ? -1 : static_cast<int32_t>(found - sorted.begin());
}

int32_t Quillet_exit_code(const ScriptStore& store) {
  // With -ExitCode, 0 means the first script by name and -1 means none was chosen; without the
  // switch the code is 0 whatever was chosen.
  return store.exitCodeRequested ? store.chosenPosition : 0;
}

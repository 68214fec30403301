// .qxs export and import.
#include "shared/script/script_export.h"

#include <cstring>
#include <string>
#include <vector>

#include "shared/script/action_table.h"
#include "shared/script/script_editor_internal.h"
#include "shared/script/script_validation.h"
#include "shared/text/text.h"

// The text has 15 characters, so its NUL fills the sixteenth byte of the array exactly. Writer and
// reader both use all sixteen bytes.
const char kExportHeader[kExportHeaderSize] = "QX_Macro Export";

namespace {

// Each label and its pattern end in an embedded NUL. The literal's own terminator follows the last
// one and gives the double NUL that ends the list.
constexpr WCHAR kScriptFilter[] = u"Script Files (*.qxs)\0*.qxs\0All Files (*.*)\0*.*\0";
// What the open dialog's buffer holds: one path, or a folder and names.
constexpr DWORD kImportBufferSize = 2260;
// A .qxs file is one script; nothing legitimate comes near this.
constexpr size_t kExportFileLimit = 16u << 20;
// The import error's text is cut here, as the device's box shows it.
constexpr size_t kImportMessageMax = 1000;

// The file dialogs of both directions share their filter and extension.
OPENFILENAMEW Script_file_dialog(HWND owner, WCHAR* buffer, DWORD size, const WCHAR* title, DWORD flags) {
  // The braces zero every field not set below. The structure keeps the caller's pointers to the
  // buffer and title, so both must outlive the dialog call.
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kScriptFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = size;
  dialog.lpstrTitle = title;
  dialog.lpstrDefExt = u"qxs";
  dialog.Flags = flags;
  return dialog;
}

// Appends in constant time: `tail` is the address of the link to fill, and it moves on to the new
// record's own `next`. The chain therefore keeps the order of the file.
void Chain(QX_Macro**& tail, QX_Macro* script) {
  *tail = script;
  tail = &script->next;
}

}  // namespace

// "a/b:c" becomes "a-b-c.qxs", and a null name becomes just ".qxs".
std::u16string Proposed_export_name(const char* scriptName) {
  WCHAR wide[kScriptNameSize] = {};
  Utf8_to_utf16(wide, kScriptNameSize, scriptName ? scriptName : "", -1);
  std::u16string name(wide);
  for (char16_t& c : name)
    if (c < 0x20 || c == u'"' || c == u'/' || c == u':' || c == u'<' || c == u'>' || c == u'\\' ||
        c == u'|')
      c = u'-';
  return name + u".qxs";
}

// The whole file is built in memory first, so a script that cannot be turned into a record returns
// 0 before the path is touched.
int Write_export_file(const QX_Macro* script, const WCHAR* path) {
  if (!script || !path) return 0;
  // The explicit size matters: built from the pointer alone, the string would stop before the NUL
  // and the header would be one byte short.
  std::string bytes(kExportHeader, kExportHeaderSize);
  if (!Append_script_record(bytes, script)) return 0;
  return Write_file_replacing(path, bytes);
}

QX_Macro* Import_script_bytes(const std::string& bytes, BYTE* status, HWND owner,
                              ScriptGroupList* groups, bool* damaged) {
  // Failure is set first, so that the early return for a short or foreign file already carries the
  // right status.
  if (status) *status = kReadScriptFailed;
  if (damaged) *damaged = false;
  // The header is compared as a terminated text: the sixteenth byte is NUL.
  if (bytes.size() < kExportHeaderSize ||
      std::memcmp(bytes.data(), kExportHeader, kExportHeaderSize) != 0)
    return nullptr;
  ScriptReader in(bytes.data() + kExportHeaderSize, bytes.size() - kExportHeaderSize);
  QX_Macro* first = Read_script(in, status, groups, owner);
  // Without `groups` the reading ends here, and bytes after the first record are neither read nor
  // reported.
  if (!first || !groups) return first;
  // The desktop editor's files may carry further scripts and a group block.
  QX_Macro** tail = &first->next;
  while (!in.AtEnd()) {
    // No status is passed, so the caller's status stays that of the first record. What goes wrong
    // later shows in `damaged` alone.
    QX_Macro* more = Read_script(in, nullptr, groups, owner);
    if (!more) {
      // The group block is a record without a name: it ends the file.
      if (damaged) *damaged = !groups->seen || !in.AtEnd();
      // The stop counts as a normal end if the group block was seen and nothing follows it.
      // Otherwise the file is marked damaged, but the scripts already chained are still returned.
      break;
    }
    Chain(tail, more);
  }
  return first;
}

QX_Macro* Import_script_file(const WCHAR* path, BYTE* status, HWND owner, ScriptGroupList* groups,
                             bool* damaged) {
  // Set here as well as in Import_script_bytes, because a null path or a file that cannot be read
  // returns before that function is reached.
  if (status) *status = kReadScriptFailed;
  if (damaged) *damaged = false;
  std::string bytes;
  if (!path || !Read_file_bytes(path, bytes, kExportFileLimit)) return nullptr;
  return Import_script_bytes(bytes, status, owner, groups, damaged);
}

int Export_script_file(const QX_Macro* script, HWND owner) {
  if (!script) return 0;
  WCHAR path[MAX_PATH + 1] = {};
  const std::u16string proposed = Proposed_export_name(script->name);
  // The array has MAX_PATH + 1 zeroed units and at most MAX_PATH are copied, so the proposed name
  // stays terminated even when it is cut.
  const size_t count = std::min<size_t>(proposed.size(), MAX_PATH);
  std::copy(proposed.begin(), proposed.begin() + static_cast<std::ptrdiff_t>(count), path);
  OPENFILENAMEW dialog = Script_file_dialog(owner, path, MAX_PATH, u"Create the Script File",
                                            OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
  // Cancelling returns the same 0 as a failed write, but shows no message.
  if (!GetSaveFileNameW(&dialog)) return 0;
  if (Write_export_file(script, path)) return 1;
  Editor_message(owner, u"An error occurred while exporting the script.", u"Export Error", MB_OK);
  return 0;
}

// "C:\in", "a.qxs", "b.qxs" and an empty name give "C:\in\a.qxs" and "C:\in\b.qxs". A single
// string followed by an empty name is taken as one full path.
std::vector<std::u16string> Split_file_dialog_answer(const WCHAR* buffer, size_t size) {
  std::vector<std::u16string> paths;
  if (!buffer || size == 0) return paths;
  const size_t first = wcsnlen(buffer, size);
  // An empty buffer gives no paths. A first text that fills the buffer without a NUL is returned
  // as it is, since no names can follow it.
  if (first == 0 || first >= size) {
    if (first) paths.emplace_back(buffer, first);
    return paths;
  }
  std::u16string folder(buffer, first);
  std::vector<std::u16string> names;
  for (size_t at = first + 1; at < size;) {
    const size_t length = wcsnlen(buffer + at, size - at);
    // A name that reaches the end of the buffer without its NUL may be cut short, so it is left
    // out and the list ends there.
    if (length == 0 || at + length >= size) break;
    names.emplace_back(buffer + at, length);
    at += length + 1;
  }
  if (names.empty()) {
    paths.push_back(folder);
    return paths;
  }
  // A drive's root comes as "C:\" with its backslash. Removing it keeps the joined path from
  // having two.
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  for (const std::u16string& name : names) paths.push_back(folder + u"\\" + name);
  return paths;
}

int Store_script_name(char* field, const WCHAR* name) {
  if (!name || !*name) return 0;
  // The name is built in a zeroed local array, so the caller's field changes only once the result
  // is known not to be empty. The full 100 bytes are then copied, and the field must have that
  // room.
  char stored[kScriptNameSize] = {};
  script_editor::Store_name_field(stored, name);
  if (!stored[0]) return 0;
  std::memcpy(field, stored, sizeof stored);
  return 1;
}

namespace {

QX_Macro* Find_loaded_no_case(QX_Macro* loaded, const char* name) {
  for (QX_Macro* script = loaded; script; script = script->next)
    if (Compare_no_case(script->name, name) == 0) return script;
  return nullptr;
}

void Report_import_error(HWND owner, const std::u16string& path, bool newer = false) {
  std::u16string text = (newer ? std::u16string(u"The script contains features not supported by this version of "
                                                u"Telnet.  You need to upgrade to a newer version of Telnet that "
                                                u"supports these features.\r\n\r\n")
                               : std::u16string(u"An error occurred while importing the file.\r\n\r\n")) +
                        path;
  // The path stands last, so the cut falls on its end and not on the explanation.
  if (text.size() > kImportMessageMax) text.resize(kImportMessageMax);
  Editor_message(owner, text.c_str(), u"Import Error", MB_OK);
}

// Asks for new names while a loaded script has the imported one; false
// when the user gave up on this script.
bool Settle_name_conflict(HWND owner, QX_Macro* script, QX_Macro* loaded) {
  // Each answer is stored in the script and the loop tests it again, so a new name that is also
  // taken brings the question back. Giving up can leave the script with a name from an earlier
  // round, which is why the caller keeps its own copy of the first one.
  const ScriptEditorServices& services = Script_editor_services();
  while (Find_loaded_no_case(loaded, script->name)) {
    if (services.beep) services.beep();
    else MessageBeep(MB_ICONEXCLAMATION);
    WCHAR name[kScriptNameSize] = {};
    Utf8_to_utf16(name, kScriptNameSize, script->name, -1);
    if (!Editor_input(owner, u"Enter a new script name:", u"Script Name Conflict", name,
                      kScriptNameMax))
      return false;
    // An empty answer would leave a nameless script, which no file can
    // hold: it is asked again.
    Store_script_name(script->name, name);
  }
  return true;
}

// A script whose name (without case) and content are those of a loaded one.
bool Is_loaded_already(const QX_Macro* script, QX_Macro* loaded) {
  QX_Macro* namesake = Find_loaded_no_case(loaded, script->name);
  if (!namesake) return false;
  // A shallow copy: its lists still belong to `script`, so it is compared and then abandoned, not
  // cleared. It takes the namesake's spelling because Scripts_equal compares names with case, and
  // "Login" against "LOGIN" would otherwise count as different.
  QX_Macro copy = *script;
  std::memcpy(copy.name, namesake->name, sizeof copy.name);
  return Scripts_equal(&copy, namesake) != 0;
}

}  // namespace

QX_Macro* Import_script_files(HWND owner, QX_Macro** loaded, const DesktopScriptImport* desktop) {
  if (!loaded) return nullptr;
  WCHAR buffer[kImportBufferSize] = {};
  OPENFILENAMEW dialog =
      Script_file_dialog(owner, buffer, kImportBufferSize, u"Select the Script File",
                         OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
  if (!GetOpenFileNameW(&dialog)) return nullptr;
  QX_Macro* last = nullptr;
  for (const std::u16string& path : Split_file_dialog_answer(buffer, kImportBufferSize)) {
    BYTE status = kReadScriptFailed;
    ScriptGroupList groups;
    bool damaged = false;
    QX_Macro* script = Import_script_file(path.c_str(), &status, owner, desktop ? &groups : nullptr, &damaged);
    if (!script) {
      if (status != kReadScriptRefused) Report_import_error(owner, path);
      else if (desktop) Report_import_error(owner, path, true);
      // Group entries may have been read even though no script came back, so they are freed on
      // this path too.
      Free_group_entries(groups.first);
      continue;
    }
    // The scripts read before a damaged record come in; the damage is told.
    if (damaged) Report_import_error(owner, path);
    std::vector<ScriptRename> renames;
    std::vector<std::string> dropped;
    std::u16string same;  // the scripts the list holds as the file does
    while (script) {
      // The successor is saved first, because below the script is either freed or linked into the
      // loaded list.
      QX_Macro* next = script->next;
      script->next = nullptr;
      // The name as the file has it, copied before a rename can change it or the record is freed.
      // The renames and the dropped list both need this one.
      const std::string name = script->name;
      // Tested before validation and the name question, so an identical script raises neither.
      // `*loaded` already includes the scripts taken earlier in this import, so a repeat within
      // the chosen files is found as well.
      if (desktop && Is_loaded_already(script, *loaded)) {
        same += u"\r\n    " + script_editor::Wide(name.c_str());
        Clear_script_record(script, true);
      } else if (!ValidateScript(script, owner, nullptr, 0) || !Settle_name_conflict(owner, script, *loaded)) {
        dropped.push_back(name);
        Clear_script_record(script, true);
      } else {
        if (name != script->name) renames.push_back({name, script->name});
        // Each script goes to the front, so a file holding A then B turns the list X into B, A, X.
        script->next = *loaded;
        *loaded = script;
        last = script;
      }
      script = next;
    }
    // An identical script is not imported twice, and the person is told so
    // (the import did nothing and said nothing).
    if (!same.empty())
      Editor_message(owner, (u"The script list already holds these scripts as the file has them; they were not "
                             u"imported again:" + same + u"\r\n\r\n" + path).c_str(),
                     u"Import", MB_OK | MB_ICONINFORMATION);
    // Called after the whole file is settled, when renames and drops are complete. The entries are
    // freed right after the call, so the receiver must copy what it wants to keep.
    if (desktop && groups.first && desktop->mergeGroups) desktop->mergeGroups(groups, renames, dropped);
    Free_group_entries(groups.first);
  }
  // Done after the last file, so that a Call to a script from a later file of the same import
  // finds it.
  if (desktop) Warn_calls_of_missing_scripts(owner, *loaded);
  return last;
}

void Warn_calls_of_missing_scripts(HWND owner, const QX_Macro* loaded) {
  for (const QX_Macro* script = loaded; script; script = script->next) {
    int number = 0;
    for (const QX_Macro_Action* action = script->actions; action; action = action->next) {
      // Counts the actions of the script's top level from 1. Actions nested inside values are
      // neither counted nor examined.
      ++number;
      if (action->code != ACTION_CALL) continue;
      const QX_Macro_Value& callee = action->values[0];
      // A callee given by a variable or a nested action is known only when the script runs, so
      // only constant names are checked.
      if (callee.valueKind != VALUE_CONSTANT_STRING || !callee.payload.text) continue;
      const char* name = callee.payload.text;
      // The script's own name is tried first, then the list. The comparison is exact, so a Call
      // that differs in case alone is warned about.
      bool found = std::strcmp(name, script->name) == 0;
      for (const QX_Macro* other = loaded; other && !found; other = other->next)
        found = std::strcmp(other->name, name) == 0;
      if (found) continue;
      const std::u16string text = u"Action " + script_editor::Wide(std::to_string(number).c_str()) +
                                  u":\n\nCall to non-existing script \"" + script_editor::Wide(name) + u"\".";
      Editor_message(owner, text.c_str(), u"Warning", MB_OK | MB_ICONWARNING);
    }
  }
}

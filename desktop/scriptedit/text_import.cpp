/*
 * Lets a person pick script text files, builds each one and links the good ones into the store's
 * script list. Each chosen path is shortened where possible and built; the messages that build
 * leaves in the shared build state are then checked for warnings, and the name is checked against
 * the list. A script that fails a step is dropped, and its file is opened in the text dialog if
 * the person agrees.
 */
#include "desktop/scriptedit/text_import.h"

#include <string>

#include "desktop/scriptedit/script_text_form.h"
#include "shared/text/text.h"

namespace {

// Counted in WCHARs, the unit nMaxFile takes, not in bytes.
constexpr DWORD kMultipleNames = 32 * 1024;

// The chosen files as full paths: one path, or a folder and its names.
std::vector<std::u16string> Chosen_files(const std::vector<WCHAR>& buffer) {
  std::vector<std::u16string> parts;
  // With OFN_EXPLORER the names are each null-terminated and an empty one ends the list: "D:\in",
  // "a.qxt", "b.qxt" gives three parts, which become D:\in\a.qxt and D:\in\b.qxt. A single choice
  // is already a full path.
  for (size_t at = 0; at < buffer.size() && buffer[at];) {
    std::u16string part(&buffer[at]);
    at += part.size() + 1;
    parts.push_back(std::move(part));
  }
  if (parts.size() <= 1) return parts;
  std::vector<std::u16string> files;
  std::u16string folder = parts[0];
  // A drive root such as "C:\" already ends in a separator.
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  for (size_t i = 1; i < parts.size(); ++i) files.push_back(folder + parts[i]);
  return files;
}

// A file of the current folder is named by its name alone.
std::u16string Relative_to_current(const std::u16string& path) {
  WCHAR current[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  const size_t slash = path.find_last_of(u"\\/");
  if (length == 0 || slash == std::u16string::npos) return path;
  std::u16string folder(current, length);
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  // The match is exact, including case; with D:\work current, D:\work\a.qxt becomes a.qxt, while
  // D:\work\sub\a.qxt stays whole.
  return path.substr(0, slash) == folder ? path.substr(slash + 1) : path;
}

std::u16string Name_and_extension(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Reads the state of the latest build, so call it before another build starts.
bool Has_warnings() {
  for (const std::u16string& message : Script_text_build().messages)
    if (message.find(u"warning") != std::u16string::npos) return true;
  return false;
}

QX_Macro* Loaded_named(QX_Macro* loaded, const char* name) {
  for (QX_Macro* script = loaded; script; script = script->next)
    if (Compare_no_case(script->name, name) == 0) return script;
  return nullptr;
}

bool Ask_to_edit(HWND owner, const char16_t* question, const char16_t* title, const std::u16string& file) {
  const std::u16string text = std::u16string(question) + u"\r\nEdit the script text?\r\n\r\n" + file;
  return MessageBoxW(owner, text.c_str(), title, MB_YESNO | MB_ICONWARNING) == IDYES;
}

}  // namespace

std::vector<QX_Macro*> Import_script_text_files(HWND owner, ScriptTextContext& context) {
  QX_Macro** loaded = context.store ? &context.store->scripts : nullptr;
  std::vector<QX_Macro*> imported;
  // The zero first character tells the dialog that there is no initial file name.
  std::vector<WCHAR> buffer(kMultipleNames, 0);
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner;
  // The literal's own terminator supplies the second null that ends the filter list.
  open.lpstrFilter = u"Script Text Files (*.qxt;*.txt)\0*.qxt;*.txt\0";
  open.lpstrFile = buffer.data();
  open.nMaxFile = kMultipleNames;
  open.lpstrTitle = u"Select the Script Text File";
  // The files a person imports are usually beside the editor's own.
  WCHAR current[MAX_PATH] = {};
  if (GetCurrentDirectoryW(MAX_PATH, current)) open.lpstrInitialDir = current;
  open.Flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!loaded || !GetOpenFileNameW(&open)) return imported;
  for (const std::u16string& chosen : Chosen_files(buffer)) {
    const std::u16string path = Relative_to_current(chosen);
    const std::u16string file = Name_and_extension(path);
    QX_Macro* script = Build_script_text(path.c_str());
    bool edit = false;
    if (!script) {
      edit = Ask_to_edit(owner, u"The script text contains errors that must be fixed in order to import the script.",
                         u"Script Text Error", file);
    } else if (Has_warnings() && Ask_to_edit(owner, u"The script text contains warnings.", u"Script Text Warning", file)) {
      // Answering No to the warnings falls through to the name check, so the script can still be
      // imported.
      edit = true;
    } else if (Loaded_named(*loaded, script->name)) {
      edit = Ask_to_edit(owner, u"The script name must be changed in order to import the script.",
                         u"Script Text Warning", file);
    } else {
      // Linking at once lets the name check catch a duplicate later in the same selection.
      script->next = *loaded;
      *loaded = script;
      imported.push_back(script);
      continue;
    }
    // Here the script is in neither the list nor the result, so nothing else refers to it.
    if (script) Clear_script_record(script, true);
    if (!edit) continue;
    context.script = nullptr;
    context.path = path;
    Run_script_text_dialog(owner, context);
  }
  return imported;
}

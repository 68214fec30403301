/*
 * Runs one whole editing session: it finds the configuration folder, loads the scripts, gives the
 * shared script editor its callbacks and then shows the main dialog, which comes back only after a
 * failed save. The one store from Quillet_store carries scripts, groups, command line and chosen
 * position from step to step. The callbacks and host folders are set before the dialog loop,
 * because the dialogs reach hosts and message boxes through them. Both early exits come before
 * that set-up and so have none of it to undo.
 */
#include "desktop/scriptedit/quillet.h"

#include "desktop/common/files.h"
#include "desktop/scriptedit/host_list.h"
#include "desktop/scriptedit/host_select.h"
#include "desktop/scriptedit/main_dialog.h"
#include "desktop/scriptedit/script_store.h"
#include "platform/display/display.h"
#include "shared/dialogs/input_dialog.h"
#include "shared/script/script_editor.h"
#include "shared/script/script_validation.h"

namespace {

int Message_box(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style) {
  return MessageBoxW(owner, text, caption, style);
}

// The resources of the input dialog (the program's own).
HINSTANCE g_resources = nullptr;

int Input_dialog(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value, UINT maximumLength) {
  InputDialogData data{owner, prompt, title, value, 1, maximumLength, 0, 0, 0x7FFFFFFF, IDC_INPUT_EDIT};
  return Run_input_dialog(g_resources, data);
}

// Returns what Host_profile_name returns for the picked profile; a negative index, meaning no
// pick, becomes 0 and leaves the name buffer untouched.
int Choose_host(HWND owner, char* name, int size) {
  const int index = Select_host_profile(owner, kSelectHostSelecting, -1, 0);
  return index >= 0 ? quillet::Host_profile_name(index, name, size) : 0;
}

int Host_count() { return quillet::Load_host_profiles(); }

// Cuts at the last separator of either kind and drops it: "C:\Q\QUILLET.EXE" gives "C:\Q". A path
// without a separator gives an empty string.
std::u16string Folder_of(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

int Run_quillet(HINSTANCE resources, const WCHAR* commandLine) {
  InitCommonControls();
  ScriptStore& store = Quillet_store();
  store.unsaved = false;
  WCHAR buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  store.programFolder = Folder_of(buffer);
  // The buffer still holds the program's path here. Clearing it means a failed
  // GetCurrentDirectoryW leaves an empty folder, not the name of the executable.
  buffer[0] = 0;
  GetCurrentDirectoryW(MAX_PATH, buffer);
  store.configurationFolder = Find_configuration_folder(buffer, store.programFolder);
  if (store.configurationFolder.empty()) {
    MessageBoxW(nullptr, No_configuration_message(buffer, store.programFolder).c_str(), u"File Error",
                MB_OK | MB_ICONERROR);
    return kQuilletCouldNotStart;
  }
  store.commandLineCopy = Command_line_copy(commandLine);
  store.exitCodeRequested = Requests_exit_code(store.commandLineCopy);
  store.chosenPosition = -1;
  std::u16string path = store.configurationFolder;
  // back() needs a non-empty string, which the early return above guarantees.
  if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
  ScriptsFileRead read;
  Load_scripts_from_folder(store, path + u"SCRIPTS.BIN", &read);
  // Done would put what was read in place of the whole file.
  const std::u16string scriptsProblem = Scripts_file_message(path + u"SCRIPTS.BIN", read);
  if (!scriptsProblem.empty()) {
    MessageBoxW(nullptr, scriptsProblem.c_str(), u"File Error", MB_OK | MB_ICONERROR);
    Free_store_contents(store);
    return kQuilletCouldNotStart;
  }
  // SCRIPTS.BIN's recovery copy, and those of texts the editor held.
  WIN32_FIND_DATAW found;
  if (HANDLE find = FindFirstFileW((path + u"*.recovered").c_str(), &found); find != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = found.cFileName;
      // Ten is the length of ".recovered", so "SCRIPTS.BIN.recovered" is reported under the name
      // "SCRIPTS.BIN". The search pattern ensures that the name is at least that long.
      Tell_recovery_copy(path + name.substr(0, name.size() - 10), nullptr);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  const std::u16string configurationProblem = Damaged_configuration_message(store.configurationFolder);
  if (!configurationProblem.empty())
    MessageBoxW(nullptr, configurationProblem.c_str(), u"File Warning", MB_OK | MB_ICONWARNING);

  quillet::Set_host_profile_folder(store.configurationFolder);
  Set_host_editor_folders(store.programFolder, store.configurationFolder);
  ScriptEditorServices services;
  services.resources = resources;
  services.loadedScripts = &store.scripts;
  services.messageBox = Message_box;
  // Input_dialog has no parameter for the module, so this must be set before a dialog can ask for
  // input.
  g_resources = resources;
  services.inputDialog = Input_dialog;
  services.hostProfileCount = Host_count;
  services.hostProfileName = quillet::Host_profile_name;
  services.chooseHostProfile = Choose_host;
  services.resizableSheet = true;
  Set_script_editor_services(services);
  Set_script_host_lookup(quillet::Host_profile_exists);

  for (;;) {
    const INT_PTR result = Run_main_dialog(store, resources);
    if (store.scriptsPath.empty()) break;
    if (result != IDOK) {
      // Ended with nobody to answer: the changes go beside SCRIPTS.BIN, which
      // stays as it was.
      if (qx::display::EndingUnattended() && store.unsaved) {
        const std::u16string scripts = store.scriptsPath;
        // Save_scripts_file writes to whatever scriptsPath names, so the path is swapped for this
        // one save. It has to be put back before Reload_scripts, which would otherwise load the
        // recovery copy.
        store.scriptsPath = Recovery_path(scripts);
        Note_recovery_copy(store.scriptsPath, Save_scripts_file(store, nullptr) != 0);
        store.scriptsPath = scripts;
      }
      Reload_scripts(store);
      break;
    }
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    SaveFailure failure;
    const int saved = Save_scripts_file(store, &failure);
    SetCursor(previous);
    if (saved) break;
    // Nothing is lost: the editor opens again over the same scripts, which
    // are still to be saved.
    store.unsaved = true;
    MessageBoxW(nullptr, Save_failure_message(failure).c_str(), u"Save Error", MB_OK | MB_ICONERROR);
  }
  const int code = Quillet_exit_code(store);
  Free_store_contents(store);
  quillet::Free_host_profiles();
  // The lookup is a callback into the host profiles just freed, so it is taken away with them.
  Set_script_host_lookup(nullptr);
  return code;
}

// What Gridmorph reads of the client's configuration: the scripts of
// SCRIPTS.BIN and the persistent variables of PersistentVars.bin (for the
// rule dialogs and the save checks), and the host profile list (profiles.dat
// or s24cfg.dat). Also the script checks and the host profile check the
// save makes. Process-wide, one thread.
#pragma once

#include <string>

#include "shared/hostprofile/host_profile.h"
#include "shared/script/persistent_file.h"
#include "shared/script/script_model.h"

// The folder that was current when the designer started (no trailing
// backslash unless it is a root). Taken on first use; tests set it.
const std::u16string& Gridmorph_startup_folder();
void Set_gridmorph_startup_folder(const std::u16string& folder);
// The program's own folder, without a trailing backslash.
std::u16string Gridmorph_program_folder();

// --- Scripts and persistent variables ---------------------------------------------------------
struct ClientScripts {
  std::u16string configFolder;  // where PersistentVars.bin is read
  std::u16string scriptsPath;   // the SCRIPTS.BIN read
  QX_Macro* scripts = nullptr;
  PersistentLists variables;
};
const ClientScripts& Client_scripts();

// Finds both files (the start-up folder, then the program folder, then
// the client's ConfigDir) and loads them; missing files leave the lists
// empty.
void Load_client_scripts();
// Loads the scripts again from the path found before.
void Reload_client_scripts();
void Free_client_scripts();

// Script checks.
bool Script_exists(const char* name);
bool Script_exists_wide(const WCHAR* name);
// "name(arguments)" or a bare name; names keep at most 99 characters,
// arguments 1999.
void Split_script_reference(const WCHAR* text, std::string* name, std::string* arguments);
bool Script_reference_exists(const WCHAR* text);
// True when the argument text fits the script's parameters; otherwise the
// first problem in an error box (owner: the main window) and false.
bool Check_script_arguments(const char* name, const char* arguments);

// --- Host profiles ------------------------------------------------------------------------------
// The count of loaded profiles, loading them when none are (the start-up
// folder, then the program folder; profiles.dat before s24cfg.dat). Every
// profile of the file is kept.
int Load_host_profile_list();
// Reads one folder's profiles (folder in 8-bit form ending in a
// backslash); the count, 0 when none.
int Read_host_list_file(const char* folder, HostProfileNode** list);
bool Host_profile_exists(const char* name);
const HostProfileNode* Host_profile_list();
void Free_host_profile_list();

/*
 * Finds and loads the client's scripts, persistent variables and host profiles into file-level
 * globals, and checks names and arguments against them. Load_client_scripts settles the paths and
 * Reload_client_scripts reads from them again, so the first must run before the second finds
 * anything. The script checks search the loaded list and do not load it themselves. Host profiles
 * are loaded on their own and kept until freed. Pointers taken from either list die when that list
 * is reloaded or freed.
 */
#include "desktop/reformatdesign/client_files.h"

#include <cctype>
#include <cstring>

#include "platform/mfc/afx.h"
#include "shared/hostprofile/host_profile_files.h"
#include "shared/hostprofile/s24cfg_file.h"
#include "shared/script/scripts_file.h"

namespace {

std::u16string g_startupFolder;
// Once set, a later change of the current directory no longer moves the start-up folder.
bool g_startupTaken = false;
ClientScripts g_scripts;
HostProfileNode* g_hostProfiles = nullptr;
int g_hostProfileCount = 0;

// 64 << 20 is 67,108,864 bytes, the limit handed to Read_file_bytes.
constexpr size_t kScriptsFileLimit = 64u << 20;
constexpr int kScriptNameChars = 99;
constexpr int kScriptArgumentChars = 1999;
constexpr int kArgumentChars = 4299;

std::u16string Without_trailing_backslash(std::u16string folder) {
  // "C:\dir\\" loses both end backslashes, while "C:\" stays whole, because "C:" alone would mean
  // the current folder of that drive.
  while (folder.size() > 1 && folder.back() == u'\\' && !(folder.size() == 3 && folder[1] == u':'))
    folder.pop_back();
  return folder;
}

// Larger than 4 bytes: an empty or header-only file does not count.
bool Usable_file(const std::u16string& path) {
  // Sharing for reading alone makes the open fail while another program holds the file open for
  // writing; the file then counts as not usable.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  // A file of 4 GB or more has a non-zero high half and counts whatever its low half is.
  return low != INVALID_FILE_SIZE && (high || low > 4);
}

// The result is empty when the key or value is missing, is not a plain string or does not fit the
// buffer. At most one end backslash is removed.
std::u16string Registry_config_folder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Telnet", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  WCHAR value[MAX_PATH + 1] = {};
  DWORD type = 0;
  // One character is held back, because a registry string may be stored without its closing zero.
  DWORD size = sizeof value - sizeof(WCHAR);
  const LONG result = RegQueryValueExW(key, u"ConfigDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return {};
  // The size now counts the bytes read: 20 bytes put the zero at index 10, and a full 520 bytes
  // put it at index 260, the last element.
  value[std::min<size_t>(size / sizeof(WCHAR), MAX_PATH)] = 0;
  std::u16string folder(value);
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  return folder;
}

std::string Ansi(const std::u16string& text) {
  char buffer[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, static_cast<int>(sizeof buffer) - 1, nullptr, nullptr);
  return buffer;
}

// Appends scripts in file order, starting at the list head. The old list must already be freed,
// since its head is overwritten here.
void Load_scripts_from(const std::u16string& path) {
  std::string bytes;
  if (!Read_file_bytes(path.c_str(), bytes, kScriptsFileLimit)) return;
  ScriptReader in(bytes);
  // Points at the link to fill next: first the head, then the last script's next, so the first
  // script needs no special case.
  QX_Macro** tail = &g_scripts.scripts;
  while (!in.AtEnd()) {
    ScriptGroupList groups;
    QX_Macro* script = Read_script(in, nullptr, &groups);
    // The group entries are not used; groups.seen alone decides below.
    Free_group_entries(groups.first);
    // No script but a group block seen means there is more to read. No script and no group ends
    // the load, and the scripts read so far are kept.
    if (!script) {
      if (groups.seen) continue;  // the script editor's group block
      break;
    }
    *tail = script;
    tail = &script->next;
  }
}

}  // namespace

const std::u16string& Gridmorph_startup_folder() {
  if (!g_startupTaken) {
    WCHAR folder[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    g_startupFolder = Without_trailing_backslash(folder);
    g_startupTaken = true;
  }
  return g_startupFolder;
}

// Marking the folder as taken keeps the current directory from replacing it on the next call.
void Set_gridmorph_startup_folder(const std::u16string& folder) {
  g_startupFolder = Without_trailing_backslash(folder);
  g_startupTaken = true;
}

std::u16string Gridmorph_program_folder() {
  // One element more than the call may fill, so a path cut at MAX_PATH still ends in a zero.
  WCHAR path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder(path);
  const size_t slash = folder.find_last_of(u'\\');
  // The backslash is kept in the cut so that a root survives: "C:\x.exe" gives "C:\", while
  // "C:\app\x.exe" gives "C:\app".
  return slash == std::u16string::npos ? std::u16string() : Without_trailing_backslash(folder.substr(0, slash + 1));
}

// --- Scripts ------------------------------------------------------------------------------------

const ClientScripts& Client_scripts() { return g_scripts; }

// The two files are looked for separately and may come from different folders. The registry folder
// serves PersistentVars.bin alone and is taken without checking that the file is there; the
// program folder is the last resort.
void Load_client_scripts() {
  Free_client_scripts();
  const std::u16string startup = Gridmorph_startup_folder();
  const std::u16string program = Gridmorph_program_folder();
  const std::u16string variables = u"\\PersistentVars.bin";
  if (Usable_file(startup + variables)) {
    g_scripts.configFolder = startup;
  } else if (Usable_file(program + variables)) {
    g_scripts.configFolder = program;
  } else {
    g_scripts.configFolder = Registry_config_folder();
    if (g_scripts.configFolder.empty()) g_scripts.configFolder = program;
  }
  // With no usable file in either folder the path still names the program folder, so a later
  // reload can pick up a file that appears there.
  g_scripts.scriptsPath =
      Usable_file(startup + u"\\SCRIPTS.BIN") ? startup + u"\\SCRIPTS.BIN" : program + u"\\SCRIPTS.BIN";
  Reload_client_scripts();
}

void Reload_client_scripts() {
  Free_script_list(g_scripts.scripts);
  // Cleared before loading, because a failed read returns without touching the head, which would
  // otherwise point at freed scripts.
  g_scripts.scripts = nullptr;
  Free_persistent_lists(g_scripts.variables);
  if (!g_scripts.scriptsPath.empty()) Load_scripts_from(g_scripts.scriptsPath);
  if (!g_scripts.configFolder.empty())
    Read_persistent_file((g_scripts.configFolder + u"\\PersistentVars.bin").c_str(), g_scripts.variables);
}

// The paths stay set, so Reload_client_scripts still works afterwards.
void Free_client_scripts() {
  Free_script_list(g_scripts.scripts);
  g_scripts.scripts = nullptr;
  Free_persistent_lists(g_scripts.variables);
}

// --- Script checks --------------------------------------------------------------------------------

namespace {

// The match is case-sensitive, and the first of several scripts with the same name wins.
const QX_Macro* Find_script(const char* name) {
  if (!name) return nullptr;
  for (const QX_Macro* script = g_scripts.scripts; script; script = script->next)
    if (std::strncmp(script->name, name, kScriptNameSize) == 0) return script;
  return nullptr;
}

// The limit counts UTF-16 units, not bytes. Two bytes are reserved for each unit, so 99 characters
// get 199 bytes of room. A failed or empty conversion gives an empty string.
std::string Ansi_cut(const WCHAR* text, size_t length, size_t limit) {
  std::u16string part(text, std::min(length, limit));
  std::string out(part.size() * 2 + 1, '\0');
  const int written = WideCharToMultiByte(CP_ACP, 0, part.c_str(), static_cast<int>(part.size()), out.data(),
                                          static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

void Argument_error(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONERROR); }

bool Is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The cast matters because the ctype tests are undefined for negative values, which bytes above
// 0x7F can be. With nothing left to test the answer is true.
bool All_of(const std::string& text, size_t from, int (*test)(int)) {
  for (size_t at = from; at < text.size(); ++at)
    if (!test(static_cast<unsigned char>(text[at]))) return false;
  return true;
}

}  // namespace

bool Script_exists(const char* name) { return Find_script(name) != nullptr; }

bool Script_exists_wide(const WCHAR* name) {
  if (!name) return false;
  return Script_exists(Ansi_cut(name, std::char_traits<char16_t>::length(name), kScriptNameChars).c_str());
}

// The first "(" ends the name, and a single ")" at the very end is dropped: "Run(1,(2))" gives
// "Run" and "1,(2)". Null text gives two empty strings.
void Split_script_reference(const WCHAR* text, std::string* name, std::string* arguments) {
  const std::u16string whole(text ? text : u"");
  const size_t open = whole.find(u'(');
  if (open == std::u16string::npos) {
    *name = Ansi_cut(whole.c_str(), whole.size(), kScriptNameChars);
    arguments->clear();
    return;
  }
  *name = Ansi_cut(whole.c_str(), open, kScriptNameChars);
  std::u16string rest = whole.substr(open + 1);
  if (!rest.empty() && rest.back() == u')') rest.pop_back();
  *arguments = Ansi_cut(rest.c_str(), rest.size(), kScriptArgumentChars);
}

// The arguments are split off and ignored; Check_script_arguments is the one that judges them.
bool Script_reference_exists(const WCHAR* text) {
  std::string name;
  std::string arguments;
  Split_script_reference(text, &name, &arguments);
  return Script_exists(name.c_str());
}

// Walks the argument text and the parameter list in step. Each turn cuts out one argument, checks
// what follows it, steps over the comma and then tests the value by the parameter's type. The text
// 5,"a b",yes passes for an integer, a text and a boolean parameter.
bool Check_script_arguments(const char* name, const char* arguments) {
  CString message;
  const QX_Macro* script = Find_script(name);
  if (!script) {
    message.Format(u"Could not find the script \"%hs\".", name ? name : "");
    Argument_error(message);
    return false;
  }
  int parameterCount = 0;
  for (const QX_Macro_Parameter* p = script->parameters; p; p = p->next) ++parameterCount;
  const std::string text(arguments ? arguments : "");
  size_t at = 0;
  int number = 0;
  // After the last parameter the pointer stays null and the loop still runs, so that text left
  // over is reported as too many arguments. A comma at the very end leaves nothing over and
  // passes.
  for (const QX_Macro_Parameter* parameter = script->parameters;; parameter = parameter ? parameter->next : nullptr) {
    while (at < text.size() && Is_space(text[at])) ++at;
    if (at >= text.size()) return true;  // fewer arguments than parameters are fine
    if (!parameter) {
      message.Format(u"There are more than %d parameters for the script \"%hs\".", parameterCount, name);
      Argument_error(message);
      return false;
    }
    ++number;
    std::string argument;
    const char quote = text[at] == '"' || text[at] == '\'' ? text[at] : 0;
    if (quote) {
      // Commas and blanks inside quotes belong to the value. Without a closing quote the value
      // runs to the end of the text.
      const size_t close = text.find(quote, at + 1);
      const size_t end = close == std::string::npos ? text.size() : close;
      argument = text.substr(at + 1, end - at - 1);
      at = close == std::string::npos ? end : close + 1;
    } else {
      // A plain argument is one word: a blank inside it is a format error.
      size_t end = at;
      while (end < text.size() && text[end] != ',' && !Is_space(text[end])) ++end;
      argument = text.substr(at, end - at);
      at = end;
    }
    // Taken before the cut and the trimming, because the length test below must see the original
    // size.
    const size_t fullLength = argument.size();
    if (argument.size() > static_cast<size_t>(kArgumentChars)) argument.resize(kArgumentChars);
    while (!argument.empty() && Is_space(argument.back())) argument.pop_back();
    while (at < text.size() && Is_space(text[at])) ++at;
    // After a value there may be a comma or the end. The text "1 2" fails here for parameter 1,
    // because the 2 follows without a comma.
    if (at < text.size() && text[at] != ',') {
      message.Format(u"Parameter %d for the script \"%hs\" has an invalid value format.", number, name);
      Argument_error(message);
      return false;
    }
    if (at < text.size()) ++at;  // the comma
    // An argument left out, as the middle one in "1,,3", uses up its parameter without a type
    // test.
    if (argument.empty()) continue;
    switch (parameter->typeCharacter) {
      case '"': {
        // "0x1F" is tested as hexadecimal and "-12" as decimal. "-0x1F" starts with a minus, so it
        // counts as decimal and fails at the x.
        const bool hex = argument.size() >= 2 && argument[0] == '0' && (argument[1] == 'x' || argument[1] == 'X');
        if (hex && !All_of(argument, 2, isxdigit)) {
          message.Format(u"Parameter %d for the script \"%hs\" is not a valid hexadecimal number.", number, name);
          Argument_error(message);
          return false;
        }
        // A lone "-" passes, as the client reads it.
        if (!hex && !All_of(argument, argument[0] == '-' ? 1 : 0, isdigit)) {
          message.Format(u"Parameter %d for the script \"%hs\" is not a valid integer.", number, name);
          Argument_error(message);
          return false;
        }
        break;
      }
      case '$':
        // Booleans are read by their first letter, as the client does.
        if (!std::strchr("TFYNtfyn", argument[0])) {
          message.Format(u"Parameter %d for the script \"%hs\" must be TRUE, FALSE, YES, or NO.", number, name);
          Argument_error(message);
          return false;
        }
        break;
      default:
        // 4299 characters still pass, which is why the message names the limit plus one.
        if (fullLength > static_cast<size_t>(kArgumentChars)) {
          message.Format(u"Parameter %d for the script \"%hs\" must be less than %d characters long.", number, name,
                         kArgumentChars + 1);
          Argument_error(message);
          return false;
        }
        break;
    }
  }
}

// --- Host profiles --------------------------------------------------------------------------------

int Read_host_list_file(const char* folder, HostProfileNode** list) {
  const std::string base(folder ? folder : "");
  // profiles.dat wins: s24cfg.dat is read when the first file yields no profile.
  int count = Read_host_profiles((base + "profiles.dat").c_str(), list);
  if (count > 0) return count;
  S24cfgRecord* records = nullptr;
  count = Read_s24cfg_file((base + "s24cfg.dat").c_str(), &records);
  if (count > 0) {
    // Releases whatever the first reader left behind before the pointer is overwritten.
    Free_profile_list(list);
    *list = Convert_s24cfg_profiles(records);
    // The count comes from the records, so it is reset when the conversion gives no list.
    if (!*list) count = 0;
  }
  Free_s24cfg_records(&records);
  return count > 0 ? count : 0;
}

int Load_host_profile_list() {
  // A count of zero is not remembered, so each call tries the files again until a profile is
  // found.
  if (g_hostProfileCount >= 1) return g_hostProfileCount;
  Free_profile_list(&g_hostProfiles);
  std::string folder = Ansi(Gridmorph_startup_folder());
  // Read_host_list_file joins folder and file name directly. The stored folder has no end
  // backslash unless it is a root.
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  g_hostProfileCount = Read_host_list_file(folder.c_str(), &g_hostProfiles);
  if (g_hostProfileCount == 0) {
    std::string program = Ansi(Gridmorph_program_folder());
    if (program.empty() || program.back() != '\\') program += '\\';
    Free_profile_list(&g_hostProfiles);
    g_hostProfileCount = Read_host_list_file(program.c_str(), &g_hostProfiles);
  }
  return g_hostProfileCount;
}

// Does not load the list: the answer is false until Load_host_profile_list has found profiles.
bool Host_profile_exists(const char* name) {
  if (!name || g_hostProfileCount < 1) return false;
  HostProfile profile;
  for (const HostProfileNode* node = g_hostProfiles; node; node = node->next) {
    Copy_host_profile(node, &profile);
    // The comparison is case-sensitive and stops at the size of the alias field, so an alias that
    // fills the field needs no closing zero.
    if (std::strncmp(profile.server_alias_name, name, sizeof profile.server_alias_name) == 0) return true;
  }
  return false;
}

const HostProfileNode* Host_profile_list() { return g_hostProfiles; }

void Free_host_profile_list() {
  Free_profile_list(&g_hostProfiles);
  // Load_host_profile_list goes by this count; left above zero, it would report profiles that are
  // gone.
  g_hostProfileCount = 0;
}

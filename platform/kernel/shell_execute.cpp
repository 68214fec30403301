// Shell execution over CreateProcess: programs by device path, documents
// through the associations of HKEY_CLASSES_ROOT.
#include "platform/kernel/shell_execute.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/cmdline.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"

namespace {

constexpr size_t kCommandMax = 32767;  // characters of a command line

bool Same_no_case(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

bool Host_file_exists(const std::u16string& path) {
  std::string host;
  return qx::fs::MapPath(path.c_str(), host) && access(host.c_str(), F_OK) == 0;
}

// The program as named when CreateProcess finds it (with or without its
// ".exe"); empty when it does not.
std::u16string Find_program(const std::u16string& path) {
  std::string host;
  return qx::kernel::FindProgram(path, host) == 0 ? path : std::u16string();
}

// The extension of the path's last part, with its dot; empty when none.
std::u16string Extension_of(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  const size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// The default value of a key of HKEY_CLASSES_ROOT; empty when none.
std::u16string Class_value(const std::u16string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
  WCHAR value[1024] = {};
  DWORD type = 0, size = sizeof value - sizeof(WCHAR);
  const LONG read = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  return value;
}

std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

// The command line that opens the document; empty when its extension has
// no association.
std::u16string Association_command(const std::u16string& document) {
  const std::u16string extension = Extension_of(document);
  if (extension.empty()) return {};
  const std::u16string className = Class_value(extension);
  if (className.empty()) return {};
  std::u16string command = Class_value(className + u"\\Shell\\Open\\Command");
  if (command.empty()) return {};
  const size_t at = command.find(u"%1");
  if (at != std::u16string::npos) {
    // A "%1" already in quotes takes the path as it is.
    const bool quoted = at > 0 && command[at - 1] == u'"';
    command.replace(at, 2, quoted ? document : Quoted(document));
  } else {
    command += u" " + Quoted(document);
  }
  return command;
}

// hInstApp of a failure: the shell's own code, never above 32, which
// callers take for success (ERROR_NO_ASSOCIATION itself is 1155).
ULONG_PTR Shell_error_code(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_BAD_EXE_FORMAT: return 11;  // the shell reports a bad format with its own 11
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return SE_ERR_OOM;
    default: return 0;
  }
}

BOOL Fail(LPSHELLEXECUTEINFOW info, DWORD error) {
  info->hInstApp = reinterpret_cast<HINSTANCE>(Shell_error_code(error));
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile || !*info->lpFile) {
    if (info) return Fail(info, ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  if (info->lpVerb && *info->lpVerb && !Same_no_case(info->lpVerb, u"open")) return Fail(info, ERROR_NO_ASSOCIATION);
  const std::u16string file = info->lpFile;
  const std::u16string parameters = info->lpParameters ? info->lpParameters : u"";

  // The program and its command line (its first token stands for it).
  std::u16string program;
  std::u16string command;
  const std::u16string extension = Extension_of(file);
  if (Same_no_case(extension, u".exe") || extension.empty()) {
    program = Find_program(file);
    if (program.empty()) return Fail(info, ERROR_FILE_NOT_FOUND);
    command = Quoted(program) + (parameters.empty() ? u"" : u" " + parameters);
  } else {
    if (!Host_file_exists(file)) return Fail(info, ERROR_FILE_NOT_FOUND);
    command = Association_command(file);
    if (command.empty()) return Fail(info, ERROR_NO_ASSOCIATION);
    const std::vector<std::u16string> tokens = qx::platform::SplitCommandLine(command);
    program = tokens.empty() ? std::u16string() : Find_program(tokens.front());
    if (program.empty()) return Fail(info, ERROR_FILE_NOT_FOUND);
    if (!parameters.empty()) command += u" " + parameters;
  }
  if (command.size() > kCommandMax) return Fail(info, ERROR_INVALID_PARAMETER);

  std::u16string line = command;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      info->lpDirectory && *info->lpDirectory ? info->lpDirectory : nullptr, &startup, &process))
    return Fail(info, GetLastError());
  CloseHandle(process.hThread);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(33));
  return TRUE;
}

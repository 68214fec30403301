// Start-up, the first pass, the registry replay, the welcome wait, the full
// pass and the program the package starts.
#include <algorithm>
#include <cstring>

#include "packages/tessmark/launch.h"
#include "packages/tessmark/tessmark.h"
#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/loader/loader.h"
#include "platform/registry/registry.h"
#include "platform/time/time.h"

namespace tessmark {
namespace {

// Finds the package beside the program and takes it through its passes. A first scan leaves the
// registry file and path in the shared RunState; if that file exists, its HKEY sections are
// replayed and the resulting key must open. Then comes the wait for the welcome shortcut, the full
// pass and last the launch. The scans here and the full pass gather userStrings as they read and
// clear them at the end, so one pass's strings do not reach the next.
RunState* g_state = new RunState;  // lives for the whole run

// Looks for "\Windows\Startup\Welcome.lnk" until it has gone: the device
// removes it when its start-up has finished.
void WaitForWelcomeShortcut() {
  const DWORD start = GetTickCount();
  for (;;) {
    if (GetFileAttributesW(u"\\Windows\\Startup\\Welcome.lnk") != INVALID_FILE_ATTRIBUTES) {
      Sleep(200);
      continue;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_PATHNAME)
      return;
    // Reached when the lookup fails for a reason other than a missing path; while the shortcut
    // exists, no time limit applies. The unsigned difference stays right when the tick count
    // wraps.
    if (GetTickCount() - start >= 30000) return;
  }
}

// The text after the first "\" of a header up to its last "]".
bool HeaderKeyPath(const std::string& header, std::string& path) {
  // "[HKEY_LOCAL_MACHINE\Software\Demo]" gives "Software\Demo". Requiring the bracket after the
  // slash keeps the length below from wrapping round.
  size_t slash = header.find('\\'), close = header.rfind(']');
  if (slash == std::string::npos || close == std::string::npos || close <= slash) return false;
  path = header.substr(slash + 1, close - slash - 1);
  return true;
}

}  // namespace

RunState& State() { return *g_state; }

// The log and the process handle are closed first, because assigning a fresh RunState would lose
// both while they are still open.
void ResetState() {
  ClosePackageLog();
  ResetFileState();
  if (g_state->launchedProcess) CloseHandle(g_state->launchedProcess);
  *g_state = RunState{};
}

// The callback gets a null item and value for a header, and both strings for an entry; returning 0
// ends the scan. The result is 1 even when the file cannot be opened or the callback stops early.
int ScanPackageSections(const char* path, ScanCallback callback, void* context) {
  FILE* file = qx::fs::OpenFile(path, "rt");
  if (!file) return 1;
  RunState& state = State();
  bool inBody = false;
  int kind = kUnknownKind;
  std::string line, item, value;
  while (ReadPackageLine(file, kLineBuffer, line)) {
    if (line[0] == '[') {
      kind = FindPackageSection(line.c_str());
      if (kind == kNoSection) kind = kUnknownKind;
      inBody = true;
      if (!callback(context, line.c_str(), kind, nullptr, nullptr)) break;
      continue;
    }
    if (!inBody || SplitPackageEntry(line.c_str(), item, value) != Split::kEntry) continue;
    if (kind == kStrings) state.userStrings.emplace_back("$" + item + "$", value);
    if (!callback(context, line.c_str(), kind, item.c_str(), value.c_str())) break;
  }
  fclose(file);
  state.userStrings.clear();
  return 1;
}

// The first header becomes controlSection, and the scan stops if it has no "]". For registryPath
// the last setting in file order wins, whether it comes from an HKEY header or from
// SYSTEM_RegistryPath.
int FirstPassCallback(void*, const char* text, int kind, const char* item, const char* value) {
  RunState& state = State();
  if (!item) {
    const std::string header(text);
    if (state.controlSection.empty()) {
      size_t close = header.rfind(']');
      if (close == std::string::npos) return 0;
      state.controlSection = header.substr(0, close + 1);
    }
    std::string keyPath;
    if (kind == kHkey && HeaderKeyPath(header, keyPath)) state.registryPath = keyPath;
    return 1;
  }
  const std::string name(item);
  if (kind == kSystemStrings) {
    if (EqualNoCase(name, "SYSTEM_RegistryFile")) state.registryFile = value;
    if (EqualNoCase(name, "SYSTEM_RegistryPath")) state.registryPath = value;
  } else if (kind == kRegFile) {
    state.registryFile = value;
  }
  return 1;
}

// Returns 0 when the file cannot be opened, 2 when a control section was seen and 1 otherwise.
// Later entries replace earlier ones, but an Executable that fails to normalize leaves the
// previous one standing.
int ReadExecuteSection(const char* path, std::string& executable, std::string& commandLine) {
  FILE* file = qx::fs::OpenFile(path, "rt");
  if (!file) return 0;
  RunState& state = State();
  int result = 1, kind = kNoSection;
  std::string line, item, value;
  while (ReadPackageLine(file, kExecuteLineBuffer, line)) {
    if (line[0] == '[') {
      kind = FindPackageSection(line.c_str());
      if (kind == kControl) result = 2;
      continue;
    }
    if ((kind != kStrings && kind != kExecute) ||
        SplitPackageEntry(line.c_str(), item, value) != Split::kEntry)
      continue;
    if (kind == kStrings) {
      state.userStrings.emplace_back("$" + item + "$", value);
    } else if (EqualNoCase(item, "Executable")) {
      std::string program;
      if (NormalizePackagePath(value, true, program)) executable = program;
    } else if (EqualNoCase(item, "CommandLine")) {
      commandLine = value;
    }
  }
  fclose(file);
  state.userStrings.clear();
  return result;
}

int LaunchPackageExecutable(const char16_t* program, const char16_t* commandLine) {
  if (!program) return 0;
  const std::u16string path(program);
  // The platform's programs may lie without their ".exe", as the shell
  // finds them.
  const bool hasExe = path.size() > 4 && CompareNoCase(qx::Narrow(path.substr(path.size() - 4).c_str()).c_str(), ".EXE", 4) == 0;
  // "\Windows\tool.exe" also passes when just "\Windows\tool" exists; the name handed to the shell
  // keeps its ".exe".
  if (GetFileAttributesW(program) == INVALID_FILE_ATTRIBUTES &&
      (!hasExe || GetFileAttributesW(path.substr(0, path.size() - 4).c_str()) == INVALID_FILE_ATTRIBUTES))
    return 0;
  const size_t back = path.rfind(u'\\'), slash = path.rfind(u'/');
  size_t cut = std::u16string::npos;
  if (back != std::u16string::npos && slash != std::u16string::npos)
    cut = std::min(back, slash);
  else if (back != std::u16string::npos)
    cut = back;
  else
    cut = slash;
  // A bare name, or one directly under the root such as "\tool.exe", gives an empty folder, which
  // Start_package_program passes on as none.
  const std::u16string folder = cut == std::u16string::npos ? u"" : path.substr(0, cut);
  RunState& state = State();
  if (state.launchedProcess) CloseHandle(state.launchedProcess);
  state.launchedProcess = nullptr;
  return Start_package_program(program, commandLine, folder.c_str(), &state.launchedProcess) ? 1 : 0;
}

int ProcessRestorePackage(const char16_t* packageFolder, const char16_t* packageFile) {
  RunState& state = State();
  const std::string folder = qx::Narrow(packageFolder);
  const std::string file = qx::Narrow(packageFile);
  ScanPackageSections(file.c_str(), FirstPassCallback, nullptr);
  if (!state.registryFile.empty() &&
      GetFileAttributesW(qx::Widen(state.registryFile.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES) {
    ProcessPackageFileFiltered(state.registryFile.c_str(), kHkey);
    HKEY key = nullptr;
    // The replay moves registryPath to the key of each HKEY header it reads, so this normally
    // tests the last key replayed, not the one from the first scan. If it cannot be opened, the
    // run ends before the full pass.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, qx::Widen(state.registryPath.c_str()).c_str(), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
      return 0;
    RegCloseKey(key);
  }
  WaitForWelcomeShortcut();
  state.installFolder = folder;
  if (!state.installFolder.empty() && state.installFolder.back() == '\\')
    state.installFolder.pop_back();
  if (GetFileAttributesW(packageFile) == INVALID_FILE_ATTRIBUTES) {
    // The log says why nothing was applied.
    OpenPackageLog();
    WritePackageLog("Cannot process " + file + ": open failed.\r\n");
    ClosePackageLog();
    return 1;
  }
  // The result is not tested: failed entries do not prevent the launch below. Opening the log
  // again for writing also replaces what the replay logged.
  ProcessPackageFile(file.c_str(), nullptr, 0, 1);
  std::string executable, commandLine;
  if (ReadExecuteSection(file.c_str(), executable, commandLine) != 2 || executable.empty()) return 1;
  // Held in a variable so that the pointer passed below stays valid during the call.
  const std::u16string wideCommand = qx::Widen(commandLine.c_str());
  LaunchPackageExecutable(qx::Widen(executable.c_str()).c_str(),
                          commandLine.empty() ? nullptr : wideCommand.c_str());
  return 1;
}

int Pkgproc_WinMain() {
  char16_t own[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::u16string folder(own);
  const size_t last = folder.rfind(u'\\');
  folder = last == std::u16string::npos ? u"\\" : folder.substr(0, last + 1);
  auto exists = [](const std::u16string& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  std::u16string package = folder + u"QxPrdRst.dat";
  if (!exists(package)) {
    package = folder + u"QXTERestore.dat";
    // Searching from index 3 skips the leading "\" or "C:\", so "\Program Files\App\" is cut to
    // "\Program Files" before the fallback folder is appended.
    const size_t top = folder.size() > 3 ? folder.find(u'\\', 3) : std::u16string::npos;
    if (!exists(package) && top != std::u16string::npos) {
      folder = folder.substr(0, top) + u"\\Quorvane\\Sablirox\\Install\\";
      package = folder + u"QxPrdRst.dat";
    }
  }
  // Goes one level up from the package's folder: "\Program Files\App\" becomes "\Program Files\",
  // which ends up as installFolder without its last backslash.
  std::u16string packageFolder = folder.substr(0, folder.empty() ? 0 : folder.size() - 1);
  const size_t parent = packageFolder.rfind(u'\\');
  packageFolder = parent == std::u16string::npos ? u"" : packageFolder.substr(0, parent + 1);
  ProcessRestorePackage(packageFolder.c_str(), package.c_str());
  return 0;
}

}  // namespace tessmark

// The full pass over a package file: one handler per section kind and one
// log line per entry.
#include <cstring>
#include <iterator>

#include "packages/tessmark/tessmark.h"
#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/ui/messagebox.h"

namespace tessmark {
namespace {

struct Entry {
  int kind;
  const std::string& header;  // the header line of an HKEY section
  const std::string& item;
  const std::string& value;
};

bool ControlEntry(const Entry& entry) {
  RunState& state = State();
  if (EqualNoCase(entry.item, "BackupPackage") && EqualNoCase(entry.value, "No")) state.backup = 0;
  if (EqualNoCase(entry.item, "ServerReconnect") && EqualNoCase(entry.value, "Yes"))
    state.reconnect = 1;
  return true;
}

bool StringsEntry(const Entry& entry) {
  State().userStrings.emplace_back("$" + entry.item + "$", entry.value);
  return true;
}

bool ExecuteEntry(const Entry& entry) {
  RunState& state = State();
  const std::string& item = entry.item;
  const std::string& value = entry.value;
  if (EqualNoCase(item, "Reboot")) {
    if (EqualNoCase(value, "Yes")) state.fileReboot = 1;
    if (EqualNoCase(value, "Auto")) state.fileReboot = 2;
  } else if (EqualNoCase(item, "RegMerge")) {
    if (EqualNoCase(value, "Yes")) state.fileRebootKind = 2;
  } else if (EqualNoCase(item, "RebootType")) {
    if (EqualNoCase(value, "Cold") || EqualNoCase(value, "Hard")) state.fileRebootKind = 3;
    if (EqualNoCase(value, "WarmWithRegMerge")) state.fileRebootKind = 2;
  } else if (EqualNoCase(item, "CabFiles")) {
    state.cabinet = EqualNoCase(value, "LaunchAndRemove") ? 2 : EqualNoCase(value, "Yes") ? 1 : 0;
  }
  return true;
}

bool AttribEntry(const Entry& entry) {
  const std::u16string path = qx::Widen(entry.value.c_str());
  if (EqualNoCase(entry.item, "Read")) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
      SetFileAttributesW(path.c_str(), (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY);
  } else if (EqualNoCase(entry.item, "Write")) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  return true;
}

bool MessageEntry(const Entry& entry) {
  MessageBoxW(nullptr, qx::Widen(entry.value.c_str()).c_str(), qx::Widen(entry.item.c_str()).c_str(),
              MB_OK);
  return true;
}

bool CreateDirEntry(const Entry& entry) {
  std::string path;
  if (!NormalizePackagePath(entry.value, true, path)) return false;
  const std::u16string folder = qx::Widen(path.c_str());
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryW(folder.c_str(), nullptr) != FALSE;
}

// Kinds whose entries are accepted and logged without effect: those the
// format leaves without a handler and the first pass's own section.
bool NoEffect(const Entry&) { return true; }

// The handlers of the file, registry, component and service kinds take
// item and value.
template <int (*Handler)(const std::string&, const std::string&)>
bool ItemAndValue(const Entry& entry) {
  return Handler(entry.item, entry.value) != 0;
}

bool HkeyEntry(const Entry& entry) {
  std::string data;
  NormalizePackagePath(entry.value, true, data);
  const int result = WriteRegistryEntry(entry.header, entry.item, data, State().registryRecord);
  if (result) State().registryChanged = 1;
  return result != 0;
}

bool (*const kHandlers[])(const Entry&) = {
    ControlEntry,                             // kControl
    StringsEntry,                             // kStrings
    NoEffect,                                 // kSystemStrings
    ItemAndValue<OpenRegistryRecord>,         // kRegFile
    ItemAndValue<OpenCopyRecord>,             // kCpyFile
    ItemAndValue<WriteRunFile>,               // kRunFile
    ItemAndValue<HhpAutorunEntry>,            // kHhpAutorun
    ItemAndValue<UpdateIniFile>,              // kIniFile
    ItemAndValue<CreatePackageShortcut>,      // kShortcut
    NoEffect,                                 // kIniShortcut
    NoEffect,                                 // kConfiguration
    ItemAndValue<RenamePackageFile>,          // kRename
    ItemAndValue<CopyPackageFiles>,           // kCopy
    ItemAndValue<BackupPackageFiles>,         // kBackup
    ItemAndValue<DeletePackageItem>,          // kDelete
    AttribEntry,                              // kAttrib
    NoEffect,                                 // kBackupPkg
    ExecuteEntry,                             // kExecute
    NoEffect,                                 // kConditional
    MessageEntry,                             // kMessage
    HkeyEntry,                                // kHkey
    CreateDirEntry,                           // kCreateDir
    ItemAndValue<RegisterPackageDll>,         // kRegister
    ItemAndValue<ControlPackageService>,      // kService
    ItemAndValue<UnregisterPackageDll>,       // kUnregister
    NoEffect,                                 // kProperties
    NoEffect,                                 // kPermProperties
};
static_assert(std::size(kHandlers) == kUnknownKind);

void LogEntry(const Entry& entry, bool failed) {
  WritePackageLog(std::string(failed ? " !!! " : "") + "Section " +
                  (entry.kind == kHkey ? entry.header : SectionName(entry.kind)) + ": Item \"" +
                  entry.item + "\", Value \"" + entry.value + "\" - " +
                  (failed ? "FAILED" : "Complete") + "\r\n");
}

// Appends continuation lines while the value ends with "\"; false when the
// joined value no longer fits the entry buffer.
bool JoinContinuation(FILE* file, std::string& value) {
  std::string next;
  while (!value.empty() && value.back() == '\\') {
    value.pop_back();
    // A file that ends inside a continuation applies what it has.
    bool tooLong = false;
    if (!ReadPackageLine(file, kLineBuffer, next, &tooLong)) break;
    value += next;
    if (tooLong) return false;
    if (value.size() > kEntryLimit + 1) {
      value.resize(kEntryLimit);
      return false;
    }
  }
  return value.size() <= kEntryLimit;
}

// Records the file's reboot request in the run's pending request.
void CombineReboot() {
  RunState& state = State();
  const int request = state.fileReboot, kind = state.fileRebootKind;
  if (request == 0 || kind == 3) return;
  if ((kind == 2 && state.pendingRebootKind == 3) || (kind == 1 && state.pendingRebootKind >= 2))
    return;
  state.pendingRebootKind = kind;
  if (request == 2)
    state.pendingReboot = 2;
  else if (state.pendingReboot != 2)
    state.pendingReboot = request;
}

}  // namespace

int ProcessPackageFile(const char* path, int* registryChanged, int restore, int result) {
  (void)restore;
  RunState& state = State();
  state.fileReboot = 0;
  state.fileRebootKind = 1;
  state.cabinet = 0;
  state.reconnect = 0;
  state.registryChanged = 0;
  ResetFileState();
  OpenPackageLog();
  FILE* file = qx::fs::OpenFile(path, "rt");
  if (!file) {
    WritePackageLog(std::string("Cannot process ") + path + ": open failed.\r\n");
    ClosePackageLog();
    return 0;
  }
  WritePackageLog(std::string("*** Processing: ") + path + " ***\r\n\r\n");
  int kind = kNoSection;
  bool inBody = false, failedFile = false;
  std::string line, header, item, value;
  bool tooLong = false;
  while (ReadPackageLine(file, kLineBuffer, line, &tooLong)) {
    // A line the reader cannot take whole is no entry, nor any part of one.
    if (tooLong) {
      if (inBody || line[0] == '[') {
        WritePackageLog(" !!! A line longer than " + std::to_string(kLineBuffer - 1) + " characters, \"" +
                        line.substr(0, 40) + "...\" - FAILED\r\n");
        failedFile = true;
      }
      continue;
    }
    if (line[0] == '[') {
      const int next = FindPackageSection(line.c_str());
      // A filtered pass ends at the first header of another kind after its
      // sections; every section of the filtered kind in a row is applied,
      // so a record file of many keys is replayed whole.
      if (state.filter != kAllSections && kind == state.filter && next != state.filter) break;
      inBody = false;
      kind = next;
      if (kind == kNoSection) continue;
      if (kind == kHkey) {
        header = line;
        size_t slash = line.find('\\'), close = line.rfind(']');
        if (slash != std::string::npos && close != std::string::npos && close > slash)
          state.registryPath = line.substr(slash + 1, close - slash - 1);
      }
      inBody = state.filter == kAllSections || kind == state.filter;
      continue;
    }
    if (!inBody) continue;
    Split split = SplitPackageEntry(line.c_str(), item, value);
    if (split == Split::kNone) continue;
    // A failed entry takes its continuation lines with it (its value is
    // kept as written), or they would be read as entries of their own.
    if (!JoinContinuation(file, value)) split = Split::kFailed;
    const Entry entry{kind, header, item, value};
    const bool failed = split == Split::kFailed || !kHandlers[kind](entry);
    failedFile = failedFile || failed;
    if (kind != kExecute) LogEntry(entry, failed);
  }
  ResetFileState();
  CombineReboot();
  fclose(file);
  if (registryChanged && state.registryChanged) *registryChanged = 1;
  if (!failedFile) WritePackageLog("\r\n*** Processing complete ***\r\n");
  ClosePackageLog();
  if (failedFile) KeepFailedPackageLog(kLogPath, path);
  state.userStrings.clear();
  return result;
}

int ProcessPackageFileFiltered(const char* path, uint8_t filter) {
  State().filter = filter;
  int result = ProcessPackageFile(path, nullptr, 0, 1);
  State().filter = kAllSections;
  return result;
}

}  // namespace tessmark

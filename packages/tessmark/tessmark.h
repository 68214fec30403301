// Tessmark, the device package processor: the state of one run, the
// package reader and the passes over a package file.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"

namespace tessmark {

// Section kinds: positions in the section table.
enum SectionKind : int {
  kControl = 0,
  kStrings = 1,
  kSystemStrings = 2,
  kRegFile = 3,
  kCpyFile = 4,
  kRunFile = 5,
  kHhpAutorun = 6,
  kIniFile = 7,
  kShortcut = 8,
  kIniShortcut = 9,
  kConfiguration = 10,
  kRename = 11,
  kCopy = 12,
  kBackup = 13,
  kDelete = 14,
  kAttrib = 15,
  kBackupPkg = 16,
  kExecute = 17,
  kConditional = 18,
  kMessage = 19,
  kHkey = 20,
  kCreateDir = 21,
  kRegister = 22,
  kService = 23,
  kUnregister = 24,
  kProperties = 25,
  kPermProperties = 26,
  kUnknownKind = 27,  // the first pass's kind for a header that matches nothing
  kNoSection = -1,
};

constexpr uint8_t kAllSections = 255;
// Item and value buffers hold 1039 characters and their terminator.
constexpr size_t kEntryLimit = 1039;

// Process-wide state of one run.
struct RunState {
  std::string installFolder = "\\Oskerwind";
  std::string controlSection;
  std::string registryFile;
  std::string registryPath = "Software\\Quorvane\\Oskerwind";
  uint8_t filter = kAllSections;
  std::vector<std::pair<std::string, std::string>> userStrings;  // ($name$, text)
  std::map<std::pair<std::string, std::string>, std::string> registryCache;
  int overwrite = 1;
  int pendingReboot = 0;      // 0 none, 1 yes, 2 automatic
  int pendingRebootKind = 1;  // 1 normal, 2 warm with registry merge, 3 cold
  int backup = 1;
  int reconnect = 0;
  int cabinet = 0;  // 2 launch and remove, 1 yes, 0 no
  // Of the package file being applied.
  int fileReboot = 0;
  int fileRebootKind = 1;
  FILE* log = nullptr;
  size_t logBytes = 0;  // written to the log since it was opened
  // The [EXECUTE] program's process, kept and never waited for.
  HANDLE launchedProcess = nullptr;
  // [COPY] and [BACKUP] options of the package file being applied.
  int versioned = 0;
  int ignoreErrors = 0;
  std::vector<std::string> copyExclusions;
  std::vector<std::string> backupExclusions;
  // Record files of the package file being applied. Each is written to
  // "<its path>.new", which takes the record's place when the file is done
  // with every write whole.
  FILE* copyRecord = nullptr;
  std::string copyRecordPath;
  bool copyRecordFailed = false;
  FILE* registryRecord = nullptr;
  std::string recordPath;
  bool recordFailed = false;
  std::string recordHeader;  // the last header written to the registry record
  bool recordStarted = false;
  int registryChanged = 0;
};

RunState& State();
// Test control: a fresh run.
void ResetState();

// Text helpers: ASCII case folded to upper case.
int CompareNoCase(const char* a, const char* b, size_t count);
bool EqualNoCase(const std::string& a, const char* b);
// The later of the last "\" and the last "/", or npos.
size_t LastSeparator(const std::string& path);
// Removes trailing white space and skips leading white space.
std::string TrimLine(const char* line);

// The section kind of a header line, or kNoSection; the table's name.
int FindPackageSection(const char* line);
const char* SectionName(int kind);

// Line buffers of the passes: the full pass and the first pass take lines
// of 259 characters, the execute reader 199.
constexpr size_t kLineBuffer = 260;
constexpr size_t kExecuteLineBuffer = 200;
// The next non-empty line, read whole and trimmed; false at the end of the
// file. A line longer than the buffer takes is never cut into entries:
// with `tooLong` it comes back (its first part) with *tooLong set, without
// it is skipped.
bool ReadPackageLine(FILE* file, size_t bufferSize, std::string& line, bool* tooLong = nullptr);

enum class Split {
  kNone,    // no entry: skipped without a log line
  kEntry,   // item and value
  kFailed,  // an entry whose macros could not be read or that is too long
};
// Splits an entry line into item and value, macros expanded.
Split SplitPackageEntry(const char* line, std::string& item, std::string& value);
// Expands folder macros, "$REG:" macros and the user strings, each pattern
// once per text; false when a "$REG:" macro has no closing "$" or cannot
// be read.
bool ExpandPackageMacros(std::string& text);
// The path rules; false when the text is not usable.
bool NormalizePackagePath(const std::string& text, bool keepOther, std::string& path);
// Creates every folder of `path` except its last component.
int CreatePathFolders(const char* path);

// The string value `name` under HKEY_LOCAL_MACHINE\<registry path>, as a
// "$REG:" macro reads it (cached); false when it cannot be read.
bool ReadRegistryString(const std::string& name, std::string& text);

// The log \Temp\Tessmark.txt, bounded as the client's log is: past
// kPackageLogLimit bytes one line says it was cut and nothing more is
// written.
constexpr size_t kPackageLogLimit = 1024 * 1024;
void OpenPackageLog();
void WritePackageLog(const std::string& text);
void ClosePackageLog();
void KeepFailedPackageLog(const char* logPath, const char* packagePath);
extern const char kLogPath[];

// File handlers: (item, value) with macros expanded; 1 success, 0 failure.
int CopyPackageFiles(const std::string& item, const std::string& value);
int BackupPackageFiles(const std::string& item, const std::string& value);
int OpenCopyRecord(const std::string& item, const std::string& value);
int RenamePackageFile(const std::string& item, const std::string& value);
int DeletePackageItem(const std::string& item, const std::string& value);
int WriteRunFile(const std::string& item, const std::string& value);
int UpdateIniFile(const std::string& item, const std::string& value);
int CreatePackageShortcut(const std::string& item, const std::string& value);
int HhpAutorunEntry(const std::string& item, const std::string& value);
// The four numbers of a file's FileVersion text; false without one.
bool ReadFileVersion(const std::string& path, uint32_t (&version)[4]);
// Closes the copy and registry record files and forgets the per-file options.
void ResetFileState();

// A record file ("copy record", "registry record") written beside its
// place. Writing `text` flushed; a failure is told in the log once, marks
// the record failed and is false. Closing puts a record written whole in
// place, or keeps the one there before and says so in the log.
bool WriteRecordText(FILE* file, const std::string& path, bool& failed, const char* kind, const std::string& text);
void PutRecordInPlace(FILE*& file, const std::string& path, bool failed, const char* kind);

// Registry, component and service handlers.
// 0 failure, 1 written, 2 an equal value already existed under a numbered key.
int WriteRegistryEntry(const std::string& header, const std::string& name, const std::string& data,
                       FILE* record);
int OpenRegistryRecord(const std::string& item, const std::string& value);
// Puts the record written in place, or, after a failed write, keeps the
// one there before and says so in the log.
void CloseRegistryRecord();
int RemoveMultiStringEntry(HKEY key, const std::u16string& name, const std::u16string& text,
                           bool namesOnly);
int MergeMultiStringEntry(HKEY key, const std::u16string& name, const std::u16string& text,
                          bool namesOnly);
int DeleteRegistryItem(const std::string& item, const std::string& path);
int RegisterPackageDll(const std::string& item, const std::string& path);
int UnregisterPackageDll(const std::string& item, const std::string& path);
int ControlPackageService(const std::string& item, const std::string& service);
// The record file's lines for one value: "name"= and the data, wrapped at
// 48 columns; a string value in quotes.
std::string RegistryRecordLines(const std::string& name, const std::string& data, bool isString);

// A full pass, or a pass limited to State().filter.
int ProcessPackageFile(const char* path, int* registryChanged, int restore, int result);
int ProcessPackageFileFiltered(const char* path, uint8_t filter);

// The first pass: the callback gets headers (item and value null) and
// entries; 0 ends the scan.
using ScanCallback = int (*)(void* context, const char* text, int kind, const char* item,
                             const char* value);
int ScanPackageSections(const char* path, ScanCallback callback, void* context);
int FirstPassCallback(void* context, const char* text, int kind, const char* item,
                      const char* value);
int ReadExecuteSection(const char* path, std::string& executable, std::string& commandLine);
int LaunchPackageExecutable(const char16_t* program, const char16_t* commandLine);
int ProcessRestorePackage(const char16_t* packageFolder, const char16_t* packageFile);
int Pkgproc_WinMain();

}  // namespace tessmark

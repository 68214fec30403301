// The file handlers: copies with their options, backups, the copy record,
// moves, deletions, small text files, INI lines, shortcuts and the setup
// program's auto-run entry.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "packages/tessmark/launch.h"
#include "packages/tessmark/tessmark.h"
#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/fs/special_folders.h"
#include "platform/loader/version.h"

namespace tessmark {
namespace {

// A wildcard copy never takes the package processor's own files.
const char* const kAlwaysExcluded[] = {"YrkProc.dat", "YrkSetup.dat", "YrkInst.dat", "YrkUpd.dat"};

std::u16string Wide(const std::string& text) { return qx::Widen(text.c_str()); }

// True for a folder as well as a file. Whatever makes the attributes unreadable counts as "not
// there".
bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The answer of NormalizePackagePath is dropped, so a caller gets whatever it left in `path`,
// which is the empty text if it wrote nothing.
std::string Normalized(const std::string& text) {
  std::string path;
  NormalizePackagePath(text, true, path);
  return path;
}

// Without keep-other: a text the rules cannot use stays as written.
std::string NormalizedOrAsWritten(const std::string& text) {
  std::string path;
  return NormalizePackagePath(text, false, path) ? path : text;
}

// The separator is left out, as callers put "\\" back when they join a name: "\Windows\a.txt"
// gives "\Windows". Both "\a.txt" and "a.txt" give the empty text.
std::string FolderOf(const std::string& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// Callers pass the bare names MatchingFiles returns, so an exclusion has to be a file name without
// a folder.
bool IsExcluded(const std::vector<std::string>& exclusions, const std::string& name) {
  for (const std::string& excluded : exclusions)
    if (EqualNoCase(name, excluded.c_str())) return true;
  return false;
}

// The plain files that match a pattern, by name.
std::vector<std::string> MatchingFiles(const std::string& pattern) {
  // The whole list is gathered before a caller copies or deletes anything, so those changes cannot
  // disturb the running search. A pattern that finds nothing gives an empty list, not an error.
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Wide(pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(qx::Narrow(found.cFileName));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// The copy's line in the copy record, when one is open; false when it
// could not be written, which fails the entry as a registry record write does.
bool WriteCopyRecord(const std::string& source, const std::string& destination) {
  RunState& state = State();
  // Having no record open counts as success, otherwise every copy of a package without a copy
  // record would fail.
  if (!state.copyRecord) return true;
  return WriteRecordText(state.copyRecord, state.copyRecordPath, state.copyRecordFailed, "copy record",
                         source + " > " + destination + "\r\n");
}

// PutRecordInPlace clears the file handle through its reference. The path and the failure flag
// must be reset here as well: a flag left set would make WriteRecordText refuse every line of the
// next record.
void CloseCopyRecord() {
  RunState& state = State();
  PutRecordInPlace(state.copyRecord, state.copyRecordPath, state.copyRecordFailed, "copy record");
  state.copyRecordPath.clear();
  state.copyRecordFailed = false;
}

// The temporary folder of an in-use replacement: the registry's TEMP
// value, else \Temp.
std::string TemporaryFolder() {
  std::string folder;
  if (!ReadRegistryString("TEMP", folder) || folder.empty()) folder = "\\Temp";
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // Trailing separators are off by now, since the caller adds its own: "\Temp\" becomes "\Temp".
  // The size test keeps a lone "\" from becoming empty.
  return folder;
}

// Three cases succeed without copying: source and destination are the same path, the source is
// missing, or the destination exists and overwriting is off. None of them writes a line to the
// copy record. The destination's folders are made before the overwrite check.
bool CopyOneFile(const std::string& from, const std::string& to) {
  RunState& state = State();
  const std::string source = Normalized(from), destination = Normalized(to);
  if (source == destination || !Exists(source)) return true;
  if (!CreatePathFolders(destination.c_str())) return false;
  if (!state.overwrite && Exists(destination)) return true;
  const std::u16string wideSource = Wide(source), wideDestination = Wide(destination);
  if (!CopyFileW(wideSource.c_str(), wideDestination.c_str(), FALSE)) {
    // Only a sharing violation leads to the move aside; any other error fails the copy. The error
    // has to be read before another system call can change it.
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    // The destination is in use: move it aside and copy again; the old
    // file goes with the reboot.
    const std::string folder = TemporaryFolder();
    const std::u16string wideFolder = Wide(folder);
    if (GetFileAttributesW(wideFolder.c_str()) == INVALID_FILE_ATTRIBUTES)
      CreateDirectoryW(wideFolder.c_str(), nullptr);
    const size_t separator = LastSeparator(destination);
    // With the folder "\Temp", the destination "\Windows\a.dll" is moved to "\Temp\a.dll". A file
    // of that name left there earlier is replaced.
    const std::string aside = folder + "\\" + destination.substr(separator == std::string::npos ? 0 : separator + 1);
    if (!MoveFileExW(wideDestination.c_str(), Wide(aside).c_str(), MOVEFILE_REPLACE_EXISTING) ||
        !CopyFileW(wideSource.c_str(), wideDestination.c_str(), FALSE))
      return false;
    state.pendingReboot = 2;
    // The maximum keeps a higher kind that was noted before; this copy only raises a lower one to
    // 1.
    state.pendingRebootKind = std::max(state.pendingRebootKind, 1);
  }
  return WriteCopyRecord(source, destination);
}

// Whether the `versioned` rule lets the source replace the destination.
bool SourceIsNewer(const std::string& from, const std::string& to) {
  const std::string source = Normalized(from), destination = Normalized(to);
  // Equal paths pass as newer, and CopyOneFile then finds nothing to do.
  if (source == destination) return true;
  uint32_t have[4] = {}, offered[4] = {};
  // A source whose version cannot be read is not newer, so under `versioned` it is not copied.
  if (!ReadFileVersion(source, offered)) return false;
  // The answer is not needed: on failure ReadFileVersion leaves `have` at its zeros, so a
  // destination that is missing or has no version counts as 0.0.0.0.
  ReadFileVersion(destination, have);
  return std::lexicographical_compare(std::begin(have), std::end(have), std::begin(offered), std::end(offered));
}

// A source held back by its version is a success, not a failed entry.
bool CopyUnderRules(const std::string& from, const std::string& to) {
  if (State().versioned && !SourceIsNewer(from, to)) return true;
  return CopyOneFile(from, to);
}

// Only a "*" in the source makes this a wildcard copy; other sources are taken as one file. With
// `ignoreErrors` set, a failed copy still answers 1.
int CopyEntry(const std::string& from, const std::string& to) {
  RunState& state = State();
  if (from.find('*') == std::string::npos) return CopyUnderRules(from, to) || state.ignoreErrors;
  // These names join the package's own exclusions in the shared list, which CopyPackageFiles
  // empties once the entry is done.
  for (const char* name : kAlwaysExcluded) state.copyExclusions.push_back(name);
  const std::string source = NormalizedOrAsWritten(from), destination = NormalizedOrAsWritten(to);
  // Only the folder of the destination counts, and each file keeps its name: "\a\*.txt" to
  // "\b\*.*" copies "\a\x.txt" to "\b\x.txt".
  const std::string sourceFolder = FolderOf(source), destinationFolder = FolderOf(destination);
  for (const std::string& name : MatchingFiles(source)) {
    if (IsExcluded(state.copyExclusions, name)) continue;
    // The first failure ends the entry unless errors are ignored. Files copied before it stay.
    if (!CopyUnderRules(sourceFolder + "\\" + name, destinationFolder + "\\" + name) && !state.ignoreErrors)
      return 0;
  }
  return 1;
}

// The first component of a backup destination: up to its first separator
// after a leading one.
std::string FirstComponent(const std::string& path) {
  // The search starts at index 1 to pass over a leading separator: "\Backup\May\a.txt" gives
  // "\Backup", and "Backup\a.txt" gives "Backup".
  const size_t next = path.find_first_of("\\/", path.empty() ? 0 : 1);
  return next == std::string::npos ? path : path.substr(0, next);
}

bool BackupOneFile(const std::string& from, const std::string& to) {
  const std::string source = Normalized(from), destination = Normalized(to);
  // A source inside the backup's own top folder is not backed up again;
  // the whole component must match, so \Backups is no part of \Backup.
  const std::string top = FirstComponent(destination);
  // With the top "\Backup", 7 characters long, "\Backup\a.txt" has a separator at index 7 and is
  // skipped, while "\Backups\a.txt" has an "s" there and is backed up.
  if (source.size() >= top.size() && CompareNoCase(source.c_str(), top.c_str(), top.size()) == 0 &&
      (source.size() == top.size() || source[top.size()] == '\\' || source[top.size()] == '/'))
    return true;
  if (!CreatePathFolders(destination.c_str())) return false;
  if (source == destination || !Exists(source)) return true;
  // An existing backup is replaced whatever the overwrite option says, and a destination in use
  // simply fails: the move aside of CopyOneFile is not done for backups.
  if (!CopyFileW(Wide(source).c_str(), Wide(destination).c_str(), FALSE)) return false;
  return WriteCopyRecord(source, destination);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  FILE* file = qx::fs::OpenFile(path.c_str(), "rb");
  if (!file) return false;
  char buffer[4096];
  size_t count;
  bytes.clear();
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  // The error flag belongs to the open file, so it is read before fclose. fread returns 0 at an
  // error as well as at the end, and only this tells them apart.
  const bool failed = ferror(file) != 0;
  fclose(file);
  return !failed;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* file = qx::fs::OpenFile(path.c_str(), "wb");
  if (!file) return false;
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose can fail while writing out buffered bytes, so its answer counts too. It stands first in
  // the condition so that the file is closed even after a short write.
  written = fclose(file) == 0 && written;
  return written;
}

// Replaces a file's contents through a ".bak" copy that comes back when
// the write fails.
bool WriteSafely(const std::string& path, const std::string& bytes) {
  const std::u16string wide = Wide(path), backup = Wide(path + ".bak");
  CopyFileW(wide.c_str(), backup.c_str(), FALSE);
  if (WriteWholeFile(path, bytes)) {
    DeleteFileW(backup.c_str());
    return true;
  }
  // MoveFileW does not replace an existing file, so the partly written one has to go before the
  // backup can take its name back.
  DeleteFileW(wide.c_str());
  MoveFileW(backup.c_str(), wide.c_str());
  return false;
}

// Where the line after `at` begins (past CR LF or LF); the end when none.
size_t NextLine(const std::string& text, size_t at) {
  // Searching for LF alone covers both line endings: in "a\r\nb" the line after 0 begins at 3. The
  // text's size, returned for a last line without an ending, stops the callers' loops.
  const size_t end = text.find('\n', at);
  return end == std::string::npos ? text.size() : end + 1;
}

// The key's line: the key, optional blanks and "=".
bool IsKeyLine(const std::string& text, size_t line, const std::string& key) {
  // The key must start the line and match in case. The test for "=" keeps a longer key apart:
  // "Port" matches "Port =1" but not "Ports=1".
  if (text.compare(line, key.size(), key) != 0) return false;
  size_t at = line + key.size();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at < text.size() && text[at] == '=';
}

}  // namespace

// `version` is written only once the version text has been found, so on false the caller's values
// stand; SourceIsNewer relies on that.
bool ReadFileVersion(const std::string& path, uint32_t (&version)[4]) {
  const std::u16string wide = Wide(path);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
  if (!size) return false;
  std::vector<BYTE> block(size);
  void* text = nullptr;
  UINT length = 0;
  // Only the US English, Unicode string block is asked for. A file with its version text under
  // another language counts as having none.
  if (!GetFileVersionInfoW(wide.c_str(), handle, size, block.data()) ||
      !VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &text, &length) || !length)
    return false;
  std::u16string units(static_cast<const char16_t*>(text), length);
  // The length may include the terminating NUL, so the text is cut at the first one.
  if (const size_t end = units.find(u'\0'); end != std::u16string::npos) units.resize(end);
  // Numbers are split at commas; dots are taken the same way, so
  // "1.2.0.0" compares as the four numbers it shows.
  std::string digits = qx::Narrow(units.c_str());
  std::replace(digits.begin(), digits.end(), '.', ',');
  size_t at = 0;
  // Missing numbers become 0: "1.2" is "1,2" here and gives 1, 2, 0, 0, as `at` then stays at the
  // end of the text. strtoul skips blanks, so "1, 2, 0, 5" reads as well. Anything after the
  // fourth number is ignored.
  for (uint32_t& number : version) {
    number = static_cast<uint32_t>(std::strtoul(digits.c_str() + std::min(at, digits.size()), nullptr, 10));
    const size_t comma = digits.find(',', at);
    at = comma == std::string::npos ? digits.size() : comma + 1;
  }
  return true;
}

// Closing the copy record puts it in place, so this also completes the record of the files copied
// so far. The pending reboot is not reset here.
void ResetFileState() {
  RunState& state = State();
  CloseCopyRecord();
  CloseRegistryRecord();
  state.overwrite = 1;
  state.versioned = 0;
  state.ignoreErrors = 0;
  state.copyExclusions.clear();
  state.backupExclusions.clear();
}

// Options and copies arrive as the same kind of entry: `item` is either an option's name or a
// source path. Exclusions and `overwrite` hold for the next copy only, so they must come before
// it; `versioned` and `ignoreErrors` last until changed or until ResetFileState.
int CopyPackageFiles(const std::string& item, const std::string& value) {
  RunState& state = State();
  if (EqualNoCase(item, "exclude")) {
    state.copyExclusions.push_back(value);
    return 1;
  }
  if (EqualNoCase(item, "ifexists")) return 1;
  // Only "no" turns an option off; any other value, even an empty one, turns it on.
  const int option = EqualNoCase(value, "no") ? 0 : 1;
  if (EqualNoCase(item, "overwrite")) {
    state.overwrite = option;
    return 1;
  }
  if (EqualNoCase(item, "versioned")) {
    state.versioned = option;
    return 1;
  }
  if (EqualNoCase(item, "ignoreerrors")) {
    state.ignoreErrors = option;
    return 1;
  }
  const int result = CopyEntry(item, value);
  state.copyExclusions.clear();
  state.overwrite = 1;
  return result;
}

// Exclusions hold for the next backup only, whether it succeeds or not. A wildcard backup stops at
// its first failure, and `ignoreErrors` has no say here.
int BackupPackageFiles(const std::string& item, const std::string& value) {
  RunState& state = State();
  if (EqualNoCase(item, "exclude")) {
    state.backupExclusions.push_back(value);
    return 1;
  }
  int result = 1;
  if (item.find('*') == std::string::npos) {
    result = BackupOneFile(item, value);
  } else {
    const std::string source = NormalizedOrAsWritten(item), destination = NormalizedOrAsWritten(value);
    const std::string sourceFolder = FolderOf(source), destinationFolder = FolderOf(destination);
    for (const std::string& name : MatchingFiles(source)) {
      if (IsExcluded(state.backupExclusions, name)) continue;
      if (!BackupOneFile(sourceFolder + "\\" + name, destinationFolder + "\\" + name)) {
        result = 0;
        break;
      }
    }
  }
  state.backupExclusions.clear();
  return result;
}

int OpenCopyRecord(const std::string& item, const std::string& value) {
  if (!EqualNoCase(item, "Name")) return 1;
  RunState& state = State();
  // An earlier record is finished before its handle and path are overwritten below.
  CloseCopyRecord();
  const std::string path = Normalized(value);
  if (!CreatePathFolders(path.c_str())) return 0;
  // Lines go to a ".new" file beside the record, so the previous record stays whole until
  // PutRecordInPlace swaps them.
  state.copyRecord = qx::fs::OpenFile((path + ".new").c_str(), "wb");
  if (state.copyRecord) state.copyRecordPath = path;
  return state.copyRecord != nullptr;
}

bool WriteRecordText(FILE* file, const std::string& path, bool& failed, const char* kind, const std::string& text) {
  // A failure sticks: after one lost line every later one is refused, so the problem is logged
  // once and PutRecordInPlace knows to drop the incomplete file.
  if (failed) return false;
  // Flushed line by line, so a full disk is seen at the entry it stops.
  if (fwrite(text.data(), 1, text.size(), file) == text.size() && fflush(file) == 0) return true;
  failed = true;
  WritePackageLog(std::string(" !!! The ") + kind + " " + path + " could not be written (" + std::strerror(errno) +
                  "): the record there before is kept\r\n");
  return false;
}

void PutRecordInPlace(FILE*& file, const std::string& path, bool failed, const char* kind) {
  if (!file) return;
  const std::u16string fresh = Wide(path + ".new");
  // fclose comes first so that the file is closed even when a line has already failed.
  bool whole = fclose(file) == 0 && !failed;
  file = nullptr;
  if (whole && !MoveFileExW(fresh.c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    whole = false;
    WritePackageLog(std::string(" !!! The ") + kind + " " + path + " could not be put in place (error " +
                    std::to_string(GetLastError()) + "): the record there before is kept\r\n");
  } else if (!whole && !failed) {
    // Reached when only the closing failed; a failed line was already logged by WriteRecordText.
    WritePackageLog(std::string(" !!! The ") + kind + " " + path +
                    " could not be written: the record there before is kept\r\n");
  }
  if (!whole) DeleteFileW(fresh.c_str());
}

int RenamePackageFile(const std::string& item, const std::string& value) {
  const std::string from = Normalized(item), to = Normalized(value);
  // MoveFileW fails when the source is missing or the target exists, and so does the entry, unlike
  // a copy, where a missing source is accepted.
  return CreatePathFolders(to.c_str()) && MoveFileW(Wide(from).c_str(), Wide(to).c_str());
}

int DeletePackageItem(const std::string& item, const std::string& value) {
  if (EqualNoCase(item, "key") || EqualNoCase(item, "value")) return DeleteRegistryItem(item, value);
  if (EqualNoCase(item, "dir")) {
    // RemoveDirectoryW takes only an empty folder. One that still has files stays, and the entry
    // succeeds all the same.
    RemoveDirectoryW(Wide(Normalized(value)).c_str());
    return 1;
  }
  if (!EqualNoCase(item, "file")) return 0;
  std::string pattern = Normalized(value);
  // A bare name has no folder to search: it names a file of the install
  // folder.
  if (LastSeparator(pattern) == std::string::npos) pattern = State().installFolder + "\\" + pattern;
  const std::string folder = FolderOf(pattern);
  // A plain file name works as a pattern that matches itself. Finding nothing, or failing to
  // delete a file, still answers 1.
  for (const std::string& name : MatchingFiles(pattern)) {
    const std::u16string path = Wide(folder + "\\" + name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // DeleteFileW refuses a read-only file, so these attributes are taken off first and the others
    // kept.
    const DWORD guarded = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & guarded))
      SetFileAttributesW(path.c_str(), attributes & ~guarded);
    DeleteFileW(path.c_str());
  }
  return 1;
}

int WriteRunFile(const std::string& item, const std::string& value) {
  const std::string path = Normalized(item), text = Normalized(value);
  if (!CreatePathFolders(path.c_str())) return 0;
  std::string bytes;
  const size_t bar = text.find('|');
  if (bar == std::string::npos) {
    bytes = text + "\r\n\r\n";
  } else {
    const std::string rest = text.substr(bar + 1);
    // "a.exe|/s" is written as "a.exe" and "/s" on two lines. Whatever follows a line break in the
    // second part is dropped.
    bytes = text.substr(0, bar) + "\r\n" + rest.substr(0, rest.find_first_of("\r\n")) + "\r\n";
  }
  return WriteWholeFile(path, bytes);
}

// The value reads "section,key,text~anchor", where the anchor is optional. Only the first two
// commas split it, so the text may hold more. The file must already exist, as it is read first and
// not created.
int UpdateIniFile(const std::string& item, const std::string& value) {
  const size_t firstComma = value.find(',');
  if (firstComma == std::string::npos) return 0;
  const size_t secondComma = value.find(',', firstComma + 1);
  if (secondComma == std::string::npos) return 0;
  const std::string section = value.substr(0, firstComma);
  const std::string key = value.substr(firstComma + 1, secondComma - firstComma - 1);
  std::string text = value.substr(secondComma + 1), anchor;
  if (const size_t tilde = text.find('~'); tilde != std::string::npos) {
    anchor = text.substr(tilde + 1);
    text.resize(tilde);
  }
  const std::string path = Normalized(item);
  std::string file;
  if (!ReadWholeFile(path, file)) return 0;
  // With neither section nor key the text is a plain line, and finding it anywhere in the file
  // means there is nothing to add.
  if (section.empty() && key.empty() && file.find(text) != std::string::npos) return 1;

  // With equal ends the text is inserted and nothing removed. For key Port and text 80,
  // "[Net]\r\nPort=1\r\n" gives cut 7 and resume 15, so only the old Port line is replaced.
  size_t cut = 0, resume = 0;  // the new text replaces [cut, resume)
  bool found = false, newSection = false;
  std::string before;
  if (!section.empty()) {
    const size_t header = file.find("[" + section + "]");
    if (header != std::string::npos) {
      found = true;
      const size_t body = NextLine(file, header);
      cut = resume = body;
      // The header is the file's last line and has no line ending, so one is added to keep the new
      // text off the header's line.
      if (body == file.size() && (file.empty() || file.back() != '\n')) before = "\r\n";
      if (!key.empty()) {
        // The search stops at a line starting with "[", so the same key in the next section is not
        // touched. If the key is not found, the new line goes right under the header.
        for (size_t line = body; line < file.size() && file[line] != '['; line = NextLine(file, line)) {
          if (IsKeyLine(file, line, key)) {
            cut = line;
            resume = NextLine(file, line);
            break;
          }
        }
      }
    }
  }
  if (!found) {
    if (!anchor.empty()) {
      const size_t at = file.find("\r\n" + anchor);
      // The 2 steps over the CR LF, so the text goes in front of the anchor's line. Without a
      // match `cut` stays 0 and the text goes to the top of the file.
      if (at != std::string::npos) cut = resume = at + 2;
    }
    if (!section.empty()) {
      before = "\r\n[" + section + "]\r\n";
      newSection = true;
    }
  }
  std::string updated = file.substr(0, cut) + before;
  if (!key.empty()) updated += key + "=";
  updated += text + "\r\n";
  if (newSection) updated += "\r\n";
  updated += file.substr(resume);
  return WriteSafely(path, updated);
}

int CreatePackageShortcut(const std::string& item, const std::string& value) {
  const std::string shortcut = Normalized(item), target = Normalized(value);
  if (!CreatePathFolders(shortcut.c_str())) return 0;
  // The target is quoted so that blanks in its path do not split it.
  std::u16string wideShortcut = Wide(shortcut), quoted = Wide("\"" + target + "\"");
  DeleteFileW(wideShortcut.c_str());
  // The shell's answer does not change the entry's.
  SHCreateShortcutW(wideShortcut.data(), quoted.data());
  return 1;
}

int HhpAutorunEntry(const std::string& item, const std::string& value) {
  std::string command = "/AddAutoRunEntry path=\"" + Normalized(item) + "\" /name=Sablirox";
  // Each part between bars becomes its own option: "a=1|b=2" adds " /a=1 /b=2". The loop also runs
  // at `at` equal to the size, so an empty value still adds one " /".
  for (size_t at = 0; at <= value.size();) {
    const size_t bar = std::min(value.find('|', at), value.size());
    command += " /" + value.substr(at, bar - at);
    at = bar + 1;
  }
  std::string program = "\\IPSM\\Quorvane\\Sablirox\\QXSetup.exe";
  ExpandPackageMacros(program);
  const std::u16string wideCommand = Wide(command);
  bool started = Start_package_program(Wide(program).c_str(), wideCommand.c_str(), nullptr);
  // The second folder is tried only when the program did not start from the first. The log line
  // below names the one tried last.
  if (!started) {
    program = "\\Program Files\\Quorvane\\Sablirox\\QXSetup.exe";
    started = Start_package_program(Wide(program).c_str(), wideCommand.c_str(), nullptr);
  }
  WritePackageLog("Auto Run Path:" + program + ", Command Line " + command + ", " +
                  (started ? "Success" : "Failed") + "\r\n");
  return started;
}

}  // namespace tessmark

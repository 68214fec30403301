/*
 * Decides by SHA-1 digest which configuration files to copy. A source is compared with its record
 * in Config.tim, not with the target, so changes made to the target last until the source itself
 * changes. Sync_config_files first repairs the install folder, because the digests are taken
 * there, then opens Config.tim once and passes the handle to SyncFile for each list index.
 * SyncFile copies, writes the record and only then runs the follow-ups of a new copy. A failed
 * copy leaves the record alone, which is what brings about the next attempt.
 */
#include "client/shell/config_sync.h"

#include <cstring>
#include <string>

#include "client/config/host_config_files.h"
#include "client/config/host_profile_files.h"
#include "client/net/hashes.h"
#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/runtime_folders.h"

// The position in this list fixes both the record's place in Config.tim and the index constants
// below. Moving an entry would compare files with each other's records and run the follow-ups for
// the wrong file.
const char* const kSyncedFiles[kSyncedFileCount] = {
    "TERMCFG.BIN", "profiles.dat", "s24cfg.dat",   "HostCfgs.bin", "CERTLIST.PEM",
    "SCRIPTS.BIN", "SSHAUTH.DAT",  "RESOURCE.BIN", "REFORMAT.BIN", "WEBDATA.BIN",
};

namespace {

constexpr int kProfilesIndex = 1;
constexpr int kHostCfgsIndex = 3;
constexpr int kResourceIndex = 7;
constexpr DWORD kDigestPiece = 100;
constexpr WORD kMachineArm = 0x1C0;
constexpr WORD kMachineX86 = 0x14C;
constexpr DWORD kPeSignature = 0x00004550;  // "PE\0\0"

std::u16string Wide(const char* path) { return qx::Widen(path); }

HANDLE OpenForReading(const char* path) {
  return CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The digest of a file, or 20 zero bytes; false when it cannot be opened
// (`error`, when given, says why).
bool DigestOfPath(const char* path, BYTE digest[kConfigDigestSize], DWORD* error = nullptr) {
  std::memset(digest, 0, kConfigDigestSize);
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return false;
  }
  Digest_file(file, digest);
  CloseHandle(file);
  // True means only that the file could be opened: an empty file also ends here, with the zero
  // digest that Digest_file leaves.
  return true;
}

// A missing file and an empty one both give 0, and RestoreFromFlash counts either as lost.
DWORD FileSize(const char* path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

bool Exists(const char* path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether the file is there; a read-only one is made writable.
bool ExistsWritable(const char* path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // CopyFileW cannot overwrite a read-only target, and it passes the source's attributes on to the
  // copy, so the flag is cleared on both sides before copying.
  if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    SetFileAttributesW(Wide(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return true;
}

// A short read counts as a failure. A record past the end of a new or shorter Config.tim therefore
// reads as absent, and SyncFile takes the file as changed.
bool ReadAt(HANDLE file, DWORD offset, void* bytes, DWORD count) {
  DWORD done = 0;
  return SetFilePointer(file, LONG(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         ReadFile(file, bytes, count, &done, nullptr) && done == count;
}

bool WriteAt(HANDLE file, DWORD offset, const void* bytes, DWORD count) {
  DWORD done = 0;
  return SetFilePointer(file, LONG(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         WriteFile(file, bytes, count, &done, nullptr) && done == count;
}

// A device that lost its host profiles in a cold boot (empty files left in
// the install folder) gets the install folder's files back from the flash
// folder.
void RestoreFromFlash() {
  if (!g_pszInstallFolder || !*g_pszInstallFolder || !g_pszFlashFolder || !*g_pszFlashFolder)
    return;
  char path[kFolderPathSize];
  const DWORD profiles = Make_folder_path(g_pszInstallFolder, "profiles.dat", path, sizeof path) ? FileSize(path) : 0;
  const DWORD s24cfg = Make_folder_path(g_pszInstallFolder, "S24CFG.DAT", path, sizeof path) ? FileSize(path) : 0;
  // Either file above its limit shows that the folder still holds data, and nothing is restored.
  // With profiles.dat at 2 bytes and S24CFG.DAT at 20 the restore goes on; one byte more in either
  // stops it.
  if (profiles > 2 || s24cfg > 20) return;
  for (const char* name : kSyncedFiles) {
    char flash[kFolderPathSize], install[kFolderPathSize];
    if (!Make_folder_path(g_pszFlashFolder, name, flash, sizeof flash) ||
        !Make_folder_path(g_pszInstallFolder, name, install, sizeof install))
      continue;
    BYTE flashDigest[kConfigDigestSize], installDigest[kConfigDigestSize];
    // Both files must open, so a file absent from the install folder is not created there, and one
    // absent from flash is left as it is.
    if (!DigestOfPath(flash, flashDigest) || !DigestOfPath(install, installDigest)) continue;
    if (std::memcmp(flashDigest, installDigest, kConfigDigestSize) == 0) continue;
    if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_SHELL, "Restoring %s from %s", install, flash);
    CopyFileW(Wide(flash).c_str(), Wide(install).c_str(), FALSE);
  }
}

// The copy is made beside the target and replaces it only when whole, so
// the file in use stays as it was.
void TellCopyFailed(const char* source, const char* target, DWORD error) {
  const std::string why = error == ERROR_DISK_FULL          ? "the disk is full"
                          : error == ERROR_SHARING_VIOLATION ? "the file is in use"
                          : error == ERROR_ACCESS_DENIED     ? "access was denied"
                                                             : "error " + std::to_string(error);
  // Asked after the failure, so that the message tells what is really on the disk now.
  const bool kept = Exists(target);
  const std::string text = "The new " + Shown_path(source) + " could not be copied to " + Shown_path(target) +
                           " (" + why + "). " +
                           (kept ? "The previous copy is kept and in use." : "There is no copy in use.") +
                           " The copy is tried again at the next start.";
  Tell_problem_box(nullptr, qx::WidenUtf8(text).c_str(), u"Configuration", MB_OK | MB_ICONEXCLAMATION);
}

// A changed profiles.dat of the program folder replaces Config's copy,
// which the Host Profiles dialog writes: the profiles made there are lost,
// so the copy is told with their count. -1 when Config's copy is new,
// the same or empty.
int ProfilesHeldBefore(const char* source, const char* target) {
  BYTE sourceDigest[kConfigDigestSize], targetDigest[kConfigDigestSize];
  // The target is tried first: without one there is nothing to lose, and the source need not be
  // read a second time.
  if (!DigestOfPath(target, targetDigest)) return -1;
  DigestOfPath(source, sourceDigest);
  if (std::memcmp(sourceDigest, targetDigest, kConfigDigestSize) == 0) return -1;
  HostProfileNode* held = nullptr;
  const int count = Read_host_profiles(target, &held);
  // Only the count is needed, so the list is freed at once.
  Free_profile_list(&held);
  return count > 0 ? count : -1;
}

void TellProfilesReplaced(const char* source, const char* target, int count) {
  Tell_on_stderr("The changed " + Shown_path(source) + " replaced " + Shown_path(target) + ", which held " +
                 std::to_string(count) + (count == 1 ? " profile" : " profiles") +
                 " (the Host Profiles dialog keeps its profiles there). A profiles.dat in the program folder wins "
                 "whenever it changes; remove it there to keep the profiles made on the device.");
}

// The follow-ups of a new copy.
void AfterCopy(int index, const char* target) {
  if (index == kHostCfgsIndex) {
    char extract[kFolderPathSize];
    // HostCfg.bin is deleted before Init_host_dffs runs, so that the call does not meet the one
    // left from before the copy.
    if (Config_folder_path("HostCfg.bin", extract, sizeof extract)) DeleteFileW(Wide(extract).c_str());
    Init_host_dffs();
  } else if (index == kResourceIndex) {
    // This changes the target after the copy, so its content may no longer match the source. The
    // record holds the source's digest, so the next start does not take the difference for a
    // change.
    Fix_resource_machine_type(Wide(target).c_str());
  }
}

void SyncFile(int index, HANDLE timeFile) {
  const char* name = kSyncedFiles[index];
  // The flash folder is the source only when the install folder pointer is null.
  const char* sourceFolder = g_pszInstallFolder ? g_pszInstallFolder : g_pszFlashFolder;
  char source[kFolderPathSize], target[kFolderPathSize];
  if (!Make_folder_path(sourceFolder, name, source, sizeof source) ||
      !Config_folder_path(name, target, sizeof target))
    return;

  // Each file is looked up as few times as a start can: most sources are
  // not there, and each lookup of a device path costs a walk of its folders.
  BYTE digest[kConfigDigestSize];
  DWORD openError = ERROR_SUCCESS;
  const bool opened = DigestOfPath(source, digest, &openError);
  // Only these two errors prove that the file is absent. A source that is there but cannot be
  // opened, for instance because it is in use, still goes on to the copy, and a failure is then
  // reported.
  const bool missing = !opened && (openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND);
  const bool sourceExists = !missing && ExistsWritable(source);

  // Index 3, for example, has its record at bytes 60 to 79.
  const DWORD offset = DWORD(index) * kConfigDigestSize;
  if (ExistsWritable(target)) {
    // Without Config.tim nothing tells whether the source changed, so an existing target is kept.
    // A missing target is copied in any case.
    if (timeFile == INVALID_HANDLE_VALUE) return;
    BYTE recorded[kConfigDigestSize];
    // A source that stays missing has a zero digest, which equals the zero record written when it
    // was first found missing, so nothing more is done for it.
    if (ReadAt(timeFile, offset, recorded, kConfigDigestSize) &&
        std::memcmp(recorded, digest, kConfigDigestSize) == 0)
      return;
  }

  // The old profiles must be counted before CopyFileW overwrites them.
  const int profilesBefore = index == kProfilesIndex && sourceExists ? ProfilesHeldBefore(source, target) : -1;
  const bool copied = sourceExists && CopyFileW(Wide(source).c_str(), Wide(target).c_str(), FALSE) != FALSE;
  // A source that exists but did not copy keeps its old record, so the next
  // start tries again. A missing source records no content: the target
  // stays as it is until the source returns.
  if (!copied && sourceExists) {
    // Read before logging or any other call can replace the error code.
    const DWORD error = GetLastError();
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Copying %s to %s failed (error %u)", source, target, error);
    TellCopyFailed(source, target, error);
    return;
  }
  // For a missing source this writes 20 zero bytes. When the file returns, even unchanged, its
  // digest differs from them and it is copied again. A record that could not be written costs
  // another copy at the next start.
  if (timeFile != INVALID_HANDLE_VALUE && !WriteAt(timeFile, offset, digest, kConfigDigestSize) &&
      Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SHELL, "Config.tim: record %d not written", index);
  if (copied && profilesBefore >= 0) TellProfilesReplaced(source, target, profilesBefore);
  if (copied) AfterCopy(index, target);
}

}  // namespace

int Digest_file(HANDLE file, BYTE digest[kConfigDigestSize]) {
  std::memset(digest, 0, kConfigDigestSize);
  Sha1Context context;
  Sha1_init(&context);
  DWORD total = 0;
  BYTE piece[kDigestPiece];
  // A read error ends the loop just as the end of the file does; the bytes read before it still
  // make a digest.
  for (DWORD got = 0; ReadFile(file, piece, kDigestPiece, &got, nullptr) && got > 0;) {
    Sha1_update(&context, piece, got);
    total += got;
  }
  // Returning here keeps the zero bytes instead of the SHA-1 of empty input, so an empty file has
  // the same record as a missing one.
  if (total == 0) return 0;
  Sha1_final(digest, &context);
  return 1;
}

void Fix_resource_machine_type(const WCHAR* path) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  // Every architecture other than Intel is marked as ARM.
  const WORD machine =
      system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? kMachineX86 : kMachineArm;
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const DWORD size = GetFileSize(file, nullptr);
  BYTE bytes[4];
  // Puts the value together byte by byte, low byte first, so the result does not depend on the
  // processor's byte order.
  auto le32 = [&bytes] {
    return DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) |
           (DWORD(bytes[3]) << 24);
  };
  // The four bytes at 60 to 63 hold the offset of the PE header, so the file needs at least 64
  // bytes.
  if (size != INVALID_FILE_SIZE && size > 63 && ReadAt(file, 60, bytes, 4)) {
    const DWORD header = le32();
    // Testing header <= size first keeps the unsigned subtraction from wrapping. Six bytes cover
    // the signature and the machine field: with a size of 200 and a header at 128, 72 bytes remain
    // and the field is at 132 and 133.
    if (header <= size && size - header >= 6 && ReadAt(file, header, bytes, 4) &&
        le32() == kPeSignature) {
      const BYTE value[2] = {BYTE(machine), BYTE(machine >> 8)};
      WriteAt(file, header + 4, value, 2);
    }
  }
  CloseHandle(file);
}

void Sync_config_files() {
  RestoreFromFlash();
  char timePath[kFolderPathSize];
  HANDLE timeFile = INVALID_HANDLE_VALUE;
  // OPEN_ALWAYS creates an empty Config.tim when there is none; no record can be read from it, so
  // every source that exists is copied. If it cannot be opened, only missing targets are filled.
  if (Config_folder_path("Config.tim", timePath, sizeof timePath))
    timeFile = CreateFileW(Wide(timePath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  for (int index = 0; index < kSyncedFileCount; ++index) SyncFile(index, timeFile);
  if (timeFile != INVALID_HANDLE_VALUE) CloseHandle(timeFile);
}

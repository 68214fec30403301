/*
 * Puts system errors and typed names into words a person can read, guards a save over a file that
 * was not read whole, and clears leftovers from a folder. May_replace_unread_file asks first, then
 * copies the files it named to .bak, and words a failed copy with File_error_text. The notice
 * shown on opening and the question asked on saving promise the same .bak name, so their texts
 * have to stay in step. Recovery_path alone decides where a recovery copy lies, and
 * Tell_recovery_copy looks there.
 */
#include "desktop/common/files.h"

#include <cstdio>

#include "platform/display/display.h"

std::u16string File_error_text(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return u"Access is denied (the file or its folder is read-only or in use).";
    case ERROR_DISK_FULL:
      return u"There is not enough space on the disk.";
    case ERROR_PATH_NOT_FOUND:
      return u"The folder does not exist.";
    case ERROR_SHARING_VIOLATION:
      return u"The file is in use by another program.";
    case ERROR_ALREADY_EXISTS:
      return u"A file of that name is in the way.";
    default: {
      // 48 characters are ample: the longest code prints as 0xffffffff. The text is plain ASCII,
      // so widening it char by char is exact.
      char text[48];
      std::snprintf(text, sizeof text, "System error %#lx.", static_cast<unsigned long>(error));
      return std::u16string(text, text + std::char_traits<char>::length(text));
    }
  }
}

std::u16string Full_path(const std::u16string& name) {
  const bool full = (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) || name.find(u':') != std::u16string::npos;
  if (full || name.empty()) return name;
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  // The call gives 0 on failure and the size it needs when the buffer is too small; either way the
  // name goes back as typed.
  if (!length || length >= MAX_PATH) return name;
  std::u16string path(folder, length);
  if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + name;
}

bool May_replace_unread_file(const std::u16string& path, HWND owner, const std::vector<std::u16string>& alsoReplaced) {
  // With no file at the path there is nothing to lose there, so the save goes on without a
  // question.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  // Collects just the files the question names, so the copies made after Yes are the ones
  // promised.
  std::vector<std::u16string> kept = {path};
  std::u16string question = u"Replace " + path + u", which was not read whole, with what is shown now? The old file is kept as " +
                            path + u".bak.";
  for (const std::u16string& file : alsoReplaced) {
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    kept.push_back(file);
    question += u" The save also replaces " + file + u"; the old one is kept as " + file + u".bak.";
  }
  if (MessageBoxW(owner, question.c_str(), u"Replace a file not read whole", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  for (const std::u16string& file : kept) {
    const std::u16string backup = file + u".bak";
    // FALSE lets the copy overwrite an older .bak. The first copy that fails stops the save;
    // copies already made stay.
    if (CopyFileW(file.c_str(), backup.c_str(), FALSE)) continue;
    const std::u16string told = u"The old file could not be kept as " + backup + u": " + File_error_text(GetLastError()) +
                                u" " + path + u" was not replaced.";
    MessageBoxW(owner, told.c_str(), u"Not saved", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

std::u16string Unread_file_kept(const std::u16string& path) {
  return u"The file stays as it is: saving over it asks first and keeps it as " + path + u".bak.";
}

std::u16string Unread_file_notice(const std::u16string& path, const std::u16string& why) {
  return path + u" was not read whole. " + why + u"\n\n" + Unread_file_kept(path);
}

int Remove_files_ending(const std::u16string& folder, std::initializer_list<const char16_t*> endings) {
  // A search's own folder must be named: an empty one is not the current.
  std::u16string prefix = folder.empty() ? Full_path(u"x") : folder;
  // Drops the x again and keeps the folder with its separator: C:\data\x becomes C:\data\.
  if (folder.empty()) prefix.pop_back();
  if (!prefix.empty() && prefix.back() != u'\\' && prefix.back() != u'/') prefix += u'\\';
  // Folds only A to Z; other letters have to match exactly.
  const auto lower = [](std::u16string text) {
    for (char16_t& c : text)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
  };
  int removed = 0;
  for (const char16_t* ending : endings) {
    const std::u16string end = lower(ending);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((prefix + u"*" + ending).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::u16string name = found.cFileName;
      // A name that is nothing but the ending is left alone: for .tmp, a.tmp may go but .tmp
      // stays. The ending is then compared again, because a Windows wildcard can also match a
      // file's short 8.3 name.
      if (name.size() <= end.size() || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      if (lower(name.substr(name.size() - end.size())) == end && DeleteFileW((prefix + name).c_str())) ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return removed;
}

std::u16string Recovery_path(const std::u16string& path) { return path + u".recovered"; }

void Note_recovery_copy(const std::u16string& path, bool kept) {
  std::fprintf(stderr, kept ? "The changes not saved were kept in %s\n" : "The changes not saved could not be kept in %s\n",
               qx::NarrowUtf8(path).c_str());
}

void Tell_recovery_copy(const std::u16string& path, HWND owner) {
  const std::u16string recovered = Recovery_path(path);
  if (GetFileAttributesW(recovered.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  MessageBoxW(owner, qx::display::RecoveryCopyNotice(recovered).c_str(), u"Recovery copy", MB_OK | MB_ICONINFORMATION);
}

// What the desktop tools share about files: a system error as a person
// reads it, and the full path of a name as typed.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/windows.h"

std::u16string File_error_text(DWORD error);

// A relative name joined to the current folder; a full one as it stands.
std::u16string Full_path(const std::u16string& name);

// Before a save over `path`, which was not read whole: asks the person
// whether to replace it and keeps the old file as "<path>.bak", and so
// each file of `alsoReplaced` that exists (what the same save makes from
// the document: a compiled keyboard, the client's file). True when the
// save may go on; false on No or when a copy cannot be made (said).
bool May_replace_unread_file(const std::u16string& path, HWND owner,
                             const std::vector<std::u16string>& alsoReplaced = {});
// What opening `path`, not read whole for the reason `why`, tells the
// person: the file stays, and a save over it goes through
// May_replace_unread_file. Unread_file_kept is its last sentence.
std::u16string Unread_file_notice(const std::u16string& path, const std::u16string& why);
std::u16string Unread_file_kept(const std::u16string& path);

// Deletes the files of `folder` (empty: the current folder) whose names end
// in one of `endings` (compared without case): what a save cut short left
// beside the file it was to replace. The number deleted.
int Remove_files_ending(const std::u16string& folder, std::initializer_list<const char16_t*> endings);

// Where a tool ended with nobody to answer it (a hang-up, SIGTERM) keeps
// the changes not saved to `path`: "<path>.recovered".
std::u16string Recovery_path(const std::u16string& path);
// Said on stderr when the copy is made (the next start tells the person).
void Note_recovery_copy(const std::u16string& path, bool kept);
// At a start: a box telling of the recovery copy beside `path`, when there
// is one.
void Tell_recovery_copy(const std::u16string& path, HWND owner);

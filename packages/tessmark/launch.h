// Starting the programs a package names, through the shell.
#pragma once

#include "platform/windows.h"

namespace tessmark {

// Starts `program` through the shell's execute function with the verb
// "Open", `parameters` (or none), show state normal and `folder` (or none)
// as working folder. The process is not waited for: its handle is given
// back in `process` when asked for (the caller closes it), else closed.
// False when the shell refused it.
bool Start_package_program(const char16_t* program, const char16_t* parameters,
                           const char16_t* folder, HANDLE* process = nullptr);

}  // namespace tessmark

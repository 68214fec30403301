// Starting the program a package names.
#pragma once

namespace tessmark {

// Starts `program` through the shell with the verb "Open", `parameters`
// (or none), show state normal and `folder` as working folder; true when
// the shell accepted it. The process is not waited for.
bool Start_package_program(const char16_t* program, const char16_t* parameters,
                           const char16_t* folder);

}  // namespace tessmark

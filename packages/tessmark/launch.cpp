// Programs a package starts: through the shell's execute function, never
// waited for.
#include "packages/tessmark/launch.h"

#include "platform/kernel/shell_execute.h"

namespace tessmark {

// Fills a SHELLEXECUTEINFOW and hands it to the shell. The handle output is nulled before anything
// can fail, so a false return leaves no stale handle with the caller.
bool Start_package_program(const char16_t* program, const char16_t* parameters,
                           const char16_t* folder, HANDLE* process) {
  if (process) *process = nullptr;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"Open";
  info.lpFile = program;
  info.lpParameters = parameters && *parameters ? parameters : nullptr;
  info.lpDirectory = folder && *folder ? folder : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return false;
  // A successful start may still yield no process handle.
  if (process)
    *process = info.hProcess;
  else if (info.hProcess)
    CloseHandle(info.hProcess);
  return true;
}

}  // namespace tessmark

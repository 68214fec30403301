// The package log \Temp\Tessmark.txt and its ".err" copy after a failure.
#include <cstdio>

#include "packages/tessmark/tessmark.h"
#include "platform/core/codepage.h"
#include "platform/fs/fs.h"

namespace tessmark {

const char kLogPath[] = "\\Temp\\Tessmark.txt";

void OpenPackageLog() {
  ClosePackageLog();
  // Bytes mode: the lines carry their own CR LF.
  State().log = qx::fs::OpenFile(kLogPath, "w");
  State().logBytes = 0;
}

void WritePackageLog(const std::string& text) {
  RunState& state = State();
  if (!state.log || state.logBytes > kPackageLogLimit) return;
  state.logBytes += text.size();
  if (state.logBytes <= kPackageLogLimit) {
    fwrite(text.data(), 1, text.size(), state.log);
    return;
  }
  char cut[96];
  snprintf(cut, sizeof cut, "\r\n*** The log stops here: it reached its limit of %zu bytes ***\r\n", kPackageLogLimit);
  fputs(cut, state.log);
}

void ClosePackageLog() {
  if (State().log) fclose(State().log);
  State().log = nullptr;
}

void KeepFailedPackageLog(const char* logPath, const char* packagePath) {
  const std::string package(packagePath);
  const size_t separator = LastSeparator(package);
  std::string folder, target;
  if (separator != std::string::npos) {
    folder = package.substr(0, separator) + "\\err";
    target = folder + "\\" + package.substr(separator + 1) + ".err";
  } else {
    // A bare name has no folder of its own: the err folder is at the top.
    folder = "\\err";
    target = folder + "\\" + package;
  }
  const std::u16string wideFolder = qx::Widen(folder.c_str());
  if (GetFileAttributesW(wideFolder.c_str()) == INVALID_FILE_ATTRIBUTES)
    CreateDirectoryW(wideFolder.c_str(), nullptr);
  // The newest failure replaces the log of an earlier one.
  MoveFileExW(qx::Widen(logPath).c_str(), qx::Widen(target.c_str()).c_str(),
              MOVEFILE_REPLACE_EXISTING);
}

}  // namespace tessmark

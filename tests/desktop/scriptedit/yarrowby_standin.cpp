// Stands for yarrowby.exe in Quillet's tests until the host profile editor
// is built: it records its command line and current folder beside the
// profiles.dat it was given, writes that file with two hosts ("Alpha" and
// "Beta") and ends.
#include <cstdio>
#include <string>

#include "platform/windows.h"
#include "shared/hostprofile/host_profile.h"
#include "shared/hostprofile/host_profile_files.h"

namespace {

// CREATE_ALWAYS empties a file left by an earlier run, so the text describes the latest run alone.
// A file that cannot be opened is passed over silently and the run goes on.
void Write_text(const std::u16string& path, const std::u16string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string bytes = qx::NarrowUtf8(text);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

HostProfileNode* Host(const char* alias, const char* address) {
  HostProfileNode* node = New_host_profile_node();
  if (!node) return nullptr;
  HostProfile& profile = *Host_profile_record(node);
  // The size bound cuts a longer alias to fit the record and still leaves room for the terminating
  // zero.
  std::snprintf(profile.server_alias_name, sizeof profile.server_alias_name, "%s", alias);
  std::snprintf(profile.server_ip_address, sizeof profile.server_ip_address, "%s", address);
  std::snprintf(profile.telnet_terminal_type, sizeof profile.telnet_terminal_type, "IBM-3179-2");
  return node;
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const std::u16string arguments = commandLine ? commandLine : u"";
  const size_t open = arguments.find(u'"');
  // With no opening quote, close takes npos as well, so the one test below covers either quote
  // missing.
  const size_t close = open == std::u16string::npos ? open : arguments.find(u'"', open + 1);
  if (close == std::u16string::npos) return 2;
  // For the argument "d/p.dat" in quotes, open is 0 and close is 8, so seven characters are taken.
  // The slash at index 1 then gives the folder d/, its separator kept so that a file name can be
  // appended directly.
  const std::u16string profiles = arguments.substr(open + 1, close - open - 1);
  const size_t slash = profiles.find_last_of(u"\\/");
  const std::u16string folder = slash == std::u16string::npos ? u"" : profiles.substr(0, slash + 1);
  WCHAR current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  // This goes out before the profiles are written, so a failed profile write still leaves a record
  // of the run.
  Write_text(folder + u"yarrowby_run.txt", std::u16string(GetCommandLineW()) + u"\n" + current + u"\n");
  HostProfileNode* first = Host("Alpha", "10.0.0.1");
  if (first) first->next = Host("Beta", "10.0.0.2");
  const int written = Write_host_profiles(qx::Narrow(profiles.c_str(), CP_ACP).c_str(), first);
  Free_profile_list(&first);
  // Exit code 1 means the profiles could not be written; 2, above, means no quoted path was given.
  return written == 0 ? 0 : 1;
}

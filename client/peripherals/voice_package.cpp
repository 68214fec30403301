// The voice SDK package sdkfiles.bin: a data collection whose .xml and
// .vbin entries become the files of the SDK folder, each project file with
// its first tag naming the project and its compiled form.
#include <cstring>
#include <string>

#include "client/peripherals/voice_engine.h"
#include "shared/log/logging.h"
#include "shared/collection/data_collection.h"

namespace {

bool Ends_with_no_case(const std::string& text, const char* end) {
  const size_t n = strlen(end);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (tolower(static_cast<unsigned char>(text[text.size() - n + i])) != end[i]) return false;
  return true;
}

std::string Narrow(const std::u16string& wide) {
  std::string text(wide.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(),
                                    static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::u16string Widen(const std::string& text) {
  std::u16string wide(text.size() + 1, u'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

bool Read_whole(const std::u16string& path, std::string* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0) bytes->append(block, read);
  CloseHandle(file);
  return true;
}

// Written anew unless the file already holds exactly these bytes. The
// bytes go to a new file that takes the old one's place only when all of
// them were written: a failed write is logged and leaves the file as it
// was, never a part of it.
bool Keep_file(const std::u16string& path, const std::string& bytes) {
  std::string old;
  if (Read_whole(path, &old) && old == bytes) return true;
  const std::u16string fresh = path + u".new";
  HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (!error) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
      error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    CloseHandle(file);
    if (!error && !MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) error = GetLastError();
    if (error) DeleteFileW(fresh.c_str());
  }
  if (error && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_EXTENSION, "Rovedoz:ExtractFiles() - cannot write \"%ls\" (error %lu)", path.c_str(),
             error);
  return !error;
}

}  // namespace

bool Is_plain_package_name(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

std::string Rewrite_project_xml(const std::string& data, const std::string& project, const std::string& mobilePath) {
  const size_t close = data.find('>');
  if (close == std::string::npos) return {};
  return "<Project Name=\"" + project + "\" MobilePath=\"" + mobilePath + "\"" + data.substr(close);
}

int Extract_voice_package(const WCHAR* package, std::u16string* sdkFolder) {
  std::string bytes;
  if (!package || !Read_whole(package, &bytes)) return 0;
  if (Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, LOGMOD_EXTENSION, "Rovedoz:ExtractFiles() - Extracting SDK files from \"%ls\"", package);
  // The folder is made only for a package whose header is valid.
  bool valid = Read_data_collection(bytes, [](const CollectionEntry&) {});
  if (!valid) return 0;
  const std::u16string temp = u"\\Temp\\";
  CreateDirectoryW(temp.c_str(), nullptr);
  const std::u16string folder = temp + u"Parloma_SDK\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  bool whole = true;
  Read_data_collection(bytes, [&](const CollectionEntry& entry) {
    const std::string name(entry.name);
    const bool xml = Ends_with_no_case(name, ".xml");
    if (!xml && !Ends_with_no_case(name, ".vbin")) return;
    // A name is a file of the SDK folder, never a path that leaves it.
    if (!Is_plain_package_name(name)) {
      if (Log_enabled(LOG_WARNING))
        Log_line(LOG_WARNING, LOGMOD_EXTENSION, "Rovedoz:ExtractFiles() - entry \"%s\" refused: not a plain file name",
                 name.c_str());
      return;
    }
    std::string data(entry.data);
    if (xml) {
      const std::string project = name.substr(0, name.size() - 4);
      data = Rewrite_project_xml(data, project, Narrow(folder) + project + ".vbin");
      if (data.empty()) return;
    }
    whole = Keep_file(folder + Widen(name), data) && whole;
  });
  // An SDK folder with a file missing or old is not handed on.
  if (!whole) return 0;
  *sdkFolder = folder;
  return 1;
}

int CVoiceEngineClient::ExtractFiles(const WCHAR* package) {
  std::u16string folder;
  if (!Extract_voice_package(package, &folder)) return 0;
  SetSdkFolder(folder);
  return 1;
}

// yarrowby_certtest.so: a certificate manager for the host profile
// editor's tests. It counts the certificates of a PEM list and, as its
// picker, appends the certificates of certtest_add.pem (when the test put
// one in the current folder) to the list, writing each call into
// certtest_calls.txt there.
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The editor names files by their device paths; the tests keep theirs in
// the current folder, which is the process's own.
std::string Local(const char* path) {
  std::string name = path ? path : "";
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GetNumCertificatesInFileA(const char* path) {
  const std::string text = Read_file(Local(path));
  int count = 0;
  for (size_t at = text.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = text.find("-----BEGIN CERTIFICATE-----", at + 1))
    ++count;
  return count;
}

__attribute__((visibility("default"))) int DisplayCertificateSelectionA(const char* path, void*, int, int) {
  std::ofstream(std::string("certtest_calls.txt"), std::ios::app) << Local(path) << "\n";
  const std::string added = Read_file("certtest_add.pem");
  if (added.empty()) return 0;
  std::ofstream(Local(path), std::ios::app | std::ios::binary) << added;
  return 1;
}

__attribute__((visibility("default"))) int GetLicensingInfo(int, const char** text) {
  *text = "The tests' certificate manager, free to use.";
  return 1;
}

}  // extern "C"

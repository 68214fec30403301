// A profiles.dat's "[profile]" sections, each with its "[Ferrogate]" ones:
// a save compared host by host with the file it read.
#pragma once

#include <string>
#include <vector>

namespace yarrowby::test {

inline std::vector<std::string> Profile_sections(const std::string& file) {
  std::vector<std::string> sections;
  for (size_t at = file.find("[profile]"); at != std::string::npos;) {
    const size_t next = file.find("[profile]", at + 1);
    sections.push_back(file.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return sections;
}

}  // namespace yarrowby::test

/*
 * Decides whether a comma-separated host list applies to one server. Host_list_names_server cuts
 * the list up, Split turns each pattern into a name pattern and a port, and Glob compares the name
 * with the host. The whole list is read before the answer is given, since an exclusion outweighs a
 * match wherever it stands.
 */
#include "extensions/sshext/ssh_host_patterns.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

constexpr int kDefaultPort = 22;

bool Same(char a, char b) {
  return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
}

// `*` any characters, `?` any one, letters without regard to case.
bool Glob(const std::string& pattern, const std::string& text) {
  // On a mismatch the scan returns to the last star and lets it take one more character. With
  // "a*c" against "abcc" the star takes nothing, then "b", then "bc", and the pattern ends
  // together with the text. Earlier stars need no second try.
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && Same(pattern[p], text[t])))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool Port_text(const std::string& text, int* port) {
  // Five digits at most keep atoi within int's range.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  *port = atoi(text.c_str());
  return true;
}

// The name pattern and port of one pattern; false when not understood.
bool Split(const std::string& pattern, std::string* name, int* port, bool* portGiven) {
  *port = kDefaultPort;
  *portGiven = false;
  if (pattern.empty() || pattern[0] == '|') return false;
  if (pattern[0] == '[') {
    const size_t close = pattern.find(']');
    // A closing bracket at index 1 means "[]", an empty name.
    if (close == std::string::npos || close == 1) return false;
    *name = pattern.substr(1, close - 1);
    // "[name]" alone keeps port 22 and portGiven false, like a bare name.
    if (close + 1 == pattern.size()) return true;
    *portGiven = true;
    return pattern[close + 1] == ':' && Port_text(pattern.substr(close + 2), port);
  }
  const size_t colon = pattern.find(':');
  // More than one colon: an IPv6 address, on the default port.
  if (colon == std::string::npos || pattern.find(':', colon + 1) != std::string::npos) {
    *name = pattern;
    return true;
  }
  *name = pattern.substr(0, colon);
  *portGiven = true;
  return !name->empty() && Port_text(pattern.substr(colon + 1), port);
}

}  // namespace

bool Host_list_names_server(const std::string& list, const std::string& host, int port,
                            std::vector<std::string>* notUnderstood) {
  const std::string bracketed = "[" + host + "]:" + std::to_string(port);
  bool named = false;
  bool excluded = false;
  std::istringstream patterns(list);
  for (std::string pattern; std::getline(patterns, pattern, ',');) {
    const bool negated = !pattern.empty() && pattern[0] == '!';
    const std::string body = negated ? pattern.substr(1) : pattern;
    std::string name;
    int namedPort = kDefaultPort;
    bool portGiven = false;
    if (!Split(body, &name, &namedPort, &portGiven)) {
      if (notUnderstood) notUnderstood->push_back(pattern);
      continue;
    }
    bool match = namedPort == port && Glob(name, host);
    // A pattern without a port was given 22, so "*" fails the first test for gate on port 2222 and
    // matches "[gate]:2222" here. A plain "gate" gets no second try.
    if (!match && !portGiven && port != kDefaultPort && name.find_first_of("*?") != std::string::npos)
      match = Glob(name, bracketed);
    if (match) (negated ? excluded : named) = true;
  }
  return named && !excluded;
}

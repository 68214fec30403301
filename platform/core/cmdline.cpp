#include "platform/core/cmdline.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/fs/fs.h"

namespace {

std::mutex g_lineLock;
std::u16string* g_line = nullptr;  // never freed: GetCommandLine's text lives as long as the process
bool g_fromParent = false;

// Before main and before any thread: the line a parent's platform wrote
// for us, kept from the programs we start.
__attribute__((constructor)) void TakeParentLine() {
  if (const char* given = std::getenv("QX_COMMAND_LINE")) {
    g_line = new std::u16string(qx::WidenUtf8(given));
    g_fromParent = true;
    unsetenv("QX_COMMAND_LINE");
  }
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The program's word: quoted up to the next quote, else up to a blank.
// Returns where the arguments start.
size_t ProgramWord(const std::u16string& line, std::u16string* word) {
  size_t at = 0;
  if (!line.empty() && line[0] == u'"') {
    size_t close = line.find(u'"', 1);
    size_t end = close == std::u16string::npos ? line.size() : close;
    if (word) *word = line.substr(1, end - 1);
    at = close == std::u16string::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (word) *word = line.substr(0, at);
  }
  return at;
}

std::vector<std::u16string> Split(const std::u16string& line) {
  std::vector<std::u16string> words(1);
  size_t at = ProgramWord(line, &words[0]);
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    std::u16string word;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      if (line[at] == u'\\') {
        size_t run = 0;
        while (at < line.size() && line[at] == u'\\') ++run, ++at;
        if (at < line.size() && line[at] == u'"') {
          word.append(run / 2, u'\\');
          if (run % 2) {
            word += u'"';
            ++at;
          }
        } else {
          word.append(run, u'\\');
        }
      } else if (line[at] == u'"') {
        if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
          word += u'"';
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        word += line[at++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return static_cast<HLOCAL>(memory);
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

LPWSTR* CommandLineToArgvW(LPCWSTR line, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> words;
  if (!line || !*line) {
    WCHAR self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    words.emplace_back(self, length);
  } else {
    words = Split(line);
  }
  // One block: the pointers, a null, then the texts with their terminators.
  size_t bytes = (words.size() + 1) * sizeof(LPWSTR);
  for (const std::u16string& word : words) bytes += (word.size() + 1) * sizeof(WCHAR);
  auto* block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
  if (!block) return nullptr;
  auto* text = reinterpret_cast<WCHAR*>(block + words.size() + 1);
  for (size_t i = 0; i < words.size(); ++i) {
    block[i] = text;
    std::memcpy(text, words[i].c_str(), (words[i].size() + 1) * sizeof(WCHAR));
    text += words[i].size() + 1;
  }
  block[words.size()] = nullptr;
  *count = static_cast<int>(words.size());
  return block;
}

LPWSTR GetCommandLineW() {
  std::lock_guard<std::mutex> hold(g_lineLock);
  if (!g_line) {
    WCHAR self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::u16string name(self, length);
    g_line = new std::u16string(name.find(u' ') == std::u16string::npos ? name : u"\"" + name + u"\"");
  }
  return g_line->data();
}

namespace qx::platform {

std::vector<std::u16string> SplitCommandLine(const std::u16string& line) {
  return line.empty() ? std::vector<std::u16string>{} : Split(line);
}

bool CommandLineFromParent() {
  std::lock_guard<std::mutex> hold(g_lineLock);
  return g_fromParent;
}

void SetCommandLine(const std::u16string& line) {
  std::lock_guard<std::mutex> hold(g_lineLock);
  // The old text stays: a caller may still hold GetCommandLine's pointer.
  // It is kept on a list, never freed, so it is still held, not lost.
  static auto* earlier = new std::vector<std::u16string*>();
  if (g_line) earlier->push_back(g_line);
  g_line = new std::u16string(line);
}

std::u16string ArgumentsOf(const std::u16string& line) {
  size_t at = ProgramWord(line, nullptr);
  while (at < line.size() && IsBlank(line[at])) ++at;
  return line.substr(at);
}

}  // namespace qx::platform

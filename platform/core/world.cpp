/*
 * Holds the flag that tells a desktop tool from a device program, and resets the reported version
 * and processor whenever the flag is set. In the desktop world it also rewrites backslash paths in
 * messages, asking the host's file system whether the first folder exists. Apart from that it
 * joins program arguments into one command line.
 */
#include "platform/core/world.h"

#include <sys/stat.h>

#include <atomic>

#include "platform/core/codepage.h"
#include "platform/core/sysinfo.h"

namespace qx::platform {
namespace {
std::atomic<bool> g_desktop{false};
}  // namespace

void UseDesktopWorld() {
  // The flag goes first, because ResetReported reads it to choose the processor.
  g_desktop = true;
  qx::sysinfo::ResetReported();
}

bool InDesktopWorld() { return g_desktop; }

void UseDeviceWorld() {
  g_desktop = false;
  qx::sysinfo::ResetReported();
}

namespace {

bool EndsLine(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\t'; }

// Where a path may begin: at the start or after a blank, a quote or a
// bracket; not after a drive's colon or inside a word.
bool StartsWord(const std::u16string& text, size_t at) {
  if (at == 0) return true;
  const char16_t before = text[at - 1];
  return before == u' ' || EndsLine(before) || before == u'"' || before == u'\'' || before == u'(' ||
         before == u'[';
}

bool IsRootFolder(const std::u16string& name) {
  struct stat st;
  return !name.empty() && stat(("/" + NarrowUtf8(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::u16string PathsAsTyped(std::u16string text) {
  if (!InDesktopWorld()) return text;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != u'\\' || !StartsWord(text, at)) continue;
    size_t folderEnd = at + 1;
    while (folderEnd < text.size() && text[folderEnd] != u'\\' && text[folderEnd] != u'/' &&
           !EndsLine(text[folderEnd]) && text[folderEnd] != u' ')
      ++folderEnd;
    // A first part that is no folder in the host's root leaves the backslash as it is, and the
    // search goes on with the next character.
    if (!IsRootFolder(text.substr(at + 1, folderEnd - at - 1))) continue;
    // The quote just before the path, or 0 for none. Without a quote the path runs on over blanks
    // to the end of its line, so "\tmp\a b\c" becomes "/tmp/a b/c" when /tmp exists.
    const char16_t quote = at > 0 && (text[at - 1] == u'"' || text[at - 1] == u'\'') ? text[at - 1] : 0;
    for (; at < text.size() && !EndsLine(text[at]) && text[at] != quote; ++at)
      if (text[at] == u'\\') text[at] = u'/';
  }
  return text;
}

std::u16string CommandLineOf(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg = qx::WidenUtf8(argv[i]);
    if (!line.empty()) line += u' ';
    if (arg.find(u' ') != std::u16string::npos)
      line += u'"' + arg + u'"';
    else
      line += arg;
  }
  return line;
}

}  // namespace qx::platform

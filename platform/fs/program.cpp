// The program's device name, module file names and fopen for device paths.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/fs/fs_internal.h"
#include "platform/loader/loader.h"

namespace qx::fs {
namespace {

// A stream under the full-disk test control: writes pass through the
// shared allowance, the rest goes straight to the real stream.
FILE* LimitedStream(FILE* inner) {
  // The outer stream owns `inner`: closing it closes `inner`, and if it cannot be made `inner` is
  // closed here too, so the caller must not use `inner` again after this call.
  cookie_io_functions_t io = {};
  io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
    return static_cast<ssize_t>(fread(buffer, 1, size, static_cast<FILE*>(cookie)));
  };
  io.write = [](void* cookie, const char* buffer, size_t size) -> ssize_t {
    // The allowance may be smaller than the request. If 30 of 100 bytes are granted, 30 reach the
    // real stream and the short count goes back with ENOSPC.
    size_t allowed = detail::TakeWriteAllowance(size);
    size_t put = allowed ? fwrite(buffer, 1, allowed, static_cast<FILE*>(cookie)) : 0;
    if (put < size) errno = ENOSPC;
    return static_cast<ssize_t>(put);  // 0 is the stream's error
  };
  // A cookie stream expects the new absolute position back through `offset`, hence the ftello
  // after the move.
  io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
    FILE* file = static_cast<FILE*>(cookie);
    if (fseeko(file, *offset, whence) != 0) return -1;
    *offset = ftello(file);
    return 0;
  };
  io.close = [](void* cookie) { return fclose(static_cast<FILE*>(cookie)); };
  // Opened for both directions whatever the caller asked for; the mode `inner` was opened with
  // still refuses the direction it lacks.
  FILE* outer = fopencookie(inner, "r+", io);
  if (!outer) fclose(inner);
  return outer;
}

// A text stream over a binary one: CR LF reads as LF, 0x1A ends the
// reading, LF is written as CR LF.
struct TextCookie {
  FILE* inner;
  // Stays set across reads, so nothing after the 0x1A is delivered until a seek clears it.
  bool ended = false;  // a 0x1A byte was read
};

// Returns the count of translated bytes: the four bytes of "a", CR, LF, "b" arrive as three.
ssize_t ReadText(void* cookie, char* buffer, size_t size) {
  auto* text = static_cast<TextCookie*>(cookie);
  size_t put = 0;
  while (put < size && !text->ended) {
    int c = fgetc(text->inner);
    if (c == EOF) break;
    if (c == 0x1A) {
      text->ended = true;
      break;
    }
    if (c == '\r') {
      // A CR can only be judged by the byte after it. Any byte but LF is pushed back for the next
      // round, and a lone CR, also one at the end of the file, is passed on as it is.
      int next = fgetc(text->inner);
      if (next == '\n') c = '\n';
      else if (next != EOF) ungetc(next, text->inner);
    }
    buffer[put++] = static_cast<char>(c);
  }
  // Bytes gathered before an error are delivered first; -1 is returned only when there are none.
  return ferror(text->inner) && put == 0 ? -1 : static_cast<ssize_t>(put);
}

// Counts the caller's bytes, not those written: "a\nb" returns 3 though 4 bytes reach `inner`. On
// failure the count stops before the character that failed, even if its CR already went out.
ssize_t WriteText(void* cookie, const char* buffer, size_t size) {
  auto* text = static_cast<TextCookie*>(cookie);
  for (size_t i = 0; i < size; ++i) {
    if (buffer[i] == '\n' && fputc('\r', text->inner) == EOF) return i ? static_cast<ssize_t>(i) : 0;
    if (fputc(buffer[i], text->inner) == EOF) return i ? static_cast<ssize_t>(i) : 0;
  }
  return static_cast<ssize_t>(size);
}

FILE* TextStream(FILE* inner, const char* mode) {
  cookie_io_functions_t io = {};
  io.read = ReadText;
  io.write = WriteText;
  io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
    auto* text = static_cast<TextCookie*>(cookie);
    if (fseeko(text->inner, *offset, whence) != 0) return -1;
    // The new position may lie before the 0x1A, so reading must be possible again.
    text->ended = false;
    *offset = ftello(text->inner);
    return 0;
  };
  // Frees the cookie along with the inner stream. The failure path below calls this same function,
  // so neither is left over when fopencookie returns null.
  io.close = [](void* cookie) {
    auto* text = static_cast<TextCookie*>(cookie);
    int result = fclose(text->inner);
    delete text;
    return result;
  };
  auto* cookie = new TextCookie{inner};
  FILE* outer = fopencookie(cookie, mode, io);
  if (!outer) io.close(cookie);
  return outer;
}

// fopen, but a file it creates is private (fopen's would follow the umask),
// and what it opened is what is checked: a folder is refused (EISDIR), and
// so is a read-only file for writing (EACCES), before anything is cut.
FILE* OpenHostStream(const std::string& host, const std::string& mode) {
  const bool both = mode.find('+') != std::string::npos;
  const bool writes = both || (!mode.empty() && mode[0] != 'r');
  int flags = O_CLOEXEC | (both ? O_RDWR : O_WRONLY);
  bool truncate = false;
  switch (mode.empty() ? '\0' : mode[0]) {
    // Replaces the flags set above, which assume writing: a plain "r" must open read-only.
    case 'r': flags = O_CLOEXEC | (both ? O_RDWR : O_RDONLY); break;
    // O_TRUNC is not passed, because open would then empty the file before the checks below could
    // refuse it; ftruncate does it after them.
    case 'w': flags |= O_CREAT; truncate = true; break;
    case 'a': flags |= O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  if (mode.find('x') != std::string::npos) flags |= O_EXCL;
  const int fd = detail::OpenBeneath(host, flags, kPrivateFileMode);
  if (fd < 0) return nullptr;
  struct stat st;
  // Holds the first error found, and each later step runs only while it is 0. It is put back into
  // errno after close, which may change errno itself.
  int refusal = fstat(fd, &st) != 0 ? errno : 0;
  if (!refusal && S_ISDIR(st.st_mode)) refusal = EISDIR;
  if (!refusal && writes && detail::IsReadOnly(fd, st)) refusal = EACCES;
  if (!refusal && truncate && ftruncate(fd, 0) != 0) refusal = errno;
  if (refusal) {
    close(fd);
    errno = refusal;
    return nullptr;
  }
  std::string plain;  // fdopen knows no 'x'
  for (char c : mode)
    if (c != 'x') plain += c;
  FILE* file = fdopen(fd, plain.c_str());
  // fdopen takes over the descriptor only when it succeeds.
  if (!file) close(fd);
  return file;
}

}  // namespace

std::string ProgramHostPath() {
  char path[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length. A failure
  // gives an empty string.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::u16string ProgramName() {
  std::string name = ProgramHostPath();
  if (name.empty()) name = "Sablirox";
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  name = name.substr(name.rfind('/') + 1);
  std::u16string wide = WidenUtf8(name);
  // The length test comes first so that the pointer never starts before the string. "tool" becomes
  // "tool.exe", while "Tool.EXE" stays as it is.
  if (wide.size() < 4 || _wcsicmp(wide.c_str() + wide.size() - 4, u".exe") != 0) wide += u".exe";
  return wide;
}

FILE* OpenFile(const WCHAR* devicePath, const char* mode) {
  std::string host;
  if (!devicePath || !mode || !MapPath(devicePath, host)) {
    errno = EINVAL;
    return nullptr;
  }
  // The host's fopen takes the mode without the text flag.
  std::string hostMode;
  for (const char* m = mode; *m; ++m)
    if (*m != 't' && *m != 'b') hostMode += *m;
  // Only an explicit 't' asks for translation; a plain "r" or "w" passes the bytes unchanged.
  const bool text = std::strchr(mode, 't') != nullptr;
  FILE* file = OpenHostStream(host, hostMode);
  // The limit goes beneath the text layer, so the CRs that layer adds use up the allowance too:
  // "a\n" costs three bytes.
  if (file && std::strpbrk(mode, "wa+") && detail::WriteLimitActive()) file = LimitedStream(file);
  return file && text ? TextStream(file, hostMode.c_str()) : file;
}

FILE* OpenFile(const char* devicePath, const char* mode) {
  if (!devicePath) {
    errno = EINVAL;
    return nullptr;
  }
  return OpenFile(Widen(devicePath).c_str(), mode);
}

}  // namespace qx::fs

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string narrow;
  for (const WCHAR* m = mode; *m; ++m) {
    // Refused rather than cut to a byte: 0x0177 would otherwise turn into 0x77, a valid 'w'.
    if (*m > 0x7F) {
      errno = EINVAL;
      return nullptr;
    }
    narrow += static_cast<char>(*m);
  }
  return qx::fs::OpenFile(path, narrow.c_str());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::u16string path;
  if (!qx::loader::ModuleFileName(module, path)) return 0;
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, since the terminator needs a place: a path of 10 characters needs a `size` of
  // 11.
  if (path.size() < size) {
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(path.size());
  }
  size_t keep = qx::WideCutPoint(path.c_str(), path.size(), size - 1);
  std::memcpy(buffer, path.c_str(), keep * sizeof(WCHAR));
  buffer[keep] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  // Returning the full `size`, instead of the characters kept, tells the caller the path was cut.
  return size;
}

// FindMimeFromData: our own sniffing table (README.md, "MIME sniffing").
#include <cstring>
#include <string>

#include "platform/inet/urlmon.h"

namespace {

// Only the start of the data is looked at.
constexpr DWORD kSniffWindow = 512;

struct Signature {
  const char* bytes;
  // Sniff checks this count before it compares, so a short buffer is not read past its end.
  size_t length;
  const char16_t* type;
};

// Formats whose first bytes settle the type, whatever the caller proposed.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1A\n", 8, u"image/png"},
    {"GIF87a", 6, u"image/gif"},
    {"GIF89a", 6, u"image/gif"},
    {"\xFF\xD8\xFF", 3, u"image/jpeg"},
    {"%PDF-", 5, u"application/pdf"},
    {"PK\x03\x04", 4, u"application/zip"},
    {"PK\x05\x06", 4, u"application/zip"},
};

// Tags that open an HTML document, compared without case after white space.
constexpr const char* kHtmlStarts[] = {"<!doctype html", "<html", "<head", "<body", "<title", "<script", "<!--",
                                       "<table", "<div", "<p>", "<p ", "<h1", "<br", "<a ", "<style", "<font",
                                       "<b>", "<iframe", "<frameset", "<meta"};

struct Extension {
  // The dot is part of the suffix, so a name that merely ends in "htm" does not match.
  const char16_t* suffix;
  const char16_t* type;
};
constexpr Extension kExtensions[] = {
    {u".htm", u"text/html"},  {u".html", u"text/html"},       {u".xml", u"text/xml"},
    {u".txt", u"text/plain"}, {u".png", u"image/png"},        {u".gif", u"image/gif"},
    {u".jpg", u"image/jpeg"}, {u".jpeg", u"image/jpeg"},      {u".bmp", u"image/bmp"},
    {u".pdf", u"application/pdf"}, {u".zip", u"application/zip"},
};

enum class Kind { kSignature, kMarkup, kText, kBinary };

struct Sniffed {
  Kind kind;
  const char16_t* type;
};

// The prefix must be in lower case: only the data is folded, so "<HTML" matches "<html", while a
// capital in the prefix would match nothing.
bool StartsWithNoCase(const BYTE* data, size_t size, const char* prefix) {
  size_t length = strlen(prefix);
  if (size < length) return false;
  for (size_t i = 0; i < length; ++i) {
    BYTE c = data[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<BYTE>(c - 'A' + 'a');
    if (c != static_cast<BYTE>(prefix[i])) return false;
  }
  return true;
}

// BM, then a 32-bit file size and two reserved words that are zero.
bool IsBitmap(const BYTE* data, size_t size) {
  // The size test comes first, so the bytes up to index 9 exist when they are read.
  return size >= 14 && data[0] == 'B' && data[1] == 'M' && data[6] == 0 && data[7] == 0 && data[8] == 0 &&
         data[9] == 0;
}

// The tests run from the most certain to the least: signatures, markup, control bytes, and plain
// text is what remains. Signatures are compared at offset 0, before a byte order mark and white
// space are skipped for the markup tests.
Sniffed Sniff(const BYTE* data, size_t size) {
  for (const auto& s : kSignatures)
    if (size >= s.length && memcmp(data, s.bytes, s.length) == 0) return {Kind::kSignature, s.type};
  if (IsBitmap(data, size)) return {Kind::kSignature, u"image/bmp"};
  size_t at = 0;
  if (size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) at = 3;
  while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n')) ++at;
  if (StartsWithNoCase(data + at, size - at, "<?xml")) {
    // An XHTML page declares itself XML first; its root says what it is.
    for (size_t i = at; i + 5 <= size; ++i)
      if (StartsWithNoCase(data + i, size - i, "<html")) return {Kind::kMarkup, u"text/html"};
    return {Kind::kMarkup, u"text/xml"};
  }
  for (const char* start : kHtmlStarts)
    if (StartsWithNoCase(data + at, size - at, start)) return {Kind::kMarkup, u"text/html"};
  // Bytes from 0x80 up pass as text, so UTF-8 stays kText. A zero byte, as in Latin text stored as
  // UTF-16, makes the data binary.
  for (size_t i = 0; i < size; ++i) {
    BYTE c = data[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) return {Kind::kBinary, nullptr};
  }
  return {Kind::kText, u"text/plain"};
}

// The type the URL's file extension names, or null. Query and fragment
// are not part of the name.
const char16_t* TypeOfUrl(LPCWSTR url) {
  if (!url) return nullptr;
  size_t end = 0;
  while (url[end] && url[end] != u'?' && url[end] != u'#') ++end;
  for (const auto& e : kExtensions) {
    size_t length = wcslen(e.suffix);
    // For "/a.HTM?x=1" end is 6, so the four characters from index 2 are compared with ".htm".
    if (end >= length && _wcsnicmp(url + end - length, e.suffix, length) == 0) return e.type;
  }
  return nullptr;
}

bool IsTextual(const std::u16string& type) {
  // The substring tests let in types outside text/, such as application/xhtml+xml. They are
  // case-sensitive, so the type must come in lower case.
  return type.rfind(u"text/", 0) == 0 || type.find(u"xml") != std::u16string::npos ||
         type.find(u"javascript") != std::u16string::npos || type.find(u"json") != std::u16string::npos;
}

// The type without its parameters, lower case.
std::u16string Essence(LPCWSTR type) {
  std::u16string essence;
  // "Text/HTML; charset=utf-8" becomes "text/html", the form the comparisons below need.
  for (const WCHAR* p = type; *p && *p != u';' && *p != u' '; ++p) essence += towlower(*p);
  return essence;
}

}  // namespace

// Weighs the first bytes, the proposed type and the URL's extension. Without data the proposal
// wins over the extension, and with neither the call fails. On success the caller owns *mimeType
// and frees it with CoTaskMemFree.
HRESULT FindMimeFromData(LPBC, LPCWSTR url, LPVOID buffer, DWORD size, LPCWSTR proposed, DWORD, LPWSTR* mimeType,
                         DWORD) {
  if (!mimeType) return E_INVALIDARG;
  *mimeType = nullptr;
  std::u16string proposal = proposed ? Essence(proposed) : std::u16string();
  // application/octet-stream says nothing about the content, so it counts as no proposal.
  bool hasProposal = !proposal.empty() && proposal != u"application/octet-stream";
  std::u16string answer;
  if (!buffer || size == 0) {
    if (hasProposal) {
      answer = proposed;
    } else if (const char16_t* byName = TypeOfUrl(url)) {
      answer = byName;
    } else {
      return E_INVALIDARG;
    }
  } else {
    Sniffed sniffed = Sniff(static_cast<const BYTE*>(buffer), size < kSniffWindow ? size : kSniffWindow);
    switch (sniffed.kind) {
      case Kind::kSignature:
        // A proposal that agrees is returned as the caller wrote it, with its parameters.
        answer = proposal == sniffed.type ? std::u16string(proposed) : std::u16string(sniffed.type);
        break;
      case Kind::kMarkup:
        // HTML proposed as text/plain stays text/plain, while HTML proposed as image/png becomes
        // text/html.
        answer = hasProposal && IsTextual(proposal) ? std::u16string(proposed) : std::u16string(sniffed.type);
        break;
      case Kind::kText:
        // Formats under application/ may well be text, so they are believed; a proposal of
        // image/gif gives way to text/plain.
        if (hasProposal && (IsTextual(proposal) || proposal.rfind(u"application/", 0) == 0)) {
          answer = proposed;
        } else if (!hasProposal && TypeOfUrl(url) && IsTextual(TypeOfUrl(url))) {
          answer = TypeOfUrl(url);
        } else {
          answer = sniffed.type;
        }
        break;
      case Kind::kBinary:
        if (hasProposal) {
          answer = proposed;
        } else if (const char16_t* byName = TypeOfUrl(url); byName && !IsTextual(byName)) {
          // A textual extension does not fit binary bytes: "a.txt" gives application/octet-stream
          // here, "a.pdf" gives application/pdf.
          answer = byName;
        } else {
          answer = u"application/octet-stream";
        }
        break;
    }
  }
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((answer.size() + 1) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  memcpy(out, answer.c_str(), (answer.size() + 1) * sizeof(WCHAR));
  *mimeType = out;
  return S_OK;
}

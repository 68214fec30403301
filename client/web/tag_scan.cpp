#include "client/web/tag_scan.h"

#include <cctype>
#include <cstring>

#include "shared/log/logging.h"

namespace {

bool Is_space(char c) { return c != 0 && std::isspace(static_cast<unsigned char>(c)) != 0; }

const char* Skip_spaces(const char* p) {
  while (Is_space(*p)) ++p;
  return p;
}

// Whether the text at `p` begins with `name` (ASCII case folded) followed by
// ">" or white space.
bool Names(const char* p, const char* name) {
  const size_t length = std::strlen(name);
  for (size_t i = 0; i < length; ++i) {
    if (!p[i] || std::toupper(static_cast<unsigned char>(p[i])) != std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  }
  return p[length] == '>' || Is_space(p[length]);
}

bool Is_comment(const char* p) { return std::strncmp(p, "<!--", 4) == 0; }
bool Is_script_open(const char* p) { return Names(p, "<script"); }

// After the comment at `p`, or null when it never closes.
const char* After_comment(const char* p) {
  const char* close = std::strstr(p + 4, "-->");
  return close ? close + 3 : nullptr;
}

// The first "<" from `p` on that does not open a comment.
const char* First_tag_from(const char* p) {
  while (p && (p = std::strchr(p, '<')) != nullptr) {
    if (!Is_comment(p)) return p;
    p = After_comment(p);
  }
  return nullptr;
}

// The closing "</script" of the script block opened at `p`.
const char* Script_close(const char* p) {
  const char* at = p + 7;
  while ((at = First_tag_from(at)) != nullptr) {
    if (Names(at, "</script")) return at;
    ++at;
  }
  return nullptr;
}

// The candidate last character of a tag from the next "<" and ">".
const char* Candidate_end(const char* nextOpen, const char* nextClose) {
  if (nextOpen && (!nextClose || nextOpen < nextClose)) return nextOpen - 1;
  return nextClose;
}

// The first double quote from `from` up to (not including) `end`, or
// null: only a quote inside the tag matters, so the search never walks the
// rest of the page (a walk over every tag would be quadratic).
const char* Quote_before(const char* from, const char* end) {
  if (!end || end <= from) return nullptr;
  return static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(end - from)));
}

// The last character of the tag at `p`, or null.
const char* Tag_last(const char* p) {
  const char* end = Candidate_end(*p ? std::strchr(p + 1, '<') : nullptr, std::strchr(p, '>'));
  const char* quote = Quote_before(p, end);
  while (quote) {
    const char* closing = std::strchr(quote + 1, '"');
    if (!closing) break;
    end = Candidate_end(std::strchr(closing + 1, '<'), std::strchr(closing + 1, '>'));
    quote = Quote_before(closing + 1, end);
  }
  return end;
}

const char* After_tag(const char* p) {
  const char* last = Tag_last(p);
  return last ? last + 1 : nullptr;
}

bool Tag_ends_at(const char* p) { return *p == '>' || (p[0] == '/' && p[1] == '>'); }

// Copies `count` characters when there is room, always terminated.
class Bounded {
 public:
  Bounded(char* buffer, int size) : buffer_(size > 0 ? buffer : nullptr), room_(size > 0 ? size - 1 : 0) {
    if (buffer_) buffer_[0] = 0;
  }
  void Add(char c) {
    if (!buffer_ || used_ >= room_) return;
    buffer_[used_++] = c;
    buffer_[used_] = 0;
  }
  int Used() const { return used_; }

 private:
  char* buffer_;
  int room_;
  int used_ = 0;
};

// Whether a quote inside a quoted value belongs to it: a later quote, before
// any "<", ">" or line feed, is followed by the end of the tag.
bool Quote_belongs_to_value(const char* afterQuote) {
  for (const char* p = afterQuote; *p && *p != '<' && *p != '>' && *p != '\n'; ++p) {
    if (*p == '"' && Tag_ends_at(Skip_spaces(p + 1))) return true;
  }
  return false;
}

const char* Read_quoted_value(const char* p, Bounded& value) {
  while (*p && *p != '\r' && *p != '\n') {
    if (*p != '"') {
      value.Add(*p++);
      continue;
    }
    if (p[1] == '"') {
      value.Add('"');
      p += 2;
      continue;
    }
    if (p[1] && !Is_space(p[1]) && !Tag_ends_at(p + 1) && Quote_belongs_to_value(p + 1)) {
      value.Add(*p++);
      continue;
    }
    return p + 1;
  }
  return p;
}

// Whether the text from `start` to `end` is `wanted` (ASCII case folded),
// whatever fits the caller's name buffer.
bool Same_name(const char* start, const char* end, const char* wanted) {
  const size_t length = std::strlen(wanted);
  if (static_cast<size_t>(end - start) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::toupper(static_cast<unsigned char>(start[i])) != std::toupper(static_cast<unsigned char>(wanted[i])))
      return false;
  }
  return true;
}

}  // namespace

const char* SkipTag(const char* tag) {
  if (!tag || !*tag) return nullptr;
  if (*tag != '<') LOG_ASSERT_FAILED(LOGMOD_WEB, "*pszTag == '<'");
  if (Is_comment(tag)) return After_comment(tag);
  if (Is_script_open(tag)) {
    const char* close = Script_close(tag);
    return close ? After_tag(close) : nullptr;
  }
  return After_tag(tag);
}

const char* NextTag(const char* position) {
  if (!position || !*position) return nullptr;
  if (*position != '<') return First_tag_from(position);
  if (Is_comment(position)) {
    const char* after = After_comment(position);
    return after ? First_tag_from(after) : nullptr;
  }
  if (Is_script_open(position)) return Script_close(position);
  const char* after = After_tag(position);
  return after ? First_tag_from(after) : nullptr;
}

const char* FindFirstTag(const char* page, const char* name, const char* stopName) {
  Log_line(LOG_VERBOSE, LOGMOD_WEB, "FindFirstTag(...,%s,...)", name ? name : "(null)");
  if (!page || !name) {
    Log_line(LOG_WARNING, LOGMOD_WEB, " page or search tag was null");
    return nullptr;
  }
  for (const char* tag = *page == '<' ? page : std::strchr(page, '<'); tag; tag = NextTag(tag)) {
    const char* text = Skip_spaces(tag + 1);
    if (Names(text, name)) {
      Log_line(LOG_VERBOSE, LOGMOD_WEB, " tag found offset:%u", static_cast<unsigned>(tag - page));
      return tag;
    }
    if (stopName && Names(text, stopName)) {
      Log_line(LOG_VERBOSE, LOGMOD_WEB, " tag not found, reached %s", stopName);
      return nullptr;
    }
  }
  Log_line(LOG_VERBOSE, LOGMOD_WEB, " tag not found");
  return nullptr;
}

bool GetTagName(const char* tag, char* buffer, int size) {
  Bounded name(buffer, size);
  if (!tag || !*tag || size <= 0) return false;
  const char* p = Skip_spaces(tag + 1);
  bool any = false;
  for (; *p && !Is_space(*p) && *p != '>'; ++p) {
    name.Add(*p);
    any = true;
  }
  return any && name.Used() > 0;
}

bool GetTagAttribute(const char* tag, int index, char* name, int nameSize, char* value, int valueSize,
                     const char* wantedName) {
  if (!tag || !*tag) return false;
  const char* p = Skip_spaces(tag + 1);
  while (*p && !Is_space(*p) && !Tag_ends_at(p)) ++p;
  p = Skip_spaces(p);
  for (int number = 0; *p && !Tag_ends_at(p); ++number) {
    const char* start = p;
    Bounded attributeName(name, nameSize), attributeValue(value, valueSize);
    const char* nameStart;
    const char* nameEnd;
    if (*p == '"') {
      for (nameStart = ++p; *p && *p != '"' && *p != '\r' && *p != '\n'; ++p) attributeName.Add(*p);
      nameEnd = p;
      if (*p == '"') ++p;
    } else {
      for (nameStart = p; *p && !Is_space(*p) && *p != '=' && !Tag_ends_at(p); ++p) attributeName.Add(*p);
      nameEnd = p;
    }
    p = Skip_spaces(p);
    if (*p == '=') {
      p = Skip_spaces(p + 1);
      if (*p == '"') {
        p = Read_quoted_value(p + 1, attributeValue);
      } else {
        for (; *p && !Is_space(*p) && !Tag_ends_at(p); ++p) attributeValue.Add(*p);
      }
    }
    const bool matches = wantedName ? Same_name(nameStart, nameEnd, wantedName) : number == index;
    if (matches) return true;
    p = Skip_spaces(p);
    if (p == start) ++p;  // a character no rule takes: pass over it
  }
  if (name && nameSize > 0) name[0] = 0;
  if (value && valueSize > 0) value[0] = 0;
  return false;
}

int ElementOrderKey(int tabIndex, int sequence) {
  const int low = static_cast<int>(static_cast<unsigned>(sequence) & 0xFFFFu);
  if (tabIndex <= 0) return low - 65536;
  // Tab indices end at 32767; a larger one sorts with it rather than
  // wrapping into the keys of the elements without one.
  const int kept = tabIndex < 32767 ? tabIndex : 32767;
  return kept * 65536 + low;
}

bool CompareElementOrder(int a, int b) { return a < b; }

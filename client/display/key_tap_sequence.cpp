/*
 * Turns repeated taps of a key into one of several characters. A settings text, from a file or
 * from memory, is split into lines and parsed into two parallel arrays: the keys, and a row of
 * character entries for each. OnKey steps through the row of the tapped key and restarts a timer;
 * another key, the timer or a one-entry row leads to Commit. Commit posts the entry to the
 * terminal window and remembers it, so that OnKey lets it pass when it comes back as a key.
 * Without its arrays a set is inactive, and OnKey hands every key on.
 */
#include "client/display/key_tap_sequence.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "client/display/screen_view.h"
#include "shared/log/logging.h"

namespace {

// One counter for all sets: the timers are told apart by their ids.
UINT g_nextTimerId = kTapFirstTimerId;

// '\r' counts as blank, so lines ending in "\r\n" parse like those ending in "\n"; '\n' itself is
// taken out by LineSplitter.
bool Is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A range inside the line being parsed, with no terminator. It must not be kept after Parse_line
// returns, as the buffer is reused for the next line.
struct Text {
  const char* begin;
  const char* end;
  bool Empty() const { return begin >= end; }
};

Text Trimmed(const char* begin, const char* end) {
  while (begin < end && Is_blank(*begin)) ++begin;
  while (end > begin && Is_blank(end[-1])) --end;
  return {begin, end};
}

bool Same_no_case(const Text& text, const char* word) {
  const size_t length = std::strlen(word);
  if (static_cast<size_t>(text.end - text.begin) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(text.begin[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Only the first character is compared with '1', so "10" is true as well. Anything else, an empty
// value included, is false.
bool Is_true(const Text& value) {
  return Same_no_case(value, "Yes") || Same_no_case(value, "True") || (!value.Empty() && *value.begin == '1');
}

// Hexadecimal after "0x", else decimal; reads the digits at `at` and moves
// past them. Saturates instead of wrapping.
DWORD Number(const char** at, const char* end) {
  const char* p = *at;
  unsigned base = 10;
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint64_t value = 0;
  for (; p < end; ++p) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else break;
    value = value * base + digit;
    // Clamping after each digit keeps the next multiplication by 10 or 16 well inside 64 bits,
    // however many digits follow.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  *at = p;
  return static_cast<DWORD>(value);
}

// Reads the leading digits and ignores what follows: "12abc" gives 12, and a text without digits
// gives 0.
DWORD Number(const Text& text) {
  const char* p = text.begin;
  return Number(&p, text.end);
}

// Feeds a stream's bytes as lines; a line longer than the limit is dropped
// whole, so that none of its pieces is taken for a line of its own.
class LineSplitter {
 public:
  // Blocks may cut a line anywhere: the part read so far waits in line_ for the next call. The
  // callback gets a pointer and a count, as the line is not terminated.
  template <class Take>
  void Feed(const char* bytes, size_t count, Take take) {
    for (size_t i = 0; i < count; ++i) {
      if (bytes[i] == '\n') {
        if (!tooLong_) take(line_, length_);
        length_ = 0;
        tooLong_ = false;
      } else if (length_ < kTapMaxLine) {
        line_[length_++] = bytes[i];
      } else {
        tooLong_ = true;
      }
    }
  }
  template <class Take>
  void Finish(Take take) {
    // The last line may lack its '\n' and would be lost without this call.
    if (length_ && !tooLong_) take(line_, length_);
    length_ = 0;
    tooLong_ = false;
  }

 private:
  char line_[kTapMaxLine];
  size_t length_ = 0;
  bool tooLong_ = false;
};

char Shown_character(DWORD entry) { return static_cast<char>(entry & 0xFF); }

}  // namespace

// Each set takes the next timer id, 211 for the first one built, then 212, so that sets sharing a
// window can tell their ticks apart.
CKeyTapSequence::CKeyTapSequence(const WCHAR* fileName, ModeToggle toggle, UINT timeoutMs)
    : m_pToggle(toggle), m_uTimeoutMs(timeoutMs), m_uDefaultTimeoutMs(timeoutMs), m_uTimerId(g_nextTimerId++) {
  Read_file(fileName);
}

CKeyTapSequence::~CKeyTapSequence() { Deactivate(); }

// Freeing the arrays is what makes IsActive false; the other settings keep their values until the
// next Parse. Both pointers may be null here.
void CKeyTapSequence::Deactivate() {
  delete[] m_pKeys;
  delete[] m_pCharacters;
  m_pKeys = nullptr;
  m_pCharacters = nullptr;
  m_nKeys = 0;
}

void CKeyTapSequence::Read_file(const WCHAR* fileName) {
  // With no text, Parse resets the settings and leaves fresh, empty arrays for the lines fed
  // below.
  Parse(nullptr, 0);
  if (!fileName || !*fileName) return;
  WCHAR path[MAX_PATH];
  if (std::u16string_view(fileName).find(u'\\') != std::u16string_view::npos) {
    StringCchPrintfW(path, MAX_PATH, u"%s", fileName);
  } else {
    WCHAR program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The copied length equals MAX_PATH when the program's path was cut, so that path is not used
    // and "\Windows\" stands in. Otherwise the path is cut after its last backslash:
    // "\App\client.exe" becomes "\App\".
    const WCHAR* slash = length && length < MAX_PATH ? wcsrchr(program, u'\\') : nullptr;
    if (slash) program[slash - program + 1] = u'\0';
    if (StringCchPrintfW(path, MAX_PATH, u"%s%s", slash ? program : u"\\Windows\\", fileName) != S_OK) return;
  }
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) {
    Deactivate();
    return;
  }
  LineSplitter* lines = new (std::nothrow) LineSplitter;
  if (lines) {
    auto take = [this](const char* line, size_t count) { Parse_line(line, count); };
    char block[512];
    for (size_t read; (read = std::fread(block, 1, sizeof block, file)) > 0;) lines->Feed(block, read, take);
    lines->Finish(take);
    delete lines;
  }
  std::fclose(file);
  // The check has to wait for the whole file, since the mode key may stand after the key lines.
  if (!m_bModeKey || !m_nKeys) Deactivate();
}

void CKeyTapSequence::Parse(const char* text, size_t length) {
  Deactivate();
  m_bModeKey = 0;
  m_bCtrl = m_bAlt = m_bShift = FALSE;
  m_bEvaluateWithModifier = TRUE;
  m_bWrap = FALSE;
  m_bExitMode = FALSE;
  // Returns to the constructor's time-out, so that a TimeOut line of an earlier text does not
  // carry over.
  m_uTimeoutMs = m_uDefaultTimeoutMs;
  m_nCurrent = -1;
  m_nPosition = 0;
  m_dwPending = 0;
  m_nReinjected = 0;
  m_pKeys = new (std::nothrow) BYTE[kTapMaxKeys]();
  m_pCharacters = new (std::nothrow) DWORD[kTapMaxKeys * kTapMaxCharacters]();
  if (!m_pKeys || !m_pCharacters) {
    Deactivate();
    return;
  }
  if (!text) return;
  LineSplitter* lines = new (std::nothrow) LineSplitter;
  if (!lines) return;
  auto take = [this](const char* line, size_t count) { Parse_line(line, count); };
  lines->Feed(text, length, take);
  lines->Finish(take);
  delete lines;
  if (!m_bModeKey || !m_nKeys) Deactivate();
}

// Takes one "name = value" line; a name starting with a digit is a virtual key with its
// characters. "0x32 = 65, U0x20AC ; note" adds key 50 with the entries 65 and 0x800020AC. Unknown
// names and lines without '=' are ignored.
void CKeyTapSequence::Parse_line(const char* line, size_t length) {
  if (!m_pKeys) return;
  const char* end = line + length;
  // The first ';' or '/' starts a comment wherever it stands, even inside a value.
  for (const char* p = line; p < end; ++p) {
    if (*p == ';' || *p == '/') {
      end = p;
      break;
    }
  }
  const char* equals = static_cast<const char*>(std::memchr(line, '=', static_cast<size_t>(end - line)));
  if (!equals) return;
  const Text name = Trimmed(line, equals);
  const Text value = Trimmed(equals + 1, end);
  if (name.Empty()) return;
  if (Same_no_case(name, "ModeKey")) {
    const DWORD key = Number(value);
    // A number beyond one byte becomes 0, which means no mode key and leaves the set inactive.
    m_bModeKey = key <= 0xFF ? static_cast<BYTE>(key) : 0;
  } else if (Same_no_case(name, "ModeKeyCtrl")) {
    m_bCtrl = Is_true(value);
  } else if (Same_no_case(name, "ModeKeyAlt")) {
    m_bAlt = Is_true(value);
  } else if (Same_no_case(name, "ModeKeyShift")) {
    m_bShift = Is_true(value);
  } else if (Same_no_case(name, "EvaluateWithModifier")) {
    m_bEvaluateWithModifier = Is_true(value);
  } else if (Same_no_case(name, "Wrap")) {
    m_bWrap = Is_true(value);
  } else if (Same_no_case(name, "TimeOut")) {
    m_uTimeoutMs = Number(value);
  } else if (Same_no_case(name, "ExitMode")) {
    m_bExitMode = Is_true(value);
  } else if (std::isdigit(static_cast<unsigned char>(*name.begin)) && m_nKeys < kTapMaxKeys) {
    const DWORD key = Number(name);
    if (key == 0 || key > 0xFF) return;
    DWORD* characters = m_pCharacters + m_nKeys * kTapMaxCharacters;
    int count = 0;
    for (const char* p = value.begin; p < value.end && count < kTapMaxCharacters;) {
      while (p < value.end && (Is_blank(*p) || *p == ',')) ++p;
      if (p >= value.end) break;
      const bool marked = *p == 'U' || *p == 'u';
      if (marked) ++p;
      const DWORD number = Number(&p, value.end);
      // Zero (or what is no number) ends the list; so does what is no
      // UTF-16 unit.
      if (number == 0 || number > 0xFFFF) break;
      // The flag separates characters from virtual keys: "65" stays 0x41, a virtual key, while
      // "U65" becomes 0x80000041. A number above 0xFF cannot be a virtual key and gets the flag
      // even without a U.
      characters[count++] = (marked || number > 0xFF) ? (kTapUnicode | number) : number;
      while (p < value.end && !Is_blank(*p) && *p != ',') ++p;
    }
    // m_nKeys has not moved yet, so the next key line uses this same row.
    if (count == 0) return;
    for (int i = count; i < kTapMaxCharacters; ++i) characters[i] = 0;
    m_pKeys[m_nKeys++] = static_cast<BYTE>(key);
  }
}

BYTE CKeyTapSequence::Key(int index) const {
  return m_pKeys && index >= 0 && index < m_nKeys ? m_pKeys[index] : 0;
}

DWORD CKeyTapSequence::Character(int index, int position) const {
  if (!m_pCharacters || index < 0 || index >= m_nKeys || position < 0 || position >= kTapMaxCharacters) return 0;
  return m_pCharacters[index * kTapMaxCharacters + position];
}

// The first match wins: when two lines name the same key, the later row is not reached.
int CKeyTapSequence::Find(WORD key) const {
  for (int i = 0; i < m_nKeys; ++i)
    if (m_pKeys[i] == static_cast<BYTE>(key & 0xFF)) return i;
  return -1;
}

void CKeyTapSequence::Clear_pending() {
  m_nCurrent = -1;
  m_nPosition = 0;
  m_dwPending = 0;
}

// A running timer is left alone; its next tick finds nothing pending in OnTimer, which then stops
// it.
void CKeyTapSequence::Reset() {
  Clear_pending();
  m_nReinjected = 0;
}

void CKeyTapSequence::Kill_timer() {
  if (m_bTimerArmed && m_hWindow) KillTimer(m_hWindow, m_uTimerId);
  m_bTimerArmed = FALSE;
}

void CKeyTapSequence::Show_pending(WCHAR character) {
  if (m_pView) m_pView->ShowPendingTapCharacter(character);
}

// Takes m_dwPending, which the caller must have set. The entry is noted before it is posted, and
// posting rather than sending lets OnKey finish before the character returns through it.
void CKeyTapSequence::Commit(CommitCause cause) {
  const DWORD entry = m_dwPending;
  if (Log_enabled(LOG_INFO)) {
    const char shown = Shown_character(entry);
    switch (cause) {
      case kCommitSingle:
        Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Single Alpha keypress of '%c' (0x%X) detected", shown, entry);
        break;
      case kCommitOtherKey:
        Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Alpha keypress of '%c' (0x%X) detected", shown, entry);
        break;
      case kCommitTimeout:
        Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Timeout - Alpha keypress of '%c' (0x%X) assumed", shown, entry);
        break;
    }
  }
  if (m_nReinjected < kMaxReinjected) m_adwReinjected[m_nReinjected++] = entry;
  if (m_hWindow) {
    PostMessageW(m_hWindow, kMsgTapKeyDown, entry, 1);
    PostMessageW(m_hWindow, kMsgTapKeyUp, entry, 1);
  }
  Show_pending(u' ');
  Clear_pending();
}

int CKeyTapSequence::OnKey(WORD key, HWND, HWND terminalWindow, CScreenView* view) {
  if (!IsActive()) return 1;
  if (terminalWindow) m_hWindow = terminalWindow;
  if (view) m_pView = view;
  // A committed character coming back passes untouched: it neither commits
  // nor stops what is pending meanwhile. One that never came back (its mode
  // ended first) is forgotten at the next key.
  if (m_nReinjected > 0) {
    // The key is 16 bits wide, so only the low half of the entry is compared: 0x800020AC matches a
    // returning 0x20AC.
    if (key == static_cast<WORD>(m_adwReinjected[0])) {
      m_adwReinjected[0] = m_adwReinjected[1];
      --m_nReinjected;
      return 1;
    }
    m_nReinjected = 0;
  }
  Kill_timer();
  m_dwLastTap = GetTickCount();
  const int index = Find(key);
  // A key outside the set has index -1 and so also differs from the current one: it commits the
  // pending character and then goes on as itself.
  if (m_nCurrent >= 0 && index != m_nCurrent) {
    Commit(kCommitOtherKey);
    if (m_bExitMode) {
      if (m_pToggle) m_pToggle(1);
      // The mode has ended, so the key that ended it is passed on as an ordinary key, even if it
      // belongs to the set.
      return 1;
    }
  }
  if (m_nCurrent < 0) {
    if (index < 0) {
      Clear_pending();
      return 1;
    }
    // With a single entry there is nothing to step through, so it is committed at once without a
    // timer.
    if (Character(index, 1) == 0) {
      m_dwPending = Character(index, 0);
      Commit(kCommitSingle);
      if (m_bExitMode && m_pToggle) m_pToggle(1);
      return 0;
    }
    m_nCurrent = index;
    m_nPosition = 0;
  } else if (++m_nPosition >= kTapMaxCharacters || Character(index, m_nPosition) == 0) {
    // The taps have passed the last entry. For three characters the positions run 0, 1, 2; the
    // next tap shows the first again with Wrap, and without it drops the pending character, so
    // that a further tap starts anew.
    m_nPosition = 0;
    if (!m_bWrap) {
      Show_pending(u' ');
      Clear_pending();
      return 0;
    }
  }
  m_dwPending = Character(m_nCurrent, m_nPosition);
  Show_pending(static_cast<WCHAR>(m_dwPending & 0xFFFF));
  // If no timer can be set, the character stays pending until another key commits it.
  if (m_hWindow && SetTimer(m_hWindow, m_uTimerId, m_uTimeoutMs, nullptr)) m_bTimerArmed = TRUE;
  return 0;
}

void CKeyTapSequence::OnTimer(UINT_PTR timer) {
  if (!IsActive() || timer != m_uTimerId) return;
  // A tick already queued when a key was tapped survives KillTimer and would commit too early.
  // With a time-out of 1000 ms, a tick less than 500 ms after the last tap is ignored and the
  // newly set timer decides. The unsigned difference stays right when the tick count wraps.
  if (GetTickCount() - m_dwLastTap < m_uTimeoutMs / 2) return;
  Kill_timer();
  if (m_dwPending) {
    Commit(kCommitTimeout);
    if (m_bExitMode && m_pToggle) m_pToggle(1);
  }
  Clear_pending();
}

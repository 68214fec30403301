// The ida: link names. The tests run in a fixed order and the first match
// wins; a prefix whose deciding character matches no row falls through to
// the later tests.
#include "client/web/ida_links.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

using Name = std::u16string_view;

// substr shortens itself to what is there, so a name shorter than the prefix simply compares
// unequal.
bool Starts(Name name, Name prefix) { return name.substr(0, prefix.size()) == prefix; }

// The character after a prefix, or 0.
WCHAR After(Name name, Name prefix) {
  // A name that is only the prefix gives 0 too, so a bare "IDA_SIP_" matches no case in the
  // switches that use this.
  return name.size() > prefix.size() && Starts(name, prefix) ? name[prefix.size()] : 0;
}

bool Is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }

struct Exact {
  Name name;
  int code;
};

// Like the other Match functions, returns 0 for no match, which sends Match_name on to the next
// group. Rows are compared as whole names, so "IDA_WARMBOOT" cannot catch "IDA_WARMBOOT_PROMPT",
// and their order does not matter.
int Match_session_and_device(Name name) {
  static constexpr Exact kExact[] = {
      {u"IDA_PROGRAM_EXIT", kIdaProgramExit},
      {u"IDA_PROGRAM_EXIT_PROMPT", kIdaProgramExitPrompt},
      {u"IDA_WARMBOOT", kIdaWarmBoot},
      {u"IDA_WARMBOOT_PROMPT", kIdaWarmBootPrompt},
      {u"IDA_COLDBOOT", kIdaColdBoot},
      {u"IDA_COLDBOOT_PROMPT", kIdaColdBootPrompt},
      {u"IDA_SESSION_DISCONNECT", kIdaSessionDisconnect},
      {u"IDA_SESSION_DISCONNECT_PROMPT", kIdaSessionDisconnectPrompt},
  };
  for (const Exact& row : kExact) {
    if (name == row.name) return row.code;
  }
  // Only the beginning is compared, so "IDA_SESSION_PREVIOUS" is accepted as well as
  // "IDA_SESSION_PREV".
  if (Starts(name, u"IDA_SESSION_PREV")) return kIdaSessionPrevious;
  if (name == u"IDA_SESSION_NEXT") return kIdaSessionNext;
  return 0;
}

// One letter after the prefix decides and the rest of the word is ignored: "IDA_SIP_SHOW" and
// "IDA_SIP_UP" both give kIdaSipShow.
int Match_input(Name name) {
  switch (After(name, u"IDA_SIP_")) {
    case u'S':
    case u'U':
      return kIdaSipShow;
    case u'H':
    case u'D':
      return kIdaSipHide;
    case u'T':
      return kIdaSipToggle;
    default:
      break;
  }
  const Name keyboard = u"IDA_KEYBOARD_";
  switch (After(name, keyboard)) {
    case u'S':
    case u'U':
    case u'W':
      return kIdaKeyboardShow;
    case u'H':
    case u'D':
      return kIdaKeyboardHide;
    case u'N': {
      // N alone is ambiguous, so the next letter settles it: NU selects the numeric layout and NO
      // hides the keyboard. The size test keeps a name that ends at the N from being read past its
      // end.
      const WCHAR second = name.size() > keyboard.size() + 1 ? name[keyboard.size() + 1] : 0;
      if (second == u'U') return kIdaKeyboardNumeric;
      if (second == u'O') return kIdaKeyboardHide;
      break;
    }
    default:
      break;
  }
  // Both prefixes need their own pass: in "IDA_SCANNER_" the character after SCAN is an N, not an
  // underscore, so the shorter prefix does not cover the longer.
  for (Name prefix : {Name(u"IDA_SCAN_"), Name(u"IDA_SCANNER_")}) {
    switch (After(name, prefix)) {
      case u'E':
      case u'R':
        return kIdaScannerEnable;
      case u'D':
      case u'S':
        return kIdaScannerDisable;
      case u'F':
        return kIdaScannerPauseForward;
      default:
        break;
    }
  }
  return 0;
}

int Match_navigation(Name name) {
  if (name == u"IDA_REPRINT") return kIdaReprint;
  static constexpr Exact kExact[] = {
      {u"IDA_BACK", kIdaBack},       {u"IDA_URL_BACK", kIdaBack},
      {u"IDA_FORWARD", kIdaForward}, {u"IDA_URL_FORWARD", kIdaForward},
      {u"IDA_STOP", kIdaStop},       {u"IDA_URL_STOP", kIdaStop},
      {u"IDA_REFRESH", kIdaRefresh}, {u"IDA_URL_REFRESH", kIdaRefresh},
      {u"IDA_HOME", kIdaHome},       {u"IDA_URL_HOME", kIdaHome},
  };
  for (const Exact& row : kExact) {
    if (name == row.name) return row.code;
  }
  struct Switch {
    Name prefix;
    int enable;
  };
  static constexpr Switch kSwitches[] = {
      {u"IDA_BACK_", kIdaBackEnable},       {u"IDA_URL_BACK_", kIdaBackEnable},
      {u"IDA_FORWARD_", kIdaForwardEnable}, {u"IDA_URL_FORWARD_", kIdaForwardEnable},
      {u"IDA_HOME_", kIdaHomeEnable},       {u"IDA_URL_HOME_", kIdaHomeEnable},
  };
  // The bare names were matched above; these rows need the trailing underscore and a letter after
  // it.
  for (const Switch& row : kSwitches) {
    const WCHAR c = After(name, row.prefix);
    if (c == u'E') return row.enable;
    // Relies on each disable code directly following its enable code: "IDA_HOME_DISABLE" gives
    // kIdaHomeEnable + 1.
    if (c == u'D') return row.enable + 1;
  }
  return 0;
}

// Tries a digit first, then a size word, then a single letter, for either prefix.
int Match_zoom(Name name) {
  for (Name prefix : {Name(u"IDA_ZOOM_"), Name(u"IDA_FONT_")}) {
    if (!Starts(name, prefix)) continue;
    const Name rest = name.substr(prefix.size());
    const Name level = Starts(rest, u"LEVEL_") ? rest.substr(6) : rest;
    // Accepts one digit from 0 to 4 that no other digit follows. "IDA_ZOOM_LEVEL_3" and
    // "IDA_FONT_3" both give kIdaZoomLevel0 + 3, while "IDA_ZOOM_12" is not taken for level 1.
    if (!level.empty() && level[0] >= u'0' && level[0] <= u'4' &&
        (level.size() == 1 || !Is_digit(level[1]))) {
      return kIdaZoomLevel0 + (level[0] - u'0');
    }
    static constexpr Exact kNamed[] = {
        {u"SMALLEST", kIdaZoomLevel0}, {u"SMALLER", kIdaZoomLevel0 + 1}, {u"MEDIUM", kIdaZoomLevel0 + 2},
        {u"LARGER", kIdaZoomLevel0 + 3}, {u"LARGEST", kIdaZoomLevel4},
    };
    // Has to come before the single letters below: "MEDIUM" would otherwise be caught by the M and
    // zoom out.
    for (const Exact& row : kNamed) {
      if (Starts(rest, row.name)) return row.code;
    }
    switch (rest.empty() ? 0 : rest[0]) {
      case u'E':
        return kIdaZoomEnable;
      case u'D':
        return kIdaZoomDisable;
      case u'P':
        return kIdaZoomIn;
      case u'M':
        return kIdaZoomOut;
      default:
        break;
    }
  }
  return 0;
}

int Match_rest(Name name) {
  // The exact prompt name goes first, because the prefix test after it would match it too and
  // suspend without asking.
  if (name == u"IDA_SUSPEND_PROMPT") return kIdaSuspendPrompt;
  if (Starts(name, u"IDA_SUSPEND")) return kIdaSuspend;
  static constexpr Exact kExact[] = {
      {u"IDA_SESSION_S1", kIdaSession1},     {u"IDA_SESSION_S2", kIdaSession1 + 1},
      {u"IDA_SESSION_S3", kIdaSession1 + 2}, {u"IDA_SESSION_S4", kIdaSession4},
      {u"IDA_BEEP", kIdaBeep},               {u"IDA_ERROR_BEEP", kIdaErrorBeep},
  };
  for (const Exact& row : kExact) {
    if (name == row.name) return row.code;
  }
  return 0;
}

int Match_name(Name name) {
  // A new name must be checked against the groups before its own, since a prefix test there may
  // already claim it.
  for (int (*match)(Name) : {Match_session_and_device, Match_input, Match_navigation, Match_zoom, Match_rest}) {
    if (const int code = match(name)) return code;
  }
  return 0;
}

// Picks out the reboot and suspend codes, which ParseIdaLink refuses from a URL lacking the ida:
// scheme. The range depends on the four boot codes being consecutive.
bool Needs_scheme(int code) {
  return (code >= kIdaWarmBoot && code <= kIdaColdBootPrompt) || code == kIdaSuspend ||
         code == kIdaSuspendPrompt;
}

// Changes only a to z and leaves other characters alone, so the result does not depend on the
// locale. It is a copy: the caller's text keeps its case for the error message.
std::u16string Upper(const WCHAR* text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

WCHAR* Not_supported_message(const WCHAR* text) {
  // The 200 extra characters leave room for the fixed words and the terminator.
  const size_t size = wcslen(text) + 200;
  WCHAR* message = new (std::nothrow) WCHAR[size];
  if (message) StringCchPrintfW(message, size, u"The link %ls is not supported.", text);
  return message;
}

}  // namespace

// Reduces the text to a bare name, matches it, then decides what a failure returns. A message left
// in `argument` belongs to the caller, to be released with Free_ida_argument; it can be null even
// for kIdaInvalid when memory runs out.
int ParseIdaLink(const WCHAR* text, WCHAR** argument, int reportUnsupported, IdaLinkSource source) {
  if (argument) *argument = nullptr;
  if (!text) return kIdaNone;
  const std::u16string upper = Upper(text);
  Name name = upper;
  const bool scheme = Starts(name, u"IDA:");
  // After "ida:" an unknown name is always kIdaInvalid; without the scheme the text may be an
  // ordinary link, so the caller's reportUnsupported is returned instead.
  int unsupported = kIdaInvalid;
  if (scheme) {
    name.remove_prefix(4);
  } else {
    const size_t slash = name.rfind(u'/');
    if (slash != Name::npos) name.remove_prefix(slash + 1);
    if (Starts(name, u"PAGIVOX_")) name.remove_prefix(8);
    unsupported = reportUnsupported;
  }
  int code = Match_name(name);
  if (code == kIdaNone || (!scheme && source == IdaLinkSource::kUrl && Needs_scheme(code))) {
    code = unsupported;
  }
  if (code == kIdaInvalid && argument) *argument = Not_supported_message(text);
  return code;
}

int ParseIdaLinkNarrow(const char* text, WCHAR** argument, int reportUnsupported, IdaLinkSource source) {
  if (argument) *argument = nullptr;
  if (!text) return kIdaNone;
  constexpr int kMax = 999;
  WCHAR wide[kMax + 1] = {};
  // Longer text is cut at 999 bytes, which leaves room in `wide` for the terminator.
  const int length = static_cast<int>(strnlen(text, kMax));
  const int converted = MultiByteToWideChar(CP_ACP, 0, text, length, wide, kMax);
  // Given an explicit length, the conversion adds no terminator of its own. It returns 0 on
  // failure, and the link is then parsed as an empty name.
  wide[converted > 0 ? converted : 0] = 0;
  return ParseIdaLink(wide, argument, reportUnsupported, source);
}

// The code is the index into the table, so the rows must stay in the order of the codes; a code
// added in the middle needs its row at the same place.
const char* Ida_action_name(int code) {
  static constexpr const char* kNames[] = {
      "IDA_NONE",
      "IDA_INVALID_MANDATORY",
      "IDA_PROGRAM_EXIT",
      "IDA_PROGRAM_EXIT_PROMPT",
      "IDA_WARMBOOT",
      "IDA_WARMBOOT_PROMPT",
      "IDA_COLDBOOT",
      "IDA_COLDBOOT_PROMPT",
      "IDA_SESSION_DISCONNECT",
      "IDA_SESSION_DISCONNECT_PROMPT",
      "IDA_SESSION_PREV",
      "IDA_SESSION_NEXT",
      "IDA_SIP_SHOW",
      "IDA_SIP_HIDE",
      "IDA_SIP_TOGGLE",
      "IDA_KEYBOARD_SHOW",
      "IDA_KEYBOARD_NUMERIC",
      "IDA_KEYBOARD_HIDE",
      "IDA_SCANNER_ENABLE",
      "IDA_SCANNER_DISABLE",
      "IDA_REPRINT",
      "IDA_BACK",
      "IDA_BACK_ENABLE",
      "IDA_BACK_DISABLE",
      "IDA_FORWARD",
      "IDA_FORWARD_ENABLE",
      "IDA_FORWARD_DISABLE",
      "IDA_STOP",
      "IDA_REFRESH",
      "IDA_HOME",
      "IDA_HOME_ENABLE",
      "IDA_HOME_DISABLE",
      "IDA_ZOOM_LEVEL_0",
      "IDA_ZOOM_LEVEL_1",
      "IDA_ZOOM_LEVEL_2",
      "IDA_ZOOM_LEVEL_3",
      "IDA_ZOOM_LEVEL_4",
      "IDA_ZOOM_ENABLE",
      "IDA_ZOOM_DISABLE",
      "IDA_ZOOM_PLUS",
      "IDA_ZOOM_MINUS",
      "IDA_SUSPEND",
      "IDA_SUSPEND_PROMPT",
      "IDA_SESSION_S1",
      "IDA_SESSION_S2",
      "IDA_SESSION_S3",
      "IDA_SESSION_S4",
      "IDA_SCANNER_PAUSE_FORWARD",
      "IDA_BEEP",
      "IDA_ERROR_BEEP",
  };
  // A code outside the table gets a fixed text rather than null, so the result can go straight to
  // a "%s" in the log.
  return code >= 0 && code < static_cast<int>(std::size(kNames)) ? kNames[code] : "IDA_UNKNOWN";
}

// Pairs with the new[] in Not_supported_message, so an argument passed in must come from new[] as
// well; null is allowed.
void Free_ida_argument(WCHAR* argument) { delete[] argument; }

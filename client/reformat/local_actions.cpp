/*
 * Carries out a local action given as text, such as "action:key:0D" or "action:beep".
 * Perform_local_action first maps a speech result to its configured action, strips "action:", then
 * tries the prefix table and last the plain words. Perform_form hands the rest of the text to key
 * input, a script start, a web call or the speech settings. The mode tells where the text came
 * from and decides whether "action:" may be missing and whether restart, cancel and waiting for a
 * script have an effect.
 */
#include "client/reformat/local_actions.h"

#include <cstring>
#include <string>
#include <string_view>

#include "client/net/telnet_session.h"
#include "client/peripherals/speech_engines.h"
#include "client/reformat/reformat_layer_services.h"
#include "client/reformat/reformat_log.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_action_steps.h"
#include "client/script/script_triggers.h"
#include "client/runtime/beeps.h"
#include "client/runtime/script_parameters.h"
#include "client/runtime/session.h"
#include "client/web/web_script_links.h"
#include "shared/terminal/key_names.h"
#include "shared/text/text.h"

namespace {

// A script call is taken to this many UTF-8 bytes, as script requests are.
constexpr int kScriptCallMax = 2999;
constexpr int kKeyNameMax = 99;

// Folds ASCII letters only; other characters must match exactly.
WCHAR Fold(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; }

// Whether the text begins with the prefix, ASCII letters folded.
bool Begins_with(const WCHAR* text, const char16_t* prefix) {
  // A text shorter than the prefix ends the loop safely within bounds: its closing 0 differs from
  // the prefix character at that place.
  for (; *prefix; ++text, ++prefix)
    if (Fold(*text) != Fold(*prefix)) return false;
  return true;
}

// The text must end where the word ends: "Beep" is the word "beep", "beeper" is not.
bool Is_word(const WCHAR* text, const char16_t* word) {
  const size_t length = std::char_traits<char16_t>::length(word);
  return Begins_with(text, word) && !text[length];
}

int Hex_digit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (Fold(c) >= u'a' && Fold(c) <= u'f') return Fold(c) - u'a' + 10;
  return -1;
}

// The value of `count` hexadecimal digits at `text`, or -1 (never read past
// the text's end: its 0 is no digit).
long Hex_value(const WCHAR* text, int count) {
  // "0041" gives 65. Four digits give at most 65535, so -1 cannot be mistaken for a value.
  long value = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = Hex_digit(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// "string:" and "text:": every character typed; backslash forms give a
// character by code, a key code, or a backslash.
int Type_text(const WCHAR* text) {
  const ReformatLayerServices& services = Reformat_layer_services();
  for (const WCHAR* at = text; *at;) {
    if (*at != u'\\') {
      services.add_unicode_key(*at++);
      continue;
    }
    long value = -1;
    if ((at[1] == u'u' || at[1] == u'U') && (value = Hex_value(at + 2, 4)) >= 0) {
      services.add_unicode_key(static_cast<WCHAR>(value));
      at += 6;
    } else if ((value = Hex_value(at + 1, 4)) >= 0) {
      services.add_key(static_cast<WORD>(value));
      at += 5;
    } else if (at[1] == u'\\') {
      services.add_key(u'\\');
      at += 2;
    } else {
      // A backslash that starts no known form is typed itself, and only it is skipped, so the
      // characters after it are typed in their turn.
      services.add_unicode_key(u'\\');
      ++at;
    }
  }
  return 1;
}

// "key:": a key name of the session's terminal type, else a code: two or
// four hexadecimal digits (a key code), or "u" and four (a character).
int Send_key(const WCHAR* text) {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  const TelnetSession* telnet = Get_telnet_session(g_nActiveSession);
  const KeyNameList* list = record && record->type != EMULATION_NONE && telnet
                                ? Key_name_list_for_terminal_type(telnet->terminal_type_index)
                                : nullptr;
  // Without a record, an emulation, a telnet session or a list for its terminal type, the common
  // names are used.
  if (!list) list = &Key_name_list(kKeyNamesCommon);
  char name[kKeyNameMax + 1];
  Utf16_to_utf8(name, sizeof name, text, -1);
  // Names come before codes, so a listed name that also reads as hexadecimal digits is taken as
  // the name.
  for (int i = 0; i < list->count; ++i) {
    const KeyNameEntry& entry = list->entries[i];
    if (entry.name && entry.code && Compare_no_case(entry.name, name) == 0) {
      Reformat_layer_services().add_key(entry.code);
      return 1;
    }
  }
  // Counting stops at 6, enough to tell the accepted lengths 2, 4 and 5 from anything longer.
  size_t length = 0;
  while (length < 6 && text[length]) ++length;
  long value = -1;
  if ((length == 2 || length == 4) && (value = Hex_value(text, static_cast<int>(length))) >= 0) {
    Reformat_layer_services().add_key(static_cast<WORD>(value));
    return 1;
  }
  if (length == 5 && (text[0] == u'u' || text[0] == u'U') && (value = Hex_value(text + 1, 4)) >= 0) {
    Reformat_layer_services().add_unicode_key(static_cast<WCHAR>(value));
    return 1;
  }
  return 0;
}

// Strips spaces and tabs at both ends; `end` is one past the last character, and a text of blanks
// only gives an empty string.
std::string Trimmed(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  return std::string(begin, end);
}

// Script requests decode %XX escapes: a built call keeps its own "%" signs.
std::string Escape_percent(const std::string& text) {
  // "50%" becomes "50%25", which the decoding turns back into "50%".
  std::string escaped;
  for (char c : text) escaped += c == '%' ? std::string("%25") : std::string(1, c);
  return escaped;
}

// The request a script form hands on: the text itself, or for
// "name[parameters]" the name with the argument text the parameters give.
// False (after its box) when that cannot be built.
bool Script_request(int session, const WCHAR* text, std::string* request) {
  char call[kScriptCallMax + 1];
  Utf16_to_utf8(call, sizeof call, text, -1);
  const char* open = std::strchr(call, '[');
  // Without a bracket the text is already a request and goes on unescaped, so any %XX in it is
  // still decoded later.
  if (!open) {
    request->assign(call);
    return true;
  }
  const std::string name = Trimmed(call, open);
  std::string parameters = Trimmed(open + 1, call + std::strlen(call));
  // "Name[ 1, 2 ]" gives the name "Name" and the parameters "1, 2". A missing "]" is accepted, and
  // the inner trim removes blanks that stood before it.
  if (!parameters.empty() && parameters.back() == ']') parameters = Trimmed(parameters.c_str(), parameters.c_str() + parameters.size() - 1);
  const QX_Macro* script = Find_script_by_name(name.c_str());
  if (!script) {
    Tell_script_not_available(Action_message_owner(session), name.c_str(), u"Script Error");
    return false;
  }
  std::string arguments;
  if (!Start_script_with_parameters(script, nullptr, parameters.c_str(), &arguments)) return false;
  *request = Escape_percent(name) + "(" + Escape_percent(arguments) + ")";
  // The two limits measure different things: the arguments count before escaping, the request
  // after it. An argument "10%" is 3 bytes for the first and 5 for the second.
  if (request->size() > static_cast<size_t>(kScriptCallMax) ||
      arguments.size() > static_cast<size_t>(kScriptLinkArgumentsMax)) {
    // Cut, it would start the script with other arguments than these.
    REFORMAT_LOG(LOG_WARNING,
                 "The arguments of the script \"%hs\" do not fit a script request (%d bytes of arguments, %d "
                 "bytes in all; at most %d and %d)",
                 name.c_str(), static_cast<int>(arguments.size()), static_cast<int>(request->size()),
                 kScriptLinkArgumentsMax, kScriptCallMax);
    return false;
  }
  return true;
}

// `session` only decides whose window owns an error message; the script itself is started in the
// active session.
int Start_script(int session, const WCHAR* text, int mode, bool wait) {
  std::string request;
  if (!Script_request(session, text, &request)) return 0;
  const int active = g_nActiveSession;
  if (!wait) return RunScriptLink(active, request.c_str(), 0, nullptr) ? 1 : 0;
  char started[kScriptNameSize] = {};
  if (!RunScriptLink(active, request.c_str(), 0, started)) return 0;
  ScreenActionState* state = Get_screen_action_state(active);
  // The wait is not done here: the started script's name is left in the screen action state. That
  // happens only for a speech result while a speech action is under way; otherwise the waiting
  // form acts like the plain one.
  if (mode == kLocalActionFromSpeechResult && Speech_action_under_way(state) && started[0])
    Copy_script_name(state->waitForScript, started);
  return 1;
}

// The action a speech-to-text result of a screen stands for: the first
// entry of the current screen's list whose result is the whole text, else
// of the global list; the text itself when none is.
const WCHAR* Map_speech_result(const WCHAR* text) {
  // The current screen's entries win over the global ones. The comparison is exact, case included,
  // unlike that of the action prefixes.
  const CReformatScreen* screens[] = {Current_reformat_screen(), Get_reformat_screens().m_pGlobal};
  for (int which = 0; which < 2; ++which) {
    const SpeechResultList* list = screens[which] ? screens[which]->m_pSpeechResults : nullptr;
    for (const CSpeechToTextResultToAction* entry = list ? list->m_pHead : nullptr; entry; entry = entry->m_pNext) {
      if (std::u16string_view(entry->GetResult()) != std::u16string_view(text)) continue;
      if (which == 0) {
        REFORMAT_LOG(LOG_VERBOSE, "Converted Speech-to-Text result \"%ls\" into local action \"%ls\".", text,
                     entry->GetAction());
      } else {
        REFORMAT_LOG(LOG_VERBOSE, "Converted Speech-to-Text result \"%ls\" into global action \"%ls\".", text,
                     entry->GetAction());
      }
      return entry->GetAction();
    }
  }
  return text;
}

enum class Form {
  kType, kKey, kScript, kScriptWait, kNavigate, kIdaLink, kRecognitionSettings, kSpeechSettings
};

// The prefix includes its colon, which keeps "script:" from matching "scriptwait:".
struct PrefixForm {
  const char16_t* prefix;
  Form form;
};

// In the order they are tried.
constexpr PrefixForm kPrefixForms[] = {
    {u"string:", Form::kType},           {u"text:", Form::kType},
    {u"key:", Form::kKey},               {u"script:", Form::kScript},
    {u"qxs:", Form::kScript},            {u"scriptwait:", Form::kScriptWait},
    {u"qxswait:", Form::kScriptWait},    {u"url:", Form::kNavigate},
    {u"web:", Form::kNavigate},          {u"ida:", Form::kIdaLink},
    {u"stt:", Form::kRecognitionSettings}, {u"tts:", Form::kSpeechSettings},
};

// Apart from the script forms, which also take `session`, the work is done for the active session.
int Perform_form(Form form, int session, const WCHAR* rest, int mode) {
  const int active = g_nActiveSession;
  switch (form) {
    case Form::kType:
      return Type_text(rest);
    case Form::kKey:
      return Send_key(rest);
    case Form::kScript:
      return Start_script(session, rest, mode, false);
    case Form::kScriptWait:
      return Start_script(session, rest, mode, true);
    case Form::kNavigate:
      return WebConnectionNavigateWide(active, rest);
    case Form::kIdaLink:
      return WebConnectionIdaLink(active, rest);
    case Form::kRecognitionSettings:
      Stt_engine_apply_settings(active, rest);
      return 1;
    case Form::kSpeechSettings:
      Tts_engine_apply_settings(active, rest, nullptr, nullptr, nullptr, 0, 0);
      return 1;
  }
  return 0;
}

}  // namespace

int Perform_local_action(int session, const WCHAR* action, int mode) {
  if (!action) return 0;
  const WCHAR* text = mode == kLocalActionFromSpeechResult ? Map_speech_result(action) : action;
  // From a scan the marker may be missing, so a scanned "beep" acts like "action:beep"; text from
  // elsewhere without it is refused with 0. The 7 is the length of "action:".
  if (Begins_with(text, u"action:")) {
    text += 7;
  } else if (mode != kLocalActionFromScan) {
    return 0;
  }
  // The first matching prefix settles the result, even a 0; the plain words below are not tried
  // after it.
  for (const PrefixForm& form : kPrefixForms) {
    if (Begins_with(text, form.prefix))
      return Perform_form(form.form, session, text + std::char_traits<char16_t>::length(form.prefix), mode);
  }
  ScreenActionState* state = Get_screen_action_state(g_nActiveSession);
  if (Is_word(text, u"beep")) {
    Message_beep();
    return 1;
  }
  // Only the beginning has to match here, so "error: no stock" beeps too.
  if (Begins_with(text, u"error")) {
    Error_beep();
    return 1;
  }
  if (Is_word(text, u"restart")) {
    // A restart needs a speech result and a screen action state to act on; without either it
    // counts as not performed.
    if (mode != kLocalActionFromSpeechResult || !state) return 0;
    state->restartIndex = 1;
    return 1;
  }
  if (Is_word(text, u"cancel")) {
    // Cancel answers 1 even when there is nothing to cancel, unlike restart.
    if (mode == kLocalActionFromSpeechResult && Speech_action_under_way(state)) state->cancel = 1;
    return 1;
  }
  // "ignore" is accepted and does nothing; an unknown word gives 0.
  return Is_word(text, u"ignore") ? 1 : 0;
}

/*
 * Implements the actions that run around reformatted screens: support actions, closing actions,
 * and pairs that map a speech result to an action. Each class can describe itself, clone, compare,
 * read and write itself, with the work on script calls and speech texts shared by the helpers at
 * the top. A stored item begins with a version number inside its optional tag, and Read uses that
 * number to decide which later fields are present. Write must therefore emit fields in exactly the
 * order Read takes them. The list functions at the end pair a list's tag with the factory that
 * creates its items.
 */
#include "shared/reformat/reformat_actions.h"

#include <cstdarg>
#include <cstring>

#include "shared/reformat/reformat_internal.h"
#include "shared/text/text.h"

namespace {

constexpr int kScriptTextLimit = 4101;
// Longest settings text a read accepts; the one unit held back is for the terminating zero.
constexpr int kSettingsLimit = kActionSettingsSize - 1;

// Exact, case-sensitive match; both pointers must be non-null.
bool Same(const char* a, const char* b) { return strcmp(a, b) == 0; }

// Appends to a description while `minimumFree` units of its buffer remain.
void Append_description(WCHAR* out, int capacity, int minimumFree, const WCHAR* format, ...) {
  // The scan stops at the capacity, so a buffer without a terminator counts as full and is left
  // alone by the next test.
  int length = 0;
  while (length < capacity && out[length]) ++length;
  // The space left must exceed the minimum. With capacity 100 and a minimum of 50, 49 units in use
  // leave 51 and the text is appended; 50 in use leave 50 and it is dropped whole.
  if (capacity - length <= minimumFree) return;
  va_list args;
  va_start(args, format);
  // Text that passes the test above but is longer than the space left is cut to fit and still
  // terminated.
  StringCchVPrintfW(out + length, static_cast<size_t>(capacity - length), format, args);
  va_end(args);
}

// --- Script calls ------------------------------------------------------------------

bool Read_script_call(ReformatStream& in, ScriptCall* call) {
  char text[kScriptTextLimit + 1];
  // A negative count means failure. Returning here leaves the caller's call untouched, since it is
  // filled only after the split.
  if (Read_counted(in, kScriptTextLimit, text) < 0) return false;
  // The call is stored as one text with tabs between name, arguments and parameters. Parts that
  // the text lacks stay null here and become empty strings below.
  char* parts[3] = {text, nullptr, nullptr};
  for (int i = 1; i < 3; ++i) {
    // At most two tabs are used as separators, so a third one stays within the parameters: "run",
    // tab, "a", tab, "x", tab, "y" gives the parameters "x", tab, "y".
    char* tab = parts[i - 1] ? strchr(parts[i - 1], '\t') : nullptr;
    if (!tab) break;
    *tab = 0;
    parts[i] = tab + 1;
  }
  Copy_narrow(call->name, sizeof call->name, parts[0]);
  Copy_narrow(call->arguments, sizeof call->arguments, parts[1] ? parts[1] : "");
  Copy_narrow(call->parameters, sizeof call->parameters, parts[2] ? parts[2] : "");
  return true;
}

// Joins the call in the form Read_script_call splits, leaving out empty fields at the end along
// with their tabs. A call with a name alone is written without a tab.
bool Write_script_call(ReformatSink& out, const ScriptCall& call) {
  char text[kScriptTextLimit + 1];
  // Parameters are tested first because they need both tabs even when the arguments are empty.
  // "run" with the parameters "x" becomes "run", two tabs, "x"; with a single tab the reader would
  // take "x" for the arguments.
  if (call.parameters[0]) {
    qx_snprintf(text, sizeof text, "%s\t%s\t%s", call.name, call.arguments, call.parameters);
  } else if (call.arguments[0]) {
    qx_snprintf(text, sizeof text, "%s\t%s", call.name, call.arguments);
  } else {
    qx_snprintf(text, sizeof text, "%s", call.name);
  }
  return Write_counted(out, text);
}

bool Same_call(const ScriptCall& a, const ScriptCall& b) {
  return Same(a.name, b.name) && Same(a.arguments, b.arguments) && Same(a.parameters, b.parameters);
}

void Set_call(ScriptCall* call, const char* name, const char* arguments, const char* parameters) {
  Copy_narrow(call->name, sizeof call->name, name);
  Copy_narrow(call->arguments, sizeof call->arguments, arguments);
  Copy_narrow(call->parameters, sizeof call->parameters, parameters);
}

// Adds the lines below a script's description. The name is left out because the callers have
// already put it in their first line.
void Describe_call_parts(WCHAR* out, int capacity, const ScriptCall& call) {
  if (call.arguments[0]) Append_description(out, capacity, 0, u"\r\n    Arguments:  %hs", call.arguments);
  if (call.parameters[0]) Append_description(out, capacity, 0, u"\r\n    Parameters:  %hs", call.parameters);
}

// --- Texts to speak ------------------------------------------------------------------

// Text; from `settingsFrom` the settings; from `temporaryFrom` the
// temporary settings.
bool Read_speech_text(ReformatStream& in, WORD version, WORD settingsFrom, WORD temporaryFrom,
                      SpeechText* speech) {
  // Cleared before reading, because older versions do not hold these fields and an action that is
  // read into again would otherwise keep its earlier settings.
  speech->settings[0] = speech->temporarySettings[0] = 0;
  // The chain follows the order in the stream and stops at the first failure. A field newer than
  // the version is skipped without touching the stream: with version 2 and the limits 2 and 3, the
  // settings are read and the temporary settings stay empty.
  return Read_counted_utf8(in, 4003, speech->text, static_cast<int>(std::size(speech->text))) &&
         (version < settingsFrom || Read_counted(in, kSettingsLimit, speech->settings) >= 0) &&
         (version < temporaryFrom || Read_counted(in, kSettingsLimit, speech->temporarySettings) >= 0);
}

// Writes the three fields unconditionally, so the caller must first write a version for which
// Read_speech_text expects both settings: 3 for the support action, 1 for the closing one.
bool Write_speech_text(ReformatSink& out, const SpeechText& speech) {
  return Write_counted_utf16(out, speech.text) && Write_counted(out, speech.settings) &&
         Write_counted(out, speech.temporarySettings);
}

bool Same_speech(const SpeechText& a, const SpeechText& b) {
  return Same_wide(a.text, b.text) && Same(a.settings, b.settings) &&
         Same(a.temporarySettings, b.temporarySettings);
}

void Set_speech(SpeechText* speech, const WCHAR* text, const char* settings, const char* temporary) {
  // The wide copy takes its size in units, hence std::size; sizeof would give bytes, twice as
  // many. The narrow copies below can use sizeof because their units are single bytes.
  Copy_wide(speech->text, static_cast<int>(std::size(speech->text)), text);
  Copy_narrow(speech->settings, sizeof speech->settings, settings);
  Copy_narrow(speech->temporarySettings, sizeof speech->temporarySettings, temporary);
}

// Both settings are optional extras on the first line, so each is added only when it is not empty
// and more than 50 units remain free.
void Describe_settings(WCHAR* out, int capacity, const char* settings, const char* temporary) {
  if (settings[0]) Append_description(out, capacity, 50, u", Settings: \"%hs\"", settings);
  if (temporary[0]) Append_description(out, capacity, 50, u", Temporary: \"%hs\"", temporary);
}

// The print starts the buffer afresh and must come first; the settings are then appended behind
// its terminator.
void Describe_speech(WCHAR* out, int capacity, const SpeechText& speech) {
  StringCchPrintfW(out, capacity, u"Text-to-Speech:  \"%ls\"", speech.text);
  Describe_settings(out, capacity, speech.settings, speech.temporarySettings);
}

}  // namespace

// --- Support: text to speech ------------------------------------------------------------

void CSupportActionTextToSpeech_Text::Describe(WCHAR* out, int capacity) const {
  Describe_speech(out, capacity, m_speech);
}

CSupportActionBase* CSupportActionTextToSpeech_Text::Clone(SupportActionList* owner) const {
  return Clone_item(*this, owner);
}

// Same_type yields the other action as this class, or null, which the test on the next step turns
// into "not equal" before a field is touched.
bool CSupportActionTextToSpeech_Text::IsEqual(const CSupportActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && Same_speech(o->m_speech, m_speech);
}

bool CSupportActionTextToSpeech_Text::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0;
    // Versions 1 to 3 are accepted. Version 1 holds the text only, 2 adds the settings and 3 the
    // temporary settings.
    return Read_version(in, owner, 1, 3, "text-to-speech text was", &version) &&
           Read_speech_text(in, version, 2, 3, &m_speech);
  });
}

bool CSupportActionTextToSpeech_Text::Write(ReformatSink& out, bool withTags) const {
  // The version must stay at 3 as long as Write_speech_text emits both settings; a lower number
  // would make Read leave them unread in the stream.
  return Write_tagged(out, withTags, Tag(),
                      [&] { return Write_u16(out, 3) && Write_speech_text(out, m_speech); });
}

void CSupportActionTextToSpeech_Text::Set(const WCHAR* text, const char* settings,
                                          const char* temporarySettings) {
  Set_speech(&m_speech, text, settings, temporarySettings);
}

// --- Support: a screen range to speech ---------------------------------------------------

void CSupportActionTextToSpeech_Copy::Describe(WCHAR* out, int capacity) const {
  // Row and column are held from zero and shown from one, so a range stored at row 0, column 4
  // reads "Row 1, Column 5". The length is shown as it is.
  StringCchPrintfW(out, capacity, u"Text-to-Speech:  Row %d, Column %d, Length %d", m_nRow + 1,
                   m_nColumn + 1, m_nLength);
  Describe_settings(out, capacity, m_szSettings, m_szTemporarySettings);
}

CSupportActionBase* CSupportActionTextToSpeech_Copy::Clone(SupportActionList* owner) const {
  return Clone_item(*this, owner);
}

bool CSupportActionTextToSpeech_Copy::IsEqual(const CSupportActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && o->m_nRow == m_nRow && o->m_nColumn == m_nColumn && o->m_nLength == m_nLength &&
         Same(o->m_szSettings, m_szSettings) && Same(o->m_szTemporarySettings, m_szTemporarySettings);
}

bool CSupportActionTextToSpeech_Copy::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0, length = 0;
    // Version 1 ends after the length, so the settings have to be emptied here rather than by the
    // reads below.
    m_szSettings[0] = m_szTemporarySettings[0] = 0;
    if (!Read_version(in, owner, 1, 2, "text-to-speech copy was", &version) ||
        !Read_position(in, &m_nRow) || !Read_position(in, &m_nColumn) || !Read_u16(in, &length))
      return false;
    m_nLength = length;
    // Both settings arrived together in version 2, unlike in the text action, where each has its
    // own version.
    return version < 2 || (Read_counted(in, kSettingsLimit, m_szSettings) >= 0 &&
                           Read_counted(in, kSettingsLimit, m_szTemporarySettings) >= 0);
  });
}

bool CSupportActionTextToSpeech_Copy::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    // The length is stored in 16 bits, and Read widens it back to an int, so only values from 0 to
    // 65535 come back unchanged.
    return Write_u16(out, 2) && Write_position(out, m_nRow) && Write_position(out, m_nColumn) &&
           Write_u16(out, static_cast<WORD>(m_nLength)) && Write_counted(out, m_szSettings) &&
           Write_counted(out, m_szTemporarySettings);
  });
}

void CSupportActionTextToSpeech_Copy::Set(int row, int column, int length, const char* settings,
                                          const char* temporarySettings) {
  m_nRow = row;
  m_nColumn = column;
  m_nLength = length;
  Copy_narrow(m_szSettings, sizeof m_szSettings, settings);
  Copy_narrow(m_szTemporarySettings, sizeof m_szTemporarySettings, temporarySettings);
}

// --- Support: speech to text --------------------------------------------------------------

const WCHAR* Speech_key_name(WORD keyEmulation, WORD key) {
  // Callers get pointers to static texts, which stay valid and must not be freed.
  static const WCHAR* const kFunctionKeys[12] = {u"F1", u"F2", u"F3", u"F4",  u"F5",  u"F6",
                                                 u"F7", u"F8", u"F9", u"F10", u"F11", u"F12"};
  switch (key) {
    case 0: return u"No Key";
    case 9: return u"Tab";
    // The names of keys 10 and 13 depend on the emulation: 13 is "Field Exit" under emulation 1,
    // "Enter/Send" under 2 and "Enter" otherwise, while 10 has a name only under 1.
    case 10: return keyEmulation == 1 ? u"Enter/Send" : u"Unknown";
    case 13: return keyEmulation == 1 ? u"Field Exit" : keyEmulation == 2 ? u"Enter/Send" : u"Enter";
    case 32: return u"Space";
    // F11 and F12 lie outside the unbroken run that holds F1 to F10, so they need cases of their
    // own.
    case 0x5400: return kFunctionKeys[10];
    case 0x5500: return kFunctionKeys[11];
    default:
      // The high byte picks the name: 0x3B00 gives index 0, "F1", and 0x4400 gives index 9, "F10".
      // A key in this range with a low byte other than zero, such as 0x3B01, is unknown.
      if (key >= 0x3B00 && key <= 0x4400 && (key & 0xFF) == 0) return kFunctionKeys[(key >> 8) - 0x3B];
      return u"Unknown";
  }
}

void CSupportActionSpeechToText::Describe(WCHAR* out, int capacity) const {
  // The delay is a number, but only whether it is set is shown here.
  StringCchPrintfW(out, capacity, u"Speech-to-Text:  Grammar \"%hs\", Verify is %ls, Delay is %ls",
                   m_szGrammar, True_false(m_bVerify), True_false(m_nDelay));
  // A script with a name takes the place of the key: the key is described only when the name is
  // empty, and script arguments without a name are not shown.
  if (m_script.name[0]) {
    if (m_script.arguments[0]) {
      Append_description(out, capacity, 0, u"\r\n    Script: \"%hs(%hs)\"", m_script.name,
                         m_script.arguments);
    } else {
      Append_description(out, capacity, 0, u"\r\n    Script: \"%hs\"", m_script.name);
    }
    if (m_script.parameters[0])
      Append_description(out, capacity, 0, u"\r\n        Parameters:  %hs", m_script.parameters);
  } else {
    Append_description(out, capacity, 0, u"\r\n    Keypress \"%ls\"", Speech_key_name(m_wKeyEmulation, m_wKey));
  }
  // Settings come last and give way first, being dropped when 19 units or fewer remain; the parts
  // above are added while there is room at all.
  if (m_szSettings[0]) Append_description(out, capacity, 19, u"\r\n    Settings: \"%hs\"", m_szSettings);
}

CSupportActionBase* CSupportActionSpeechToText::Clone(SupportActionList* owner) const {
  return Clone_item(*this, owner);
}

bool CSupportActionSpeechToText::IsEqual(const CSupportActionBase* other) const {
  const auto* o = Same_type(this, other);
  // The verification fields are compared even when verification is off in both actions, so a
  // differing question that is not in use still makes them unequal. The same holds for the key
  // when a script is named.
  return o && Same(o->m_szGrammar, m_szGrammar) && o->m_wKeyEmulation == m_wKeyEmulation &&
         o->m_wKey == m_wKey && o->m_nDelay == m_nDelay && Same(o->m_szSettings, m_szSettings) &&
         Same_call(o->m_script, m_script) && o->m_bVerify == m_bVerify &&
         Same(o->m_szQuestion, m_szQuestion) && Same(o->m_szVerifyGrammar, m_szVerifyGrammar) &&
         Same(o->m_szExpectedAnswer, m_szExpectedAnswer) && Same(o->m_szConfirmation, m_szConfirmation) &&
         Same(o->m_szFailure, m_szFailure) && o->m_wVerifyTimeout == m_wVerifyTimeout;
}

bool CSupportActionSpeechToText::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0, delay = 0, verify = 0;
    // Puts the optional fields back to empty before the stream is read, because versions 1 to 3
    // lack some of them and a stored verify flag of zero has no verification texts behind it.
    SetVerification(0, "", "", "", "", "", 0);
    m_szSettings[0] = 0;
    m_script = ScriptCall{};
    if (!Read_version(in, owner, 1, 4, "speech-to-text was", &version) ||
        Read_counted(in, 255, m_szGrammar) < 0 || !Read_u16(in, &m_wKeyEmulation) ||
        !Read_u16(in, &m_wKey) || !Read_u16(in, &delay))
      return false;
    m_nDelay = delay;
    // The fields do not stand in the order of their versions: the settings of version 3 and the
    // script of version 4 come before the verify flag of version 2. Moving these reads to follow
    // the version numbers would misread the stream.
    if (version >= 3 && Read_counted(in, kSettingsLimit, m_szSettings) < 0) return false;
    if (version >= 4 && (Read_counted(in, kActionScriptNameSize - 1, m_script.name) < 0 ||
                         Read_counted(in, kSettingsLimit, m_script.arguments) < 0 ||
                         Read_counted(in, kSettingsLimit, m_script.parameters) < 0))
      return false;
    // Version 1 ends here; the two tests above have already passed it by without reading.
    if (version < 2) return true;
    if (!Read_u16(in, &verify)) return false;
    m_bVerify = verify;
    // A flag of zero ends the record. Otherwise the five texts and the timeout must follow, and a
    // failure in one of them fails the whole read.
    return !verify || (Read_counted(in, 999, m_szQuestion) >= 0 &&
                       Read_counted(in, 255, m_szVerifyGrammar) >= 0 &&
                       Read_counted(in, 255, m_szExpectedAnswer) >= 0 &&
                       Read_counted(in, 999, m_szConfirmation) >= 0 &&
                       Read_counted(in, 999, m_szFailure) >= 0 && Read_u16(in, &m_wVerifyTimeout));
  });
}

bool CSupportActionSpeechToText::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    // The script's name alone decides the layout. Without it the record is written as version 3,
    // and arguments or parameters that are set are not stored.
    const bool script = m_script.name[0] != 0;
    bool ok = Write_u16(out, script ? 4 : 3) && Write_counted(out, m_szGrammar) &&
              Write_u16(out, m_wKeyEmulation) && Write_u16(out, m_wKey) &&
              Write_u16(out, static_cast<WORD>(m_nDelay)) && Write_counted(out, m_szSettings);
    // These three strings are the only difference between versions 3 and 4, and they must sit
    // between the settings and the verify flag, where Read looks for them.
    if (ok && script)
      ok = Write_counted(out, m_script.name) && Write_counted(out, m_script.arguments) &&
           Write_counted(out, m_script.parameters);
    // The flag is written in both versions, as zero too, because Read expects it from version 2
    // on; only the fields behind it are optional.
    ok = ok && Write_u16(out, static_cast<WORD>(m_bVerify));
    if (ok && m_bVerify)
      ok = Write_counted(out, m_szQuestion) && Write_counted(out, m_szVerifyGrammar) &&
           Write_counted(out, m_szExpectedAnswer) && Write_counted(out, m_szConfirmation) &&
           Write_counted(out, m_szFailure) && Write_u16(out, m_wVerifyTimeout);
    return ok;
  });
}

// Sets the key or script part and leaves the verification fields as they are; those change only
// through SetVerification or a read. Pass an empty script name to have the key used in the
// description.
void CSupportActionSpeechToText::Set(const char* grammar, WORD keyEmulation, WORD key, int delay,
                                     const char* settings, const char* scriptName,
                                     const char* scriptArguments, const char* scriptParameters) {
  Copy_narrow(m_szGrammar, sizeof m_szGrammar, grammar);
  m_wKeyEmulation = keyEmulation;
  m_wKey = key;
  m_nDelay = delay;
  Copy_narrow(m_szSettings, sizeof m_szSettings, settings);
  Set_call(&m_script, scriptName, scriptArguments, scriptParameters);
}

// Replaces the whole verification group at once. Read also calls it with zeros and empty texts to
// reset the group.
void CSupportActionSpeechToText::SetVerification(int verify, const char* question, const char* grammar,
                                                 const char* expectedAnswer, const char* confirmation,
                                                 const char* failure, WORD timeout) {
  m_bVerify = verify;
  Copy_narrow(m_szQuestion, sizeof m_szQuestion, question);
  Copy_narrow(m_szVerifyGrammar, sizeof m_szVerifyGrammar, grammar);
  Copy_narrow(m_szExpectedAnswer, sizeof m_szExpectedAnswer, expectedAnswer);
  Copy_narrow(m_szConfirmation, sizeof m_szConfirmation, confirmation);
  Copy_narrow(m_szFailure, sizeof m_szFailure, failure);
  m_wVerifyTimeout = timeout;
}

// --- Support: script ------------------------------------------------------------------

void CSupportActionScript::Describe(WCHAR* out, int capacity) const {
  // The three flags are shown on the first line, and Describe_call_parts then adds the arguments
  // and parameters on lines of their own.
  StringCchPrintfW(out, capacity,
                   u"Script \"%hs\", Test Already Running is %ls, Stop on Change is %ls, Wait for "
                   u"Script is %ls",
                   m_script.name, True_false(m_bTestAlreadyRunning), True_false(m_bStopOnChange),
                   True_false(m_bWaitForScript));
  Describe_call_parts(out, capacity, m_script);
}

CSupportActionBase* CSupportActionScript::Clone(SupportActionList* owner) const {
  return Clone_item(*this, owner);
}

bool CSupportActionScript::IsEqual(const CSupportActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && Same_call(o->m_script, m_script) && o->m_bTestAlreadyRunning == m_bTestAlreadyRunning &&
         o->m_bStopOnChange == m_bStopOnChange && o->m_bWaitForScript == m_bWaitForScript;
}

bool CSupportActionScript::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0, test = 0, stop = 0, wait = 0;
    // The wait flag exists from version 2 on. For version 1 the local stays zero, so the action is
    // loaded as one that does not wait.
    if (!Read_version(in, owner, 1, 2, "script was", &version) || !Read_script_call(in, &m_script) ||
        !Read_u16(in, &test) || !Read_u16(in, &stop) || (version >= 2 && !Read_u16(in, &wait)))
      return false;
    // The flags are copied only after the reads have succeeded, but the script member may already
    // hold the new call when a later read fails. An action whose Read returned false should not be
    // used.
    m_bTestAlreadyRunning = test;
    m_bStopOnChange = stop;
    m_bWaitForScript = wait;
    return true;
  });
}

bool CSupportActionScript::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    // The version depends on the wait flag: an action that waits is written as version 2 with the
    // flag at the end, one that does not as version 1 without it. Read turns the missing flag back
    // into zero, so nothing is lost.
    return Write_u16(out, m_bWaitForScript ? 2 : 1) && Write_script_call(out, m_script) &&
           Write_u16(out, static_cast<WORD>(m_bTestAlreadyRunning)) &&
           Write_u16(out, static_cast<WORD>(m_bStopOnChange)) &&
           (!m_bWaitForScript || Write_u16(out, static_cast<WORD>(m_bWaitForScript)));
  });
}

void CSupportActionScript::Set(const char* name, const char* arguments, const char* parameters,
                               int testAlreadyRunning, int stopOnChange, int waitForScript) {
  Set_call(&m_script, name, arguments, parameters);
  m_bTestAlreadyRunning = testAlreadyRunning;
  m_bStopOnChange = stopOnChange;
  m_bWaitForScript = waitForScript;
}

// --- Closing actions ----------------------------------------------------------------------

void CClosingActionTextToSpeech_Text::Describe(WCHAR* out, int capacity) const {
  Describe_speech(out, capacity, m_speech);
}

CClosingActionBase* CClosingActionTextToSpeech_Text::Clone(ClosingActionList* owner) const {
  return Clone_item(*this, owner);
}

bool CClosingActionTextToSpeech_Text::IsEqual(const CClosingActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && Same_speech(o->m_speech, m_speech);
}

bool CClosingActionTextToSpeech_Text::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0;
    // Closing texts have both settings from version 1 on, so the limits of 1 and 1 make the shared
    // reader take them unconditionally.
    return Read_version(in, owner, 1, 1, "closing text-to-speech text was", &version) &&
           Read_speech_text(in, version, 1, 1, &m_speech);
  });
}

bool CClosingActionTextToSpeech_Text::Write(ReformatSink& out, bool withTags) const {
  // Same layout as version 3 of the support action's text, but numbered 1; the two version
  // sequences are separate and must not be mixed.
  return Write_tagged(out, withTags, Tag(),
                      [&] { return Write_u16(out, 1) && Write_speech_text(out, m_speech); });
}

void CClosingActionTextToSpeech_Text::Set(const WCHAR* text, const char* settings,
                                          const char* temporarySettings) {
  Set_speech(&m_speech, text, settings, temporarySettings);
}

void CClosingActionScript::Describe(WCHAR* out, int capacity) const {
  // Zero stands for not waiting at all, so it gets its own wording instead of a timeout of "0.000
  // seconds".
  if (m_dwWaitMilliseconds == 0) {
    StringCchPrintfW(out, capacity, u"Script \"%hs\", Test Already Running is %ls, Wait for Script is False",
                     m_script.name, True_false(m_bTestAlreadyRunning));
  } else {
    // The remainder is padded to three digits so that it reads as a decimal fraction: 2050
    // milliseconds give 2 and 50, shown as "2.050" and not "2.50".
    StringCchPrintfW(out, capacity,
                     u"Script \"%hs\", Test Already Running is %ls, Wait for Script Timeout is "
                     u"%u.%03u seconds",
                     m_script.name, True_false(m_bTestAlreadyRunning), m_dwWaitMilliseconds / 1000,
                     m_dwWaitMilliseconds % 1000);
  }
  Describe_call_parts(out, capacity, m_script);
}

CClosingActionBase* CClosingActionScript::Clone(ClosingActionList* owner) const {
  return Clone_item(*this, owner);
}

bool CClosingActionScript::IsEqual(const CClosingActionBase* other) const {
  const auto* o = Same_type(this, other);
  return o && Same_call(o->m_script, m_script) && o->m_bTestAlreadyRunning == m_bTestAlreadyRunning &&
         o->m_dwWaitMilliseconds == m_dwWaitMilliseconds;
}

bool CClosingActionScript::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0, test = 0;
    // The wait time goes straight into its member because both are 32 bits wide; the test flag
    // needs a 16-bit local first and is copied below.
    if (!Read_version(in, owner, 1, 1, "closing script was", &version) ||
        !Read_script_call(in, &m_script) || !Read_u16(in, &test) || !Read_u32(in, &m_dwWaitMilliseconds))
      return false;
    m_bTestAlreadyRunning = test;
    return true;
  });
}

bool CClosingActionScript::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    // The wait time is always written, zero included, so this record has a single layout and needs
    // only one version.
    return Write_u16(out, 1) && Write_script_call(out, m_script) &&
           Write_u16(out, static_cast<WORD>(m_bTestAlreadyRunning)) && Write_u32(out, m_dwWaitMilliseconds);
  });
}

void CClosingActionScript::Set(const char* name, const char* arguments, const char* parameters,
                               int testAlreadyRunning, DWORD waitMilliseconds) {
  Set_call(&m_script, name, arguments, parameters);
  m_bTestAlreadyRunning = testAlreadyRunning;
  m_dwWaitMilliseconds = waitMilliseconds;
}

// --- Speech results ---------------------------------------------------------------------

void CSpeechToTextResultToAction::Set(const WCHAR* result, const WCHAR* action) {
  // Sizes are given in wide units, not bytes.
  Copy_wide(m_szResult, static_cast<int>(std::size(m_szResult)), result);
  Copy_wide(m_szAction, static_cast<int>(std::size(m_szAction)), action);
}

void CSpeechToTextResultToAction::Describe(WCHAR* out, int capacity) const {
  StringCchPrintfW(out, capacity, u"Speech-to-Text Action:  \"%ls\"->\"%ls\"", m_szResult, m_szAction);
}

CSpeechToTextResultToAction* CSpeechToTextResultToAction::Clone(SpeechResultList* owner) const {
  return Clone_item(*this, owner);
}

bool CSpeechToTextResultToAction::IsEqual(const CSpeechToTextResultToAction* other) const {
  // The parameter already has this class as its type, so a null test is enough and Same_type is
  // not needed.
  return other && Same_wide(other->m_szResult, m_szResult) &&
         Same_wide(other->m_szAction, m_szAction);
}

bool CSpeechToTextResultToAction::Read(ReformatStream& in, HWND owner, bool withTags) {
  return Read_tagged(in, withTags, Tag(), [&] {
    WORD version = 0;
    // Both texts have the same limit and are read result first, then action, as Write emits them.
    return Read_version(in, owner, 1, 1, "speech-to-text action support was", &version) &&
           Read_counted_utf8(in, 5999, m_szResult, static_cast<int>(std::size(m_szResult))) &&
           Read_counted_utf8(in, 5999, m_szAction, static_cast<int>(std::size(m_szAction)));
  });
}

bool CSpeechToTextResultToAction::Write(ReformatSink& out, bool withTags) const {
  return Write_tagged(out, withTags, Tag(), [&] {
    return Write_u16(out, 1) && Write_counted_utf16(out, m_szResult) &&
           Write_counted_utf16(out, m_szAction);
  });
}

// --- Lists ---------------------------------------------------------------------------------

namespace {

// Creates an empty action for a stored tag, which its Read then has to fill. Null is returned both
// for an unknown tag and when memory runs out, so the two cases look alike to the caller. A new
// kind of support action must be added here or lists that contain it cannot create it.
CSupportActionBase* New_support_action(WORD tag) {
  switch (tag) {
    case kTagTtsText: return new (std::nothrow) CSupportActionTextToSpeech_Text;
    case kTagTtsCopy: return new (std::nothrow) CSupportActionTextToSpeech_Copy;
    case kTagSpeechToText: return new (std::nothrow) CSupportActionSpeechToText;
    case kTagScript: return new (std::nothrow) CSupportActionScript;
    default: return nullptr;
  }
}

// Knows only the closing tags, so a support action's tag in a closing list yields null, unless the
// constants share a value.
CClosingActionBase* New_closing_action(WORD tag) {
  switch (tag) {
    case kTagClosingTtsText: return new (std::nothrow) CClosingActionTextToSpeech_Text;
    case kTagClosingScript: return new (std::nothrow) CClosingActionScript;
    default: return nullptr;
  }
}

// Fills the last argument of Load_item_list for lists that have nothing to do there.
void Silently() {}

}  // namespace

int Load_support_action_list(SupportActionList* list, ReformatStream& in, HWND owner, int withTags) {
  // The tag given here must be the one Write_support_action_list uses, or a tagged list would not
  // match on loading; the same goes for the other two pairs.
  return Load_item_list(list, list, in, owner, withTags, kTagSupportList, "support actions were",
                        New_support_action, Silently);
}

int Load_closing_action_list(ClosingActionList* list, ReformatStream& in, HWND owner, int withTags) {
  return Load_item_list(list, list, in, owner, withTags, kTagClosingList, "closing actions were",
                        New_closing_action, Silently);
}

int Load_speech_result_list(SpeechResultList* list, ReformatStream& in, HWND owner, int withTags) {
  return Load_item_list(
      list, list, in, owner, withTags, kTagSpeechResultList, "Speech-to-Text result actions were",
      [](WORD tag) {
        // These lists hold one kind of item, created for the same tag that marks the list itself,
        // so there is no switch over kinds.
        return tag == kTagSpeechResultList ? new (std::nothrow) CSpeechToTextResultToAction : nullptr;
      },
      Silently);
}

int Write_support_action_list(const SupportActionList* list, ReformatSink& out, int withTags) {
  return Write_item_list(list, out, withTags, kTagSupportList);
}

int Write_closing_action_list(const ClosingActionList* list, ReformatSink& out, int withTags) {
  return Write_item_list(list, out, withTags, kTagClosingList);
}

int Write_speech_result_list(const SpeechResultList* list, ReformatSink& out, int withTags) {
  return Write_item_list(list, out, withTags, kTagSpeechResultList);
}

void Clear_support_action_list(SupportActionList* list) { Clear_item_list(list); }

void Clear_closing_action_list(ClosingActionList* list) { Clear_item_list(list); }

// A nonzero freeList also deletes the list object, which must then have come from new and may not
// be used afterwards. The items are cleared first in both cases. The other two clear functions
// leave the list object to its owner.
void Clear_speech_result_list(SpeechResultList* list, int freeList) {
  Clear_item_list(list);
  if (freeList) delete list;
}

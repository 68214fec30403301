/*
 * Turns a script record into .qxt text and builds a script record from such text. For a build,
 * bytes are decoded to UTF-16 and split into lines. Parser then adds each line's declaration or
 * action to the script, and a validation pass runs if no line failed and the caller asked for it.
 * Writing goes the other way, in an order the parser can read back. The outcome and messages of
 * reading, building and writing collect in the one g_build, which Start_build replaces. A caller
 * therefore has to take its results before the next operation, and two must not overlap.
 */
#include "desktop/scriptedit/script_text_form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/core/codepage.h"
#include "shared/script/action_table.h"
#include "shared/script/script_text.h"
#include "shared/script/script_validation.h"
#include "shared/script/scripts_file.h"
#include "shared/terminal/key_names.h"
#include "shared/text/text.h"

namespace {

using Text = std::u16string;

// ---------------------------------------------------------------- text helpers

Text Widen(const char* text, size_t length) {
  // UTF-8 of n bytes never becomes more than n UTF-16 units, so length + 1 is always enough. The
  // extra unit also gives an empty text a real buffer to point at.
  std::vector<WCHAR> wide(length + 1);
  const int written = Utf8_to_utf16(wide.data(), static_cast<int>(length + 1), text, static_cast<int>(length));
  return Text(wide.data(), static_cast<size_t>(written));
}
Text Widen(const char* text) { return Widen(text, std::strlen(text)); }

std::string Narrow(const Text& text) {
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair takes four for its two
  // units, so three per unit covers every text.
  std::vector<char> bytes(text.size() * 3 + 1);
  const int written = Utf16_to_utf8(bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                    static_cast<int>(text.size()));
  return std::string(bytes.data(), static_cast<size_t>(written));
}

Text Decimal(long long number) {
  const std::string digits = std::to_string(number);
  return Text(digits.begin(), digits.end());
}

Text Hex(unsigned long number) {
  char text[24];
  // The # flag writes the 0x prefix except for zero: 112 becomes "0x70", while 0 becomes plain
  // "0".
  std::snprintf(text, sizeof text, "%#lx", number);
  return Widen(text);
}

bool Is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Only the ASCII letters are folded. Accented letters compare with their case, and the result
// doesn't depend on the user's locale.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Both texts have to end together: "Script" equals "SCRIPT" but not "Scripts". `b` must end in a
// zero unit.
bool Equal_no_case(const Text& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return i == a.size() && !b[i];
}

Text Trim(const Text& text) {
  size_t first = 0, last = text.size();
  while (first < last && Is_blank(text[first])) ++first;
  while (last > first && Is_blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

size_t Skip_blanks(const Text& text, size_t at) {
  while (at < text.size() && Is_blank(text[at])) ++at;
  return at;
}

Text Cut(const Text& text, size_t most) {
  if (text.size() <= most) return text;
  size_t keep = most;
  // A high surrogate in the last kept place would lose its partner, so it is dropped as well. With
  // a limit of 260 and a pair starting at index 259, 259 units remain.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  return text.substr(0, keep);
}

// ---------------------------------------------------------------- build state

ScriptTextBuild g_build;

// Keywords of the text form (Parameter is matched with its case).
const char16_t* const kKeywords[] = {u"Comment", u"Script", u"Profile", u"String",
                                     u"Boolean", u"Number", u"Activate"};

// Used for messages only. A nibble of 0 also comes out as "Any", so callers that hold an action's
// result type test it for 0 first and write "None" themselves.
Text Type_name(uint32_t typeNibble) {
  switch (typeNibble & VALUE_TYPE_MASK) {
    case VALUE_TYPE_STRING:
      return u"String";
    case VALUE_TYPE_NUMBER:
      return u"Number";
    case VALUE_TYPE_BOOLEAN:
      return u"Boolean";
    case VALUE_TYPE_STRING | VALUE_TYPE_NUMBER:
      return u"String or Number";
    default:
      return u"Any";
  }
}

Text Variable_type_name(uint32_t kind) {
  return kind == SCRIPT_NODE_STRING_VARIABLE ? u"String" : kind == SCRIPT_NODE_NUMBER_VARIABLE ? u"Number" : u"Boolean";
}

Text Folded(const Text& text) {
  Text folded(text);
  for (char16_t& c : folded) c = Fold(c);
  return folded;
}

int Find_action_code(const Text& name) {
  // The actions' folded names, made once for every word of every line; the
  // lowest code of a name is the one found.
  static const std::unordered_map<Text, int> codes = [] {
    // try_emplace leaves an existing entry alone, and the codes are visited upwards, so a name
    // shared by two actions keeps the lower code. Keys are folded here and the word is folded at
    // the lookup; both must use the same folding or names would stop matching.
    std::unordered_map<Text, int> made;
    for (uint32_t code = 0; code < static_cast<uint32_t>(kScriptActionCount); ++code)
      made.try_emplace(Folded(Widen(Script_action_info(code)->name)), static_cast<int>(code));
    return made;
  }();
  const auto found = codes.find(Folded(name));
  return found == codes.end() ? -1 : found->second;
}

// An argument type's accepted sources: a high nibble of 0xF takes any.
bool Accepts_source(uint32_t argumentType, uint32_t source) {
  // Within the source bits one common bit is enough: a type that takes constants or variables
  // accepts either. Accepts_type works in the same way on the type bits.
  const uint32_t sources = argumentType & VALUE_SOURCE_MASK;
  return sources == VALUE_SOURCE_MASK || (sources & source) != 0;
}
bool Accepts_type(uint32_t argumentType, uint32_t typeNibble) {
  const uint32_t types = argumentType & VALUE_TYPE_MASK;
  return types == VALUE_TYPE_MASK || (types & typeNibble) != 0;
}

// Appends at the end, so the exchanges keep the order of the text, which matters for a Call's
// positional values. The action owns the entry from here on, and the entry's next has to be null.
void Append_exchange(QX_Macro_Action* action, QX_Macro_Exchange* entry) {
  QX_Macro_Exchange** tail = &action->exchanges;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
}

// Frees an action that a failed line made and did not link.
struct ActionHolder {
  // Set right after New_action and emptied by Release once the action has a place in the script or
  // in a value. Each return false in between then frees the half-filled action with no code of its
  // own.
  QX_Macro_Action* action = nullptr;
  ActionHolder() = default;
  ActionHolder(const ActionHolder&) = delete;
  ActionHolder& operator=(const ActionHolder&) = delete;
  ~ActionHolder() {
    if (action) Free_script_action(action, true);
  }
  QX_Macro_Action* Release() {
    QX_Macro_Action* taken = action;
    action = nullptr;
    return taken;
  }
};

// Parses the lines of one build into its script. Every check that fails
// formats its message and answers false, which ends the line.
class Parser {
 public:
  // The parser fills the script but doesn't own it. Build_from_text frees or hands on the record,
  // including what was linked before a line failed.
  explicit Parser(QX_Macro* script) : script_(script) {}

  void Line(const Text& physical);

 private:
  bool Fail(unsigned number, const char16_t* format, const std::vector<Text>& arguments = {},
            bool withLine = true) {
    // Always answers false, so a check can report and end the line in a single return statement.
    // Warn formats in the same way but lets the line go on.
    Format_build_message(number, withLine, format, arguments);
    return false;
  }
  void Warn(unsigned number, const char16_t* format, const std::vector<Text>& arguments = {}) {
    Format_build_message(number, true, format, arguments);
  }
  bool Out_of_memory(const char16_t* what, long long bytes) {
    return Fail(2037, u"Memory allocation failed for %s, %u bytes", {what, Decimal(bytes)}, false);
  }

  bool Parse(const Text& physical);
  bool Statement(const Text& line);
  bool Comment(const Text& text);
  bool Keyword_value(const Text& word, const Text& line, size_t after, Text* value);
  bool Script_name(const Text& word, const Text& line, size_t after);
  bool Profile(const Text& word, const Text& line, size_t after);
  bool Variable(const Text& word, const Text& line, size_t after, uint32_t kind);
  bool Parameter(const Text& word, const Text& line, size_t after);
  bool Activate(const Text& word, const Text& line, size_t after);
  bool Value_list(const Text& word, const Text& kind, const Text& line, size_t after, size_t most,
                  std::vector<Text>* values);
  bool Keypress_by_name(const Text& word, const Text& line, size_t after);
  bool Label_line(uint32_t code, const Text& word, const Text& line, size_t after);
  bool Action_line(uint32_t code, const Text& word, const Text& line, size_t after, QX_Macro_Variable* assigned);
  bool Assignment(const Text& word, const Text& line, size_t after);

  bool Check_name(const Text& name, bool isVariable);
  bool Declare_variable(const Text& name, uint32_t kind, bool persistent, bool parameter);
  bool Declaration() {
    // Called first by the handlers for Profile, variables, Parameter, Activate and a key pressed
    // by name. None of them touches the script until a Script line has been accepted.
    if (!scriptSeen_) return Fail(2003, u"keyword Script must be the first statement");
    declarationSeen_ = true;
    return true;
  }
  bool Name_bytes(const Text& name, char* field);

  // The values of `action` from the "(" at `at`; `*end` is the position
  // after its ")".
  bool Values(QX_Macro_Action* action, const Text& name, const Text& line, size_t at, int depth, size_t* end);
  bool One_value(QX_Macro_Value* value, const Text& name, int index, uint32_t type, const Text& line, size_t* at,
                 int depth, bool* isEnd);
  bool Nested_action(QX_Macro_Value* value, const Text& name, int index, uint32_t type, const Text& actionWord,
                     QX_Macro_Variable* assigned, const Text& line, size_t* at, int depth);
  bool Word_value(QX_Macro_Value* value, const Text& name, int index, uint32_t type, const Text& word);
  bool String_value(QX_Macro_Value* value, const Text& text);
  bool Fill_missing(QX_Macro_Action* action, const Text& name, int given, int count, const uint32_t* types);
  bool String_bytes(const Text& text, std::string* bytes);
  bool Set_text(QX_Macro_Value* value, const std::string& bytes);
  static bool Number(const Text& word, QX_Macro_Value* value);
  QX_Macro_Variable* Find_variable(const Text& name) const;
  QX_Macro_Action* New_action(uint32_t code);
  void Append_action(QX_Macro_Action* action);
  QX_Macro_Exchange* New_exchange();

  QX_Macro* script_;
  // Set only after the name has passed all its checks. If the Script line itself is refused, the
  // declarations that follow are refused too, each with message 2003.
  bool scriptSeen_ = false;
  bool declarationSeen_ = false;
  // The Call that "name <--- value" lines belong to. Keywords and actions clear it, and a Call
  // sets it again; comments and blank lines leave it, so they may stand between a Call and its
  // exchange lines. It points into the script's action list and owns nothing.
  QX_Macro_Action* callContext_ = nullptr;
  QX_Macro_Action* lastAction_ = nullptr;
  QX_Macro_Host* lastHost_ = nullptr;
  QX_Macro_Parameter* lastParameter_ = nullptr;
  // Every declared variable by name (a name is declared once, whatever its
  // kind), and each list's last, so that a long script reads in linear time.
  ScriptVariableNames names_;
  // Indexed by kind minus SCRIPT_NODE_STRING_VARIABLE, so string, number and boolean variables use
  // 0, 1 and 2.
  QX_Macro_Variable* lastVariable_[3] = {};
};

// Quoted text from the quote at `at`: doubled quotes reduced; the position
// after the closing quote, or npos when there is none.
size_t Quoted(const Text& line, size_t at, Text* text) {
  text->clear();
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] != u'"') {
      *text += line[i];
      continue;
    }
    // Two quotes in a row stand for one inside the text. From position 0, "a""b" with its outer
    // quotes gives a"b and returns 6, the index just past the closing quote.
    if (i + 1 < line.size() && line[i + 1] == u'"') {
      *text += u'"';
      ++i;
      continue;
    }
    return i + 1;
  }
  return Text::npos;
}

QX_Macro_Action* Parser::New_action(uint32_t code) {
  QX_Macro_Action* action = New_script_action();
  if (!action) {
    Out_of_memory(u"an action", 112);
    return nullptr;
  }
  action->code = code;
  // The action keeps the line it was read from. Build_from_text later reads the first action's
  // number to tell the validator where the script starts.
  action->lineNumber = g_build.lineNumber;
  return action;
}

void Parser::Append_action(QX_Macro_Action* action) {
  // lastAction_ saves a walk along the list for every line. It has to stay the true end, so
  // nothing else may add to script_->actions while lines are being parsed.
  if (lastAction_) lastAction_->next = action;
  else script_->actions = action;
  lastAction_ = action;
}

QX_Macro_Exchange* Parser::New_exchange() {
  auto* entry = static_cast<QX_Macro_Exchange*>(std::calloc(1, sizeof(QX_Macro_Exchange)));
  if (!entry) {
    Out_of_memory(u"a variable exchange", 128);
    return nullptr;
  }
  entry->kind = SCRIPT_NODE_EXCHANGE;
  // The entry holds its value inline, so both node kinds are set here. The zeroes from calloc
  // leave next null, as Append_exchange needs.
  entry->value.kind = SCRIPT_NODE_VALUE;
  return entry;
}

bool Parser::Set_text(QX_Macro_Value* value, const std::string& bytes) {
  // The limit applies to the UTF-8 bytes after escapes have been resolved, not to the characters
  // typed, so accented text reaches it sooner.
  if (bytes.size() > static_cast<size_t>(kScriptTextMax))
    return Fail(2001, u"text is too long (%u bytes); limit is %u",
                {Decimal(static_cast<long long>(bytes.size())), Decimal(kScriptTextMax)});
  if (!Set_script_text_value(value, bytes.c_str(), static_cast<int>(bytes.size())))
    return Out_of_memory(u"a string", static_cast<long long>(bytes.size()) + 1);
  return true;
}

// Converts a name to UTF-8 and checks its length in bytes. `field` must have room for
// kScriptNameSize bytes; it is cleared whole, so no old bytes remain after a shorter name. When
// the name is too long the field is left as it was.
bool Parser::Name_bytes(const Text& name, char* field) {
  const std::string bytes = Narrow(name);
  if (bytes.size() > static_cast<size_t>(kScriptNameMax))
    return Fail(2001, u"the name '%s' is too long (%u bytes); limit is %u",
                {name, Decimal(static_cast<long long>(bytes.size())), Decimal(kScriptNameMax)});
  std::memset(field, 0, kScriptNameSize);
  std::memcpy(field, bytes.data(), bytes.size());
  return true;
}

QX_Macro_Variable* Parser::Find_variable(const Text& name) const {
  return names_.Find(Narrow(name).c_str());
}

void Parser::Line(const Text& physical) {
  // The counter goes up before parsing, so blank and failing lines count too and the numbers in
  // messages match the lines of the text.
  ++g_build.lineNumber;
  g_build.lastMessage.clear();
  g_build.lineText.clear();
  if (!Parse(physical)) g_build.failed = true;
  // lastMessage holds only the latest message, so a line adds at most one to the log. A warning
  // followed by an error on the same line is replaced by the error.
  if (!g_build.lastMessage.empty()) g_build.messages.push_back(g_build.lastMessage);
}

bool Parser::Parse(const Text& physical) {
  // Tested on the untrimmed line, before anything is copied from it. The message leaves out the
  // line's text because lineText is still empty at this point.
  if (physical.size() > kScriptTextLineLimit)
    return Fail(2001, u"text line is too many characters; limit is %u", {Decimal(kScriptTextLineLimit)}, false);
  // Blanks go from both ends, and semicolons from the right end in any mix with blanks, so "Return
  // ; ;" is read as "Return". This happens before the kind of line is known, so a comment loses
  // its closing semicolons as well.
  size_t first = 0, last = physical.size();
  while (first < last && Is_blank(physical[first])) ++first;
  while (last > first && (Is_blank(physical[last - 1]) || physical[last - 1] == u';')) --last;
  const Text line = physical.substr(first, last - first);
  g_build.lineText = Cut(line, kBuildMessageMax);
  if (line.empty()) {
    // Empty lines, and lines of semicolons alone, become actions of their own, so the spacing of
    // the text survives in the script. Close_script_body removes those at the end.
    QX_Macro_Action* blank = New_action(ACTION_BLANK_LINE);
    if (!blank) return false;
    Append_action(blank);
    return true;
  }
  // A tab is the one control character allowed. Byte order marks are refused inside the text:
  // 0xFEFF, its swapped form, and 0xBBEF followed by a unit with low byte 0xBF, which is how the
  // UTF-8 mark EF BB BF looks when read as little-endian UTF-16. The column counts from the start
  // of the trimmed line.
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    const bool control = (c < 32 && c != u'\t') || c == 127;
    const bool mark =
        c == 0xFEFF || c == 0xFFFE || (c == 0xBBEF && i + 1 < line.size() && (line[i + 1] & 0xFF) == 0xBF);
    if (control || mark)
      return Fail(2013, u"non-printable character (%#x) is not allowed, at column %u",
                  {Hex(c), Decimal(static_cast<long long>(i) + 1)});
  }
  return Statement(line);
}

bool Parser::Statement(const Text& line) {
  // Decides what a line is by its first word, and the order of the tests matters: comments, then
  // keywords, then actions, and whatever remains is taken for an assignment. Expects a trimmed
  // line that isn't empty, since line[0] is read below.
  if (line.compare(0, 2, u"//") == 0 || line.compare(0, 2, u"--") == 0)
    return Comment(line.substr(Skip_blanks(line, 2)));
  static const Text kSeparators = u" (=,:\t\n<";
  if (kSeparators.find(line[0]) != Text::npos)
    return Fail(2014, u"invalid character '%c' at the beginning of the line", {Text(1, line[0])});
  // The word stops at the first separator, so "Count<---5" gives "Count" and "Goto:End" gives
  // "Goto". The handlers receive `end`, the index just after the word, and skip blanks from there
  // themselves.
  const size_t end = std::min(line.find_first_of(kSeparators), line.size());
  const Text word = line.substr(0, end);

  if (Equal_no_case(word, u"Comment")) {
    // The text after the word and one separator.
    return Comment(end < line.size() ? line.substr(Skip_blanks(line, end + 1)) : Text());
  }
  // Used with the comma operator below: the call context is cleared first, and then the handler's
  // answer is returned.
  const auto ends_call = [&] { callContext_ = nullptr; };
  if (Equal_no_case(word, u"Script")) return ends_call(), Script_name(word, line, end);
  if (Equal_no_case(word, u"Profile")) return ends_call(), Profile(word, line, end);
  if (Equal_no_case(word, u"String")) return ends_call(), Variable(word, line, end, SCRIPT_NODE_STRING_VARIABLE);
  if (Equal_no_case(word, u"Number")) return ends_call(), Variable(word, line, end, SCRIPT_NODE_NUMBER_VARIABLE);
  if (Equal_no_case(word, u"Boolean")) return ends_call(), Variable(word, line, end, SCRIPT_NODE_BOOLEAN_VARIABLE);
  if (Equal_no_case(word, u"Activate")) return ends_call(), Activate(word, line, end);
  // The one keyword matched with its case. A line beginning "parameter" passes on to the action
  // table and then to Assignment.
  if (word == u"Parameter") return ends_call(), Parameter(word, line, end);
  // Only a quoted first value selects the form with terminal and key names, as in
  // Keypress_Key("VT100", "..."). Other spellings fall through to the normal action, which takes
  // its values by signature.
  if (Equal_no_case(word, u"Keypress_Key")) {
    const size_t open = Skip_blanks(line, end);
    if (open < line.size() && line[open] == u'(' && Skip_blanks(line, open + 1) < line.size() &&
        line[Skip_blanks(line, open + 1)] == u'"')
      return ends_call(), Keypress_by_name(word, line, end);
  }
  const int code = Find_action_code(word);
  if (code >= 0) {
    callContext_ = nullptr;
    // Goto and Label are always written with a colon. Call has two forms: "Call: name" is read
    // here, while "Call(...)" goes to Action_line, where positional values may follow the name.
    if (code == ACTION_GOTO || code == ACTION_LABEL) return Label_line(static_cast<uint32_t>(code), word, line, end);
    if (code == ACTION_CALL && Skip_blanks(line, end) < line.size() && line[Skip_blanks(line, end)] == u':')
      return Label_line(ACTION_CALL, word, line, end);
    return Action_line(static_cast<uint32_t>(code), word, line, end, nullptr);
  }
  // Nothing has recognised the word, so it should be a variable or, after a Call, an exchange
  // name. Assignment also reports misspelt actions, with message 2025.
  return Assignment(word, line, end);
}

bool Parser::Comment(const Text& text) {
  ActionHolder holder;
  holder.action = New_action(ACTION_COMMENT);
  if (!holder.action || !Set_text(&holder.action->values[0], Narrow(text))) return false;
  Append_action(holder.Release());
  return true;
}

bool Parser::Keyword_value(const Text& word, const Text& line, size_t after, Text* value) {
  size_t at = Skip_blanks(line, after);
  if (at >= line.size() || line[at] != u'(') return Fail(2004, u"missing '(' after keyword '%s'", {word});
  at = Skip_blanks(line, at + 1);
  // The value ends at the first closing parenthesis, so a name can't contain one. "Script( a)b )"
  // finds the value "a" and then fails with 2008 on the "b".
  const size_t close = line.find(u')', at);
  if (close == Text::npos) return Fail(2007, u"missing ')' after parameter to keyword '%s'", {word});
  *value = Trim(line.substr(at, close - at));
  if (value->empty()) return Fail(2005, u"missing parameter for keyword '%s'", {word});
  for (size_t i = close + 1; i < line.size(); ++i)
    if (!Is_blank(line[i]) && line[i] != u'\n')
      return Fail(2008, u"extra character(s) after parameter for keyword '%s'", {word});
  return true;
}

// A declared name may be neither an action's name nor a keyword; the
// keywords are compared without case for script and profile names, with
// case for variables.
bool Parser::Check_name(const Text& name, bool isVariable) {
  if (Find_action_code(name) >= 0)
    return Fail(2021, u"the value '%s' is an action, which is not allowed in the script text editor.", {name});
  for (const char16_t* keyword : kKeywords)
    if (isVariable ? name == keyword : Equal_no_case(name, keyword))
      return Fail(2021, u"the value '%s' is a keyword, which is not allowed in the script text editor.", {name});
  return true;
}

bool Parser::Script_name(const Text& word, const Text& line, size_t after) {
  if (scriptSeen_) return Fail(2002, u"keyword Script already used");
  if (declarationSeen_) return Fail(2003, u"keyword Script must be the first statement");
  Text name;
  if (!Keyword_value(word, line, after, &name) || !Check_name(name, false)) return false;
  // The name goes through a local field, so script_->name changes only when the length has been
  // accepted.
  char field[kScriptNameSize];
  if (!Name_bytes(name, field)) return false;
  std::memcpy(script_->name, field, kScriptNameSize);
  scriptSeen_ = true;
  return true;
}

bool Parser::Profile(const Text& word, const Text& line, size_t after) {
  if (!Declaration()) return false;
  Text name;
  if (!Keyword_value(word, line, after, &name) || !Check_name(name, false)) return false;
  char field[kScriptNameSize];
  if (!Name_bytes(name, field)) return false;
  // Allocated after every check has passed. From here nothing can fail, so the host can't be left
  // unlinked.
  auto* host = static_cast<QX_Macro_Host*>(std::calloc(1, sizeof(QX_Macro_Host)));
  if (!host) return Out_of_memory(u"a profile", 108);
  host->kind = SCRIPT_NODE_HOST;
  std::memcpy(host->name, field, kScriptNameSize);
  if (lastHost_) lastHost_->next = host;
  else script_->hosts = host;
  lastHost_ = host;
  return true;
}

bool Parser::Declare_variable(const Text& name, uint32_t kind, bool persistent, bool parameter) {
  // Variable names appear as bare words in values and assignments, where a blank ends the word. A
  // name with a blank could never be found again.
  if (name.find_first_of(u" \t") != Text::npos)
    return Fail(2021, u"no spaces or tabs are allowed in variable names '%s'", {name});
  if (!Check_name(name, true)) return false;
  char field[kScriptNameSize];
  if (!Name_bytes(name, field)) return false;
  static const char16_t* const kInUse[] = {u"The variable name '%s' is already in use by a string variable",
                                           u"The variable name '%s' is already in use by a number variable",
                                           u"The variable name '%s' is already in use by a boolean variable"};
  // One name space covers all three kinds and the parameters. The kind of the earlier variable
  // picks the message: 2009 for string, 2010 for number, 2011 for boolean.
  if (const QX_Macro_Variable* other = names_.Find(field))
    return Fail(2009 + (other->kind - SCRIPT_NODE_STRING_VARIABLE), kInUse[other->kind - SCRIPT_NODE_STRING_VARIABLE], {name});
  auto* variable = static_cast<QX_Macro_Variable*>(std::calloc(1, sizeof(QX_Macro_Variable)));
  if (!variable) return Out_of_memory(u"a variable", 112);
  variable->kind = kind;
  std::memcpy(variable->name, field, kScriptNameSize);
  variable->persistent = persistent ? 1 : 0;
  variable->parameter = parameter ? 1 : 0;
  // A reference into lastVariable_, so the assignment to `last` below moves the stored end of the
  // list. The first variable of a kind becomes the head that Script_variable_list gives.
  QX_Macro_Variable*& last = lastVariable_[kind - SCRIPT_NODE_STRING_VARIABLE];
  if (last) last->next = variable;
  else *Script_variable_list(script_, kind) = variable;
  last = variable;
  names_.Add(variable);
  return true;
}

bool Parser::Variable(const Text& word, const Text& line, size_t after, uint32_t kind) {
  if (!Declaration()) return false;
  size_t at = Skip_blanks(line, after);
  if (at >= line.size() || line[at] != u'(') return Fail(2004, u"missing '(' after keyword '%s'", {word});
  at = Skip_blanks(line, at + 1);
  // Finds whichever comes first, the comma before a second value or the closing parenthesis.
  // "String( s )" stops at the parenthesis and isn't persistent; "String( s, True )" stops at the
  // comma and reads on.
  const size_t stop = line.find_first_of(u",)", at);
  if (stop == Text::npos) return Fail(2007, u"missing ')' after parameter to keyword '%s'", {word});
  const Text name = Trim(line.substr(at, stop - at));
  if (name.empty()) return Fail(2005, u"missing parameter for keyword '%s'", {word});
  bool persistent = false;
  size_t close = stop;
  if (line[stop] == u',') {
    close = line.find(u')', stop);
    if (close == Text::npos) return Fail(2007, u"missing ')' after parameter to keyword '%s'", {word});
    const Text second = Trim(line.substr(stop + 1, close - stop - 1));
    if (second.empty()) return Fail(2005, u"missing second parameter for keyword '%s'", {word});
    if (Equal_no_case(second, u"TRUE")) persistent = true;
    else if (!Equal_no_case(second, u"FALSE"))
      return Fail(2006, u"second parameter for keyword '%s' must be True or False", {word});
  }
  for (size_t i = close + 1; i < line.size(); ++i)
    if (!Is_blank(line[i]) && line[i] != u'\n')
      return Fail(2008, u"extra character(s) after parameter for keyword '%s'", {word});
  return Declare_variable(name, kind, persistent, false);
}

bool Parser::Parameter(const Text& word, const Text& line, size_t after) {
  if (!Declaration()) return false;
  // "(" must follow at once; otherwise the type is read from where it
  // stands, and is then no type.
  const size_t start = after < line.size() && line[after] == u'(' ? after + 1 : Skip_blanks(line, after);
  const size_t comma = line.find(u',', start);
  if (comma == Text::npos) return Fail(2005, u"missing comma in line containing keyword '%s'", {word});
  const size_t close = line.find(u')', comma);
  if (close == Text::npos) return Fail(2007, u"missing ')' in line containing keyword '%s'", {word});
  // npos is the largest size_t, so when no second comma exists the comparison is false and the
  // line passes.
  if (line.find(u',', comma + 1) < close) return Fail(2008, u"extra ',' in line containing keyword '%s'", {word});
  for (size_t i = close + 1; i < line.size(); ++i)
    if (!Is_blank(line[i])) return Fail(2008, u"extra character(s) in line containing keyword '%s'", {word});
  const Text type = Trim(line.substr(start, comma - start));
  const Text name = Trim(line.substr(comma + 1, close - comma - 1));
  uint32_t character = 0, kind = 0;
  if (type == u"String") character = kParameterString, kind = SCRIPT_NODE_STRING_VARIABLE;
  else if (type == u"Number") character = kParameterNumber, kind = SCRIPT_NODE_NUMBER_VARIABLE;
  else if (type == u"Boolean") character = kParameterBoolean, kind = SCRIPT_NODE_BOOLEAN_VARIABLE;
  else return Fail(2006, u"invalid parameter type '%s'", {type});
  // Counted before the new parameter is added, so the last one allowed is number kMaxParameters.
  // The limit also keeps this walk short.
  int count = 0;
  for (const QX_Macro_Parameter* p = script_->parameters; p; p = p->next) ++count;
  if (count >= kMaxParameters) return Fail(2016, u"too many Parameters; maximum is %d", {Decimal(kMaxParameters)});
  if (name.empty()) return Fail(2005, u"missing parameter for keyword '%s'", {word});
  if (!Declare_variable(name, kind, false, true)) return false;
  // By now the variable is already in the script's list. If this allocation fails, the variable
  // stays there and goes when the script is freed.
  auto* parameter = static_cast<QX_Macro_Parameter*>(std::calloc(1, sizeof(QX_Macro_Parameter)));
  if (!parameter) return Out_of_memory(u"a parameter", 120);
  parameter->kind = SCRIPT_NODE_PARAMETER;
  parameter->typeCharacter = character;
  parameter->variableKind = kind;
  // The result needs no check: Declare_variable has just converted the same name within the same
  // limit.
  Name_bytes(name, parameter->name);
  if (lastParameter_) lastParameter_->next = parameter;
  else script_->parameters = parameter;
  lastParameter_ = parameter;
  // Having a parameter makes a script callable without Activate( From_Other_Script ).
  // Script_text_of relies on this and leaves that line out for a script with parameters.
  script_->callable = 1;
  return true;
}

// The comma-separated values of an Activate or a key pressed by name, in
// parentheses that close the line, each trimmed and not empty; `kind`
// ("keyword" or "action") names the word in the messages.
bool Parser::Value_list(const Text& word, const Text& kind, const Text& line, size_t after, size_t most,
                        std::vector<Text>* values) {
  const bool action = kind == u"action";
  const size_t open = Skip_blanks(line, after);
  if (open >= line.size() || line[open] != u'(')
    return Fail(2004, action ? u"missing '(' after action '%s'" : u"missing '(' after keyword '%s'", {word});
  // Searches from the right, so the list reaches to the last parenthesis of the line. Any earlier
  // one falls inside and is refused by the character test below.
  const size_t close = line.rfind(u')');
  if (close == Text::npos || close < open)
    return Fail(2007, action ? u"missing ')' after parameter to action '%s'" : u"missing ')' after parameter to keyword '%s'",
                {word});
  for (size_t i = close + 1; i < line.size(); ++i)
    if (!Is_blank(line[i]) && line[i] != u'\n')
      return Fail(2008, action ? u"extra character(s) after parameter for action '%s'"
                               : u"extra character(s) after parameter for keyword '%s'",
                  {word});
  const Text inside = Trim(line.substr(open + 1, close - open - 1));
  if (inside.empty())
    return Fail(2005, action ? u"missing parameter for action '%s'" : u"missing parameter for keyword '%s'", {word});
  if (inside.size() <= 2)
    return Fail(2006, action ? u"invalid parameter for action '%s'" : u"invalid parameter for keyword '%s'", {word});
  // For a keyword all ASCII punctuation but underscore and comma is refused; testing c < 0x80
  // first keeps ispunct within the range it is defined for. For an action quotes must pass because
  // the names are quoted, while 0x23 to 0x2B takes in both parentheses.
  for (char16_t c : inside) {
    // A key's name may hold more punctuation than an activation's values.
    const bool refused =
        action ? c == 0x21 || (c >= 0x23 && c <= 0x2B) || c == u'.' || c == u':' || (c >= 0x3C && c <= 0x40) ||
                     c == u'[' || c == 0x60 || (c >= 0x7B && c <= 0x7E)
               : c < 0x80 && std::ispunct(static_cast<int>(c)) && c != u'_' && c != u',';
    if (refused) return Fail(2014, u"invalid character (%c) is not allowed", {Text(1, c)});
  }
  // Splits at every comma, inside quotes too. The count is tested after each value is added, so
  // with a limit of 3 the fourth value ends the line. An empty piece, as in "a,,b", fails before
  // that.
  size_t from = 0;
  while (true) {
    const size_t comma = inside.find(u',', from);
    const Text value = Trim(inside.substr(from, comma == Text::npos ? Text::npos : comma - from));
    if (value.empty()) return Fail(2015, u"parameter cannot be empty");
    values->push_back(value);
    if (values->size() > most)
      return Fail(2016, most == 3 ? u"too many parameters; maximum is 3" : u"too many parameters; maximum is 2");
    if (comma == Text::npos) break;
    from = comma + 1;
  }
  return true;
}

bool Parser::Activate(const Text& word, const Text& line, size_t after) {
  if (!Declaration()) return false;
  std::vector<Text> values;
  if (!Value_list(word, u"keyword", line, after, 3, &values)) return false;
  const Text& method = values[0];
  struct Simple {
    const char16_t* name;
    uint8_t QX_Macro::*flag;
  };
  // These methods only raise a flag of the script, named here by a pointer to the member. A new
  // method without values needs one more row.
  static const Simple kSimple[] = {{u"From_Menu", &QX_Macro::runFromMenu},
                                   {u"Connection", &QX_Macro::runAtConnect},
                                   {u"Screen_Update", &QX_Macro::runOnScreenUpdate},
                                   {u"From_Other_Script", &QX_Macro::callable}};
  for (const Simple& simple : kSimple) {
    if (!Equal_no_case(method, simple.name)) continue;
    if (values.size() > 1)
      return Fail(2016, u"too many parameters; maximum is 1 for %s", {simple.name});
    script_->*simple.flag = 1;
    return true;
  }
  if (Equal_no_case(method, u"On_Key")) {
    if (values.size() < 3) return Fail(2015, u"not enough parameters; there must be 3 for On_Key");
    // The key is always read as hexadecimal, with or without 0x: "0x70" and "70" both give 7 * 16
    // + 0 = 112. At most 16 digits are accepted, which is what 64 bits hold, so the sum can't
    // overflow before the range test.
    Text digits = values[1];
    if (digits.size() > 2 && digits[0] == u'0' && Fold(digits[1]) == u'x') digits = digits.substr(2);
    unsigned long long key = 0;
    bool valid = !digits.empty() && digits.size() <= 16;
    for (char16_t c : digits) {
      const int digit = c >= u'0' && c <= u'9' ? c - u'0' : Fold(c) >= u'a' && Fold(c) <= u'f' ? Fold(c) - u'a' + 10 : -1;
      if (digit < 0) valid = false;
      else key = key * 16 + static_cast<unsigned>(digit);
    }
    if (!valid || key == 0 || key > 0xFFFF)
      return Fail(2017, u"invalid key value (%s = %#x); must be 1-0xFFFF",
                  {values[1], Hex(static_cast<unsigned long>(valid ? key & 0xFFFFFFFFu : 0))});
    uint8_t modifier = 0;
    if (Equal_no_case(values[2], u"None")) modifier = kScriptModifierNone;
    else if (Equal_no_case(values[2], u"Alt")) modifier = kScriptModifierAlt;
    else if (Equal_no_case(values[2], u"Ctrl")) modifier = kScriptModifierControl;
    else if (Equal_no_case(values[2], u"Shift")) modifier = kScriptModifierShift;
    else
      return Fail(2018, u"invalid key modifier (%s); must be \"None\" or \"Alt\" or \"Ctrl\" or \"Shift\"", {values[2]});
    // There is room for one key, so a later On_Key line replaces an earlier one. The cast loses
    // nothing because the value was limited to 0xFFFF above.
    script_->hotKey = static_cast<uint16_t>(key);
    script_->hotKeyModifier = modifier;
    return true;
  }
  if (Equal_no_case(method, u"On_Input")) {
    if (values.size() < 3) return Fail(2015, u"not enough parameters; there must be 3 for On_Input");
    // Both variables must have been declared on earlier lines. That is why Script_text_of writes
    // all the variables before the Activate lines.
    QX_Macro_Variable* data = Find_variable(values[1]);
    if (!data) return Fail(2021, u"unknown String variable: %s", {values[1]});
    if (data->kind != SCRIPT_NODE_STRING_VARIABLE) return Fail(2021, u"variable '%s' must be a String variable", {values[1]});
    QX_Macro_Variable* type = Find_variable(values[2]);
    if (!type) return Fail(2021, u"unknown Number variable: %s", {values[2]});
    if (type->kind != SCRIPT_NODE_NUMBER_VARIABLE) return Fail(2021, u"variable '%s' must be a Number variable", {values[2]});
    // These are plain pointers to variables in the script's own lists. Both are set together,
    // after all four checks, so a failed line changes neither.
    script_->scanDataVariable = data;
    script_->scanTypeVariable = type;
    return true;
  }
  return Fail(2012, u"invalid activation method '%s'", {method});
}

bool Parser::Keypress_by_name(const Text& word, const Text& line, size_t after) {
  if (!Declaration()) return false;
  std::vector<Text> values;
  if (!Value_list(word, u"action", line, after, 2, &values)) return false;
  const auto unquote = [](const Text& value, Text* out) {
    if (value.size() < 2 || value.front() != u'"' || value.back() != u'"') return false;
    *out = value.substr(1, value.size() - 2);
    return true;
  };
  Text emulation, key;
  // The answer isn't tested here. A first value without quotes leaves `emulation` empty, which
  // matches no name below and ends as an unknown terminal type.
  unquote(values[0], &emulation);
  if (values.size() < 2 || !unquote(values[1], &key)) return Fail(2006, u"the second parameter must be a quoted string");
  struct Emulation {
    const char16_t* name;
    int code;
  };
  static const Emulation kEmulations[] = {{u"3270", 17}, {u"5250", 7}, {u"VT100", 21},
                                          {u"VT220", 20}, {u"HP", 18},  {u"WEB", 26}};
  int code = -1;
  for (const Emulation& e : kEmulations)
    if (Equal_no_case(emulation, e.name)) code = e.code;
  if (code < 0) return Fail(2006, u"unknown terminal type: %s", {emulation});
  const KeyNameList* list = Key_name_list_for_terminal_type(code);
  DWORD id = 0;
  // Entries with id 0 are passed over, because 0 means "not found" in this loop and in the tests
  // after it. The first match wins.
  if (list && key.size() <= 30) {
    const std::string narrow = Narrow(key);
    for (int i = 0; i < list->count && !id; ++i)
      if (list->entries[i].id && Compare_no_case(list->entries[i].name, narrow.c_str()) == 0) id = list->entries[i].id;
  }
  // "Return" is accepted as another name for Enter on every terminal type, but only when the
  // terminal's own list has no key of that name.
  if (!id && Equal_no_case(key, u"Return")) id = kEnterKeyNameId;
  if (!id) return Fail(2006, u"unknown keypress key: %s", {key});
  ActionHolder holder;
  holder.action = New_action(ACTION_KEYPRESS_KEY);
  if (!holder.action) return false;
  QX_Macro_Value& value = holder.action->values[0];
  value.kind = SCRIPT_NODE_VALUE;
  value.valueKind = VALUE_CONSTANT_NUMBER;
  // The terminal code takes the top byte and the key id is added below it: code 17 for 3270 gives
  // 0x11000000 plus the id. numberFlag gets 1, as Number gives a hexadecimal constant.
  value.payload.number = static_cast<int32_t>((static_cast<uint32_t>(code) << 24) + id);
  value.numberFlag = 1;
  Append_action(holder.Release());
  return true;
}

// Reads "Goto: x", "Label: x" and "Call: x", which share one syntax. Only the form of the name is
// checked, not whether a target exists, so a Goto may come before its Label.
bool Parser::Label_line(uint32_t code, const Text& word, const Text& line, size_t after) {
  const size_t colon = Skip_blanks(line, after);
  if (colon >= line.size() || line[colon] != u':') return Fail(2019, u"missing ':' after keyword '%s'", {word});
  const Text label = Trim(line.substr(colon + 1));
  const bool call = code == ACTION_CALL;
  if (label.empty()) return Fail(2015, call ? u"the macro name cannot be blank" : u"the label cannot be blank");
  if (label.find_first_of(u" \t") != Text::npos)
    return Fail(2014, call ? u"blank characters are not allowed in the macro name"
                           : u"blank characters are not allowed in the label");
  if (label.find(u'(') != Text::npos) return Fail(2030, u"the label(%s) cannot be an action", {label});
  // Sees only the variables declared so far, so a declaration further down the text isn't compared
  // with this label.
  if (Find_variable(label)) return Fail(2030, u"the label(%s) cannot be a variable", {label});
  ActionHolder holder;
  holder.action = New_action(code);
  if (!holder.action || !Set_text(&holder.action->values[0], Narrow(label))) return false;
  Append_action(holder.Release());
  // Taken after Append_action, when lastAction_ is the Call just linked. The exchange lines that
  // follow attach to it.
  if (call) callContext_ = lastAction_;
  return true;
}

bool Parser::Action_line(uint32_t code, const Text& word, const Text& line, size_t after,
                         QX_Macro_Variable* assigned) {
  ActionHolder holder;
  holder.action = New_action(code);
  if (!holder.action) return false;
  // Set before the values are read. It is null for an action on its own line and the target
  // variable for "x = Action(...)".
  holder.action->assigned = assigned;
  uint32_t types[kScriptValueCount] = {};
  // The signature decides whether parentheses may be left out: yes for an action without values
  // and for one whose single value is ARG_ANY. All others need "(".
  const int count = Get_action_signature(code, nullptr, types);
  const size_t at = Skip_blanks(line, after);
  if (at < line.size() && line[at] == u'(') {
    size_t end = 0;
    if (!Values(holder.action, word, line, at, 0, &end)) return false;
    // Values stops just after the action's own closing parenthesis, so anything but blanks from
    // there on is text that belongs to nothing.
    if (Skip_blanks(line, end) < line.size()) return Fail(2020, u"extra characters after action '%s'", {word});
  } else if (count == 0) {
    if (at < line.size()) return Fail(2020, u"extra characters after keyword '%s'", {word});
  } else if (count == 1 && types[0] == ARG_ANY) {
    if (at < line.size()) return Fail(2020, u"extra characters after action '%s'", {word});
  } else {
    return Fail(2004, u"missing '(' after keyword '%s'", {word});
  }
  Append_action(holder.Release());
  if (code == ACTION_CALL) callContext_ = lastAction_;
  return true;
}

// Reads the list from the "(" at `at`, one value per pass, until One_value reports the closing
// parenthesis. At least one value is needed: "()" and "(a,)" both fail with 2031, since a comma or
// parenthesis stands where a value should begin. Nested actions come back here with a greater
// depth.
bool Parser::Values(QX_Macro_Action* action, const Text& name, const Text& line, size_t at, int depth, size_t* end) {
  uint32_t types[kScriptValueCount] = {};
  const int count = Get_action_signature(action->code, nullptr, types);
  const bool call = action->code == ACTION_CALL;
  size_t position = at + 1;
  int given = 0;
  while (true) {
    position = Skip_blanks(line, position);
    if (position >= line.size()) return Fail(2007, u"missing ')' after parameter to action '%s'", {name});
    if (line[position] == u',' || line[position] == u')')
      return Fail(2031, u"action(%s): unexpected-character '%c'", {name, Text(1, line[position])});
    // Values after a Call's script name are its positional entries.
    const int limit = call ? 1 + 4 : count;
    if (given >= limit)
      return Fail(2016, u"action(%s): too many parameter values(%d or more); limit is %d",
                  {name, Decimal(given + 1), Decimal(limit)});
    bool isEnd = false;
    // A Call's first value is the script name and follows the signature. Up to four more become
    // positional exchanges instead of entries in action->values, so types[given] is never read for
    // them.
    if (call && given >= 1) {
      QX_Macro_Exchange* entry = New_exchange();
      if (!entry) return false;
      // Linked before it is filled. The entry belongs to the action from then on, so a value that
      // fails below must not free it here.
      Append_exchange(action, entry);
      entry->positional = 1;
      if (!One_value(&entry->value, name, given + 1, ARG_EXCHANGE_VALUE, line, &position, depth, &isEnd)) return false;
      // A variable passed by position also takes a value back, the same mark that "<-->" sets on
      // an exchange line. Constants and nested actions can't receive one.
      if (entry->value.valueKind & VALUE_SOURCE_VARIABLE) entry->returnFlag = 1;
    } else {
      action->values[given].kind = SCRIPT_NODE_VALUE;
      if (!One_value(&action->values[given], name, given + 1, types[given], line, &position, depth, &isEnd))
        return false;
    }
    ++given;
    if (isEnd) break;
  }
  *end = position;
  return Fill_missing(action, name, given, count, types);
}

// One value from `*at`, up to and over its "," or ")" (`*isEnd` for ")").
bool Parser::One_value(QX_Macro_Value* value, const Text& name, int index, uint32_t type, const Text& line,
                       size_t* at, int depth, bool* isEnd) {
  // The caller has already skipped blanks and made sure that a character is there. On success
  // `*at` lies just after the comma or parenthesis that ended the value; on failure neither `*at`
  // nor `*isEnd` is written.
  size_t position = *at;
  if (line[position] == u'"') {
    Text text;
    const size_t after = Quoted(line, position, &text);
    if (after == Text::npos)
      return Fail(2029, u"action(%s) parameter %d: no closing quote found in string(%s)",
                  {name, Decimal(index), line.substr(position)});
    position = Skip_blanks(line, after);
    if (position >= line.size() || (line[position] != u',' && line[position] != u')'))
      return Fail(2008, u"action(%s) parameter %d: extra character(s) after parameter", {name, Decimal(index)});
    // A quoted string passes when the argument takes constants or variables. Only an argument
    // limited to actions refuses it.
    if (!Accepts_source(type, VALUE_SOURCE_CONSTANT) && !Accepts_source(type, VALUE_SOURCE_VARIABLE))
      return Fail(2030, u"action(%s) parameter %d: the parameter(%s) must be a constant or variable",
                  {name, Decimal(index), u"\"" + text + u"\""});
    if (!Accepts_type(type, VALUE_TYPE_STRING))
      return Fail(2030, u"action(%s) parameter %d: the parameter(%s) type(String) must be the type(%s)",
                  {name, Decimal(index), u"\"" + text + u"\"", Type_name(type)});
    if (!String_value(value, text)) return false;
    *isEnd = line[position] == u')';
    *at = position + 1;
    return true;
  }
  static const Text kWordEnd = u"(),= \t";
  // The character after the word decides its meaning: "(" makes it a nested action, "=" the target
  // of one, and a comma or ")" a plain word. Blanks before that character are allowed, so "Action
  // (1)" works too.
  size_t stop = std::min(line.find_first_of(kWordEnd, position), line.size());
  const Text word = line.substr(position, stop - position);
  size_t next = Skip_blanks(line, stop);
  if (next < line.size() && line[next] == u'(') {
    position = next;
    if (!Nested_action(value, name, index, type, word, nullptr, line, &position, depth)) return false;
  } else if (next < line.size() && line[next] == u'=' ) {
    // variable = Action( values ) inside a value.
    QX_Macro_Variable* assigned = Find_variable(word);
    if (!assigned) return Fail(2021, u"Unknown variable '%s'", {word});
    size_t actionAt = Skip_blanks(line, next + 1);
    stop = std::min(line.find_first_of(kWordEnd, actionAt), line.size());
    const Text actionWord = line.substr(actionAt, stop - actionAt);
    position = Skip_blanks(line, stop);
    if (position >= line.size() || line[position] != u'(')
      return Fail(2024, u"invalid assignment for variable '%s'", {word});
    if (!Nested_action(value, name, index, type, actionWord, assigned, line, &position, depth)) return false;
  } else {
    if (next >= line.size()) return Fail(2007, u"missing ')' after parameter to action '%s'", {name});
    if (line[next] != u',' && line[next] != u')')
      return Fail(2031, u"action(%s) parameter %d (%s): unexpected character '%c'",
                  {name, Decimal(index), word, Text(1, line[next])});
    if (!Word_value(value, name, index, type, word)) return false;
    position = next;
  }
  *isEnd = line[position] == u')';
  *at = position + 1;
  return true;
}

// Takes `*at` on the "(" and leaves it on the comma or ")" after the nested action, so One_value
// can finish all its forms alike. `value` is written only at the very end, so a failure leaves no
// pointer to a freed action in it.
bool Parser::Nested_action(QX_Macro_Value* value, const Text& name, int index, uint32_t type, const Text& actionWord,
                           QX_Macro_Variable* assigned, const Text& line, size_t* at, int depth) {
  const int code = Find_action_code(actionWord);
  if (code < 0) return Fail(2025, u"unknown action '%s'", {actionWord});
  if (!Accepts_source(type, VALUE_SOURCE_ACTION))
    return Fail(2030, u"action(%s) parameter %d: the parameter(%s) cannot be an action", {name, Decimal(index), actionWord});
  const uint32_t result = Get_action_result_type(static_cast<uint32_t>(code)) & VALUE_TYPE_MASK;
  // An argument that takes any type also accepts an action without a result. A narrower one needs
  // a result that shares a type with it.
  if ((type & VALUE_TYPE_MASK) != VALUE_TYPE_MASK && (result == 0 || !Accepts_type(type, result)))
    return Fail(2030, u"action(%s) parameter %d: the parameter type(%s) doesn't match the return type(%s) for the action(%s)",
                {name, Decimal(index), Type_name(type), result ? Type_name(result) : Text(u"None"), actionWord});
  // The action on the line itself has depth 0 and its first nested action depth 1. Testing before
  // the recursion bounds the stack that a deeply nested line can use.
  if (depth + 1 > kScriptNestingLimit)
    return Fail(2038, u"too many nested calls(%u or more); maximum is %u",
                {Decimal(depth + 1), Decimal(kScriptNestingLimit)});
  // An action without a declared result skips this test, because there is no type to compare with
  // the variable's.
  if (assigned && result && Variable_kind_of_type(result) != assigned->kind)
    return Fail(2026, u"variable '%s' type '%s' is not the same as the action '%s' return type '%s'",
                {Widen(assigned->name), Variable_type_name(assigned->kind), actionWord, Type_name(result)});
  ActionHolder holder;
  holder.action = New_action(static_cast<uint32_t>(code));
  if (!holder.action) return false;
  holder.action->assigned = assigned;
  size_t end = 0;
  if (!Values(holder.action, actionWord, line, *at, depth + 1, &end)) return false;
  end = Skip_blanks(line, end);
  if (end >= line.size() || (line[end] != u',' && line[end] != u')'))
    return Fail(2031, u"action(%s) : unexpected character '%c'",
                {actionWord, end < line.size() ? Text(1, line[end]) : Text()});
  // An action without a result is stored as a string value, so the type bits are never empty.
  // Release hands the whole nested tree over to `value`.
  value->valueKind = VALUE_SOURCE_ACTION | (result ? result : VALUE_TYPE_STRING);
  value->payload.action = holder.Release();
  *at = end;
  return true;
}

bool Parser::Number(const Text& word, QX_Macro_Value* value) {
  if (word.size() > 2 && word[0] == u'0' && Fold(word[1]) == u'x') {
    // Ten characters are "0x" and eight digits, exactly 32 bits. 0xFFFFFFFF is accepted and stored
    // as -1.
    if (word.size() > 10) return false;
    uint32_t number = 0;
    for (size_t i = 2; i < word.size(); ++i) {
      const char16_t c = Fold(word[i]);
      const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
      if (digit < 0) return false;
      number = number * 16 + static_cast<uint32_t>(digit);
    }
    value->valueKind = VALUE_CONSTANT_NUMBER;
    value->payload.number = static_cast<int32_t>(number);
    value->numberFlag = 1;
    return true;
  }
  // Decimal, with an optional sign. "0x" alone and signed hexadecimal such as "-0x10" also arrive
  // here and fail on the letter x.
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == u'+' || word[i] == u'-')) negative = word[i++] == u'-';
  if (i >= word.size()) return false;
  long long number = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < u'0' || word[i] > u'9') return false;
    number = number * 10 + (word[i] - u'0');
    // Stops one above INT32_MAX so that -2147483648 can still be read; a positive 2147483648
    // passes here and fails the range test below. Leaving early also keeps a long run of digits
    // from overflowing.
    if (number > 0x80000000LL) return false;
  }
  if (negative) number = -number;
  if (number > INT32_MAX || number < INT32_MIN) return false;
  value->valueKind = VALUE_CONSTANT_NUMBER;
  value->payload.number = static_cast<int32_t>(number);
  // numberFlag tells the two notations apart: 0 for decimal, 1 for hexadecimal.
  value->numberFlag = 0;
  return true;
}

bool Parser::Word_value(QX_Macro_Value* value, const Text& name, int index, uint32_t type, const Text& word) {
  if (!Accepts_source(type, VALUE_SOURCE_CONSTANT) && !Accepts_source(type, VALUE_SOURCE_VARIABLE))
    return Fail(2030, u"action(%s) parameter %d: the parameter(%s) must be a constant or variable",
                {name, Decimal(index), word});
  // Variables are tried before actions and constants, so a declared name wins over a constant
  // spelt the same.
  if (QX_Macro_Variable* variable = Find_variable(word)) {
    if (!Accepts_source(type, VALUE_SOURCE_VARIABLE))
      return Fail(2030, u"action(%s) parameter %d: the parameter(%s) cannot be a variable", {name, Decimal(index), word});
    static const uint32_t kTypes[] = {0, VALUE_TYPE_STRING, VALUE_TYPE_NUMBER, VALUE_TYPE_BOOLEAN};
    const uint32_t variableType = kTypes[variable->kind];
    if (!Accepts_type(type, variableType))
      return Fail(2030, u"action(%s) parameter %d: the variable parameter(%s) type(%s) must be the type(%s)",
                  {name, Decimal(index), word, Type_name(variableType), Type_name(type)});
    value->valueKind = VALUE_SOURCE_VARIABLE | variableType;
    value->payload.variable = variable;
    return true;
  }
  // A bare word can name an action only if that action takes no values and returns a type the
  // argument accepts. Those that need values must be written with parentheses, which leads to
  // Nested_action.
  const int code = Find_action_code(word);
  if (code >= 0) {
    const uint32_t result = Get_action_result_type(static_cast<uint32_t>(code)) & VALUE_TYPE_MASK;
    if (!Accepts_source(type, VALUE_SOURCE_ACTION))
      return Fail(2030, u"action(%s) parameter %d: the parameter(%s) cannot be an action", {name, Decimal(index), word});
    if (Get_action_signature(static_cast<uint32_t>(code)) > 0)
      return Fail(2030, u"action(%s) parameter %d: the action parameter(%s) type(%s) requires arguments",
                  {name, Decimal(index), word, Type_name(result)});
    if (!result || !Accepts_type(type, result))
      return Fail(2030, u"action(%s) parameter %d: the action parameter(%s) type(%s) must return type(%s)",
                  {name, Decimal(index), word, result ? Type_name(result) : Text(u"None"), Type_name(type)});
    QX_Macro_Action* nested = New_action(static_cast<uint32_t>(code));
    if (!nested) return false;
    value->valueKind = VALUE_SOURCE_ACTION | result;
    value->payload.action = nested;
    return true;
  }
  uint32_t constantType = 0;
  if (Equal_no_case(word, u"TRUE") || Equal_no_case(word, u"FALSE")) {
    value->valueKind = VALUE_CONSTANT_BOOLEAN;
    value->payload.boolean = Equal_no_case(word, u"TRUE") ? 1 : 0;
    constantType = VALUE_TYPE_BOOLEAN;
  } else if (Number(word, value)) {
    constantType = VALUE_TYPE_NUMBER;
  } else {
    return Fail(2029, u"action(%s) parameter %d: the parameter(%s) is not valid", {name, Decimal(index), word});
  }
  if (!Accepts_source(type, VALUE_SOURCE_CONSTANT) || !Accepts_type(type, constantType)) {
    // Number, or the boolean branch, has already filled `value`. Its kind is taken back so that a
    // refused value doesn't look like a constant.
    value->valueKind = VALUE_NONE;
    return Fail(2030, constantType == VALUE_TYPE_BOOLEAN
                          ? u"action(%s) parameter %d: the parameter(%s) type(Boolean) must be the type(%s)"
                          : u"action(%s) parameter %d: the parameter(%s) type(Number) must be the type(%s)",
                {name, Decimal(index), word, Type_name(type)});
  }
  return true;
}

// Resolves the backslash escapes of a quoted string. Tabs are refused here although Parse allows
// them in a line; inside a string one is written \09. The column counts within the string, after
// doubled quotes have been reduced.
bool Parser::String_bytes(const Text& text, std::string* bytes) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] < 0x20 || text[i] == 0x7F)
      return Fail(2013, u"non-printable character (%#x) is not allowed, at column %u",
                  {Hex(text[i]), Decimal(static_cast<long long>(i) + 1)});
  const std::string raw = Narrow(text);
  bytes->clear();
  bool warned = false;
  const auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      *bytes += raw[i];
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '\\') {
      *bytes += '\\';
      ++i;
    } else if (i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
      *bytes += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
      i += 2;
    } else {
      *bytes += '\\';
      // A backslash that begins no escape is kept as it is. One warning is enough, since the
      // line's later messages would replace it anyway.
      if (!warned)
        Warn(1001, u"You should use two backslash characters (\"\\\\\") to represent a single backslash character");
      warned = true;
    }
  }
  return true;
}

bool Parser::String_value(QX_Macro_Value* value, const Text& text) {
  std::string bytes;
  if (!String_bytes(text, &bytes)) return false;
  return Set_text(value, bytes);
}

// Decides what happens when a list ends early. `given` values are already in place, and `types`
// comes from the signature of this same action.
bool Parser::Fill_missing(QX_Macro_Action* action, const Text& name, int given, int count, const uint32_t* types) {
  if (given >= count) return true;
  const uint32_t code = action->code;
  // Both may stop early, and their unused values stay as New_script_action made them.
  if (code == ACTION_RETURN || code == ACTION_CALL) return true;
  if (code == ACTION_SPEECH_FROM_TEXT && given >= 1) {
    // The value after the last one given becomes an empty string, so the action is complete
    // without it.
    action->values[given].kind = SCRIPT_NODE_VALUE;
    return Set_text(&action->values[given], std::string());
  }
  if (code == ACTION_BOOLEAN_AND || code == ACTION_BOOLEAN_OR || code == ACTION_STRING_COMBINE) {
    if (given == 0)
      return Fail(2032, u"action(%s): not enough parameter values(%d); there must be at least 2", {name, Decimal(given)});
    if (given == 1) Warn(1002, u"action(%s): not enough parameter values(%d); there must be at least 2", {name, Decimal(given)});
    for (int i = given; i < count; ++i) {
      QX_Macro_Value& value = action->values[i];
      value.kind = SCRIPT_NODE_VALUE;
      if (code == ACTION_STRING_COMBINE) {
        if (!Set_text(&value, std::string())) return false;
      } else {
        // The places left over get values that don't change the result: True for an And, False for
        // an Or, and the empty string for String_Combine above. "And" of a alone is thus a and
        // True, which is a.
        value.valueKind = VALUE_CONSTANT_BOOLEAN;
        value.payload.boolean = code == ACTION_BOOLEAN_AND ? 1 : 0;
      }
    }
    return true;
  }
  // Optional arguments (any kind) may be left out at the end.
  bool allOptional = true;
  for (int i = given; i < count; ++i) allOptional = allOptional && types[i] == ARG_ANY;
  if (allOptional) return true;
  return Fail(2032, u"action(%s): not enough parameter values(%d); there must be %d",
              {name, Decimal(given), Decimal(count)});
}

bool Parser::Assignment(const Text& word, const Text& line, size_t after) {
  // `word` may be followed by "=", or by "<---" or "<-->" while a Call is open. Without an open
  // Call the arrows aren't recognised, and the line fails below.
  size_t at = Skip_blanks(line, after);
  const bool exchange = callContext_ && (line.compare(at, 4, u"<---") == 0 || line.compare(at, 4, u"<-->") == 0);
  if (!exchange && (at >= line.size() || line[at] != u'=')) {
    // With none of the signs present, the message follows the likeliest meaning: a missing arrow
    // while a Call is open, a missing "=" after a known variable, and otherwise a misspelt action.
    if (callContext_) return Fail(2022, u"missing '<---' or '<-->' after variable '%s'", {word});
    if (Find_variable(word)) return Fail(2022, u"missing '=' after variable '%s'", {word});
    return Fail(2025, u"unknown action '%s'", {word});
  }
  const bool twoWay = exchange && line.compare(at, 4, u"<-->") == 0;
  at = Skip_blanks(line, at + (exchange ? 4 : 1));
  if (at >= line.size()) return Fail(2023, u"missing assignment for variable '%s'", {word});
  if (exchange) {
    if (!callContext_) return Fail(2039, u"the Call action was not found");
    QX_Macro_Exchange* entry = New_exchange();
    if (!entry) return false;
    // The name is stored without a lookup among this script's variables, since it names something
    // on the called script's side. Until it is linked, the entry has to be freed by hand on every
    // failure.
    if (!Name_bytes(word, entry->name)) {
      std::free(entry);
      return false;
    }
    // "<--->" is not a form: "<---" only passes the value in, and "<-->" also asks for one back.
    entry->returnFlag = twoWay ? 1 : 0;
    // The value with its closing: the rest is read as the only value of a
    // list that the line's end closes.
    const Text list = line.substr(at) + u")";
    size_t position = 0;
    bool isEnd = false;
    // "5" becomes "5)", which ends at position 2, the size of the list. "5, 6" stops after the
    // comma with isEnd false and is refused. A parenthesis too many ends the value before the list
    // does, and the position test catches it.
    if (!One_value(&entry->value, word, 1, ARG_EXCHANGE_VALUE, list, &position, 0, &isEnd) || !isEnd ||
        position != list.size()) {
      if (g_build.lastMessage.empty()) Fail(2024, u"invalid assignment for variable '%s'", {word});
      Clear_script_exchange(entry, false);
      std::free(entry);
      return false;
    }
    // Goes to the remembered Call, not to the last action, because comments or blank lines may
    // have been added since.
    Append_exchange(callContext_, entry);
    return true;
  }
  QX_Macro_Variable* variable = Find_variable(word);
  if (!variable) return Fail(2021, u"Unknown variable '%s'", {word});
  static const uint32_t kTypes[] = {0, VALUE_TYPE_STRING, VALUE_TYPE_NUMBER, VALUE_TYPE_BOOLEAN};
  const uint32_t variableType = kTypes[variable->kind];
  const Text rest = line.substr(at);
  // The quote is among the stops, so a right side that begins with a string leaves `right` empty.
  // The tests below depend on that.
  const size_t wordEnd = std::min(rest.find_first_of(u"(),= \t\""), rest.size());
  const Text right = rest.substr(0, wordEnd);
  const int code = Find_action_code(right);
  if (code >= 0) {
    const uint32_t result = Get_action_result_type(static_cast<uint32_t>(code)) & VALUE_TYPE_MASK;
    // Call is exempt because its result depends on the script it runs. Any other action must
    // return exactly the variable's type.
    if (code != ACTION_CALL && result != variableType)
      return Fail(2026, u"variable '%s' type '%s' is not the same as the action '%s' return type '%s'",
                  {word, Variable_type_name(variable->kind), right, result ? Type_name(result) : Text(u"None")});
    return Action_line(static_cast<uint32_t>(code), right, line, at + wordEnd, variable);
  }
  // A plain assignment becomes a Set action for the variable's type, with the right side as its
  // single value. The branches below differ only in how they fill that value.
  const uint32_t setCode = variableType == VALUE_TYPE_STRING   ? ACTION_STRING_SET
                           : variableType == VALUE_TYPE_NUMBER ? ACTION_NUMBER_SET
                                                               : ACTION_BOOLEAN_SET;
  ActionHolder holder;
  holder.action = New_action(setCode);
  if (!holder.action) return false;
  holder.action->assigned = variable;
  QX_Macro_Value* value = &holder.action->values[0];
  value->kind = SCRIPT_NODE_VALUE;
  const size_t afterWord = Skip_blanks(rest, wordEnd);
  if (!right.empty() && afterWord < rest.size() && rest[afterWord] == u'=') {
    // a = b = Action( values ): the nested action's result goes to both.
    const Text list = rest + u")";
    size_t position = 0;
    bool isEnd = false;
    // The accepted type is an action returning the variable's own type, and the inner variable is
    // checked against that result in Nested_action. The outer Set holds the action, and the action
    // itself assigns the inner variable.
    if (!One_value(value, word, 1, VALUE_SOURCE_ACTION | variableType, list, &position, 0, &isEnd)) return false;
    if (!isEnd || position != list.size()) return Fail(2024, u"invalid assignment for variable '%s'", {word});
    Append_action(holder.Release());
    return true;
  }
  if (rest[0] == u'"') {
    Text text;
    const size_t end = Quoted(rest, 0, &text);
    if (end == Text::npos || Skip_blanks(rest, end) < rest.size())
      return Fail(2024, u"invalid assignment for variable '%s': \"%s\"", {word, rest});
    if (variableType != VALUE_TYPE_STRING)
      return Fail(2028, u"variable '%s' type '%s' is not the same as the assignment '%s' type '%s'",
                  {word, Variable_type_name(variable->kind), rest, u"String"});
    if (!String_value(value, text)) return false;
    Append_action(holder.Release());
    return true;
  }
  // From here the right side has to be one word, so "a = 5 6" ends here.
  if (Skip_blanks(rest, wordEnd) < rest.size()) return Fail(2024, u"invalid assignment for variable '%s'", {word});
  if (QX_Macro_Variable* source = Find_variable(right)) {
    if (source->kind != variable->kind)
      return Fail(2027, u"variable '%s' type '%s' is not the same as the variable '%s' type '%s'",
                  {word, Variable_type_name(variable->kind), right, Variable_type_name(source->kind)});
    value->valueKind = VALUE_SOURCE_VARIABLE | variableType;
    value->payload.variable = source;
    Append_action(holder.Release());
    return true;
  }
  uint32_t constantType = 0;
  if (Equal_no_case(right, u"TRUE") || Equal_no_case(right, u"FALSE")) {
    value->valueKind = VALUE_CONSTANT_BOOLEAN;
    value->payload.boolean = Equal_no_case(right, u"TRUE") ? 1 : 0;
    constantType = VALUE_TYPE_BOOLEAN;
  } else if (Number(right, value)) {
    constantType = VALUE_TYPE_NUMBER;
  } else {
    return Fail(2024, u"invalid assignment for variable '%s'", {word});
  }
  if (constantType != variableType) {
    // The constant has been written into `value` before its type was compared, so the kind is
    // withdrawn before the holder frees the action.
    value->valueKind = VALUE_NONE;
    return Fail(2028, u"variable '%s' type '%s' is not the same as the assignment '%s' type '%s'",
                {word, Variable_type_name(variable->kind), right, Type_name(constantType)});
  }
  Append_action(holder.Release());
  return true;
}

// ---------------------------------------------------------------- decoding

Text File_label(const WCHAR* path) {
  const Text whole(path);
  // Both separators count, as Windows accepts either. A path without one is used whole.
  const size_t slash = whole.find_last_of(u"\\/");
  return Cut(slash == Text::npos ? whole : whole.substr(slash + 1), 260);
}

void Start_build(const Text& label) {
  // Resets counters, flags and messages in one go. It has to run before the first File_message or
  // Parser::Line of an operation, or the results would mix with the last one's.
  g_build = ScriptTextBuild{};
  g_build.fileLabel = Cut(label, 260);
}

// A message about the file itself (no line).
void File_message(unsigned number, const char16_t* format, const std::vector<Text>& arguments) {
  g_build.lastMessage.clear();
  Format_build_message(number, false, format, arguments);
  // Pushes the message itself because no Parser::Line is running to collect it. Each such message
  // also fails the build.
  g_build.messages.push_back(g_build.lastMessage);
  g_build.failed = true;
}

}  // namespace

// ---------------------------------------------------------------- interface

const ScriptTextBuild& Script_text_build() { return g_build; }

// Builds one log line in g_build.lastMessage, and the caller decides whether it is kept. The
// arguments are finished texts put in order into the % places, so the letter after % doesn't
// convert anything: numbers must come through Decimal or Hex. Too few arguments leave a gap and do
// no harm.
void Format_build_message(unsigned number, bool withLine, const char16_t* format,
                          const std::vector<std::u16string>& arguments) {
  Text text;
  size_t next = 0;
  for (const char16_t* at = format; *at; ++at) {
    if (*at != u'%') {
      text += *at;
      continue;
    }
    if (at[1] == u'%') {
      text += u'%';
      ++at;
      continue;
    }
    ++at;
    while (*at == u'#' || (*at >= u'0' && *at <= u'9')) ++at;
    if (!*at) break;
    if (next < arguments.size()) text += arguments[next];
    ++next;
  }
  text = Cut(text, kBuildMessageMax);
  Text detail;
  if (withLine) {
    // The line's text was already cut by Parse and is added after the message has been cut, so a
    // long message doesn't push it out.
    if (text.size() < kBuildMessageMax - 2) text += u": ";
    detail = g_build.lineText;
  }
  g_build.lastMessage = g_build.fileLabel + u"(" + Decimal(g_build.lineNumber) + u") : " +
                        (number >= 2000 ? u"error" : u"warning") + u" QX" + Decimal(number) + u": " + text + detail;
}

// Writes the parts in the order the parser needs: Script first, and variables before the Activate
// lines that name them. `script` must not be null.
std::u16string Script_text_of(const QX_Macro* script) {
  Text out;
  const auto line = [&](const Text& text) { out += text + u"\r\n"; };
  // strnlen stops at the field's size, so a name that fills its field without a zero byte isn't
  // read past the end.
  const auto name = [](const char* field) { return Widen(field, strnlen(field, kScriptNameSize)); };
  line(u"Script( " + name(script->name) + u" )");
  for (const QX_Macro_Host* host = script->hosts; host; host = host->next) line(u"Profile( " + name(host->name) + u" )");
  for (const QX_Macro_Parameter* p = script->parameters; p; p = p->next) {
    const Text type = p->typeCharacter == kParameterNumber    ? u"Number"
                      : p->typeCharacter == kParameterBoolean ? u"Boolean"
                                                              : u"String";
    line(u"Parameter( " + type + u", " + name(p->name) + u" )");
  }
  // Variables that came from a Parameter line are skipped in this loop. Writing them twice would
  // make the text fail on reading, since a name can be declared only once.
  const struct {
    const QX_Macro_Variable* list;
    const char16_t* keyword;
  } kLists[] = {{script->strings, u"String"}, {script->booleans, u"Boolean"}, {script->numbers, u"Number"}};
  for (const auto& kind : kLists)
    for (const QX_Macro_Variable* v = kind.list; v; v = v->next)
      if (!v->parameter) line(Text(kind.keyword) + u"( " + name(v->name) + (v->persistent ? u", True )" : u" )"));
  if (script->runFromMenu) line(u"Activate( From_Menu )");
  if (script->runAtConnect) line(u"Activate( Connection )");
  if (script->runOnScreenUpdate) line(u"Activate( Screen_Update )");
  // A script with parameters says so through them.
  if (script->callable && !script->parameters) line(u"Activate( From_Other_Script )");
  if (script->hotKey) {
    const Text modifier = script->hotKeyModifier == kScriptModifierAlt       ? u"Alt"
                          : script->hotKeyModifier == kScriptModifierControl ? u"Ctrl"
                          : script->hotKeyModifier == kScriptModifierShift   ? u"Shift"
                                                                             : u"None";
    line(u"Activate( On_Key, " + Hex(script->hotKey) + u", " + modifier + u" )");
  }
  // Both variables are needed, as the parser refuses On_Input with fewer than three values.
  if (script->scanDataVariable && script->scanTypeVariable)
    line(u"Activate( On_Input, " + name(script->scanDataVariable->name) + u", " + name(script->scanTypeVariable->name) +
         u" )");
  // The indenter carries its depth from one action to the next, so it must see every action once
  // and in order.
  ActionIndenter indenter;
  for (const QX_Macro_Action* action = script->actions; action; action = action->next) {
    const int indent = indenter.Next(action->code);
    line(Format_action_text_whole(action, indent));
    // Positional entries are passed over because they belong between the Call's parentheses. The
    // named ones get a line each, one step further in, which the parser attaches to that Call.
    for (const QX_Macro_Exchange* entry = action->exchanges; entry; entry = entry->next)
      if (!entry->positional) line(Format_exchange_text_whole(entry, indent + 1));
  }
  return out;
}

int Write_script_text(const QX_Macro* script, const WCHAR* path) {
  Start_build(File_label(path));
  if (!script) return 0;
  // CREATE_ALWAYS empties an existing file at once, so a write that fails later doesn't leave the
  // old text in place. The share mode of 0 keeps others from opening the file meanwhile.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    File_message(2033, u"Could not open file; error: %#x.", {Hex(GetLastError())});
    return 0;
  }
  const Text text = Script_text_of(script);
  DWORD written = 0;
  // The UTF-16 little-endian mark. Decode_script_text needs it to recognise the format; without it
  // the text would be read in the ANSI code page.
  static const BYTE kMark[2] = {0xFF, 0xFE};
  if (!WriteFile(file, kMark, 2, &written, nullptr) || written != 2) {
    File_message(2036, u"Could not write to file (%u byte(s)); error: %#x.", {u"2", Hex(GetLastError())});
    CloseHandle(file);
    return 0;
  }
  bool ok = true;
  size_t from = 0;
  // One write per line, with the low byte of each unit first to match the mark. A failed line
  // clears `ok` and ends the loop.
  while (ok && from < text.size()) {
    size_t end = text.find(u"\r\n", from);
    end = end == Text::npos ? text.size() : end + 2;
    std::string bytes;
    for (size_t i = from; i < end; ++i) {
      bytes += static_cast<char>(text[i] & 0xFF);
      bytes += static_cast<char>(text[i] >> 8);
    }
    written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size()) {
      // `written` is in bytes and `end - from` in characters, so the first is halved to make the
      // two comparable.
      File_message(2036, u"Could not write to file (%u/%u byte(s)); error: %#x",
                   {Decimal(written / 2), Decimal(static_cast<long long>(end - from)), Hex(GetLastError())});
      ok = false;
    }
    from = end;
  }
  // CloseHandle stands first in the condition so that the file is closed even after a failed
  // write. Its own failure is reported only if nothing has been reported yet.
  if (!CloseHandle(file) && ok) {
    File_message(2036, u"Could not write to file (%u/%u byte(s)); error: %#x",
                 {Decimal(static_cast<long long>(text.size())), Decimal(static_cast<long long>(text.size())),
                  Hex(GetLastError())});
    ok = false;
  }
  return ok ? 1 : 0;
}

int Decode_script_text(const std::string& bytes, std::u16string* text) {
  text->clear();
  // Three bytes are the least the mark tests below read, so this check also lets them index
  // without testing the size again. It applies to all encodings.
  if (bytes.size() < 3) {
    File_message(2034, u"File is too small; bytes: %u.", {Decimal(static_cast<long long>(bytes.size()))});
    return 0;
  }
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (byte(0) == 0xFE && byte(1) == 0xFF) {
    File_message(2035, u"File encoding not supported: Unicode big endian.", {});
    return 0;
  }
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    text->reserve((bytes.size() - 2) / 2);
    // Joins low and high byte: 41 00 gives 0x0041, the letter A. An odd byte at the end has no
    // partner and is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      *text += static_cast<char16_t>(byte(i) | byte(i + 1) << 8);
    return 1;
  }
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    *text = Widen(bytes.data() + 3, bytes.size() - 3);
    return 1;
  }
  // The ANSI code page, read from the first byte (a NUL byte too).
  std::vector<WCHAR> wide(bytes.size() + 1);
  // The length is passed explicitly, so the conversion doesn't stop at a NUL byte. UTF-8 text
  // without its mark also ends up here and is read as ANSI.
  const int written = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                          static_cast<int>(wide.size()));
  // A failed conversion returns 0 and gives an empty text; the function still answers 1.
  text->assign(wide.data(), static_cast<size_t>(std::max(written, 0)));
  return 1;
}

int Read_script_text_file(const WCHAR* path, std::u16string* text) {
  Start_build(File_label(path));
  std::string bytes;
  // A script text beyond 256 MiB is not one a person wrote.
  if (!Read_file_bytes(path, bytes, 256u << 20)) {
    File_message(2033, u"Could not open file, error: %#x.", {Hex(GetLastError())});
    return 0;
  }
  return Decode_script_text(bytes, text);
}

namespace {

// A script ends as the client runs it: trailing blank lines go, and a
// Return follows unless the last action already ends the script.
void Close_script_body(QX_Macro* script) {
  QX_Macro_Action* lastKept = nullptr;
  // Only blank lines are dropped from the end. A comment counts as content, so a script that ends
  // in one keeps it and gets its Return after it.
  for (QX_Macro_Action* action = script->actions; action; action = action->next)
    if (action->code != ACTION_BLANK_LINE) lastKept = action;
  QX_Macro_Action* rest = lastKept ? lastKept->next : script->actions;
  if (lastKept) lastKept->next = nullptr;
  else script->actions = nullptr;
  // Each node is cut loose before it is freed, and its successor is read before that. The parser's
  // own end pointer may refer to one of these nodes, so no further line may be parsed afterwards.
  while (rest) {
    QX_Macro_Action* next = rest->next;
    rest->next = nullptr;
    Free_script_action(rest, true);
    rest = next;
  }
  if (lastKept && (Get_action_flags(lastKept->code) & ACTION_ENDS_SCRIPT)) return;
  QX_Macro_Action* end = New_script_action();
  if (!end) return;
  end->code = ACTION_RETURN;
  // The added Return has no line in the text, so it gets the number after the last one.
  end->lineNumber = g_build.lineNumber + 1;
  if (lastKept) lastKept->next = end;
  else script->actions = end;
}

// The caller must have run Start_build, because the label and counters of g_build are used here.
// Every line is parsed even after a failure, so one build reports the errors of the whole text.
// The caller owns the script returned.
QX_Macro* Build_from_text(const Text& text, bool validate, bool keepInvalid = false) {
  QX_Macro* script = New_script_record();
  if (!script) {
    File_message(2037, u"Memory allocation failed for %s, %u bytes", {u"a script", u"152"});
    return nullptr;
  }
  Parser parser(script);
  size_t from = 0;
  while (from < text.size()) {
    // Accepts both LF and CR LF. A line end at the very end of the text starts no further line:
    // "a" with CR LF after it is one line.
    size_t end = text.find(u'\n', from);
    if (end == Text::npos) end = text.size();
    size_t stop = end;
    if (stop > from && text[stop - 1] == u'\r') --stop;
    parser.Line(text.substr(from, stop - from));
    from = end + 1;
  }
  // A script with failed lines lacks their actions and declarations, so validating it would only
  // add misleading messages.
  if (!g_build.failed && validate) {
    Close_script_body(script);
    const unsigned firstLine = script->actions ? script->actions->lineNumber : 1;
    // The validator keeps the name and first line as settings of its own. They are set just before
    // the call and put back to empty and 1 after it, so that other uses of ValidateScript don't
    // report this file.
    Set_validation_source_name(g_build.fileLabel.c_str());
    Set_validation_first_line(firstLine);
    // 65536 characters, on the heap because of the size. The zero fill makes the buffer a valid
    // empty text even if nothing is written to it.
    std::vector<WCHAR> output(64 * 1024, 0);
    const int valid = ValidateScript(script, nullptr, output.data(), static_cast<int>(output.size()));
    Set_validation_source_name(u"");
    Set_validation_first_line(1);
    const Text report(output.data());
    // Splits the validator's report into one message per line, so its lines stand in the log
    // beside the parser's. Empty lines are left out.
    size_t at = 0;
    while (at < report.size()) {
      size_t end = report.find(u"\r\n", at);
      if (end == Text::npos) end = report.size();
      if (end > at) g_build.messages.push_back(report.substr(at, end - at));
      at = end + 2;
    }
    if (!valid) {
      g_build.failed = true;
      g_build.validationFailed = true;
    }
  }
  // An invalid script is handed out only if the caller asked for it and the lines themselves
  // parsed. In every other failure the script is freed here, with all that the parser linked to
  // it.
  if (g_build.failed && !(keepInvalid && g_build.validationFailed && !g_build.parseFailed())) {
    Clear_script_record(script, true);
    return nullptr;
  }
  return script;
}

}  // namespace

// The same build from bytes already in memory. With `validate` false the closing step is skipped
// too, so trailing blank lines stay and no Return is added.
QX_Macro* Build_script_text_bytes(const std::string& bytes, const std::u16string& fileLabel, bool validate) {
  Start_build(fileLabel);
  Text text;
  if (!Decode_script_text(bytes, &text)) return nullptr;
  return Build_from_text(text, validate);
}

QX_Macro* Build_script_text(const WCHAR* path) { return Build_script_text_keeping(path, false, nullptr); }

// Returns null when the file can't be read or decoded, or when the build fails, except for the
// invalid script that keepInvalid allows. The reasons are then in Script_text_build().
QX_Macro* Build_script_text_keeping(const WCHAR* path, bool keepInvalid, std::u16string* textRead) {
  Text text;
  const int read = Read_script_text_file(path, &text);
  // Handed over before the result is tested, so the caller can show the text of a file that
  // doesn't build. It is empty when nothing could be read.
  if (textRead) *textRead = text;
  if (!read) return nullptr;
  return Build_from_text(text, true, keepInvalid);
}

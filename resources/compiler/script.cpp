/*
 * Turns the text of a resource script into encoded resource items. The whole text is first cut
 * into a token list, then one method per statement walks that list through a shared cursor, builds
 * its resource and adds it to the output with the language then in force. Strings are the
 * exception: they gather by language and are encoded after the last statement, so that several
 * blocks can fill one table. A nested script runs through the same two steps while the outer one's
 * tokens and cursor are set aside. A failing method records a message and returns false, which
 * every caller passes up to stop the compile.
 */
#include "resources/compiler/script.h"

#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/codepage.h"

namespace qx::rc {
namespace {

using qx::resource::DialogControl;
using qx::resource::DialogTemplate;
using qx::resource::MenuItem;
using qx::resource::MenuTemplate;
using qx::resource::ResourceItem;
using qx::resource::ResourceName;
using qx::resource::TemplateName;

// Window, dialog and control style names a script may use.
const std::map<std::string, DWORD>& StyleNames() {
  // Names match exactly as written, in upper case, unlike the statement words. Some values repeat
  // because their meaning depends on the window: WS_GROUP and WS_MINIMIZEBOX are both 0x00020000,
  // the first for controls, the second for top-level windows.
  static const std::map<std::string, DWORD> names = {
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000},     {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000},   {"WS_VISIBLE", 0x10000000},   {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000},
      {"WS_MAXIMIZE", 0x01000000},   {"WS_CAPTION", 0x00C00000},   {"WS_BORDER", 0x00800000},
      {"WS_DLGFRAME", 0x00400000},   {"WS_VSCROLL", 0x00200000},   {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", 0x00080000},    {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000},    {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_TOPMOST", 0x00000008},
      {"WS_EX_WINDOWEDGE", 0x00000100}, {"WS_EX_CLIENTEDGE", 0x00000200},
      {"WS_EX_CONTEXTHELP", 0x00000400}, {"WS_EX_STATICEDGE", 0x00020000},
      {"WS_EX_NODRAG", 0x40000000},  {"WS_EX_CAPTIONOKBTN", 0x80000000},
      {"DS_ABSALIGN", 0x0001},       {"DS_SYSMODAL", 0x0002},      {"DS_3DLOOK", 0x0004},
      {"DS_FIXEDSYS", 0x0008},       {"DS_LOCALEDIT", 0x0020},     {"DS_SETFONT", 0x0040},
      {"DS_MODALFRAME", 0x0080},     {"DS_NOIDLEMSG", 0x0100},     {"DS_SETFOREGROUND", 0x0200},
      {"DS_CONTROL", 0x0400},        {"DS_CENTER", 0x0800},
      {"ES_LEFT", 0x0000},           {"ES_CENTER", 0x0001},        {"ES_RIGHT", 0x0002},
      {"ES_MULTILINE", 0x0004},      {"ES_UPPERCASE", 0x0008},     {"ES_LOWERCASE", 0x0010},
      {"ES_PASSWORD", 0x0020},       {"ES_AUTOVSCROLL", 0x0040},   {"ES_AUTOHSCROLL", 0x0080},
      {"ES_NOHIDESEL", 0x0100},      {"ES_READONLY", 0x0800},      {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      {"BS_PUSHBUTTON", 0x0000},     {"BS_DEFPUSHBUTTON", 0x0001}, {"BS_CHECKBOX", 0x0002},
      {"BS_AUTOCHECKBOX", 0x0003},   {"BS_RADIOBUTTON", 0x0004},   {"BS_3STATE", 0x0005},
      {"BS_AUTO3STATE", 0x0006},     {"BS_GROUPBOX", 0x0007},      {"BS_AUTORADIOBUTTON", 0x0009},
      {"BS_OWNERDRAW", 0x000B},      {"BS_LEFTTEXT", 0x0020},      {"BS_MULTILINE", 0x2000},
      {"SS_LEFT", 0x0000},           {"SS_CENTER", 0x0001},        {"SS_RIGHT", 0x0002},
      {"SS_ICON", 0x0003},           {"SS_BLACKFRAME", 0x0007},    {"SS_LEFTNOWORDWRAP", 0x000C}, {"SS_BITMAP", 0x000E},
      {"SS_NOPREFIX", 0x0080},       {"SS_NOTIFY", 0x0100},        {"SS_CENTERIMAGE", 0x0200},
      {"LBS_NOTIFY", 0x0001},        {"LBS_SORT", 0x0002},         {"LBS_HASSTRINGS", 0x0040},
      {"LBS_NOINTEGRALHEIGHT", 0x0100},
      {"CBS_SIMPLE", 0x0001},        {"CBS_DROPDOWN", 0x0002},     {"CBS_DROPDOWNLIST", 0x0003},
      {"CBS_AUTOHSCROLL", 0x0040},   {"CBS_SORT", 0x0100},         {"CBS_HASSTRINGS", 0x0200},
      {"SBS_HORZ", 0x0000},          {"SBS_VERT", 0x0001},
      {"LVS_REPORT", 0x0001},        {"LVS_SINGLESEL", 0x0004},    {"LVS_SHOWSELALWAYS", 0x0008},
      {"LVS_NOSORTHEADER", 0x8000},
      // Virtual keys, for accelerators.
      {"VK_BACK", 0x08},             {"VK_TAB", 0x09},             {"VK_RETURN", 0x0D},
      {"VK_ESCAPE", 0x1B},           {"VK_SPACE", 0x20},           {"VK_PRIOR", 0x21},
      {"VK_NEXT", 0x22},             {"VK_END", 0x23},             {"VK_HOME", 0x24},
      {"VK_LEFT", 0x25},             {"VK_UP", 0x26},              {"VK_RIGHT", 0x27},
      {"VK_DOWN", 0x28},             {"VK_INSERT", 0x2D},          {"VK_DELETE", 0x2E},
      {"VK_F1", 0x70},  {"VK_F2", 0x71},  {"VK_F3", 0x72},  {"VK_F4", 0x73},  {"VK_F5", 0x74},  {"VK_F6", 0x75},
      {"VK_F7", 0x76},  {"VK_F8", 0x77},  {"VK_F9", 0x78},  {"VK_F10", 0x79}, {"VK_F11", 0x7A}, {"VK_F12", 0x7B},
  };
  return names;
}

// Predefined control classes, written as their ordinals.
const std::map<std::string, WORD>& ControlClasses() {
  // The keys must stay in lower case, because Control lowers the class name before it looks here;
  // "BUTTON" and "Button" both find 0x80.
  static const std::map<std::string, WORD> classes = {
      {"button", 0x80}, {"edit", 0x81},      {"static", 0x82},
      {"listbox", 0x83}, {"scrollbar", 0x84}, {"combobox", 0x85}};
  return classes;
}

// WS_POPUP, WS_CAPTION, WS_SYSMENU and DS_MODALFRAME, together 0x80C80080. A dialog's style
// statement replaces this value and does not add to it.
constexpr DWORD kDefaultDialogStyle = 0x80000000 | 0x00C00000 | 0x00080000 | 0x0080;
// WS_CHILD and WS_VISIBLE. A control's style clause replaces them too, so a script that gives its
// own style has to name them again if it wants them here.
constexpr DWORD kDefaultControlStyle = 0x40000000 | 0x10000000;

// One piece of the script. The kind decides which of the other fields counts, and a token left at
// its defaults is the End mark.
struct Token {
  enum Kind { End, Word, Number, String, Symbol } kind = End;
  std::string text;      // a word or a symbol
  DWORD number = 0;
  std::u16string value;  // a string's text
  int line = 0;
};

// Changes only the ASCII letters, whatever the locale, so the bytes of a UTF-8 sequence pass
// through untouched.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Reads in binary mode so that pictures and other data arrive byte for byte. An empty file
// succeeds with empty content: only a file that can't be opened or a read error gives false.
bool ReadHostFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  content = all.str();
  return !in.bad();
}

// "res/app.qx" gives "res", and a bare "app.qx" gives ".", so that a name can be joined on with a
// slash in either case.
std::string FolderOf(const std::string& path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

// Holds the state of one compile. The options and the output are kept by reference, so both must
// outlive the object.
class Compiler {
 public:
  Compiler(const std::string& path, const Options& options, Output& output)
      : path_(path), options_(options), output_(output) {}

  // Tokenizes and runs the outermost script, then encodes the strings that all scripts have
  // gathered. The error is set only on failure.
  bool Run(const std::string& text, std::string& error) {
    if (!Tokenize(text) || !Statements()) {
      error = error_;
      return false;
    }
    // This has to wait until every statement has run, since a later strings block, or one in a
    // nested script, may still add to a language's table. The languages come out in ascending
    // order, as the map keeps them.
    if (!strings_.empty()) {
      std::vector<ResourceItem> blocks;
      std::string why;
      for (const auto& [language, table] : strings_) {
        if (!qx::resource::EncodeStringTable(table, language, blocks, why)) {
          error = path_ + ": " + why;
          return false;
        }
        output_.items.insert(output_.items.end(), blocks.begin(), blocks.end());
      }
    }
    return true;
  }

 private:
  // Tokens.
  bool Tokenize(const std::string& text) {
    // The whole text is tokenized before any of its statements runs, so one bad character near the
    // end fails the script before its first resource is built. The fail helper refers to the
    // running line count, so it reports the line reached at that moment.
    int line = 1;
    size_t i = 0;
    auto fail = [&](const std::string& what) { return Fail(line, what); };
    while (i < text.size()) {
      const char c = text[i];
      if (c == '\n') {
        ++line, ++i;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i < text.size() && text[i] != '\n') ++i;
      } else if (IsWordStart(c)) {
        size_t start = i;
        while (i < text.size() && IsWordPart(text[i])) ++i;
        Token t;
        t.kind = Token::Word;
        t.text = text.substr(start, i - start);
        t.line = line;
        tokens_.push_back(t);
      } else if (c >= '0' && c <= '9') {
        Token t;
        t.kind = Token::Number;
        t.line = line;
        // ReadNumber moves the position past the last digit itself, so there is no step forward
        // here; the same goes for ReadString below.
        if (!ReadNumber(text, i, t.number)) return fail("bad number");
        tokens_.push_back(t);
      } else if (c == '"') {
        Token t;
        t.kind = Token::String;
        t.line = line;
        // A text can't run over a line end, which ReadString refuses, so the line count needs no
        // correction afterwards.
        if (!ReadString(text, i, t.value, line)) return false;
        tokens_.push_back(t);
      } else if (c == '{' || c == '}' || c == '|' || c == '-') {
        Token t;
        t.kind = Token::Symbol;
        t.text = std::string(1, c);
        t.line = line;
        tokens_.push_back(t);
        ++i;
      } else {
        return fail(std::string("unexpected character '") + c + "'");
      }
    }
    // The End token closes every list. Peek and Take rely on it to stay within the vector, and its
    // line lets a fault at the end of the text name a place.
    Token end;
    end.line = line;
    tokens_.push_back(end);
    return true;
  }

  // Letters outside ASCII don't start a word, so outside quotes and comments they are reported as
  // unexpected characters.
  static bool IsWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  static bool IsWordPart(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

  // Gives -1 for anything that is not a hexadecimal digit. ReadNumber uses it for decimal as well
  // and stops at a digit not below its base.
  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads a decimal or 0x number from position i and leaves i behind its last digit. A leading
  // zero has no special meaning: 010 is ten, and 0x10 is sixteen.
  static bool ReadNumber(const std::string& text, size_t& i, DWORD& value) {
    uint64_t result = 0;
    int base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
      base = 16;
      i += 2;
    }
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
      int digit = HexValue(text[i]);
      if (digit < 0 || digit >= base) break;
      result = result * base + digit;
      // Testing after each digit keeps the 64-bit sum from overflowing, however many digits
      // follow. 4294967295 still passes and 4294967296 fails.
      if (result > 0xFFFFFFFFu) return false;
    }
    // Refuses "0x" with nothing behind it, and a number that runs into a word, such as 12ab, which
    // would otherwise split into two tokens.
    if (digits == 0 || (i < text.size() && IsWordPart(text[i]))) return false;
    value = static_cast<DWORD>(result);
    return true;
  }

  // A quoted text in UTF-8 with the escapes \\ \" \n \r \t \0 \xHH \uHHHH.
  bool ReadString(const std::string& text, size_t& i, std::u16string& value, int line) {
    // Plain bytes collect here and are converted together, because a character may take several
    // UTF-8 bytes that mean nothing one by one.
    std::string run;
    auto flush = [&]() {
      if (run.empty()) return true;
      // The first call only measures, in UTF-16 units, so a character beyond U+FFFF counts as two;
      // the second call fills the buffer. The flag makes malformed UTF-8 fail instead of being
      // replaced.
      int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, run.data(),
                                      static_cast<int>(run.size()), nullptr, 0);
      if (count <= 0) return false;
      std::u16string wide(static_cast<size_t>(count), u'\0');
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, run.data(), static_cast<int>(run.size()),
                          wide.data(), count);
      value += wide;
      run.clear();
      return true;
    };
    // Position i enters on the opening quote, which the first step skips. On success it leaves
    // just behind the closing quote.
    for (++i;; ++i) {
      if (i >= text.size() || text[i] == '\n') return Fail(line, "text without its closing quote");
      const char c = text[i];
      if (c == '"') {
        ++i;
        return flush() || Fail(line, "text that is not UTF-8");
      }
      if (c != '\\') {
        run += c;
        continue;
      }
      // The bytes before an escape must be added first to keep the text in order. It also means an
      // escape can't stand in the middle of a UTF-8 sequence.
      if (!flush()) return Fail(line, "text that is not UTF-8");
      if (++i >= text.size()) return Fail(line, "text without its closing quote");
      switch (text[i]) {
        case '\\': value += u'\\'; break;
        case '"': value += u'"'; break;
        case 'n': value += u'\n'; break;
        case 'r': value += u'\r'; break;
        case 't': value += u'\t'; break;
        case '0': value += u'\0'; break;
        case 'x':
        case 'u': {
          const int digits = text[i] == 'x' ? 2 : 4;
          unsigned unit = 0;
          for (int d = 0; d < digits; ++d) {
            int v = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            if (v < 0) return Fail(line, "bad escape in text");
            unit = unit * 16 + static_cast<unsigned>(v);
            // Position i stops on the last digit, not behind it, because the outer loop steps once
            // more.
            ++i;
          }
          value += static_cast<char16_t>(unit);
          break;
        }
        default:
          return Fail(line, std::string("unknown escape \\") + text[i]);
      }
    }
  }

  // Parsing helpers.
  const Token& Peek() const { return tokens_[at_]; }
  // The cursor stays on the End token once it gets there, so taking too much at the end of a
  // script never leaves the list.
  const Token& Take() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
  // The word must be passed in lower case, since only the script's side is lowered. Nothing is
  // consumed.
  bool IsWord(const char* word) const {
    return Peek().kind == Token::Word && Lower(Peek().text) == word;
  }
  bool IsSymbol(const char* symbol) const {
    return Peek().kind == Token::Symbol && Peek().text == symbol;
  }
  // Only the first message is kept. The method nearest the fault speaks first, and whatever its
  // callers report on the way out can't hide it. The path is that of the script being compiled at
  // the time, so a fault in a nested script names that script.
  bool Fail(int line, const std::string& what) {
    if (error_.empty()) error_ = path_ + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  // Reports the line of the next token. A method that has already taken the faulty tokens must
  // save their line beforehand and pass it to the other form.
  bool Fail(const std::string& what) { return Fail(Peek().line, what); }
  // Consumes the symbol only when it matches; otherwise the cursor stays put and the message names
  // the line of what stands there instead.
  bool Expect(const char* symbol) {
    if (!IsSymbol(symbol)) return Fail(std::string("'") + symbol + "' expected");
    Take();
    return true;
  }
  bool Text(std::u16string& value, const char* what) {
    if (Peek().kind != Token::String) return Fail(std::string(what) + " expected (a quoted text)");
    value = Take().value;
    return true;
  }

  // A number, a defined name or a style name, possibly negative.
  bool Term(DWORD& value) {
    bool negative = false;
    if (IsSymbol("-")) {
      Take();
      negative = true;
    }
    const Token& t = Peek();
    if (t.kind == Token::Number) {
      value = t.number;
    } else if (t.kind == Token::Word) {
      auto defined = defines_.find(t.text);
      auto style = StyleNames().find(t.text);
      // A script's own define comes before a style name of the same spelling. Both are matched
      // with their case.
      if (defined != defines_.end()) {
        value = defined->second;
      } else if (style != StyleNames().end()) {
        value = style->second;
      } else {
        return Fail("unknown name " + t.text);
      }
    } else {
      return Fail("a number expected");
    }
    // The token is taken only once it is known to be good, so the failures above report its own
    // line and not the next one's.
    Take();
    // Goes through 64 bits so that the negation can't overflow and then wraps to 32: -1 becomes
    // 0xFFFFFFFF, which Coordinate turns back into -1.
    if (negative) value = static_cast<DWORD>(-static_cast<int64_t>(value));
    return true;
  }

  // Terms joined by | are the only arithmetic. A minus belongs to the term behind it, so "10 -5"
  // is two expressions in a row, as a position needs, and not a subtraction.
  bool Expression(DWORD& value) {
    if (!Term(value)) return false;
    while (IsSymbol("|")) {
      Take();
      DWORD more;
      if (!Term(more)) return false;
      value |= more;
    }
    return true;
  }

  // The line is saved first because Expression moves past the value. The comparison is unsigned,
  // so -1 fails a maximum of 0xFFFF but passes one of 0xFFFFFFFF.
  bool Bounded(DWORD& value, DWORD maximum, const char* what) {
    const int line = Peek().line;
    if (!Expression(value)) return false;
    if (value > maximum) return Fail(line, std::string(what) + " out of range");
    return true;
  }

  // Reads the 32 bits as a signed number before checking that they fit 16: -5 arrives as
  // 0xFFFFFFFB and is stored as -5, while 40000 is refused.
  bool Coordinate(SHORT& value) {
    const int line = Peek().line;
    DWORD raw;
    if (!Expression(raw)) return false;
    const int32_t signedValue = static_cast<int32_t>(raw);
    if (signedValue < -32768 || signedValue > 32767) return Fail(line, "coordinate out of range");
    value = static_cast<SHORT>(signedValue);
    return true;
  }

  // A resource name or type: a number or defined name, or a quoted text.
  bool Name(ResourceName& name) {
    // The quotes decide: "101" in quotes is a text name, and 101 without them is an id.
    if (Peek().kind == Token::String) {
      std::u16string text = Take().value;
      if (text.empty()) return Fail("an empty resource name");
      name = ResourceName::Text(std::move(text));
      return true;
    }
    DWORD id;
    if (!Bounded(id, 0xFFFF, "resource id")) return false;
    name = ResourceName::Id(static_cast<WORD>(id));
    return true;
  }

  // Looks in the folder of the script being compiled, then in the search paths in the order given,
  // and takes the first file that opens. Inside a nested script the first folder is that script's
  // own.
  bool FindFile(const std::string& name, std::string& found) {
    std::vector<std::string> folders = {FolderOf(path_)};
    folders.insert(folders.end(), options_.searchPaths.begin(), options_.searchPaths.end());
    // An absolute name is tried alone, and the empty folder tells the loop to use it unchanged.
    if (!name.empty() && name[0] == '/') folders = {""};
    for (const std::string& folder : folders) {
      std::string candidate = folder.empty() ? name : folder + "/" + name;
      std::ifstream probe(candidate, std::ios::binary);
      if (probe) {
        found = candidate;
        return true;
      }
    }
    return false;
  }

  // Reads the file named by the next token and records its path among the inputs, once for each
  // use. The optional result is the path at which it was found, for messages.
  bool LoadFile(std::vector<BYTE>& data, std::string* pathOut = nullptr) {
    const int line = Peek().line;
    std::u16string name;
    if (!Text(name, "a file name")) return false;
    std::string path, content;
    if (!FindFile(qx::NarrowUtf8(name), path) || !ReadHostFile(path, content))
      return Fail(line, "cannot read " + qx::NarrowUtf8(name));
    output_.inputs.push_back(path);
    data.assign(content.begin(), content.end());
    if (pathOut) *pathOut = path;
    return true;
  }

  // Stamps the item with the language in force now, so a later language statement leaves the
  // resources already added as they are.
  void Add(ResourceName type, ResourceName name, std::vector<BYTE> data) {
    ResourceItem item;
    item.type = std::move(type);
    item.name = std::move(name);
    item.language = language_;
    item.data = std::move(data);
    output_.items.push_back(std::move(item));
  }

  // Statements.
  bool Statements() {
    while (Peek().kind != Token::End) {
      // A word is the only thing that can begin a statement, so a stray closing brace or number
      // ends the compile here.
      if (Peek().kind != Token::Word) return Fail("a statement expected");
      const std::string word = Lower(Peek().text);
      // The statement word is taken before its method runs, so each method starts at its first
      // argument. The word is then found at the position before the cursor, where the message for
      // an unknown one gets its text and line.
      Take();
      bool ok;
      if (word == "include") ok = Include();
      else if (word == "script") ok = Script();
      else if (word == "define") ok = Define();
      else if (word == "language") ok = Language();
      else if (word == "strings") ok = Strings();
      else if (word == "menu") ok = Menu();
      else if (word == "accelerators") ok = Accelerators();
      else if (word == "dialog") ok = Dialog();
      else if (word == "bitmap") ok = Bitmap();
      else if (word == "icon") ok = Icon();
      else if (word == "toolbar") ok = Toolbar();
      else if (word == "data") ok = Data();
      else if (word == "version") ok = Version();
      else ok = Fail(tokens_[at_ - 1].line, "unknown statement " + tokens_[at_ - 1].text);
      if (!ok) return false;
    }
    return true;
  }

  // Another script compiled in place: its resources, strings and defines
  // join this module's (a string id given in two scripts is a fault).
  bool Script() {
    const int line = Peek().line;
    std::u16string name;
    if (!Text(name, "a script name")) return false;
    std::string path, content;
    if (!FindFile(qx::NarrowUtf8(name), path) || !ReadHostFile(path, content))
      return Fail(line, "cannot read " + qx::NarrowUtf8(name));
    // Stops a script that names itself, directly or through others, which would otherwise recurse
    // without end. Eight levels below the outermost script are allowed.
    if (++depth_ > 8) return Fail(line, "scripts nested too deep");
    output_.inputs.push_back(path);
    // The tokens, cursor, path and language of the outer script are put aside while the methods
    // work on the nested one. The defines and strings are left in place on purpose: that is how
    // they join the outer script's.
    std::vector<Token> tokens = std::move(tokens_);
    const size_t at = at_;
    std::string outer = std::move(path_);
    const WORD language = language_;
    path_ = path;
    // A vector that has been moved from holds nothing to rely on, and Tokenize appends, so the
    // list has to be cleared first.
    tokens_.clear();
    at_ = 0;
    // The nested script starts in the outer one's current language. Any change it makes to the
    // language ends with it, by the restore below.
    const bool ok = Tokenize(content) && Statements();
    path_ = std::move(outer);
    tokens_ = std::move(tokens);
    at_ = at;
    language_ = language;
    --depth_;
    return ok;
  }

  // Only the "#define NAME number" lines of a header count.
  bool Include() {
    const int line = Peek().line;
    std::u16string name;
    if (!Text(name, "a header name")) return false;
    std::string path, content;
    if (!FindFile(qx::NarrowUtf8(name), path) || !ReadHostFile(path, content))
      return Fail(line, "cannot read " + qx::NarrowUtf8(name));
    output_.inputs.push_back(path);
    std::istringstream lines(content);
    std::string text;
    while (std::getline(lines, text)) {
      std::istringstream words(text);
      std::string directive, symbol, value;
      // Lines with fewer than three words drop out here, such as a header guard's #define without
      // a value. The directive must be one word, so "# define" is passed over.
      if (!(words >> directive >> symbol >> value) || directive != "#define") continue;
      size_t at = 0;
      DWORD number;
      // The third word must be a number to its last character: 0x65 defines 101, while (101), 101L
      // and -1 are skipped without an error. Words after it, such as a comment, are not looked at.
      // A name defined again takes the newer value.
      if (ReadNumber(value, at, number) && at == value.size()) defines_[symbol] = number;
    }
    return true;
  }

  // The value is worked out at once, so it may use names defined earlier but not later ones.
  // Defining a name again replaces its value for the statements that follow.
  bool Define() {
    if (Peek().kind != Token::Word) return Fail("a name expected");
    std::string symbol = Take().text;
    DWORD value;
    if (!Expression(value)) return false;
    defines_[symbol] = value;
    return true;
  }

  // Holds for the statements that follow, up to the next language statement or the end of the
  // script that contains it.
  bool Language() {
    DWORD value;
    if (!Bounded(value, 0xFFFF, "language")) return false;
    language_ = static_cast<WORD>(value);
    return true;
  }

  // Blocks in the same language fill one table, wherever they stand. An id may therefore occur
  // once per language, but again in another language.
  bool Strings() {
    if (!Expect("{")) return false;
    auto& table = strings_[language_];
    while (!IsSymbol("}")) {
      const int line = Peek().line;
      DWORD id;
      std::u16string text;
      if (!Bounded(id, 0xFFFF, "string id") || !Text(text, "the string's text")) return false;
      if (!table.emplace(static_cast<WORD>(id), text).second)
        return Fail(line, "string " + std::to_string(id) + " given twice");
    }
    Take();
    return true;
  }

  // Takes option words in any order until another token comes. Each word is recorded twice, as the
  // option flags of a standard menu and as the type and state of an extended one; MenuItems then
  // clears the set that its format doesn't use.
  bool MenuOptions(MenuItem& item) {
    for (;;) {
      if (IsWord("grayed")) item.options |= qx::resource::kMenuGrayed, item.state |= 0x3;
      else if (IsWord("disabled")) item.options |= qx::resource::kMenuDisabled, item.state |= 0x3;
      else if (IsWord("checked")) item.options |= qx::resource::kMenuChecked, item.state |= 0x8;
      else if (IsWord("menubarbreak")) item.options |= 0x20, item.type |= 0x20;
      else if (IsWord("menubreak")) item.options |= 0x40, item.type |= 0x40;
      else if (IsWord("help")) item.options |= 0x4000, item.type |= 0x4000;
      else return true;
      Take();
    }
  }

  // Reads one braced level and calls itself for each pop-up, handing down the format so that the
  // entire menu keeps to one.
  bool MenuItems(std::vector<MenuItem>& items, bool extended) {
    if (!Expect("{")) return false;
    while (!IsSymbol("}")) {
      MenuItem item;
      if (IsWord("separator")) {
        Take();
        item.separator = true;
      } else if (IsWord("item")) {
        Take();
        DWORD id;
        // An extended menu has room for 32-bit ids, a standard one for 16 bits only.
        if (!Bounded(id, extended ? 0xFFFFFFFFu : 0xFFFFu, "menu item id") ||
            !Text(item.text, "the item's text") || !MenuOptions(item))
          return false;
        item.id = id;
      } else if (IsWord("popup")) {
        Take();
        item.popup = true;
        if (!Text(item.text, "the pop-up's text") || !MenuOptions(item) ||
            !MenuItems(item.children, extended))
          return false;
        if (item.children.empty()) return Fail("a pop-up needs at least one item");
      } else {
        return Fail("item, popup or separator expected");
      }
      if (!extended) item.type = item.state = 0;
      else item.options = 0;
      items.push_back(std::move(item));
    }
    Take();
    return true;
  }

  bool Menu() {
    ResourceName name;
    MenuTemplate menu;
    if (!Name(name)) return false;
    if (IsWord("extended")) {
      Take();
      menu.extended = true;
    }
    // Saved here so that an empty menu or an encoding failure is reported where the menu begins,
    // and not behind its closing brace.
    const int line = Peek().line;
    if (!MenuItems(menu.items, menu.extended)) return false;
    if (menu.items.empty()) return Fail(line, "an empty menu");
    std::vector<BYTE> data;
    std::string why;
    if (!qx::resource::EncodeMenuTemplate(menu, data, why)) return Fail(line, why);
    // Type 4 is Windows' RT_MENU. The other statements use its numbers in the same way: 9 for
    // accelerators, 5 for dialogs, 2 for bitmaps, 3 for icons and 16 for versions.
    Add(ResourceName::Id(4), name, std::move(data));
    return true;
  }

  // An accelerator table: entries of eight bytes (flags, key, command, a
  // pad), the last one's flags marked with 0x80.
  bool Accelerators() {
    ResourceName name;
    if (!Name(name)) return false;
    const int line = Peek().line;
    if (!Expect("{")) return false;
    std::vector<BYTE> data;
    // Writes the low byte first, whatever the byte order of the machine that compiles.
    auto put = [&](WORD value) {
      data.push_back(static_cast<BYTE>(value & 0xFF));
      data.push_back(static_cast<BYTE>(value >> 8));
    };
    while (!IsSymbol("}")) {
      const int entryLine = Peek().line;
      DWORD key = 0;
      bool character = false;  // given as a text: a character, or with virtkey its key
      if (Peek().kind == Token::String) {
        const std::u16string text = Take().value;
        character = true;
        // A caret and a letter stand for a control character: "^C" gives 0x43 - 0x40 = 3, and "^c"
        // gives 3 as well. A caret alone is the plain character.
        if (text.size() == 1) key = text[0];
        else if (text.size() == 2 && text[0] == u'^' && text[1] >= u'@' && text[1] <= u'_') key = text[1] - u'@';
        else if (text.size() == 2 && text[0] == u'^' && text[1] >= u'a' && text[1] <= u'z') key = text[1] - u'a' + 1;
        else return Fail(entryLine, "an accelerator's key is one character, or ^ and a letter");
      } else if (!Bounded(key, 0xFFFF, "accelerator key")) {
        return false;
      }
      DWORD id;
      if (!Bounded(id, 0xFFFF, "accelerator command")) return false;
      BYTE flags = 0;
      bool ascii = false;
      // The ascii word sets no flag, since an entry without the virtkey bit is a character
      // already; it is remembered only to catch a script that asks for both.
      for (;;) {
        if (IsWord("virtkey")) flags |= 0x01;
        else if (IsWord("ascii")) ascii = true;
        else if (IsWord("noinvert")) flags |= 0x02;
        else if (IsWord("shift")) flags |= 0x04;
        else if (IsWord("control")) flags |= 0x08;
        else if (IsWord("alt")) flags |= 0x10;
        else break;
        Take();
      }
      if (ascii && (flags & 0x01)) return Fail(entryLine, "an accelerator is either ascii or virtkey");
      // The alt and noinvert words are accepted with either kind of key.
      if (!(flags & 0x01) && (flags & (0x04 | 0x08)))
        return Fail(entryLine, "shift and control need a virtkey accelerator");
      if (!(flags & 0x01) && !character) return Fail(entryLine, "a key given as a number needs virtkey");
      // A letter names its key in upper case, as the keyboard's keys are.
      if ((flags & 0x01) && character && key >= u'a' && key <= u'z') key -= u'a' - u'A';
      // For example, "s" 101 virtkey control has the flags 0x01 | 0x08 and the key raised to S,
      // and gives the bytes 09 00 53 00 65 00 00 00.
      put(flags);
      put(static_cast<WORD>(key));
      put(static_cast<WORD>(id));
      put(0);
    }
    Take();
    if (data.empty()) return Fail(line, "an empty accelerator table");
    // Eight bytes before the end is the low flags byte of the last entry. The test for an empty
    // table must come first, or the subtraction would wrap.
    data[data.size() - 8] |= 0x80;
    Add(ResourceName::Id(9), name, std::move(data));
    return true;
  }

  // Reads a field that may hold a text or a number, such as a control's title or a dialog's menu.
  // An empty text counts as no name at all.
  bool TemplateText(TemplateName& name) {
    if (Peek().kind == Token::String) {
      name.kind = TemplateName::Text;
      name.text = Take().value;
      if (name.text.empty()) name.kind = TemplateName::None;
      return true;
    }
    DWORD ordinal;
    if (!Bounded(ordinal, 0xFFFF, "ordinal")) return false;
    name.kind = TemplateName::Ordinal;
    name.ordinal = static_cast<WORD>(ordinal);
    return true;
  }

  bool Control(DialogTemplate& dialog) {
    DialogControl c;
    c.style = kDefaultControlStyle;
    DWORD id;
    // With an extended dialog -1 is a valid id, 0xFFFFFFFF. A standard dialog refuses it, and the
    // script has to write 65535.
    if (!Bounded(id, dialog.extended ? 0xFFFFFFFFu : 0xFFFFu, "control id")) return false;
    c.id = id;
    if (Peek().kind != Token::String) return Fail("the control's class expected (a quoted text)");
    std::string className = qx::NarrowUtf8(Take().value);
    auto predefined = ControlClasses().find(Lower(className));
    // A predefined class is stored by its ordinal; any other name is kept as text with the case
    // the script gave it.
    if (predefined != ControlClasses().end()) {
      c.windowClass.kind = TemplateName::Ordinal;
      c.windowClass.ordinal = predefined->second;
    } else if (!className.empty()) {
      c.windowClass.kind = TemplateName::Text;
      c.windowClass.text = qx::WidenUtf8(className);
    } else {
      return Fail("a control needs a class");
    }
    if (!TemplateText(c.title) || !Coordinate(c.x) || !Coordinate(c.y) || !Coordinate(c.cx) ||
        !Coordinate(c.cy))
      return false;
    // The clauses may come in any order, and one given again replaces the earlier value. The first
    // other token ends the control.
    for (;;) {
      if (IsWord("style")) {
        Take();
        if (!Expression(c.style)) return false;
      } else if (IsWord("exstyle")) {
        Take();
        if (!Expression(c.exStyle)) return false;
      } else if (IsWord("help")) {
        Take();
        if (!Expression(c.helpId)) return false;
      } else if (IsWord("data")) {
        Take();
        const int line = Peek().line;
        if (!LoadFile(c.creationData)) return false;
        // The template format keeps the length of the creation data in 16 bits.
        if (c.creationData.size() > 0xFFFF) return Fail(line, "creation data too long");
      } else {
        break;
      }
    }
    dialog.controls.push_back(std::move(c));
    return true;
  }

  bool Dialog() {
    ResourceName name;
    DialogTemplate dialog;
    dialog.style = kDefaultDialogStyle;
    if (!Name(name)) return false;
    // The word has to stand before the brace, because the range of control ids and the form of the
    // font statement depend on it.
    if (IsWord("extended")) {
      Take();
      dialog.extended = true;
    }
    const int line = Peek().line;
    if (!Expect("{")) return false;
    // Kept apart from the coordinates because zero is a valid value for each of them, so the
    // fields alone can't show that the statement was left out.
    bool positioned = false;
    while (!IsSymbol("}")) {
      if (Peek().kind != Token::Word) return Fail("a dialog statement expected");
      const std::string word = Lower(Take().text);
      bool ok;
      if (word == "position") {
        positioned = true;
        ok = Coordinate(dialog.x) && Coordinate(dialog.y) && Coordinate(dialog.cx) &&
             Coordinate(dialog.cy);
      } else if (word == "style") {
        ok = Expression(dialog.style);
      } else if (word == "exstyle") {
        ok = Expression(dialog.exStyle);
      } else if (word == "help") {
        ok = Expression(dialog.helpId);
      } else if (word == "caption") {
        ok = Text(dialog.caption, "the caption");
      } else if (word == "class") {
        ok = TemplateText(dialog.windowClass);
      } else if (word == "menu") {
        ok = TemplateText(dialog.menu);
      } else if (word == "font") {
        DWORD size;
        dialog.hasFont = true;
        ok = Bounded(size, 0xFFFF, "font size") && Text(dialog.typeface, "the typeface");
        dialog.pointSize = static_cast<WORD>(size);
        // An extended dialog may add weight, italic and character set, all three or none. Only a
        // literal number starts them, as a word here would be the next dialog statement; the
        // second and third may be defined names.
        if (ok && dialog.extended && Peek().kind == Token::Number) {
          DWORD weight, italic, charSet;
          ok = Bounded(weight, 0xFFFF, "font weight") && Bounded(italic, 0xFF, "italic flag") &&
               Bounded(charSet, 0xFF, "character set");
          dialog.weight = static_cast<WORD>(weight);
          dialog.italic = static_cast<BYTE>(italic);
          dialog.charSet = static_cast<BYTE>(charSet);
        }
      } else if (word == "control") {
        ok = Control(dialog);
      } else {
        ok = Fail(tokens_[at_ - 1].line, "unknown dialog statement " + tokens_[at_ - 1].text);
      }
      if (!ok) return false;
    }
    Take();
    if (!positioned) return Fail(line, "a dialog needs its position");
    std::vector<BYTE> data;
    std::string why;
    if (!qx::resource::EncodeDialogTemplate(dialog, data, why)) return Fail(line, why);
    Add(ResourceName::Id(5), name, std::move(data));
    return true;
  }

  // `name "file"`: the name, the file's bytes and path, and the line.
  bool NamedFile(ResourceName& name, std::vector<BYTE>& file, std::string& path, int& line) {
    // The line handed back is that of the file name. It is saved before loading, since the callers
    // find faults in the content only when the cursor has moved on.
    if (!Name(name)) return false;
    line = Peek().line;
    return LoadFile(file, &path);
  }

  // A .bmp file: the module keeps it without its 14-byte file header.
  bool Bitmap() {
    ResourceName name;
    std::vector<BYTE> file;
    std::string path;
    int line;
    if (!NamedFile(name, file, path, line)) return false;
    qx::resource::BitmapInfo info;
    // The size is tested first, so the two signature bytes and the part behind the header are
    // touched only when they exist. The parsed details go unused: parsing serves as the check, and
    // the bytes are stored as they came.
    if (file.size() < 14 || file[0] != 'B' || file[1] != 'M' ||
        !qx::resource::ParseBitmap(file.data() + 14, file.size() - 14, info))
      return Fail(line, path + " is not a bitmap");
    Add(ResourceName::Id(2), name, std::vector<BYTE>(file.begin() + 14, file.end()));
    return true;
  }

  // An .ico file: its images become icon items numbered after those the
  // module has, and the name their group.
  bool Icon() {
    ResourceName name;
    std::vector<BYTE> file;
    std::string path;
    int line;
    if (!NamedFile(name, file, path, line)) return false;
    // Finds the first number above the icon images already in the output, whatever their language:
    // with images 1 and 2 present, the next file starts at 3. Text names don't count.
    WORD next = 1;
    for (const ResourceItem& item : output_.items)
      if (item.type == ResourceName::Id(3) && item.name.isId && item.name.id >= next)
        next = static_cast<WORD>(item.name.id + 1);
    std::string why;
    // Works on the output list itself and is given the language, which is why this statement
    // doesn't go through Add.
    if (!qx::resource::EncodeIconFile(file.data(), file.size(), name, language_, next, output_.items, why))
      return Fail(line, path + ": " + why);
    return true;
  }

  // toolbar name width height { button id ... separator ... }
  bool Toolbar() {
    ResourceName name;
    if (!Name(name)) return false;
    const int line = Peek().line;
    DWORD width, height;
    if (!Bounded(width, 0xFFFF, "picture width") || !Bounded(height, 0xFFFF, "picture height")) return false;
    qx::resource::ToolbarTemplate toolbar;
    toolbar.width = static_cast<WORD>(width);
    toolbar.height = static_cast<WORD>(height);
    if (!Expect("{")) return false;
    while (!IsSymbol("}")) {
      if (IsWord("separator")) {
        Take();
        // Zero marks a separator in the command list, and this is why a button with command 0 is
        // refused below.
        toolbar.commands.push_back(0);
      } else if (IsWord("button")) {
        Take();
        DWORD id;
        if (!Bounded(id, 0xFFFF, "command id")) return false;
        if (id == 0) return Fail(line, "a toolbar button needs a command other than 0");
        toolbar.commands.push_back(static_cast<WORD>(id));
      } else {
        return Fail("button or separator expected");
      }
    }
    Take();
    std::vector<BYTE> data;
    std::string why;
    if (!qx::resource::EncodeToolbarTemplate(toolbar, data, why)) return Fail(line, why);
    Add(ResourceName::Id(qx::resource::kToolbarResourceType), name, std::move(data));
    return true;
  }

  // Takes type, name and file, and stores the file's bytes unchanged with no check of their form.
  // The type may be a number, a defined name or a quoted text.
  bool Data() {
    ResourceName type, name;
    if (!Name(type) || !Name(name)) return false;
    std::vector<BYTE> data;
    if (!LoadFile(data)) return false;
    Add(std::move(type), std::move(name), std::move(data));
    return true;
  }

  // version name { fileversion a b c d  productversion a b c d  filetype n
  //                value "Name" "text" ... }: in the current language,
  // code page 1200.
  bool Version() {
    ResourceName name;
    if (!Name(name) || !Expect("{")) return false;
    qx::resource::VersionResource version;
    // Packs four 16-bit parts into two 32-bit halves, the leading part highest: 1 2 3 4 gives
    // 0x00010002 and 0x00030004.
    auto four = [this](DWORD& high, DWORD& low) {
      DWORD part[4];
      for (DWORD& value : part)
        if (!Bounded(value, 0xFFFF, "version number")) return false;
      high = (part[0] << 16) | part[1];
      low = (part[2] << 16) | part[3];
      return true;
    };
    while (!IsSymbol("}")) {
      if (IsWord("fileversion")) {
        Take();
        if (!four(version.fileVersionMS, version.fileVersionLS)) return false;
      } else if (IsWord("productversion")) {
        Take();
        if (!four(version.productVersionMS, version.productVersionLS)) return false;
      } else if (IsWord("filetype")) {
        Take();
        if (!Expression(version.fileType)) return false;
      } else if (IsWord("value")) {
        Take();
        std::u16string key, text;
        if (!Text(key, "the value's name") || !Text(text, "the value's text")) return false;
        // The pairs keep the order of the script, and a name given twice is not refused at this
        // point.
        version.strings.emplace_back(key, text);
      } else {
        return Fail("fileversion, productversion, filetype or value expected");
      }
    }
    Take();
    std::vector<BYTE> data;
    std::string error;
    if (!qx::resource::EncodeVersionResource(version, language_, 1200, data, error)) return Fail(error);
    Add(ResourceName::Id(16), std::move(name), std::move(data));
    return true;
  }

  // The script being compiled at the moment, not always the outermost. It begins each error
  // message and sets the first folder in which files are looked for.
  std::string path_;
  const Options& options_;
  Output& output_;
  std::vector<Token> tokens_;
  // Index of the next token in tokens_. It must not pass the End token, and Script saves and
  // restores it together with the list.
  size_t at_ = 0;
  std::string error_;
  // Names from headers, define statements and nested scripts together, matched with their case.
  std::map<std::string, DWORD> defines_;
  // Starts as US English, for scripts that name no language.
  WORD language_ = 0x0409;
  std::map<WORD, std::map<WORD, std::u16string>> strings_;  // by language, then id
  int depth_ = 0;  // scripts within scripts
};

}  // namespace

// Clears the output first, so results of an earlier call don't mix in. After a failure it may
// still hold the items built up to that point, so use it only when this returns true. The script's
// path serves messages and file lookup; it is not opened here, nor listed among the inputs.
bool CompileScript(const std::string& text, const std::string& scriptPath, const Options& options,
                   Output& output, std::string& error) {
  output = {};
  return Compiler(scriptPath, options, output).Run(text, error);
}

}  // namespace qx::rc

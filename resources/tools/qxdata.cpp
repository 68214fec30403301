// qxdata: builds the data files the client ships beside its program.
//
//   qxdata emulate <emulate_msg.txt> <emulate.msg>   the emulator message file
//   qxdata charset <charset.txt> <CHARSET.BIN>       the VT/HP national sets
//   qxdata ebcdic <EBCDIC.BIN>                       the base EBCDIC tables of
//                                                    code page 37, from ICU
//   qxdata keymap <KeyMap.asc>                       the key map of the
//                                                    built-in key tables
//   qxdata keyboards <keyboards.txt> <folder>        the shipped on-screen
//                                                    keyboards (.KBB)
//   qxdata termtype <termtype.dat>                   the terminal type names
//                                                    of the built-in table
//
// Faults stop the tool with "file:line: what" and exit code 1.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/display/keymap_files.h"
#include "client/emulation/codepage.h"
#include "client/emulation/translation_tables.h"
#include "client/runtime/message_file.h"
#include "shared/keyboard/kbb_writer.h"
#include "shared/terminal/terminal_types.h"

namespace {

// Layout of the character set file header: the signature with its zero byte fills offsets 0 to 44,
// the name field 45 to 96, and the version byte sits at 97. The signature has 44 characters, so a
// change to its length would move it against kCharsetNameOffset. Four tables of 128 bytes follow
// the header, which makes a file of 610 bytes.
constexpr int kCharsetHeaderSize = 98;
constexpr int kCharsetNameOffset = 45;
constexpr int kCharsetNameSize = 52;
constexpr int kCharsetVersionOffset = 97;
constexpr char kCharsetSignature[] = "KOV VT/HP CHARACTER SET TRANSLATION TABLES -";
constexpr DWORD kBaseCodePage = 37;

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", where.c_str(), line, what.c_str());
  std::exit(1);
}

// Stores the low byte first whatever the machine's own byte order: 0x1234 becomes 34 12. The
// buffer must already reach past at + 1, because nothing here grows it.
void Put_u16(Bytes& out, size_t at, unsigned value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low byte first, like Put_u16, over four bytes that must already exist in the buffer.
void Put_u32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too: the stream is then already in a failed state and the write
  // leaves it so.
  if (!file) Fail(path, 0, "cannot write");
}

// Index i of the result is line i + 1 of the file, which the callers rely on for their messages.
// Empty lines are kept for the same reason.
std::vector<std::string> Read_lines(const std::string& path) {
  std::ifstream file(path);
  if (!file) Fail(path, 0, "cannot read");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    // A source with CRLF line ends may reach this point with the carriage return still on the
    // line; left there it would count toward message widths and spoil the pattern matches.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Message {
  int width = 0;
  std::vector<std::string> lines;
};

// Reads the source into a slot per message number, then writes the header and index followed by
// the text of all messages. Messages may come in any order in the source; the output goes by
// number. A number that is never given gets an index entry with width 0 and no lines.
int Emulate(const std::string& source, const std::string& target) {
  // Sized once and never grown, so that the pointer kept in current stays valid.
  std::vector<Message> messages(kEmulatorMessageCount);
  std::vector<bool> defined(kEmulatorMessageCount, false);
  Message* current = nullptr;
  int number = 0;
  const std::vector<std::string> lines = Read_lines(source);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int at = static_cast<int>(i + 1);
    // Empty lines count as text once a message has begun, so they can separate its paragraphs. A
    // line starting with # is a comment even inside a message, so no message line can start with
    // that character.
    if (line.rfind("#", 0) == 0 || (line.empty() && !current)) continue;
    int width = 0;
    char tail = 0;
    // The extra %c detects trailing characters: "message 5 width 40" converts two values, while
    // "message 5 width 40 x" converts three and is taken as text of the current message.
    if (std::sscanf(line.c_str(), "message %d width %d%c", &number, &width, &tail) == 2) {
      if (number < 0 || number >= kEmulatorMessageCount) Fail(source, at, "message number out of range");
      if (width < 1 || width > kEmulatorMessageWidthMax) Fail(source, at, "width out of range");
      if (defined[number]) Fail(source, at, "message given twice");
      defined[number] = true;
      current = &messages[number];
      current->width = width;
      continue;
    }
    if (!current) Fail(source, at, "text before the first message");
    if (static_cast<int>(line.size()) > current->width) Fail(source, at, "line wider than its message");
    // The index stores the line count in one byte. Trailing empty lines count here although they
    // are dropped later.
    if (current->lines.size() >= 255) Fail(source, at, "too many lines");
    // Each line is padded with spaces to the full message width, so the file needs no line ends:
    // line n of a message starts n * width bytes into its text.
    current->lines.push_back(line + std::string(current->width - line.size(), ' '));
  }

  Bytes file(kEmulatorMessageIndexEnd, 0);
  std::memcpy(file.data(), kEmulatorMessageSignature, sizeof kEmulatorMessageSignature);
  file[67] = kEmulatorMessageVersion;
  Put_u32(file, 68, kEmulatorMessageIndexEnd);
  Put_u16(file, 74, kEmulatorMessageCheckValue);
  // Offsets count from the end of the index, not from the start of the file. If message 0 has
  // width 40 and 3 lines, it takes 120 bytes and message 1 gets offset 120. A message without
  // lines gets the same offset as the one after it.
  uint32_t offset = 0;
  for (int m = 0; m < kEmulatorMessageCount; ++m) {
    const size_t entry = kEmulatorMessageHeaderSize + m * kEmulatorMessageIndexEntrySize;
    // Trailing empty lines of a message are not kept.
    std::vector<std::string>& text = messages[m].lines;
    while (!text.empty() && text.back().find_first_not_of(' ') == std::string::npos) text.pop_back();
    Put_u32(file, entry, offset);
    file[entry + 4] = static_cast<uint8_t>(messages[m].width);
    file[entry + 5] = static_cast<uint8_t>(text.size());
    for (const std::string& line : text) {
      file.insert(file.end(), line.begin(), line.end());
      offset += static_cast<uint32_t>(line.size());
    }
  }
  Write_file(target, file);
  return 0;
}

// Builds four tables that map a 7-bit code to a byte, then writes them behind the header. The
// source is read in order, so a later entry for the same code replaces an earlier one, and a later
// name line replaces the name.
int Charset(const std::string& source, const std::string& target) {
  uint8_t tables[4][128];
  // Each table starts as the identity, so the source needs to list just the codes that differ.
  for (auto& table : tables)
    for (int c = 0; c < 128; ++c) table[c] = static_cast<uint8_t>(c);
  std::string name;
  // -1 means that no table line has been seen; entries are refused until one selects a table.
  int table = -1;
  const std::vector<std::string> lines = Read_lines(source);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int at = static_cast<int>(i + 1);
    if (line.empty() || line[0] == '#') continue;
    unsigned first = 0;
    unsigned last = 0;
    unsigned value = 0;
    char tail = 0;
    if (line.rfind("name ", 0) == 0) {
      name = line.substr(5);
      // At most 51 bytes, so that a zero byte remains at the end of the 52-byte field.
      if (name.size() >= static_cast<size_t>(kCharsetNameSize)) Fail(source, at, "name too long");
    } else if (std::sscanf(line.c_str(), "table %u%c", &first, &tail) == 1) {
      if (first > 3) Fail(source, at, "table out of range");
      table = static_cast<int>(first);
    } else if (std::sscanf(line.c_str(), "%x-%x +80%c", &first, &last, &tail) == 2) {
      if (table < 0 || first > last || last > 0x7F) Fail(source, at, "bad range");
      // With c at most 0x7F, setting the top bit equals adding 0x80: "41-5A +80" maps 0x41 to 0xC1
      // and so on up to 0x5A to 0xDA.
      for (unsigned c = first; c <= last; ++c) tables[table][c] = static_cast<uint8_t>(c | 0x80);
    } else if (std::sscanf(line.c_str(), "%x %x%c", &first, &value, &tail) == 2) {
      if (table < 0 || first > 0x7F || value > 0xFF) Fail(source, at, "bad entry");
      tables[table][first] = static_cast<uint8_t>(value);
    } else {
      Fail(source, at, "not understood");
    }
  }
  // The zero fill also ends the name and pads the rest of its field.
  Bytes file(kCharsetHeaderSize, 0);
  std::memcpy(file.data(), kCharsetSignature, sizeof kCharsetSignature);  // with its zero byte
  std::memcpy(file.data() + kCharsetNameOffset, name.data(), name.size());
  file[kCharsetVersionOffset] = 0;
  for (const auto& t : tables) file.insert(file.end(), t, t + 128);
  Write_file(target, file);
  return 0;
}

// The base tables are what a session whose server page is 37 builds from
// ICU's converter, so a session whose own page cannot be converted shows
// the same characters.
int Ebcdic(const std::string& target) {
  CodePageState record;
  Init_code_page_state(&record);
  if (!Set_server_code_page(&record, kBaseCodePage)) Fail(target, 0, "code page 37 is not available");
  // Maps each byte to itself and is passed for both directions, so the result holds nothing but
  // the code page conversion.
  BYTE identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<BYTE>(i);
  BYTE e2a[256];
  BYTE a2e[256];
  BYTE e2aFlags[256];
  BYTE a2eFlags[256];
  Build_translation_tables(&record, e2a, identity, a2e, identity, e2aFlags, a2eFlags);
  // The tables are plain local arrays, so the code page state can be released before they are
  // written.
  Release_code_page_state(&record);
  Bytes file(kCodePageHeaderSize, 0);
  std::memcpy(file.data(), kCodePageSignature, std::strlen(kCodePageSignature) + 1);
  file[kCodePageVersionOffset] = kCodePageVersion;
  // The order is part of the format: 256 bytes of e2a, then 256 bytes of a2e. The flag arrays are
  // not written.
  file.insert(file.end(), e2a, e2a + 256);
  file.insert(file.end(), a2e, a2e + 256);
  Write_file(target, file);
  return 0;
}

}  // namespace

// The key-map text the client writes for its built-in tables: a device
// without a key map of its own starts with these (and without a message).
int Keymap(const char* out) {
  // Static storage keeps the tables off the stack and zeroes them before the initializers run.
  static KeyTable tables[kKeyScopeCount];
  for (int scope = 0; scope < kKeyScopeCount; ++scope) {
    if (scope == kKeyScopeWeb) Init_web_key_table(&tables[scope]);
    else Init_key_table(&tables[scope]);
  }
  // Binary mode, so that line ends reach the file exactly as Write_keymap_text puts them.
  FILE* file = std::fopen(out, "wb");
  if (!file) Fail(out, 0, "cannot write");
  const bool written = Write_keymap_text(file, tables, 0, kDefaultKeymapDescription) != 0;
  // fclose comes first in the condition so that the file is closed even after a failed write. It
  // also reports errors that appear when buffered text is flushed.
  if (std::fclose(file) != 0 || !written) Fail(out, 0, "cannot write");
  return 0;
}

// termtype.dat as installed: every row of the built-in table, in order (the
// client reads it by position, the host profile editor skips the empty
// names), so that the editor offers the client's own terminal types.
int Termtype(const char* out) {
  FILE* file = std::fopen(out, "wb");
  if (!file) Fail(out, 0, "cannot write");
  bool written = true;
  // fprintf stands before the && so that it runs for each row, even after a failure. An empty name
  // still prints its two line-end characters, so it passes the > 0 test and keeps its position in
  // the file.
  for (const TerminalTypeEntry& entry : g_TerminalTypes) written = std::fprintf(file, "%s\r\n", entry.name) > 0 && written;
  if (std::fclose(file) != 0 || !written) Fail(out, 0, "cannot write");
  return 0;
}

namespace {

// The description of keyboards.txt (its header says the language).
struct KeyboardText {
  KbbKeyboardRecord record;
  // Runs parallel to record.keys, as does lines: index k means the same key in all three, so they
  // must be added to, erased and copied together. The entry is empty for a key that is not a
  // switch key.
  std::vector<std::string> targets;  // per key: the keyboard a switch key names
  // The source line of each key, for messages about switch targets, which are checked after the
  // whole source is read.
  std::vector<int> lines;
  // Cleared by "nobar"; otherwise the keyboard receives the bar of its file, if that has one.
  bool bar = true;
};

struct KeyboardFileText {
  std::string name;
  // Key tokens as written on the bar line, without widths. They become a row of each keyboard at
  // the end, since the key for the keyboard itself differs.
  std::vector<std::string> bar;
  std::vector<KeyboardText> keyboards;
};

// Splits at white space, so a token cannot hold a blank; labels write it as an underscore.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal: "0x1B" gives 27 and "010"
// gives 8. The limit of 0xFFFF lets callers store the result in a WORD.
unsigned Number(const std::string& text, const std::string& where, int line) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end || value > 0xFFFF) Fail(where, line, "bad number " + text);
  return static_cast<unsigned>(value);
}

// One key token at x; the next x.
int Key_token(const std::string& token, int x, int y, int height, KeyboardText* board, const std::string& where,
              int line) {
  std::string text = token;
  int width = 16;
  // A backslash and one character is that character itself, so "\@" is not searched for a width.
  // An @ in first place is not a width mark either: "@" is a plain key and "@@20" is that key with
  // width 20.
  if (!(text.size() == 2 && text[0] == '\\')) {
    const size_t at = text.rfind('@');
    if (at != std::string::npos && at > 0) {
      width = static_cast<int>(Number(text.substr(at + 1), where, line));
      text.resize(at);
    }
  }
  KbbKeyRecord key;
  key.col = static_cast<WORD>(x);
  key.row = static_cast<WORD>(y);
  key.width = static_cast<WORD>(width);
  key.height = static_cast<WORD>(height);
  std::string target;
  if (text.size() == 1 || (text.size() == 2 && text[0] == '\\')) {
    key.label = text.substr(text.size() - 1);
    // The BYTE cast keeps a character above 0x7F from being sign-extended into the wider value.
    key.value = static_cast<BYTE>(key.label[0]);
  } else if (const size_t eq = text.find('=', 1); eq != std::string::npos) {
    key.label = text.substr(0, eq);
    key.value = static_cast<WORD>(Number(text.substr(eq + 1), where, line));
  } else if (const size_t gt = text.find('>', 1); gt != std::string::npos) {
    key.label = text.substr(0, gt);
    key.type = 1;
    // Just the name is kept for now; the target may be declared further down, so Keyboards fills
    // in the value after reading.
    target = text.substr(gt + 1);
  } else if (text.back() == '!') {
    key.label = text.substr(0, text.size() - 1);
    key.type = 2;
  } else if (text.back() == '*') {
    key.label = text.substr(0, text.size() - 1);
    key.reverse = 1;
  } else {
    Fail(where, line, "a key of several characters needs a value: " + token);
  }
  // A one-character label is left alone, otherwise the underscore key could not be shown.
  if (key.label.size() > 1)
    for (char& c : key.label)
      if (c == '_') c = ' ';
  if (key.label.size() > 11) Fail(where, line, "label longer than 11 characters: " + key.label);
  board->record.keys.push_back(key);
  board->targets.push_back(target);
  board->lines.push_back(line);
  return x + width;
}

void Row(const std::vector<std::string>& words, KeyboardText* board, const std::string& where, int line) {
  if (words.size() < 3) Fail(where, line, "a row needs its y and keys");
  const int y = static_cast<int>(Number(words[1], where, line));
  size_t first = 2;
  int height = 14;
  // A number of two or more digits with at least one key after it is the row height. A single
  // digit is a key: "row 0 1 2 3" has the keys 1, 2 and 3 at height 14, while "row 0 20 1 2" has
  // the keys 1 and 2 at height 20.
  if (words.size() > 3 && std::isdigit(static_cast<unsigned char>(words[2][0])) && words[2].size() > 1 &&
      words[2].find_first_not_of("0123456789") == std::string::npos) {
    height = static_cast<int>(Number(words[2], where, line));
    first = 3;
  }
  // A row given again replaces the one taken from a template.
  for (size_t i = board->record.keys.size(); i-- > 0;) {
    if (board->record.keys[i].row != y) continue;
    board->record.keys.erase(board->record.keys.begin() + static_cast<long>(i));
    board->targets.erase(board->targets.begin() + static_cast<long>(i));
    board->lines.erase(board->lines.begin() + static_cast<long>(i));
  }
  int x = 0;
  for (size_t i = first; i < words.size(); ++i) x = Key_token(words[i], x, y, height, board, where, line);
}

// Works in two passes. The first reads templates, files and keyboards; the second adds the bars,
// turns switch targets into indexes and writes one output per file entry. The second has to wait
// because a bar or a target may come after the keyboard that needs it.
int Keyboards(const std::string& source, const std::string& folder) {
  std::vector<KeyboardText> templates;
  std::vector<std::string> templateNames;
  std::vector<KeyboardFileText> files;
  // The keyboard or template that row lines add to. It points into a vector that may reallocate as
  // it grows, so each line that adds an element also sets it anew.
  KeyboardText* board = nullptr;
  const std::vector<std::string> lines = Read_lines(source);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    const std::vector<std::string> words = Words(lines[i]);
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0] == "template" && words.size() == 2) {
      templates.emplace_back();
      templateNames.push_back(words[1]);
      board = &templates.back();
    } else if (words[0] == "file" && words.size() == 2) {
      files.push_back({words[1], {}, {}});
      // A row directly after a file line has no keyboard to belong to and is refused.
      board = nullptr;
    } else if (words[0] == "bar" && !files.empty()) {
      files.back().bar.assign(words.begin() + 1, words.end());
    } else if (words[0] == "keyboard" && words.size() >= 2 && !files.empty()) {
      KeyboardFileText& file = files.back();
      file.keyboards.emplace_back();
      board = &file.keyboards.back();
      for (size_t w = 2; w < words.size(); ++w) {
        if (words[w] == "temporary") {
          board->record.temporary = 1;
        } else if (words[w] == "nobar") {
          board->bar = false;
        } else if (words[w] == "like" && w + 1 < words.size()) {
          size_t t = 0;
          while (t < templateNames.size() && templateNames[t] != words[w + 1]) ++t;
          if (t == templateNames.size()) Fail(source, at, "no template " + words[w + 1]);
          // Copies the rows the template has so far, replacing what the board held; the template
          // must therefore stand earlier in the source. The copied line numbers still point at the
          // template's rows, so a bad switch target is reported there.
          board->record.keys = templates[t].record.keys;
          board->targets = templates[t].targets;
          board->lines = templates[t].lines;
          // Steps over the template name, which is not an option of its own.
          ++w;
        } else if (words[w] == "size" && w + 2 < words.size()) {
          board->record.sizeWidth = static_cast<WORD>(Number(words[w + 1], source, at));
          board->record.sizeHeight = static_cast<WORD>(Number(words[w + 2], source, at));
          w += 2;
        } else {
          Fail(source, at, "not understood: " + words[w]);
        }
      }
      board->record.name = words[1];
      if (board->record.name.size() > 19) Fail(source, at, "keyboard name longer than 19 characters");
    } else if (words[0] == "row" && board) {
      Row(words, board, source, at);
    } else {
      Fail(source, at, "not understood");
    }
  }
  for (KeyboardFileText& file : files) {
    std::vector<KbbKeyboardRecord> records;
    for (KeyboardText& keyboard : file.keyboards) {
      if (keyboard.bar && !file.bar.empty()) {
        std::vector<std::string> words = {"row", "44"};
        // The bar shares 160 units among its keys and a closing Off key, which takes up the
        // rounding. Two keys give 160 / 3 = 53 each and Off gets 160 - 106 = 54.
        const int width = 160 / static_cast<int>(file.bar.size() + 1);
        for (const std::string& token : file.bar) {
          const size_t gt = token.find('>');
          const bool self = gt != std::string::npos && token.substr(gt + 1) == keyboard.record.name;
          // The key that would lead to this same keyboard becomes a reversed label without a
          // target: on keyboard Main, "Main>Main" turns into "Main*".
          words.push_back((self ? token.substr(0, gt) + "*" : token) + "@" + std::to_string(width));
        }
        words.push_back("Off!@" + std::to_string(160 - width * static_cast<int>(file.bar.size())));
        Row(words, &keyboard, source, 0);
      }
      // Runs after the bar is added, so that its switch keys are resolved too. The value becomes
      // the zero-based position of the target within the same file; with equal names the first one
      // is taken.
      for (size_t k = 0; k < keyboard.record.keys.size(); ++k) {
        if (keyboard.record.keys[k].type != 1) continue;
        size_t target = 0;
        while (target < file.keyboards.size() && file.keyboards[target].record.name != keyboard.targets[k]) ++target;
        if (target == file.keyboards.size())
          Fail(source, keyboard.lines[k], file.name + ": no keyboard " + keyboard.targets[k]);
        keyboard.record.keys[k].value = static_cast<WORD>(target);
      }
      if (keyboard.record.keys.size() > 255) Fail(source, 0, keyboard.record.name + ": too many keys");
      records.push_back(keyboard.record);
    }
    Bytes bytes;
    if (!Write_kbb_bytes(records, &bytes)) Fail(source, 0, file.name + ": does not fit the format");
    Write_file(folder + "/" + file.name, bytes);
  }
  return 0;
}

}  // namespace

// Each command needs its exact number of arguments; argc counts the program name too. A wrong
// count ends in the usage text like an unknown command, with exit code 2 to tell it from a fault
// in the data, which gives 1.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "emulate" && argc == 4) return Emulate(argv[2], argv[3]);
  if (command == "charset" && argc == 4) return Charset(argv[2], argv[3]);
  if (command == "ebcdic" && argc == 3) return Ebcdic(argv[2]);
  if (command == "keymap" && argc == 3) return Keymap(argv[2]);
  if (command == "keyboards" && argc == 4) return Keyboards(argv[2], argv[3]);
  if (command == "termtype" && argc == 3) return Termtype(argv[2]);
  std::fprintf(stderr,
               "usage: qxdata emulate <source> <emulate.msg>\n"
               "       qxdata charset <source> <CHARSET.BIN>\n"
               "       qxdata ebcdic <EBCDIC.BIN>\n"
               "       qxdata keymap <KeyMap.asc>\n"
               "       qxdata keyboards <source> <folder>\n"
               "       qxdata termtype <termtype.dat>\n");
  return 2;
}

// The script text form (.qxt): a script as lines of text that a person
// writes in any editor, the writer that produces it (UTF-16LE with its
// mark) and the build that reads it back (UTF-8 with its mark, UTF-16LE,
// or the ANSI code page), reporting each fault as a numbered build message
// "<file>(<line>) : error QX<n>: <text>: <line text>".
//
// One build at a time (the build state is the program's); main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "shared/script/script_model.h"

// A physical line longer than this fails with QX2001; anything shorter is
// parsed whole, so that every line the writer makes reads back.
constexpr uint32_t kScriptTextLineLimit = 1u << 20;
// Message texts and line details are cut to this many characters.
constexpr int kBuildMessageMax = 1000;
constexpr int kMaxParameters = 4;

// The build's state, readable by the dialogs that show its results.
struct ScriptTextBuild {
  std::u16string fileLabel;   // file name and extension
  uint32_t lineNumber = 0;
  std::u16string lineText;    // the trimmed line, cut to 1000 characters
  std::u16string lastMessage;
  std::vector<std::u16string> messages;
  bool failed = false;        // some line or the validation failed
  bool validationFailed = false;  // the lines parsed but the script is not valid
  bool parseFailed() const { return failed && !validationFailed; }
};
const ScriptTextBuild& Script_text_build();

// Formats the last message of the build: "%s(%u) : error QX%u: %s%s"
// (numbers from 2000) or "... warning QX%u: ...", the text formatted from
// `format` (each %s, %d, %u, %c, %#x takes the next argument as written)
// and, with `withLine`, ": " and the current line text.
void Format_build_message(unsigned number, bool withLine, const char16_t* format,
                          const std::vector<std::u16string>& arguments);

// Writes the script's text form to `path` (created or replaced). 1, or 0
// with a 2033 or 2036 message in the build's list.
int Write_script_text(const QX_Macro* script, const WCHAR* path);
// The text form as it is written, without the mark (for tests and the
// text editor dialog).
std::u16string Script_text_of(const QX_Macro* script);

// Reads the file and decodes it by its mark: 1 with the text in `text`, or
// 0 with a 2033, 2034 or 2035 message.
int Read_script_text_file(const WCHAR* path, std::u16string* text);
// The same over bytes already read.
int Decode_script_text(const std::string& bytes, std::u16string* text);

// Builds a script from the file: every line is parsed, trailing blank
// lines dropped, a Return appended unless the last action ends the script,
// and the script validated; the script, or none when a line or the validation failed.
// The messages are in Script_text_build().messages.
QX_Macro* Build_script_text(const WCHAR* path);
// The same, keeping with `keepInvalid` a script whose lines all parsed
// but that failed validation (Script_text_build().failed is set then), and
// giving the text as read (empty when the file could not be read).
QX_Macro* Build_script_text_keeping(const WCHAR* path, bool keepInvalid, std::u16string* textRead);
// The same over bytes (the fuzz target's and the tests' entry), naming
// `fileLabel` in the messages; without `validate` the lines are only
// parsed (what the text form itself can carry).
QX_Macro* Build_script_text_bytes(const std::string& bytes, const std::u16string& fileLabel, bool validate = true);

// The build message help: one row per message number.
struct BuildMessageHelp {
  unsigned number;
  const char16_t* shortText;
  const char16_t* description;
  const char16_t* howToFix;
  const char16_t* example;
  const char16_t* fixedExample;
};
constexpr int kBuildMessageHelpCount = 46;
const BuildMessageHelp* Build_message_help_table();
const BuildMessageHelp* Find_build_message_help(unsigned number);

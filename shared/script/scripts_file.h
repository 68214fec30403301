// SCRIPTS.BIN (and tempmacros.bin, and the body of an exported script): a
// sequence of script records with nothing before, between or after them,
// little-endian, texts UTF-8 behind their length. The writers build each
// record in memory and write it in one piece; the readers take the bytes
// of the file through a cursor, so that they never touch a file
// themselves and a fuzzer or a test feeds them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/windows.h"
#include "shared/text/file_replace.h"
#include "shared/script/script_model.h"

// Tags of a script record.
enum ScriptRecordTag : BYTE {
  SCRIPT_TAG_END = 0,
  SCRIPT_TAG_NAME = 1,
  SCRIPT_TAG_HOST = 2,
  SCRIPT_TAG_STRING_VARIABLE = 3,
  SCRIPT_TAG_NUMBER_VARIABLE = 4,
  SCRIPT_TAG_BOOLEAN_VARIABLE = 5,
  SCRIPT_TAG_ACTION = 6,
  SCRIPT_TAG_RUN_FROM_MENU = 9,
  SCRIPT_TAG_RUN_AT_CONNECT = 10,
  SCRIPT_TAG_RUN_ON_SCREEN_UPDATE = 11,
  SCRIPT_TAG_HOT_KEY = 12,
  SCRIPT_TAG_SCAN_DATA = 13,
  SCRIPT_TAG_CALLABLE = 14,
  SCRIPT_TAG_PARAMETER = 15,
  SCRIPT_TAG_GROUP = 16,
};

// Items of an action record.
constexpr BYTE kActionItemEnd = 0;
constexpr BYTE kActionItemAssigned = 7;
constexpr BYTE kActionItemExchange = 8;
// Appended to a persistent variable's name (and counted in its length).
constexpr BYTE kPersistentMarker = 9;
// Keypress_Key name ids: an old one no key-name list holds, and Enter.
constexpr uint32_t kOldKeyNameId = 0x1002D;
constexpr uint32_t kEnterKeyNameId = 0x10018;

// A cursor over the bytes of a scripts file, from where a record starts.
struct ScriptReader {
  const BYTE* data = nullptr;
  size_t size = 0;
  size_t position = 0;

  ScriptReader() = default;
  ScriptReader(const void* bytes, size_t count)
      : data(static_cast<const BYTE*>(bytes)), size(count) {}
  explicit ScriptReader(const std::string& bytes) : ScriptReader(bytes.data(), bytes.size()) {}
  bool AtEnd() const { return position >= size; }
  size_t Left() const { return size - position; }
};

// A group entry of the desktop script editor: the path of a group, or of a
// script placed in a group, names joined by "\". Kind 10.
constexpr int kScriptGroupTextMax = 1040;
struct ScriptGroupEntry {
  uint32_t kind;  // 10
  ScriptGroupEntry* next;
  char* text;  // owned, terminated
  uint8_t isScript;
  uint8_t expanded;
};

// Where Read_script puts the group entries it meets, in file order.
struct ScriptGroupList {
  ScriptGroupEntry* first = nullptr;
  ScriptGroupEntry* last = nullptr;
  int seen = 0;  // set by Read_script when the record it read held entries
};

// The out byte of Read_script when it gives none.
constexpr BYTE kReadScriptFailed = 0;
constexpr BYTE kReadScriptRefused = 2;  // the user declined a newer format
constexpr BYTE kReadScriptGroups = 3;   // the nameless group block, read whole

// Writers: the bytes of one record appended to `out`; false, with `out` as
// it was, for a record that cannot be written (an absent or unknown value
// where one is needed, a missing variable, a name of 0 or more than 99
// bytes, a persistent name of 99 bytes, a text over 65535 bytes, nesting
// past the limit).
bool Append_script_record(std::string& out, const QX_Macro* script);
bool Append_script_action(std::string& out, const QX_Macro_Action* action);
bool Append_script_value(std::string& out, const QX_Macro_Value* value);

// The same written to an open file: the bytes written, 0 on any failure.
int Write_script(const QX_Macro* script, HANDLE file);
int Write_script_action(const QX_Macro_Action* action, HANDLE file);
int Write_script_value(const QX_Macro_Value* value, HANDLE file);

// Reads one script record into a new script; none on failure or refusal,
// with `result` (when given) 2 when the user declined a record of a newer
// format, 3 for the group block read to its end, else 0. With a group
// list, group entries are appended to it and a record without a name that
// held entries (or nothing at all) is the group block; without one they
// are dropped. `owner` owns the newer-format question.
QX_Macro* Read_script(ScriptReader& in, BYTE* result = nullptr, ScriptGroupList* groups = nullptr,
                      HWND owner = nullptr);
// The bytes the calling thread keeps from its last script read for its
// next one: bounded, whatever the size of the script read.
size_t Script_read_storage_kept();
// One action record into `target` (whose values are cleared first) of the
// script being read; 1 or 0.
int Read_script_action(ScriptReader& in, QX_Macro_Action* target, QX_Macro* script);
// One value record into `target`, a value of `owner` (or of an exchange
// entry of it); 1 or 0.
int Read_script_value(ScriptReader& in, QX_Macro_Value* target, QX_Macro* script,
                      QX_Macro_Action* owner);
ScriptGroupEntry* Read_group_entry(ScriptReader& in);
void Free_group_entries(ScriptGroupEntry* first);


// Reads a whole file (a device path) of at most `limit` bytes into
// `bytes`; a longer file gives its first `limit` bytes. False when it
// cannot be opened or read.
bool Read_file_bytes(const WCHAR* path, std::string& bytes, size_t limit);

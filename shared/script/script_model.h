// The in-memory script records: a script (`QX_Macro`) with its host,
// variable, action and parameter lists, and the small operations that
// create, free, copy and compare them. Every record is allocated zero-filled
// (calloc) and chained by its next pointer in file order; a script owns
// every list hanging from it, an action its values, nested actions and
// exchange entries, a value its text or nested action. Variable references
// point into the variable lists of the same script and own nothing.
//
// Texts are UTF-8. Names are 1-99 bytes in a 100-byte field.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/windows.h"

constexpr int kScriptNameSize = 100;      // 99 bytes and the terminator
constexpr int kScriptNameMax = kScriptNameSize - 1;
constexpr int kScriptTextMax = 4299;      // bytes of a script text
constexpr int kScriptTextBufferSize = 4300;
constexpr int kScriptValueCount = 5;      // argument values of an action
constexpr uint32_t kScriptFormat = 8;

// How deep actions may nest inside the values of an action (an action of a
// script body is level 0). The desktop text form allows the same; every
// reader, copy, comparison, writer, executor and validator keeps to it, so
// that no crafted file can exhaust the stack.
constexpr int kScriptNestingLimit = 30;

// The 32-bit word each record starts with.
enum ScriptNodeKind : uint32_t {
  SCRIPT_NODE_STRING_VARIABLE = 1,
  SCRIPT_NODE_NUMBER_VARIABLE = 2,
  SCRIPT_NODE_BOOLEAN_VARIABLE = 3,
  SCRIPT_NODE_VALUE = 4,
  SCRIPT_NODE_EXCHANGE = 5,
  SCRIPT_NODE_ACTION = 6,
  SCRIPT_NODE_HOST = 7,
  SCRIPT_NODE_SCRIPT = 8,
  SCRIPT_NODE_PARAMETER = 9,
  SCRIPT_NODE_GROUP = 10,
};

// Value kinds and argument types: a source nibble and a type nibble.
enum ScriptValueKind : uint32_t {
  VALUE_NONE = 0,
  VALUE_TYPE_STRING = 0x01,
  VALUE_TYPE_NUMBER = 0x02,
  VALUE_TYPE_BOOLEAN = 0x04,
  VALUE_TYPE_MASK = 0x0F,
  VALUE_SOURCE_CONSTANT = 0x10,
  VALUE_SOURCE_VARIABLE = 0x20,
  VALUE_SOURCE_ACTION = 0x40,
  VALUE_SOURCE_MASK = 0xF0,
  VALUE_CONSTANT_STRING = 0x11,
  VALUE_CONSTANT_NUMBER = 0x12,
  VALUE_CONSTANT_BOOLEAN = 0x14,
  VALUE_STRING_VARIABLE = 0x21,
  VALUE_NUMBER_VARIABLE = 0x22,
  VALUE_BOOLEAN_VARIABLE = 0x24,
  VALUE_STRING_ACTION = 0x41,
  VALUE_NUMBER_ACTION = 0x42,
  VALUE_BOOLEAN_ACTION = 0x44,
};

// Hot-key modifiers.
constexpr uint8_t kScriptModifierNone = 0;
constexpr uint8_t kScriptModifierShift = 16;
constexpr uint8_t kScriptModifierControl = 17;
constexpr uint8_t kScriptModifierAlt = 18;

// Parameter type characters.
constexpr uint32_t kParameterString = '!';
constexpr uint32_t kParameterNumber = '"';
constexpr uint32_t kParameterBoolean = '$';

struct QX_Macro_Action;

struct QX_Macro_Variable {
  uint32_t kind;  // 1 string, 2 number, 3 boolean
  QX_Macro_Variable* next;
  char name[kScriptNameSize];
  uint8_t persistent;  // the value lives in PersistentVars.bin
  uint8_t parameter;   // a parameter of the script has this name and type
};

struct QX_Macro_Host {
  uint32_t kind;  // 7
  QX_Macro_Host* next;
  char name[kScriptNameSize];
};

struct QX_Macro_Parameter {
  uint32_t kind;  // 9
  QX_Macro_Parameter* next;
  uint32_t typeCharacter;  // '!', '"' or '$'
  uint32_t variableKind;   // 1, 2, 3; 0 for another character
  char name[kScriptNameSize];
};

struct QX_Macro_Value {
  uint32_t kind;       // 4
  uint32_t valueKind;  // ScriptValueKind
  union {
    char* text;                   // 0x11, owned, never null once set
    int32_t number;               // 0x12
    uint8_t boolean;              // 0x14
    QX_Macro_Variable* variable;  // 0x21, 0x22, 0x24
    QX_Macro_Action* action;      // 0x41, 0x42, 0x44, owned
  } payload;
  uint8_t numberFlag;  // number constants: shown in hexadecimal
};

struct QX_Macro_Exchange {
  uint32_t kind;  // 5
  QX_Macro_Exchange* next;
  QX_Macro_Value value;          // what is passed
  char name[kScriptNameSize];    // the called script's variable; empty when positional
  uint8_t returnFlag;            // copied back when the called script returns
  uint8_t positional;            // fills the called script's next parameter
};

struct QX_Macro_Action {
  uint32_t kind;  // 6
  QX_Macro_Action* next;
  uint32_t code;                 // 0-182
  QX_Macro_Variable* assigned;   // receives the result; none
  QX_Macro_Value values[kScriptValueCount];
  QX_Macro_Exchange* exchanges;  // Call only
  uint32_t lineNumber;           // the text line it came from; never in the file
};

struct QX_Macro {
  uint32_t format;  // 8
  QX_Macro* next;
  char name[kScriptNameSize];
  QX_Macro_Host* hosts;  // empty: any host
  QX_Macro_Variable* strings;
  QX_Macro_Variable* numbers;
  QX_Macro_Variable* booleans;
  QX_Macro_Action* actions;
  QX_Macro_Parameter* parameters;
  uint8_t runFromMenu;
  uint8_t runAtConnect;
  uint8_t runOnScreenUpdate;
  uint16_t hotKey;  // 0 none
  uint8_t hotKeyModifier;
  QX_Macro_Variable* scanDataVariable;  // string variable
  QX_Macro_Variable* scanTypeVariable;  // number variable
  uint8_t callable;
};

// Constructors (zero-filled; none when out of memory).
QX_Macro* New_script_record();
QX_Macro_Action* New_script_action();
QX_Macro_Action* New_return_action();
// A script with the name (cut to 99 bytes at a character boundary) and a
// single Return action.
QX_Macro* Create_named_script(const char* name);

// Makes the value a constant string holding a copy of the first `length`
// bytes of `text` (all of it for a negative length); 0 when out of memory
// (the value is then cleared).
int Set_script_text_value(QX_Macro_Value* value, const char* text, int length = -1);

// Freeing: none does nothing. Nested actions are freed without recursion.
void Clear_script_value(QX_Macro_Value* value);
void Free_script_value(QX_Macro_Value* value);  // then frees a standalone record
void Free_script_action(QX_Macro_Action* action, bool freeItself, bool keepNext = false);
void Clear_script_exchange(QX_Macro_Exchange* entry, bool keepNext);
void Free_script_exchange(QX_Macro_Exchange* entry, bool freeItself);
void Clear_script_record(QX_Macro* script, bool freeItself);
void Free_script_list(QX_Macro* scripts);

// Copies, each into a record of the same kind, dropping what the target
// held. Variable references are re-bound by name into `targetScript`; a
// node that cannot be allocated, or that lies deeper than the nesting
// limit, is left out.
void Copy_script_value(QX_Macro_Value* target, const QX_Macro_Value* source,
                       const QX_Macro* targetScript);
void Copy_script_action(QX_Macro_Action* target, const QX_Macro_Action* source,
                        const QX_Macro* targetScript);
void Copy_script_exchange(QX_Macro_Exchange* target, const QX_Macro_Exchange* source,
                          const QX_Macro* targetScript);
void Copy_script_record(QX_Macro* target, const QX_Macro* source);

// Comparisons: 1 equal, 0 not. Actions nested deeper than the limit never
// compare equal.
int Values_equal(const QX_Macro_Value* a, const QX_Macro_Value* b);
int Actions_equal(const QX_Macro_Action* a, const QX_Macro_Action* b);
int Exchanges_equal(const QX_Macro_Exchange* a, const QX_Macro_Exchange* b);
int Variables_equal(const QX_Macro_Variable* a, const QX_Macro_Variable* b);
int Hosts_equal(const QX_Macro_Host* a, const QX_Macro_Host* b);
int Parameters_equal(const QX_Macro_Parameter* a, const QX_Macro_Parameter* b);
int Scripts_equal(const QX_Macro* a, const QX_Macro* b);

// Lookups.
// The first variable of the list named `name` without regard to ASCII case.
QX_Macro_Variable* Find_script_variable(QX_Macro_Variable* list, const char* name);
// Variables by name as Find_script_variable matches them, so that a file
// or text of many variables and references reads in linear time: one
// probe of a flat table of folded-name hashes, no walk and no copy of the
// name. The first variable added of a name is the one kept.
class ScriptVariableNames {
 public:
  // False when a variable of that name is already kept (it stays).
  bool Add(QX_Macro_Variable* variable);
  // Takes a variable, its name hashed now while it is at hand; Add_taken
  // adds every variable taken since, in the order taken, the table sized
  // once for all of them. Find sees them only after that.
  void Take(QX_Macro_Variable* variable);
  void Add_taken();
  // Takes and adds a list from `first` to its end.
  void Add_list(QX_Macro_Variable* first);
  QX_Macro_Variable* Find(const char* name) const;
  // Find in steps, for a reader that looks many names up together so that
  // their fetches from a large table overlap: Find_next tries only the
  // variable after the last one found; Start hashes the name and fetches
  // its slot, Fetch the entry that slot names, and Finish compares the
  // name and gives the variable, as Find would.
  struct Lookup {
    uint32_t hash = 0;
    size_t at = 0;  // the slot to try first
  };
  QX_Macro_Variable* Find_next(const char* name) const;
  Lookup Start(const char* name) const;
  void Fetch(Lookup& lookup) const;
  QX_Macro_Variable* Finish(const Lookup& lookup, const char* name) const;
  // Forgets every name; the storage is kept for the next ones.
  void Clear();
  // Forgets every name and lets the storage go.
  void Release();
  // The bytes of storage a Clear keeps.
  size_t Bytes_kept() const {
    return slots_.capacity() * sizeof(Slot) + entries_.capacity() +
           takenHashes_.capacity() * sizeof(uint32_t) + takenOffsets_.capacity() * sizeof(size_t);
  }
  size_t Slots() const { return slots_.size(); }

 private:
  // Eight bytes, so that a large table stays small: the hash both places
  // the slot and is compared before a name is touched.
  struct Slot {
    uint32_t hash;
    uint32_t entry;  // 1 + the entry's offset in entries_ / 8; 0: free
  };
  // Each variable is one entry of entries_, in the order taken: its
  // variable (null once dropped as a repeat), then its name folded and
  // ended by a zero, padded to eight bytes. A lookup in a large table
  // fetches its slot and then one entry, which holds both the name it
  // compares and the variable it gives.
  static constexpr size_t kEntryHead = sizeof(QX_Macro_Variable*);
  static uint32_t Hash(const char* name);
  static bool Same_name(const char* folded, const char* name);
  QX_Macro_Variable* Entry_variable(size_t offset) const;
  const char* Entry_name(size_t offset) const { return entries_.data() + offset + kEntryHead; }
  QX_Macro_Variable* Next_named(const char* name) const;
  QX_Macro_Variable* Found_at(size_t at) const;
  size_t Probe(uint32_t hash, const char* name) const {
    return Probe_from(hash & (slots_.size() - 1), hash, name);
  }
  size_t Probe_from(size_t at, uint32_t hash, const char* name) const;
  void Reserve(size_t count);
  std::vector<Slot> slots_;
  std::vector<char> entries_;
  // The entries taken and not yet added: their offsets and hashes.
  std::vector<uint32_t> takenHashes_;
  std::vector<size_t> takenOffsets_;
  size_t kept_ = 0;  // variables in the table
  // The offset of the entry after the last one found: references that
  // follow the order of the declarations are found there without a hash
  // or a probe of the table. Not to be shared between threads.
  mutable size_t next_ = 0;
};
// The script's variable list for a node kind (1, 2, 3) or a value type
// nibble (1, 2, 4); null for anything else.
QX_Macro_Variable* const* Script_variable_list(const QX_Macro* script, uint32_t variableKind);
QX_Macro_Variable** Script_variable_list(QX_Macro* script, uint32_t variableKind);
uint32_t Variable_kind_of_type(uint32_t typeNibble);  // 1, 2, 4 -> 1, 2, 3; else 0
void Mark_parameter_variables(QX_Macro* script);
// The value kind of the first value of the last Return of the body; 0.
uint32_t Get_script_return_kind(const QX_Macro* script);

// Copies a name into a 100-byte field, cut to 99 bytes without splitting a
// character.
void Copy_script_name(char* field, const char* name, int length = -1);

// Three separate static UTF-16 buffers of 4300 characters, so that up to
// three converted texts can be used at once; each result lasts until the
// next call of the same function. Main thread only.
const WCHAR* Script_wide_text1(const char* text);
const WCHAR* Script_wide_text2(const char* text);
const WCHAR* Script_wide_text3(const char* text);

// Without `output`: shows the message in a message box with the caption
// and OK, and returns the button. With it: folds the message's first empty
// line (the first "\n\n" becomes one blank) and appends the message to
// `output` (of `outputSize` bytes) when there is room, cut at a character
// boundary; returns 0.
int Report_script_message(HWND owner, const char* message, char* output, int outputSize,
                          const char* caption);
// The same for wide texts, `outputSize` in UTF-16 units (the validator's
// reports and the editors' build logs).
int Report_script_message(HWND owner, const WCHAR* message, WCHAR* output, int outputSize,
                          const WCHAR* caption);

// Appends `length` units of `text` (all of it for a negative length) to the
// terminated text in `output` of `outputSize` units when it is shorter than
// that, cut to the room left without splitting a surrogate pair; the units
// appended.
int Append_script_output(WCHAR* output, int outputSize, const WCHAR* text, int length = -1);

// The scripts in the order the desktop script editor lists them: by name
// without case, equal names in their list order. The editor's exit code is
// a position in this order, so the editor and the designer that reads the
// code both take it from here.
std::vector<const QX_Macro*> Scripts_sorted_by_name(const QX_Macro* scripts);

// Script validation: whether a script may be kept. One script is checked
// from the top (name, host profiles, variables, activation) down to every
// action, value, nested action and variable-exchange entry, then the Goto
// labels and the block structure of If, While and Switch.
//
// Every finding is reported in one of two forms. Without an output text a
// message box (caption "Error", or "Warning" for 1004 and 1005) is shown to
// the owner window; with one, a line is appended to it (a build log):
// "<source>[(<line>)] : error QX2039: ..." without a line end, or
// "<source> : warning QX100n: ...\r\n". Errors stop the check with 0;
// warnings are reported and checking goes on. Each message is formatted in
// 1000 characters; the check never changes the script.
//
// The module keeps the source name and the first line number that a
// caller building a script from text sets (empty and 1 otherwise; the
// client never sets them), and the host profile lookup. Main thread only.
#pragma once

#include <cstdint>

#include "platform/windows.h"
#include "shared/script/script_model.h"

constexpr unsigned kValidationErrorNumber = 2039;
constexpr unsigned kWarningDivisionByZero = 1004;
constexpr unsigned kWarningResultNotAssigned = 1005;
constexpr unsigned kWarningHostProfileMissing = 1007;
constexpr int kValidationMessageSize = 1000;
constexpr int kValidationSourceNameSize = 261;
// PersistentVars.bin and SCRIPTS.BIN keep a persistent variable's name with
// a marker byte behind it in at most 99 bytes.
constexpr int kPersistentNameMax = kScriptNameMax - 1;

// Whether a host profile matches a script's host entry (its alias, or its
// address when the alias is empty, byte for byte). The client looks in its
// host profile list, a desktop tool in its own; without a lookup host
// entries are not checked.
using ScriptHostLookup = bool (*)(const char* name);
void Set_script_host_lookup(ScriptHostLookup lookup);

// The name list-form lines begin with (cut to 260 characters; none:
// empty), and the line number of the first action of the body (0 counts
// as 1).
void Set_validation_source_name(const WCHAR* name);
const WCHAR* Validation_source_name();
void Set_validation_first_line(unsigned line);
unsigned Validation_first_line();

// Each returns 1 when the item is valid, 0 when an error was reported.
// `output` (none: message boxes) holds `outputSize` units.
int ValidateScript(const QX_Macro* script, HWND owner, WCHAR* output, int outputSize);
// `expectedKind`: 1 string, 2 number, 3 boolean.
int ValidateVariable(const QX_Macro_Variable* variable, const QX_Macro* script, uint32_t expectedKind,
                     HWND owner, WCHAR* output, int outputSize);
// `topLevel`: 1 for an action of the body, 0 for one nested in a value.
// `label` names its place ("12", "12.2.1").
int ValidateAction(const QX_Macro_Action* action, const QX_Macro* script, int topLevel, const WCHAR* label,
                   HWND owner, WCHAR* output, int outputSize);
// `allowedType`: an argument type (source and type nibbles).
int ValidateValue(const QX_Macro_Value* value, const QX_Macro* script, uint32_t allowedType, const WCHAR* label,
                  HWND owner, WCHAR* output, int outputSize);
// The actions strictly between `opening` and `closing` (none: the whole
// body from the first line on; else from `openingLine` + 1), inside the
// blocks the three flags say.
int ValidateBlocks(const QX_Macro* script, HWND owner, const QX_Macro_Action* opening,
                   const QX_Macro_Action* closing, int openingLine, int insideIf, int insideWhile,
                   int insideSwitch, WCHAR* output, int outputSize);

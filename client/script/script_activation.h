// Starting a script on request (page links and requests, the reformatter,
// the menu chooser, the session monitor) with an argument text that sets
// the new script's variables: assignments "name=value" separated by
// commas; a value may be quoted with double quotes or apostrophes.
#pragma once

#include "shared/script/script_model.h"

// One assignment of an argument text, each part cut to its field.
struct ActivationAssignment {
  char name[kScriptNameSize];
  char value[kScriptTextBufferSize];
};

enum ActivationRead : int {
  ACTIVATION_ASSIGNMENT = 0,  // `assignment` holds the next one
  ACTIVATION_END = 1,         // nothing more
  ACTIVATION_NO_VALUE = 2,    // a name without "=" (the name is kept)
  ACTIVATION_BAD_FORMAT = 3,  // something else than "," after the value
};

// Reads the next assignment of the text at *cursor and moves the cursor
// past it (and its comma). Never reads past the text's terminator; names
// longer than 99 bytes and values longer than 4299 are cut, never half a
// character.
int Read_activation_assignment(const char** cursor, ActivationAssignment* assignment);

// Starts the script in the session's first free slot (unless there is no
// script, the session is not 0-3 or the editor holds the scripts); a
// session that is not connected or has no free slot is told in a box.
// Then the argument text's assignments go to the new instance's variables
// (string, then number, then boolean of the name, ignoring case); a faulty
// text cancels the new script before its first action and is told in a
// box. 1 when the script was started.
int Activate_script(QX_Macro* script, const char* arguments, int session, int stopOnChange);
// Without arguments and without stop on change (the session monitor).
int Activate_script_no_arguments(QX_Macro* script, int session);

// The action table as data: one row per action code, in code order.
#include "shared/script/action_table.h"

namespace {

// Holds the script actions as constant data and answers lookups by action code. The code is the
// index into kActions, so a row's position is its identity. Argument types, flags and help sit in
// the row, while result types sit apart in kResultRanges, keyed by the same codes.
// Script_action_info makes the bounds check, and the signature and flags lookups go through it;
// the result type lookup searches its ranges directly. Nothing here is modified after compilation,
// so the lookups need no setup and no order of calls.
constexpr uint32_t CS = ARG_CONSTANT_STRING;
// Names an argument slot that takes a string variable, where S takes a string value. Two rows use
// it, Speech_To_Text (143) and Speech_To_Text_No_Wait (152), and in both the help text says the
// recognized words come back in that variable. The result of those actions is separate: both codes
// fall in ranges of type 0x14. Changing such a slot to S would describe an input value and lose
// the place where the text is delivered.
constexpr uint32_t SV = ARG_STRING_VARIABLE;
// Names an argument slot that takes a boolean variable which the action sets later, as opposed to
// B, a boolean value it reads. The four button creation rows (31, 32, 132, 133),
// Speech_To_Text_No_Wait (152) and Keypress_Capture (161) use it. By their help texts the variable
// becomes TRUE when the button or key is pressed or the recognition ends, which can be after the
// script has moved on to further actions.
constexpr uint32_t BV = ARG_BOOLEAN_VARIABLE;
// Names a slot that accepts either a string or a number. Just Switch (176) and Case (177) use it,
// because their tests are compared for equality and may be of either kind. Each row is described
// on its own, so nothing in this table ties the kind chosen for a Case to the kind chosen for its
// Switch. If one of the two rows gets another type, the other has to follow, or the two tests can
// no longer be given the same kinds of value.
constexpr uint32_t SN = ARG_STRING_OR_NUMBER;
// Names an ordinary string argument. It differs from ARG_CONSTANT_STRING, which is kept for the
// text of Comment, Goto and Label and for the script name of Call (codes 1, 2, 3 and 30). Goto
// finds its Label by exact text, so the two rows have to keep the same type. When adding a row,
// use this one unless the argument has to be a constant or a variable, since the choice is what
// the signature lookup reports for the slot.
constexpr uint32_t S = ARG_STRING;
// Names a number argument. The type says nothing about range or unit; those are found just in the
// argument name and the help text. Beep (25), for example, is {N, N, N}, while its help gives 10
// to 19999 Hz, at most 10000 milliseconds and a volume of 0 to 9. A reader of the signature alone
// therefore sees three equal slots, and a changed limit has to be carried into the help text by
// hand.
constexpr uint32_t N = ARG_NUMBER;
// Names a boolean argument that is read as a value. Boolean_And and Boolean_Or (37 and 38) fill
// all five slots with it, which is the largest number of arguments a row here has. The table has
// no mark for an argument that may be left out: those two rows list five tests in the same way as
// Boolean_Equal (39) lists its two, so their signatures report counts of 5 and 2.
constexpr uint32_t B = ARG_BOOLEAN;
// Names a slot that accepts a value of more than one kind. It is used for the value handed back by
// Return (4) and for the four optional arguments of Call (30), which are passed on to another
// script. Like the other types it must be nonzero, because zero in the type list stands for an
// unused slot: with a zero value here, the signature of Call would shrink from five arguments to
// one.
constexpr uint32_t ANY = ARG_ANY;
// Flag for the actions that end the running script: Return, Abort, Abort_All, Disconnect and
// Exit_Application, codes 4 to 8. It covers actions that end a script by their nature, not ones
// that may do so on bad input: Number_Divide (103) has no flag, although its help says that a
// division by 0 exits all scripts. None of the flagged codes lies in a result range, so their
// result type is 0.
constexpr uint8_t E = ACTION_ENDS_SCRIPT;
// Flag carried by Call (30) and by the Ask_ actions (18, 54, 55, 82 to 85, 95 and 109), which hold
// the script until a called script exits or the user answers. It is not a mark for every action
// that pauses: Delay (27) and Wait_For_Screen_Update (26) have flags of 0, and the variant with a
// timeout (158) has the optional result flag. Code that needs to know about those has to test
// their codes.
constexpr uint8_t W = ACTION_WAITS;
// Flag for actions that have a result which the script may leave unused, such as Escape_Sequence
// (64), Run_Application (146) or Cancel_Other_Scripts (165). Each row that carries it also lies in
// a range of kResultRanges, so its result type is nonzero; keep both in step when adding one.
// Having a result does not imply the flag: Get_Field_Append_Scan_Data (127) has type 0x14 and
// flags of 0, since reading the value is its whole purpose.
constexpr uint8_t I = ACTION_RESULT_OPTIONAL;

// Columns: name; argument names; argument types; exchange list; flags; help.
constexpr ScriptActionInfo kActions[kScriptActionCount] = {
    /*   0 */ {"Blank_Line", {}, {}, 0, 0,
               "An empty line that does nothing.  It can be used to separate groups of "
               "actions and make the script easier to read."},
    /*   1 */ {"Comment", {"Comment"}, {CS}, 0, 0,
               "A line of text that describes the script.  It is not executed."},
    /*   2 */ {"Goto", {"Label"}, {CS}, 0, 0,
               "Jump to the \"Label\" action with the same label text and continue executing "
               "after it.  The label text must match exactly, including upper-case and "
               "lower-case letters."},
    /*   3 */ {"Label", {"Label"}, {CS}, 0, 0,
               "Marks a place in the script that a \"Goto\" action with the same label text "
               "jumps to.  It does nothing when it is executed."},
    /*   4 */ {"Return", {"Return Value"}, {ANY}, 0, E,
               "Exits the script normally.\r\n\r\nIf this script was started by another "
               "script, the calling script's variables are updated and the calling script "
               "resumes."},
    /*   5 */ {"Abort", {}, {}, 0, E,
               "Exits the script immediately.\r\n\r\nIf this script was started by another "
               "script, the calling script's variables are not updated and the calling "
               "script resumes."},
    /*   6 */ {"Abort_All", {}, {}, 0, E,
               "Exits all scripts for the session"},
    /*   7 */ {"Disconnect", {}, {}, 0, E,
               "Exits all scripts for the session and disconnects the session."},
    /*   8 */ {"Exit_Application", {"Return Value"}, {N}, 0, E,
               "Shuts down the Telnet application.  The Return Value is the application exit "
               "value Telnet will use when it exits."},
    /*   9 */ {"If", {"Test"}, {B}, 0, 0,
               "If the Test is TRUE, continue executing until the next \"Else\" or \"EndIf\" "
               "action.  Otherwise, only execute actions (if any) between the next \"Else\" "
               "and \"EndIf\" actions."},
    /*  10 */ {"If_Not", {"Test"}, {B}, 0, 0,
               "If the Test is FALSE, continue executing until the next \"Else\" or "
               "\"EndIf\" action.  Otherwise, only execute actions (if any) between the next "
               "\"Else\" and \"EndIf\" actions."},
    /*  11 */ {"Else", {}, {}, 0, 0,
               "Marks the start of the actions that are executed when the test of the "
               "previous \"If\" or \"If_Not\" action fails.  When it is reached at the end "
               "of the other actions, execution continues after the next \"End_If\" action."},
    /*  12 */ {"End_If", {}, {}, 0, 0,
               "Marks the end of the actions that belong to the previous \"If\" or "
               "\"If_Not\" action."},
    /*  13 */ {"While", {"Test"}, {B}, 0, 0,
               "If the Test is TRUE, the actions after \"While\" and before the next "
               "\"EndWhile\" action will be executed, and the \"While\" action will be "
               "executated again.  Otherwise, execution will proceed to the next "
               "\"EndWhile\" action.  The \"While\" loop will continue to be executed until "
               "the test fails, a \"Break\" action is executed, or the script exits."},
    /*  14 */ {"While_Not", {"Test"}, {B}, 0, 0,
               "If the Test is FALSE, the actions after \"While_Not\" and before the next "
               "\"End_While\" action will be executed, and the \"While_Not\" action will be "
               "executed again.  Otherwise, execution will proceed after the next "
               "\"End_While\" action.  The loop will continue to be executed until the test "
               "becomes TRUE, a \"Break\" action is executed, or the script exits."},
    /*  15 */ {"End_While", {}, {}, 0, 0,
               "Marks the end of the actions that belong to the previous \"While\" or "
               "\"While_Not\" action.  Execution jumps back to that action, which tests its "
               "value again."},
    /*  16 */ {"Continue", {}, {}, 0, 0,
               "Jump back to the last \"While\" action and re-test the test value.  This "
               "action is only valid inside of a \"While\" loop."},
    /*  17 */ {"Break", {}, {}, 0, 0,
               "Jump to the first action following the next \"End_While\" action (exiting "
               "the loop).  Or jump to the first action following the next \"End_Switch\" "
               "action.  This action is only valid inside of a \"While\" loop or a "
               "\"Switch\" block."},
    /*  18 */ {"Ask_OK", {"Message Text", "Title Text"}, {S, S}, 0, W,
               "Shows the message in a box with the title and an OK button, and suspends the "
               "script until the user presses OK."},
    /*  19 */ {"Keypress_String", {"Characters"}, {S}, 0, 0,
               "Types the characters into the session, one key after the other, as if they "
               "were typed on the keyboard."},
    /*  20 */ {"Keypress_Key", {"Key"}, {N}, 0, 0,
               "Presses one key in the session, as if it were pressed on the keyboard.  The "
               "Key is a key value, or the value of a key name of one terminal type."},
    /*  21 */ {"Scan_String", {"Characters", "Scan Type"}, {S, N}, 0, 0,
               "Handles the characters as if they had been scanned as a bar code of the Scan "
               "Type.  A Scan Type that is not a known symbology value is treated as an "
               "unknown type."},
    /*  22 */ {"Set_Cursor_Position", {"Row", "Column"}, {N, N}, 0, 0,
               "Moves the cursor to the Row and Column of the screen, where 1 is the top row "
               "and 1 is the leftmost column.  Values outside the screen are moved to its "
               "nearest edge."},
    /*  23 */ {"Message", {"Message", "Timeout (Seconds)"}, {S, N}, 0, 0,
               "Displays the message on the Telnet screen.  If the timeout value is greater "
               "than 0, the message is removed after that number of seconds elapses."},
    /*  24 */ {"Message_Clear", {}, {}, 0, 0,
               "Removes the message shown on the Telnet screen by the \"Message\" action."},
    /*  25 */ {"Beep", {"Frequency (Hz)", "Duration (Milliseconds)", "Volume"}, {N, N, N}, 0, 0,
               "Plays a tone of the Frequency (10 to 19999 Hz) for the Duration (at most "
               "10000 milliseconds) at the Volume (0 to 9).  Nothing is played when a value "
               "is outside its range."},
    /*  26 */ {"Wait_For_Screen_Update", {}, {}, 0, 0,
               "Suspends the current script until the screen has been updated.  Any changes "
               "to the screen will cause the script to resume, so it is usually a good idea "
               "to put the wait action inside a \"While\" loop, and only exit the loop once "
               "you have detected the screen you want."},
    /*  27 */ {"Delay", {"Time (Milliseconds)"}, {N}, 0, 0,
               "Suspends the current script for the number of milliseconds.  Other scripts "
               "and the session keep running in the meantime."},
    /*  28 */ {"Logging_On", {"File Path", "Overwrite Previous"}, {S, B}, 0, 0,
               "Creates a log file that records all subsequent script execution activity.  "
               "This can be useful while developing a script, but is not recommended for "
               "production use.  If \"Overwrite Previous\" is True, a previous log file will "
               "be overwritten.  Otherwise, the new information will be appended to the "
               "existing file.\r\n\r\nLogging is only turned on for the current script.  "
               "Scripts called by this script will not have logging enabled."},
    /*  29 */ {"Logging_Off", {}, {}, 0, 0,
               "Closes the log file that was opened by the \"Logging_On\" action.  Script "
               "execution activity is no longer recorded."},
    /*  30 */ {"Call",
               {"Script", "Optional 1", "Optional 2", "Optional 3", "Optional 4"},
               {CS, ANY, ANY, ANY, ANY}, 1, W,
               "Suspends the current script, and executes another script.  The current "
               "script resumes when the called script exits."},
    /*  31 */ {"Button_Create_Emulation",
               {"Text", "Row", "Column", "Width", "Pressed"},
               {S, N, N, N, BV}, 0, 0,
               "Creates a button with the specified text, and puts the left side of it where "
               "emulation text at the supplied coordinates would be.  If the width value is "
               "0, the button will be sized to fit the text.  Each time the button is "
               "pressed, the boolean variable specified will be set to TRUE.  You will need "
               "to reset the variable if you want to detect future button presses.  All "
               "buttons created by the script will be removed when the script exits.  The "
               "\"Wait_For_Screen_Update\" action can be used to wait for a button to be "
               "pressed."},
    /*  32 */ {"Button_Create_View",
               {"Text", "Row", "Column", "Width", "Pressed"},
               {S, N, N, N, BV}, 0, 0,
               "Creates a button with the specified text, and puts the left side of it at "
               "the supplied coordinates of the screen view (the visible part of the "
               "screen).  If the width value is 0, the button will be sized to fit the text.  "
               "Each time the button is pressed, the boolean variable specified will be set "
               "to TRUE.  You will need to reset the variable if you want to detect future "
               "button presses.  All buttons created by the script will be removed when the "
               "script exits."},
    /*  33 */ {"Button_Remove", {"Text"}, {S}, 0, 0,
               "Removes the button with the specified text that was created by this script."},
    /*  34 */ {"Button_Remove_All", {}, {}, 0, 0,
               "Removes all buttons created by this script."},
    /*  35 */ {"Boolean_Set", {"Test"}, {B}, 0, 0,
               "Returns the Test value."},
    /*  36 */ {"Boolean_Not", {"Test"}, {B}, 0, 0,
               "Returns TRUE if the Test is FALSE, and FALSE if the Test is TRUE."},
    /*  37 */ {"Boolean_And", {"Test1", "Test2", "Test3", "Test4", "Test5"}, {B, B, B, B, B}, 0, 0,
               "Returns TRUE if all of the tests are TRUE, FALSE otherwise."},
    /*  38 */ {"Boolean_Or", {"Test1", "Test2", "Test3", "Test4", "Test5"}, {B, B, B, B, B}, 0, 0,
               "Returns TRUE if any of the tests is TRUE, FALSE otherwise."},
    /*  39 */ {"Boolean_Equal", {"Test1", "Test2"}, {B, B}, 0, 0,
               "Returns TRUE if both tests are TRUE or both tests are FALSE, FALSE "
               "otherwise."},
    /*  40 */ {"Boolean_Not_Equal", {"Test1", "Test2"}, {B, B}, 0, 0,
               "Returns TRUE if exactly one of the two tests is TRUE, FALSE otherwise."},
    /*  41 */ {"String_Empty", {"String"}, {S}, 0, 0,
               "Returns TRUE if the string has no characters, FALSE otherwise."},
    /*  42 */ {"String_Less_Than",
               {"Test1", "Test2", "Maximum Length", "Ignore Case"},
               {S, S, N, B}, 0, 0,
               "Returns TRUE if Test1 sorts before Test2, FALSE otherwise.  If the Maximum "
               "Length is greater than 0, only that many characters are compared.  If "
               "\"Ignore Case\" is TRUE then upper-case and lower-case letters are "
               "considered to be equal."},
    /*  43 */ {"String_Less_Than_Or_Equal",
               {"Test1", "Test2", "Maximum Length", "Ignore Case"},
               {S, S, N, B}, 0, 0,
               "Returns TRUE if Test1 sorts before Test2 or equals it, FALSE otherwise.  If "
               "the Maximum Length is greater than 0, only that many characters are "
               "compared.  If \"Ignore Case\" is TRUE then upper-case and lower-case letters "
               "are considered to be equal."},
    /*  44 */ {"String_Equal",
               {"Test1", "Test2", "Maximum Length", "Ignore Case"},
               {S, S, N, B}, 0, 0,
               "Returns TRUE if Test1 equals Test2, FALSE otherwise.  If the Maximum Length "
               "is greater than 0, only that many characters are compared.  If \"Ignore "
               "Case\" is TRUE then upper-case and lower-case letters are considered to be "
               "equal."},
    /*  45 */ {"String_Greater_Than_Or_Equal",
               {"Test1", "Test2", "Maximum Length", "Ignore Case"},
               {S, S, N, B}, 0, 0,
               "Returns TRUE if Test1 sorts after Test2 or equals it, FALSE otherwise.  If "
               "the Maximum Length is greater than 0, only that many characters are "
               "compared.  If \"Ignore Case\" is TRUE then upper-case and lower-case letters "
               "are considered to be equal."},
    /*  46 */ {"String_Greater_Than",
               {"Test1", "Test2", "Maximum Length", "Ignore Case"},
               {S, S, N, B}, 0, 0,
               "Returns TRUE if Test1 sorts after Test2, FALSE otherwise.  If the Maximum "
               "Length is greater than 0, only that many characters are compared.  If "
               "\"Ignore Case\" is TRUE then upper-case and lower-case letters are "
               "considered to be equal."},
    /*  47 */ {"String_Not_Equal",
               {"Test1", "Test2", "Maximum Length", "Ignore Case"},
               {S, S, N, B}, 0, 0,
               "Returns TRUE if Test1 differs from Test2, FALSE otherwise.  If the Maximum "
               "Length is greater than 0, only that many characters are compared.  If "
               "\"Ignore Case\" is TRUE then upper-case and lower-case letters are "
               "considered to be equal."},
    /*  48 */ {"Number_Less_Than", {"Test1", "Test2"}, {N, N}, 0, 0,
               "Returns TRUE if Test1 is less than Test2, FALSE otherwise."},
    /*  49 */ {"Number_Less_Than_Or_Equal", {"Test1", "Test2"}, {N, N}, 0, 0,
               "Returns TRUE if Test1 is less than or equal to Test2, FALSE otherwise."},
    /*  50 */ {"Number_Equal", {"Test1", "Test2"}, {N, N}, 0, 0,
               "Returns TRUE if Test1 equals Test2, FALSE otherwise."},
    /*  51 */ {"Number_Greater_Than_Or_Equal", {"Test1", "Test2"}, {N, N}, 0, 0,
               "Returns TRUE if Test1 is greater than or equal to Test2, FALSE otherwise."},
    /*  52 */ {"Number_Greater_Than", {"Test1", "Test2"}, {N, N}, 0, 0,
               "Returns TRUE if Test1 is greater than Test2, FALSE otherwise."},
    /*  53 */ {"Number_Not_Equal", {"Test1", "Test2"}, {N, N}, 0, 0,
               "Returns TRUE if Test1 differs from Test2, FALSE otherwise."},
    /*  54 */ {"Ask_OK_Cancel",
               {"Message Text", "Title Text", "Make \"Cancel\" Default"},
               {S, S, B}, 0, W,
               "Shows the message in a box with the title and the buttons OK and Cancel, and "
               "suspends the script until the user presses one of them.  Returns TRUE if OK "
               "was pressed, FALSE otherwise.  If Make \"Cancel\" Default is TRUE, Cancel is "
               "the default button."},
    /*  55 */ {"Ask_Yes_No", {"Message Text", "Title Text", "Make \"No\" Default"}, {S, S, B}, 0, W,
               "Shows the message in a box with the title and the buttons Yes and No, and "
               "suspends the script until the user presses one of them.  Returns TRUE if Yes "
               "was pressed, FALSE otherwise.  If Make \"No\" Default is TRUE, No is the "
               "default button."},
    /*  56 */ {"Search_Screen",
               {"Search String", "Top Search Row", "Bottom Search Row", "Ignore Case"},
               {S, N, N, B}, 0, 0,
               "Searches the screen for the supplied text.  Returns TRUE if the text is "
               "found, FALSE otherwise.  The rows to be searched can be specified, where 1 "
               "is the top row.  If the bottom row value is less than 1, searching will "
               "continue to the bottom of the screen.  If \"Ignore Case\" is TRUE then "
               "upper-case and lower-case letters are considered to be equal."},
    /*  57 */ {"Get_MAC_Address", {}, {}, 0, 0,
               "Returns the MAC address of the computer as 12 upper-case hexadecimal digits, "
               "or an empty string if it cannot be read."},
    /*  58 */ {"Get_IP_Address", {}, {}, 0, 0,
               "Returns the IP address of the computer, for example \"192.168.1.20\"."},
    /*  59 */ {"Get_Screen_Text", {"Row", "Column"}, {N, N}, 0, 0,
               "Returns the screen text from the Row and Column to the end of that row, "
               "where 1 is the top row and 1 is the leftmost column.  Returns an empty "
               "string if the position is outside the screen."},
    /*  60 */ {"Get_Screen_Text_Length", {"Row", "Column", "Maximum Length"}, {N, N, N}, 0, 0,
               "Returns the screen text from the Row and Column to the end of that row, cut "
               "to the Maximum Length.  A negative Maximum Length returns the whole text."},
    /*  61 */ {"Get_Screen_Text_Columns", {"Row", "Column", "Number of Columns"}, {N, N, N}, 0, 0,
               "Returns the screen text of the Number of Columns starting at the Row and "
               "Column, ending at the last column of the row at most.  Returns an empty "
               "string if the position is outside the screen or the Number of Columns is "
               "less than 1."},
    /*  62 */ {"Get_Workstation_ID", {}, {}, 0, 0,
               "Returns the workstation ID of the session for IBM 5250 and 3270 sessions, or "
               "an empty string for other emulation types."},
    /*  63 */ {"Get_Scan_Type_Name", {"Scan Type"}, {N}, 0, 0,
               "Returns the name of the bar-code symbology of the Scan Type value, or an "
               "empty string if the value is not known."},
    /*  64 */ {"Escape_Sequence", {"Sequence"}, {S}, 0, I,
               "Handles the supplied Quorvane Custom or Telxon ESC Sequence for all "
               "emulation types.  The sequence should be all the characters that will follow "
               "the first ESC character.  The string returned will be the sequence returned "
               "by the ESC sequence (without the initial ESC), or an empty string if the "
               "sequence returns nothing."},
    /*  65 */ {"String_Set", {"String"}, {S}, 0, 0,
               "Returns the string."},
    /*  66 */ {"String_Combine",
               {"String1", "String2", "String3", "String4", "String5"},
               {S, S, S, S, S}, 0, 0,
               "Returns the strings joined together in order.  The result is cut to the "
               "maximum string length."},
    /*  67 */ {"String_Left", {"String", "Number of Characters"}, {S, N}, 0, 0,
               "Returns the first Number of Characters of the string.  The whole string is "
               "returned if the number is negative or larger than the string."},
    /*  68 */ {"String_Right", {"String", "Number of Characters"}, {S, N}, 0, 0,
               "Returns the last Number of Characters of the string.  The whole string is "
               "returned if the number is negative or not less than the length of the "
               "string."},
    /*  69 */ {"String_Middle",
               {"String", "Starting Position", "Number of Characters"},
               {S, N, N}, 0, 0,
               "Returns up to Number of Characters of the string, beginning at the Starting "
               "Position, where 0 is the first character.  If the number is negative, all "
               "the rest of the string is returned.  If the Starting Position is negative, "
               "the whole string is returned; if it is past the end of the string, an empty "
               "string is returned."},
    /*  70 */ {"String_Upper", {"String"}, {S}, 0, 0,
               "Returns the string with all letters converted to upper case."},
    /*  71 */ {"String_Lower", {"String"}, {S}, 0, 0,
               "Returns the string with all letters converted to lower case."},
    /*  72 */ {"String_Replace",
               {"String to Parse", "Substring to Replace", "Replacement Substring", "Ignore Case"},
               {S, S, S, B}, 0, 0,
               "Returns the String to Parse with every occurrence of the Substring to "
               "Replace replaced by the Replacement Substring.  If \"Ignore Case\" is TRUE "
               "then upper-case and lower-case letters are considered to be equal."},
    /*  73 */ {"String_Only_Characters",
               {"String to Parse", "Characters to Keep", "Ignore Case"},
               {S, S, B}, 0, 0,
               "Returns the String to Parse with only the characters that are in the "
               "Characters to Keep.  If \"Ignore Case\" is TRUE then upper-case and "
               "lower-case letters are considered to be equal."},
    /*  74 */ {"String_Strip_Characters",
               {"String to Parse", "Characters to Strip", "Ignore Case"},
               {S, S, B}, 0, 0,
               "Returns the String to Parse without the characters that are in the "
               "Characters to Strip.  If \"Ignore Case\" is TRUE then upper-case and "
               "lower-case letters are considered to be equal."},
    /*  75 */ {"String_Trim_Spaces_Start", {"String to Parse"}, {S}, 0, 0,
               "Returns the String to Parse without the spaces, tabs and line breaks at its "
               "start."},
    /*  76 */ {"String_Trim_Spaces_End", {"String to Parse"}, {S}, 0, 0,
               "Returns the String to Parse without the spaces, tabs and line breaks at its "
               "end."},
    /*  77 */ {"Number_To_String_Binary", {"Number"}, {N}, 0, 0,
               "Returns the number written in binary digits (base 2).  A negative number is "
               "written as its unsigned 32-bit value."},
    /*  78 */ {"Number_To_String_Octal", {"Number"}, {N}, 0, 0,
               "Returns the number written in octal digits (base 8).  A negative number is "
               "written as its unsigned 32-bit value."},
    /*  79 */ {"Number_To_String_Decimal", {"Number"}, {N}, 0, 0,
               "Returns the number written in decimal digits (base 10), with a minus sign if "
               "it is negative."},
    /*  80 */ {"Number_To_String_Hexadecimal_Lowercase", {"Number"}, {N}, 0, 0,
               "Returns the number written in lower-case hexadecimal digits (base 16), "
               "without a prefix.  A negative number is written as its unsigned 32-bit "
               "value."},
    /*  81 */ {"Number_To_String_Hexadecimal_Uppercase", {"Number"}, {N}, 0, 0,
               "Returns the number written in upper-case hexadecimal digits (base 16), "
               "without a prefix.  A negative number is written as its unsigned 32-bit "
               "value."},
    /*  82 */ {"Ask_String",
               {"Message", "Title", "Minimum Length of String", "Maximum Length of String", "Default String"},
               {S, S, N, N, S}, 0, W,
               "Shows the message in a dialog with the title and an edit box holding the "
               "Default String, and suspends the script until the user closes it.  The text "
               "must have at least the Minimum Length and at most the Maximum Length of "
               "characters.  Returns the text entered if OK was pressed, or the Default "
               "String otherwise."},
    /*  83 */ {"Ask_String_Password",
               {"Message", "Title", "Minimum Length of String", "Maximum Length of String", "Default String"},
               {S, S, N, N, S}, 0, W,
               "Shows the message in a dialog with the title and an edit box holding the "
               "Default String, and suspends the script until the user closes it.  The "
               "characters typed are hidden.  The text must have at least the Minimum Length "
               "and at most the Maximum Length of characters.  Returns the text entered if "
               "OK was pressed, or the Default String otherwise."},
    /*  84 */ {"Ask_String_Uppercase",
               {"Message", "Title", "Minimum Length of String", "Maximum Length of String", "Default String"},
               {S, S, N, N, S}, 0, W,
               "Shows the message in a dialog with the title and an edit box holding the "
               "Default String, and suspends the script until the user closes it.  Letters "
               "typed are converted to upper case.  The text must have at least the Minimum "
               "Length and at most the Maximum Length of characters.  Returns the text "
               "entered if OK was pressed, or the Default String otherwise."},
    /*  85 */ {"Ask_String_Lowercase",
               {"Message", "Title", "Minimum Length of String", "Maximum Length of String", "Default String"},
               {S, S, N, N, S}, 0, W,
               "Shows the message in a dialog with the title and an edit box holding the "
               "Default String, and suspends the script until the user closes it.  Letters "
               "typed are converted to lower case.  The text must have at least the Minimum "
               "Length and at most the Maximum Length of characters.  Returns the text "
               "entered if OK was pressed, or the Default String otherwise."},
    /*  86 */ {"Number_To_Character", {"Number"}, {N}, 0, 0,
               "Returns a string of the one character whose Unicode value is the number, or "
               "an empty string for 0."},
    /*  87 */ {"Get_Screen_Columns", {}, {}, 0, 0,
               "Returns the number of columns of the session's screen."},
    /*  88 */ {"Get_Screen_Rows", {}, {}, 0, 0,
               "Returns the number of rows of the session's screen."},
    /*  89 */ {"Get_Position_Column", {}, {}, 0, 0,
               "Returns the column of the cursor, where 1 is the leftmost column."},
    /*  90 */ {"Get_Position_Row", {}, {}, 0, 0,
               "Returns the row of the cursor, where 1 is the top row."},
    /*  91 */ {"Get_Session_Number", {}, {}, 0, 0,
               "Returns the number of the session the script runs in (1 to 4)."},
    /*  92 */ {"Get_Time", {}, {}, 0, 0,
               "Returns the number of seconds since January 1, 2000 at 00:00:00."},
    /*  93 */ {"Get_Time_Since_Reset", {}, {}, 0, 0,
               "Returns the number of milliseconds since the computer was last reset."},
    /*  94 */ {"Get_Scan_Type_Value", {"Scan Type"}, {S}, 0, 0,
               "Returns the symbology value of the bar-code symbology name (upper-case and "
               "lower-case letters are considered to be equal), or 0 if the name is not "
               "known."},
    /*  95 */ {"Ask_Yes_No_Cancel",
               {"Message Text", "Title Text", "Make \"No\" Default"},
               {S, S, B}, 0, W,
               "Shows the message in a box with the title and the buttons Yes, No and "
               "Cancel, and suspends the script until the user presses one of them.  Returns "
               "2 if Yes was pressed, 1 if No was pressed, and 0 otherwise.  If Make \"No\" "
               "Default is TRUE, No is the default button."},
    /*  96 */ {"String_Length", {"String"}, {S}, 0, 0,
               "Returns the number of characters of the string."},
    /*  97 */ {"String_Find_First",
               {"String to Parse", "Substring to Find", "Ignore Case"},
               {S, S, B}, 0, 0,
               "Returns the position of the first occurrence of the Substring to Find in the "
               "String to Parse, where 0 is the first character, or -1 if it is not found.  "
               "If \"Ignore Case\" is TRUE then upper-case and lower-case letters are "
               "considered to be equal."},
    /*  98 */ {"String_Find_Last",
               {"String to Parse", "Substring to Find", "Ignore Case"},
               {S, S, B}, 0, 0,
               "Returns the position of the last occurrence of the Substring to Find in the "
               "String to Parse, where 0 is the first character, or -1 if it is not found.  "
               "If \"Ignore Case\" is TRUE then upper-case and lower-case letters are "
               "considered to be equal."},
    /*  99 */ {"Number_Set", {"Number"}, {N}, 0, 0,
               "Returns the number."},
    /* 100 */ {"Number_Plus", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns Number1 plus Number2."},
    /* 101 */ {"Number_Minus", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns Number1 minus Number2."},
    /* 102 */ {"Number_Multiply", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns Number1 multiplied by Number2."},
    /* 103 */ {"Number_Divide", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns Number1 divided by Number2, rounded toward 0.  A division by 0 exits "
               "all scripts for the session."},
    /* 104 */ {"Number_Divide_Remainder", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns the remainder of Number1 divided by Number2, with the sign of "
               "Number1.  A division by 0 exits all scripts for the session."},
    /* 105 */ {"String_To_Number_Binary", {"String"}, {S}, 0, 0,
               "Returns the value of the string read as a binary number (digits 0 and 1), "
               "with an optional leading sign.  Reading stops at the first character that is "
               "not a binary digit."},
    /* 106 */ {"String_To_Number_Octal", {"String"}, {S}, 0, 0,
               "Returns the value of the string read as an octal number (digits 0 to 7), "
               "with an optional leading sign.  Reading stops at the first character that is "
               "not an octal digit."},
    /* 107 */ {"String_To_Number_Decimal", {"String"}, {S}, 0, 0,
               "Returns the value of the string read as a decimal number, with an optional "
               "leading sign.  Reading stops at the first character that is not a decimal "
               "digit."},
    /* 108 */ {"String_To_Number_Hexadecimal", {"String"}, {S}, 0, 0,
               "Returns the value of the string read as a hexadecimal number (digits 0 to 9 "
               "and A to F, with an optional \"0x\" prefix), with an optional leading sign.  "
               "Reading stops at the first character that is not a hexadecimal digit."},
    /* 109 */ {"Ask_Number",
               {"Message", "Title", "Minimum Value", "Maximum Value", "Default Value"},
               {S, S, N, N, N}, 0, W,
               "Shows the message in a dialog with the title and an edit box holding the "
               "Default Value, and suspends the script until the user closes it.  The number "
               "must be between the Minimum Value and the Maximum Value.  Returns the number "
               "entered if OK was pressed, or the Default Value otherwise."},
    /* 110 */ {"Character_To_Number", {"String", "Index"}, {S, N}, 0, 0,
               "Returns the Unicode value of the character of the string at the Index, where "
               "0 is the first character, or 0 if the Index is outside the string."},
    /* 111 */ {"Get_Num_Fields", {}, {}, 0, 0,
               "Returns the number of input fields of the IBM 5250 screen, or 0 for other "
               "emulation types."},
    /* 112 */ {"Get_Field_Index", {"Row", "Column"}, {N, N}, 0, 0,
               "Returns the index of the IBM 5250 input field at the Row and Column, or -1 "
               "if there is none."},
    /* 113 */ {"Get_Field_Index_Row_Text",
               {"Screen Text", "Text Before Field", "Ignore Case"},
               {S, B, B}, 0, 0,
               "Returns the index of the IBM 5250 input field on the row of the Screen Text, "
               "after the text if \"Text Before Field\" is TRUE or before it otherwise, or "
               "-1 if there is none.  If \"Ignore Case\" is TRUE then upper-case and "
               "lower-case letters are considered to be equal."},
    /* 114 */ {"Get_Field_Index_Column_Text",
               {"Screen Text", "Text Above Field", "Ignore Case"},
               {S, B, B}, 0, 0,
               "Returns the index of the IBM 5250 input field in the column of the Screen "
               "Text, below the text if \"Text Above Field\" is TRUE or above it otherwise, "
               "or -1 if there is none.  If \"Ignore Case\" is TRUE then upper-case and "
               "lower-case letters are considered to be equal."},
    /* 115 */ {"Get_Field_Row", {"Field Index"}, {N}, 0, 0,
               "Returns the row of the IBM 5250 input field with the Field Index, or -1 if "
               "there is none."},
    /* 116 */ {"Get_Field_Column", {"Field Index"}, {N}, 0, 0,
               "Returns the column of the IBM 5250 input field with the Field Index, or -1 "
               "if there is none."},
    /* 117 */ {"Get_Field_Length", {"Field Index"}, {N}, 0, 0,
               "Returns the length of the IBM 5250 input field with the Field Index, or -1 "
               "if there is none."},
    /* 118 */ {"Get_Num_Field_Data_IDs", {"Field Index"}, {N}, 0, 0,
               "Returns the number of scan data IDs of the IBM 5250 input field with the "
               "Field Index, or -1 if there is none."},
    /* 119 */ {"Get_Num_Field_Symbology_IDs", {"Field Index"}, {N}, 0, 0,
               "Returns the number of scan symbology IDs of the IBM 5250 input field with "
               "the Field Index, or -1 if there is none."},
    /* 120 */ {"Get_Field_Com_Data_Field", {}, {}, 0, 0,
               "Returns the index of the IBM 5250 input field that receives data from the "
               "COM port, or -1 if there is none."},
    /* 121 */ {"Set_Field_Data_ID", {"Field Index", "Data ID String"}, {N, S}, 0, I,
               "Adds the Data ID String to the scan data IDs of the IBM 5250 input field "
               "with the Field Index.  Returns TRUE if the field was changed, FALSE "
               "otherwise."},
    /* 122 */ {"Set_Field_Symbology_ID",
               {"Field Index", "Symbology ID", "And-Or with Data ID"},
               {N, S, B}, 0, I,
               "Adds the Symbology ID to the scan symbology IDs of the IBM 5250 input field "
               "with the Field Index.  \"And-Or with Data ID\" chooses whether scanned data "
               "must match both the data IDs and the symbology IDs (TRUE) or either of them "
               "(FALSE).  Returns TRUE if the field was changed, FALSE otherwise."},
    /* 123 */ {"Get_Field_Symbology_Operator", {"Field Index"}, {N}, 0, 0,
               "Returns TRUE if scanned data must match both the data IDs and the symbology "
               "IDs of the IBM 5250 input field with the Field Index, FALSE otherwise."},
    /* 124 */ {"Set_Field_Append_Scan_Data", {"Field Index", "Append Scan Data"}, {N, B}, 0, I,
               "Chooses whether scanned data is appended to the data of the IBM 5250 input "
               "field with the Field Index (TRUE) or replaces it (FALSE).  Returns TRUE if "
               "the field was changed, FALSE otherwise."},
    /* 125 */ {"Set_Field_Com_Data_Field", {"Field Index", "Set Com Data Field"}, {N, B}, 0, I,
               "Chooses whether the IBM 5250 input field with the Field Index receives data "
               "from the COM port.  Returns TRUE if the field was changed, FALSE otherwise."},
    /* 126 */ {"Set_Field_Prefix_Scan_Data", {"Field Index", "Data To Prefix"}, {N, S}, 0, I,
               "Sets the text that is put in front of scanned data entered into the IBM 5250 "
               "input field with the Field Index.  Returns TRUE if the field was changed, "
               "FALSE otherwise."},
    /* 127 */ {"Get_Field_Append_Scan_Data", {"Field Index"}, {N}, 0, 0,
               "Returns TRUE if scanned data is appended to the data of the IBM 5250 input "
               "field with the Field Index, FALSE otherwise."},
    /* 128 */ {"Get_Field_Data_ID", {"Field Index", "Data ID Index"}, {N, N}, 0, 0,
               "Returns the scan data ID with the Data ID Index of the IBM 5250 input field "
               "with the Field Index, or an empty string if there is none."},
    /* 129 */ {"Get_Field_Prefix_Scan_Data", {"Field Index"}, {N}, 0, 0,
               "Returns the text that is put in front of scanned data entered into the IBM "
               "5250 input field with the Field Index."},
    /* 130 */ {"Get_Field_Symbology_ID", {"Field Index", "Symbology Index"}, {N, N}, 0, 0,
               "Returns the scan symbology ID with the Symbology Index of the IBM 5250 input "
               "field with the Field Index, or an empty string if there is none."},
    /* 131 */ {"Play_Sound", {"Sound Name"}, {S}, 0, 0,
               "Plays the sound with the Sound Name from the Telnet resources.  Nothing is "
               "played if there is no such sound."},
    /* 132 */ {"Button_Bitmap_Create_Emulation",
               {"Bitmap Name", "Row", "Column", "Pressed"},
               {S, N, N, BV}, 0, 0,
               "Creates a button that shows the bitmap with the Bitmap Name, and puts the "
               "left side of it where emulation text at the supplied coordinates would be.  "
               "Each time the button is pressed, the boolean variable specified will be set "
               "to TRUE.  You will need to reset the variable if you want to detect future "
               "button presses.  All buttons created by the script will be removed when the "
               "script exits."},
    /* 133 */ {"Button_Bitmap_Create_View",
               {"Bitmap Name", "Row", "Column", "Pressed"},
               {S, N, N, BV}, 0, 0,
               "Creates a button that shows the bitmap with the Bitmap Name, and puts the "
               "left side of it at the supplied coordinates of the screen view (the visible "
               "part of the screen).  Each time the button is pressed, the boolean variable "
               "specified will be set to TRUE.  You will need to reset the variable if you "
               "want to detect future button presses.  All buttons created by the script "
               "will be removed when the script exits."},
    /* 134 */ {"Reboot", {"Cold Boot"}, {B}, 0, 0,
               "Restarts the computer after asking the user.  If \"Cold Boot\" is TRUE, the "
               "computer is cold booted; otherwise it is warm booted."},
    /* 135 */ {"Suspend", {"Prefer Hibernation", "Force Suspension"}, {B, B}, 0, I,
               "Suspends the computer.  If \"Prefer Hibernation\" is TRUE, hibernation is "
               "used where it is available.  If \"Force Suspension\" is TRUE, the computer "
               "is suspended even if a program asks it not to be.  Returns TRUE if the "
               "computer was suspended, FALSE otherwise."},
    /* 136 */ {"Web_Navigate", {"URL"}, {S}, 0, I,
               "Shows the page of the URL in the WEB session.  Returns TRUE if the "
               "navigation was started, FALSE otherwise."},
    /* 137 */ {"Web_Navigate_Frame", {"URL", "Frame Name"}, {S, S}, 0, I,
               "Shows the page of the URL in the frame with the Frame Name of the WEB "
               "session.  Returns TRUE if the navigation was started, FALSE otherwise."},
    /* 138 */ {"Web_Navigate_Post_Data", {"URL", "Post Data"}, {S, S}, 0, I,
               "Sends the Post Data to the URL in the WEB session and shows the page "
               "returned.  Returns TRUE if the navigation was started, FALSE otherwise."},
    /* 139 */ {"Web_Scripting", {"Code"}, {S}, 0, I,
               "Runs the script code in the page shown by the WEB session.  Returns TRUE if "
               "the code was run, FALSE otherwise."},
    /* 140 */ {"Speech_From_Text_Available", {}, {}, 0, 0,
               "Returns TRUE if text-to-speech is available on the computer, FALSE "
               "otherwise."},
    /* 141 */ {"Speech_From_Text",
               {"Text", "Wait Until Done", "Optional Temporary Settings"},
               {S, B, S}, 0, I,
               "Converts the text into sounds and plays it on the computer.  Returns TRUE if "
               "the text was played successfully, FALSE otherwise.  If \"Wait Until Done\" "
               "is FALSE, the script will continue to execute while the speech is being "
               "played. If there are \"Optional Temporary Settings\", they will be in effect "
               "only while this speech is being played."},
    /* 142 */ {"Speech_To_Text_Available", {}, {}, 0, 0,
               "Returns TRUE if speech-to-text is available on the computer, FALSE "
               "otherwise."},
    /* 143 */ {"Speech_To_Text", {"Text", "Grammar"}, {SV, S}, 0, I,
               "Listens to the user speak and returns the text equivalent of what he/she "
               "said in the string variable.  Returns TRUE if acceptable speech was "
               "detected, FALSE otherwise.  If a grammar is specified, the grammar file with "
               "that name is used for the speech recognition.  Otherwise, the previous "
               "grammar file is reused."},
    /* 144 */ {"Speech_Setting_Available", {"Setting"}, {S}, 0, 0,
               "Returns TRUE if the speech setting is available, FALSE otherwise.  Setting "
               "names start with \"tts_\" for text-to-speech settings and \"stt_\" for "
               "speech-to-text settings."},
    /* 145 */ {"Speech_Change_Setting", {"Setting", "Value"}, {S, N}, 0, I,
               "Changes the speech setting to the Value.  Setting names start with \"tts_\" "
               "for text-to-speech settings and \"stt_\" for speech-to-text settings.  "
               "Returns TRUE if the setting was changed, FALSE otherwise."},
    /* 146 */ {"Run_Application", {"App Path", "Flags", "Wait Until Exit"}, {S, S, B}, 0, I,
               "Starts the application with the (optional) flags, or a file with a known "
               "type with no flags.  Specifying the full path to the application or file is "
               "recommended.  If the application fails to start, a value of -1 will be "
               "returned.  If the \"Wait Until Exit\" value is TRUE, the value returned will "
               "be the exit code for the application; otherwise, a value of 0 will be "
               "returned."},
    /* 147 */ {"Speech_Get_Setting", {"Setting"}, {S}, 0, 0,
               "Returns the current value of the speech setting, or -1 if the setting is not "
               "available.  Setting names start with \"tts_\" for text-to-speech settings "
               "and \"stt_\" for speech-to-text settings."},
    /* 148 */ {"Speech_Get_Setting_Max", {"Setting"}, {S}, 0, 0,
               "Returns the largest value of the speech setting, or -1 if the setting is not "
               "available.  Setting names start with \"tts_\" for text-to-speech settings "
               "and \"stt_\" for speech-to-text settings."},
    /* 149 */ {"Speech_Find_Setting_Value",
               {"Setting", "Value Desc.", "Exact Only"},
               {S, S, B}, 0, 0,
               "Returns the value of the speech setting whose description is the Value "
               "Desc., or -1 if there is none.  If \"Exact Only\" is TRUE, the description "
               "must match exactly.  Setting names start with \"tts_\" for text-to-speech "
               "settings and \"stt_\" for speech-to-text settings."},
    /* 150 */ {"Speech_Get_Setting_Value_Desc", {"Setting", "Value"}, {S, N}, 0, 0,
               "Returns the description of the Value of the speech setting, or an empty "
               "string if there is none.  Setting names start with \"tts_\" for "
               "text-to-speech settings and \"stt_\" for speech-to-text settings."},
    /* 151 */ {"Web_Search_Source",
               {"Search Text", "Ignore Case", "Search Frames"},
               {S, B, B}, 0, 0,
               "Searches the source of the page shown by the WEB session for the Search "
               "Text.  Returns TRUE if the text is found, FALSE otherwise.  If \"Ignore "
               "Case\" is TRUE then upper-case and lower-case letters are considered to be "
               "equal.  If \"Search Frames\" is TRUE, the frames of the page are searched "
               "too."},
    /* 152 */ {"Speech_To_Text_No_Wait", {"Done", "Text", "Grammar"}, {BV, SV, S}, 0, I,
               "Listens to the user speak and returns the text equivalent of what he/she "
               "said in the string variable.  The boolean variable is set to TRUE when the "
               "speech is recognized or times out.  If a grammar is specified, the grammar "
               "file with that name is used for the speech recognition.  Otherwise, the "
               "previous grammar file is reused."},
    /* 153 */ {"Speech_To_Text_Cancel", {}, {}, 0, 0,
               "Cancels the speech recognition started by the \"Speech_To_Text_No_Wait\" "
               "action.  The boolean variable of that action is set to TRUE and its string "
               "variable is emptied."},
    /* 154 */ {"Speech_From_Text_Error_Desc", {}, {}, 0, 0,
               "Returns the description of the last text-to-speech error."},
    /* 155 */ {"Speech_To_Text_Error_Desc", {}, {}, 0, 0,
               "Returns the description of the last speech-to-text error."},
    /* 156 */ {"Speech_To_Text_Get_User_Name", {}, {}, 0, 0,
               "Returns the name of the speech-to-text user."},
    /* 157 */ {"Speech_To_Text_Change_User_Name", {"User Name"}, {S}, 0, I,
               "Changes the speech-to-text user to the User Name.  Returns TRUE if the user "
               "was changed, FALSE otherwise."},
    /* 158 */ {"Wait_For_Screen_Update_With_Timeout", {"Timeout (Milliseconds)"}, {N}, 0, I,
               "Suspends the current script until the screen has been updated, or the "
               "specified number of milliseconds have passed.  Returns TRUE if the screen "
               "was updated, FALSE if the timeout occurred."},
    /* 159 */ {"Get_Oskerwind_Property_Value", {"Property Name"}, {S}, 0, 0,
               "Returns the value of the device management property with the Property Name, "
               "or an empty string if there is none."},
    /* 160 */ {"Speech_From_Text_Cancel", {}, {}, 0, 0,
               "Stops the speech being played by the \"Speech_From_Text\" action."},
    /* 161 */ {"Keypress_Capture", {"Key Value", "Modifier", "Variable"}, {N, S, BV}, 0, 0,
               "When the specified key and modifier combination is pressed, the boolean "
               "variable will be set to TRUE.  The Key Value is the Diagnostics Windows "
               "Keyboard Test value for the keypress (for example, 0079 would become "
               "0x0079).  Supported modifiers are Shift, Ctrl, Alt and None.  An empty "
               "string is treated as None."},
    /* 162 */ {"Keypress_Capture_Stop", {"Key Value", "Modifier"}, {N, S}, 0, 0,
               "Stops capturing the key and modifier combination started by the "
               "\"Keypress_Capture\" action.  The key reaches the session again."},
    /* 163 */ {"Keypress_Capture_Stop_All", {}, {}, 0, 0,
               "Stops capturing all key and modifier combinations captured by this script."},
    /* 164 */ {"Keyboard_Disable", {"Disable"}, {B}, 0, 0,
               "If Disable is TRUE, the hardware and on-screen keyboards for the session are "
               "disabled.  The keyboards will remain disabled until a script calls this "
               "action with a FALSE Disable value, or the session is disconnected."},
    /* 165 */ {"Cancel_Other_Scripts", {"Script Name"}, {S}, 0, I,
               "Cancels all other scripts for the session with the script name.  If the name "
               "is left blank, all other scripts for the session are cancelled.  The calling "
               "script is never cancelled."},
    /* 166 */ {"Web_Get_Current_Element", {}, {}, 0, 0,
               "Returns the element of the page that has the focus in the WEB session, or an "
               "empty string for other emulation types."},
    /* 167 */ {"Web_Get_Source",
               {"Search String", "Max Length", "Ignore Case", "Search Frames"},
               {S, N, B, B}, 0, 0,
               "Returns the source of the page shown by the WEB session, up to the Max "
               "Length, starting at the Search String.  If \"Ignore Case\" is TRUE then "
               "upper-case and lower-case letters are considered to be equal.  If \"Search "
               "Frames\" is TRUE, the frames of the page are searched too.  Returns an empty "
               "string for other emulation types."},
    /* 168 */ {"Printer_Data", {"Print Data", "All Data Sent"}, {S, B}, 0, 0,
               "Adds the Print Data to the data to be printed.  If \"All Data Sent\" is "
               "TRUE, all the data is printed as one job.  Returns TRUE if successful, FALSE "
               "otherwise."},
    /* 169 */ {"Printer_Repeat", {}, {}, 0, 0,
               "Prints the data of the last finished print job again.  Returns TRUE if "
               "successful, FALSE otherwise."},
    /* 170 */ {"Printer_Cancel", {}, {}, 0, I,
               "Discards the data collected for printing.  Returns TRUE."},
    /* 171 */ {"Bitwise_And", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns the bits that are set in both Number1 and Number2."},
    /* 172 */ {"Bitwise_Or", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns the bits that are set in Number1 or Number2."},
    /* 173 */ {"Bitwise_Xor", {"Number1", "Number2"}, {N, N}, 0, 0,
               "Returns the bits that are set in exactly one of Number1 and Number2."},
    /* 174 */ {"Bitwise_Not", {"Number"}, {N}, 0, 0,
               "Returns the number with all its bits inverted."},
    /* 175 */ {"Speech_Get_Confidence_Level", {}, {}, 0, 0,
               "Returns the confidence level of the last speech recognition."},
    /* 176 */ {"Switch", {"Test"}, {SN}, 0, 0,
               "Check the Test against the \"Case\" actions that follow and execute the "
               "actions after the \"Case\" Test that equals the \"Switch\" Test. If none of "
               "the \"Case\" tests equal, then the next action after \"Default\" will be "
               "executed, or after \"End_Switch\" if there is no \"Default\"."},
    /* 177 */ {"Case", {"Test"}, {SN}, 0, 0,
               "If the \"Case\" Test equals the previous \"Switch\" Test, the next action "
               "after the \"Case\" will be executed. Otherwise, the next \"Case\" will be "
               "tested. If none of the \"Case\" tests equal, then the next action after "
               "\"Default\" will be executed, or after \"End_Switch\" if no \"Default\"."},
    /* 178 */ {"Default", {}, {}, 0, 0,
               "Marks the actions of a \"Switch\" block that are executed when none of the "
               "\"Case\" tests equal the \"Switch\" Test."},
    /* 179 */ {"End_Switch", {}, {}, 0, 0,
               "Marks the end of the previous \"Switch\" block."},
    /* 180 */ {"Get_Memory_Load", {}, {}, 0, 0,
               "Returns the percentage of the computer's memory in use (0 to 100)."},
    /* 181 */ {"Speech_To_Text_Set_Audio_Test_File",
               {"File Path", "Restart on Grammar Change", "Audible"},
               {S, B, B}, 0, I,
               "Uses the audio file at the File Path in place of the microphone for speech "
               "recognition, for testing.  If \"Restart on Grammar Change\" is TRUE, the "
               "file starts again when the grammar changes.  If \"Audible\" is TRUE, the "
               "file is played aloud too.  Returns TRUE if successful, FALSE otherwise."},
    /* 182 */ {"Restart_Supporting_Actions", {"Restart Index", "Cancel Scripts"}, {N, B}, 0, I,
               "This action causes the Gridmorph supporting actions to restart.  The "
               "\"Restart Index\" specifies the 1-based index of the first supporting action "
               "to execute after the restart.  Index values of \"0\" or \"1\" will cause "
               "execution to start with the first supporting action.  If \"Cancel Scripts\" "
               "is TRUE, then still-running scripts for supporting script actions on or "
               "after the \"Restart Index\" action will be cancelled before the restart "
               "occurs.  Returns TRUE if the screen has supporting actions, or FALSE "
               "otherwise."},
};

// Result types by code ranges.
struct ResultRange {
  // Both bounds belong to the range, so a range for a single code repeats it, as in {150, 150,
  // 0x11}. The bounds are action codes, which are also row positions in kActions, and first must
  // not exceed last, or the range matches nothing. The type is handed to callers as it stands.
  // Zero must not be used for it, because Get_action_result_type returns 0 for a code that no
  // range covers.
  uint32_t first, last, type;
};
// The ranges are ascending and do not overlap, and a code left out has no result: 0 to 34, 131 to
// 134, 153, 160 to 164 and 176 to 179. By the help texts, 0x14 goes with TRUE or FALSE results
// such as Search_Screen (56), 0x11 with strings such as Get_MAC_Address (57), and 0x12 with
// numbers such as Get_Screen_Columns (87). The compiler does not compare this list with kActions,
// so a row that is added or moved there needs a matching change here.
constexpr ResultRange kResultRanges[] = {
    {35, 56, 0x14},   {57, 86, 0x11},   {87, 120, 0x12},  {121, 127, 0x14}, {128, 130, 0x11},
    {135, 145, 0x14}, {146, 149, 0x12}, {150, 150, 0x11}, {151, 152, 0x14}, {154, 156, 0x11},
    {157, 158, 0x14}, {159, 159, 0x11}, {165, 165, 0x12}, {166, 167, 0x11}, {168, 170, 0x14},
    {171, 175, 0x12}, {180, 180, 0x12}, {181, 182, 0x14},
};

}  // namespace

// Finds the row of an action by using its code as an index, so the cost does not depend on the
// code. The pointer refers to constant data that lives as long as the program: callers may keep
// it, must not free it, and get the same address for the same code each time. The result is null
// for a code outside the table, and the caller has to test for that before reading a field, as the
// signature and flags lookups below do.
const ScriptActionInfo* Script_action_info(uint32_t code) {
  // The test must come before the indexing. Since code is unsigned, one comparison covers both
  // ends: a -1 converted to uint32_t becomes 4294967295 and is rejected as too large. A code equal
  // to kScriptActionCount is already outside. The row numbers in the table are comments that the
  // compiler does not check, so a row inserted in the middle shifts the code of each later one. If
  // the count is raised without adding rows, the extra entries are filled with zeros and are still
  // returned as valid rows.
  return code < kScriptActionCount ? &kActions[code] : nullptr;
}

// Gives the type of the value an action returns, or 0 if it returns none. It reads kResultRanges
// alone and does not look at the action table, so it neither checks the code nor reports a bad
// one: Goto (2) and a code far beyond the last row both give 0. A caller that has to tell these
// apart can use Script_action_info or the -1 of Get_action_signature.
uint32_t Get_action_result_type(uint32_t code) {
  // Searches from the first range and stops at the first match. Code 60, for example, is past the
  // end of {35, 56} and falls within {57, 86}, which gives 0x11. Because the ranges do not
  // overlap, their order has no effect on the answer, but if an overlapping one were added, the
  // earlier entry would win. A code in a gap is compared with all 18 ranges, as the search does
  // not use the ascending order to stop early; with so short a list that costs little.
  for (const ResultRange& range : kResultRanges)
    if (code >= range.first && code <= range.last) return range.type;
  // Reached when no range contains the code. Speech_To_Text_Cancel (153) is such a case: it lies
  // between {151, 152} and {154, 156}, passes through the whole list and gets 0. This is a normal
  // answer and not an error, as control actions such as If (9) and Switch (176) end here too. An
  // action added to the table without a range also gets 0 and so appears to have no result.
  return 0;
}

// Describes how an action is called: the return value is the number of arguments, and the pointers
// receive the result type, the argument types and the exchange value. Each pointer may be null if
// that part is not wanted. A non-null argumentTypes must have room for five elements, however few
// the action uses. String_Left (67), for example, returns 2 and gives result type 0x11, argument
// types {S, N, 0, 0, 0} and exchange 0. An unknown code returns -1.
int Get_action_signature(uint32_t code, uint32_t* resultType, uint32_t* argumentTypes,
                         uint8_t* exchange) {
  // The row is taken through Script_action_info so that the bounds check is made in one place. The
  // pointer stays valid for the rest of the function because it refers to constant data, and the
  // argument types and the exchange value are both read from it. The result type is not part of
  // the row, which is why it needs a lookup of its own further down.
  const ScriptActionInfo* info = Script_action_info(code);
  // Leaves before anything is written, so for an unknown code the caller's variables keep the
  // values they had. A caller that ignores the return value would then read old or uninitialized
  // data. The value is -1 and not 0 because 0 is a valid count: Blank_Line, Else and Get_Time take
  // no arguments. The test also protects the reads through info below, which would otherwise use a
  // null pointer.
  if (!info) return -1;
  // Starts at 0 so that a row with an empty type list, such as Abort (5), ends with a count of 0
  // and no special case. The table stores no argument count; it is worked out from the type list
  // on each call, so adding an argument to a row needs no second number to be changed.
  int count = 0;
  // Five is the number of type slots that are read from a row, and Call and Ask_String are among
  // the rows that fill them all. The loop runs through all five even after an empty slot, because
  // it also copies the types to the caller. Rows that list fewer types are still safe to read to
  // the end, since C++ sets the elements left out of a braced list to zero. An action with more
  // arguments would need this bound and the callers' arrays enlarged together.
  for (int i = 0; i < 5; ++i) {
    // Records the position of the last used slot plus one, and does not add up the used slots. For
    // Set_Cursor_Position (22), with {N, N}, i = 0 sets 1, i = 1 sets 2, and the three zero slots
    // leave it at 2. Both ways give the same number for the rows here, as none has an empty slot
    // between two used ones. With such a gap, {N, 0, B} would give 3, so a caller looping up to
    // the count would still reach the last argument.
    if (info->argumentTypes[i]) count = i + 1;
    // Copies unused slots as well, so that the caller's array is fully set and holds 0 after the
    // last argument. An array used again for several actions therefore keeps nothing from the
    // previous one: after Call (30) with five types, a query for Beep (25) overwrites the last two
    // with 0. The null test is made on each pass, which lets the count be worked out in the same
    // loop when the caller does not want the types.
    if (argumentTypes) argumentTypes[i] = info->argumentTypes[i];
  }
  // The type comes from kResultRanges and not from the row, so it is right just as long as the
  // ranges match the order of the rows. The edges show how close this is: Search_Screen (56) gets
  // 0x14 and the next row, Get_MAC_Address (57), gets 0x11. An action without a result stores 0,
  // so a non-null variable is set for each known code. Passing null skips the search altogether.
  if (resultType) *resultType = Get_action_result_type(code);
  // Hands over the exchange column of the row unchanged. It is 1 for Call (30) and 0 in the other
  // rows, so a caller sees a nonzero value for that one action. The value plays no part in the
  // argument count: Call's five arguments are counted from its type list like those of the other
  // rows. The variable is set to 0 for the other known codes, so it need not be cleared before the
  // call.
  if (exchange) *exchange = info->exchange;
  // The count lies between 0 and 5 here, and the -1 for an unknown code has already been returned
  // above. A caller should therefore test for a value below 0 to detect failure, since a test for
  // 0 would also reject valid actions without arguments. The argument names are not consulted: a
  // name added to a row without a matching type does not raise the count.
  return count;
}

// Gives the flags of an action for callers that do not need its full signature, for example to see
// whether it ends the script. Goto (2) gives 0, Return (4) gives ACTION_ENDS_SCRIPT, Call (30)
// gives ACTION_WAITS and Escape_Sequence (64) gives ACTION_RESULT_OPTIONAL. In the present rows at
// most one flag is set at a time, but testing with a bit mask instead of for equality would keep
// working if a row combined them and the flags are separate bits.
uint8_t Get_action_flags(uint32_t code) {
  // Uses the same checked lookup as the signature function, so both agree on which codes exist.
  // They differ in how they report an unknown one: the signature function returns -1, whereas here
  // there is no value set aside for failure.
  const ScriptActionInfo* info = Script_action_info(code);
  // The null test has to come before the flags are read, as the row is null for a code outside the
  // table. Such a code yields 0, the same as a known action without flags, so a caller treats it
  // as one that neither ends the script nor waits. That suits a quick test of a flag, but 0 must
  // not be taken as proof that the action exists; use Script_action_info for that.
  return info ? info->flags : 0;
}

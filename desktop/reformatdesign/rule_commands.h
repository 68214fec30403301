// The document's rule commands (the layout, its texts and copies, the
// tests, the support and closing actions, their moves and deletions,
// comments, grid, stepping and undo) and the list operations they and the
// panes use to append actions and look into item lists.
#pragma once

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/item_lists.h"

// --- Appends of actions (null without memory; the list is then unchanged) -------------------------

// `text` is kept to 1000 UTF-16 units, the settings (ANSI) to 1999 bytes.
CSupportActionTextToSpeech_Text* Append_tts_text_action(SupportActionList* list, const WCHAR* text,
                                                        const char* settings, const char* temporarySettings);
// Takes a place instead of words: a row, a column and a length, with the same two settings strings
// as the text action. The words to speak are not passed here, so a caller that has fixed wording
// needs Append_tts_text_action. The result is null without memory and must be tested before it is
// used.
CSupportActionTextToSpeech_Copy* Append_tts_copy_action(SupportActionList* list, int row, int column, int length,
                                                        const char* settings, const char* temporarySettings);
// The three int parameters are flags and stand side by side with the same type, so the compiler
// does not notice when two are swapped; keep to the order launch, stop, wait. The name and its
// arguments come apart here, while the script dialog shows them joined as name(arguments) and
// splits them again. A support action knows only whether to wait, not how long.
CSupportActionScript* Append_script_action(SupportActionList* list, const char* name, const char* arguments,
                                           const char* parameters, int dontLaunchIfRunning, int stopOnChange,
                                           int waitForScript);
// The counterpart of Append_tts_text_action for the closing list. The parameters after the list
// are the same, but the list and the returned action have types of their own, so the two kinds of
// action are not interchangeable at the call. Test the result for null here as well.
CClosingActionTextToSpeech_Text* Append_closing_tts_text_action(ClosingActionList* list, const WCHAR* text,
                                                                const char* settings,
                                                                const char* temporarySettings);
// A speech-to-text action without script and verification (the caller
// sets them); the grammar (ANSI) is kept to 255 bytes, the settings to 1999.
CSupportActionSpeechToText* Append_speech_to_text_action(SupportActionList* list, const char* grammar,
                                                         WORD emulation, WORD key, int delay, const char* settings);
// In place of the two flags for stopping and waiting, a closing action has a time. The script
// dialog delivers 0 when its wait box is not ticked and otherwise the typed seconds times 1000,
// rounded: 1.5 seconds arrive as 1500. A typed 0 therefore cannot be told from an unticked box.
CClosingActionScript* Append_closing_script_action(ClosingActionList* list, const char* name, const char* arguments,
                                                   const char* parameters, int dontLaunchIfRunning,
                                                   DWORD waitMilliseconds);

// --- The current layout -------------------------------------------------------------------------

// The screen's layout, made with the document's defaults when missing;
// `*made` tells whether it was.
CScreenModifications* Layout_for(CScreenGroup* screen, const CGridmorphDoc& doc, bool* made);
// Takes back a layout the command made (`made`), when the command ends
// without a change.
void Drop_made_layout(CScreenGroup* screen, bool made);

// A region of the modified screen (a text, a copy region) wider than it is
// cut on the device: the person is told at once rather than finding it
// there, with what to do about it.
void Tell_if_cut(const CScreenModifications* layout, const ReformatRect& region, const char16_t* what,
                 const char16_t* remedy);

// --- Questions on item lists ----------------------------------------------------------------------

// A field value item starts at the host field's first cell.
bool Has_field_value_item(const CScreenModifications* layout, const CapturedField& field);
// A field test stands at the host field's row and column.
bool Has_field_test(const VerificationList* list, const CapturedField& field);
// Asks about the list as a whole and takes no field, unlike the two questions above. The answer is
// a plain yes or no; a caller that needs the action itself has to look for it in the list.
bool Has_speech_to_text_action(const SupportActionList* list);

// Item is deduced from both arguments, so the list and the pointer have to agree on the item type.
// A pointer to a derived action class does not compile against a list of the base class; convert
// it to the base pointer first.
template <class Item>
Item* Find_previous_item(const ReformatItemList<Item>& list, const Item* item) {
  // The list is taken by const reference, yet the result points to an item that can be changed.
  // Const protects the list argument here and not the items that a caller reaches through it.
  return gridmorph::Predecessor(list, item);
}
// Here the list comes as a pointer, while Find_previous_item takes a reference; the two calls are
// not written alike. The rule on matching item types is the same for both.
template <class Item>
bool List_contains_item(const ReformatItemList<Item>* list, const Item* item) {
  // The pointer goes on as it came, without a test for null here. How a missing list is treated is
  // therefore settled by gridmorph::Contains alone, and a change there reaches the callers of this
  // template too.
  return gridmorph::Contains(list, item);
}

// The entries of the document's message map for these commands (used
// inside BEGIN_MESSAGE_MAP(CGridmorphDoc, ...)).
#define GRIDMORPH_RULE_COMMANDS                                                      \
  ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)                                               \
  ON_COMMAND(ID_EDIT_REDO, OnEditRedo)                                               \
  ON_COMMAND(ID_SCREEN_SIZE, OnScreenSize)                                           \
  ON_COMMAND(ID_FONT_SIZE, OnFontSize)                                               \
  ON_COMMAND(ID_BACKGROUND_COLOR, OnBackgroundColor)                                 \
  ON_COMMAND(ID_ADD_TEXT, OnAddText)                                                 \
  ON_COMMAND(ID_EDIT_TEXT, OnEditText)                                               \
  ON_COMMAND(ID_EDIT_COPY_ATTRIBUTES, OnEditCopyAttributes)                          \
  ON_COMMAND(ID_EDIT_FIELD_VALUE, OnEditFieldValue)                                  \
  ON_COMMAND(ID_MAKE_PREVIOUS_ACTION, OnMakePreviousAction)                          \
  ON_COMMAND(ID_MAKE_NEXT_ACTION, OnMakeNextAction)                                  \
  ON_COMMAND(ID_MAKE_FIRST_ACTION, OnMakeFirstAction)                                \
  ON_COMMAND(ID_MAKE_LAST_ACTION, OnMakeLastAction)                                  \
  ON_COMMAND(ID_DELETE_ACTION, OnDeleteAction)                                       \
  ON_COMMAND(ID_EDIT_VERIFY_TEXT_MATCHES, OnEditVerifyTextMatches)                   \
  ON_COMMAND(ID_EDIT_VERIFY_TEXT_DIFFERENT, OnEditVerifyTextDifferent)               \
  ON_COMMAND(ID_EDIT_VERIFY_NO_CHANGE, OnEditVerifyNoChange)                         \
  ON_COMMAND(ID_ADD_VERIFY_HOST_PROFILE, OnAddVerifyHostProfile)                     \
  ON_COMMAND(ID_EDIT_VERIFY_HOST_PROFILE, OnEditVerifyHostProfile)                   \
  ON_COMMAND(ID_ADD_VERIFY_VARIABLE, OnAddVerifyVariable)                            \
  ON_COMMAND(ID_EDIT_VERIFY_VARIABLE, OnEditVerifyVariable)                          \
  ON_COMMAND(ID_ADD_VERIFY_NO_UPDATES, OnAddVerifyNoUpdates)                         \
  ON_COMMAND(ID_MAKE_PREVIOUS_ITEM, OnMakePreviousItem)                              \
  ON_COMMAND(ID_MAKE_NEXT_ITEM, OnMakeNextItem)                                      \
  ON_COMMAND(ID_MAKE_FIRST_ITEM, OnMakeFirstItem)                                    \
  ON_COMMAND(ID_MAKE_LAST_ITEM, OnMakeLastItem)                                      \
  ON_COMMAND(ID_DELETE_ITEM, OnDeleteItem)                                           \
  ON_COMMAND(ID_ADD_TTS_TEXT, OnAddTtsText)                                          \
  ON_COMMAND(ID_EDIT_TTS_TEXT, OnEditTtsText)                                        \
  ON_COMMAND(ID_EDIT_TTS_COPY, OnEditTtsCopy)                                        \
  ON_COMMAND(ID_ADD_SPEECH_TO_TEXT, OnAddSpeechToText)                               \
  ON_COMMAND(ID_EDIT_SPEECH_TO_TEXT, OnEditSpeechToText)                             \
  ON_COMMAND(ID_ADD_SCRIPT, OnAddScript)                                             \
  ON_COMMAND(ID_EDIT_SCRIPT, OnEditScript)                                           \
  ON_COMMAND(ID_MAKE_PREVIOUS_SUPPORT, OnMakePreviousSupport)                        \
  ON_COMMAND(ID_MAKE_NEXT_SUPPORT, OnMakeNextSupport)                                \
  ON_COMMAND(ID_MAKE_FIRST_SUPPORT, OnMakeFirstSupport)                              \
  ON_COMMAND(ID_MAKE_LAST_SUPPORT, OnMakeLastSupport)                                \
  ON_COMMAND(ID_DELETE_SUPPORT, OnDeleteSupport)                                     \
  ON_COMMAND(ID_ADD_CLOSING_TTS, OnAddClosingTts)                                    \
  ON_COMMAND(ID_EDIT_CLOSING_TTS, OnEditClosingTts)                                  \
  ON_COMMAND(ID_ADD_CLOSING_SCRIPT, OnAddClosingScript)                              \
  ON_COMMAND(ID_EDIT_CLOSING_SCRIPT, OnEditClosingScript)                            \
  ON_COMMAND(ID_MAKE_PREVIOUS_CLOSING, OnMakePreviousClosing)                        \
  ON_COMMAND(ID_MAKE_NEXT_CLOSING, OnMakeNextClosing)                                \
  ON_COMMAND(ID_MAKE_FIRST_CLOSING, OnMakeFirstClosing)                              \
  ON_COMMAND(ID_MAKE_LAST_CLOSING, OnMakeLastClosing)                                \
  ON_COMMAND(ID_DELETE_CLOSING, OnDeleteClosing)                                     \
  ON_COMMAND(ID_SELECT_NEXT_ITEM, OnSelectNextItem)                                  \
  ON_COMMAND(ID_SELECT_PREVIOUS_ITEM, OnSelectPreviousItem)                          \
  ON_COMMAND(ID_DELETE_SELECTED, OnDeleteSelected)                                   \
  ON_COMMAND(ID_SCREEN_COMMENTS, OnScreenComments)                                   \
  ON_COMMAND(ID_SHOW_GRID, OnShowGrid)                                               \
  GRIDMORPH_RULE_UPDATES(ID_EDIT_UNDO, ID_EDIT_REDO, ID_SCREEN_SIZE, ID_FONT_SIZE)   \
  GRIDMORPH_RULE_UPDATES(ID_BACKGROUND_COLOR, ID_ADD_TEXT, ID_EDIT_TEXT,             \
                         ID_EDIT_COPY_ATTRIBUTES)                                    \
  GRIDMORPH_RULE_UPDATES(ID_EDIT_FIELD_VALUE, ID_MAKE_PREVIOUS_ACTION,               \
                         ID_MAKE_NEXT_ACTION, ID_MAKE_FIRST_ACTION)                  \
  GRIDMORPH_RULE_UPDATES(ID_MAKE_LAST_ACTION, ID_DELETE_ACTION,                      \
                         ID_EDIT_VERIFY_TEXT_MATCHES, ID_EDIT_VERIFY_TEXT_DIFFERENT) \
  GRIDMORPH_RULE_UPDATES(ID_EDIT_VERIFY_NO_CHANGE, ID_ADD_VERIFY_HOST_PROFILE,       \
                         ID_EDIT_VERIFY_HOST_PROFILE, ID_ADD_VERIFY_VARIABLE)        \
  GRIDMORPH_RULE_UPDATES(ID_EDIT_VERIFY_VARIABLE, ID_ADD_VERIFY_NO_UPDATES,          \
                         ID_MAKE_PREVIOUS_ITEM, ID_MAKE_NEXT_ITEM)                   \
  GRIDMORPH_RULE_UPDATES(ID_MAKE_FIRST_ITEM, ID_MAKE_LAST_ITEM, ID_DELETE_ITEM,      \
                         ID_ADD_TTS_TEXT)                                            \
  GRIDMORPH_RULE_UPDATES(ID_EDIT_TTS_TEXT, ID_EDIT_TTS_COPY, ID_ADD_SCRIPT,          \
                         ID_EDIT_SCRIPT)                                             \
  GRIDMORPH_RULE_UPDATES(ID_MAKE_PREVIOUS_SUPPORT, ID_MAKE_NEXT_SUPPORT,             \
                         ID_MAKE_FIRST_SUPPORT, ID_MAKE_LAST_SUPPORT)                \
  GRIDMORPH_RULE_UPDATES(ID_DELETE_SUPPORT, ID_ADD_CLOSING_TTS, ID_EDIT_CLOSING_TTS, \
                         ID_ADD_CLOSING_SCRIPT)                                      \
  GRIDMORPH_RULE_UPDATES(ID_EDIT_CLOSING_SCRIPT, ID_MAKE_PREVIOUS_CLOSING,           \
                         ID_MAKE_NEXT_CLOSING, ID_MAKE_FIRST_CLOSING)                \
  GRIDMORPH_RULE_UPDATES(ID_MAKE_LAST_CLOSING, ID_DELETE_CLOSING,                    \
                         ID_SELECT_NEXT_ITEM, ID_SELECT_PREVIOUS_ITEM)               \
  GRIDMORPH_RULE_UPDATES(ID_DELETE_SELECTED, ID_SCREEN_COMMENTS, ID_SHOW_GRID,       \
                         ID_ADD_SPEECH_TO_TEXT)                                      \
  ON_UPDATE_COMMAND_UI(ID_EDIT_SPEECH_TO_TEXT, OnUpdateRuleCommand)

// Defined after the macro that uses it, which works because a macro body is expanded where
// GRIDMORPH_RULE_COMMANDS is used, and by then both are known. It takes exactly four ids: the 53
// commands above make 13 groups of four, and the last id has its own ON_UPDATE_COMMAND_UI line. A
// new command needs an ON_COMMAND entry and an update entry, since MFC enables a handled command
// that has no update handler. The ids share one handler, which has to tell them apart by the id in
// the CCmdUI it receives.
#define GRIDMORPH_RULE_UPDATES(a, b, c, d)      \
  ON_UPDATE_COMMAND_UI(a, OnUpdateRuleCommand) \
  ON_UPDATE_COMMAND_UI(b, OnUpdateRuleCommand) \
  ON_UPDATE_COMMAND_UI(c, OnUpdateRuleCommand) \
  ON_UPDATE_COMMAND_UI(d, OnUpdateRuleCommand)

// Quillet's main dialog ("Script Editor", template 337): the scripts in a
// tree of named groups, the hidden name-sorted list that carries the
// chosen script, and every command on them with their small dialogs.
#pragma once

#include <string>
#include <vector>

#include "desktop/scriptedit/script_store.h"
#include "platform/windows.h"

// Runs the dialog modally over the store (its scripts, groups and command
// line copy); IDOK for Done (the group list rebuilt from the tree), IDCANCEL
// for Cancel. The store's chosen position is set either way.
INT_PTR Run_main_dialog(ScriptStore& store, HINSTANCE resources, HWND owner = nullptr);

// The group-name rules that Add Group, Rename Group and a label edit apply:
// empty, longer than 50 characters or holding "\" is refused with its
// message (title "Add Group"); returns the message, empty when the name is
// good. A name equal to a sibling's is refused by the caller.
std::u16string Group_name_problem(const std::u16string& name);

// The About box (template 115), from the main dialog and the text editor.
void Show_about_box(HWND owner, HINSTANCE resources);

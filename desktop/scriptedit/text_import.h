// Import Text of the main dialog: .qxt files chosen together are built one
// by one; a script that builds cleanly under a new name goes to the head
// of the loaded scripts, and any other is offered to the text editor.
#pragma once

#include <vector>

#include "desktop/scriptedit/script_text_dialog.h"
#include "platform/windows.h"
#include "shared/script/script_model.h"

// The imported scripts, oldest first (each also at the head of the
// context's loaded scripts). A file offered to the text editor opens in it
// with the context (`script` none, `path` the file); a script it commits
// is in `context.entered`.
std::vector<QX_Macro*> Import_script_text_files(HWND owner, ScriptTextContext& context);

// Import Text of the main dialog: .qxt files chosen together are built one
// by one; a script that builds cleanly under a new name goes to the head
// of the loaded scripts, and any other is offered to the text editor.
#pragma once

#include <vector>

#include "platform/windows.h"
#include "shared/script/script_model.h"

// The imported scripts, oldest first (each also at the head of `loaded`).
std::vector<QX_Macro*> Import_script_text_files(HWND owner, QX_Macro** loaded);

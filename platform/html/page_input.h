// Keys for a shown page, as the viewer and the control's document window
// take them: outside a field the caret keys scroll (Page Up and Page Down
// scroll everywhere), the rest go to the browser (Tab, editing, Enter).
#pragma once

#include "platform/html/layout.h"

namespace qx::html {

// The page the keys scroll: the one holding the focus, else the top.
PageLayout* KeyScrollTarget(Browser& browser, PageView& view);
// True when the key changed something to repaint.
bool PageKey(Browser& browser, PageView& view, unsigned key, bool shift);

}  // namespace qx::html

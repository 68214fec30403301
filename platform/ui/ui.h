// Everything of the ui module: message boxes, dialogs and controls, list
// views, tab controls, property sheets, menus, the common file dialogs and the
// automation interface that tests drive them with.
#pragma once

#include "platform/ui/automation.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/listview.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/notifyicon.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/richedit.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/tabctrl.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/trackbar.h"
#include "platform/ui/treeview.h"
#include "platform/ui/updown.h"

// Everything of the class framework: include this one header.
#pragma once

#include "platform/mfc/app.h"
#include "platform/mfc/cmdline.h"
#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/common_controls.h"
#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/file.h"
#include "platform/mfc/filedlg.h"
#include "platform/mfc/object.h"
#include "platform/mfc/propsheet.h"
#include "platform/mfc/string.h"
#include "platform/mfc/wnd.h"

/*
 * Routes WM_KICKIDLE to OnKickIdle; CDialog's map takes the rest.
 */
#include "tests/platform/mfc/exchange_dialog.h"

namespace qx::test {

BEGIN_MESSAGE_MAP(ExchangeDialog, CDialog)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

}  // namespace qx::test

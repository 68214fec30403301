// Until speech and script starts are performed for the reformatter, closing
// actions are dropped and the queue is always empty.
#include "client/shell/reformatter_actions.h"

#include "client/shell/standin_notice.h"

void Set_supporting_actions(const ClosingActionList* actions) {
  static bool warned = false;
  if (actions && !actions->Empty()) Warn_not_available_once(&warned, LOGMOD_REFORMAT, "Reformatter closing actions");
}

void Free_supporting_actions() {}

int Perform_reformatter_actions() { return 1; }

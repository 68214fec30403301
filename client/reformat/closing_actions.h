// The closing actions of the reformatted screen that was left: copies of
// its speech and script actions, performed one after another over idle
// passes before anything new starts. Main thread only.
#pragma once

#include "platform/windows.h"
#include "shared/reformat/reformat_actions.h"

// One queued action with the time its script was started (0 not started;
// a start at tick 0 is kept as 0xFFFFFFFF).
struct SupportingActionNode {
  CClosingActionBase* action;
  DWORD startTick;
  SupportingActionNode* next;
};

void Supporting_action_node_init(SupportingActionNode* node, CClosingActionBase* action);
// Starts the node's timer on the first call; whether `milliseconds` have
// passed since.
bool Action_delay_elapsed(SupportingActionNode* node, DWORD milliseconds);

// Appends a copy of each closing action of the list to the queue.
void Set_supporting_actions(const ClosingActionList* actions);
// Destroys every queued action.
void Free_supporting_actions();
// One pass over the queue: the speech texts at its head spoken together, a
// script started (and, with a wait time, waited for). 1 when the queue is
// empty afterwards, 0 while actions remain.
int Perform_reformatter_actions();

// The queue of closing actions of the reformatted screen that was left:
// speech and script starts performed one after another over idle passes.
#pragma once

#include "shared/reformat/reformat_actions.h"

// Appends a copy of each closing action of the list to the queue.
void Set_supporting_actions(const ClosingActionList* actions);
// Destroys every queued action.
void Free_supporting_actions();
// One pass over the queue; 1 when the queue is empty afterwards, 0 while
// actions remain.
int Perform_reformatter_actions();

// The 5250 type-ahead: keys kept while the keyboard could not take them
// and given to the session once its cursor stands in an input field again.
// Whole key codes are kept: a character outside 32-126 arrives as
// 0xC000 + byte, and its low byte alone would come back as another key
// (0xC0 as Clear, 0xD1 as cursor left, 0xE9 as Field Plus).
#include "client/emulation/typeahead5250.h"

#include <cstdlib>
#include <cstring>

#include "client/emulation/keys5250_internal.h"
#include "client/runtime/session.h"

namespace {

constexpr DWORD kGrowth = 100;

void Drop_typeahead(Screen5250* screen) {
  free(screen->typeahead);
  screen->typeahead = nullptr;
  screen->typeahead_count = 0;
  screen->typeahead_capacity = 0;
}

}  // namespace

void Append_5250_typeahead(Screen5250* screen, WORD key) {
  if (screen->typeahead_count >= screen->typeahead_capacity) {
    DWORD capacity = screen->typeahead_capacity + kGrowth;
    WORD* grown = static_cast<WORD*>(realloc(screen->typeahead, capacity * sizeof(WORD)));
    if (!grown) {
      Log5250(LOG_WARNING, "Type-ahead buffer cannot grow; %d keys dropped",
              static_cast<int>(screen->typeahead_count));
      Drop_typeahead(screen);
      return;
    }
    screen->typeahead = grown;
    screen->typeahead_capacity = capacity;
  }
  screen->typeahead[screen->typeahead_count++] = key;
}

void Replay_5250_typeahead(int session) {
  Screen5250* screen = Get_5250_screen(session);
  if (!screen || !screen->typeahead_count) return;
  // The keys are taken out first: a replayed key may reach this buffer's
  // owner again.
  WORD* keys = screen->typeahead;
  const DWORD count = screen->typeahead_count;
  screen->typeahead = nullptr;
  screen->typeahead_count = 0;
  screen->typeahead_capacity = 0;
  DWORD i = 0;
  for (; i < count && !Keyboard_5250_inhibited(session); ++i)
    Process_5250_aid_key(session, keys[i], 0);
  // A replayed AID key hands the keyboard back to the host: the keys typed
  // after it wait for the next screen instead of being refused.
  for (; i < count; ++i) Append_5250_typeahead(screen, keys[i]);
  free(keys);
}

void Process_5250_typeahead() {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  Screen5250* screen = record && Is_5250_emulation(record->type) ? Get_5250_screen(session) : nullptr;
  if (screen && screen->typeahead_count && !Keyboard_5250_inhibited(session) && screen->field_count) {
    const Field5250* field = Current_5250_field(screen);
    if (field && screen->offset_in_field < field->length) Replay_5250_typeahead(session);
  }
  Process_5250_update_deadline();
}

/*
 * Builds and tears down the state of one running script, and writes and looks up the values it
 * works with. Creation turns a zeroed record into an instance with a slot for each script
 * variable, and lookups walk those lists comparing variables by address. Teardown takes the chain
 * of callers along, but leaves the scripts themselves alone. A speech request is detached from the
 * instance under a lock first, and only then cancelled and freed.
 */
#include "client/script/script_instance.h"

#include <cstdlib>
#include <cstring>

#include "client/net/monitor_notify.h"
#include "client/peripherals/speech_engines.h"
#include "client/script/script_log.h"
#include "client/script/script_requests.h"
#include "client/script/script_services.h"
#include "client/script/script_state.h"
#include "platform/windows.h"
#include "shared/text/text.h"

namespace {

// A recognition that is cancelled lets go of its request within this many
// short waits.
constexpr int kSpeechCancelWaits = 10;

// Prepends each slot, which reverses the order. On failure the slots made so far stay in `list`,
// so the caller must free them.
template <class Slot>
bool Add_slots(Slot*& list, QX_Macro_Variable* variables) {
  for (QX_Macro_Variable* variable = variables; variable; variable = variable->next) {
    auto* slot = static_cast<Slot*>(std::calloc(1, sizeof(Slot)));
    if (!slot) return false;
    slot->variable = variable;
    slot->next = list;
    list = slot;
  }
  return true;
}

// Takes the head by reference and leaves it null, so a second call on the same list does nothing.
template <class Node>
void Free_list(Node*& list) {
  while (list) {
    Node* next = list->next;
    std::free(list);
    list = next;
  }
}

template <class Slot>
Slot* Find_slot(Slot* list, const QX_Macro_Variable* variable) {
  if (!variable) return nullptr;
  for (Slot* slot = list; slot; slot = slot->next)
    if (slot->variable == variable) return slot;
  return nullptr;
}

void Free_speech_request(int session, ScriptSpeechRequest* request) {
  if (!request) return;
  // A request that ended has nothing left to cancel; cancelling would end
  // the recognition another script now runs in the session.
  if (!request->done) Stt_engine_cancel(session);
  // The wait is bounded: `done` may still be 0 afterwards, so the engine must drop its pointers
  // before the delete.
  for (int wait = 0; wait < kSpeechCancelWaits && !request->done; ++wait)
    Script_pause([request] { return request->done != 0; });
  // The engine's thread may still hold the request: it lets go first.
  Stt_engine_delete_memory_references(&request->done, &request->recognised, request->text);
  delete request;
}

}  // namespace

void Clear_evaluated_value(ScriptEvaluatedValue* value) {
  if (!value) return;
  value->type = 0;
  value->number = 0;
  value->boolean = 0;
  value->text[0] = 0;
}

void Set_evaluated_text(ScriptEvaluatedValue* value, const char* text, int length) {
  if (!value) return;
  if (!text) text = "";
  const int kept = Utf8_fit_length(text, length, kScriptTextMax);
  // The source may overlap the value's own text, which memcpy would not allow.
  std::memmove(value->text, text, static_cast<size_t>(kept));
  value->text[kept] = 0;
  value->type = kEvaluatedString;
}

// Text and boolean keep their old contents, so readers must go by `type`.
void Set_evaluated_number(ScriptEvaluatedValue* value, int32_t number) {
  if (!value) return;
  value->type = kEvaluatedNumber;
  value->number = number;
}

void Set_evaluated_boolean(ScriptEvaluatedValue* value, int flag) {
  if (!value) return;
  value->type = kEvaluatedBoolean;
  // Normalised before narrowing to eight bits: a flag of 256 would otherwise be stored as 0.
  value->boolean = flag ? 1 : 0;
}

QX_Macro_Instance* Create_script_instance(int session, QX_Macro* script) {
  if (!script) return nullptr;
  auto* instance = static_cast<QX_Macro_Instance*>(std::calloc(1, sizeof(QX_Macro_Instance)));
  if (!instance) return nullptr;
  instance->session = session;
  instance->script = script;
  instance->returnValue.kind = SCRIPT_NODE_VALUE;
  if (!Add_slots(instance->strings, script->strings) ||
      !Add_slots(instance->numbers, script->numbers) ||
      !Add_slots(instance->booleans, script->booleans)) {
    // The zeroed record makes a half-built instance freeable: lists not yet filled are null.
    Free_script_instance(instance, true);
    return nullptr;
  }
  return instance;
}

// Each caller is unlinked before its own recursive call, so recursion stays one level deep however
// long the chain. If A called B and B called C, freeing C frees B, then A, then C's contents.
// Callers' records are freed even when `freeItself` is false.
void Free_script_instance(QX_Macro_Instance* instance, bool freeItself) {
  if (!instance) return;
  QX_Macro_Instance* caller = instance->caller;
  instance->caller = nullptr;
  while (caller) {
    QX_Macro_Instance* next = caller->caller;
    caller->caller = nullptr;
    Free_script_instance(caller, true);
    caller = next;
  }
  for (ScriptButtonEntry* button = instance->buttons; button; button = button->next) {
    Script_services().remove_screen_button(button->identifier);
    Monitor_notify_button_removed(button->identifier);
  }
  // Buttons and key captures point into the boolean slots, so they go before those slots.
  Free_list(instance->buttons);
  Free_list(instance->keyCaptures);
  Free_list(instance->strings);
  Free_list(instance->numbers);
  Free_list(instance->booleans);
  if (instance->application) {
    // Closing the handle does not end the program.
    CloseHandle(instance->application);
    instance->application = nullptr;
  }
  Set_speech_request(instance, nullptr);
  if (instance->logFile) {
    Script_log(instance->logFile, 0, "");
    Script_log_event(instance->logFile, "Terminated", instance->script ? instance->script->name : "");
    fclose(instance->logFile);
    instance->logFile = nullptr;
  }
  std::free(instance->printBuffer);
  instance->printBuffer = nullptr;
  instance->printUsed = instance->printSize = 0;
  Clear_script_value(&instance->returnValue);
  Free_list(instance->switches);
  if (freeItself) std::free(instance);
}

void Set_speech_request(QX_Macro_Instance* instance, ScriptSpeechRequest* request) {
  if (!instance) return;
  ScriptSpeechRequest* old;
  {
    // The lock covers just the pointer swap, because freeing the old request may pause repeatedly.
    std::lock_guard<std::mutex> hold(Script_slot_lock());
    old = instance->speechRequest;
    instance->speechRequest = request;
  }
  // Setting the request already held frees nothing.
  if (old && old != request) Free_speech_request(instance->session, old);
}

ScriptStringValue* Find_string_slot(QX_Macro_Instance* instance, const QX_Macro_Variable* variable) {
  return instance ? Find_slot(instance->strings, variable) : nullptr;
}

ScriptNumberValue* Find_number_slot(QX_Macro_Instance* instance, const QX_Macro_Variable* variable) {
  return instance ? Find_slot(instance->numbers, variable) : nullptr;
}

ScriptBooleanValue* Find_boolean_slot(QX_Macro_Instance* instance,
                                      const QX_Macro_Variable* variable) {
  return instance ? Find_slot(instance->booleans, variable) : nullptr;
}

// Null gives 0; if A called B and B called C, C gives 3.
int Script_call_depth(const QX_Macro_Instance* instance) {
  int depth = 0;
  for (; instance; instance = instance->caller) ++depth;
  return depth;
}

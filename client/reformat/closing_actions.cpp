/*
 * Keeps a first-in, first-out queue of copied closing actions and works it off in passes.
 * Set_supporting_actions appends the copies, and Perform_reformatter_actions works from the head:
 * speech texts are gathered and spoken together at the end of the pass, while a script with a wait
 * time stays at the head until a later pass finds it ended or out of time. The queue owns its
 * copies, and Drop_head is the one place that takes them out and frees them.
 */
#include "client/reformat/closing_actions.h"

#include <iterator>
#include <new>
#include <string>

#include "client/reformat/reformat_log.h"
#include "client/reformat/speech_collector.h"
#include "client/script/script_activation.h"
#include "client/script/script_menu.h"
#include "client/script/script_triggers.h"
#include "client/runtime/message_box.h"
#include "client/runtime/script_parameters.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "client/web/web_script_links.h"

namespace {

// Closing actions collect persistent settings only up to this.
constexpr size_t kClosingSettingsMax = 2000;

// Head and tail are both null when the queue is empty. Set_supporting_actions relies on that to
// tell a first node from a later one.
SupportingActionNode* g_pQueueHead = nullptr;
SupportingActionNode* g_pQueueTail = nullptr;

// Needs a queue that is not empty. The action is freed with its node, so pointers to either, and
// to the action's strings, are dead afterwards.
void Drop_head() {
  SupportingActionNode* node = g_pQueueHead;
  g_pQueueHead = node->next;
  if (!g_pQueueHead) g_pQueueTail = nullptr;
  delete node->action;
  delete node;
}

void Log_moving_on() { REFORMAT_LOG(LOG_VERBOSE, "Reformatter moving to the next closing action"); }

// kCollecting lets the same pass go on to the new head; the other two end it, kStop after a
// script's turn and kReturn when it must wait or cannot be found.
enum class Pass { kCollecting, kStop, kReturn };

// The script at the head of the queue.
Pass Perform_script(const CClosingActionScript* action, SupportingActionNode* node, int session) {
  QX_Macro* script = Find_script_by_name(action->GetName());
  // A set startTick means an earlier pass started this script. The wait time is an upper limit:
  // with 5000 ms the action leaves the queue as soon as the script ends, or after 5 seconds even
  // if it still runs.
  if (node->startTick) {
    const bool running = script && (Is_script_running_in_session(session, script) || IsScriptLinkPending(script));
    if (running && !Action_delay_elapsed(node, action->m_dwWaitMilliseconds)) {
      REFORMAT_LOG(LOG_VERBOSE, "Waiting for closing Text-to-Speech Text action to finish");
      return Pass::kReturn;
    }
    Log_moving_on();
    Drop_head();
    return Pass::kCollecting;
  }
  REFORMAT_LOG(LOG_VERBOSE, "Performing reformatter closing Script action: %hs", action->GetName());
  if (!script) {
    // Dropped before the box, which lets the idle passes run: the name is
    // kept apart for the log.
    char name[kActionScriptNameSize];
    Copy_script_name(name, action->GetName());
    WCHAR text[kActionScriptNameSize + 64];
    StringCchPrintfW(text, std::size(text), u"The script \"%hs\" is not available.", name);
    Drop_head();
    Message_box(g_hTerminalWnd, text, u"Scripting Error", MB_OK | MB_ICONSTOP);
    REFORMAT_LOG(LOG_WARNING, "Reformatter Script closing action error: \"%hs\" is not available", name);
    return Pass::kReturn;
  }
  if (action->m_bTestAlreadyRunning && Is_script_running_in_session(session, script)) {
    // It could only wait for itself: dropped, never tried again.
    REFORMAT_LOG(LOG_VERBOSE, "Script \"%hs\" already running", action->GetName());
    Drop_head();
    return Pass::kCollecting;
  }
  // The action stays at the head with its timer unset, so the next pass tries the start again; the
  // wait time does not limit this.
  if (!Script_can_start_in_session(script, session, 0)) {
    REFORMAT_LOG(LOG_VERBOSE, "Script \"%hs\" not yet available", action->GetName());
    return Pass::kReturn;
  }
  std::string arguments;
  // When no arguments can be built the script is not started, but the action still goes through
  // the steps below and so leaves the queue.
  if (Start_script_with_parameters(script, action->GetArguments(), action->GetParameters(), &arguments)) {
    REFORMAT_LOG(LOG_VERBOSE, "Starting script \"%hs\"", action->GetName());
    Activate_script(script, arguments.c_str(), session, 0);
  }
  if (action->m_dwWaitMilliseconds) {
    // Called only to start the timer; the node stays queued and the next pass takes the startTick
    // branch above.
    Action_delay_elapsed(node, action->m_dwWaitMilliseconds);
  } else {
    Log_moving_on();
    Drop_head();
  }
  return Pass::kStop;
}

}  // namespace

void Supporting_action_node_init(SupportingActionNode* node, CClosingActionBase* action) {
  node->action = action;
  node->startTick = 0;
  node->next = nullptr;
}

bool Action_delay_elapsed(SupportingActionNode* node, DWORD milliseconds) {
  const DWORD now = GetTickCount();
  if (!node->startTick) node->startTick = now ? now : 0xFFFFFFFF;
  const DWORD started = node->startTick == 0xFFFFFFFF ? 0 : node->startTick;
  // Unsigned subtraction stays right when the tick count wraps: started at 0xFFFFFF00 and now
  // 0x00000100 gives 0x200, 512 ms.
  return now - started >= milliseconds;
}

void Set_supporting_actions(const ClosingActionList* actions) {
  for (const CClosingActionBase* action = actions ? actions->m_pHead : nullptr; action; action = action->m_pNext) {
    CClosingActionBase* copy = action->Clone(nullptr);
    auto* node = copy ? new (std::nothrow) SupportingActionNode : nullptr;
    if (!node) {
      delete copy;
      REFORMAT_LOG(LOG_WARNING, "Out of memory: a closing action of the screen is left out");
      continue;
    }
    Supporting_action_node_init(node, copy);
    // New actions go behind those still waiting from an earlier call, so the order holds across
    // screens.
    if (g_pQueueTail) g_pQueueTail->next = node;
    else g_pQueueHead = node;
    g_pQueueTail = node;
  }
}

void Free_supporting_actions() {
  while (g_pQueueHead) Drop_head();
}

int Perform_reformatter_actions() {
  const int session = g_nActiveSession;
  SpeechCollector collected(kClosingSettingsMax);
  Pass pass = Pass::kCollecting;
  while (pass == Pass::kCollecting && g_pQueueHead) {
    SupportingActionNode* node = g_pQueueHead;
    if (node->action->GetType() == kClosingTtsText) {
      const auto* action = static_cast<const CClosingActionTextToSpeech_Text*>(node->action);
      const bool hasSettings = action->GetSettings()[0] || action->GetTemporarySettings()[0];
      // One utterance has one set of settings, so an action that brings its own waits for the next
      // pass once text is gathered. Speech still under way also holds the queue.
      if ((hasSettings && collected.HasText()) || Tts_still_speaking(session)) break;
      REFORMAT_LOG(LOG_VERBOSE, "Performing reformatter closing Text-to-Speech Text action");
      // The strings belong to the action, so they must be handed over before Drop_head frees it.
      collected.AddAction(action->GetText(), action->GetSettings(), action->GetTemporarySettings());
      Log_moving_on();
      Drop_head();
      if (collected.Full()) break;
    } else if (node->action->GetType() == kClosingScript) {
      // Gathered speech goes out first; the script keeps its place at the head for a later pass.
      if (collected.HasTextOrSettings()) break;
      pass = Perform_script(static_cast<const CClosingActionScript*>(node->action), node, session);
    } else {
      break;
    }
  }
  collected.Speak(session);
  return g_pQueueHead ? 0 : 1;
}

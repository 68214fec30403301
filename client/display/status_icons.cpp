// Until the status indicators come, the view's object keeps their states
// and draws nothing.
#include "client/display/status_icons.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void CStatusIcons::Draw(HDC dc) {
  Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The status indicators");
}

void CStatusIcons::SetIndicatorState(int indicator, int state) {
  if (indicator >= 0 && indicator < kIndicatorCount) m_anStates[indicator] = state;
}

int CStatusIcons::GetIndicatorState(int indicator) const {
  return indicator >= 0 && indicator < kIndicatorCount ? m_anStates[indicator] : -1;
}

void CStatusIcons::SetIconState(int session, int state, int force) {
  if (session < 0 || session >= 4) return;
  if (m_anSpeechStates[session] == -1 && !force) return;
  m_anSpeechStates[session] = state;
  SetIndicatorState(kSpeechIndicator, state);
}

int CStatusIcons::GetIconState(int session) const {
  return session >= 0 && session < 4 ? m_anSpeechStates[session] : -1;
}

// The command-bar and on-screen status indicators (network signal, battery,
// keyboard case and modifiers, secure page, speech). The screen view owns
// the one object and lets it draw when it paints.
#pragma once

#include "platform/windows.h"

class CScreenView;

class CStatusIcons {
 public:
  static constexpr int kIndicatorCount = 8;
  // Indicators whose state the screen view's cursor type chooses.
  static constexpr int kModifierIndicator = 2;
  static constexpr int kKeyboardModeIndicator = 3;

  explicit CStatusIcons(CScreenView* view) : m_pView(view) {}
  CStatusIcons(const CStatusIcons&) = delete;
  CStatusIcons& operator=(const CStatusIcons&) = delete;

  // Draws the indicators that sit in a corner of the terminal screen.
  void Draw(HDC dc);
  // Sets an indicator's state (-1 hides it).
  void SetIndicatorState(int indicator, int state);
  int GetIndicatorState(int indicator) const;
  // The speech state of a session (-1 none): nothing when it was -1 and
  // `force` is 0; the speech indicator follows it.
  void SetIconState(int session, int state, int force);
  int GetIconState(int session) const;
  static constexpr int kSpeechIndicator = 7;

 private:
  CScreenView* m_pView;
  int m_anStates[kIndicatorCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int m_anSpeechStates[4] = {-1, -1, -1, -1};
};

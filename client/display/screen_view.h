// The client's terminal screen view: the shared renderer
// (shared/screenview/screen_view.h) drawing the active session's screen into
// the terminal window (a child of the main window; the view owns no
// window), with what only the running client has: the on-screen buttons,
// the status icons, the message box drawn over the screen, the stylus, and
// host characters put through the session's code page.
//
// While the reformatting runtime shows a reformatted layout for a recognised
// host screen, the view keeps a second plane set for the layout; operations
// for the user interface bracket themselves with SelectReformattedPlanes and
// RestoreHostPlanes so that they act on the layout's planes, while the
// display updates write the host planes.
#pragma once

#include "client/display/display_properties.h"
#include "client/display/display_types.h"
#include "client/display/screen_text_renderer.h"
#include "client/display/status_icons.h"
#include "platform/windows.h"
#include "shared/screenview/screen_view.h"

class CScreenButton;

// Stylus tracking (directions: 0 left, 1 right, 2 up, 3 down, 4 at rest).
struct StylusState {
  int32_t horizontalDirection = 4;
  int32_t verticalDirection = 4;
  int32_t lastX = 0;
  int32_t lastY = 0;
  int32_t horizontalRemainder = 0;
  int32_t verticalRemainder = 0;
  BYTE down = 0;
  BYTE dragged = 0;
  int32_t columnStep = 1;
  int32_t rowStep = 1;
};

class CScreenView : public qx::screenview::CScreenView {
 public:
  CScreenView(HINSTANCE* instance, HWND terminalWindow);
  ~CScreenView() override;

  void ClearScreen() override;

  // --- On-screen buttons ------------------------------------------------
  CScreenButton* AddButton(int session, int positionMode, int horizontalMargin,
                           int verticalMargin, int kind);
  int RemoveButton(CScreenButton* button);
  void RemoveButtons(int session, int kind);
  CScreenButton* FindButton(int id);
  CScreenButton* FindButtonByCaption(const WCHAR* caption, int session, int kind);
  int NextButtonId();
  int CountButtons(int session);
  void RepaintButtons();
  void ClearSelection() override;
  CScreenButton* FirstButton() const { return m_pButtons; }

  int ScrollLocked() const { return 0; }
  void OnFocus(BOOL gained) {}
  void ShowPendingTapCharacter(WCHAR character) {}

  // Host characters through the display code page: a lead byte waits for
  // its second byte; each character starts the screen-update scripts.
  void PutHostChar(WCHAR character, DisplayAttribute attribute);
  void PutHostCharSameAttribute(WCHAR character);

  // --- Message box --------------------------------------------------------
  void SetMessageText(const WCHAR* text);
  void PaintMessageBox(HDC dc);
  void InvalidateMessageBox();
  const WCHAR* GetMessageText() const { return m_pszMessageText; }
  const RECT& GetMessageBoxRect() const { return m_rcMessageBox; }

  // --- Stylus -------------------------------------------------------------
  int OnStylusDown(WPARAM flags, LPARAM position);
  int OnStylusMove(WPARAM flags, LPARAM position);
  int OnStylusUp(WPARAM flags, LPARAM position);
  int OnStylusDoubleTap(WPARAM flags, LPARAM position);
  void SetStylusSteps(int clientWidth, int clientHeight);
  const StylusState& GetStylusState() const { return m_stylus; }
  // The host cursor to the cell the stylus went down on (through the
  // layout when one is shown: a layout cell with no host cell only beeps).
  void MoveCursorToTap();

  CStatusIcons& StatusIcons() { return m_statusIcons; }
  // Whether a modal dialog or box waits for its answer (it disables the
  // terminal's window): the screen takes no key meanwhile.
  bool DialogWaits() const;
  // A dialog or box came or went: the cursor and the corner icons are
  // taken away or drawn again.
  void OnDialogWaitChanged();

 protected:
  void PaintOverlays(HDC dc) override;
  void AddOverlayAreas(std::vector<RECT>& areas) const override;
  bool CellCovered(const RECT& cell) const override;
  void OnSettingsApplied() override;
  void OnCursorTypeChanged(int type, const ViewSettings& settings) override;
  void OnFontComputed(int clientWidth, int clientHeight) override { SetStylusSteps(clientWidth, clientHeight); }

 private:
  StylusState m_stylus;
  int32_t m_nTapX = 0;  // where the stylus last went down
  int32_t m_nTapY = 0;
  RECT m_rcMessageBox{0, 0, 1, 1};
  WCHAR* m_pszMessageText = nullptr;
  ScriptingChars* m_pMessageScripting = nullptr;
  CScreenButton* m_pButtons = nullptr;
  CStatusIcons m_statusIcons;
};

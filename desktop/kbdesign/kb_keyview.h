// The property form, the left pane of Brantome's main window: the current
// keyboard (name, temporary flag, size, font, picture, blending) and the
// current key (label, reverse, position, size, type and value), and the
// fine adjustment that moves and sizes keys in steps.
#pragma once

#include <string>

#include "desktop/kbdesign/kb_document.h"
#include "platform/mfc/view.h"

class CBrantomeView;

// "GraphicsSliderIndex": the blend slider's position, 0-128 (64 at first).
int& Kb_graphics_slider_index();

// The smallest width and height that hold every key of a keyboard
// (largest col + width, plus 1; largest row + height, plus 1).
int Kb_smallest_width(const CKeyboardInfo& board);
int Kb_smallest_height(const CKeyboardInfo& board);
// The pixel size of a keyboard's picture; false without one.
bool Kb_picture_size(const CKeyboardInfo& board, int* width, int* height);

class CKeyView : public CFormView {
  DECLARE_DYNCREATE(CKeyView)
  DECLARE_MESSAGE_MAP()
 public:
  CKeyView();
  CBrantomeDoc* GetDocument() const { return static_cast<CBrantomeDoc*>(CFormView::GetDocument()); }
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  BOOL OnCmdMsg(UINT id, int code, CCmdUI* update = nullptr) override;

  // The arrow buttons' fine adjustment (1052 left ... 1055 down).
  void FineAdjust(int button);

  CBrantomeView* keyboardView = nullptr;
  // Form state.
  int format = 0;  // 0 Character, 1 Decimal, 2 Hex
  int fineMode = 0;

 protected:
  void RefreshKeyboardPart();
  void RefreshKeyPart();
  void Enable(int id, bool on);
  void SetText(int id, const std::u16string& text);
  std::u16string Text(int id) const;
  void ShowValue(WORD value, bool chooseFormat);
  void ApplyValueName();
  void LabelFollows(const std::string& name);
  void Changed(bool modified = true);

  void OnKeyboardChosen();
  void OnTemporary();
  void OnDeleteKeyboard();
  void OnReverse();
  void OnLabelChanged();
  void OnTypeChosen();
  void OnValueNameChosen();
  void OnEmulationChosen();
  void OnValueChanged();
  void OnFormatChosen();
  void OnTargetChosen();
  void OnFineModeChosen();
  void OnImport();
  void OnRemovePicture();
  void OnSizeToPicture();
  void OnFontChanged();
  void OnLeft();
  void OnUp();
  void OnRight();
  void OnDown();
  void OnHeightSpin(NMHDR* header, LRESULT* result);
  void OnWidthSpin(NMHDR* header, LRESULT* result);
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);

 private:
  bool refreshing_ = false;
  bool iconsSet_ = false;
};

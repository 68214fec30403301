// The language selection dialog of the desktop tools (a template of the
// program's own module: it runs before any language bundle is loaded). OK
// ends it with the chosen language identifier, Cancel with IDCANCEL, or
// with the tool's own cancel result.
#pragma once

#include <vector>

#include "platform/mfc/afx.h"

struct LanguageChoice {
  const WCHAR* name;
  LANGID language;
};
// The display names in name order, with their language identifiers.
const std::vector<LanguageChoice>& Language_choices();

class CLanguageDlg : public CDialog {
 public:
  static constexpr UINT kTemplate = 145;
  static constexpr int kLanguageCombo = 1154;
  CLanguageDlg() : CDialog(kTemplate) {}
  CLanguageDlg(UINT templateId, int comboId, INT_PTR cancelResult)
      : CDialog(templateId), combo_(comboId), cancelResult_(cancelResult) {}
  // From the program's own module, whatever the resource handle is.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  int combo_ = kLanguageCombo;
  INT_PTR cancelResult_ = IDCANCEL;
};

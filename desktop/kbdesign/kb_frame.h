// Brantome's main window: the menu and toolbar of the mode, the status
// bar, the property form and the keyboard view side by side, the file list
// of non-administrator mode, and the compile after each save.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/afx.h"

class CKeyView;
class CBrantomeView;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  DECLARE_MESSAGE_MAP()
 public:
  int OnCreate(LPCREATESTRUCTW cs);
  BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;
  BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;

  // Chooses entry `index` of the file list and opens that file; false when
  // there is no such entry or the file does not open.
  bool ChooseFile(int index);
  // Shows the already open file `path` as the list's choice when the list
  // holds its name; false when it does not.
  bool ShowChosenFile(const CString& path);
  HWND FileList() const { return fileList_.GetSafeHwnd(); }
  CKeyView* Form() const { return form_; }
  CBrantomeView* Keyboard() const { return keyboard_; }

  // Set by the application before the window is made.
  static bool administrator;

  CToolBar toolBar;
  CStatusBar statusBar;
  CSplitterWnd splitter;

 protected:
  void OnFileChosen();
  LRESULT OnCompile(WPARAM wParam, LPARAM lParam);
  void OnAbout();

 private:
  bool FillFileList();
  CComboBox fileList_;
  CFont fileListFont_;
  int remembered_ = -1;
  CKeyView* form_ = nullptr;
  CBrantomeView* keyboard_ = nullptr;
};

// The names of the normal files of the current folder that match "*.kb"
// without case, sorted; false when the folder cannot be listed.
bool Kb_list_keyboard_files(std::vector<std::u16string>* names);

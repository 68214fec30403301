// The main window of Yarrowby: the host list, a child property sheet whose
// pages follow the selected host, the move buttons, OK's checks and the
// round trip through Drovel for one host's terminal configuration.
#pragma once

#include <string>

#include "desktop/hostprofiles/host_files.h"
#include "desktop/hostprofiles/pages.h"
#include "platform/mfc/afx.h"

namespace yarrowby {

// Control ids of template 118.
constexpr int kHostList = 1000, kOkButton = 1001, kAddButton = 1002, kDeleteButton = 1003;
constexpr int kMoveTop = 1087, kMoveUp = 1088, kMoveDown = 1089, kMoveBottom = 1090;
constexpr int kSheetFrame = 1026;
constexpr UINT kAboutCommand = 16;
constexpr DWORD kDrovelWaitMs = 2000;

class CAboutDlg : public CDialog {
 public:
  static constexpr int kLicensesButton = 1074;
  CAboutDlg() : CDialog(100) {}
  BOOL OnInitDialog() override;
  void OnViewLicenses();
  DECLARE_MESSAGE_MAP()
};

// The scope argument Drovel gets for the host: its emulation's scopes, the
// platform text, then SSL and SSH when the host uses them.
CString Drovel_scope_argument(const HostBody& host, const WCHAR* platform);
// One word of a command line as the started program's parser reads it
// back: quoted when it holds a blank or a quote (or is empty), a quote
// escaped, and the backslashes before a quote or the closing one doubled.
std::u16string Command_line_word(const std::u16string& word);

// Writes the licence texts as View_Licenses.txt (UTF-16 with its mark) in
// the program's folder, then shows it in Notepad and waits for it. FALSE
// when the file could not be written.
BOOL View_licenses(const CString& sshLicense, const CString& sslLicense);

}  // namespace yarrowby

class CYarrowbyDlg : public CDialog {
 public:
  CYarrowbyDlg(yarrowby::HostNode** hosts, BlockList* blobs);
  ~CYarrowbyDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  // Ended with nobody to answer, the pages are taken as they show, with no
  // check (nobody could answer one), for the recovery copy.
  void OnCancel() override;

  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HICON OnQueryDragIcon();
  void OnDestroy();
  void OnActivate(UINT state, HWND other, BOOL minimized);
  LRESULT OnKickIdle(WPARAM wParam, LPARAM lParam);
  void OnSelchangeHostList();
  void OnAddHost();
  void OnDeleteHost();
  void OnMoveTop();
  void OnMoveUp();
  void OnMoveDown();
  void OnMoveBottom();
  LRESULT OnPageNotify(WPARAM code, LPARAM lParam);

  // Runs the active page's exchange, then every page's SaveToProfile;
  // FALSE when the exchange failed.
  // `checked`: a page that fails its checks says why and stops the store.
  BOOL StoreAllPages(bool checked = true);
  // Rebuilds the sheet for the host (or none), keeping the host page and
  // proxy-server pages 1 to `keep`, then activates place `place`.
  // `takeFocus`: a change the program made (not the person walking the
  // list) gives the focus to the first page's alias.
  void RebuildSheet(yarrowby::HostBody* body, int keep, int place, bool takeFocus = true);
  void ShowHost(int keep, bool takeFocus = true);
  void UpdateMoveButtons();
  // Request 2 and the return of Drovel's result.
  void StartConfigurationManager();
  void TakeConfigurationBack();
  bool ConfigurationManagerRunning() const { return m_hDrovel != nullptr; }
  bool ConfigurationManagerEnded() const { return m_hDrovel && WaitForSingleObject(m_hDrovel, 0) == WAIT_OBJECT_0; }

  yarrowby::HostNode** m_pHosts;
  BlockList* m_pBlobs;
  char** m_termTypes = nullptr;
  int m_nShown = -1;

  CPropertySheet m_sheet;
  yarrowby::CPropertiesInfo m_pageInfo;
  yarrowby::CPropertiesHost m_pageHost;
  yarrowby::CPropertiesHostWeb m_pageHostWeb;
  yarrowby::CPropertiesWebProxy m_pageHttpProxy;
  yarrowby::CPropertiesWebProxy m_pageHttpsProxy;
  yarrowby::CPropertiesWebFilter m_pageWebFilter;
  yarrowby::CPropertiesWebInsert m_pageWebInsert;
  yarrowby::CPropertiesFerrogate m_pageServer[3];
  yarrowby::CPropertiesSSH m_pageSsh;
  yarrowby::CPropertiesProxy m_pageProxy;
  yarrowby::CPropertiesLanguage m_pageLanguage;
  yarrowby::CPropertiesIBM m_page5250{false};
  yarrowby::CPropertiesIBM m_page3270{true};
  yarrowby::CPropertiesVT m_pageVt;
  yarrowby::CPropertiesAutoLogin m_pageAutoLogin;
  yarrowby::CPropertiesAutoLoginIBM m_pageAutoLoginIbm;
  yarrowby::CPropertiesAutoLaunch m_pageAutoLaunch;
  yarrowby::CPropertiesWan m_pageWan;
  yarrowby::CPropertiesSshAutoLogin m_pageSshAutoLogin;
  yarrowby::CPropertiesCfg m_pageCfg;

  CListBox m_list;
  CBitmapButton m_moveButtons[4];  // top, up, down, bottom
  CToolTipCtrl m_tooltip;
  HICON m_hIcon = nullptr;
  HICON m_hSmallIcon = nullptr;

  // The running configuration manager: its process, its window and the
  // host it edits (the host itself, which may move or go meanwhile).
  HANDLE m_hDrovel = nullptr;
  HWND m_hDrovelWindow = nullptr;
  const yarrowby::HostBody* m_pDrovelHost = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  // The pages in the order of the sheet.
  std::vector<yarrowby::CHostPage*> OrderedPages();
  void SelectAndShow(int index);
  void MoveHost(int to);
  void Warn(UINT captionId, UINT textId);
};

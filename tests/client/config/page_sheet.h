// A property sheet of pages of the client's resource module for a test:
// every page made with the sheet, no Apply button.
#pragma once

#include <vector>

#include "client/shell/startup.h"
#include "platform/windows.h"

namespace qx::test {

struct TestPage {
  WORD templateId;
  DLGPROC procedure;
};

// Runs the sheet of these pages modally under `caption`; its result.
inline INT_PTR Run_page_sheet(const std::vector<TestPage>& pages, const char16_t* caption) {
  std::vector<PROPSHEETPAGEW> sheetPages(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    sheetPages[i].dwSize = sizeof(PROPSHEETPAGEW);
    sheetPages[i].dwFlags = PSP_PREMATURE;
    sheetPages[i].hInstance = Get_resource_module();
    sheetPages[i].pszTemplate = MAKEINTRESOURCEW(pages[i].templateId);
    sheetPages[i].pfnDlgProc = pages[i].procedure;
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.pszCaption = caption;
  header.nPages = UINT(pages.size());
  header.ppsp = sheetPages.data();
  header.hInstance = Get_resource_module();
  return PropertySheetW(&header);
}

}  // namespace qx::test

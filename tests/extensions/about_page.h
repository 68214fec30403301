// The About page an extension library offers, made from its own dialog
// template inside a stand-in property sheet, refreshed once (its timer
// message), and the text of its edit control 1000.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shared/extension/extension_contract.h"
#include "platform/core/codepage.h"

inline std::string About_page_text(GetAboutPropSheetFunction getPage) {
  ExtensionAboutPage page{};
  EXPECT_TRUE(getPage(&page));
  // A page lives in a property sheet.
  HWND sheet = CreateWindowExW(0, u"STATIC", u"Sheet", WS_POPUP, 0, 0, 240, 200, nullptr, nullptr, nullptr, nullptr);
  HWND dialog = CreateDialogParamW(page.hInstance, page.pszTemplate, sheet, page.pfnDlgProc, 0);
  EXPECT_NE(dialog, nullptr) << "error " << GetLastError();
  std::string result;
  if (dialog) {
    SendMessageW(dialog, WM_TIMER, 1, 0);
    WCHAR text[1100] = {};
    GetDlgItemTextW(dialog, 1000, text, 1100);
    result = qx::NarrowUtf8(text);
    DestroyWindow(dialog);
  }
  DestroyWindow(sheet);
  return result;
}

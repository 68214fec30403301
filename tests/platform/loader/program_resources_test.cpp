// A program's own resources, linked into it by qx_program_resources, are
// the resources of GetModuleHandle(nullptr) and of a null module.
#include <gtest/gtest.h>

#include <string>

#include "platform/loader/loader.h"

namespace {

TEST(ProgramResources, AreTheProgramModules) {
  for (HMODULE module : {GetModuleHandleW(nullptr), static_cast<HMODULE>(nullptr)}) {
    WCHAR text[32] = {};
    EXPECT_EQ(LoadStringW(module, 7, text, 32), 8);
    EXPECT_EQ(std::u16string(text), u"Own text");
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(156), RT_DIALOG), nullptr);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(157), RT_DIALOG), nullptr);
  }
  qx::resource::DialogTemplate dialog;
  ASSERT_TRUE(qx::resource::LoadDialogTemplate(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(156), dialog));
  EXPECT_EQ(dialog.caption, u"Language Selection");
  ASSERT_EQ(dialog.controls.size(), 4u);
  EXPECT_EQ(dialog.controls[1].id, 1082u);
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(154));
  ASSERT_NE(menu, nullptr);
  qx::resource::MenuTemplate record;
  ASSERT_TRUE(qx::resource::MenuOf(menu, record));
  ASSERT_EQ(record.items.size(), 1u);
  EXPECT_EQ(record.items[0].text, u"&Advanced");
  ASSERT_EQ(record.items[0].children.size(), 2u);
  EXPECT_EQ(record.items[0].children[1].id, 32812u);
  // The program exports nothing by these names and stays loaded.
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(nullptr), "NoSuchExport"), nullptr);
  EXPECT_TRUE(FreeLibrary(GetModuleHandleW(nullptr)));
  EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(156), RT_DIALOG), nullptr);
}

}  // namespace

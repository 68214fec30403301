// Fuzz target of the designer's project reader: the same bytes read as
// REFORMAT.ALL, as a master file (.qxrmf) and as a capture (.qxtsc), and
// behind a template's signature as a template (.qxrt). Whatever loads is
// saved, loaded again and must save to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "platform/ui/messagebox.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

void Put(const WCHAR* path, const void* data, size_t size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) abort();
  DWORD written = 0;
  if (size && !WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr)) abort();
  CloseHandle(file);
}

std::string Saved(const CGridmorphDoc& doc) {
  ReformatStringSink out;
  if (!doc.WriteProject(out)) abort();
  return out.bytes;
}

// A document of one empty captured screen, current.
void One_screen(CGridmorphDoc& doc) {
  doc.m_bAutoDelete = FALSE;
  auto* screen = new CScreenGroup;
  screen->m_pCaptured = std::make_unique<CapturedScreen>();
  doc.AppendScreen(screen);
  doc.m_pCurrentScreen = screen;
}

// A template loads whole or not at all; what it gave a screen saves as a
// template that gives another screen the same.
void Template(const uint8_t* data, size_t size) {
  std::string bytes("Quorvane Reformatter Template\0\0\0\x01\0", 34);
  bytes.append(reinterpret_cast<const char*>(data), size);
  Put(u"\\fuzz\\t.qxrt", bytes.data(), bytes.size());
  CGridmorphDoc first;
  One_screen(first);
  if (!first.LoadScreenTemplate(u"\\fuzz\\t.qxrt")) {
    if (first.m_pCurrentScreen->HasAnyRuleItem()) abort();
    return;
  }
  if (!first.m_pCurrentScreen->HasAnyRuleItem()) return;
  ReformatStringSink lists;
  if (!Write_rule_lists(lists, *first.m_pCurrentScreen)) abort();
  if (!first.SaveScreenTemplate(u"\\fuzz\\again.qxrt")) abort();
  CGridmorphDoc second;
  One_screen(second);
  if (!second.LoadScreenTemplate(u"\\fuzz\\again.qxrt")) abort();
  ReformatStringSink again;
  if (!Write_rule_lists(again, *second.m_pCurrentScreen) || again.bytes != lists.bytes) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool rooted = (qx::fuzz::Use_memory_device_root("gridmorph_project"), true);
  (void)rooted;
  const WCHAR* kinds[] = {u"\\fuzz\\REFORMAT.ALL", u"\\fuzz\\master.qxrmf", u"\\fuzz\\capture.qxtsc"};
  for (const WCHAR* path : kinds) {
    Put(path, data, size);
    CGridmorphDoc first;
    first.m_bAutoDelete = FALSE;
    first.ReadProjectFile(path, path != kinds[0]);
    const std::string bytes = Saved(first);
    Put(u"\\fuzz\\again.ALL", bytes.data(), bytes.size());
    CGridmorphDoc second;
    second.m_bAutoDelete = FALSE;
    second.ReadProjectFile(u"\\fuzz\\again.ALL", false);
    if (Saved(second) != bytes || second.ScreenCount() != first.ScreenCount()) abort();
    qx::ui::ResetMessageBoxes();
  }
  Template(data, size);
  qx::ui::ResetMessageBoxes();
  return 0;
}

/*
 * Supplies the framework's own texts by number and shows messages under the program's name. The
 * texts come from a resource image built into the library, parsed into a map on the first lookup
 * and kept for later ones.
 */
#include "platform/mfc/message.h"

#include <map>
#include <vector>

#include "platform/mfc/app.h"

// The bytes of the framework's resource image and their count.
extern const BYTE kFrameworkStrings[];
extern const size_t kFrameworkStringsSize;

namespace qx::mfc {

namespace {

// The framework's string table (framework_strings.rsc), compiled into the
// library apart from the program's own resources.
std::map<UINT, std::u16string> ReadFrameworkTexts() {
  std::map<UINT, std::u16string> texts;
  std::vector<qx::resource::ResourceEntry> entries;
  DWORD error = 0;
  // An unreadable image gives an empty map, so every lookup then returns an empty text.
  if (!qx::resource::ReadResourceDirectory(kFrameworkStrings, kFrameworkStringsSize, entries, error)) return texts;
  for (const qx::resource::ResourceEntry& entry : entries) {
    if (!entry.type.isId || entry.type.id != 6 || !entry.name.isId || entry.name.id == 0) continue;
    // Comparing with the space left avoids a sum that could overflow, and the first test keeps the
    // subtraction from wrapping.
    if (entry.fileOffset > kFrameworkStringsSize || entry.size > kFrameworkStringsSize - entry.fileOffset) continue;
    std::u16string block[16];
    if (!qx::resource::ParseStringBlock(kFrameworkStrings + entry.fileOffset, entry.size, block)) continue;
    for (UINT i = 0; i < 16; ++i) {
      // Blocks count from 1 and hold 16 texts each: block 3, place 5 is number 37.
      if (!block[i].empty()) texts.emplace((static_cast<UINT>(entry.name.id) - 1) * 16 + i, std::move(block[i]));
    }
  }
  return texts;
}

}  // namespace

std::u16string FrameworkText(UINT id) {
  static const std::map<UINT, std::u16string> texts = ReadFrameworkTexts();
  auto found = texts.find(id);
  return found == texts.end() ? std::u16string() : found->second;
}

// Without an application object the box has no owner and an empty caption.
int ShowFrameworkMessage(const std::u16string& text, UINT type) {
  HWND owner = nullptr;
  const WCHAR* caption = u"";
  if (CWinApp* app = AfxGetApp()) {
    if (app->m_pMainWnd != nullptr) owner = app->m_pMainWnd->GetSafeHwnd();
    if (app->m_pszAppName != nullptr) caption = app->m_pszAppName;
  }
  return MessageBoxW(owner, text.c_str(), caption, type);
}

}  // namespace qx::mfc

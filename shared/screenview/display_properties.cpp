/*
 * Copies display texts into malloc'd buffers owned by the object and makes 8-bit versions on
 * request.
 */
#include "shared/screenview/display_properties.h"

#include <cstdlib>
#include <cstring>

bool CQXSimpleString::Set(const WCHAR* text) {
  Free();
  if (!text || !*text) return true;
  size_t length = wcslen(text);
  m_pWide = static_cast<WCHAR*>(malloc((length + 1) * sizeof(WCHAR)));
  if (!m_pWide) return false;
  memcpy(m_pWide, text, (length + 1) * sizeof(WCHAR));
  return true;
}

const char* CQXSimpleString::GetNarrow() {
  if (!m_pWide) return nullptr;
  // Each call frees the pointer the previous call returned.
  free(m_pNarrow);
  size_t length = wcslen(m_pWide);
  m_pNarrow = static_cast<char*>(malloc(length + 1));
  if (!m_pNarrow) return nullptr;
  // Copies the terminator too; 0x0141 becomes 0x41.
  for (size_t i = 0; i <= length; ++i) m_pNarrow[i] = static_cast<char>(m_pWide[i] & 0xFF);
  return m_pNarrow;
}

void CQXSimpleString::Free() {
  free(m_pWide);
  free(m_pNarrow);
  m_pWide = nullptr;
  m_pNarrow = nullptr;
}

bool CProperty_PTCHAR::Set(const WCHAR* text, BOOL hasValue) {
  bool stored = m_text.Set(text);
  // Without memory the value counts as absent, whatever the caller asked.
  m_bHasValue = stored ? hasValue : FALSE;
  return stored;
}

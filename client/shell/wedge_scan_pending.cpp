/*
 * Holds at most one scan text in a fixed buffer, with g_length alone telling whether one is
 * pending.
 */
#include "client/shell/wedge_scan_pending.h"

#include <cstring>

namespace {

char g_text[kWedgeScanBufferCapacity + 1];
// 0 is a pending empty text.
int g_length = -1;  // -1: none pending

}  // namespace

int Set_pending_wedge_scan_text(const char* text, int length) {
  // A refused text leaves an earlier one pending.
  if (!text || length < 0 || length > kWedgeScanBufferCapacity) return 0;
  std::memcpy(g_text, text, static_cast<size_t>(length));
  g_text[length] = '\0';
  g_length = length;
  return 1;
}

const char* Pending_wedge_scan_text(int* length) {
  if (length) *length = g_length < 0 ? 0 : g_length;
  return g_length < 0 ? nullptr : g_text;
}

void Drop_pending_wedge_scan() { g_length = -1; }

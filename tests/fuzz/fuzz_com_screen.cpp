// Fuzz target of screen commands: a 5250 screen of 24 x 80 or 27 x 132
// whose plane the bytes fill, the COM command marker (text, row, column)
// and hex mode from the first bytes; the command behind the marker is
// collected into a buffer of exactly its size and decoded both ways, and
// sent (the port is closed: the send fails as it must).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/com_commands.h"
#include "client/net/com_data.h"
#include "tests/fuzz/session_5250.h"

namespace {
bool g_ready = false;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 1 << 16) return 0;
  if (!g_ready) g_ready = Set_up_5250_session_0();
  Screen5250* screen = Get_5250_screen(0);
  if (!screen) return 0;
  screen->wide = data[0] & 1;
  ComDataConfig& c = g_ComDataConfig;
  const size_t markerLength = data[1] % (sizeof c.ComCommandMarker);
  c.ComCommandRow = data[2];
  c.ComCommandColumn = data[3];
  c.ComHexMode = data[4] & 1;
  size_t at = 5;
  memset(c.ComCommandMarker, 0, sizeof c.ComCommandMarker);
  for (size_t i = 0; i < markerLength && at < size; ++i) c.ComCommandMarker[i] = static_cast<char>(data[at++]);
  memset(screen->plane, 0, sizeof screen->plane);
  const size_t cells = size - at < sizeof screen->plane ? size - at : sizeof screen->plane;
  memcpy(screen->plane, data + at, cells);
  g_ComData.portOpen = data[0] >> 1 & 1;  // the marker test asks for an open port
  Com_command_on_screen(0, screen->plane);
  g_ComData.portOpen = 0;
  BYTE* text = static_cast<BYTE*>(malloc(kCollectSize));
  const int length = Collect_screen_command(0, screen->plane, text, kCollectSize);
  if (length < 0 || length > kCollectSize) abort();
  BYTE* copy = static_cast<BYTE*>(malloc(static_cast<size_t>(length) + 1));
  memcpy(copy, text, static_cast<size_t>(length));
  if (Decode_hex_command(copy, length) > (length + 1) / 2) abort();
  memcpy(copy, text, static_cast<size_t>(length));
  if (Decode_escaped_command(copy, length) > length) abort();
  free(copy);
  free(text);
  Com_send_screen_command(0, screen->plane);
  return 0;
}

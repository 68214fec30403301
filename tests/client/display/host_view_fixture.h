// The road from host data to the screen view without a network: the
// session runtime set up with the shipped data files, a view in a test
// window as the active view, an emulator object as the active one, and the
// configuration of the view as the one in force. Host bytes go to the
// session table as the connection layer hands them; the display update is
// the idle pass's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/display/etn_emulator.h"
#include "tests/client/display/view_fixture.h"

namespace qx::test {

// Terminal type indexes of the tests' sessions.
constexpr int kTerminalType5250 = 0;    // IBM-3477-FC
constexpr int kTerminalType3270E = 13;  // IBM-3278-2-E
constexpr int kTerminalType3270 = 17;   // IBM-3278-2
constexpr int kTerminalTypeVt220 = 20;

// The view's planes as text: one line per row between bars, markers as
// "~" (second half of a wide character), ">" (double width), "^" and "v"
// (double height), empty cells as blanks; UTF-8.
std::string View_rows(qx::screenview::CScreenView& view);
// One row of it, without the bars.
std::string View_row(qx::screenview::CScreenView& view, int row);
// The view's rows as a person reads them: non-display cells blank.
std::vector<std::string> Shown_rows(CScreenView& view);
// The attributes of a row as runs "first-last:XXXXXXXX".
std::string View_attribute_runs(qx::screenview::CScreenView& view, int row);
// The view as the golden files of tests/fixtures/display hold it: size,
// cursor and origin, the rows, then each row's attribute runs.
std::string Plane_dump(qx::screenview::CScreenView& view);

class HostViewTest : public ScreenViewTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Session 0 with that emulation and terminal type, connected and shown.
  // Starting loads the session's configuration: change settings after it.
  void StartSession(DWORD type, int terminalType);
  // Host bytes for session 0, as the connection layer hands them.
  void Host(const std::string& bytes, bool endOfRecord = true);
  // The host's steps of a recorded flow (tests/fixtures), telnet removed,
  // up to `steps` server steps (all when negative). A TN3270E flow's
  // session needs its tn3270e_mode set first.
  void ReplayFlow(const char* flow, bool recordMode, int steps = -1);
  // The idle pass's display update.
  void Display();
  std::string Row(int row) { return View_row(*view_, row); }
  // Whether the runtime starts with its TCP layer (hosts on loopback) or
  // without any host connection.
  virtual bool WithHosts() const { return false; }

  std::unique_ptr<CETNEmulator> emulator_;
  TerminalConfig* savedSettings_ = nullptr;
};

// The terminal class of a session's VT/HP record (0 HP, 1 VT100, 2 VT220,
// 3 xterm).
void Set_vt_terminal_class(int session, int terminalClass);
// The character byte of one cell of a session's VT/HP record.
void Set_vt_character_byte(int session, int row, int column, unsigned char character);
// The two combining bytes of one cell of a session's VT/HP record.
void Set_vt_combining_bytes(int session, int row, int column, unsigned char first, unsigned char second);

// The streams that turn a VT screen's ring of rows (vt_reference.h), each
// with the rows libvterm shows after it, and whether libvterm is there.
struct VtRingCase {
  std::string name;
  std::string bytes;  // auto-wrap first, as libvterm starts
  std::vector<std::string> reference;
};
std::vector<VtRingCase> Vt_row_ring_references();
bool Vt_reference_is_available();
// The rows of session's VT/HP screen as the monitor's image of the record
// holds them, in its buffer and in the cells block sent behind it (a row
// reads "(differs)" where the two do not agree); trailing blanks dropped.
std::vector<std::string> Vt_monitor_image_rows(int session);

// A file of the source tree's fixtures.
std::string Fixture_file(const char* path);

}  // namespace qx::test

/*
 * Builds enough of the client around a headless view for a test to feed it host bytes and read the
 * resulting screen as text. SetUp() writes the data files to the device, starts the emulation and
 * points the client's globals at the fixture's settings, view and emulator. StartSession() must
 * come next, as it makes session 0 connected. Host() and ReplayFlow() then pass bytes to the
 * parser, and Display() brings the session's screen into the view, whose planes the text functions
 * turn into strings. The globals outlive a test, so TearDown() detaches and resets them.
 */
#include "tests/client/display/host_view_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"
#include "client/net/net_services.h"
#include "client/net/network_status.h"
#include "client/net/telnet_session.h"
#include "client/shell/app.h"
#include "client/shell/idle.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/runtime_folders.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/status_screens.h"
#include "client/shell/view_access.h"
#include "shared/terminal/terminal_types.h"
#include "tests/support/socket_layer_up.h"
#include "tests/tools/qxreplay/trace.h"

// The VT/HP layer's reset (its header and the view's cannot meet in one
// file).
void Reset_vthp_layer();

namespace qx::test {

namespace {

// The same folder as g_pszInstallFolder in SetUp(), in UTF-16 for the device's file calls. The two
// must stay equal, or the client looks for its data files where none were written.
constexpr const char16_t* kProgramFolder = u"\\Program Files\\Sablirox";

// A file that cannot be opened gives an empty string and no error, which is why SetUp() checks for
// empty content. Binary mode keeps the bytes as they are.
std::string Read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The copy lives on the heap because the folder globals keep the pointer after the call. strcpy
// does not check the length, so a path may have at most 259 characters and its terminator.
char* Folder(const char* path) {
  char* folder = static_cast<char*>(std::calloc(260, 1));
  std::strcpy(folder, path);
  return folder;
}

// Converts one UTF-16 unit by itself, so the two halves of a surrogate pair are never joined. A
// unit that gives no bytes adds nothing to the text.
void Append_utf8(std::string* out, WCHAR unit) {
  char bytes[8];
  const int length = Utf16_to_utf8(bytes, sizeof bytes, &unit, 1);
  if (length > 0) out->append(bytes, static_cast<size_t>(length));
}

}  // namespace

std::string Fixture_file(const char* path) {
  return Read_host_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/" + path);
}

// The rows as a user sees them: characters with the non-display attribute, such as a typed
// password, become blanks. Only the copy changes; View_row() and the dumps still show what the
// plane holds.
std::vector<std::string> Shown_rows(CScreenView& view) {
  std::vector<std::string> rows;
  for (int row = 0; row < view.GetRows(); ++row) {
    std::string text = View_row(view, row);
    for (int column = 0; column < view.GetColumns() && column < static_cast<int>(text.size()); ++column) {
      if (view.AttributeAt(row, column) & kAttrNonDisplay) text[column] = ' ';
    }
    rows.push_back(text);
  }
  return rows;
}

// Cells that hold a marker instead of a character get a visible sign, so a dump shows where a wide
// or double-size character takes more than one cell.
std::string View_row(qx::screenview::CScreenView& view, int row) {
  std::string text;
  for (int column = 0; column < view.GetColumns(); ++column) {
    const WORD character = view.CharAt(row, column);
    switch (character) {
      case kCellEmpty:
        text += ' ';
        break;
      case kCellWideSecond:
        text += '~';
        break;
      case kCellDoubleWidthSecond:
        text += '>';
        break;
      case kCellDoubleHeightTop:
        text += '^';
        break;
      case kCellDoubleHeightBottom:
        text += 'v';
        break;
      default:
        Append_utf8(&text, character);
        break;
    }
  }
  return text;
}

std::string View_rows(qx::screenview::CScreenView& view) {
  std::string text;
  // The bars make blanks at the end of a row visible in a failure message.
  for (int row = 0; row < view.GetRows(); ++row) text += "|" + View_row(view, row) + "|\n";
  return text;
}

// Joins neighbouring cells with equal attributes, written as first-last:value. Ten cells of 1
// followed by seventy of 2 give "0-9:00000001 10-79:00000002".
std::string View_attribute_runs(qx::screenview::CScreenView& view, int row) {
  std::string runs;
  int start = 0;
  // The loop goes one past the last column to close the final run; the test on the column comes
  // first, so no attribute is read outside the row.
  for (int column = 1; column <= view.GetColumns(); ++column) {
    const DisplayAttribute previous = view.AttributeAt(row, column - 1);
    if (column < view.GetColumns() && view.AttributeAt(row, column) == previous) continue;
    char run[40];
    std::snprintf(run, sizeof run, "%s%d-%d:%08X", runs.empty() ? "" : " ", start, column - 1,
                  previous);
    runs += run;
    start = column;
  }
  return runs;
}

// The end-to-end test compares this text with its golden files, so a change to the layout here
// means rewriting them.
std::string Plane_dump(qx::screenview::CScreenView& view) {
  char header[96];
  std::snprintf(header, sizeof header, "screen %dx%d cursor %d,%d origin %d,%d\n", view.GetRows(),
                view.GetColumns(), view.GetCursorRow(), view.GetCursorColumn(), view.GetOriginRow(),
                view.GetOriginColumn());
  std::string dump = header + View_rows(view);
  for (int row = 0; row < view.GetRows(); ++row) {
    char label[8];
    std::snprintf(label, sizeof label, "%02d ", row);
    dump += label + View_attribute_runs(view, row) + "\n";
  }
  return dump;
}

void HostViewTest::SetUp() {
  ScreenViewTest::SetUp();
  Free_folder_names();
  g_pszInstallFolder = Folder("\\Program Files\\Sablirox");
  g_pszConfigFolder = Folder("\\Program Files\\Sablirox\\Config");
  // Written before Setup_emulation() runs, with the built files rather than fixtures. An empty one
  // stops the setup here, naming the file, instead of showing up later as a wrong screen.
  for (const char* name : {"emulate.msg", "EBCDIC.BIN", "CHARSET.BIN"}) {
    const std::string bytes = Read_host_file(std::string(QX_BUILT_BIN_DIR) + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    WriteDeviceFile((std::u16string(kProgramFolder) + u"\\" + std::u16string(name, name + std::strlen(name))).c_str(),
                    bytes);
  }
  // config_ belongs to the fixture, so the former pointer is kept for TearDown() to put back.
  savedSettings_ = g_pSettings;
  g_pSettings = config_;
  Reset_telnet_sessions();
  Reset_idle_state();
  Reset_message_line_state();
  Reset_status_screens();
  if (WithHosts()) {
    BringSocketLayerUp();
    // A fatal failure inside a called function ends only that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
  }
  const char* arguments[] = {"\\Program Files\\Sablirox\\Config\\Sablirox", WithHosts() ? nullptr : "/nohost"};
  // The count decides what is read: 1 with hosts, leaving out the null second entry, and 2 when
  // "/nohost" is passed.
  ASSERT_EQ(Setup_emulation(WithHosts() ? 1 : 2, arguments), 0);
  // No hold level left by an earlier test.
  Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  // The network counts as there: what the emulations send goes out.
  g_NetworkStatus.pingConnected = 1;
  MakeView(660, 460);
  g_pActiveView = view_.get();
  emulator_ = std::make_unique<CETNEmulator>(nullptr, 0);
  g_pActiveEmulator = emulator_.get();
  g_nActiveSession = 0;
  // The session is shown already: no "Session 1" line over the screen.
  g_nLastShownSession = 0;
}

void HostViewTest::TearDown() {
  // The globals are cleared first, so nothing that runs during the shutdown can reach the view or
  // emulator through them. The emulator itself goes only after Shutdown_emulation().
  g_pActiveView = nullptr;
  g_pActiveEmulator = nullptr;
  Shutdown_emulation();
  emulator_.reset();
  Reset_vthp_layer();
  Reset_session_runtime();
  Reset_telnet_sessions();
  Reset_idle_state();
  Reset_message_line_state();
  Reset_status_screens();
  Reset_emulator_idle_state();
  Release_code_page_states();
  g_NetworkStatus.pingConnected = 0;
  if (WithHosts()) {
    g_NetworkStatus.socketLayerUp = 0;
    Reset_network_status();
    qx::net::ResetForTest();
  }
  if (savedSettings_) g_pSettings = savedSettings_;
  Free_folder_names();
  ScreenViewTest::TearDown();
}

// Puts session 0 into the state of an answered connection without any socket. The terminal type is
// set first, since the code pages and the emulation are chosen after it.
void HostViewTest::StartSession(DWORD type, int terminalType) {
  TelnetSession* telnet = Get_telnet_session(0);
  ASSERT_NE(telnet, nullptr);
  telnet->terminal_type_index = terminalType;
  telnet->connect_state = kTelnetConnected;
  // As a connection's profile does: an HP session of an earlier test would
  // otherwise leave its class to this one.
  if (terminalType >= kFirstVtHpTerminalType && terminalType <= kFirstVtHpTerminalType + 3)
    Net_services().emulation.set_vthp_terminal_class(terminalType);
  Session_select_code_page_pair(0, 0, 0, terminalType);
  ASSERT_TRUE(Start_session_emulation(0, type));
  Get_session_record(0)->connect_state = kConnectStateConnected;
  // Set before the start and once more after it, so the session counts as connected whatever the
  // start did to the state.
  telnet->connect_state = kTelnetConnected;
  // Tests write the session's screen as a host would: it is no longer
  // waiting for the host's first screen.
  Session_host_answered(0);
}

void HostViewTest::Host(const std::string& bytes, bool endOfRecord) {
  // Process_host_data() takes a pointer to writable bytes, so it gets a copy and the caller's
  // string stays unchanged.
  std::string copy = bytes;
  Process_host_data(0, reinterpret_cast<BYTE*>(copy.data()), static_cast<int>(copy.size()),
                    endOfRecord ? 1 : 0, 0);
}

// Feeds the server's side of a recording to session 0; the client's recorded steps are skipped and
// not compared. A negative steps plays the whole flow, and 0 plays nothing.
void HostViewTest::ReplayFlow(const char* flow, bool recordMode, int steps) {
  std::vector<qx::replay::TraceStep> trace;
  std::string error;
  ASSERT_TRUE(qx::replay::Read_flow(Fixture_file(flow), &trace, &error)) << flow << ": " << error;
  // One unwrapper serves the whole flow, so whatever it holds at the end of one step is still
  // there for the next. A step may give no block or several.
  qx::replay::TelnetUnwrapper unwrapper(recordMode);
  int served = 0;
  for (const qx::replay::TraceStep& step : trace) {
    if (!step.fromServer) continue;
    // Only server steps are counted. With steps at 2, served is 0 and 1 for the first two, and the
    // third finds 2 >= 2 and stops.
    if (steps >= 0 && served++ >= steps) break;
    for (const qx::replay::HostBlock& block : unwrapper.Push(step.bytes.data(), step.bytes.size())) {
      Host(std::string(block.bytes.begin(), block.bytes.end()), block.endOfRecord);
    }
  }
}

// Neither Host() nor ReplayFlow() calls this, so a test that reads the view after feeding bytes
// calls it in between. The screen is brought to the view first and redrawn after that.
void HostViewTest::Display() {
  Display_screen(0);
  Redraw_screen_view();
}

}  // namespace qx::test

// Cellular (WAN) connections of host profiles: before a session connects,
// the profile's connection is made to exist on the device (provisioned,
// wan_provisioning.h), the phone is switched on and the connection is
// opened through the Connection Manager; a profile may prefer the wireless
// LAN instead. The platform's services are bound by name
// (connection_libraries.h), so the client also runs on a device without
// them.
//
// Everything runs on the main thread except the modem configuration
// thread, which WanConnect starts for one session and waits for while it
// keeps window messages flowing and writes the thread's screen lines.
#pragma once

#include <atomic>

#include "platform/windows.h"

// Per session (0 to 3).
struct WanSessionState {
  std::atomic<HANDLE> connection{nullptr};  // null or INVALID_HANDLE_VALUE: none
  std::atomic<BYTE> threadRunning{0};
  std::atomic<BYTE> cancel{0};  // set by WanDisconnect while the thread runs
  BYTE autoDisconnect = 0;      // bWanAutoDisconnect of the profile that connected
};
extern WanSessionState g_WanSessions[4];

// Brings up the profile's WAN connection when it names one; 0 ends the
// session's connect attempt (called by Telnet_connect).
int WanConnect(int hostIndex, int session);

// Whether the Connection Manager's ready event is signalled within 1000 ms.
bool IsConnMgrReady();
// The cellular line's equipment state (1 to 5), 0 when unknown.
DWORD Get_phone_equipment_state();
// 1 done or already so; 0 no cellular line or the line functions did not
// start; 2 line not opened; 8 state not read; 16 not set; 32 phone not
// unregistered; 64 not registered.
int Set_phone_equipment_state(DWORD state);
// Switches the phone on when needed and establishes a connection to the
// destination (30 s at most); the Connection Manager's result, E_FAIL when
// cancelled. The status text (or the switch-on failure) goes into the
// message buffer of `messageSize` characters.
HRESULT ExtendedNetworkConnect(HANDLE* connection, const GUID& destination, const std::atomic<BYTE>* cancel,
                               DWORD* status, WCHAR* message, int messageSize);
void ExtendedNetworkDisconnect(HANDLE connection);
// The text of a Connection Manager status into the buffer; 1 for a known
// status, 0 ("Unknown error.") otherwise.
int Connmgr_status_text(DWORD status, WCHAR* buffer, int size);

// Whether the device lists a cellular connection of that name fitting the
// profile's connection type (0 packet data, 1 dial-up); *connected is set
// when it is up.
BOOL WanDoesConnectionExist(const WCHAR* name, int type, BOOL* connected);
// Whether any connection of the detailed status list has that description.
BOOL Wan_connection_listed(const WCHAR* name);
// Adds the description of every cellular connection the combo box does not
// hold yet, with item data 0.
void WanConnectionsAddToComboBox(HWND combo);

// The phone's "Status" (HKEY_LOCAL_MACHINE "System\State\Phone"); 0 when
// not there.
DWORD Phone_status();
// Bit 0x20 of it: the device has a phone.
bool Phone_present();

// Called on the modem thread: clear the screen window and show the line.
// The main thread writes it while it waits in WanConnect.
void Show_modem_screen_line(const char* text);

// Test control: every session without a connection or thread, no
// notification option kept, no screen line waiting.
void Reset_wan_state();

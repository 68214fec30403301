// Shell commands of the runtime: the programs beside the client, the
// configured toggle keys, the disconnect question, a few menu commands
// posted to the main window, and the keys that unblock a key wait while the
// client leaves.
#pragma once

#include "platform/windows.h"

// Starts a program (a device path) with a command line (none: no
// arguments); 1 when it runs. The handles are closed at once.
int Start_program(const WCHAR* path, const WCHAR* commandLine = nullptr);

// The configured menu-bar toggle key, then the on-screen keyboard toggle
// key, then the magnetic stripe reader: 1 when one of them used the key.
int Check_toggle_keys(WORD key);
// Asks before disconnecting the active session; nothing for a session that
// is not connected.
void Confirm_disconnect_session();
// The exit key's question "Exit emulation?": Yes posts the Exit command
// and answers 1.
int Confirm_exit();
// Posts 9459, which pops the options menu up.
void Show_config_menu_command();
void Post_menu_command_40027();
void Post_menu_command_40078();
// Hooks of the status screens, the configuration defaults and the
// emulation shut-down: nothing but their argument back.
int Status_screen_hook(int value);
void Emulation_shutdown_hook();

// Lets the waiting window messages be handled; when the client is leaving
// (non-zero), queues keys for whoever waits for one (Feed_shutdown_keys).
int Pump_messages_while_waiting();
// First call: Q, q, X, x, 0 and Enter as typed keys; each later call one
// key of 1, 2, 3 ... 128; after 128 the next call starts over.
void Feed_shutdown_keys();

// Test control: the next Feed_shutdown_keys is a first call again.
void Reset_shutdown_keys();

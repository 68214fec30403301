// The RFID and magnetic-stripe readers' part in the terminal window: their
// keys and the records their threads post.
#pragma once

#include "platform/windows.h"

// 1 when an RFID key (read, clear) took the key (modifier 18, 17, 16 or 0).
int Rfid_handle_key(WORD key, BYTE modifier);
int Is_rfid_trigger_key(WORD key);
void Set_rfid_trigger_active(int active);
void Rfid_tag_received(LPARAM record);
void Rfid_show_status();
void Msr_data_received(LPARAM record);
void Msr_show_status();
// Nonzero when the key started a magnetic-stripe read.
int Msr_check_key(WORD key);

// COM data: one serial port beside the host connection. Received bytes are
// collected in a 512-byte buffer, cut into messages (optionally framed by a
// start and an end character) and delivered to the active session as keys,
// as a scan or into the screen's Com Data Field; screen commands and beeps
// write to the port. Everything runs on the main thread: the port is polled
// from the idle pass and the key-wait loop.
#pragma once

#include "platform/windows.h"

constexpr int kComBufferSize = 512;
// A framed buffer above this many bytes with no complete message is stale
// once the gap has passed.
constexpr int kComStaleSize = 256;

struct ComDataState {
  BYTE buffer[kComBufferSize];
  WORD count;          // bytes held
  WORD offset;         // first byte not yet consumed
  DWORD lastReceive;   // tick count
  BYTE scratch[kComBufferSize];  // one port read
  BYTE portOpen;
  BYTE enabled;        // set at start, cleared when the port cannot be set up
  int16_t fieldIndex;  // the screen's Com Data Field
  BYTE fieldSet;
};
extern ComDataState g_ComData;

// Opens the port unless COM data is disabled; on failure disables COM data
// and writes "ERROR:  Unable" / "to set up the" / "serial port!!!" for
// 2000 ms. The flag is the caller's and changes nothing. Nonzero when the
// port is open afterwards.
int Com_data_start(int flag = 0);
// Closes the port when open; 1.
int Com_data_stop();
// The settings from ComDataConfig, then the port; on failure writes
// "SerialOpen ERR %d" for 3000 ms. 1 or 0.
int Com_setup_port();
// Reads the port into the buffer; 1 when bytes were added.
int Com_fill_buffer();
// Appends received bytes (NUL discarding, stale data, overflow).
void Com_receive(const BYTE* bytes, int length);
// Gives one message to the active session by destination (0 keys, 1 scan,
// 2 Com Data Field), then the configured key.
void Com_deliver(DWORD destination, int16_t key, const BYTE* data, int length);
// 1 when every byte was written; else "SerSend ERR %Xh" and
// "bytes sent=%d" on the screen and 0.
int Com_send(const BYTE* bytes, int length);

// The Com Data Field of the current host screen (the emulations set it for
// a marked field, a script for any field, and clear it with a new screen).
void Set_com_data_field(int index, int on);
// Its index, -1 when none is set.
int Com_data_field();

// Test control: the buffer, the flags and the port back to their start.
void Reset_com_data();

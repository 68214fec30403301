// The one entry for scanned data, whatever brought it (scanner, keyboard
// wedge, COM port, clipboard paste).
#pragma once

#include <string>
#include <vector>

// data: 8-bit text of `length` characters; symbology: the client's scan
// symbology code (0xF2 keyboard wedge, 247 COM data, 242 pasted text).
void Handle_scan_data(const char* data, int length, int symbology);
// The consumer choice for scan data already filtered (a scan kept for a
// script that the user gave back to normal handling, the key queue).
void Dispatch_scan_data(const char* data, int length, int symbology);

// Test control while scan handling is a stand-in: the scans handed to
// Handle_scan_data, oldest first.
struct HandledScan {
  std::string data;
  int symbology;
};
std::vector<HandledScan> Take_handled_scans();

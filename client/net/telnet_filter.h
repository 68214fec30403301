// The telnet receive filter: takes the telnet commands out of a block of
// host data in place and has them answered. What it leaves is still in
// telnet's escaped form, so that the records can be cut at IAC EOR before
// a data byte 255 is undone: a data byte 255 stays as 255 255 and an
// end-of-record mark as 255 239 (Telnet_undo_iac_doubling then gives each
// record its plain bytes).
//
// A command cut by the end of a block is held in the socket record (its
// command byte and up to 49 bytes of subnegotiation parameters) and goes
// on with the next block; its bytes never reach the data.
#pragma once

struct TcpSocketRecord;

// `count` in: the block's bytes; out: the bytes kept. `capacity` is the
// size of the buffer: a lone 255 that ended the previous block is put back
// in front of this one, so it should be at least count + 1. Nothing happens
// in raw mode.
void Telnet_end_of_record(TcpSocketRecord* record, unsigned char* data, int* count, int capacity);

// Turns each 255 255 of a filtered record into one 255 in place; the new
// length.
int Telnet_undo_iac_doubling(unsigned char* data, int length);

// The telnet receive filter: takes the telnet commands out of a block of
// host data in place and answers them.
#pragma once

struct TcpSocketRecord;

// `count` in: the block's bytes; out: the bytes kept. IAC IAC becomes one
// 255; IAC EOR stays as the two bytes 255 239 for the record cutter.
void Telnet_end_of_record(TcpSocketRecord* record, unsigned char* data, int* count);

// The network log: connection events and data written to a file of its own.
#pragma once

// Writes the closing line and closes the file when it is open; with
// `deleteLock` set also deletes the log's lock.
void Close_network_log(int deleteLock);

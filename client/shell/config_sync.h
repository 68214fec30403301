// Configuration file synchronisation: at start-up, before anything reads
// them, the listed configuration files whose content changed since their
// last copy are copied from the install folder into the configuration
// folder. Config.tim there keeps the SHA-1 digest of each file's last
// copied content, 20 bytes a file at the file's index in the list; 20 zero
// bytes stand for no content.
#pragma once

#include "platform/windows.h"

constexpr int kSyncedFileCount = 10;
constexpr int kConfigDigestSize = 20;
// The synchronised files in Config.tim order.
extern const char* const kSyncedFiles[kSyncedFileCount];

void Sync_config_files();
// SHA-1 of the file from its current position, read in pieces of 100
// bytes. 1 when at least one byte was read; 0, with 20 zero bytes, for an
// empty or unreadable file.
int Digest_file(HANDLE file, BYTE digest[kConfigDigestSize]);
// Marks a resource module for the device's processor (ARM, or x86 when the
// system reports an Intel processor) when it carries a PE header.
void Fix_resource_machine_type(const WCHAR* path);

// s24cfg.dat, the older binary form of the host profiles: a 19-byte header
// ("HOSTCFG VER 1.00", 0, 0x1A, the file version) and records whose layout
// depends on the file version. Every record is read into the version-14
// body (3847 bytes: 2068 bytes of host data, then three 593-byte server
// entries) and converted from there.
#pragma once

#include "shared/hostprofile/host_profile.h"

constexpr int kS24cfgHeaderSize = 19;
constexpr int kS24cfgHostDataSize = 2068;
constexpr int kS24cfgBodySize = kS24cfgHostDataSize + kFerrogateServerCount * kFerrogateEntryImageSize;

struct S24cfgRecord {
  BYTE body[kS24cfgBodySize];  // secret ranges already deciphered
  BYTE fileVersion;
  S24cfgRecord* next;
};

// Reads the file into the list (freeing what it held); the number of
// records. Reading ends at the first short read (the record is dropped).
int Read_s24cfg_file(const char* path, S24cfgRecord** head);
// A new host profile list made from the records; null for none or without
// memory (the profiles made so far are freed).
HostProfileNode* Convert_s24cfg_profiles(const S24cfgRecord* head);
void Free_s24cfg_records(S24cfgRecord** head);

// Fuzz target of the host profile files and the block-list files: the
// bytes as profiles.dat, as s24cfg.dat and as a block-list file. Nothing may
// crash; every profile read must hold terminated texts and bounded counts;
// and what the writer writes must read back the same (a profile written
// and read once is written and read again without change).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/config/host_profile_files.h"
#include "client/config/s24cfg_file.h"
#include "client/runtime/block_list.h"
#include "platform/windows.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

constexpr char kProfiles[] = "\\fuzz\\profiles.dat";
constexpr char kS24cfg[] = "\\fuzz\\s24cfg.dat";
constexpr char kBlocks[] = "\\fuzz\\blocks.bin";

bool Set_up() {
  qx::fuzz::Use_memory_device_root("hostprofiles");
  return true;
}

void Check_text(const char* text, size_t size) {
  if (!memchr(text, 0, size)) abort();
}

void Check(const HostProfileNode* list) {
  for (const HostProfileNode* node = list; node; node = node->next) {
    const HostProfile& p = *Host_profile_record(node);
    if (p.serverCount > kFerrogateServerCount) abort();
    Check_text(p.server_alias_name, sizeof p.server_alias_name);
    Check_text(p.telnet_terminal_type, sizeof p.telnet_terminal_type);
    Check_text(p.LU_ID, sizeof p.LU_ID);
    Check_text(p.szWebFilters, sizeof p.szWebFilters);
    Check_text(p.szWanAltWinsAddr, sizeof p.szWanAltWinsAddr);
    for (const FerrogateServerEntry& server : p.servers) {
      if (server.reconnectLength > kReconnectStringSize) abort();
      Check_text(server.Ferrogate_szAddr, sizeof server.Ferrogate_szAddr);
    }
  }
}

std::vector<std::vector<BYTE>> Images(const HostProfileNode* list) {
  std::vector<std::vector<BYTE>> images;
  for (const HostProfileNode* node = list; node; node = node->next) {
    images.emplace_back(kHostProfileImageSize);
    Host_profile_to_image(Host_profile_record(node), images.back().data());
  }
  return images;
}

// Written, read, written and read again: the two reads agree.
void Check_round_trip(HostProfileNode* list) {
  if (Write_host_profiles(kProfiles, list) != 0) return;
  HostProfileNode* first = nullptr;
  Read_host_profiles(kProfiles, &first);
  if (Write_host_profiles(kProfiles, first) != 0) abort();
  HostProfileNode* second = nullptr;
  Read_host_profiles(kProfiles, &second);
  if (Images(first) != Images(second)) abort();
  Free_profile_list(&first);
  Free_profile_list(&second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up();
  (void)ready;
  if (size > 1 << 16) return 0;

  qx::fuzz::Put_device_file(kProfiles, data, size);
  HostProfileNode* profiles = nullptr;
  Read_host_profiles(kProfiles, &profiles);
  Check(profiles);
  Check_round_trip(profiles);
  Free_profile_list(&profiles);

  qx::fuzz::Put_device_file(kS24cfg, data, size);
  S24cfgRecord* records = nullptr;
  Read_s24cfg_file(kS24cfg, &records);
  HostProfileNode* converted = Convert_s24cfg_profiles(records);
  Check(converted);
  Check_round_trip(converted);
  Free_profile_list(&converted);
  Free_s24cfg_records(&records);

  qx::fuzz::Put_device_file(kBlocks, data, size);
  BlockList list = {};
  Load_block_list(kBlocks, &list);
  Free_block_list(&list);
  Extract_host_record(kBlocks, 1, "\\fuzz\\one.bin");
  Copy_block_file(kBlocks, 0, "\\fuzz\\temp.bin");
  return 0;
}

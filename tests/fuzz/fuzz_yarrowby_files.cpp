// Fuzz target of the host profile editor's file readers: the bytes as
// hostcfgs.bin, as termtype.dat and as s24cfg.dat in both layouts (the
// version-14 records and the byte images of earlier editors; byte 75 of
// the first record picks, so the input is also tried with it turned).
// Nothing may crash; blobs written read back the same; hosts converted,
// written and read again convert to the same hosts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "desktop/hostprofiles/host_files.h"
#include "platform/windows.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

using namespace yarrowby;

constexpr char kBlobs[] = "\\fuzz\\hostcfgs.bin";
constexpr char kBlobsAgain[] = "\\fuzz\\again.bin";
constexpr char kTypes[] = "\\fuzz\\termtype.dat";
constexpr char kS24cfg[] = "\\fuzz\\s24cfg.dat";
constexpr size_t kLayoutByte = 19 + 5 + 75;

bool Set_up() {
  qx::fuzz::Use_memory_device_root("yarrowby");
  return true;
}

template <size_t N>
void Check_wide(const WCHAR (&text)[N]) {
  if (std::char_traits<char16_t>::find(text, N, 0) == nullptr) abort();
}
template <size_t N>
void Check_narrow(const char (&text)[N]) {
  if (!memchr(text, 0, N)) abort();
}

std::vector<std::vector<BYTE>> Images(const HostNode* hosts) {
  std::vector<std::vector<BYTE>> images;
  for (; hosts; hosts = hosts->next) {
    const HostBody& h = *Host_body(hosts);
    Check_wide(h.server_ip_address);
    Check_wide(h.server_alias_name);
    Check_wide(h.telnet_terminal_type);
    Check_wide(h.password_prompt);
    Check_wide(h.connection.szSshTunnelAddress);
    Check_narrow(h.connection.szWebFilters);
    Check_narrow(h.szWanAltWinsAddr);
    if (h.serverCount > kFerrogateServerCount) abort();
    for (const ServerEntry& s : h.servers) {
      Check_wide(s.Ferrogate_szAddr);
      if (s.reconnectLength > kReconnectStringSize) abort();
    }
    HostProfile profile;
    Host_body_to_profile(h, &profile);
    images.emplace_back(kHostProfileImageSize);
    Host_profile_to_image(&profile, images.back().data());
  }
  return images;
}

void S24cfg_round(const uint8_t* data, size_t size) {
  qx::fuzz::Put_device_file(kS24cfg, data, size);
  S24cfgRecord* records = nullptr;
  Read_s24cfg_file(kS24cfg, &records);
  HostNode* hosts = ConvertS24CfgList(records);
  Free_s24cfg_records(&records);
  Images(hosts);
  // Once converted, a host is written and read back unchanged.
  S24cfgRecord* written = ConvertToS24CfgList(hosts);
  if (WriteS24CfgFile(kS24cfg, written) == 0) {
    S24cfgRecord* read = nullptr;
    Read_s24cfg_file(kS24cfg, &read);
    HostNode* again = ConvertS24CfgList(read);
    S24cfgRecord* rewritten = ConvertToS24CfgList(again);
    HostNode* third = ConvertS24CfgList(rewritten);
    if (Images(again) != Images(third)) abort();
    Free_host_list(&third);
    Free_s24cfg_records(&rewritten);
    Free_host_list(&again);
    Free_s24cfg_records(&read);
  }
  Free_s24cfg_records(&written);
  Free_host_list(&hosts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up();
  (void)ready;
  if (size > 1 << 16) return 0;

  qx::fuzz::Put_device_file(kBlobs, data, size);
  BlockList blobs = {};
  const int count = ReadHostCfgsFile(kBlobs, &blobs);
  if (count != Block_count(&blobs)) abort();
  if (WriteHostCfgsFile(kBlobsAgain, &blobs) == count) {
    BlockList again = {};
    if (ReadHostCfgsFile(kBlobsAgain, &again) != count) abort();
    for (const BlockNode *a = blobs.head, *b = again.head; a; a = a->next, b = b->next)
      if (a->length != b->length || (a->length && std::memcmp(a->data, b->data, a->length) != 0)) abort();
    Free_block_list(&again);
  }
  if (count > 1) MoveHostCfgBlob(&blobs, count - 1, 0);
  Free_block_list(&blobs);

  qx::fuzz::Put_device_file(kTypes, data, size);
  for (bool keepEmpty : {false, true}) {
    char** types = ReadTermTypeFile(kTypes, keepEmpty);
    for (int n = 0; n < Term_type_count(types); ++n) {
      if (std::strlen(types[n]) > 255) abort();
      if (!keepEmpty && !types[n][0]) abort();
    }
    Free_term_types(&types);
  }

  S24cfg_round(data, size);
  if (size > kLayoutByte) {
    std::vector<uint8_t> turned(data, data + size);
    turned[kLayoutByte] = turned[kLayoutByte] ? 0 : 'X';
    S24cfg_round(turned.data(), turned.size());
  }
  return 0;
}

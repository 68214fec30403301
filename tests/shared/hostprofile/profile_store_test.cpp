// A host profile list as it is kept: read profiles stay packed until their
// record is asked for, and what is written from them is what was read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/hostprofile/host_profile_files.h"
#include "tests/support/desktop_test.h"

namespace {

constexpr char kPath[] = "C:\\cfg\\profiles.dat";

void Set(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}
#define SET(field, text) Set(field, sizeof field, text)

void Server(FerrogateServerEntry& server, const char* address, const char* reconnect, BYTE key) {
  server.Ferrogate_nType = 1;
  server.Ferrogate_nPort = 8400;
  SET(server.Ferrogate_szAddr, address);
  server.reconnectLength = WORD(std::strlen(reconnect));
  std::memcpy(server.Ferrogate_nReconnectString, reconnect, server.reconnectLength);
  server.Ferrogate_nEncryptionType = 2;
  for (BYTE& byte : server.Ferrogate_nEncryptionKey) byte = key++;
  server.Ferrogate_nEncryptionKeyLength = 20;
  server.Ferrogate_nNoClientAutoReconnect = 1;
}

// Profiles that use every kind of field: SSH with cellular and three proxy
// servers, an IBM host with its prompts changed and emptied, a WEB host
// with filters, and one of an alias and a type alone.
HostProfileNode* Varied_profiles() {
  HostProfileNode* list = nullptr;
  HostProfile* vt = Append_host_profile(&list, "VT220");
  SET(vt->server_alias_name, "Warehouse");
  SET(vt->server_ip_address, "10.1.2.3");
  SET(vt->password_to_use, "s3cret!");
  vt->bSshEnable = 1;
  SET(vt->szSshLoginName, "stock");
  SET(vt->szSshPassword, "ssh pass");
  SET(vt->szProxyTelnetCommand, " connect %h %p ");
  SET(vt->szWanConnectionName, "GPRS");
  SET(vt->szWanConnectionDetails, "apn.example");
  vt->bWanSpecificNameServers = 1;
  vt->bUseLoadBalancing = 1;
  vt->serverCount = 3;
  Server(vt->servers[0], "proxy1.example", "RECONNECT %1", 1);
  Server(vt->servers[1], "proxy2.example", "\x01\x02 \"x\"", 40);
  Server(vt->servers[2], "proxy3.example", "last", 200);

  HostProfile* ibm = Append_host_profile(&list, "IBM-3179-2");
  SET(ibm->server_alias_name, "Ledger");
  SET(ibm->server_ip_address, "ledger.example");
  ibm->port_number = 992;
  SET(ibm->login_name_prompt, "");
  SET(ibm->password_prompt, "Pass:");
  SET(ibm->szAutologinProgram, "PGM");
  ibm->serverCount = 1;
  Server(ibm->servers[0], "gate.example", "\xF1\x40", 7);

  HostProfile* web = Append_host_profile(&list, "WEB");
  SET(web->server_alias_name, "Intranet");
  SET(web->szWebAddress, "http://intranet.example/start");
  std::memcpy(web->szWebFilters, "a.example\0b.example\0", 20);
  SET(web->szHttpProxyServer, "cache.example");
  web->nHttpProxyPort = 3128;

  HostProfile* plain = Append_host_profile(&list, "VT100");
  SET(plain->server_alias_name, "Plain");
  return list;
}

std::vector<HostProfile> Copies(const HostProfileNode* list) {
  std::vector<HostProfile> copies;
  for (; list; list = list->next) {
    copies.emplace_back();
    Copy_host_profile(list, &copies.back());
  }
  return copies;
}

// The file's "[profile]" sections, each with its "[Ferrogate]" ones.
std::vector<std::string> Sections(const std::string& bytes) {
  std::vector<std::string> sections;
  const std::string mark = "\r\n[profile]\r\n";
  for (size_t at = bytes.find(mark); at != std::string::npos;) {
    const size_t next = bytes.find(mark, at + mark.size());
    sections.push_back(bytes.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return sections;
}

class ProfileStoreTest : public qx::test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\cfg", nullptr));
    written_ = Varied_profiles();
    ASSERT_EQ(Write_host_profiles(kPath, written_), 0);
    original_ = File();
  }
  void TearDown() override {
    Free_profile_list(&written_);
    Free_profile_list(&read_);
    DesktopTest::TearDown();
  }
  std::string File() const { return ReadHostFile(Root() + "/drives/c/cfg/profiles.dat"); }

  HostProfileNode* written_ = nullptr;
  HostProfileNode* read_ = nullptr;
  std::string original_;
};

TEST_F(ProfileStoreTest, AListReadAndWrittenUnchangedIsTheSameFileByteForByte) {
  ASSERT_EQ(Read_host_profiles(kPath, &read_), 4);
  // Read profiles hold no record until one is asked for, and each is the
  // record that was written, to the byte.
  const std::vector<HostProfile> expected = Copies(written_);
  std::vector<HostProfile> got = Copies(read_);
  ASSERT_EQ(got.size(), expected.size());
  int index = 0;
  for (const HostProfileNode* node = read_; node; node = node->next, ++index) {
    EXPECT_EQ(node->record, nullptr) << index;
    HostProfile want = expected[size_t(index)];
    // What the reader sets for a profile without a cellular connection.
    if (!want.szWanConnectionName[0]) want.bWanAutoDisconnect = want.bWanUseWlanIfAvailable = want.bWanSwCompression = 1;
    EXPECT_EQ(std::memcmp(&got[size_t(index)], &want, sizeof want), 0) << index;
  }
  ASSERT_EQ(Write_host_profiles(kPath, read_), 0);
  EXPECT_EQ(File(), original_);
  for (const HostProfileNode* node = read_; node; node = node->next) EXPECT_EQ(node->record, nullptr);

  // Records made for every profile write the same bytes again.
  for (HostProfileNode* node = read_; node; node = node->next) ASSERT_NE(Host_profile_record(node), nullptr);
  ASSERT_EQ(Write_host_profiles(kPath, read_), 0);
  EXPECT_EQ(File(), original_);
}

TEST_F(ProfileStoreTest, AnEditToOneProfileChangesItsSectionAloneAndReadsBackAfterAReload) {
  ASSERT_EQ(Read_host_profiles(kPath, &read_), 4);
  HostProfileNode* ledger = read_->next;
  HostProfile* record = Host_profile_record(ledger);
  ASSERT_NE(record, nullptr);
  record->port_number = 2323;
  SET(record->LU_ID, "LU07");
  // The record is made once: asking again gives the edited one.
  EXPECT_EQ(Host_profile_record(ledger), record);
  EXPECT_EQ(Host_profile_record(ledger)->port_number, 2323);
  EXPECT_EQ(read_->record, nullptr);
  EXPECT_EQ(ledger->next->record, nullptr);

  ASSERT_EQ(Write_host_profiles(kPath, read_), 0);
  const std::vector<std::string> before = Sections(original_);
  const std::vector<std::string> after = Sections(File());
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(after.size(), 4u);
  for (size_t k : {0u, 2u, 3u}) EXPECT_EQ(after[k], before[k]) << k;
  EXPECT_NE(after[1].find("port_number=2323\r\n"), std::string::npos) << after[1];
  EXPECT_NE(after[1].find("LU_ID=LU07\r\n"), std::string::npos) << after[1];

  // Read again into the same list: the edit is the file's now.
  ASSERT_EQ(Read_host_profiles(kPath, &read_), 4);
  EXPECT_EQ(Host_profile_record(read_->next)->port_number, 2323);
  EXPECT_STREQ(Host_profile_record(read_->next)->LU_ID, "LU07");
  EXPECT_STREQ(Host_profile_record(read_->next)->password_prompt, "Pass:");
  EXPECT_STREQ(Host_profile_record(read_)->szSshPassword, "ssh pass");
  EXPECT_EQ(Host_profile_record(read_)->servers[2].Ferrogate_nEncryptionKey[19], BYTE(219));
}

TEST_F(ProfileStoreTest, AProfileRemovedFromAReadListLeavesTheOthersToBeWritten) {
  ASSERT_EQ(Read_host_profiles(kPath, &read_), 4);
  Remove_host_profile(&read_, Host_profile_record(read_->next->next));
  ASSERT_EQ(Write_host_profiles(kPath, read_), 0);
  const std::vector<std::string> before = Sections(original_);
  EXPECT_EQ(Sections(File()), (std::vector<std::string>{before[0], before[1], before[3]}));
}

// Records that differ from a new one at its edges, where a new one has
// text, and at gaps about as long as a packed run's head: each comes back
// whole and in any part.
TEST(ProfilePacking, EveryRecordComesBackToTheByte) {
  struct Case {
    const char* name;
    void (*change)(HostProfile&);
  };
  const Case cases[] = {
      {"new", [](HostProfile&) {}},
      {"first byte", [](HostProfile& p) { p.server_ip_address[0] = 'x'; }},
      {"last field", [](HostProfile& p) { p.servers[2].Ferrogate_nNoClientAutoReconnect = 9; }},
      {"last byte", [](HostProfile& p) { reinterpret_cast<BYTE*>(&p)[sizeof p - 1] = 0x5A; }},
      {"prompts emptied", [](HostProfile& p) { std::memset(p.login_name_prompt, 0, sizeof p.login_name_prompt); }},
      {"prompt shortened", [](HostProfile& p) { std::strcpy(p.password_prompt, "pw:"); }},
      {"3 equal bytes apart", [](HostProfile& p) { p.LU_ID[0] = p.LU_ID[4] = 'a'; }},
      {"4 equal bytes apart", [](HostProfile& p) { p.LU_ID[0] = p.LU_ID[5] = 'a'; }},
      {"5 equal bytes apart", [](HostProfile& p) { p.LU_ID[0] = p.LU_ID[6] = 'a'; }},
      {"every byte", [](HostProfile& p) { std::memset(&p, 0xA5, sizeof p); }},
      {"all zero", [](HostProfile& p) { std::memset(&p, 0, sizeof p); }},
      {"every other byte", [](HostProfile& p) {
         for (size_t k = 0; k < sizeof p; k += 2) reinterpret_cast<BYTE*>(&p)[k] ^= 0xFF;
       }},
  };
  for (const Case& c : cases) {
    HostProfile record;
    Init_host_profile(&record);
    c.change(record);
    HostProfileNode* node = New_packed_host_profile_node(record);
    ASSERT_NE(node, nullptr) << c.name;
    HostProfile copy;
    std::memset(&copy, 0x33, sizeof copy);
    Copy_host_profile(node, &copy);
    EXPECT_EQ(std::memcmp(&copy, &record, sizeof record), 0) << c.name;
    // Any part of it, read alone from the packed bytes or the record made.
    const auto parts = [&](const char* state) {
      const BYTE* whole = reinterpret_cast<const BYTE*>(&record);
      BYTE part[64];
      for (const size_t size : {size_t(1), size_t(5), sizeof part}) {
        for (size_t offset = 0; offset + size <= sizeof record; ++offset) {
          std::memset(part, 0x33, sizeof part);
          Copy_host_profile_part(node, offset, size, part);
          if (std::memcmp(part, whole + offset, size) != 0) {
            ADD_FAILURE() << c.name << ", " << state << ": " << size << " bytes at " << offset;
            return;
          }
        }
      }
      std::memset(part, 0x33, sizeof part);
      Copy_host_profile_part(node, sizeof record - 1, 2, part);
      EXPECT_EQ(part[0], 0x33) << c.name << ", " << state << ": a part past the record's end";
    };
    parts("packed");
    const HostProfile* made = Host_profile_record(node);
    ASSERT_NE(made, nullptr) << c.name;
    EXPECT_EQ(std::memcmp(made, &record, sizeof record), 0) << c.name;
    parts("made");
    Free_profile_list(&node);
  }
}

}  // namespace

/*
 * Checks the reading of s24cfg.dat and its conversion to host profiles by composing the file's
 * bytes in memory. A test fills a Body at fixed offsets, enciphers the secret ranges, wraps it
 * with Record and puts a Header in front. S24cfgTest::Read then writes the file, reads it into
 * records_ and converts those into profiles_, which the expectations inspect. Field text has to be
 * in place before enciphering, because the cipher works on the bytes present and is keyed by the
 * alias.
 */
#include "client/config/s24cfg_file.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "client/config/host_profile_files.h"
#include "client/config/host_profile_list.h"
#include "tests/client/config/hostcfg_fixture.h"

namespace {

using ::testing::HasSubstr;

// A version-14 record body as the desktop tools write it, built field by
// field.
class Body {
 public:
  Body() : bytes_(kS24cfgBodySize, '\0') {}
  Body& Text(int offset, const std::string& text) {
    // No terminator is written: the text ends at the zero bytes the constructor laid down, so a
    // shorter text set over a longer one would keep the old tail.
    bytes_.replace(size_t(offset), text.size(), text);
    return *this;
  }
  Body& U8(int offset, int value) {
    bytes_[size_t(offset)] = char(value);
    return *this;
  }
  Body& U16(int offset, int value) {
    // Low byte first: port 2323 is 0x0913 and is stored as 13 09.
    bytes_[size_t(offset)] = char(value & 0xFF);
    bytes_[size_t(offset) + 1] = char(value >> 8);
    return *this;
  }
  // Enciphers a range the way the writer does, under the record's alias.
  Body& Encipher(int offset, int size) {
    // The key is the text at offset 51, up to its first zero byte. Changing the alias after this
    // call would leave the range enciphered under the old one.
    Profile_field_cipher(reinterpret_cast<BYTE*>(bytes_.data()) + offset, DWORD(size),
                         bytes_.c_str() + 51);
    return *this;
  }
  // Every range the writer enciphers, whatever the record holds there.
  Body& EncipherSecrets() {
    Encipher(292, 31).Encipher(528, 101).Encipher(714, 101).Encipher(982, 100).Encipher(1114, 100);
    for (int n = 0; n < kFerrogateServerCount; ++n) {
      const int entry = kS24cfgHostDataSize + n * kFerrogateEntryImageSize;
      // A server key is enciphered only if the entry has a type (its first byte) and an encryption
      // type (byte 570). The 21 bytes cover the 20 key bytes and the key length behind them.
      if (bytes_[size_t(entry)] && bytes_[size_t(entry) + 570]) Encipher(entry + 571, 21);
    }
    return *this;
  }
  // u32 size, u8 version, then the host data and `entries` server entries.
  std::string Record(int entries) const {
    // The size counts the body alone, not the four size bytes or the version byte, so body offset
    // n lies at n + 5 in the record.
    const size_t size = size_t(kS24cfgHostDataSize + entries * kFerrogateEntryImageSize);
    std::string record;
    for (int k = 0; k < 4; ++k) record += char((size >> (8 * k)) & 0xFF);
    record += char(14);
    return record + bytes_.substr(0, size);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The zero byte is appended as a character, since inside the literal it would end the text. The
// header is 16 characters, a zero, 0x1A and the version: 19 bytes.
std::string Header(int version) {
  return std::string("HOSTCFG VER 1.00") + '\0' + '\x1A' + char(version);
}

Body TelnetBody() {
  Body body;
  body.Text(0, "10.1.2.3").Text(51, "Dock").U16(72, 2323).Text(74, "IBM-3179-2").Text(95, "LU01");
  body.U8(116, 2).U16(117, 1252).U16(119, 37).U8(121, 1).U16(122, 593).U8(124, 2).Text(125, "USA");
  body.Text(139, "User:").Text(200, "bob").Text(231, "Pass:").Text(292, "secret123");
  body.U8(436, 1).U8(437, 1).U8(443, 1).Text(444, "tunnel.example").Text(528, "sshpass");
  body.Text(714, "proxypass").Text(1216, "PGM").Text(1249, "APN1");
  // Server entry 0: type, address, port, encryption type, key, key length.
  body.U8(2068, 1).Text(2071, "proxy").U16(2122, 8000).U8(2638, 1);
  for (int k = 0; k < 20; ++k) body.U8(2639 + k, k + 1);
  body.U8(2659, 12);
  // Has to come last: it reads the entry's type bytes to decide on the key, and plain text set
  // later would sit unenciphered in a secret range.
  return body.EncipherSecrets();
}

class S24cfgTest : public qx::test::HostConfigTest {
 protected:
  void TearDown() override {
    Free_s24cfg_records(&records_);
    Free_profile_list(&profiles_);
    HostConfigTest::TearDown();
  }
  // Overwrites profiles_ without freeing it, so a test that reads again after a successful read
  // frees both lists first.
  int Read(const std::string& file) {
    WriteConfigFile("s24cfg.dat", file);
    const int count = Read_s24cfg_file(ConfigPath("s24cfg.dat").c_str(), &records_);
    profiles_ = Convert_s24cfg_profiles(records_);
    return count;
  }
  S24cfgRecord* records_ = nullptr;
  HostProfileNode* profiles_ = nullptr;
};

TEST_F(S24cfgTest, Version14TelnetRecordConverts) {
  ASSERT_EQ(Read(Header(14) + TelnetBody().Record(1)), 1);
  const HostProfile& p = *Host_profile_record(profiles_);
  EXPECT_EQ(profiles_->bodySize, kHostProfileImageSize);
  EXPECT_STREQ(p.server_ip_address, "10.1.2.3");
  EXPECT_STREQ(p.server_alias_name, "Dock");
  EXPECT_EQ(p.port_number, 2323);
  EXPECT_STREQ(p.telnet_terminal_type, "IBM-3179-2");
  EXPECT_STREQ(p.LU_ID, "LU01");
  // Compares the whole field, 4 + 97 = 101 bytes, so stray bytes behind the terminator would show
  // up.
  EXPECT_EQ(std::string(p.LU_ID, sizeof p.LU_ID), std::string("LU01") + std::string(97, '\0'));
  EXPECT_EQ(p.nSslSupport, 2);
  EXPECT_EQ(p.nCodePage, 1252);
  EXPECT_EQ(p.nConversionType, 37);
  EXPECT_EQ(p.bUseFerrogateOnly, 1);
  EXPECT_EQ(p.nAutoLaunchSession, 2);
  EXPECT_STREQ(p.szKeyboardType, "USA");
  EXPECT_STREQ(p.login_name_prompt, "User:");
  EXPECT_STREQ(p.name_to_use, "bob");
  EXPECT_STREQ(p.password_prompt, "Pass:");
  EXPECT_STREQ(p.password_to_use, "secret123");
  EXPECT_EQ(p.bSshEnable, 1);
  EXPECT_EQ(p.bSshTunnel, 1);
  EXPECT_STREQ(p.szSshTunnelAddress, "tunnel.example");
  EXPECT_STREQ(p.szSshPassword, "sshpass");
  EXPECT_STREQ(p.szProxyPassword, "proxypass");
  EXPECT_STREQ(p.szAutologinProgram, "PGM");
  EXPECT_STREQ(p.szWanConnectionName, "APN1");
  EXPECT_EQ(p.bUseLoadBalancing, 0);
  ASSERT_EQ(p.serverCount, 1);
  const FerrogateServerEntry& server = p.servers[0];
  EXPECT_EQ(server.Ferrogate_nType, 1);
  EXPECT_STREQ(server.Ferrogate_szAddr, "proxy");
  EXPECT_EQ(server.Ferrogate_nPort, 8000);
  EXPECT_EQ(server.Ferrogate_nEncryptionKey[19], 20);
  EXPECT_EQ(server.Ferrogate_nEncryptionKeyLength, 12);
}

TEST_F(S24cfgTest, WebRecordTakesTheWebFields) {
  Body body;
  body.Text(51, "Portal").Text(74, "web").Text(438, "http://portal.example/").U8(589, 3);
  // The web fields overlay the telnet ones. The access type at 589 and the proxy at 590 fall in
  // the enciphered range 528 to 628, and the filters from 700 run into the one starting at 714, so
  // they too must come back deciphered.
  body.Text(590, "proxy.example").Text(700, std::string("a.example\0b.example\0", 20));
  body.Text(951, "user").Text(982, "httppass").EncipherSecrets();
  ASSERT_EQ(Read(Header(14) + body.Record(0)), 1);
  const HostProfile& p = *Host_profile_record(profiles_);
  EXPECT_STREQ(p.szWebAddress, "http://portal.example/");
  EXPECT_EQ(p.nHttpAccessType, 3);
  EXPECT_STREQ(p.szHttpProxyServer, "proxy.example");
  EXPECT_EQ(std::string(p.szWebFilters, 21), std::string("a.example\0b.example\0\0", 21));
  EXPECT_STREQ(p.szHttpProxyUsername, "user");
  EXPECT_STREQ(p.szHttpProxyPassword, "httppass");
  EXPECT_STREQ(p.szSshTunnelAddress, "");
}

TEST_F(S24cfgTest, OlderVersionsReadTheirShorterRecords) {
  Body body;
  body.Text(0, "host").Text(51, "Old").Text(74, "VT100").Text(292, "plain");
  const std::string host = body.Bytes();
  // Version 8: 436 bytes, a count byte and that many 570-byte entries.
  std::string entry(570, '\0');
  entry[0] = 1;
  // These records carry no size of their own. The first takes 436 + 1 + 2 * 570 = 1577 bytes, and
  // a wrong step over its entries would misplace the second.
  std::string v8 = Header(8) + host.substr(0, 436) + char(2) + entry + entry;
  ASSERT_EQ(Read(v8 + host.substr(0, 436) + char(0)), 2);
  EXPECT_STREQ(Host_profile_record(profiles_)->password_to_use, "plain");  // not enciphered before version 10
  EXPECT_EQ(Host_profile_record(profiles_)->serverCount, 2);
  EXPECT_EQ(Host_profile_record(profiles_->next)->serverCount, 0);

  Free_s24cfg_records(&records_);
  Free_profile_list(&profiles_);
  ASSERT_EQ(Read(Header(4) + host.substr(0, 344) + host.substr(0, 100)), 1);  // the cut record is dropped
  EXPECT_STREQ(Host_profile_record(profiles_)->server_alias_name, "Old");
  EXPECT_STREQ(Host_profile_record(profiles_)->telnet_terminal_type, "VT100");
}

TEST_F(S24cfgTest, DamagedRecordsEndTheReadingWithoutHarm) {
  const std::string good = TelnetBody().Record(1);
  // A record whose size cannot hold its entries, then one cut short.
  std::string bad = good;
  // 437 = 0x01B5 is just enough for the 436 bytes and the count byte after them, so the count can
  // be read but no entry fits. The intact third record is not returned either.
  bad[0] = char(0xB5);  // size 437: no room for the 255 entries below
  bad[1] = char(0x01);
  bad[5 + 436] = char(255);
  ASSERT_EQ(Read(Header(14) + good + bad + good), 1);
  EXPECT_THAT(Log(), HasSubstr("cannot hold 255 server entries"));

  Free_s24cfg_records(&records_);
  Free_profile_list(&profiles_);
  EXPECT_EQ(Read(Header(14) + good + good.substr(0, good.size() - 1)), 1);
  Free_s24cfg_records(&records_);
  Free_profile_list(&profiles_);
  EXPECT_EQ(Read(Header(2) + good), 0);
  EXPECT_EQ(Read("HOSTCFG"), 0);
  EXPECT_EQ(Read_s24cfg_file("\\missing\\s24cfg.dat", &records_), 0);
}

TEST_F(S24cfgTest, ProfilesComeFromS24cfgWhenProfilesDatHasNone) {
  // This profile has an alias but no terminal type, so it does not count and the loader turns to
  // s24cfg.dat.
  WriteConfigFile("profiles.dat", "[profile]\r\nserver_alias_name=no type\r\n");
  WriteConfigFile("s24cfg.dat", Header(14) + TelnetBody().Record(1));
  EXPECT_EQ(Load_host_profiles(), 1);
  ASSERT_NE(Get_host_profile(0), nullptr);
  EXPECT_STREQ(Get_host_profile(0)->server_alias_name, "Dock");
  EXPECT_STREQ(Get_host_profile(0)->password_to_use, "secret123");
}

}  // namespace

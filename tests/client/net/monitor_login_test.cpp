// The session-monitor login step on its own: the units it answers, its
// states and its nonces; the spacing of failed logins; and the record
// images' sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/config/terminal_config_image.h"
#include "client/net/hashes.h"
#include "client/net/monitor_login.h"
#include "client/net/monitor_login_spacing.h"
#include "client/net/monitor_protocol.h"
#include "client/net/tcp_session.h"
#include "platform/core/random.h"

namespace {

using Bytes = std::vector<BYTE>;

// The length is taken from the caller rather than counted, so a case can declare a size its bytes
// lack: Unit(43, 0) is still six bytes. Numbers go low byte first, and the optional parts bring
// the header's 6 bytes to 22 with a nonce and 42 with a proof as well.
Bytes Unit(WORD length, WORD code, const BYTE* nonce = nullptr, const BYTE* proof = nullptr, WORD version = 1) {
  Bytes unit = {BYTE(version), BYTE(version >> 8), BYTE(length), BYTE(length >> 8), BYTE(code), BYTE(code >> 8)};
  if (nonce) unit.insert(unit.end(), nonce, nonce + kMonitorNonceSize);
  if (proof) unit.insert(unit.end(), proof, proof + kMonitorHashSize);
  return unit;
}

class MonitorLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Monitor_hash_password("secret", hash_);
    Monitor_login_init(&context_, 0, hash_);
  }
  // A test may install a random source that captures its own locals by reference, so the source is
  // cleared here, where it also happens after a failed ASSERT. Left in place, it would write
  // through dead references in the next test.
  void TearDown() override { qx::core::UseRandomSource(nullptr); }

  // Reply() reads what this call leaves in reply_ and replyLength_, so a test that needs an
  // earlier answer, such as the device's nonce, must copy it before the next step.
  int Step(const Bytes& bytes) {
    return Monitor_login_step(&context_, reply_, &replyLength_, bytes.data(), DWORD(bytes.size()));
  }
  Bytes Reply() const { return Bytes(reply_, reply_ + replyLength_); }

  BYTE hash_[kMonitorHashSize];
  MonitorLoginContext context_{};
  BYTE reply_[kMonitorUnitSize];
  DWORD replyLength_ = 0;
};

// Recomputes the hash from SetUp by hand: SHA-1 over the password directly followed by the label,
// with no terminating zero from either.
TEST_F(MonitorLoginTest, TheHashesUseTheLabelsAsSha1Inputs) {
  BYTE expected[kMonitorHashSize];
  Sha1Context sha;
  Sha1_init(&sha);
  const std::string text = std::string("secret") + kMonitorPasswordLabel;
  Sha1_update(&sha, reinterpret_cast<const BYTE*>(text.data()), DWORD(text.size()));
  Sha1_final(expected, &sha);
  EXPECT_EQ(memcmp(hash_, expected, kMonitorHashSize), 0);
}

// Plays the console's side. The 42-byte reply holds the device's nonce B at offset 6 and its proof
// for nonce A at 22; the console then returns B with the proof for B, and the six-byte unit of
// code 1 closes the exchange.
TEST_F(MonitorLoginTest, AWholeExchangeEndsAccepted) {
  const BYTE nonceA[kMonitorNonceSize] = {1, 2, 3};
  EXPECT_EQ(Step(Unit(22, 0, nonceA)), kLoginStepContinue);
  ASSERT_EQ(replyLength_, 42u);
  BYTE proofA[kMonitorHashSize];
  Monitor_compute_response(nonceA, hash_, proofA);
  EXPECT_EQ(memcmp(reply_ + 22, proofA, kMonitorHashSize), 0) << "the device proves P(A)";
  BYTE nonceB[kMonitorNonceSize];
  memcpy(nonceB, reply_ + 6, kMonitorNonceSize);
  BYTE proofB[kMonitorHashSize];
  Monitor_compute_response(nonceB, hash_, proofB);
  EXPECT_EQ(Step(Unit(42, 0, nonceB, proofB)), kLoginStepAccepted);
  EXPECT_EQ(Reply(), Unit(6, 1));
  EXPECT_EQ(Step({}), kLoginStepAccepted) << "an accepted context stays accepted";
}

TEST_F(MonitorLoginTest, TheDeviceRedrawsANonceEqualToTheConsoles) {
  const BYTE nonceA[kMonitorNonceSize] = {9, 9, 9, 9};
  int draws = 0;
  // The first draw hands back the console's own nonce. The second is zeros with 2 in front,
  // because draws has already been incremented, and so differs from 9, 9, 9, 9; a device that did
  // not compare would stop after one draw.
  qx::core::UseRandomSource([&](BYTE* buffer, DWORD length) {
    memset(buffer, 0, length);
    if (draws++ == 0) memcpy(buffer, nonceA, length < kMonitorNonceSize ? length : kMonitorNonceSize);
    else buffer[0] = BYTE(draws);
  });
  Step(Unit(22, 0, nonceA));
  ASSERT_EQ(replyLength_, 42u);
  EXPECT_GE(draws, 2);
  EXPECT_NE(memcmp(reply_ + 6, nonceA, kMonitorNonceSize), 0) << "the answer never carries the console's nonce";
}

// Both sides prove themselves with the same function and hash. If the device took back a nonce of
// its own, its answer would contain the very proof it expects from the console. The nonce is made
// without context_, so the refusal can't rest on what this exchange has sent.
TEST_F(MonitorLoginTest, ANonceTheDeviceIssuedIsRefusedAsTheConsoles) {
  BYTE issued[kMonitorNonceSize];
  Monitor_make_nonce(issued);
  EXPECT_EQ(Step(Unit(22, 0, issued)), kLoginStepError);
  EXPECT_EQ(Reply(), Unit(6, 3));
}

// An empty reply means the exchange must end silently. Units with a wrong version, length or size
// are answered with code 3, while a code that does not belong at this point gets no answer.
struct BadUnit {
  const char* name;
  Bytes first;     // sent in state 7
  int result;
  Bytes reply;
};

TEST_F(MonitorLoginTest, BadUnitsEndTheExchange) {
  const BYTE nonce[kMonitorNonceSize] = {5};
  const BadUnit cases[] = {
      {"version 2", Unit(22, 0, nonce, nullptr, 2), kLoginStepError, Unit(6, 3)},
      {"length above 42", Unit(43, 0), kLoginStepError, Unit(6, 3)},
      {"length below the header", Unit(5, 0), kLoginStepError, Unit(6, 3)},
      {"nonce unit of 42 bytes", Unit(42, 0, nonce, hash_), kLoginStepError, Unit(6, 3)},
      {"code 1 from the console", Unit(6, 1), kLoginStepError, {}},
      {"code 2 before any proof", Unit(6, 2), kLoginStepError, {}},
      {"code 7", Unit(6, 7), kLoginStepError, {}},
  };
  for (const BadUnit& c : cases) {
    SCOPED_TRACE(c.name);
    // An ended exchange refuses whatever follows, so without the reset each case after the first
    // would fail for the previous one's reason.
    Monitor_login_reset(&context_, 0);
    EXPECT_EQ(Step(c.first), c.result);
    EXPECT_EQ(Reply(), c.reply);
    // This unit would open a fresh exchange, so the error can come only from the ended state.
    EXPECT_EQ(Step(Unit(22, 0, nonce)), kLoginStepError) << "an ended exchange stays ended";
  }
}

TEST_F(MonitorLoginTest, ProofsThatDoNotFitRefuseOrFail) {
  const BYTE nonceA[kMonitorNonceSize] = {7};
  struct Case {
    const char* name;
    bool rightNonce;
    bool rightProof;
    int result;
    WORD code;
  } cases[] = {
      {"wrong proof", true, false, kLoginStepRefused, 2},
      {"right proof for a wrong nonce", false, true, kLoginStepError, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor_login_reset(&context_, 0);
    Step(Unit(22, 0, nonceA));
    BYTE nonce[kMonitorNonceSize];
    memcpy(nonce, reply_ + 6, kMonitorNonceSize);
    // The nonce is altered before the proof is computed, so the second case sends a proof that
    // fits the nonce beside it. The nonce alone decides that case, which gives code 3 and an error
    // rather than code 2 and a refusal.
    if (!c.rightNonce) nonce[0] ^= 0xFF;
    BYTE proof[kMonitorHashSize];
    Monitor_compute_response(nonce, hash_, proof);
    if (!c.rightProof) proof[0] ^= 1;
    EXPECT_EQ(Step(Unit(42, 0, nonce, proof)), c.result);
    EXPECT_EQ(Reply(), Unit(6, c.code));
  }
}

// The same code 2 is an error before any proof has been sent, but a refusal once the device has
// given its own. The first step left replyLength_ at 42, so the zero shows that the step clears
// it.
TEST_F(MonitorLoginTest, ARefusalFromTheConsoleEndsWithoutAReply) {
  const BYTE nonceA[kMonitorNonceSize] = {8};
  Step(Unit(22, 0, nonceA));
  EXPECT_EQ(Step(Unit(6, 2)), kLoginStepRefused);
  EXPECT_EQ(replyLength_, 0u);
}

TEST_F(MonitorLoginTest, BytesBeyondOneUnitAreDropped) {
  const BYTE nonceA[kMonitorNonceSize] = {3};
  Bytes unit = Unit(22, 0, nonceA);
  // The 22 declared bytes are followed by 78 of filler. Were these kept in the context, they would
  // be read as the start of the console's next unit.
  unit.resize(100, 0xEE);
  EXPECT_EQ(Step(unit), kLoginStepContinue);
  EXPECT_EQ(replyLength_, 42u);
  EXPECT_EQ(context_.inputCount, 0u);
}

// Each failure doubles its address's wait up to 64 s, also across the tick's
// wrap; other addresses are not held, and a success or ten quiet minutes
// start afresh.
TEST(MonitorLoginSpacing, FailuresDoubleTheWaitOfTheirAddressOnly) {
  Monitor_login_spacing_reset();
  const DWORD address = 0x0100007F, other = 0x0200007F;
  // This is 4096 ms before the tick wraps. The first two waits end 3000 ms on, so the third, of
  // 4000 ms, runs across zero.
  DWORD now = 0xFFFFF000u;
  EXPECT_EQ(Monitor_login_wait(address, now), 0u);
  for (DWORD wait : {1000u, 2000u, 4000u, 8000u, 16000u, 32000u, 64000u, 64000u}) {
    SCOPED_TRACE(wait);
    EXPECT_EQ(Monitor_login_failed(address, now), wait);
    EXPECT_EQ(Monitor_login_wait(address, now + 1), wait - 1);
    EXPECT_EQ(Monitor_login_wait(other, now + 1), 0u);
    // Moves to the exact tick at which the wait ends, where a login must already be allowed; the
    // next failure then doubles the wait instead of falling inside it.
    now += wait;
    EXPECT_EQ(Monitor_login_wait(address, now), 0u);
  }
  Monitor_login_succeeded(address, now);
  EXPECT_EQ(Monitor_login_failed(address, now), 1000u) << "after a success";
  EXPECT_EQ(Monitor_login_failed(address, now + 1000 + 10 * 60 * 1000), 1000u) << "after ten quiet minutes";
  Monitor_login_spacing_reset();
}

// The rotating-address attack through the spacing: guesses as fast as the
// spacing lets them, each from the next of 40 addresses (more than the
// table keeps). Together they get no more than one address would in the
// same 30 s, but for the budget; once it is spent an address that never
// failed waits too.
TEST(MonitorLoginSpacing, RotatingAddressesBuyNoMoreGuessesThanOne) {
  // The first octet sits in the low byte, as in an address in network order read on a
  // little-endian machine: i = 0 gives 0x0A00007F.
  auto address = [](int i) { return DWORD(0x7F) | (DWORD(10 + i) << 24); };  // 127.0.0.(10 + i)
  // Simulates 30 s in steps of 10 ms, with a failure wherever no wait holds the address. The reset
  // makes the runs independent. A single address fails at 0, 1, 3, 7 and 15 s; its next chance, at
  // 31 s, falls outside.
  auto guesses = [&](int addresses) {
    Monitor_login_spacing_reset();
    int count = 0;
    for (DWORD now = 0; now < 30000; now += 10) {
      for (int i = 0; i < addresses; ++i) {
        if (Monitor_login_wait(address(i), now)) continue;
        Monitor_login_failed(address(i), now);
        ++count;
      }
    }
    return count;
  };
  const int one = guesses(1);
  EXPECT_EQ(one, 5) << "at 0, 1, 3, 7 and 15 s";
  const int many = guesses(40);
  EXPECT_LE(many, one + int(kMonitorLoginBudgetFailures));
  EXPECT_GT(Monitor_login_wait(address(200), 30000), 0u) << "an address that never failed";
  Monitor_login_spacing_reset();
}

// The budget counts failures within a minute: spread wider they hold
// nobody else; the failure that spends it says so, and the wait it starts
// grows with each further failure and is forgotten after ten quiet minutes.
TEST(MonitorLoginSpacing, TheBudgetOfAllAddressesCountsAMinute) {
  Monitor_login_spacing_reset();
  auto address = [](DWORD n) { return DWORD(0x7F) | (n << 24); };  // 127.0.0.n, each failing once
  // Must stay an address that has not failed. The test uses 3 * kMonitorLoginBudgetFailures + 2
  // addresses counted from 1, so a budget above 82 would reach 250 and give it a wait of its own.
  const DWORD fresh = address(250);
  DWORD now = 0xFFFF0000u;  // across the tick's wrap
  DWORD next = 1;
  // Starts true so that the first call has to write false itself.
  bool spent = true;
  // The division rounds down and the 1 makes up for it: a full budget of failures spans one gap
  // fewer than its count, which is then longer than the window. Twice the budget can therefore
  // fail without spending it.
  const DWORD apart = kMonitorLoginBudgetWindowMs / (kMonitorLoginBudgetFailures - 1) + 1;
  for (DWORD i = 0; i < 2 * kMonitorLoginBudgetFailures; ++i, now += apart) {
    Monitor_login_failed(address(next++), now, &spent);
    EXPECT_FALSE(spent) << i;
    EXPECT_EQ(Monitor_login_wait(fresh, now), 0u) << i;
  }
  // Lets the spread failures drop out of the window, so the count that follows starts from none.
  now += kMonitorLoginBudgetWindowMs;
  for (DWORD i = 0; i + 1 < kMonitorLoginBudgetFailures; ++i) Monitor_login_failed(address(next++), now);
  EXPECT_EQ(Monitor_login_wait(fresh, now), 0u) << "one failure short of the budget";
  EXPECT_EQ(Monitor_login_failed(address(next++), now, &spent), kMonitorLoginSpacingFirstMs);
  EXPECT_TRUE(spent) << "the failure that spent the budget";
  EXPECT_EQ(Monitor_login_wait(fresh, now), kMonitorLoginSpacingFirstMs);
  now += kMonitorLoginSpacingFirstMs;
  // This address fails for the first time, so its own wait would be the first step. The doubled
  // result shows that the longer of its own and the shared wait is returned.
  EXPECT_EQ(Monitor_login_failed(address(next++), now, &spent), 2 * kMonitorLoginSpacingFirstMs);
  EXPECT_FALSE(spent) << "said once";
  now += 2 * kMonitorLoginSpacingFirstMs + 10 * 60 * 1000;
  EXPECT_EQ(Monitor_login_wait(fresh, now), 0u);
  EXPECT_EQ(Monitor_login_failed(address(next++), now, &spent), kMonitorLoginSpacingFirstMs);
  EXPECT_FALSE(spent) << "after ten quiet minutes the budget is whole again";
  EXPECT_EQ(Monitor_login_wait(fresh, now), 0u);
  Monitor_login_spacing_reset();
}

// An address that logged in lately passes the wait that the budget of all
// addresses imposes, not its own, and only for ten minutes; the table of
// such addresses reuses its oldest entry.
TEST(MonitorLoginSpacing, AnAddressThatLoggedInLatelyPassesTheBudgetsWait) {
  Monitor_login_spacing_reset();
  auto address = [](DWORD n) { return DWORD(0x7F) | (n << 24); };  // 127.0.0.n
  const DWORD console = address(1), stranger = address(2);
  DWORD now = 0xFFFFF000u;  // across the tick's wrap
  // Starts clear of the console, the stranger and the hosts 10 to 17 used below, so that none of
  // them gets a failure of its own from spend().
  DWORD next = 100;
  auto spend = [&] {
    for (DWORD i = 0; i < kMonitorLoginBudgetFailures; ++i) Monitor_login_failed(address(next++), now);
  };
  Monitor_login_succeeded(console, now);
  spend();
  EXPECT_GT(Monitor_login_wait(stranger, now), 0u);
  EXPECT_EQ(Monitor_login_global_wait(console, now), 0u);
  EXPECT_EQ(Monitor_login_wait(console, now), 0u) << "logged in lately";
  // The budget is already spent, yet the result is the address's own first wait and not the
  // growing shared one, which a recent login passes.
  EXPECT_EQ(Monitor_login_failed(console, now), kMonitorLoginSpacingFirstMs);
  EXPECT_EQ(Monitor_login_wait(console, now), kMonitorLoginSpacingFirstMs) << "its own failures count";
  now += kMonitorLoginTrustedMs;
  // Spends the budget anew, since the earlier shared wait may have run out by now. The console's
  // own failure is long past, so a wait here means its login no longer counts as recent.
  spend();
  EXPECT_GT(Monitor_login_wait(console, now), 0u) << "ten minutes on";
  Monitor_login_succeeded(console, now);
  // Each success is later than the one before, at now + 10 to now + 17, which leaves the
  // console's, at now, the oldest of nine. It loses its entry and meets the shared wait again,
  // while the newest, 17, still passes.
  for (DWORD n = 10; n < 18; ++n) Monitor_login_succeeded(address(n), now + n);
  EXPECT_GT(Monitor_login_wait(console, now + 20), 0u) << "the oldest of nine gave its entry";
  EXPECT_EQ(Monitor_login_wait(address(17), now + 20), 0u);
  Monitor_login_spacing_reset();
}

TEST(MonitorRecordImages, TheRecordsHaveTheirDeclaredSizes) {
  EXPECT_EQ(Image_fields_end(kTcpSocketRecordImage), 344u);
  size_t count = 0;
  const ConfigImageField* fields = Terminal_config_image_fields(&count);
  ASSERT_GT(count, 0u);
  // Looking at the last field is enough because the table is in ascending order without overlaps,
  // which the next test checks.
  EXPECT_LE(fields[count - 1].imageOffset + fields[count - 1].imageSize, kTerminalConfigImageSize);
}

// The nested scanner, symbology and pass-key records go out field by
// field: each field's bytes stand at the place the table gives it.
TEST(MonitorRecordImages, TheConfigurationCarriesItsNestedRecords) {
  // Zeroed memory gives the fields not set below a known value.
  TerminalConfig* config = static_cast<TerminalConfig*>(calloc(1, sizeof(TerminalConfig)));
  ASSERT_NE(config, nullptr);
  memcpy(config->Scanner.szScannerName, u"Imager", 7 * sizeof(char16_t));
  config->Scanner.dwScanIntervalMs = 0x01020304;
  config->SymbologyTable.count = 3;
  strcpy(config->SymbologyTable.entries[2].name, "Code 39");
  config->SymbologyTable.entries[2].secondValue = -2;
  config->SystemPassKeys[1] = {0x41, 17};
  // The filler is not zero, so a byte the image writer skips can't pass for a zero it wrote, such
  // as the end of a name.
  std::vector<BYTE> image(kTerminalConfigImageSize, 0xEE);
  Terminal_config_image(config, image.data());
  free(config);

  size_t count = 0;
  const ConfigImageField* fields = Terminal_config_image_fields(&count);
  // The n-th field of that name (the entries of a nested table share names).
  auto at = [&](const char* name, int n = 0) -> const ConfigImageField* {
    for (size_t i = 0; i < count; ++i) {
      // n drops only on a matching name, because && skips the decrement otherwise: at("name", 2)
      // passes two matches and returns the third, entry 2. A new field that reuses a looked-up
      // name earlier in the table would shift these lookups.
      if (strcmp(fields[i].name, name) == 0 && n-- == 0) return &fields[i];
    }
    return nullptr;
  };
  const ConfigImageField* scannerName = at("szScannerName");
  ASSERT_NE(scannerName, nullptr);
  EXPECT_EQ(at("bDisableScanner")->imageOffset % 4, 0) << "the scanner record starts on its alignment";
  // Compares six UTF-16 characters as twelve bytes, low byte first. The explicit length is needed
  // because the text contains zeros.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[scannerName->imageOffset]), 12),
            std::string("I\0m\0a\0g\0e\0r\0", 12));
  const BYTE interval[] = {4, 3, 2, 1};
  EXPECT_EQ(memcmp(&image[at("dwScanIntervalMs")->imageOffset], interval, 4), 0);
  EXPECT_EQ(image[at("count")->imageOffset], 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(&image[at("name", 2)->imageOffset]), "Code 39");
  // -2 in 32 bits is 0xFFFFFFFE, stored low byte first.
  const BYTE minusTwo[] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(&image[at("secondValue", 2)->imageOffset], minusTwo, 4), 0);
  EXPECT_EQ(image[at("key", 1)->imageOffset], 0x41);
  EXPECT_EQ(image[at("modifier", 1)->imageOffset], 17);
  // Gaps for alignment are allowed; a field that starts before the previous one ends would
  // overwrite its bytes.
  for (size_t i = 1; i < count; ++i) {
    ASSERT_GE(fields[i].imageOffset, fields[i - 1].imageOffset + fields[i - 1].imageSize) << fields[i].name;
  }
}

}  // namespace

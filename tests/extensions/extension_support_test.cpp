// What the libraries that link OpenSSL share: the random-pool input the
// client offers from every message it pumps.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "extensions/include/extension_support.h"
#include "platform/loader/lazy_library.h"

namespace {

// How often OpenSSL's primary generator has been reseeded.
unsigned Reseeds() {
  unsigned counter = 0;
  OSSL_PARAM asked[] = {OSSL_PARAM_construct_uint(OSSL_DRBG_PARAM_RESEED_COUNTER, &counter),
                        OSSL_PARAM_construct_end()};
  EXPECT_EQ(EVP_RAND_CTX_get_params(RAND_get0_primary(nullptr), asked), 1);
  return counter;
}

// Every pool input reseeds the generator, which cost more than a typed
// key's whole trip when each message was offered on its own: the events
// reach the pool, a batch at a time.
TEST(RandomPoolInput, TheClientsEventsReachThePoolABatchAtATime) {
  unsigned char warm[4];
  ASSERT_EQ(RAND_bytes(warm, sizeof warm), 1);
  // A typed key is three messages, each offered to two libraries.
  constexpr unsigned kEvents = 6 * 40;
  const unsigned before = Reseeds();
  for (unsigned i = 0; i < kEvents; ++i) Add_random_event(WM_CHAR, 'a' + i % 26, i, true);
  EXPECT_GE(Reseeds() - before, 1u);
  EXPECT_LE(Reseeds() - before, kEvents / 32);
}

int g_additions = 0;
void Count_addition(const void*, int, double) { ++g_additions; }

// The first addition sets OpenSSL's generator up (a tenth of the client's
// start): before the library has used OpenSSL itself the events are kept,
// folded into one batch, which goes in at the first event once it has.
TEST(RandomPoolInput, EventsWaitUntilTheLibraryUsesOpenSslAndThenGoInOneBatch) {
  g_additions = 0;
  for (unsigned i = 0; i < 5 * kRandomEventsABatch; ++i)
    Add_random_event(WM_CHAR, 'a' + i % 26, i, false, Count_addition);
  EXPECT_EQ(g_additions, 0);
  Add_random_event(WM_CHAR, 'z', 0, true, Count_addition);
  EXPECT_EQ(g_additions, 1);
  for (unsigned i = 1; i < kRandomEventsABatch; ++i) Add_random_event(WM_CHAR, 'a', i, true, Count_addition);
  EXPECT_EQ(g_additions, 1);
  Add_random_event(WM_CHAR, 'a', 0, true, Count_addition);
  EXPECT_EQ(g_additions, 2);
}

// A library bound at its first use that cannot be loaded, or lacks a call,
// gives the loader's reason.
TEST(LazyLibrary, ALibraryThatCannotBeBoundGivesTheLoadersReason) {
  struct Case {
    const char* library;
    const char* call;
    const char* reason;
  } cases[] = {
      {"libqx-no-such-library.so.1", "deflate", "libqx-no-such-library.so.1 could not be loaded: "},
      {"libz.so.1", "qx_no_such_call", "libz.so.1 could not be loaded: it has no qx_no_such_call"},
  };
  for (const Case& c : cases) {
    void* slot = nullptr;
    std::string reason;
    EXPECT_FALSE(Bind_library_calls(c.library, {{c.call, &slot}}, reason)) << c.library;
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
  }
  void* deflate = nullptr;
  std::string reason;
  EXPECT_TRUE(Bind_library_calls("libz.so.1", {{"deflate", &deflate}}, reason)) << reason;
  EXPECT_NE(deflate, nullptr);
}

}  // namespace

// The kind-1 browser's pieces that need no control: the Content-Type line
// of a cache entry's headers, and the comparison of history frame trees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <memory>
#include <string>

#include "client/web/browser_pie.h"
#include "client/web/browser_thread_support.h"
#include "platform/time/time.h"
#include "client/web/web_items.h"
#include "tests/client/web/web_fixture.h"

namespace {

// Each row hands in a header text and gives the answer and the type it must leave. The name has to
// match whole and from the start of its line, so X-Content-Type is no hit. Blanks or a tab after
// the colon are skipped, parameters such as the charset stay in the type, and a name with nothing
// after it is found with an empty type. In the last row 600 characters come back as 499.
TEST(BrowserPieHeaders, TheContentTypeLineIsFoundInAnyCaseAndCutWhereItEnds) {
  struct Case {
    std::u16string headers;
    bool found;
    std::u16string type;
  } cases[] = {
      {u"HTTP/1.1 200 OK\r\ncontent-type:  text/html\r\n\r\n", true, u"text/html"},
      {u"HTTP/1.1 200 OK\r\nContent-Type:\ttext/plain; charset=utf-8\r\n", true, u"text/plain; charset=utf-8"},
      {u"CONTENT-TYPE:image/png", true, u"image/png"},
      {u"X-Content-Type: text/html\r\nServer: x\r\n", false, u""},
      {u"Content-Typo: text/html\r\n", false, u""},
      {u"", false, u""},
      {u"Content-Type:", true, u""},
      {u"Content-Type: " + std::u16string(600, u'a') + u"\r\n", true, std::u16string(499, u'a')},
  };
  for (const Case& c : cases) {
    // Starts with an old text, so the rows that find nothing also prove that the output is emptied
    // and not left as it was.
    std::u16string type = u"old";
    EXPECT_EQ(Content_type_from_headers(c.headers.data(), c.headers.size(), &type), c.found);
    EXPECT_EQ(type, c.type);
  }
  // No character past the length given is read.
  const std::u16string cut = u"Content-Type: text/htmlXYZ";
  std::u16string type;
  // The text has 26 characters and 23 are passed, so the line ends at the given length, without a
  // line break, just before XYZ.
  EXPECT_TRUE(Content_type_from_headers(cut.data(), cut.size() - 3, &type));
  EXPECT_EQ(type, u"text/html");
  // A null pointer is answered with false even when the length beside it is not 0.
  EXPECT_FALSE(Content_type_from_headers(nullptr, 10, &type));
}

// Frame tree nodes look up their URL among the stored web items of session 0, so a test first
// stores the pages it wants found and then builds nodes. A URL that was never stored gives a node
// without an item.
class FrameTreeTest : public qx::test::WebTest {
 protected:
  void TearDown() override {
    // The items live in the session's store and not in the fixture, so they are removed here,
    // before the base is torn down, or a later test would find them.
    DeleteSessionWebItems(0);
    WebTest::TearDown();
  }
  // Stores a page so that nodes of its URL have an item.
  static void Store(const char16_t* url) {
    const size_t length = std::u16string(url).size();
    // The store is handed heap arrays, which this function does not free after the call. The
    // length plus one takes the terminator along.
    auto* urlCopy = new WCHAR[length + 1];
    std::memcpy(urlCopy, url, (length + 1) * sizeof(WCHAR));
    auto* type = new WCHAR[10];
    std::memcpy(type, u"text/html", 10 * sizeof(WCHAR));
    // One byte of content and a zero behind it; the length passed below is 1 and leaves the zero
    // out.
    auto* data = new BYTE[2]{'x', 0};
    // A fatal assertion needs a function that returns void. It leaves this function alone, and the
    // calling test runs on.
    ASSERT_EQ(StoreWebItem(0, urlCopy, type, data, 1, 0), 1);
  }
  // A page with two frames.
  static std::unique_ptr<FrameTreeNode> Tree(const char16_t* top, const char16_t* left, const char16_t* right) {
    // The left frame hangs on the root as its first child and the right one on the left as its
    // sibling. Their names S0 and S1 follow their position.
    auto root = Make_frame_tree_node(0, top, "");
    root->firstChild = Make_frame_tree_node(0, left, "S0");
    root->firstChild->next = Make_frame_tree_node(0, right, "S1");
    return root;
  }
};

TEST_F(FrameTreeTest, NodesCompareByUrlNameChildrenAndSiblings) {
  Store(u"http://h/top");
  Store(u"http://h/a");
  Store(u"http://h/b");
  Store(u"http://h/c");
  auto shown = Tree(u"http://h/top", u"http://h/a", u"http://h/b");
  auto same = Tree(u"http://h/top", u"http://h/a", u"http://h/b");
  // Differs from the shown tree in its second frame alone, which a comparison reaches through the
  // first child's sibling link.
  auto other = Tree(u"http://h/top", u"http://h/a", u"http://h/c");
  EXPECT_TRUE(Frame_trees_equal(shown.get(), same.get(), true, true));
  EXPECT_TRUE(Frame_trees_equal(shown.get(), shown.get(), true, true));
  EXPECT_FALSE(Frame_trees_equal(shown.get(), other.get(), true, true));
  // With both flags off the differing frame is not looked at, and the equal roots decide.
  EXPECT_TRUE(Frame_trees_equal(shown.get(), other.get(), false, false));
  EXPECT_FALSE(Frame_trees_equal(shown.get(), nullptr, true, true));
  // One frame fewer.
  other->firstChild->next.reset();
  // The reset link dropped the second frame, so S1 of the shown tree has no partner.
  EXPECT_FALSE(Frame_trees_equal(shown.get(), other.get(), true, true));
  // A URL with a fragment keeps its own copy beside the item.
  auto fragment = Make_frame_tree_node(0, u"http://h/a#x", "");
  // The item is found although the page was stored without the fragment. The node still reports
  // the full URL, and that URL makes it differ from the plain node below.
  ASSERT_NE(fragment->item, nullptr);
  EXPECT_EQ(std::u16string(fragment->Url()), u"http://h/a#x");
  auto plain = Make_frame_tree_node(0, u"http://h/a", "");
  EXPECT_FALSE(Frame_trees_equal(fragment.get(), plain.get(), true, true));
}

// Neither of the gone pages is stored, so their nodes have no URL and the different addresses they
// were made with do not count. The last two rows compare the same kind of pair in both orders, so
// the answer may not depend on the side.
TEST_F(FrameTreeTest, NodesWithoutAUrlEqualOnlyEachOtherByNameAndChildren) {
  Store(u"http://h/top");
  struct Case {
    const char16_t* a;
    const char* nameA;
    const char16_t* b;
    const char* nameB;
    bool equal;
  } cases[] = {
      {u"http://h/gone1", "S0", u"http://h/gone2", "S0", true},   // neither in the store
      {u"http://h/gone1", "S0", u"http://h/gone2", "S1", false},  // names differ
      {u"http://h/gone1", "S0", u"http://h/top", "S0", false},    // only one has a URL
      {u"http://h/top", "S0", u"http://h/gone1", "S0", false},
  };
  for (const Case& c : cases) {
    auto a = Make_frame_tree_node(0, c.a, c.nameA);
    auto b = Make_frame_tree_node(0, c.b, c.nameB);
    EXPECT_EQ(Frame_trees_equal(a.get(), b.get(), true, true), c.equal) << c.nameA << c.nameB;
  }
  auto a = Make_frame_tree_node(0, u"http://h/gone1", "");
  auto b = Make_frame_tree_node(0, u"http://h/gone2", "");
  EXPECT_EQ(a->Url(), nullptr);
  // The roots are equal until here. A child on one side makes them differ, and the same child on
  // the other side makes them equal again.
  a->firstChild = Make_frame_tree_node(0, u"http://h/top", "S0");
  EXPECT_FALSE(Frame_trees_equal(a.get(), b.get(), true, true));
  b->firstChild = Make_frame_tree_node(0, u"http://h/top", "S0");
  EXPECT_TRUE(Frame_trees_equal(a.get(), b.get(), true, true));
}

}  // namespace

TEST(BrowserPieConsoleKeys, KeysNameFunctionsAndCaptionsMatchThem) {
  // The answer 0 means that the key names no function. Neighbouring values matter: 0x3B00 gives 1
  // but 0x3B01 gives 0, and 0xCC30 gives 10 where 0xCC31 gives 1.
  const struct {
    DWORD key;
    int function;
  } keys[] = {{0x3B00, 1},  {0x3D00, 3},     {0x4400, 10},    {0x8500, 11},   {0x8600, 12},   {0x5400, 11},
              {0x5D00, 20}, {0x5E00, 21},    {0x6100, 24},    {0xCC31, 1},    {0xCC39, 9},    {0xCC30, 10},
              {0x4900, 1001}, {0x8D00, 1001}, {0x5100, 1002}, {0x9100, 1002}, {0x3B01, 0},    {0x6200, 0},
              {0x4800, 0},  {13, 0}};
  for (const auto& k : keys) EXPECT_EQ(Console_function_number(k.key), k.function) << std::hex << k.key;
  // Blanks and tabs before the caption are skipped. The number is read whole, so F30 is not F3,
  // and the F must be a capital directly before it. The signs for 1001 and 1002 must stand alone
  // or before a blank, so "v Down" matches while "vv" and "^Up" do not.
  const struct {
    const char16_t* caption;
    int function;
    bool matches;
  } captions[] = {{u"F3 Save", 3, true},   {u"  F3", 3, true},      {u"F3", 30, false},   {u"F30 More", 30, true},
                  {u"F", 3, false},        {u"Fx3", 3, false},      {u"f3", 3, false},    {u"v", 1002, true},
                  {u"v Down", 1002, true}, {u"vv", 1002, false},    {u"^", 1001, true},   {u"^Up", 1001, false},
                  {u"\t^ Up", 1001, true}, {u"v", 1001, false},     {u"", 3, false},      {nullptr, 3, false}};
  for (const auto& c : captions)
    EXPECT_EQ(Console_button_matches(c.caption, c.function), c.matches)
        << (c.caption ? std::string(c.caption, c.caption + std::char_traits<char16_t>::length(c.caption)) : "null")
        << " " << c.function;
}

// The main thread's wait for a browser thread's lock ends when the lock is
// let go, also while the platform clock stands still.
TEST(BrowserThreadLock, IsTakenOnceFreeWhateverTheClockDoes) {
  // The manual clock moves only when it is told to, so a wait that counted on it to advance would
  // not see any time pass.
  qx::time::UseManualClock(1700000000000LL, 5000);
  std::mutex lock;
  std::atomic<bool> held{false};
  std::thread owner([&] {
    std::lock_guard<std::mutex> hold(lock);
    // Set while the lock is held, so the main thread starts its wait against a lock that is really
    // taken.
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  });
  while (!held) std::this_thread::yield();
  std::atomic<int> wanted{0};
  {
    auto hold = Browser_lock_serving(lock, wanted);
    EXPECT_TRUE(hold.owns_lock());
  }
  owner.join();
  // The clock setting is shared by the process, so it is put back for the tests that follow.
  qx::time::UseRealClock();
}

// A browser thread that takes its lock again for message after message,
// as a page's storm of timers keeps it doing, lets a waiting main thread
// in between; one that keeps it is waited for only as long as the bound.
TEST(BrowserThreadLock, ABusyThreadLetsTheMainThreadInAndAStuckOneIsWaitedForWithinTheBound) {
  std::mutex lock;
  std::atomic<int> wanted{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> stuck{false};
  std::atomic<bool> holding{false};  // stuck with the lock
  std::atomic<long> messages{0};
  std::thread busy([&] {
    std::unique_lock<std::mutex> hold(lock);
    while (!stop) {
      ++messages;
      // Reported from under the lock: once the main thread sees it, this thread is in the loop
      // below and keeps the lock until stop is set.
      holding = stuck.load();
      while (stuck && !stop) std::this_thread::yield();
      hold.unlock();
      // A plain lock right after the unlock could win the mutex back each time, before a waiting
      // thread gets its turn. The relock is given the wanted counter and must return with the lock
      // held, because the next pass unlocks it again.
      Browser_thread_relock(hold, wanted);
    }
  });
  while (messages < 100) std::this_thread::yield();
  for (int round = 0; round < 20; ++round) {
    // Without a bound, a main thread that is never let in makes the test hang here and not fail.
    auto hold = Browser_lock_serving(lock, wanted, INFINITE);
    EXPECT_TRUE(hold.owns_lock());
    // Set in the last round while the main thread still has the lock, so the busy thread meets it
    // on a later pass.
    stuck = round == 19;
  }
  while (!holding) std::this_thread::yield();
  {
    auto hold = Browser_lock_serving(lock, wanted, 50);
    EXPECT_FALSE(hold.owns_lock());
  }
  // Every wait must take its own mark back, the one that gave up included.
  EXPECT_EQ(wanted.load(), 0);
  // Also ends the inner loop of the stuck thread, which would otherwise never let the join return.
  stop = true;
  busy.join();
}

/*
 * Checks the device world's file functions against a real host folder: path mapping, opening and
 * sharing, attributes, times, listings, copying and moving, C streams, special folders and a
 * simulated full disk. A typical test lays out files with WriteDeviceFile, makes the call, checks
 * its result together with the last error, and then looks at what is on disk. The last error is
 * read straight after the call concerned, as a later call may replace it. Tables of cases often
 * share one set of files, which works because a refused call must leave them unchanged. Handles
 * from the fixture's Open are closed at teardown, also when a test stops early; the write limit is
 * process-wide and has to be lifted by the test that sets it.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/core/codepage.h"
#include "tests/support/device_test.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::test::DeviceTest;

std::string Utf8(const std::u16string& text) { return qx::NarrowUtf8(text); }

// Keeps a list of the handles a test opened, so a failed assertion leaves none open to cause
// sharing violations in a later test.
class FsTest : public DeviceTest {
 protected:
  // Handles are closed first, while the base fixture's world is still set up.
  void TearDown() override {
    for (HANDLE handle : opened_) CloseHandle(handle);
    DeviceTest::TearDown();
  }

  // Opens and remembers the handle so that it is closed after the test.
  HANDLE Open(const char16_t* path, DWORD access, DWORD share = 0,
              DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
    // Share mode 0 is the default: unless a test asks for sharing, a second open of the same file
    // is refused while this handle lives.
    HANDLE handle = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    // A failed open is handed back but not remembered, so the list holds nothing but handles that
    // need closing.
    if (handle != INVALID_HANDLE_VALUE) opened_.push_back(handle);
    return handle;
  }

  // The handle leaves the list before it is closed; otherwise TearDown would close it a second
  // time, or close a newer handle that had been given the same value.
  void Close(HANDLE handle) {
    std::erase(opened_, handle);
    EXPECT_TRUE(CloseHandle(handle));
  }

  // A failed mapping is reported without stopping the test, and the string is returned all the
  // same.
  std::string Host(const char16_t* path) {
    std::string host;
    EXPECT_TRUE(qx::fs::MapPath(path, host));
    return host;
  }

 private:
  // Handles opened by Open and not yet given to Close.
  std::vector<HANDLE> opened_;
};

struct MapCase {
  const char16_t* device;
  const char* host;  // relative to the root; null: malformed
};

// In the device world a path without a leading backslash also starts at the root, and drive
// letters are malformed. Components that exist take their spelling from disk; those that do not
// are kept as written.
TEST_F(FsTest, MapsDevicePathsIntoTheRoot) {
  const MapCase cases[] = {
      {u"\\windows\\x.txt", "Windows/x.txt"},         // existing component, other case
      {u"\\WINDOWS\\..\\..\\..\\etc", "etc"},        // ".." stops at the root
      {u"\\Temp\\", "Temp"},                         // trailing backslash
      {u"/temp/new folder/file", "Temp/new folder/file"},  // forward slashes, missing kept
      {u"My Documents\\.\\a", "My Documents/a"},     // relative, "." dropped
      {u"\\", ""},
      {u"C:\\x", nullptr},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(Utf8(c.device));
    std::string host;
    // One line covers both outcomes: mapping has to succeed exactly when the case names a host
    // path.
    ASSERT_EQ(qx::fs::MapPath(c.device, host), c.host != nullptr);
    if (c.host) {
      // An empty host path stands for the root itself, which is expected without a trailing slash.
      EXPECT_EQ(host, *c.host ? Root() + "/" + c.host : Root());
    }
  }
}

TEST_F(FsTest, MatchesNonAsciiNamesWithoutCase) {
  WriteDeviceFile(u"\\Temp\\Äpfel.txt", "x");
  // The case of every letter is swapped, Ä included, so folding just the ASCII letters would not
  // find the file.
  EXPECT_EQ(Host(u"\\TEMP\\äPFEL.TXT"), Root() + "/Temp/Äpfel.txt");
}

TEST_F(FsTest, DevicePathOfAHostPath) {
  std::u16string device;
  EXPECT_TRUE(qx::fs::DevicePath(Root() + "/Windows/a.dll", device));
  EXPECT_EQ(device, u"\\Windows\\a.dll");
  // The root's path with an "x" appended is a neighbour that merely begins with the same
  // characters: for a root /r it is /rx. The prefix has to end at a component boundary, so the
  // path lies outside and is refused.
  EXPECT_FALSE(qx::fs::DevicePath(Root() + "x/a.dll", device));
}

// One row of the table of dispositions, each tried with the file absent and present.
struct DispositionCase {
  DWORD disposition;
  bool exists;
  bool opens;
  // Expected after successful opens too, where it tells whether the file was there before.
  DWORD error;
  // Null means that no such file exists afterwards.
  const char* contentAfter;  // of a file that held "old"
};

TEST_F(FsTest, CreateFileDispositions) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
    // Clears what the previous case left; in the first round there is nothing to delete, so the
    // result is ignored.
    DeleteFileW(u"\\Temp\\f.txt");
    if (c.exists) WriteDeviceFile(u"\\Temp\\f.txt", "old");
    // A value that no case expects. It shows that a successful open really sets the last error, to
    // ERROR_SUCCESS for instance, and does not just leave it alone.
    SetLastError(12345);
    // Another spelling than the one written, so an existing file must be recognised without regard
    // to case and not doubled.
    HANDLE file = Open(u"\\temp\\F.TXT", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    // CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS although they succeed, so callers
    // must judge success by the handle and not by this value.
    EXPECT_EQ(GetLastError(), c.error);
    if (file != INVALID_HANDLE_VALUE) Close(file);
    EXPECT_EQ(DeviceFileExists(u"\\Temp\\f.txt"), c.contentAfter != nullptr);
    if (c.contentAfter) {
      EXPECT_EQ(ReadDeviceFile(u"\\Temp\\f.txt"), c.contentAfter);
    }
  }
}

TEST_F(FsTest, CreateFileRefusals) {
  WriteDeviceFile(u"\\Temp\\plain.txt", "x");
  // A file in the middle of a path counts as a missing folder, a folder cannot be opened as a
  // file, a wildcard is no valid name, and truncating needs write access. The last row passes 0,
  // which is no disposition at all.
  struct Case {
    const char16_t* path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {u"\\NoFolder\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"\\NoFolder\\x.txt", GENERIC_WRITE, CREATE_NEW, ERROR_PATH_NOT_FOUND},
      {u"\\Temp\\plain.txt\\x", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"\\Temp", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {u"\\Temp", GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {u"\\Temp\\a*.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_NAME},
      {u"\\Temp\\plain.txt", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {u"\\Temp\\plain.txt", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    EXPECT_EQ(Open(c.path, c.access, 0, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Above all, the refused TRUNCATE_EXISTING must be turned down before the file is emptied.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\plain.txt"), "x");
}

TEST_F(FsTest, AccessRightsAreEnforced) {
  WriteDeviceFile(u"\\Temp\\f.txt", "data");
  char buffer[8];
  // Starts at 99 so that the 0 expected after the failed write must have been stored by the call.
  DWORD count = 99;
  // Both handles share reading and writing, so a refusal below can come only from the access the
  // handle itself was opened with.
  HANDLE reader = Open(u"\\Temp\\f.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(count, 0u);
  // Changing the length counts as writing, so a handle for reading may not do it.
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE writer = Open(u"\\Temp\\f.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Two opens of one file, the second while the first is still held. It is allowed when each one's
// access lies within what the other shares.
struct ShareCase {
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool allowed;
};

// The rule works both ways. With W/SR then R/SR the first shares the reading that the second
// wants, but the second does not share the writing that the first already has, so it is refused.
// Adding SW to the second's share mode lets it through.
TEST_F(FsTest, ShareModesBetweenHandles) {
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  const ShareCase cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},  // the first does not share writing
      {W, SR, R, SR | SW, true},
      {W, SR, R, SR, false},  // the second would not share the first's writing
      {R, 0, R, SR | SW, false},
      {0, 0, R, SR, false},  // no access, but shares nothing
      {R | W, SR | SW, R | W, SR | SW, true},
  };
  WriteDeviceFile(u"\\Temp\\s.txt", "x");
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstAccess << "/" << c.firstShare << " then "
                                    << c.secondAccess << "/" << c.secondShare);
    HANDLE first = Open(u"\\Temp\\s.txt", c.firstAccess, c.firstShare);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Opened under another spelling: sharing has to be kept per file, not per path text.
    HANDLE second = Open(u"\\TEMP\\S.TXT", c.secondAccess, c.secondShare);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      Close(second);
    }
    // Has to go before the next case, whose first open would otherwise meet this handle.
    Close(first);
  }
  // Closing the handle lifts its refusal.
  HANDLE exclusive = Open(u"\\Temp\\s.txt", GENERIC_READ, 0);
  // Share mode 0 shuts out even a second reader.
  EXPECT_EQ(Open(u"\\Temp\\s.txt", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  Close(exclusive);
  EXPECT_NE(Open(u"\\Temp\\s.txt", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
}

// Deleting and renaming touch the name while someone holds the file, so each open handle must have
// agreed through FILE_SHARE_DELETE.
TEST_F(FsTest, DeleteAndMoveNeedShareDelete) {
  WriteDeviceFile(u"\\Temp\\a.txt", "a");
  HANDLE file = Open(u"\\Temp\\a.txt", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_FALSE(DeleteFileW(u"\\Temp\\a.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileW(u"\\Temp\\a.txt", u"\\Temp\\b.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  Close(file);
  // The result is left to the fixture on purpose: the handle stays open during the move and the
  // delete, and TearDown closes it.
  Open(u"\\Temp\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  EXPECT_TRUE(MoveFileW(u"\\Temp\\a.txt", u"\\Temp\\b.txt"));
  EXPECT_TRUE(DeleteFileW(u"\\Temp\\b.txt"));
}

TEST_F(FsTest, ReadOnlyFilesRefuseWriting) {
  WriteDeviceFile(u"\\Temp\\ro.txt", "keep");
  WriteDeviceFile(u"\\Temp\\src.txt", "new");
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\ro.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\ro.txt"), FILE_ATTRIBUTE_READONLY);
  // The attribute is also visible on the host: the owner's write bit is gone from the file's mode.
  struct stat st;
  ASSERT_EQ(stat(Host(u"\\Temp\\ro.txt").c_str(), &st), 0);
  EXPECT_FALSE(st.st_mode & S_IWUSR);

  // Each entry returns true if the change got through, so false is expected of them all. They
  // cover opening, emptying, deleting, overwriting and the C streams.
  const std::function<bool()> refused[] = {
      [&] { return Open(u"\\Temp\\ro.txt", GENERIC_WRITE) != INVALID_HANDLE_VALUE; },
      [&] {
        // The access asked for is reading alone, yet CREATE_ALWAYS would empty the file and is
        // refused for that reason.
        return Open(u"\\Temp\\ro.txt", GENERIC_READ, 0, CREATE_ALWAYS) != INVALID_HANDLE_VALUE;
      },
      [&] { return DeleteFileW(u"\\Temp\\ro.txt") != FALSE; },
      [&] { return CopyFileW(u"\\Temp\\src.txt", u"\\Temp\\ro.txt", FALSE) != FALSE; },
      [&] { return qx::fs::OpenFile(u"\\Temp\\ro.txt", "w") != nullptr; },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(refused[i]());
    // The last entry opens a C stream, where a null pointer is the whole answer checked; the first
    // four must also set the last error.
    if (i < 4) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
  }
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\ro.txt"), "keep");
  // Reading stays possible. The handle is closed again so that it cannot be the cause of a refusal
  // further down.
  HANDLE reader = Open(u"\\Temp\\ro.txt", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  Close(reader);

  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
  // Clearing the attribute gives the write permission back.
  EXPECT_NE(Open(u"\\Temp\\ro.txt", GENERIC_WRITE, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
}

// The attribute governs later opens. The handle that creates the file must still be able to fill
// it, so read-only cannot simply be checked at each write.
TEST_F(FsTest, ANewReadOnlyFileIsWritableThroughItsOwnHandle) {
  HANDLE file = Open(u"\\Temp\\new.txt", GENERIC_WRITE, 0, CREATE_NEW,
                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  Close(file);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\new.txt"), "abc");
  // ARCHIVE was not asked for; a newly created file gets it in addition.
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\new.txt"),
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  // The creating handle is already closed, so this refusal comes from the attribute and not from
  // sharing.
  EXPECT_EQ(Open(u"\\Temp\\new.txt", GENERIC_WRITE), INVALID_HANDLE_VALUE);
}

TEST_F(FsTest, AttributesOfEntries) {
  WriteDeviceFile(u"\\Temp\\f.txt", "x");
  EXPECT_EQ(GetFileAttributesW(u"\\Temp"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"\\temp\\F.txt"), FILE_ATTRIBUTE_ARCHIVE);
  // Setting replaces the whole set: ARCHIVE, not named here, is gone in the next check.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\f.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\f.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

  // Writing marks the file for archiving again.
  HANDLE file = Open(u"\\Temp\\f.txt", GENERIC_WRITE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "y", 1, &written, nullptr));
  // Asked by path while the handle is still open, so the mark must be there as soon as the write
  // is done.
  EXPECT_EQ(GetFileAttributesW(u"\\Temp\\f.txt"),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);

  // DIRECTORY may be passed along; the entry is a folder either way, and the other bits are taken.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"\\Temp"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

  const std::pair<const char16_t*, DWORD> missing[] = {
      {u"\\Temp\\none.txt", ERROR_FILE_NOT_FOUND},
      {u"\\NoFolder\\none.txt", ERROR_PATH_NOT_FOUND},
  };
  // Both functions tell a missing file from a missing folder, and must do so in the same way.
  for (const auto& [path, error] : missing) {
    EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), error);
    EXPECT_FALSE(SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), error);
  }
}

TEST_F(FsTest, ReadWriteAndFilePointer) {
  HANDLE file = Open(u"\\Temp\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
  EXPECT_EQ(count, 11u);
  // Position 6 is just behind "hello ", so the read that follows gets the remaining 5 of the 11
  // bytes, although 16 were asked for.
  EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "world");
  // At the end a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u);

  // Counted from the end: 11 - 5 = 6. One back from there is 5, and six back from 5 would be -1,
  // which is refused.
  EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(file, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 5u);  // unmoved
  // Cuts the file at the current position, 5, which leaves "hello".
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\rw.bin"), "hello");
}

TEST_F(FsTest, LargeOffsetsUseTheHighPart) {
  HANDLE file = Open(u"\\Temp\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  // 0xFFFFFFFF is a real position: the cleared error tells it apart.
  LONG high = 0;
  // A stale error, so that the ERROR_SUCCESS below must come from the call.
  SetLastError(12345);
  // With a high part given, the low part is unsigned: -1 means 0xFFFFFFFF, position 4294967295.
  // The return value is then the same as the one for failure, so the last error alone can decide.
  EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(high, 0);

  high = 1;
  // High 1 and low 4 make 4294967296 + 4 = 4294967300; the return value carries the low half and
  // the variable the high half.
  EXPECT_EQ(SetFilePointer(file, 4, &high, FILE_BEGIN), 4u);
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(SetEndOfFile(file));  // sparse: nothing is written
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(file, &sizeHigh), 4u);
  EXPECT_EQ(sizeHigh, 1u);
  // Without a high part a position past 32 bits cannot be answered.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  // The end lies at 4294967300, whose high half would be lost without a place to put it, so the
  // call fails instead of answering 4.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // High -1 and low -4 together are the 64-bit number -4. From the end that gives 4294967300 - 4 =
  // 4294967296, which is high 1 and low 0.
  high = -1;
  EXPECT_EQ(SetFilePointer(file, -4, &high, FILE_END), 0u);
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(SetEndOfFile(file));
}

TEST_F(FsTest, WritesReachTheFileAtOnce) {
  // Without write-through the data must be visible in the file too, so writes may not wait in a
  // buffer of the process.
  for (DWORD flags : {0u, FILE_FLAG_WRITE_THROUGH}) {
    // CREATE_ALWAYS empties the file, so the second round cannot pass on the bytes of the first.
    HANDLE file = Open(u"\\Temp\\w.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, flags);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(ReadDeviceFile(u"\\Temp\\w.txt"), "abc");  // before any close
    Close(file);
  }
}

TEST_F(FsTest, FileTimes) {
  HANDLE file = Open(u"\\Temp\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  // 2020-01-02 03:04:05.1234567 UTC
  const FILETIME when = {0x6B2E4B87u, 0x01D5C113u};
  // The two null times are left as they are; just the write time changes.
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
  FILETIME created = {}, accessed = {}, written = {};
  ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
  EXPECT_EQ(written.dwLowDateTime, when.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, when.dwHighDateTime);
  // The creation time stays: just now, not the write time given.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Joins the two halves into one count of 100-nanosecond units, so that times can be subtracted.
  // The bound of 600000000 units is 60 seconds.
  auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  EXPECT_LT(std::llabs(ticks(now) - ticks(created)), 600000000LL);  // within a minute

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"\\Temp\\t.txt", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // A listing must report the same write time as the open handle does.
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);
  FindClose(find);
}

TEST_F(FsTest, StaleHandlesAreRefused) {
  HANDLE file = Open(u"\\Temp\\x.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  Close(file);
  char buffer[4];
  DWORD count = 0;
  // The closed handle keeps its old value in the variable; each call has to notice that it no
  // longer stands for an open file.
  EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A second close fails as well instead of closing something else.
  EXPECT_FALSE(CloseHandle(file));

  // A file handle is not a listing.
  HANDLE other = Open(u"\\Temp\\x.txt", GENERIC_READ, FILE_SHARE_READ);
  WIN32_FIND_DATAW data;
  // The handle is open and valid, but of the wrong kind, and the kind is checked before the handle
  // is used.
  EXPECT_FALSE(FindNextFileW(other, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The refused FindClose must not close the file; the handle stays in the fixture's list and is
  // closed at teardown.
  EXPECT_FALSE(FindClose(other));
}

// Collects the names in the order the listing gives them, so callers check the order too. error is
// set on both ways out: why the search could not start, or why it ended, which is
// ERROR_NO_MORE_FILES for a complete listing.
std::vector<std::string> List(const char16_t* pattern, DWORD& error) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return names;
  }
  do names.push_back(Utf8(data.cFileName));
  while (FindNextFileW(find, &data));
  // Read before FindClose, which might change the last error.
  error = GetLastError();
  EXPECT_TRUE(FindClose(find));
  return names;
}

struct FindCase {
  const char16_t* pattern;
  std::vector<std::string> names;
  // What List reports at the end; a search that lists everything also ends with an error code.
  DWORD error;
};

TEST_F(FsTest, FindFirstFilePatterns) {
  for (const char16_t* name : {u"\\Temp\\a.txt", u"\\Temp\\B.TXT", u"\\Temp\\readme",
                               u"\\Temp\\c.log", u"\\Temp\\ab.txt", u"\\Temp\\Sub\\inner.txt"})
    WriteDeviceFile(name, "12345");
  // Names are expected sorted without regard to case, so "B.TXT" stands between "ab.txt" and
  // "c.log". "*.*" also matches names without a dot, such as "readme", and "?" stands for exactly
  // one character. No match gives a missing file, while a missing folder, or a file in its place,
  // gives a missing path.
  const FindCase cases[] = {
      {u"\\Temp\\*", {"a.txt", "ab.txt", "B.TXT", "c.log", "readme", "Sub"}, ERROR_NO_MORE_FILES},
      {u"\\temp\\*.*", {"a.txt", "ab.txt", "B.TXT", "c.log", "readme", "Sub"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\*.TXT", {"a.txt", "ab.txt", "B.TXT"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\?.txt", {"a.txt", "B.TXT"}, ERROR_NO_MORE_FILES},
      {u"/Temp/A*", {"a.txt", "ab.txt"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\README", {"readme"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\*e*m*", {"readme"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\sub\\*", {"inner.txt"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\*.none", {}, ERROR_FILE_NOT_FOUND},
      {u"\\Temp\\", {}, ERROR_FILE_NOT_FOUND},
      {u"\\NoFolder\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"\\Temp\\a.txt\\*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(Utf8(c.pattern));
    DWORD error = 0;
    // List fills error during this comparison, so the check of the error has to be a separate
    // statement after it.
    EXPECT_EQ(List(c.pattern, error), c.names);
    EXPECT_EQ(error, c.error);
  }
}

// A host shared library is the device's DLL: "X.so" lists as "X.dll"
// (the name the loader takes), unless a real "X.dll" lies beside it.
TEST_F(FsTest, SharedLibrariesListAsDlls) {
  // Three situations in one folder: a library by itself, one with a real DLL of the same name in
  // another case, and a folder whose name ends in .so.
  for (const char16_t* name : {u"\\Lib\\ormiscan.so", u"\\Lib\\Both.so", u"\\Lib\\both.dll",
                               u"\\Lib\\notes.txt", u"\\Lib\\sub.so\\x.txt"})
    WriteDeviceFile(name, "12345");
  // "Both.so" disappears behind "both.dll", so that name is not listed twice. The folder "sub.so"
  // is no library and keeps its name, which makes it the single match for "*.so": the pattern is
  // compared with the name shown, not the one on disk.
  const FindCase cases[] = {
      {u"\\Lib\\*.dll", {"both.dll", "ormiscan.dll"}, ERROR_NO_MORE_FILES},
      {u"\\Lib\\*", {"both.dll", "notes.txt", "ormiscan.dll", "sub.so"}, ERROR_NO_MORE_FILES},
      {u"\\Lib\\*.so", {"sub.so"}, ERROR_NO_MORE_FILES},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(Utf8(c.pattern));
    DWORD error = 0;
    EXPECT_EQ(List(c.pattern, error), c.names);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(FsTest, FindDataRecord) {
  WriteDeviceFile(u"\\Temp\\Sub\\inner.txt", "12345");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"\\Temp\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"Sub");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  // Sub is the only entry, so the listing ends here; "." and ".." are not reported.
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  // The search ended with the first FindClose, so its handle is no longer valid.
  EXPECT_FALSE(FindClose(find));

  find = FindFirstFileW(u"\\Temp\\Sub\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"inner.txt");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  // The five bytes written, split into a low and a high half as with GetFileSize.
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  CloseHandle(find);
}

// A call that must fail, with the error it must leave. Its name appears in the failure message,
// since a lambda cannot be printed.
struct OperationCase {
  const char* what;
  std::function<BOOL()> call;
  DWORD error;
};

TEST_F(FsTest, FileOperationRefusals) {
  WriteDeviceFile(u"\\Temp\\a.txt", "a");
  WriteDeviceFile(u"\\Temp\\b.txt", "b");
  WriteDeviceFile(u"\\Temp\\Full\\x.txt", "x");
  // The lambdas capture nothing and run later, one after the other, on the same files. This holds
  // only while each call is refused without side effects; one that got through would upset the
  // cases after it.
  const OperationCase cases[] = {
      {"copy onto an existing file", [] { return CopyFileW(u"\\Temp\\a.txt", u"\\Temp\\B.txt", TRUE); },
       ERROR_FILE_EXISTS},
      {"copy a missing file", [] { return CopyFileW(u"\\Temp\\none", u"\\Temp\\c.txt", FALSE); },
       ERROR_FILE_NOT_FOUND},
      {"copy into a missing folder",
       [] { return CopyFileW(u"\\Temp\\a.txt", u"\\NoFolder\\c.txt", FALSE); }, ERROR_PATH_NOT_FOUND},
      {"copy a folder", [] { return CopyFileW(u"\\Temp\\Full", u"\\Temp\\c", FALSE); },
       ERROR_ACCESS_DENIED},
      {"copy onto a folder", [] { return CopyFileW(u"\\Temp\\a.txt", u"\\Temp\\Full", FALSE); },
       ERROR_ACCESS_DENIED},
      {"copy onto itself", [] { return CopyFileW(u"\\Temp\\a.txt", u"\\TEMP\\A.TXT", FALSE); },
       ERROR_SHARING_VIOLATION},
      {"move onto an existing file", [] { return MoveFileW(u"\\Temp\\a.txt", u"\\Temp\\b.txt"); },
       ERROR_ALREADY_EXISTS},
      {"move a folder onto a folder", [] { return MoveFileW(u"\\Temp\\Full", u"\\Windows"); },
       ERROR_ALREADY_EXISTS},
      {"move a missing file", [] { return MoveFileW(u"\\Temp\\none", u"\\Temp\\c.txt"); },
       ERROR_FILE_NOT_FOUND},
      {"move into a missing folder", [] { return MoveFileW(u"\\Temp\\a.txt", u"\\No\\c.txt"); },
       ERROR_PATH_NOT_FOUND},
      {"move a folder into itself", [] { return MoveFileW(u"\\Temp\\Full", u"\\Temp\\Full\\In"); },
       ERROR_ACCESS_DENIED},
      {"delete a folder", [] { return DeleteFileW(u"\\Temp\\Full"); }, ERROR_ACCESS_DENIED},
      {"delete a missing file", [] { return DeleteFileW(u"\\Temp\\none"); }, ERROR_FILE_NOT_FOUND},
      {"delete in a missing folder", [] { return DeleteFileW(u"\\No\\none"); }, ERROR_PATH_NOT_FOUND},
      {"create an existing folder", [] { return CreateDirectoryW(u"\\temp", nullptr); },
       ERROR_ALREADY_EXISTS},
      {"create a folder in a missing one", [] { return CreateDirectoryW(u"\\No\\New", nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"remove a full folder", [] { return RemoveDirectoryW(u"\\Temp\\Full"); }, ERROR_DIR_NOT_EMPTY},
      {"remove a file as a folder", [] { return RemoveDirectoryW(u"\\Temp\\a.txt"); }, ERROR_DIRECTORY},
      {"remove a missing folder", [] { return RemoveDirectoryW(u"\\Temp\\None"); },
       ERROR_FILE_NOT_FOUND},
      {"remove the root", [] { return RemoveDirectoryW(u"\\"); }, ERROR_ACCESS_DENIED},
  };
  // The copy onto itself names the file in another case, so the two must be compared as files and
  // not as text; copying for real would risk emptying the source.
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Neither the refused copies and moves nor the refused deletes may have touched the content.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\a.txt"), "a");
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\b.txt"), "b");
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Full\\x.txt"), "x");
}

TEST_F(FsTest, CopyKeepsContentAttributesAndTime) {
  // More than one block of 64 KiB: 200000 bytes are three full blocks and 3392 bytes more, so a
  // copy that stops after a block or drops the remainder shows up.
  std::string content(200000, 'z');
  WriteDeviceFile(u"\\Temp\\src.bin", content);
  WriteDeviceFile(u"\\Temp\\old.bin", "old");
  // The time is set before the attributes, because a read-only file no longer opens for writing.
  HANDLE file = Open(u"\\Temp\\src.bin", GENERIC_WRITE);
  const FILETIME when = {0x6B2E4B87u, 0x01D5C113u};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
  Close(file);
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\src.bin",
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  // Once a new file and once an existing one, whose content, attributes and time all have to be
  // replaced.
  for (const char16_t* target : {u"\\Temp\\copy.bin", u"\\Temp\\old.bin"}) {
    SCOPED_TRACE(Utf8(target));
    ASSERT_TRUE(CopyFileW(u"\\Temp\\src.bin", target, FALSE));
    EXPECT_EQ(ReadDeviceFile(target), content);
    // Exactly the attributes of the source: the copy is not marked with ARCHIVE as a newly written
    // file would be.
    EXPECT_EQ(GetFileAttributesW(target), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(target, &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);
    FindClose(find);
  }
}

TEST_F(FsTest, MoveFilesAndFolders) {
  WriteDeviceFile(u"\\Temp\\Folder\\f.txt", "f");
  // The source is named in another case than on disk, and the folder moves to another parent
  // together with its content.
  ASSERT_TRUE(MoveFileW(u"\\temp\\folder", u"\\My Documents\\Moved"));
  EXPECT_EQ(ReadDeviceFile(u"\\My Documents\\Moved\\f.txt"), "f");
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\Folder"));

  // A change of case only renames.
  ASSERT_TRUE(MoveFileW(u"\\My Documents\\Moved\\f.txt", u"\\My Documents\\Moved\\F.TXT"));
  // Asked of the host's file system, since the device functions ignore case and would find the
  // file under either name.
  EXPECT_TRUE(std::filesystem::exists(Root() + "/My Documents/Moved/F.TXT"));
  EXPECT_FALSE(std::filesystem::exists(Root() + "/My Documents/Moved/f.txt"));

  // The old spelling still reaches the renamed file. Once it is deleted the folder is empty, which
  // RemoveDirectoryW requires.
  ASSERT_TRUE(DeleteFileW(u"\\My Documents\\Moved\\f.txt"));
  ASSERT_TRUE(RemoveDirectoryW(u"\\My Documents\\Moved"));
  EXPECT_FALSE(DeviceFileExists(u"\\My Documents\\Moved"));
  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents\\New", nullptr));
  EXPECT_EQ(GetFileAttributesW(u"\\My Documents\\New"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FsTest, ModuleFileNameOfTheProgram) {
  const std::u16string expected = u"\\Program Files\\Sablirox\\test_platform_fs.exe";
  EXPECT_EQ(qx::fs::ProgramName(), u"test_platform_fs.exe");
  WCHAR buffer[MAX_PATH];
  // The result is the length without the terminating zero.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), expected.size());
  EXPECT_EQ(std::u16string(buffer), expected);

  // Cut and terminated; the result is the size given.
  WCHAR small[10];
  // Ten places hold nine characters and the zero: "\Program " with its space. The result 10 equals
  // the buffer size, which together with the error tells a cut name from a whole one.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 10), 10u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), expected.substr(0, 9));
}

TEST_F(FsTest, OpenFileTakesDevicePaths) {
  // Narrow device paths are in code page 1252: 0xE9 is 'é'.
  FILE* out = qx::fs::OpenFile("\\temp\\caf\xe9.txt", "wb");
  ASSERT_NE(out, nullptr);
  // The same word as content, this time in UTF-8, where the last letter takes two bytes; that
  // makes the 5 bytes read back below.
  fputs("caf\xc3\xa9", out);
  fclose(out);
  // On the host the name is in UTF-8, so the one byte 0xE9 of the narrow path has become 0xC3
  // 0xA9.
  EXPECT_TRUE(std::filesystem::exists(Root() + "/Temp/caf\xc3\xa9.txt"));
  // The wide path has the capital É and still finds the file, so both kinds of path lead to the
  // same name.
  FILE* in = qx::fs::OpenFile(u"\\Temp\\CAF\u00c9.TXT", "rb");
  ASSERT_NE(in, nullptr);
  char text[16] = {};
  EXPECT_EQ(fread(text, 1, sizeof text, in), 5u);
  fclose(in);
  // A folder cannot be opened as a stream, not even for reading.
  EXPECT_EQ(qx::fs::OpenFile("\\Temp", "rb"), nullptr);
  EXPECT_EQ(qx::fs::OpenFile("\\Temp\\none.txt", "rb"), nullptr);
}

TEST_F(FsTest, TextModeTurnsLineEndsAndStopsAtControlZ) {
  struct Case {
    std::string onDisk;
    std::string read;  // through "rt"
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a\rb"},             // a lone CR stays
      {"a\r\r\nb", "a\r\nb"},     // only the CR before LF goes
      {"a\nb", "a\nb"},             // a lone LF stays
      {"ab\x1a" "cd\r\n", "ab"},    // 0x1A ends the text
      {"end\r", "end\r"},           // CR at the very end
      {"", ""},
  };
  for (const Case& c : cases) {
    WriteDeviceFile(u"\\Temp\\t.txt", c.onDisk);
    FILE* in = _wfopen(u"\\Temp\\T.TXT", u"rt");
    ASSERT_NE(in, nullptr);
    std::string text;
    // ch is an int so that EOF stays distinct from a byte of 0xFF. Reading one character at a time
    // checks the translation where CR and LF arrive in separate calls.
    for (int ch; (ch = fgetc(in)) != EOF;) text += static_cast<char>(ch);
    fclose(in);
    EXPECT_EQ(text, c.read) << c.onDisk;
    // Without "t" the bytes are as they are.
    FILE* raw = _wfopen(u"\\Temp\\t.txt", u"rb");
    ASSERT_NE(raw, nullptr);
    std::string bytes;
    for (int ch; (ch = fgetc(raw)) != EOF;) bytes += static_cast<char>(ch);
    fclose(raw);
    // Binary mode must show everything on disk, including the bytes after 0x1A.
    EXPECT_EQ(bytes, c.onDisk);
  }
  FILE* out = qx::fs::OpenFile(u"\\Temp\\w.txt", "wt");
  ASSERT_NE(out, nullptr);
  fputs("one\ntwo\r\n\n", out);
  fclose(out);
  // Every LF gets a CR before it, also one that follows a CR already: "two\r\n" is written as
  // "two\r\r\n". The empty line becomes a plain CR LF.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\w.txt"), "one\r\ntwo\r\r\n\r\n");
  FILE* append = qx::fs::OpenFile(u"\\Temp\\w.txt", "at");
  ASSERT_NE(append, nullptr);
  fputs("3\n", append);
  fclose(append);
  // Text already in the file is not translated again; just the appended line gets its CR.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\w.txt"), "one\r\ntwo\r\r\n\r\n3\r\n");
  // A mode with a character outside ASCII is refused and not cut down to the "r" in front of it.
  EXPECT_EQ(_wfopen(u"\\Temp\\w.txt", u"r\u00e9"), nullptr);
}

// Reads a device file through fgets in text mode with an 8-byte buffer and
// joins the pieces with "|".
std::string TextPieces(const char* path) {
  FILE* in = qx::fs::OpenFile(path, "rt");
  // Differs from the empty string that an empty file gives, so a failed open cannot pass for one.
  if (!in) return "(none)";
  std::string pieces;
  // fgets keeps one byte for the zero, so a piece has at most seven characters.
  // "0123456789abc\r\n" thus comes as "0123456" and "789abc\n", the latter being seven characters
  // after CR LF has become one.
  char line[8];
  while (fgets(line, sizeof line, in)) pieces += std::string(line) + "|";
  fclose(in);
  return pieces;
}

// The same translation seen through fgets, where it also has to fit with line ends and a small
// buffer.
TEST_F(FsTest, TextModeReadsLinesAsTheDeviceRunTimeDoes) {
  struct Case {
    std::string bytes;
    const char* pieces;
  } cases[] = {
      {"ab\r\ncd\r\n", "ab\n|cd\n|"},
      {"ab\ncd", "ab\n|cd|"},
      {"a\rb\r\r\n", "a\rb\r\n|"},                // a lone CR stays
      {"ab\r\n\x1a" "cd\r\n", "ab\n|"},           // 0x1A ends the file
      {"x\x1a", "x|"},
      {"0123456789abc\r\n", "0123456|789abc\n|"},  // a long line comes in pieces
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces);
    {
      // Binary mode puts CR, LF and 0x1A on disk untouched. The stream is closed before TextPieces
      // opens the file, so all bytes have left its buffer.
      FILE* out = qx::fs::OpenFile("\\Temp\\t.txt", "wb");
      ASSERT_NE(out, nullptr);
      fwrite(c.bytes.data(), 1, c.bytes.size(), out);
      fclose(out);
    }
    EXPECT_EQ(TextPieces("\\Temp\\t.txt"), c.pieces);
  }
}

TEST_F(FsTest, TextModeWritesCrLfAndBytesModeWritesAsGiven) {
  FILE* out = qx::fs::OpenFile("\\Temp\\w.txt", "wt");
  ASSERT_NE(out, nullptr);
  fputs("one\ntwo\n", out);
  fclose(out);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\w.txt"), "one\r\ntwo\r\n");
  // Without "t" the mode means bytes: the CR in the string is kept and the lone LF gets none. "w"
  // also empties the file first.
  out = qx::fs::OpenFile("\\Temp\\w.txt", "w");
  ASSERT_NE(out, nullptr);
  fputs("one\r\ntwo\n", out);
  fclose(out);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\w.txt"), "one\r\ntwo\n");
  out = qx::fs::OpenFile("\\Temp\\w.txt", "at");
  ASSERT_NE(out, nullptr);
  fputs("3\n", out);
  fclose(out);
  // The file now mixes both kinds of line end: the lone LF after "two" stays as it was, and the
  // appended line ends in CR LF.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\w.txt"), "one\r\ntwo\n3\r\n");
}

TEST_F(FsTest, SpecialFoldersAreTheDeviceRootsFolders) {
  struct Case {
    int csidl;
    const char16_t* path;
  } cases[] = {
      {CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"}, {CSIDL_PERSONAL, u"\\My Documents"},
      {CSIDL_FAVORITES, u"\\Windows\\Favorites"},            {CSIDL_STARTUP, u"\\Windows\\Startup"},
      {CSIDL_STARTMENU, u"\\Windows\\Start Menu"},            {CSIDL_DESKTOPDIRECTORY, u"\\Windows\\Desktop"},
      {CSIDL_FONTS, u"\\Windows\\Fonts"},                     {CSIDL_PROGRAM_FILES, u"\\Program Files"},
  };
  // Takes away the folders behind all the cases but the program folder, so the first loop can see
  // the calls fail.
  std::filesystem::remove_all(Root() + "/Windows");
  std::filesystem::remove_all(Root() + "/My Documents");
  // Missing folders are not answered unless they are to be created.
  for (const Case& c : cases) {
    char16_t path[MAX_PATH] = {};
    if (c.csidl == CSIDL_PROGRAM_FILES) continue;  // a standard folder of every root
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, FALSE)) << c.csidl;
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csidl);
    char16_t path[MAX_PATH] = {};
    // TRUE has to create missing parents as well: for the first case \Windows and \Windows\Start
    // Menu are gone along with Programs.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, TRUE));
    EXPECT_EQ(std::u16string(path), c.path);
    EXPECT_TRUE(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY);
    // With the folder now in place the question succeeds without asking for creation.
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, FALSE));
  }
  char16_t path[MAX_PATH] = {};
  // An id that none of the cases above uses is refused even with creation asked for, and so is a
  // null buffer in the line after.
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x0003, TRUE));
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_FONTS, TRUE));
}

// The limit is an allowance of bytes that each write uses up. A write that does not fit stores
// what still fits, reports that count and fails.
TEST_F(FsTest, AWriteLimitFailsWritesAsAFullDiskDoes) {
  HANDLE file = Open(u"\\Temp\\full.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Set after the file was opened, so it must apply to handles that exist already. Of the 5 bytes
  // "abc" takes 3; "defg" gets the remaining 2 and fails; "h" gets none.
  qx::fs::SetWriteLimit(5);
  DWORD written = 99;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_FALSE(WriteFile(file, "defg", 4, &written, nullptr));
  EXPECT_EQ(written, 2u);  // what still fitted
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
  EXPECT_FALSE(WriteFile(file, "h", 1, &written, nullptr));
  EXPECT_EQ(written, 0u);

  // A stream opened while the limit holds shares the same allowance.
  qx::fs::SetWriteLimit(4);
  FILE* stream = qx::fs::OpenFile(u"\\Temp\\stream.bin", "wb");
  ASSERT_NE(stream, nullptr);
  // The stream buffers these bytes, so the limit is not noticed yet.
  EXPECT_EQ(fwrite("123", 1, 3, stream), 3u);
  // The result is not checked, because whether the failure shows here or at the flush depends on
  // the buffering.
  fwrite("456", 1, 3, stream);
  EXPECT_NE(fflush(stream), 0);
  fclose(stream);
  // Three bytes of the first write and one of the second make up the allowance of 4.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\stream.bin"), "1234");

  // A negative value lifts the limit. It is shared by the whole process, so leaving it set would
  // make writes fail in later tests.
  qx::fs::SetWriteLimit(-1);
  EXPECT_TRUE(WriteFile(file, "ij", 2, &written, nullptr));
  Close(file);
  // "abc", the "de" that still fitted and then "ij": failed writes move the position only by what
  // they stored.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\full.bin"), "abcdeij");
}

// The source is a pipe the test feeds, so the copy stops midway for as long
// as the test wants, and is then killed there.
TEST_F(FsTest, ACopyKilledMidwayLeavesTheOldTargetWhole) {
  WriteDeviceFile(u"\\Temp\\target.bin", "old and whole");
  const std::string source = Host(u"\\Temp\\source.fifo");
  ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child does nothing but the copy and leaves through _exit, so it runs neither the remaining
  // tests nor the exit handlers of the test program.
  if (child == 0) _exit(CopyFileW(u"\\Temp\\source.fifo", u"\\Temp\\target.bin", FALSE) ? 0 : 1);

  // Opening a pipe for writing waits until someone has it open for reading, so after this line the
  // child is inside CopyFileW.
  const int feed = open(source.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  // 65546 bytes: one block of 64 KiB plus 10, so the copy can write a full block and then waits
  // for more while the pipe stays open.
  const std::string first(64 * 1024 + 10, 'n');  // more than the copy moves at a time
  ASSERT_EQ(write(feed, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // Midway: 64 KiB of the new bytes are written somewhere in the folder.
  const auto deadline = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  // Looks for any regular file of at least 64 KiB in the folder. The old target has 13 bytes and
  // the pipe is no regular file, so a hit must hold the new bytes, under whatever name the copy
  // uses.
  auto written = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(Host(u"\\Temp")))
      if (entry.is_regular_file() && entry.file_size() >= 64 * 1024) return true;
    return false;
  };
  // Polls, as the child gives no signal of its own; the scaled deadline keeps a copy that never
  // gets there from hanging the suite.
  while (!written() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(written());
  // SIGKILL cannot be caught, so the child has no chance to tidy up or to finish the replacement.
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so nothing can change the target after this point.
  waitpid(child, &status, 0);
  // Closed only after the kill: an earlier close would look like the end of the source, and the
  // copy would complete normally.
  close(feed);

  // The target may be replaced only once the copy is complete, so the bytes must go to another
  // file first.
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\target.bin"), "old and whole");
}

// The host reports ENOENT for both situations, so the path has to decide: with its folder present
// the file is missing, otherwise the path is.
TEST(FsErrors, MissingFileOrMissingFolder) {
  EXPECT_EQ(qx::fs::ErrorFromErrno(ENOENT, "/tmp/none"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(qx::fs::ErrorFromErrno(ENOENT, "/no-such-folder/none"), ERROR_PATH_NOT_FOUND);
}

}  // namespace

/*
 * Tests CFile, CArchive and CStdioFile against files on the test device. Content is planted with
 * WriteDeviceFile or read back with ReadDeviceFile, so that one side of a check bypasses the
 * classes under test. The cases cover the byte layout of archives, the cause carried by each
 * exception, seeking and appending, and the splitting of text into lines. A writer is closed
 * before its file is read back, since buffered data may not have arrived earlier.
 */
#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/device_test.h"

namespace {

class MfcFileTest : public qx::test::DeviceTest {};

TEST_F(MfcFileTest, ArchiveRoundTripIsLittleEndianFieldByField) {
  {
    CFile file(u"\\values.bin", CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<DWORD>(0xDEADBEEF)
       << static_cast<LONG>(-2) << static_cast<LONGLONG>(-3) << 1.5 << true;
    // The archive closes first, because its buffer still has to be flushed through the open file.
    ar.Close();
    file.Close();
  }
  const std::string bytes = ReadDeviceFile(u"\\values.bin");
  // The length is given explicitly, since the zero bytes inside the double would otherwise end the
  // string early. The sum is 28 bytes with no padding between fields: 0x1234 is stored as 34 12,
  // and -2 as FE FF FF FF.
  const std::string expected("\xAB\x34\x12\xEF\xBE\xAD\xDE\xFE\xFF\xFF\xFF"
                             "\xFD\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                             "\x00\x00\x00\x00\x00\x00\xF8\x3F\x01",
                             1 + 2 + 4 + 4 + 8 + 8 + 1);
  EXPECT_EQ(expected, bytes);

  CFile file(u"\\values.bin", CFile::modeRead);
  CArchive ar(&file, CArchive::load);
  BYTE b;
  WORD w;
  DWORD d;
  LONG l;
  LONGLONG ll;
  double f;
  bool flag;
  ar >> b >> w >> d >> l >> ll >> f >> flag;
  EXPECT_EQ(0xAB, b);
  EXPECT_EQ(0x1234, w);
  EXPECT_EQ(0xDEADBEEFu, d);
  EXPECT_EQ(-2, l);
  EXPECT_EQ(-3, ll);
  EXPECT_EQ(1.5, f);
  EXPECT_TRUE(flag);
}

TEST_F(MfcFileTest, ReadingPastTheEndRaisesEndOfFileAndStopsAtTheData) {
  WriteDeviceFile(u"\\short.bin", std::string("\x01\x02\x03", 3));
  CFile file(u"\\short.bin", CFile::modeRead);
  // A small buffer so that the end falls inside a refill.
  CArchive ar(&file, CArchive::load, 2);
  WORD first = 0;
  ar >> first;
  EXPECT_EQ(0x0201, first);
  // One byte is left where four are needed. The marker value shows later that a failed extraction
  // does not touch its target.
  DWORD past = 0x55555555;
  try {
    ar >> past;
    FAIL() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(CArchiveException::endOfFile, e.m_cause);
    EXPECT_EQ(u"\\short.bin", e.m_strFileName.Str());
    WCHAR text[200];
    ASSERT_TRUE(e.GetErrorMessage(text, 200));
    EXPECT_EQ(std::u16string(u"\\short.bin ends before the data it should hold."), text);
  }
  EXPECT_EQ(0x55555555u, past);
  BYTE raw[8] = {};
  // Unlike the operators, Read reports the end by its count and does not throw. The one byte left
  // before the failed extraction is not handed out again.
  EXPECT_EQ(0u, ar.Read(raw, 8));
}

TEST_F(MfcFileTest, DirectionMistakesAndBadIndexAreArchiveExceptions) {
  WriteDeviceFile(u"\\x.bin", "abcd");
  CFile file(u"\\x.bin", CFile::modeRead);
  CArchive ar(&file, CArchive::load);
  struct Case {
    int cause;
    std::function<void()> act;
  };
  // The first case provokes the error through a loading archive; the second calls the throwing
  // helper directly and so checks only that the cause is carried.
  const Case cases[] = {
      {CArchiveException::readOnly, [&] { ar << static_cast<BYTE>(1); }},
      {CArchiveException::badIndex, [] { AfxThrowArchiveException(CArchiveException::badIndex, u"f"); }},
  };
  for (const Case& k : cases) {
    try {
      k.act();
      ADD_FAILURE() << "no exception for cause " << k.cause;
    } catch (const CArchiveException& e) {
      EXPECT_EQ(k.cause, e.m_cause);
    }
  }
  CFile out(u"\\y.bin", CFile::modeCreate | CFile::modeWrite);
  CArchive store(&out, CArchive::store);
  BYTE b;
  EXPECT_THROW(store >> b, CArchiveException);
}

TEST_F(MfcFileTest, OpenFailuresTellTheCause) {
  struct Case {
    const char16_t* path;
    UINT flags;
    int cause;
  };
  const Case cases[] = {
      {u"\\missing.bin", CFile::modeRead, CFileException::fileNotFound},
      {u"\\no\\such\\folder\\a.bin", CFile::modeCreate | CFile::modeWrite, CFileException::badPath},
  };
  for (const Case& k : cases) {
    CFile file;
    CFileException error;
    // Open reports failure by its result and fills in the error object, while the constructor
    // checked below throws for the same missing file.
    EXPECT_FALSE(file.Open(k.path, k.flags, &error));
    EXPECT_EQ(k.cause, error.m_cause) << CStringA(k.path).GetString();
    EXPECT_EQ(std::u16string(k.path), error.m_strFileName.Str());
  }
  EXPECT_THROW(CFile(u"\\missing.bin", CFile::modeRead), CFileException);
}

TEST_F(MfcFileTest, FileSeeksAndKeepsContentWithNoTruncate) {
  WriteDeviceFile(u"\\keep.bin", "0123456789");
  // modeCreate alone would empty the existing file; modeNoTruncate keeps its ten bytes.
  CFile file(u"\\keep.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
  EXPECT_EQ(10u, file.GetLength());
  EXPECT_EQ(4u, file.Seek(4, CFile::begin));
  char two[2];
  EXPECT_EQ(2u, file.Read(two, 2));
  EXPECT_EQ('4', two[0]);
  // The read left the position at 6, so without this seek "ab" would replace "67" instead of being
  // appended.
  file.SeekToEnd();
  file.Write("ab", 2);
  file.Close();
  EXPECT_EQ("0123456789ab", ReadDeviceFile(u"\\keep.bin"));

}

TEST_F(MfcFileTest, StdioTextLinesAndPiecesOfLongLines) {
  // The text mixes line ends on purpose: most lines end in \r\n, one in a bare \n, and the last in
  // nothing. The byte E9 must come back as é.
  WriteDeviceFile(u"\\scopes.ini", "[SCOPE]\r\nINCLUDE=zo60\r\ncaf\xE9\r\n0123456789\nlast");
  CStdioFile file(u"\\scopes.ini", CFile::modeRead | CFile::typeText);
  CString line;
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(u"[SCOPE]", line.Str());
  // Room for five characters and the terminator, so "INCLUDE=zo60" arrives as "INCLU", "DE=zo" and
  // "60\n". The buffer form keeps the newline, which marks the last piece of a line; the CString
  // form drops it.
  WCHAR piece[6];
  ASSERT_NE(nullptr, file.ReadString(piece, 6));
  EXPECT_EQ(std::u16string(u"INCLU"), piece);
  ASSERT_NE(nullptr, file.ReadString(piece, 6));
  EXPECT_EQ(std::u16string(u"DE=zo"), piece);
  ASSERT_NE(nullptr, file.ReadString(piece, 6));
  EXPECT_EQ(std::u16string(u"60\n"), piece);
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(u"café", line.Str());
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(u"0123456789", line.Str());
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(u"last", line.Str());
  EXPECT_FALSE(file.ReadString(line));
  EXPECT_EQ(nullptr, file.ReadString(piece, 6));

  CStdioFile out(u"\\out.txt", CFile::modeCreate | CFile::modeWrite);
  // Each \n is written as \r\n and é as the single byte E9.
  out.WriteString(u"one\ntwo é\n");
  out.Close();
  EXPECT_EQ("one\r\ntwo \xE9\r\n", ReadDeviceFile(u"\\out.txt"));
}

}  // namespace

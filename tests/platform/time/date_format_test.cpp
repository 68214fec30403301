// Dates and times in the locale's short formats.
#include "platform/time/date_format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"
#include "tests/support/mapped_libraries.h"

namespace {

// Day and month are both 12, so a test can look for that number whatever order the locale uses,
// and neither 22 nor 18 contains the 08 that marks the seconds.
const SYSTEMTIME kEvening{2026, 12, 6, 12, 22, 18, 8, 0};

TEST(DateFormat, TheLocalesShortDateAndTimeOfAGivenMoment) {
  WCHAR date[64] = {};
  WCHAR time[64] = {};
  // With no buffer and size 0 the call reports the size needed, and the call that writes the text
  // must return the same count.
  const int dateSize = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kEvening, nullptr, nullptr, 0);
  ASSERT_GT(dateSize, 1);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kEvening, nullptr, date, 64), dateSize);
  EXPECT_EQ(static_cast<int>(std::u16string(date).size()) + 1, dateSize) << "the size counts the terminator";
  const std::u16string dateText(date);
  EXPECT_NE(dateText.find(u"12"), std::u16string::npos);
  EXPECT_NE(dateText.find(u"26"), std::u16string::npos) << "the year, not moved by any time zone";
  const int timeSize = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &kEvening, nullptr, time, 64);
  ASSERT_GT(timeSize, 1);
  const std::u16string timeText(time);
  // The hour goes unchecked because a 12-hour locale writes 10 where a 24-hour one writes 22.
  EXPECT_NE(timeText.find(u"18"), std::u16string::npos);
  EXPECT_NE(timeText.find(u"08"), std::u16string::npos) << "seconds unless asked without";
  for (char16_t c : timeText) EXPECT_NE(c, u'\x202F') << "plain blanks only";
  // The buffer still holds the text with seconds, so the check below also fails if this call
  // writes nothing.
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &kEvening, nullptr, time, 64);
  EXPECT_EQ(std::u16string(time).find(u"08"), std::u16string::npos);
}

// ICU's i18n library, for its date formatter alone, was mapped and
// relocated at every start: it is loaded when a date is first formatted.
TEST(DateFormat, IcusDateLibraryIsLoadedAtTheFirstDateFormattedNotWithThePlatform) {
  // Needs a process in which no date has been formatted yet, or the library would already be
  // mapped.
  EXPECT_FALSE(qx::test::Library_mapped("libicui18n")) << qx::test::Mapped_libraries();
  WCHAR date[64] = {};
  EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kEvening, nullptr, date, 64), 1);
  EXPECT_TRUE(qx::test::Library_mapped("libicui18n"));
}

TEST(DateFormat, ATestChoosesTheLocaleWhoseShortFormatsApply) {
  WCHAR text[64] = {};
  qx::time::SetFormatLocaleForTest("en_US");
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kEvening, nullptr, text, 64);
  EXPECT_EQ(std::u16string(text), u"12/12/26");
  qx::time::SetFormatLocaleForTest("de_DE");
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &kEvening, nullptr, text, 64);
  EXPECT_EQ(std::u16string(text), u"12.12.26");
  GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &kEvening, nullptr, text, 64);
  EXPECT_EQ(std::u16string(text), u"22:18");
  // EXPECT carries on after a mismatch, so this reset is reached and the German locale does not
  // leak into later tests.
  qx::time::SetFormatLocaleForTest(nullptr);
}

TEST(DateFormat, BadArgumentsFailWithAReason) {
  // A short date such as 12/12/26 needs nine units with its terminator, so three are too few.
  WCHAR small[3] = {u'x', u'x', u'x'};
  SetLastError(0);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kEvening, nullptr, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[0], u'x') << "nothing written";
  // This text would not fit either, so the error code is what shows that the caller's picture is
  // refused, not the size.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &kEvening, u"dd/MM", small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SYSTEMTIME wrong = kEvening;
  wrong.wMonth = 13;
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &wrong, nullptr, small, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Without a moment: now.
  EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, nullptr, 0), 1);
}

}  // namespace

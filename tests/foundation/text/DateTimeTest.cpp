/*
 * Checks dates and times of day: their text in both directions, their order, and their making from
 * a time_t. A default-constructed value stands for "none" and corresponds to the empty text.
 */
#include <gtest/gtest.h>

#include "StringPrinting.h"

#include <time.h>

#include "foundation/text/DateTime.h"

namespace velmora {

TEST(DateTimeTest, DayTimeText) {
  EXPECT_EQ(DayTimeToString(TDayTime(7, 5, 9)), u"07:05:09");
  EXPECT_EQ(DayTimeToString(TDayTime(23, 59, 0)), u"23:59:00");
  EXPECT_EQ(DayTimeToString(TDayTime()), u"");

  struct Case { const char16_t* text; bool ok; TDayTime expected; };
  // Each parse starts from this value, so a failed one shows that it left its target alone, and a
  // successful one that it wrote every part.
  const TDayTime unchanged(1, 2, 3);
  const Case cases[] = {
      {u"07:05:09", true, TDayTime(7, 5, 9)},
      {u"25:61:99", true, TDayTime(25, 61, 99)},  // no range check
      {u"", true, TDayTime()},
      {u"07:05", false, unchanged},
      {u"07:05:09:01", false, unchanged},
      {u"aa:05:09", false, unchanged},
  };
  for (const Case& c : cases) {
    TDayTime time = unchanged;
    EXPECT_EQ(StringToDayTime(time, c.text), c.ok) << TString(c.text).CString();
    EXPECT_EQ(time, c.expected) << TString(c.text).CString();
  }
}

TEST(DateTimeTest, DateText) {
  // TDate takes day, month, year, the reverse of the order in the text.
  EXPECT_EQ(DateToString(TDate(1, 6, 2015)), u"2015-06-01");
  EXPECT_EQ(DateToString(TDate(31, 12, 987)), u"0987-12-31");
  EXPECT_EQ(DateToString(TDate()), u"");

  struct Case { const char16_t* text; bool ok; TDate expected; };
  const TDate unchanged(2, 3, 2004);
  // Out-of-range parts are pulled to the nearest limit instead of being refused: in "2015-13-40"
  // month 13 becomes 12 and day 40 becomes 31; in "9999-0-0" the year becomes 3000 and both zeros
  // become 1.
  const Case cases[] = {
      {u"2015-06-01", true, TDate(1, 6, 2015)},
      {u"2015-13-40", true, TDate(31, 12, 2015)},  // clamped
      {u"06/01/2015", true, TDate(1, 6, 2015)},    // month/day/year
      {u"9999-0-0", true, TDate(1, 1, 3000)},
      {u"", true, TDate()},
      {u"2015-06", false, unchanged},
      {u"2015/06", false, unchanged},
      {u"2015-x-01", false, unchanged},
  };
  for (const Case& c : cases) {
    TDate date = unchanged;
    EXPECT_EQ(StringToDate(date, c.text), c.ok) << TString(c.text).CString();
    EXPECT_EQ(date, c.expected) << TString(c.text).CString();
  }
  // The text depends on the locale of the machine, so only its presence is checked.
  EXPECT_FALSE(DateToLocaleString(TDate(1, 6, 2015)).IsEmpty());
}

TEST(DateTimeTest, Ordering) {
  EXPECT_TRUE(TDate(1, 6, 2015) < TDate(2, 6, 2015));
  EXPECT_TRUE(TDate(31, 12, 2014) < TDate(1, 1, 2015));
  EXPECT_TRUE(TDate(1, 7, 2015) > TDate(30, 6, 2015));
  EXPECT_TRUE(TDate(1, 7, 2015) >= TDate(1, 7, 2015));
  EXPECT_TRUE(TDate(1, 7, 2015) != TDate(1, 7, 2016));
  // These functions take year, month, day, unlike the TDate constructor. Equal dates are neither
  // earlier nor, as the next check shows for its part, accepted as such.
  EXPECT_TRUE(IsEarlierDate(2015, 1, 1, 2015, 1, 2));
  EXPECT_FALSE(IsEarlierDate(2015, 1, 2, 2015, 1, 2));
  EXPECT_TRUE(IsLaterDate(2016, 1, 1, 2015, 12, 31));
  EXPECT_TRUE(TDayTime(10, 0, 0) > TDayTime(9, 59, 59));
  EXPECT_TRUE(TDayTime(10, 0, 0) != TDayTime(10, 0, 1));
}

TEST(DateTimeTest, FromTimeUsesLocalTime) {
  // One reading of the clock serves both sides, so a second that passes during the test can't make
  // them differ.
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  const TDate date = TDate::FromTime(now);
  // struct tm counts months from 0 and years from 1900.
  EXPECT_EQ(date, TDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900));
  const TDayTime dayTime = TDayTime::FromTime(now);
  EXPECT_EQ(dayTime, TDayTime(local.tm_hour, local.tm_min, local.tm_sec));
}

}  // namespace velmora

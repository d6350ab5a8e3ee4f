#pragma once

#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

// A time of day; all zero means "no time".
struct TDayTime {
  int32_t mHour = 0;
  int32_t mMinute = 0;
  int32_t mSecond = 0;

  TDayTime() = default;
  TDayTime(int hour, int minute, int second) : mHour(hour), mMinute(minute), mSecond(second) {}

  // The local time of day now.
  static TDayTime Now();
  // The local time of day of a time value (seconds since 1970); now when it
  // cannot be converted.
  static TDayTime FromTime(int64_t time);

  bool operator==(const TDayTime& other) const;
  bool operator!=(const TDayTime& other) const { return !(*this == other); }
  bool operator<(const TDayTime& other) const;
  bool operator>(const TDayTime& other) const { return other < *this; }
};

// A calendar date (month 1 to 12); all zero means "no date".
struct TDate {
  int32_t mYear = 0;
  int32_t mMonth = 0;
  int32_t mDay = 0;

  TDate() = default;
  // Note the argument order.
  TDate(int day, int month, int year) : mYear(year), mMonth(month), mDay(day) {}

  static TDate Today();
  // The local date of a time value; today when it cannot be converted.
  static TDate FromTime(int64_t time);

  bool operator==(const TDate& other) const;
  bool operator!=(const TDate& other) const { return !(*this == other); }
  bool operator<(const TDate& other) const;
  bool operator>(const TDate& other) const { return other < *this; }
  bool operator>=(const TDate& other) const { return !(*this < other); }
};

bool IsEarlierDate(int year1, int month1, int day1, int year2, int month2, int day2);
bool IsLaterDate(int year1, int month1, int day1, int year2, int month2, int day2);

// "hh:mm:ss"; the zero time gives the empty text.
TString DayTimeToString(const TDayTime& time);
// Three ":"-separated integers (not range-checked); the empty text is the
// zero time. False, the time untouched, otherwise.
bool StringToDayTime(TDayTime& time, const TString& text);

// "yyyy-mm-dd"; the zero date gives the empty text.
TString DateToString(const TDate& date);
// "year-month-day" or "month/day/year"; the month is clamped to 1..12, the
// day to 1..31 and the year to 0..3000. The empty text is the zero date.
// False, the date untouched, otherwise.
bool StringToDate(TDate& date, const TString& text);
// The date in the user's short date format.
TString DateToLocaleString(const TDate& date);

}  // namespace velmora

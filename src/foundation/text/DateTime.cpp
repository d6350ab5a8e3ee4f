/*
 * Converts between time values, times of day, calendar dates and their texts. Conversions from a
 * time value go through LocalTime and fall back to the current time, then to the zero value. The
 * zero value stands for "none" and pairs with the empty text in both directions. The parsers fill
 * local integers first and assign the result last, so a failed parse leaves the caller's value
 * alone.
 */
#include "foundation/text/DateTime.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <tuple>

#include "foundation/memory/List.h"
#include "foundation/text/Utf8.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// localtime_r fills the caller's struct rather than shared static storage, so threads do not
// disturb each other; it returns null when the year does not fit.
bool LocalTime(int64_t time, struct tm& result) {
  const time_t value = static_cast<time_t>(time);
  return localtime_r(&value, &result) != nullptr;
}

int64_t CurrentTime() { return static_cast<int64_t>(::time(nullptr)); }

TString TwoDigits(int value) { return IntToString(value, u"%02d"); }

// Three integer fields of a split text.
bool ReadThreeInts(const TStringList& parts, int (&values)[3]) {
  if (parts.Count() != 3) return false;
  // A part that fails can leave earlier values already written, so callers use the array only
  // after true.
  for (int i = 0; i < 3; ++i)
    if (!StringToInt(values[i], parts[i], IntFormatString())) return false;
  return true;
}

}  // namespace

TDayTime TDayTime::Now() { return FromTime(CurrentTime()); }

TDayTime TDayTime::FromTime(int64_t time) {
  struct tm local;
  if (!LocalTime(time, local) && !LocalTime(CurrentTime(), local)) return TDayTime();
  return TDayTime(local.tm_hour, local.tm_min, local.tm_sec);
}

bool TDayTime::operator==(const TDayTime& other) const {
  return mHour == other.mHour && mMinute == other.mMinute && mSecond == other.mSecond;
}

bool TDayTime::operator<(const TDayTime& other) const {
  return std::tie(mHour, mMinute, mSecond) < std::tie(other.mHour, other.mMinute, other.mSecond);
}

TDate TDate::Today() { return FromTime(CurrentTime()); }

TDate TDate::FromTime(int64_t time) {
  struct tm local;
  if (!LocalTime(time, local) && !LocalTime(CurrentTime(), local)) return TDate();
  // struct tm counts months from 0 and years from 1900: tm_mon 2 and tm_year 124 become March
  // 2024.
  return TDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

bool TDate::operator==(const TDate& other) const {
  return mYear == other.mYear && mMonth == other.mMonth && mDay == other.mDay;
}

bool TDate::operator<(const TDate& other) const {
  return IsEarlierDate(mYear, mMonth, mDay, other.mYear, other.mMonth, other.mDay);
}

bool IsEarlierDate(int year1, int month1, int day1, int year2, int month2, int day2) {
  // Tuples compare from the left, so the month counts only when the years are equal, and the day
  // only when both are.
  return std::tie(year1, month1, day1) < std::tie(year2, month2, day2);
}

bool IsLaterDate(int year1, int month1, int day1, int year2, int month2, int day2) {
  return IsEarlierDate(year2, month2, day2, year1, month1, day1);
}

TString DayTimeToString(const TDayTime& time) {
  if (time == TDayTime()) return TString();
  return TwoDigits(time.mHour) + u":" + TwoDigits(time.mMinute) + u":" + TwoDigits(time.mSecond);
}

bool StringToDayTime(TDayTime& time, const TString& text) {
  if (text.IsEmpty()) {
    time = TDayTime();
    return true;
  }
  int fields[3];
  if (!ReadThreeInts(text.Split(u':'), fields)) return false;
  time = TDayTime(fields[0], fields[1], fields[2]);
  return true;
}

TString DateToString(const TDate& date) {
  if (date == TDate()) return TString();
  return IntToString(date.mYear, u"%04d") + u"-" + TwoDigits(date.mMonth) + u"-" +
         TwoDigits(date.mDay);
}

bool StringToDate(TDate& date, const TString& text) {
  if (text.IsEmpty()) {
    date = TDate();
    return true;
  }
  int fields[3];
  int year, month, day;
  const TStringList dashed = text.Split(u'-');
  // Three dashed parts select the year-first order; anything else is tried as month/day/year.
  // "2024-3-5" and "3/5/2024" give the same date.
  if (dashed.Count() == 3) {
    if (!ReadThreeInts(dashed, fields)) return false;
    year = fields[0], month = fields[1], day = fields[2];
  } else {
    if (!ReadThreeInts(text.Split(u'/'), fields)) return false;
    month = fields[0], day = fields[1], year = fields[2];
  }
  // Clamping turns 2024-13-40 into 2024-12-31. Month and day end up at least 1, so "0-0-0" does
  // not produce the zero date.
  date = TDate(std::clamp(day, 1, 31), std::clamp(month, 1, 12), std::clamp(year, 0, 3000));
  return true;
}

namespace {

// The user's time locale, privately (the process locale stays as it is),
// loaded once per thread: loading it reads files, and lists format a date
// per row.
class TUserTimeLocale {
 public:
  TUserTimeLocale() : mLocale(newlocale(LC_TIME_MASK, "", (locale_t)0)) {}
  ~TUserTimeLocale() {
    if (mLocale) freelocale(mLocale);
  }
  // A copy would free the same locale_t twice.
  TUserTimeLocale(const TUserTimeLocale&) = delete;
  TUserTimeLocale& operator=(const TUserTimeLocale&) = delete;
  locale_t Get() const { return mLocale; }

 private:
  locale_t mLocale;
};

}  // namespace

TString DateToLocaleString(const TDate& date) {
  static thread_local const TUserTimeLocale sUserLocale;
  const locale_t userLocale = sUserLocale.Get();
  TString result;
  if (userLocale) {
    struct tm fields = {};
    fields.tm_year = date.mYear - 1900;
    fields.tm_mon = date.mMonth - 1;
    fields.tm_mday = date.mDay;
    char text[256];
    // strftime_l returns 0 when the text does not fit the buffer, leaving its contents
    // unspecified, so only the returned size is decoded.
    const size_t size = strftime_l(text, sizeof text, "%x", &fields, userLocale);
    result = DecodeUtf8(text, size);
  }
  return result.IsEmpty() ? DateToString(date) : result;
}

}  // namespace velmora

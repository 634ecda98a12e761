// File times, MS-DOS times and the local clock. Local times are reckoned with the current
// offset from UTC, as the Windows conversions do (not the offset in force at that date).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/platform.h"

namespace {

// A file time counts ticks of 100 nanoseconds, ten million to the second, from 1601-01-01.
constexpr uint64_t kTicksPerSecond = 10000000ull;
// 134774 days of 86400 seconds, from 1601-01-01 to 1970-01-01.
constexpr int64_t kSecondsTo1970 = 11644473600ll;

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, so the leap day comes last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  // Days since 1 March: the months are renumbered from March 0 to February 11, so 1 April gives
  // (153 + 2) / 5 = 31 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
  // 1980-01-01: 4 * 146097 + 138732 - 719468 = 3652.
  return era * 146097 + (int64_t)doe - 719468;
}

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

int64_t CurrentOffsetSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t now = ts.tv_sec;
  struct tm lt;
  localtime_r(&now, &lt);
  return lt.tm_gmtoff;
}

}  // namespace

int DosDateTimeToFileTime(uint16_t date, uint16_t time, uint64_t* out) {
  int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
  // The bit fields can hold impossible values, such as month 15 or second 62. The month is tested
  // before DaysInMonth uses it as an index.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return 0;
  int64_t secs = DaysFromCivil(year, (unsigned)month, (unsigned)day) * 86400 + hour * 3600 +
                 minute * 60 + second;
  *out = (uint64_t)(secs + kSecondsTo1970) * kTicksPerSecond;
  return 1;
}

int FileTimeToDosDateTime(uint64_t fileTime, uint16_t* date, uint16_t* time) {
  CalendarTime c;
  // The packed year has seven bits counted from 1980, hence 2107 as the last. Seconds are stored
  // halved, so 59 comes back as 58.
  if (!FileTimeToCalendar(fileTime, &c) || c.year < 1980 || c.year > 2107) return 0;
  *date = (uint16_t)((c.year - 1980) << 9 | c.month << 5 | c.day);
  *time = (uint16_t)(c.hour << 11 | c.minute << 5 | c.second / 2);
  return 1;
}

int LocalFileTimeToUtc(uint64_t local, uint64_t* utc) {
  *utc = (uint64_t)((int64_t)local - CurrentOffsetSeconds() * (int64_t)kTicksPerSecond);
  return 1;
}

int UtcFileTimeToLocal(uint64_t utc, uint64_t* local) {
  *local = (uint64_t)((int64_t)utc + CurrentOffsetSeconds() * (int64_t)kTicksPerSecond);
  return 1;
}

int FileTimeToCalendar(uint64_t fileTime, CalendarTime* out) {
  // Times before 1970 give negative seconds, which gmtime_r accepts. It applies no zone, so a
  // local file time yields local fields.
  int64_t secs = (int64_t)(fileTime / kTicksPerSecond) - kSecondsTo1970;
  time_t t = (time_t)secs;
  struct tm tm;
  if (!gmtime_r(&t, &tm)) return 0;
  out->year = (uint16_t)(tm.tm_year + 1900);
  out->month = (uint16_t)(tm.tm_mon + 1);
  out->dayOfWeek = (uint16_t)tm.tm_wday;
  out->day = (uint16_t)tm.tm_mday;
  out->hour = (uint16_t)tm.tm_hour;
  out->minute = (uint16_t)tm.tm_min;
  out->second = (uint16_t)tm.tm_sec;
  // A millisecond is 10000 ticks: 12345678 ticks make 1234 ms, of which 234 lie beyond the whole
  // second.
  out->milliseconds = (uint16_t)(fileTime / 10000 % 1000);
  return 1;
}

uint64_t CurrentUtcFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (uint64_t)(ts.tv_sec + kSecondsTo1970) * kTicksPerSecond + (uint64_t)ts.tv_nsec / 100;
}

int FormatLongDate(uint64_t localFileTime, char* out, int size) {
  // The names in fixed-size rows rather than pointed to: the position-independent stub would
  // carry a 24-byte relocation for each pointer.
  static const char kDays[7][10] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
  static const char kMonths[12][10] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};
  CalendarTime c;
  if (size <= 0 || !FileTimeToCalendar(localFileTime, &c)) return 0;
  int n = snprintf(out, (size_t)size, "%s, %s %u, %u", kDays[c.dayOfWeek], kMonths[c.month - 1],
                   (unsigned)c.day, (unsigned)c.year);
  return n < 0 ? 0 : (n < size ? n : size - 1);
}

int FormatTimeOfDay(uint64_t localFileTime, int withSeconds, char* out, int size) {
  CalendarTime c;
  if (size <= 0 || !FileTimeToCalendar(localFileTime, &c)) return 0;
  int n = withSeconds ? snprintf(out, (size_t)size, "%02u:%02u:%02u", (unsigned)c.hour,
                                 (unsigned)c.minute, (unsigned)c.second)
                      : snprintf(out, (size_t)size, "%02u:%02u", (unsigned)c.hour,
                                 (unsigned)c.minute);
  return n < 0 ? 0 : (n < size ? n : size - 1);
}

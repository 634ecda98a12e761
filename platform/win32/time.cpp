// File times, MS-DOS times, the local clock and the locale's date and time texts, all by the
// system's own conversions (which apply the current offset from UTC, not the one in force at
// the date converted).
#include <windows.h>

#include "platform/platform.h"

namespace {

// A FILETIME may be aligned to four bytes only, so a uint64_t is split into halves and joined
// again instead of having its pointer cast.
FILETIME Split(uint64_t t) {
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)t;
  ft.dwHighDateTime = (DWORD)(t >> 32);
  return ft;
}

uint64_t Join(const FILETIME& ft) { return (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime; }

// The formatters' count includes the terminator; ours does not.
int TextLength(int written, char* out, int size) {
  // A written "12:30" is reported as 6 and returned as 5. A 0 means failure, and out is then
  // emptied if it has room.
  if (written > 0) return written - 1;
  if (size > 0) out[0] = 0;
  return 0;
}

}  // namespace

int DosDateTimeToFileTime(uint16_t date, uint16_t time, uint64_t* out) {
  FILETIME ft;
  // The Windows function shares our name; the FILETIME pointer selects it, where passing out, a
  // uint64_t pointer, would call this wrapper again.
  if (!::DosDateTimeToFileTime(date, time, &ft)) return 0;
  *out = Join(ft);
  return 1;
}

int FileTimeToDosDateTime(uint64_t fileTime, uint16_t* date, uint16_t* time) {
  FILETIME ft = Split(fileTime);
  WORD d, t;
  if (!::FileTimeToDosDateTime(&ft, &d, &t)) return 0;
  *date = d;
  *time = t;
  return 1;
}

int LocalFileTimeToUtc(uint64_t local, uint64_t* utc) {
  FILETIME in = Split(local), out;
  if (!LocalFileTimeToFileTime(&in, &out)) return 0;
  *utc = Join(out);
  return 1;
}

int UtcFileTimeToLocal(uint64_t utc, uint64_t* local) {
  FILETIME in = Split(utc), out;
  if (!FileTimeToLocalFileTime(&in, &out)) return 0;
  *local = Join(out);
  return 1;
}

int FileTimeToCalendar(uint64_t fileTime, CalendarTime* out) {
  FILETIME ft = Split(fileTime);
  SYSTEMTIME st;
  // Splits the value as it stands, without a zone shift; values from 0x8000000000000000 up are
  // rejected by Windows.
  if (!FileTimeToSystemTime(&ft, &st)) return 0;
  out->year = st.wYear;
  out->month = st.wMonth;
  out->dayOfWeek = st.wDayOfWeek;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->milliseconds = st.wMilliseconds;
  return 1;
}

uint64_t CurrentUtcFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return Join(ft);
}

int FormatLongDate(uint64_t localFileTime, char* out, int size) {
  FILETIME ft = Split(localFileTime);
  SYSTEMTIME st;
  // A size of 0 is caught here because the formatter would then return the length it needs, which
  // would pass for written text.
  if (size <= 0 || !FileTimeToSystemTime(&ft, &st)) return TextLength(0, out, size);
  return TextLength(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, out, size),
                    out, size);
}

int FormatTimeOfDay(uint64_t localFileTime, int withSeconds, char* out, int size) {
  FILETIME ft = Split(localFileTime);
  SYSTEMTIME st;
  if (size <= 0 || !FileTimeToSystemTime(&ft, &st)) return TextLength(0, out, size);
  DWORD flags = withSeconds ? 0 : TIME_NOSECONDS;
  // A text too long for out is not cut: the formatter returns 0 and the result is an empty string.
  return TextLength(GetTimeFormatA(LOCALE_USER_DEFAULT, flags, &st, nullptr, out, size), out, size);
}

/*
 * Packs a Unix time into DOS fields, with fixed results for times that cannot be converted or
 * represented.
 */
#include "writer/dos_date_time.h"

#include <time.h>

uint32_t DosDateTimeFromUnix(int64_t seconds) {
  time_t t = (time_t)seconds;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return (0u << 25) | (1u << 21) | (1u << 16);
  int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  uint32_t date = ((uint32_t)(year - 1980) << 9) | ((uint32_t)(tm.tm_mon + 1) << 5) | (uint32_t)tm.tm_mday;
  // Seconds are halved, so an odd one is lost: 13:45:31 stores 15, meaning 13:45:30.
  uint32_t tod = ((uint32_t)tm.tm_hour << 11) | ((uint32_t)tm.tm_min << 5) | ((uint32_t)tm.tm_sec / 2);
  return (date << 16) | tod;
}

// The MS-DOS date and time that entry headers carry: bits 31-25 the year from 1980, 24-21 the
// month, 20-16 the day, 15-11 the hour, 10-5 the minute, 4-0 the second / 2; local time.
#pragma once

#include <stdint.h>

// The MS-DOS date and time of a file time; years outside 1980..2107 are clamped.
uint32_t DosDateTimeFromUnix(int64_t seconds);

// The 16-byte local time record handed out for entries. The library's public C
// header declares the same record under the same guard.
#pragma once

#ifndef QBX_TENTRYTIME_DEFINED
#define QBX_TENTRYTIME_DEFINED
#include <stdint.h>
typedef struct TEntryTime {
    int16_t wYear;
    int16_t wMonth;     /* 1..12 */
    int16_t wDay;       /* day of month; before the day of week, unlike struct tm */
    int16_t wDayOfWeek; /* 0 = Sunday */
    int16_t wHour;
    int16_t wMinute;
    int16_t wSecond;
    int16_t wMilliseconds;
} TEntryTime;
#endif

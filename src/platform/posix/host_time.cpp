// DOS stamps and host times through the local time zone.
#include "platform/posix/host_time.h"

#include <string.h>

#include "format/zuv_format.h"

// Converts both ways by moving fields between DosTime and struct tm, whose years count from 1900
// and months from 0.
bool stamp_of_host_time(time_t when, uint32_t *stamp) {
    struct tm local;
    if (!localtime_r(&when, &local)) return false;
    DosTime time = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    *stamp = dos_stamp_of(&time);
    return true;
}

bool host_time_of_stamp(uint32_t stamp, time_t *when) {
    DosTime time;
    dos_time_of(stamp, &time);
    struct tm local;
    memset(&local, 0, sizeof local);
    // Year 2024, month 1 becomes tm_year 124, tm_mon 0.
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    // Negative makes mktime work out daylight saving itself; 0 would shift summer stamps.
    local.tm_isdst = -1;
    *when = mktime(&local);
    // On failure *when is left holding -1.
    return *when != (time_t)-1;
}

// DOS date/time stamps and the host's times, both ways: a stamp is local
// time (date word high, time word low), read and made through localtime and
// mktime. The one conversion that the native platform and the packer share.
#ifndef ZEDEVU_HOST_TIME_H
#define ZEDEVU_HOST_TIME_H

#include <stdint.h>
#include <time.h>

// The stamp of a host time, its year held to the years a stamp has; false
// when the time has no local form.
bool stamp_of_host_time(time_t when, uint32_t *stamp);
// The host time a stamp names; false when mktime finds none.
bool host_time_of_stamp(uint32_t stamp, time_t *when);

#endif

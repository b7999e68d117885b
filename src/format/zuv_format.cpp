// The ZUV format: stamps and the host's DOS attributes.
#include "format/zuv_format.h"

#include <stdlib.h>

int dos_attribute_value(const char *text) {
    char *end;
    long value = strtol(text, &end, 16);
    // strtol leaves end at text when it converts no digit, which tells a real 0 from no number;
    // "0x120" gives 0x20.
    return end == text ? -1 : (int)(value & 0xFF);
}

unsigned host_dos_attributes(int stored, bool directory, bool writable) {
    unsigned bits = stored >= 0 ? (unsigned)stored : (directory ? 0u : (unsigned)DOS_ATTR_ARCHIVE);
    bits &= ~(unsigned)(DOS_ATTR_DIRECTORY | DOS_ATTR_READ_ONLY);
    if (directory) bits |= DOS_ATTR_DIRECTORY;
    // The sign test matters: -1 has every bit set and would otherwise read as read-only.
    if (!writable || (stored >= 0 && (stored & DOS_ATTR_READ_ONLY))) bits |= DOS_ATTR_READ_ONLY;
    return bits;
}

// Fields run from year down to seconds, so stamps compare as plain numbers, as decide_overwrite
// does. Nothing is masked: an oversized field would spill into its neighbour. 1980-01-01 00:00:00
// packs to 0x00210000.
static uint32_t pack_stamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                           unsigned second) {
    uint32_t date = ((year - DOS_FIRST_YEAR) << 9) | (month << 5) | day;
    uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
    return (date << 16) | time;
}

uint32_t dos_stamp_of(const DosTime *t) {
    // Without this the unsigned year difference would wrap.
    if (t->year < DOS_FIRST_YEAR) return pack_stamp(DOS_FIRST_YEAR, 1, 1, 0, 0, 0);
    if (t->year > DOS_LAST_YEAR) return pack_stamp(DOS_LAST_YEAR, 12, 31, 23, 59, 58);
    return pack_stamp((unsigned)t->year, (unsigned)t->month, (unsigned)t->day, (unsigned)t->hour,
                      (unsigned)t->minute, (unsigned)t->second);
}

// No field is checked: stamp 0 gives month 0 and day 0.
void dos_time_of(uint32_t stamp, DosTime *t) {
    t->year = (int)(stamp >> 25) + DOS_FIRST_YEAR;
    t->month = (int)((stamp >> 21) & 0x0F);
    t->day = (int)((stamp >> 16) & 0x1F);
    t->hour = (int)((stamp >> 11) & 0x1F);
    t->minute = (int)((stamp >> 5) & 0x3F);
    t->second = (int)(stamp & 0x1F) * 2;
}

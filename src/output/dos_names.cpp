// Member output: the names DOS can hold. A member's name part is held to
// them before anything of the member is asked or written, on every
// platform, so that the native build refuses what DOS would refuse, and DOS
// itself finds no bad name only once the complete member is moved into place.
#include "output/dos_names.h"

#include <string.h>

#include "format/zuv_format.h"
#include "output/output.h"
#include "report/console.h"

// Besides '.', which separates the extension, the characters DOS refuses
// in a name; every byte below 0x20 and DEL as well.
static const char NOT_IN_NAMES[] = " \"*+,/:;<=>?[\\]|";

// With or without an extension these names open a device, not a file.
static const char *const DEVICE_NAMES[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                           "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

bool dos_allows_in_name(unsigned char c) { return c >= 0x20 && c != 0x7F && !strchr(NOT_IN_NAMES, c); }

bool is_dos_device_name(const char *from, const char *end) {
    for (const char *device : DEVICE_NAMES) {
        const char *p = from;
        const char *d = device;
        while (p < end && *d && upper_ascii(*p) == *d) p++, d++;
        if (p == end && !*d) return true;
    }
    return false;
}

// A file or directory name: not empty, characters DOS allows, at most one
// dot, and no device in front of it.
static bool component_dos_can_hold(const char *from, const char *end) {
    if (from == end) return false;
    const char *dot = 0;
    for (const char *p = from; p < end; p++) {
        if (*p == '.') {
            if (dot) return false;
            dot = p;
        } else if (!dos_allows_in_name((unsigned char)*p)) {
            return false;
        }
    }
    return !is_dos_device_name(from, dot ? dot : end);
}

bool name_part_dos_can_hold(const char *name_part, unsigned file_type) {
    const char *end = name_part + strlen(name_part);
    // A directory member may name its directory with a separator behind.
    if (file_type == TYPE_DIRECTORY && end > name_part && is_separator(end[-1])) end--;
    for (const char *from = name_part;; from++) {
        const char *stop = from;
        while (stop < end && !is_separator(*stop)) stop++;
        bool last = stop == end;
        // "." is the directory it stands in: a step on the way, never a name.
        bool here = stop == from + 1 && *from == '.';
        if (here ? last : !component_dos_can_hold(from, stop)) return false;
        if (last) return true;
        from = stop;
    }
}

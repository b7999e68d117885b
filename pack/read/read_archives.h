// zuv --list, --test and --extract: each FILE read through the extractor's
// engine, with English messages on standard error and the exit status of
// the reading modes.
#ifndef ZUV_READ_ARCHIVES_H
#define ZUV_READ_ARCHIVES_H

#include "zuv_options.h"

namespace zuv {

// The exit status for the reading modes: 0 all good, 1 a member failed,
// 3 a file could not be read as an archive, 11 a name or include matched
// nothing (the first of 3, 1, 11 that applies).
enum ReadStatus { READ_GOOD = 0, READ_MEMBER_FAILED = 1, READ_UNREADABLE = 3, READ_NOTHING_MATCHED = 11 };

int read_archives(const Options &options);

}  // namespace zuv

#endif

// The module's limits, each with its reason, and the checks between those
// that depend on each other. The buffers are fixed: texts longer than the
// format lets them be are cut silently, as the format allows. What the
// platform's memory decides is in platform_limits.h, one per platform;
// the format's own sizes are in format/zuv_format.h.
#ifndef ZEDEVU_LIMITS_H
#define ZEDEVU_LIMITS_H

#include "format/zuv_format.h"

enum {
    // The copies of the last header's texts: a stored name of up to 511
    // characters, a comment of up to 2047, each with its NUL. Both fit in
    // one basic header with room to spare.
    NAME_BUFFER_SIZE = 512,
    COMMENT_BUFFER_SIZE = 2048,

    // File specs of one run; one more is "Prilis mnoho parametru".
    MAX_FILE_SPECS = 64,
    // Characters of the default-switch line at the head of a comment.
    COMMENT_SWITCH_MAX = 80,
    // The target directory: 510 characters and the NUL; a typed one gets
    // its '\' inside the same room.
    TARGET_DIR_CAPACITY = 511,
    // The own file's path: 512 characters and the NUL.
    ARCHIVE_PATH_CAPACITY = 513,
    // A target path, the target directory and a member's name together:
    // 511 characters and the NUL, beyond which DOS could create nothing
    // anyway; a longer one refuses its member.
    TARGET_PATH_CAPACITY = 512,
    // The file the exit clean-up deletes, a target path's directory and
    // the temporary name; also every directory prefix of a target path.
    OUTPUT_NAME_CAPACITY = 512,
    // One answer typed at a question; more is read and dropped.
    ANSWER_BUFFER_SIZE = 40,
    // The own file's stream buffer.
    ARCHIVE_BUFFER_SIZE = 8192,

    // A DOS command tail holds at most 126 characters before its carriage
    // return; a display notice is one, with its count byte and a NUL.
    COMMAND_TAIL_MAX = 126,
    DISPLAY_NOTICE_SIZE = 1 + COMMAND_TAIL_MAX + 2 + 1,
    // DOS takes an environment block for a child only below 8 KiB.
    ENVIRONMENT_BLOCK_LIMIT = 8192,
    // The envelope's signature as text: the whole field and a NUL.
    SIGNATURE_TEXT_SIZE = SIGNATURE_FIELD_SIZE + 1
};

// Any directory prefix of a target path is copied into a buffer of the
// output name's size (creating directories), and a target path's
// directory takes the temporary's name there.
static_assert(OUTPUT_NAME_CAPACITY >= TARGET_PATH_CAPACITY, "a target path's prefixes fit the output name");
// The target directory is part of every target path; were it longer, no
// member could ever be written below it.
static_assert(TARGET_DIR_CAPACITY <= TARGET_PATH_CAPACITY, "a target directory leaves room for a name");
// The list of file specs holds what the command line may give
// and counts it in 16 bits.
static_assert(MAX_FILE_SPECS <= 0x7FFF, "the list's count is 16 bits");
// The envelope's pass over the own file looks for a break once per
// buffer, counting bytes with a mask.
static_assert((ARCHIVE_BUFFER_SIZE & (ARCHIVE_BUFFER_SIZE - 1)) == 0, "the break poll counts whole buffers");

#endif

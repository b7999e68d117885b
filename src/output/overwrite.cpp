// Member output: whether an existing target may be written (the update
// switches and the "Prepsat? " question) and the creation of the missing
// directories of a target path.
#include <stdio.h>
#include <string.h>

#include "base/run_state.h"
#include "output/output.h"
#include "output/run_engine.h"
#include "platform/platform.h"
#include "report/console.h"

// Read-only, hidden, system and directory: hidden and system directories
// count as directories that exist.
enum { DIRECTORY_SEARCH_MASK = 0x17 };

bool file_exists(const char *path) {
    unsigned attributes;
    return dos_get_attributes(path, &attributes) == 0;
}

uint32_t file_stamp(const char *path) {
    // DOS cannot open a directory as a file; asking first gives the same
    // answer on every platform, including those that can.
    unsigned attributes;
    if (dos_get_attributes(path, &attributes) == 0 && (attributes & DOS_ATTR_DIRECTORY)) return 0;
    FILE *file = dos_open(path, "rb");
    if (!file) return 0;
    uint32_t stamp = 0;
    if (dos_get_stamp(file, &stamp) != 0) stamp = 0;
    fclose(file);
    return stamp;
}

// DOS takes '/' for a separator as well as '\\', and so does the native
// mapping, so both count wherever a path is split.
bool is_separator(char c) { return c == '\\' || c == '/'; }

const char *final_name(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (is_separator(*p) || *p == ':') name = p + 1;
    return name;
}

const char *skip_path_prefix(const char *path) {
    const char *p = path;
    if (p[0] && p[1] == ':') p += 2;
    if (p[0] == '.') {
        if (p[1] == '.' && is_separator(p[2])) p++;
        if (is_separator(p[1])) p++;
    }
    if (is_separator(p[0])) p++;
    return p;
}

const char *next_separator(const char *position, unsigned file_type) {
    if (!*position) return 0;
    const char *p = position;
    while (*p && !is_separator(*p)) p++;
    if (*p) return p;
    return file_type == TYPE_DIRECTORY ? p : 0;
}

// Two dots or more alone: DOS reads three or more as a way up, as it
// reads "..".
static bool dots_alone(const char *from, const char *end) {
    if (end - from < 2) return false;
    for (const char *p = from; p < end; p++)
        if (*p != '.') return false;
    return true;
}

// Drops a drive prefix, leading separators and every component of dots
// alone (with the separator behind it), so that the path stays below where
// it starts. Empty components go as well: they add nothing to the path.
void keep_inside(char *path) {
    const char *from = path;
    if (from[0] && from[1] == ':') from += 2;
    char *to = path;
    while (*from) {
        while (is_separator(*from)) from++;
        const char *end = from;
        while (*end && !is_separator(*end)) end++;
        bool upward = dots_alone(from, end);
        if (*end) end++;  // the component's separator goes with it
        if (!upward)
            while (from < end) *to++ = *from++;
        from = end;
    }
    *to = 0;
}

static void print_no_directory(const char *path) {
    printf("Nemohu vytvorit adresar ");
    print_name(path, 0);
    printf("\n");
}

// "%-12s" and a reason: the path padded to 12 characters, then the text.
static void print_reason(const char *path, const char *reason) {
    print_name(path, 12);
    printf("%s", reason);
}

void create_directories(const char *path, unsigned file_type) {
    char prefix[OUTPUT_NAME_CAPACITY];
    bool permitted = switch_on('Y') || switch_on('M');
    const char *position = skip_path_prefix(path);
    for (;;) {
        const char *separator = next_separator(position, file_type);
        if (!separator) return;
        size_t length = (size_t)(separator - path);
        if (length >= sizeof prefix) return;  // cannot happen: see OUTPUT_NAME_CAPACITY
        memcpy(prefix, path, length);
        prefix[length] = 0;
        unsigned attributes;
        if (dos_find_first(prefix, DIRECTORY_SEARCH_MASK, &attributes) == 0) {
            if (!(attributes & DOS_ATTR_DIRECTORY)) {
                print_no_directory(path);
                return;
            }
        } else {
            if (!permitted) {
                print_name(path, 0);
                printf(", mam vytvorit adresar? ");
                if (!ask_yes_no()) return;
                permitted = true;
            }
            if (dos_make_directory(prefix) != 0) {
                print_no_directory(prefix);
                return;
            }
        }
        if (!*separator) return;  // a directory member's own directory was the last step
        position = separator + 1;
    }
}

static const char EXISTS[] = " jiz na disku existuje. ";
static const char NOT_OLDER[] = " na disku je stejny nebo novejsi. ";

int decide_overwrite(const char *target_path) {
    const MemberHeader *m = &run_engine.archive.member;
    if (!file_exists(target_path)) {
        if (switch_on('F')) {
            print_reason(target_path, " neexistuje, ");
            return ANSWER_SKIP;
        }
        create_directories(target_path, m->file_type);
        return ANSWER_EXTRACT;
    }
    if (switch_on('N')) {
        print_reason(target_path, EXISTS);
        return ANSWER_SKIP;
    }
    uint32_t disk_stamp = file_stamp(target_path);
    bool newer = m->date_time > disk_stamp;
    if (!switch_on('C') && (switch_on('F') || switch_on('U')) && !newer) {
        print_reason(target_path, NOT_OLDER);
        return ANSWER_SKIP;
    }
    if (switch_on('Y') || switch_on('O')) return ANSWER_EXTRACT;
    print_reason(target_path, newer ? EXISTS : NOT_OLDER);
    printf("Prepsat? ");
    return ask_yes_no() ? ANSWER_EXTRACT : ANSWER_SKIP;
}

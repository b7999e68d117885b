// Member output: extracting or testing the member whose header was read
// last, from the target path to the CRC result, date, time and attributes.
#include <stdio.h>
#include <string.h>

#include "base/run_state.h"
#include "output/output.h"
#include "output/run_engine.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "report/console.h"

static char target_path[TARGET_PATH_CAPACITY];
// Even file types are binary, odd ones text; directories are never opened.
static const char *const OPEN_MODES[2] = {"wb", "w"};

// Attribute bits a file is given: archive, system, hidden and read-only.
enum { FILE_ATTRIBUTE_MASK = 0x27 };

void skip_member_data(void) {
    skip_member_data(run_engine.archive);
    stop_on_failure();
}

void skip_member(void) {
    printf("Preskakuji ");
    print_name(run_engine.archive.member.name, 0);
    printf("\n");
    skip_member_data();
}

int refuse_garbled(void) {
    if (!run_engine.archive.member.garbled || switch_on('G')) return 0;
    printf("Soubor je zasifrovan. ");
    skip_member();
    return 1;
}

void set_file_stamp(const char *path, uint32_t stamp) {
    FILE *file = dos_open(path, "r+b");
    if (!file) return;
    dos_set_stamp(file, stamp);
    fclose(file);
}

void set_attributes(const char *path, unsigned attributes) { dos_set_attributes(path, attributes & FILE_ATTRIBUTE_MASK); }

bool member_crc_matches(void) { return ~run_engine.archive.crc == run_engine.archive.member.file_crc; }

void decode_and_check(void) {
    const MemberHeader *m = &run_engine.archive.member;
    bool directory = m->file_type == TYPE_DIRECTORY;
    if (switch_on('K')) printf("%10ld bajtu, ", (long)m->original_size);
    if (!directory) run.state.progress_total = m->original_size;
    decode_member(run_engine);
    stop_on_failure();
    if (!directory) show_progress(run.state.progress_total);
    // Bytes behind the last code (or in a directory's data) are the
    // member's too, not the next header; passed over after the last
    // notice, which shows what decoding left.
    skip_member_data();
    if (member_crc_matches()) {
        printf("OK   \n");
    } else {
        // Its line ends, as "OK" does, so that the next message (the next
        // member, the totals) starts a line of its own.
        printf("Chyba v kontrolnim souctu (CRC)!\n");
        count_one(run.state.error_count);
    }
}

// The member's file cannot be created: one error, and the member is
// passed over. The path is shown from two parts, so that a path too long
// for its buffer is shown whole as well.
static void print_cannot_open(const char *path_start, const char *path_rest) {
    printf("Nemohu otevrit ");
    print_name(path_start, 0);
    print_name(path_rest, 0);
    printf("\n");
}

static int refuse_output_file(const char *path_start, const char *path_rest) {
    print_cannot_open(path_start, path_rest);
    skip_member();
    count_one(run.state.error_count);
    return 0;
}

// The target directory and the name part. A path too long for DOS, a name
// DOS cannot hold and a name the host would read as another path cannot be
// created: the member is refused like a file that cannot be opened, before
// any question, and the whole path is shown from its two parts.
static int build_target_path(void) {
    // The name part once it cannot lead out of the target directory; on
    // the stack, as it is needed only here.
    char name_part[NAME_BUFFER_SIZE];
    const MemberHeader *m = &run_engine.archive.member;
    const char *name = run.options.full_paths ? m->name : m->base_name;
    memcpy(name_part, name, strlen(name) + 1);  // names end inside their buffer
    keep_inside(name_part);
    size_t dir_length = strlen(run.options.target_dir);
    size_t name_length = strlen(name_part);
    if (dir_length + name_length >= TARGET_PATH_CAPACITY) return refuse_output_file(run.options.target_dir, name_part);
    memcpy(target_path, run.options.target_dir, dir_length);
    memcpy(target_path + dir_length, name_part, name_length + 1);
    if (!name_part_dos_can_hold(name_part, m->file_type) || !dos_host_can_name(target_path))
        return refuse_output_file("", target_path);
    return 1;
}

// Whether the directory a directory member names is there now. A root and
// the current directory (an empty path) always are; a backslash at the
// end, which DOS refuses in a path, is left out of the question.
static bool directory_exists(char *path) {
    char *start = path[0] && path[1] == ':' ? path + 2 : path;
    char *end = start + strlen(start);
    if (end > start + 1 && is_separator(end[-1])) end--;
    if (end == start || (end == start + 1 && is_separator(*start))) return true;
    char kept = *end;
    *end = 0;
    unsigned attributes;
    bool found = dos_get_attributes(path, &attributes) == 0 && (attributes & DOS_ATTR_DIRECTORY);
    *end = kept;
    return found;
}

// Whether the directory a file member goes into is there now: its walk
// may have been declined or have failed.
static bool parent_directory_exists(void) {
    char *name = target_path + (final_name(target_path) - target_path);
    char kept = *name;
    *name = 0;
    bool found = directory_exists(target_path);
    *name = kept;
    return found;
}

// The temporary a member is written to, beside its target: an 8.3 name that
// DOS can create, with a digit chosen among a few, so that a name another
// run holds does not stop this one. Its path goes to output_name, which the
// exit clean-up deletes; a file of the member's own name is never touched
// until the member is complete.
static bool same_name_ignoring_case(const char *a, const char *b) {
    for (; upper_ascii(*a) == upper_ascii(*b); a++, b++)
        if (!*a) return true;
    return false;
}

static bool open_temporary(const char *mode) {
    const char *name = final_name(target_path);
    size_t dir_length = (size_t)(name - target_path);
    if (dir_length + sizeof TEMPORARY_NAME > OUTPUT_NAME_CAPACITY) return false;
    char *temporary = run.state.output_name;
    memcpy(temporary, target_path, dir_length);
    memcpy(temporary + dir_length, TEMPORARY_NAME, sizeof TEMPORARY_NAME);
    for (int i = 0; i < TEMPORARY_TRIES; i++) {
        temporary[dir_length + TEMPORARY_DIGIT] = (char)('0' + i);
        if (same_name_ignoring_case(temporary + dir_length, name)) continue;
        run.state.output_file = dos_create_temporary(temporary, target_path, mode);
        if (run.state.output_file) return true;
        if (!file_exists(temporary)) break;  // it failed for another reason
    }
    run.state.output_name[0] = 0;
    return false;
}

// The temporary goes, and whatever had the member's name stays as it was.
static void discard_temporary(void) {
    dos_discard_temporary(run.state.output_name);
    run.state.output_name[0] = 0;
}

// The complete member takes the target's name; when that fails the
// target keeps what it had and the member counts as a file that could not
// be opened.
static bool move_into_place(void) {
    if (dos_move_into_place(run.state.output_name, target_path) == 0) {
        run.state.output_name[0] = 0;
        return true;
    }
    discard_temporary();
    print_cannot_open("", target_path);
    count_one(run.state.error_count);
    return false;
}

int extract_member(void) {
    const MemberHeader *m = &run_engine.archive.member;
    if (refuse_garbled()) return 0;
    if (!build_target_path()) return 0;
    dos_set_output_root(run.options.target_dir);
    if (decide_overwrite(target_path) != ANSWER_EXTRACT) {
        skip_member();
        return 0;
    }
    bool directory = m->file_type == TYPE_DIRECTORY;
    // A directory that could not be made (or a file in its place) fails
    // where a file's open would: one error, not a directory reported done;
    // so does a file whose directory is not there.
    if (directory ? !directory_exists(target_path) : !parent_directory_exists())
        return refuse_output_file("", target_path);
    unsigned existing = 0;
    bool replacing = !directory && dos_get_attributes(target_path, &existing) == 0;
    // DOS writes no read-only file and no file over a directory, and the
    // module's own file is being read: replacing it would lose the archive
    // (a name nothing has is not the module's). Each is refused before
    // anything is written.
    if (!directory && ((replacing && ((existing & (DOS_ATTR_READ_ONLY | DOS_ATTR_DIRECTORY)) ||
                                      dos_same_file(run_engine.archive.file, target_path))) ||
                       !open_temporary(OPEN_MODES[m->file_type & 1])))
        return refuse_output_file("", target_path);
    printf("Rozbaluji ");
    if (strcmp(m->name, target_path) != 0) {
        print_name(m->name, 12);
        printf(" do ");
    }
    print_name(target_path, 0);
    printf(", ");
    if (switch_on('K')) {
        printf(m->host_os != HOST_MSDOS && m->file_type == TYPE_BINARY ? ", binarni soubor z jineho OS!\n" : "\n");
        printf("Rozbaluji     ");
    }
    note_output_target(target_path);
    decode_and_check();
    note_output_target(0);
    if (!directory) {
        close_output_file();
        // A damaged member never takes the place of a file that was there;
        // with nothing there it stays under its name, as a damaged file.
        if (replacing && !member_crc_matches()) {
            discard_temporary();
            return 1;
        }
        if (!move_into_place()) return 0;
    }
    set_file_stamp(target_path, m->date_time);
    if (m->host_os == HOST_MSDOS) set_attributes(target_path, m->access_mode);
    run.state.output_file = 0;
    return 1;
}

int test_member(void) {
    if (refuse_garbled()) return 0;
    run.state.output_file = 0;
    printf("Kontroluji ");
    print_name(run_engine.archive.member.name, 0);
    printf("\n");
    decode_and_check();
    return 1;
}

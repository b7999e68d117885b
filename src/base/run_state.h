// Run control: the run's one record (its options, its running state and
// its file specs), zeroed at process start.
#ifndef ZEDEVU_RUN_STATE_H
#define ZEDEVU_RUN_STATE_H

#include <stdint.h>
#include <stdio.h>

#include "base/limits.h"

// Every switch letter, in the order of the flag table; 'H' comes last and
// shares the flag of '?' in front of it.
#define SWITCH_LETTERS "ELTVXABCDFGIKMNOPSUWYZ*?H"
enum { SWITCH_FLAG_COUNT = sizeof SWITCH_LETTERS - 1 - 1 };
static_assert(SWITCH_LETTERS[SWITCH_FLAG_COUNT] == 'H' && SWITCH_LETTERS[SWITCH_FLAG_COUNT - 1] == '?',
              "'H' is the one letter without a flag of its own");
static_assert(SWITCH_FLAG_COUNT == 24, "the switches the help text documents, and -* and -?");

struct RunOptions {
    bool flag[SWITCH_FLAG_COUNT];
    char switch_char;             // 0 until the first switch argument fixes it
    bool switches_ended;
    bool had_arguments;
    char target_dir[TARGET_DIR_CAPACITY];
    const char *password;
    const char *raw_specs[MAX_FILE_SPECS];
    int raw_spec_count;
    bool verbose_listing;
    bool full_paths;
    bool help_requested;
};

struct RunState {
    char archive_path[ARCHIVE_PATH_CAPACITY];
    const char *program_name;
    bool banner_shown;
    // Counted with count_one, 32 bits wide: they never wrap, so that a run
    // of 32768 errors still fails. Printed with "%5d".
    int32_t error_count;
    int32_t files_done;
    int32_t total_uncompressed;
    int32_t total_compressed;
    FILE *output_file;
    char output_name[OUTPUT_NAME_CAPACITY];
    bool envelope_intact;
    char envelope_signature[SIGNATURE_TEXT_SIZE];
    char run_mode;
    bool stdout_to_null;          // the -* redirection is in force
    // The size progress is measured against, set before each member.
    int32_t progress_total;
    // Set while the file being written is the display program; barred stays
    // set once this run has written it where the archive may not run programs.
    bool display_program_busy;
    bool display_program_barred;
    // Standard input: its end or a Ctrl-Z has been met, and nothing more is
    // read; the last line read found it ended before any character, as any
    // further one would.
    bool input_ended;
    bool line_missing;
};

// One more of a count of the run; a count stops at its largest value
// rather than wrap round to a negative one.
inline void count_one(int32_t &counter) {
    if (counter < INT32_MAX) counter++;
}

// The file specs of the run: each entry from the heap, freed only by
// reset_module_state.
struct FileSpecList {
    char *entries[MAX_FILE_SPECS];
    int16_t count;
};

// The run: its options, its state and its file specs, one record zeroed at
// process start.
struct Run {
    RunOptions options;
    RunState state;
    FileSpecList file_specs;
};

extern Run run;

// Index of a switch letter in the flag table; -1 when it is none.
int switch_index(char letter);
// Whether the switch of this letter (upper case, or '*' '?') is on.
bool switch_on(char letter);

#endif

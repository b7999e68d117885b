// Run control: start-up, the run driver, fatal errors, Ctrl-Break and the
// exit clean-up.
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "base/crc32.h"
#include "control/control.h"
#include "envelope/envelope.h"
#include "output/output.h"
#include "output/run_engine.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "select/select.h"

// Drives one run from start-up to exit. zedevu_main prepares run_state and run_options and
// classifies the arguments; run_archive then opens the module's own file, reads the first header,
// settles command and file specs, asks its questions, checks the envelope and hands the members to
// extraction, testing or listing. Switches from the archive comment have to be in run_options
// before choose_command and build_spec_list read them. This buffer is static because the archive
// stream uses it until it is closed.
static char archive_buffer[ARCHIVE_BUFFER_SIZE];

void exit_cleanup(void) {
    // A break acted on now would end the process again from inside the
    // clean-up, before the part file is gone.
    dos_set_break_handler(0);
    if (run.state.output_file) {
        fclose(run.state.output_file);
        run.state.output_file = 0;
    }
    if (run.state.output_name[0]) {
        dos_delete(run.state.output_name);
        run.state.output_name[0] = 0;
    }
    if (run.state.stdout_to_null) {
        run.state.stdout_to_null = false;
        dos_stdout_restore();
    }
}

// Cuts the text to capacity - 1 characters and ends it with a NUL: with capacity 4, "ABCDE"
// becomes "ABC". Capacity must be at least 1, since the NUL is written regardless.
static void copy_text(char *dest, const char *source, unsigned capacity) {
    unsigned i = 0;
    for (; source[i] && i + 1 < capacity; i++) dest[i] = source[i];
    dest[i] = 0;
}

static bool ends_with_exe(const char *path) {
    size_t length = strlen(path);
    // The length test comes first, as a shorter path would put the comparison before its start.
    // The match is case-sensitive.
    return length >= 4 && strcmp(path + length - 4, ".EXE") == 0;
}

void find_own_path(char *dest, const char *first_argument) {
    // The major version is in the high byte, so 0x020B is 2.11. There a path that does not end in
    // .EXE is rejected, and the fixed name below overwrites it, to be looked up in the current
    // directory.
    unsigned version = dos_version();
    if (version >= 0x0300) {
        copy_text(dest, first_argument ? first_argument : "", ARCHIVE_PATH_CAPACITY);
        return;
    }
    if (version == 0x020B && dos2_program_path(dest, ARCHIVE_PATH_CAPACITY) && ends_with_exe(dest))
        return;
    copy_text(dest, "ZEDEVU.EXE", ARCHIVE_PATH_CAPACITY);
}

// The name after the last separator; '/' counts too, so that a host path
// given to the native build names the program the same way.
static const char *after_last_separator(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

static void choose_command(void) {
    run.state.run_mode = 'E';
    if (switch_on('L')) {
        run.state.run_mode = 'L';
    } else if (switch_on('V')) {
        run.state.run_mode = 'L';
        run.options.verbose_listing = true;
    } else if (switch_on('T')) {
        run.state.run_mode = 'T';
    } else if (switch_on('E')) {
        run.options.full_paths = false;
    } else {
        run.options.full_paths = true;  // -x, and the default command
    }
}

static void build_spec_list(void) {
    if (run.options.raw_spec_count == 0) run.options.raw_specs[run.options.raw_spec_count++] = "*.*";
    to_upper_text(run.options.target_dir);
    // Each file spec is uppercased in a copy before it joins the list;
    // longer ones are cut, as no member name can match beyond this length.
    // The copy lives on the stack, which is shallow here, to leave the DOS
    // heap the room.
    char spec_copy[NAME_BUFFER_SIZE];
    for (int i = 0; i < run.options.raw_spec_count; i++) {
        copy_text(spec_copy, run.options.raw_specs[i], sizeof spec_copy);
        // Natively '/' separates in a spec as it does in a target directory.
        host_separators_to_dos(spec_copy);
        to_upper_text(spec_copy);
        spec_list_add(spec_copy);
    }
}

static void ask_target_directory(void) {
    char *target = run.options.target_dir;
    if (target[0]) {
        // It may come from the archive's default-switch line.
        printf("\nRozbalit soubory do adresare ");
        print_name(target, 0);
        printf(" ? ");
        if (ask_yes_no()) return;
    }
    printf("Kam se maji soubory rozbalit? (ENTER = aktivni adresar): ");
    read_console_line(target, TARGET_DIR_CAPACITY - 1);
    trim_blanks(target);
    if (!target[0]) return;
    host_separators_to_dos(target);
    size_t length = strlen(target);
    if (target[length - 1] != '\\') {
        target[length] = '\\';
        target[length + 1] = 0;
    }
    to_upper_text(target);
}

static void start_display_notice(void) {
    run.state.run_mode = '+';
    run.state.progress_total = 0;
    send_notice("+", 0, 0);
}

static void open_archive(void) {
    FILE *archive = dos_open(run.state.archive_path, "rb");
    if (!archive) fatal_error("Nemohu otevrit %s", run.state.archive_path);
    setvbuf(archive, archive_buffer, _IOFBF, ARCHIVE_BUFFER_SIZE);
    attach_run_engine(archive);
}

// The header behind the one read last: 1 for a member, 0 at the end marker.
static int next_header(bool main_header) {
    int got = read_member_header(run_engine.archive, main_header);
    stop_on_failure();
    return got;
}

static void show_archive_intro(const char *comment) {
    if (switch_on('*') && !switch_on('Y')) run.options.flag[switch_index('*')] = false;
    if (switch_on('*')) {
        dos_stdout_to_null();
        run.state.stdout_to_null = true;
    }
    print_banner();
    printf("Zpracovavam archiv: %s\n", run.state.archive_path);
    run.state.banner_shown = true;
    char stamp[20];
    format_stamp(stamp, run_engine.archive.member.date_time);
    printf("Archiv vytvoren   : %s\n", stamp);
    if (switch_on('A'))
        printf("%s", comment);
    else
        print_comment(comment);
}

static void member_loop(void) {
    while (next_header(false)) {
        poll_break();
        int selection = select_member();
        if (!selection) {
            skip_member_data();
            continue;
        }
        switch (run.state.run_mode) {
        case 'E':
            if (extract_member()) count_one(run.state.files_done);
            break;
        case 'T':
            if (test_member()) count_one(run.state.files_done);
            break;
        default:
            list_member();
            count_one(run.state.files_done);
            skip_member_data();
            break;
        }
    }
}

static void print_totals(void) {
    if (run.state.run_mode == 'L' && run.state.files_done > 0) {
        unsigned ratio = (uint16_t)ratio_permille(run.state.total_compressed, run.state.total_uncompressed);
        printf("------------ ---------- ---------- -----\n");
        printf(" %5d files %10ld %10ld %u.%03u\n", run.state.files_done, (long)run.state.total_uncompressed,
               (long)run.state.total_compressed, ratio / 1000, ratio % 1000);
    } else {
        printf("%5d soubor(u)\n", run.state.files_done);
    }
}

int verify_envelope(char *signature) {
    printf("*** Overuji platnost bezpecnostni obalky ... ");
    fflush(stdout);  // the pass over the file can take a while
    EnvelopePoll poll = {poll_break_status, 0};
    int failures = check_envelope(run_engine.archive, run_engine.digest_block, poll, signature);
    stop_on_failure();
    if (failures == 0) {
        printf("Bezpecnostni obalka je neporusena!\n");
        run.state.envelope_intact = true;
    }
    return failures;
}

void run_archive(void) {
    if (switch_on('D')) start_display_notice();
    open_archive();
    locate_archive(run_engine.archive);
    stop_on_failure();
    // An end marker where the main header must be.
    if (!next_header(true)) {
        note_failure(run_engine.archive.status, ENGINE_DAMAGED_HEADER);
        stop_on_failure();
    }
    const char *comment = run_engine.archive.member.comment;
    if (!run.options.had_arguments) comment = apply_comment_switches(comment);
    show_archive_intro(comment);
    choose_command();
    if (switch_on('G') && !run.options.password[0]) fatal_error("Postradam heslo");
    build_spec_list();
    if (run.state.run_mode == 'E' && !switch_on('Y') && !switch_on('W')) {
        printf("Pokracovat s rozbalovanim? ");
        if (!ask_yes_no()) dos_exit(1);
    }
    if (switch_on('B')) ask_target_directory();
    if (run_engine.archive.envelope_present && !switch_on('S') && verify_envelope(run.state.envelope_signature)) {
        dos_pause_seconds(5);
        fatal_error("\n*** Archiv opatreny bezpecnostni obalkou je poskozen!");
    }
    run_engine.keystream.password = run.options.password;
    member_loop();
    print_totals();
    fclose(run_engine.archive.file);
    run_engine.archive.file = 0;
    if (run.state.envelope_intact) {
        // The signature is the archive's text, one line as a name is.
        printf("\n*** Neporusena bezpecnostni obalka obsahuje tento podpis:\n*** ");
        print_name(run.state.envelope_signature, 0);
        printf("\n");
    }
    if (switch_on('D')) {
        run.state.run_mode = '-';
        send_notice(run_engine.archive.member.name, run_engine.archive.compressed_left, 0);
    }
}

int zedevu_main(int argc, char **argv) {
    crc_make_table();
    run.state.output_name[0] = 0;
    run.options.target_dir[0] = 0;
    run.options.password = "";
    find_own_path(run.state.archive_path, argc > 0 ? argv[0] : "");
    run.state.program_name = after_last_separator(run.state.archive_path);
    dos_at_exit(exit_cleanup);
    dos_set_break_handler(on_break);
    for (int i = 1; i < argc; i++) {
        if (!argv[i][0]) continue;  // an empty argument means nothing here
        run.options.had_arguments = true;
        classify_argument(argv[i]);
    }
    if (run.options.help_requested) {
        print_banner();
        print_usage();
        dos_exit(0);
    }
    run_archive();
    if (run.state.error_count > 0) fatal_error("Doslo k %5d chybam!", run.state.error_count);
    dos_exit(0);
}

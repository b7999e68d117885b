// Listing: the column header and the rows of the l and v commands, and the
// run's size totals.
#include <stdio.h>
#include <string.h>

#include "base/run_state.h"
#include "output/run_engine.h"
#include "progress/progress.h"
#include "report/console.h"
#include "select/select.h"

enum { NAME_COLUMN_WIDTH = 12 };

// Type letters indexed by file type: 0 binary, 1 text, 3 directory; type 2
// and every type beyond 3 show the '?' at index 2.
static const char TYPE_LETTERS[] = "BT?D";
static const char PATH_MARKS[] = " +";
static const char GARBLE_MARKS[] = " G";

// The host systems by host_os; the last entry stands for every number the
// table does not name, so that no host value reads past it.
static const char *const HOST_NAMES[] = {"MS-DOS", "PRIMOS", "UNIX", "AMIGA", "MAC-OS", "?"};
static const unsigned UNKNOWN_HOST = sizeof HOST_NAMES / sizeof HOST_NAMES[0] - 1;

static const char *host_name(unsigned host_os) { return HOST_NAMES[host_os < UNKNOWN_HOST ? host_os : UNKNOWN_HOST]; }

static char type_letter(unsigned file_type) { return TYPE_LETTERS[file_type < 4 ? file_type : 2]; }

void attribute_text(char *buffer, unsigned attributes) {
    strcpy(buffer, "---W");
    if (attributes & 0x20) buffer[0] = 'A';
    if (attributes & 0x04) buffer[1] = 'S';
    if (attributes & 0x02) buffer[2] = 'H';
    if (attributes & 0x01) buffer[3] = 'R';
}

void print_listing_header(void) {
    if (run.options.verbose_listing)
        printf("Kompletni jmeno souboru/Komentar\nRev Host OS  ");
    else
        printf("Soubor       ");
    printf("  Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n");
    printf("------------ ---------- ---------- ----- ----------------- -------- ---- ----\n");
}

// What stands in front of the size columns: the full name, the comment and
// the version and host (v), or the base name (l).
static void print_name_part(const MemberHeader *m) {
    if (run.options.verbose_listing) {
        print_name(m->name, NAME_COLUMN_WIDTH);
        printf("\n");
        if (m->comment[0]) {
            if (switch_on('A'))
                printf("%s", m->comment);
            else
                print_comment(m->comment);
        }
        printf("%2d  %-8s ", m->archiver_version, host_name(m->host_os));
    } else {
        print_name(m->base_name, NAME_COLUMN_WIDTH);
        // Behind a longer name the numbers keep their columns on a row of their own.
        printf(strlen(m->base_name) > NAME_COLUMN_WIDTH ? "\n             " : " ");
    }
}

void list_member(void) {
    const MemberHeader *m = &run_engine.archive.member;
    if (run.state.files_done == 0) print_listing_header();
    unsigned ratio = (uint16_t)ratio_permille(m->compressed_size, m->original_size);
    run.state.total_uncompressed = wrap_add(run.state.total_uncompressed, m->original_size);
    run.state.total_compressed = wrap_add(run.state.total_compressed, m->compressed_size);
    char stamp[20];
    format_stamp(stamp, m->date_time);
    char attributes[5] = "";
    if (m->host_os == HOST_MSDOS) attribute_text(attributes, m->access_mode);
    print_name_part(m);
    // The stamp without the century: a two-digit year.
    printf("%10ld %10ld %u.%03u %s %08lX %4s %c%c%u%c\n", (long)m->original_size, (long)m->compressed_size,
           ratio / 1000, ratio % 1000, stamp + 2, (unsigned long)m->file_crc, attributes, type_letter(m->file_type),
           PATH_MARKS[m->base_name_offset > 0], (unsigned)m->method, GARBLE_MARKS[m->garbled]);
}

// Progress indication: the percentage field and the display program.
#include "progress/progress.h"

int32_t progress_total;

void show_progress(int32_t bytes_done) { (void)bytes_done; }

void run_display_program(const char *program, char *notice) {
    (void)program;
    (void)notice;
}

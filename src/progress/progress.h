// Progress indication: the percentage, the display program, the ratio helper.
#ifndef ZEDEVU_PROGRESS_H
#define ZEDEVU_PROGRESS_H

#include <stdint.h>

#include "base/limits.h"

#define DISPLAY_PROGRAM_NAME "ZUV$DISP.EXE"

// The bytes done of the member being decoded: a percentage, or with -d a
// notice for the display program.
void show_progress(int32_t bytes_done);
// A notice for the display program (poll, bar and the notice's size as
// show_progress's), of a member name and its compressed bytes left.
void send_notice(const char *name, int32_t left, int32_t bytes_done);
int32_t ratio_permille(int32_t part, int32_t whole);
// a + b wrapping as 32-bit values do, the way the totals and the ratio's
// overflow test need it: added unsigned, so that the wrap is defined.
int32_t wrap_add(int32_t a, int32_t b);
void run_display_program(const char *program, char *notice);
// The member file about to be written (0 once it is done): while it is the
// display program no notice goes out, and where the archive may not run
// programs of its own none goes out after it either.
void note_output_target(const char *target_path);
bool names_display_program(const char *path);

#endif

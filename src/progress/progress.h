// Progress indication: the percentage, the display program, the ratio helper.
#ifndef ZEDEVU_PROGRESS_H
#define ZEDEVU_PROGRESS_H

#include <stdint.h>

#define DISPLAY_PROGRAM_NAME "ZUV$DISP.EXE"
enum { DISPLAY_NOTICE_SIZE = 130 };

extern int32_t progress_total;

void show_progress(int32_t bytes_done);
int32_t ratio_permille(int32_t part, int32_t whole);
void run_display_program(const char *program, char *notice);

#endif

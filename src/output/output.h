// Member output: extraction and testing, the overwrite policy and
// directory creation, above the decoders; the data sink below them has
// its own header.
#ifndef ZEDEVU_OUTPUT_H
#define ZEDEVU_OUTPUT_H

#include <stdint.h>

#include "base/limits.h"
#include "output/dos_names.h"
#include "output/sink.h"

enum OverwriteAnswer { ANSWER_SKIP = 0, ANSWER_EXTRACT = 1 };

int extract_member(void);
int test_member(void);
void decode_and_check(void);
// Whether the CRC of the member just decoded matches its header's.
bool member_crc_matches(void);
// Passes over what is left of the member's data; a failure ends the run.
void skip_member_data(void);
void skip_member(void);
int refuse_garbled(void);
void set_file_stamp(const char *path, uint32_t stamp);
void set_attributes(const char *path, unsigned attributes);

int decide_overwrite(const char *target_path);
void create_directories(const char *path, unsigned file_type);
bool file_exists(const char *path);
uint32_t file_stamp(const char *path);
const char *skip_path_prefix(const char *path);
const char *next_separator(const char *position, unsigned file_type);
// Drops a drive prefix, leading separators, empty components and every
// component of two or more dots alone, so that the path stays below where
// it starts.
void keep_inside(char *path);
// '\\', and '/' too, as DOS takes it: every split of a path uses both.
bool is_separator(char c);
// Where the last name of a path begins: behind its last separator or its
// drive colon.
const char *final_name(const char *path);


#endif

// Selection and listing: file specs, wildcard matching, listings.
#ifndef ZEDEVU_SELECT_H
#define ZEDEVU_SELECT_H

#include <stdint.h>

#include "base/limits.h"


void spec_list_add(const char *spec);
// One-based position of an exact, case-sensitive match, or 0.
int spec_list_find(const char *text);
int select_member(void);
// Length through the last backslash or colon: "C:\A\B.TXT" gives 5.
int path_part_length(const char *text);
int wildcard_match(const char *name, const char *pattern);

void list_member(void);
void print_listing_header(void);
// Writes five bytes with the terminator; 0x21 gives "A--R".
void attribute_text(char *buffer, unsigned attributes);

#endif

// Listing: the rows of the l and v commands.
#include "select/select.h"

void list_member(void) {}

// Selection: the file specifications of the run and the member selection.
#include "select/select.h"

FileSpecList file_spec_list;

void spec_list_add(const char *spec) { (void)spec; }

int select_member(void) { return 1; }

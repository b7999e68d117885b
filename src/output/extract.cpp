// Member output: extraction and testing of one member.
#include "archive/archive.h"
#include "output/output.h"

int extract_member(void) {
    skip_member_data();
    return 0;
}

int test_member(void) {
    skip_member_data();
    return 0;
}

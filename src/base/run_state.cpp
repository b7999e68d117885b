// Run control: the run's record and the switch flags looked up by letter.
#include <string.h>

#include "base/run_state.h"

Run run;

int switch_index(char letter) {
    const char *found = strchr(SWITCH_LETTERS, letter);
    if (!letter || !found) return -1;
    int index = (int)(found - SWITCH_LETTERS);
    return index < SWITCH_FLAG_COUNT ? index : switch_index('?');  // 'H' shares the flag of '?'
}

bool switch_on(char letter) {
    int index = switch_index(letter);
    return index >= 0 && run.options.flag[index];
}

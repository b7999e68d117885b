// Selection: the file specs of the run, wildcard matching of names
// and the choice of the members a run touches.
//
// A name is matched as two components, the part before its first dot and
// the part after it; '*' and '?' act within one component, the way DOS
// matches 8.3 names.
#include <stdlib.h>
#include <string.h>

#include "base/run_state.h"
#include "output/run_engine.h"
#include "report/console.h"
#include "report/report.h"
#include "select/select.h"


int spec_list_find(const char *text) {
    for (int i = 0; i < run.file_specs.count; i++)
        if (strcmp(run.file_specs.entries[i], text) == 0) return i + 1;
    return 0;
}

// The callers keep to MAX_FILE_SPECS: the command line accepts no more
// file specs than that, and the default "*.*" comes only when there
// are none.
void spec_list_add(const char *spec) {
    if (spec_list_find(spec)) return;
    size_t size = strlen(spec) + 1;
    char *copy = (char *)malloc(size);
    if (!copy) fatal_error("Nedostatek pameti");
    memcpy(copy, spec, size);
    run.file_specs.entries[run.file_specs.count++] = copy;
}

int path_part_length(const char *text) {
    int length = 0;
    for (int i = 0; text[i]; i++)
        if (text[i] == '\\' || text[i] == ':') length = i + 1;
    return length;
}

static bool at_component_end(const char *name) { return *name == 0 || *name == '.'; }

int wildcard_match(const char *name, const char *pattern) {
    if (strcmp(pattern, "*.*") == 0) return 1;
    while (*pattern) {
        char c = *pattern;
        if (c == '*') {
            // The rest of the component matches; pattern characters up to
            // the pattern's next dot are passed over unused.
            while (!at_component_end(name)) name++;
            while (*pattern && *pattern != '.') pattern++;
            continue;
        }
        if (c == '?') {
            if (!at_component_end(name)) name++;
            pattern++;
            continue;
        }
        if (c == '.' && *name == 0) {
            pattern++;  // "FILE." and "FILE.*" match a name without a dot
            continue;
        }
        if (*name == 0 || upper_ascii(*name) != upper_ascii(c)) return 0;
        name++;
        pattern++;
    }
    return *name == 0;
}

// Whether one entry selects the member last read. Without -p an entry
// without a path part matches by base name in every directory; otherwise the
// stored path must be exactly the entry's path part.
static bool entry_selects(const char *entry) {
    const MemberHeader *m = &run_engine.archive.member;
    int path_length = path_part_length(entry);
    if (!switch_on('P') && path_length == 0) return wildcard_match(m->base_name, entry);
    return path_length == (int)m->base_name_offset && strncmp(entry, m->name, (size_t)path_length) == 0 &&
           wildcard_match(m->base_name, entry + path_length);
}

int select_member(void) {
    for (int i = 0; i < run.file_specs.count; i++)
        if (entry_selects(run.file_specs.entries[i])) return i + 1;
    return 0;
}

// DOS paths on a Linux file system: drive prefixes, separators and the
// case-insensitive lookup of existing components.
#include "platform/posix/dos_path.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

static bool append(char *dest, size_t capacity, size_t *length, const char *text, size_t text_length) {
    if (*length + text_length >= capacity) return false;
    memcpy(dest + *length, text, text_length);
    *length += text_length;
    dest[*length] = 0;
    return true;
}

// The entry of directory whose name equals name without regard to ASCII
// case; the exact name wins. Writes it into found (capacity NAME_MAX + 1).
static bool find_entry(const char *directory, const char *name, char *found) {
    DIR *dir = opendir(directory[0] ? directory : ".");
    if (!dir) return false;
    bool matched = false;
    while (struct dirent *entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name) == 0) {
            strcpy(found, entry->d_name);
            matched = true;
            if (strcmp(entry->d_name, name) == 0) break;
        }
    }
    closedir(dir);
    return matched;
}

// Without a mapping a drive's root is the host root and a drive-relative
// path is relative to the current directory: nothing goes in front.
static bool drive_root(char letter, char *host_path, size_t capacity, size_t *length) {
    char variable[] = "ZEDEVU_DRIVE_X";
    variable[sizeof variable - 2] = (char)((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter);
    const char *root = getenv(variable);
    if (root && root[0]) {
        if (!append(host_path, capacity, length, root, strlen(root))) return false;
        return append(host_path, capacity, length, "/", 1);
    }
    return true;
}

bool map_dos_path(const char *dos_path, char *host_path, size_t capacity) {
    size_t length = 0;
    host_path[0] = 0;
    const char *p = dos_path;
    if (p[0] && p[1] == ':') {
        if (!drive_root(p[0], host_path, capacity, &length)) return false;
        p += 2;
    }
    if (*p == '\\' || *p == '/') {
        if (!append(host_path, capacity, &length, "/", 1)) return false;
        while (*p == '\\' || *p == '/') p++;
    }
    bool parent_exists = true;
    while (*p) {
        const char *end = p;
        while (*end && *end != '\\' && *end != '/') end++;
        size_t component_length = (size_t)(end - p);
        char component[NAME_MAX + 1];
        if (component_length > NAME_MAX) return false;
        memcpy(component, p, component_length);
        component[component_length] = 0;
        char found[NAME_MAX + 1];
        const char *use = component;
        if (parent_exists && strcmp(component, ".") != 0 && strcmp(component, "..") != 0) {
            struct stat info;
            char probe[4096];
            size_t probe_length = length;
            memcpy(probe, host_path, length + 1);
            bool exact = append(probe, sizeof probe, &probe_length, component, component_length) &&
                         lstat(probe, &info) == 0;
            if (!exact) {
                if (find_entry(host_path, component, found))
                    use = found;
                else
                    parent_exists = false;
            }
        }
        if (!append(host_path, capacity, &length, use, strlen(use))) return false;
        while (*end == '\\' || *end == '/') end++;
        if (*end && !append(host_path, capacity, &length, "/", 1)) return false;
        if (!*end && end > p + component_length &&
            !append(host_path, capacity, &length, "/", 1))  // a path ending in a separator keeps it
            return false;
        p = end;
    }
    return true;
}

// DOS paths on a Linux file system: drive prefixes, separators, the
// case-insensitive lookup of existing components, and the walk below the
// output root that follows no symlink.
#include "platform/posix/dos_path.h"

#include "platform/posix/code_page.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static bool append(char *dest, size_t capacity, size_t *length, const char *text, size_t text_length) {
    if (*length + text_length >= capacity) return false;
    memcpy(dest + *length, text, text_length);
    *length += text_length;
    dest[*length] = 0;
    return true;
}

static bool is_separator(char c) { return c == '\\' || c == '/'; }

// The last name that a reading of a directory found absent in every case,
// and that directory as it then stood. A new member's name is asked about
// several times before anything changes (does it exist, what attributes,
// is it the module, what does the rename replace): one reading answers them
// all. A change of the directory by anyone else moves its times and voids
// the answer; the run's own new temporary is noted as it is made.
static struct {
    bool valid;
    dev_t device;
    ino_t inode;
    struct timespec modified, changed;
    char name[NAME_MAX + 1];
} known_absent;

static bool same_time(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

static bool is_known_absent(const struct stat *directory, const char *name) {
    return known_absent.valid && directory->st_dev == known_absent.device && directory->st_ino == known_absent.inode &&
           same_time(directory->st_mtim, known_absent.modified) && same_time(directory->st_ctim, known_absent.changed) &&
           same_name_ignoring_case(name, known_absent.name);
}

static void remember_directory(const struct stat *directory) {
    known_absent.device = directory->st_dev;
    known_absent.inode = directory->st_ino;
    known_absent.modified = directory->st_mtim;
    known_absent.changed = directory->st_ctim;
}

void note_own_new_entry(int directory, const char *name) {
    struct stat info;
    if (!known_absent.valid || same_name_ignoring_case(name, known_absent.name) || fstat(directory, &info) != 0 ||
        info.st_dev != known_absent.device || info.st_ino != known_absent.inode) {
        known_absent.valid = false;
        return;
    }
    remember_directory(&info);
}

// The entry of the open directory whose name equals name without regard to
// case (the code page's letters included), looked at without following it; the exact spelling is tried
// first, so that an existing name costs one call and not a reading of the
// directory. Writes the entry's own spelling into found (NAME_MAX + 1).
static bool find_spelling(int directory, const char *name, char *found, struct stat *info) {
    if (fstatat(directory, name, info, AT_SYMLINK_NOFOLLOW) == 0) {
        strcpy(found, name);
        return true;
    }
    if (errno != ENOENT) return false;
    struct stat directory_info;
    if (fstat(directory, &directory_info) != 0) return false;
    if (is_known_absent(&directory_info, name)) return false;
    // A descriptor of its own: a duplicate would share the reading position.
    int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listing >= 0 ? fdopendir(listing) : 0;
    if (!dir) {
        if (listing >= 0) close(listing);
        return false;
    }
    bool matched = false;
    while (struct dirent *entry = readdir(dir)) {
        if (same_name_ignoring_case(entry->d_name, name) &&
            fstatat(directory, entry->d_name, info, AT_SYMLINK_NOFOLLOW) == 0) {
            strcpy(found, entry->d_name);
            matched = true;
            break;
        }
    }
    closedir(dir);
    if (!matched && strlen(name) <= NAME_MAX) {
        remember_directory(&directory_info);
        strcpy(known_absent.name, name);
        known_absent.valid = true;
    }
    return matched;
}

// An existing entry spelled with the DOS bytes themselves, which the code
// page's spelling did not find: a name written without conversion, or a
// host name in the path that the code page could not spell.
static bool find_dos_bytes(int directory, const char *bytes, size_t length, char *found, struct stat *info) {
    memcpy(found, bytes, length);
    found[length] = 0;
    return fstatat(directory, found, info, AT_SYMLINK_NOFOLLOW) == 0;
}

static int open_directory(const char *host) { return open(host[0] ? host : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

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
    if (is_separator(*p)) {
        if (!append(host_path, capacity, &length, "/", 1)) return false;
        while (is_separator(*p)) p++;
    }
    bool parent_exists = true;
    while (*p) {
        const char *end = p;
        while (*end && !is_separator(*end)) end++;
        size_t component_length = (size_t)(end - p);
        char component[NAME_MAX + 1];
        if (component_length > NAME_MAX || !host_spelling(p, component_length, component, sizeof component))
            return false;
        char found[NAME_MAX + 1];
        const char *use = component;
        if (parent_exists && strcmp(component, ".") != 0 && strcmp(component, "..") != 0) {
            int directory = open_directory(host_path);
            struct stat info;
            if (directory >= 0 && (find_spelling(directory, component, found, &info) ||
                                   find_dos_bytes(directory, p, component_length, found, &info)))
                use = found;
            else
                parent_exists = false;
            if (directory >= 0) close(directory);
        }
        if (!append(host_path, capacity, &length, use, strlen(use))) return false;
        while (is_separator(*end)) end++;
        if (*end && !append(host_path, capacity, &length, "/", 1)) return false;
        if (!*end && end > p + component_length &&
            !append(host_path, capacity, &length, "/", 1))  // a path ending in a separator keeps it
            return false;
        p = end;
    }
    return true;
}

static const char *output_root;

void set_output_root(const char *dos_directory) { output_root = dos_directory; }

// The part of path below the output root, or null when the path does not
// lie below it (the module, the display program, the root's own parts).
static const char *below_output_root(const char *path) {
    if (!output_root) return 0;
    size_t length = strlen(output_root);
    if (strncmp(path, output_root, length) != 0) return 0;
    const char *rest = path + length;
    if (length == 0) return (rest[0] && rest[1] == ':') || is_separator(rest[0]) ? 0 : rest;
    char last = output_root[length - 1];
    return is_separator(last) || last == ':' || !*rest || is_separator(*rest) ? rest : 0;
}

// The system's own resolution, for paths that are the user's choice.
static bool open_resolved(const char *dos_path, HostEntry *entry) {
    char host[PATH_MAX];
    if (!map_dos_path(dos_path, host, sizeof host)) return false;
    size_t length = strlen(host);
    while (length > 1 && host[length - 1] == '/') host[--length] = 0;
    char *slash = strrchr(host, '/');
    const char *name = slash ? slash + 1 : host;
    if (!name[0] || strcmp(host, "/") == 0) name = ".";
    if (strlen(name) > NAME_MAX) return false;
    strcpy(entry->name, name);
    if (slash == host)
        entry->directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (slash) {
        *slash = 0;
        entry->directory = open_directory(host);
    } else {
        entry->directory = open_directory("");
    }
    if (entry->directory < 0) return false;
    entry->exists = fstatat(entry->directory, entry->name, &entry->info, 0) == 0;
    return true;
}

// Each component below the root opened from the one before it, directories
// only and never through a symlink; ".." would lead back out and is refused.
static bool open_guarded(const char *rest, HostEntry *entry, bool exact_name) {
    char root_host[PATH_MAX];
    if (!map_dos_path(output_root, root_host, sizeof root_host)) return false;
    int directory = open_directory(root_host);
    if (directory < 0) return false;
    const char *final_name = ".";
    char component[NAME_MAX + 1];
    for (const char *p = rest;;) {
        while (is_separator(*p)) p++;
        if (!*p) break;
        const char *end = p;
        while (*end && !is_separator(*end)) end++;
        size_t length = (size_t)(end - p);
        if (length > NAME_MAX || (length == 2 && p[0] == '.' && p[1] == '.') ||
            !host_spelling(p, length, component, sizeof component)) {
            close(directory);
            return false;
        }
        p = end;
        while (is_separator(*p)) p++;
        if (!*p) {
            final_name = component;
            break;
        }
        if (strcmp(component, ".") == 0) continue;
        char spelling[NAME_MAX + 1];
        struct stat info;
        int next = find_spelling(directory, component, spelling, &info)
                       ? openat(directory, spelling, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                       : -1;
        close(directory);
        if (next < 0) return false;
        directory = next;
    }
    entry->directory = directory;
    entry->guarded = true;
    if (exact_name)
        entry->exists = fstatat(directory, final_name, &entry->info, AT_SYMLINK_NOFOLLOW) == 0;
    else
        entry->exists = find_spelling(directory, final_name, entry->name, &entry->info);
    if (exact_name || !entry->exists) strcpy(entry->name, final_name);
    return true;
}

bool open_host_entry(const char *dos_path, HostEntry *entry, bool exact_name) {
    entry->directory = -1;
    entry->guarded = false;
    entry->exists = false;
    const char *rest = below_output_root(dos_path);
    bool reached = rest ? open_guarded(rest, entry, exact_name) : open_resolved(dos_path, entry);
    if (!reached) close_host_entry(entry);
    return reached;
}

void close_host_entry(HostEntry *entry) {
    if (entry->directory >= 0) close(entry->directory);
    entry->directory = -1;
}

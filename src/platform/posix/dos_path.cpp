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
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

static bool append(char *dest, size_t capacity, size_t *length, const char *text, size_t text_length) {
    if (*length + text_length >= capacity) return false;
    memcpy(dest + *length, text, text_length);
    *length += text_length;
    dest[*length] = 0;
    return true;
}

static bool is_separator(char c) { return c == '\\' || c == '/'; }

// ---- The names of directories, read once and kept.
//
// A new member's name is looked up several times before anything changes
// (does it exist, what attributes, is it the module, what does the rename
// replace), and each time in every case, which needs the directory's
// names. They are read once per directory and kept, keyed by device and
// inode, and checked at each use against the directory's times and size,
// which any change of its entries moves. Two limits of that check, both
// bounded to an instant: a file system stamps changes by a clock tick, so a
// reading made within the tick of the directory's last change (or two
// seconds of it, for coarser file systems) may miss a change made in the
// same tick, and is read again at the next look that it would answer with
// "absent"; and the run's own changes are applied to the kept names (and
// the directory's new times taken) only when the names were confirmed a
// moment before, so what someone else does in that moment goes unseen
// until the directory changes again. Either way the cost is a new name in
// another case beside an existing one; nothing is replaced for it (the
// rename of a file into a name believed absent never replaces). The
// directory's own DOS attributes are kept with its names on the same
// terms, and a directory the run makes starts with no names.

struct DirectoryStamp {
    struct timespec modified, changed;
    off_t size;
};

struct Listing {
    bool used;
    dev_t device;
    ino_t inode;
    DirectoryStamp stamp;
    bool settled;                 // read after the tick of the directory's last change, or since changed by the run
    struct timespec confirmed;    // when the stamp was last found unchanged (monotonic)
    unsigned long last_use;
    std::vector<std::string> names;                        // in the directory's order; "" for one removed since
    std::unordered_multimap<uint64_t, uint32_t> by_case;   // name_case_hash -> position in names
    size_t removed;
    bool attributes_known;        // the directory's own stored DOS bits, read at this stamp
    int stored_attributes;
};

enum {
    LISTINGS = 32,                 // directories whose names are kept at once: a tree's few levels of ten or so each
    RACY_SECONDS = 2,              // FAT stamps by two seconds; others by a tick or a second
    CONFIRMED_NANOSECONDS = 5000000 // "a moment before": the lookup and the change of one call
};

static Listing *listings[LISTINGS];
static unsigned long listing_uses;

static DirectoryStamp stamp_of(const struct stat *info) {
    DirectoryStamp stamp = {info->st_mtim, info->st_ctim, info->st_size};
    return stamp;
}

static bool same_time(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

static bool same_stamp(const DirectoryStamp &a, const DirectoryStamp &b) {
    return same_time(a.modified, b.modified) && same_time(a.changed, b.changed) && a.size == b.size;
}

static bool earlier(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

static struct timespec monotonic_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

static void confirm(Listing *listing) {
    listing->confirmed = monotonic_now();
    listing->last_use = ++listing_uses;
}

static bool a_moment_since(const struct timespec &then) {
    struct timespec now = monotonic_now();
    long long elapsed = (long long)(now.tv_sec - then.tv_sec) * 1000000000LL + (now.tv_nsec - then.tv_nsec);
    return (then.tv_sec != 0 || then.tv_nsec != 0) && elapsed >= 0 && elapsed < CONFIRMED_NANOSECONDS;
}

static bool confirmed_a_moment_ago(const Listing *listing) { return a_moment_since(listing->confirmed); }

bool reading_settled(const struct stat *directory, const struct timespec &before) {
    struct timespec settled_before = before;
    settled_before.tv_sec -= RACY_SECONDS;
    return earlier(directory->st_mtim, settled_before) && earlier(directory->st_ctim, settled_before);
}

static Listing *listing_of(const struct stat *directory) {
    for (Listing *listing : listings)
        if (listing && listing->used && listing->device == directory->st_dev && listing->inode == directory->st_ino)
            return listing;
    return 0;
}

static void drop(Listing *listing) {
    listing->used = false;
    listing->attributes_known = false;
    listing->names.clear();
    listing->by_case.clear();
}

static void add_name(Listing *listing, const char *name) {
    listing->by_case.emplace(name_case_hash(name), (uint32_t)listing->names.size());
    listing->names.emplace_back(name);
}

// Positions removed leave holes; once they are the most, the rest moves up.
static void compact(Listing *listing) {
    std::vector<std::string> names;
    names.swap(listing->names);
    listing->by_case.clear();
    listing->removed = 0;
    for (const std::string &name : names)
        if (!name.empty()) add_name(listing, name.c_str());
}

static void remove_name(Listing *listing, const char *name) {
    auto range = listing->by_case.equal_range(name_case_hash(name));
    for (auto at = range.first; at != range.second; ++at) {
        if (listing->names[at->second] != name) continue;
        listing->names[at->second].clear();
        listing->by_case.erase(at);
        if (++listing->removed > 64 && listing->removed > listing->names.size() / 2) compact(listing);
        return;
    }
}

// The positions of the names equal to name without regard to case, in the
// directory's order, with the name's own spelling first when it is there.
static size_t matches(const Listing *listing, const char *name, uint32_t *found, size_t capacity) {
    size_t count = 0;
    auto range = listing->by_case.equal_range(name_case_hash(name));
    for (auto at = range.first; at != range.second && count < capacity; ++at)
        if (same_name_ignoring_case(listing->names[at->second].c_str(), name)) found[count++] = at->second;
    std::sort(found, found + count, [&](uint32_t a, uint32_t b) {
        bool a_exact = listing->names[a] == name, b_exact = listing->names[b] == name;
        return a_exact != b_exact ? a_exact : a < b;
    });
    return count;
}

// The place of the directory's names (or the least used one), emptied.
static Listing *place_for_listing(const struct stat *info) {
    Listing *listing = listing_of(info);
    if (!listing) {
        Listing **place = &listings[0];
        for (Listing *&candidate : listings) {
            if (!candidate || !candidate->used) {
                place = &candidate;
                break;
            }
            if (candidate->last_use < (*place)->last_use) place = &candidate;
        }
        if (!*place) *place = new Listing();
        listing = *place;
    }
    drop(listing);
    return listing;
}

static void start_listing(Listing *listing, const struct stat *info, bool settled) {
    listing->used = true;
    listing->device = info->st_dev;
    listing->inode = info->st_ino;
    listing->stamp = stamp_of(info);
    listing->removed = 0;
    listing->settled = settled;
    confirm(listing);
}

// The directory's names read afresh into their place. before: the coarse
// clock read before info was taken, so that a change after the reading
// moves the directory's times past the ones kept.
static Listing *read_listing(int directory, const struct stat *info, const struct timespec &before) {
    Listing *listing = place_for_listing(info);
    // A descriptor of its own: a duplicate would share the reading position.
    int reading = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = reading >= 0 ? fdopendir(reading) : 0;
    if (!dir) {
        if (reading >= 0) close(reading);
        return 0;
    }
    while (struct dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) add_name(listing, entry->d_name);
    closedir(dir);
    start_listing(listing, info, reading_settled(info, before));
    return listing;
}

// The file the run has just put in a directory, as it knows it: while the
// directory's names stay as they were then, the name still leads to that
// file, and the questions of the member's last steps need not look.
static struct {
    bool known;
    dev_t device;  // of the directory
    ino_t inode;
    DirectoryStamp stamp;  // of the directory once the file was put there
    std::string name;
    struct stat info;
} own_entry;

void forget_own_entry(void) { own_entry.known = false; }

static bool is_own_entry(const Listing *listing, const std::string &spelling) {
    return own_entry.known && own_entry.device == listing->device && own_entry.inode == listing->inode &&
           same_stamp(own_entry.stamp, listing->stamp) && own_entry.name == spelling;
}

// The first of the matching names that is still there, looked at without
// following it; skip_own leaves the name's own spelling out (just found
// missing). The names kept are current.
static bool first_present(int directory, const Listing *listing, const char *name, bool skip_own, char *found,
                          struct stat *info) {
    uint32_t candidates[16];
    size_t count = matches(listing, name, candidates, sizeof candidates / sizeof *candidates);
    for (size_t i = 0; i < count; i++) {
        const std::string &spelling = listing->names[candidates[i]];
        if (skip_own && spelling == name) continue;
        if (is_own_entry(listing, spelling)) {
            *info = own_entry.info;
            strcpy(found, spelling.c_str());
            return true;
        }
        if (fstatat(directory, spelling.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0) {
            strcpy(found, spelling.c_str());
            return true;
        }
    }
    return false;
}

// The entry of the open directory whose name equals name without regard to
// case (the code page's letters included), looked at without following it.
// Writes the entry's own spelling into found (NAME_MAX + 1). known, when
// given, is the directory's own device and inode: with names kept for it
// that are still current (one fstat tells) they answer at once. Else the
// exact spelling is tried first, so that an existing name costs one call;
// only a name missing in that spelling needs the directory's names.
// recent_will_do: names confirmed a moment ago answer without that fstat,
// for a step whose own call fails on the very name it finds made since
// (a link or a rename that replaces nothing unseen), where a name made in
// another case in that moment costs no more than a name beside it.
static bool find_spelling(int directory, const struct stat *known, const char *name, char *found,
                          struct stat *info, bool recent_will_do = false) {
    struct timespec before;
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    struct stat directory_info;
    bool have_info = false;
    Listing *listing = known ? listing_of(known) : 0;
    if (listing && listing->settled) {
        bool recent = recent_will_do && confirmed_a_moment_ago(listing);
        if (!recent && fstat(directory, &directory_info) != 0) return false;
        have_info = !recent;
        if (recent || same_stamp(listing->stamp, stamp_of(&directory_info))) {
            if (!recent) confirm(listing);
            if (first_present(directory, listing, name, false, found, info)) return true;
            uint32_t any;
            if (matches(listing, name, &any, 1) == 0) return false;
        }
        drop(listing);  // changed, or a name in it gone within one tick
    }
    if (fstatat(directory, name, info, AT_SYMLINK_NOFOLLOW) == 0) {
        strcpy(found, name);
        return true;
    }
    if (errno != ENOENT) return false;
    if (!have_info) {
        clock_gettime(CLOCK_REALTIME_COARSE, &before);
        if (fstat(directory, &directory_info) != 0) return false;
    }
    listing = listing_of(&directory_info);
    if (listing && listing->settled && same_stamp(listing->stamp, stamp_of(&directory_info)))
        confirm(listing);
    else
        listing = read_listing(directory, &directory_info, before);
    return listing && first_present(directory, listing, name, true, found, info);
}

// The kept listing of a directory the run has just changed, when it was
// confirmed a moment ago and so may follow the change; any other is dropped.
static Listing *listing_to_follow(int directory, struct stat *info) {
    if (fstat(directory, info) != 0) return 0;
    Listing *listing = listing_of(info);
    if (!listing) return 0;
    if (!confirmed_a_moment_ago(listing)) {
        drop(listing);
        return 0;
    }
    return listing;
}

void note_own_change(int directory, const char *gone, const char *made, const struct stat *made_file) {
    struct stat info;
    Listing *listing = listing_to_follow(directory, &info);
    if (!listing) return;
    if (gone) remove_name(listing, gone);
    if (made) {
        remove_name(listing, made);  // a name replaced is listed once
        add_name(listing, made);
    }
    listing->stamp = stamp_of(&info);
    listing->settled = true;
    confirm(listing);
    if (made && made_file) {
        own_entry.known = true;
        own_entry.device = listing->device;
        own_entry.inode = listing->inode;
        own_entry.stamp = listing->stamp;
        own_entry.name = made;
        own_entry.info = *made_file;
    }
}

bool kept_directory_attributes(const struct stat *directory, int *stored) {
    Listing *listing = listing_of(directory);
    if (!listing || !listing->attributes_known || !same_stamp(listing->stamp, stamp_of(directory))) return false;
    *stored = listing->stored_attributes;
    return true;
}

void keep_directory_attributes(const struct stat *directory, int stored) {
    Listing *listing = listing_of(directory);
    if (!listing || !listing->settled || !same_stamp(listing->stamp, stamp_of(directory))) return;
    listing->attributes_known = true;
    listing->stored_attributes = stored;
}

bool names_lack(int directory, const struct stat *known, const char *const *names, size_t count) {
    Listing *listing = known ? listing_of(known) : 0;
    if (!listing || !listing->settled || !confirmed_a_moment_ago(listing)) {
        struct timespec before;
        clock_gettime(CLOCK_REALTIME_COARSE, &before);
        struct stat info;
        if (fstat(directory, &info) != 0) return false;
        listing = listing_of(&info);
        if (!listing || !same_stamp(listing->stamp, stamp_of(&info))) listing = read_listing(directory, &info, before);
        if (!listing) return false;
    }
    for (size_t i = 0; i < count; i++) {
        auto range = listing->by_case.equal_range(name_case_hash(names[i]));
        for (auto at = range.first; at != range.second; ++at)
            if (listing->names[at->second] == names[i]) return false;
    }
    confirm(listing);
    return true;
}

void note_own_attributes(int directory, int stored, bool known) {
    struct stat info;
    Listing *listing = listing_to_follow(directory, &info);
    if (!listing) return;
    listing->stamp = stamp_of(&info);
    listing->attributes_known = known;
    listing->stored_attributes = stored;
    confirm(listing);
}

void note_own_directory(int parent, const char *name) {
    struct stat info;
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) return;
    start_listing(place_for_listing(&info), &info, true);
}

void forget_names(int directory) {
    struct stat info;
    Listing *listing = fstat(directory, &info) == 0 ? listing_of(&info) : 0;
    if (listing) drop(listing);
}

// An existing entry spelled with the DOS bytes themselves, which the code
// page's spelling did not find: a name written without conversion, or a
// host name in the path that the code page could not spell.
static bool find_dos_bytes(int directory, const char *bytes, size_t length, char *found, struct stat *info) {
    memcpy(found, bytes, length);
    found[length] = 0;
    return fstatat(directory, found, info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A component typed with characters the page lacks (see typed_spellings):
// 1 when the directory holds one of its typed spellings, exactly, as found
// (nothing is made under such a name, nor is another case taken); 0 when
// it holds none; -1 for any other component.
static int find_typed_spelling(int directory, const char *component, size_t length, char *found, struct stat *info) {
    const char *spellings[8];
    size_t count = typed_spellings(component, length, spellings, sizeof spellings / sizeof *spellings);
    if (count == 0) return -1;
    for (size_t i = 0; i < count; i++) {
        if (strlen(spellings[i]) > NAME_MAX || fstatat(directory, spellings[i], info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        strcpy(found, spellings[i]);
        return 1;
    }
    return 0;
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
        char found[NAME_MAX + 1];
        const char *use = component;
        int directory = parent_exists ? open_directory(host_path) : -1;
        struct stat info;
        int typed = find_typed_spelling(directory, p, component_length, found, &info);
        if (typed >= 0) {
            if (directory >= 0) close(directory);
            if (typed == 0) return false;
            use = found;
        } else if (component_length > NAME_MAX || !host_spelling(p, component_length, component, sizeof component)) {
            if (directory >= 0) close(directory);
            return false;
        } else if (parent_exists && strcmp(component, ".") != 0 && strcmp(component, "..") != 0) {
            if (directory >= 0 && (find_spelling(directory, 0, component, found, &info) ||
                                   find_dos_bytes(directory, p, component_length, found, &info)))
                use = found;
            else
                parent_exists = false;
        }
        if (directory >= 0) close(directory);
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

bool host_can_name(const char *dos_path) {
    const char *p = dos_path;
    if (p[0] && p[1] == ':') p += 2;
    for (;;) {
        while (is_separator(*p)) p++;
        if (!*p) return true;
        const char *end = p;
        while (*end && !is_separator(*end)) end++;
        // Room for four bytes a character: the length is the file
        // system's to judge, later.
        size_t length = (size_t)(end - p);
        const char *typed;
        std::vector<char> component(4 * length + 16);
        if (typed_spellings(p, length, &typed, 1) == 0 && !host_spelling(p, length, component.data(), component.size()))
            return false;
        p = end;
    }
}

// ---- The output root and the directories below it, held open.

// The root as the module writes it, and its directory once reached.
static struct {
    char *dos_path;  // a copy; null for none
    int descriptor;  // -1 until reached
    struct stat info;
} output_root = {0, -1, {}};

// A directory below the root that a recent path went through, kept open
// with what it was reached by: a name asked for in the directory before it.
struct HeldDirectory {
    bool used;       // false for a free place
    int descriptor;
    int borrowers;   // open entries that hold it as their directory
    struct stat info;
    dev_t parent_device;
    ino_t parent_inode;
    char asked[NAME_MAX + 1];     // the component as the path spells it
    char spelling[NAME_MAX + 1];  // its own name there
    unsigned long last_use;
    struct timespec checked;      // when the name was last found leading to it (monotonic); 0: never since
};

// Enough for the paths of one member and the one before it (a rename
// holds two entries, and each walk passes through a few).
enum { HELD_DIRECTORIES = 16 };
static HeldDirectory held[HELD_DIRECTORIES] = {};
static unsigned long held_uses;

static void release_held(HeldDirectory *directory) {
    if (directory->used) close(directory->descriptor);
    directory->used = false;
}

static void release_all_held(void) {
    for (HeldDirectory &directory : held) release_held(&directory);
    if (output_root.descriptor >= 0) close(output_root.descriptor);
    output_root.descriptor = -1;
}

// The attributes of the root's own parts (the directories of its path
// from the top, and the root itself without its last separator), kept
// once the root is reached: every member's walk of missing directories
// asks for each of them.
struct RootPart {
    size_t length;  // of the part's path, a prefix of the root's; 0 for a free place
    unsigned attributes;
};
enum { ROOT_PARTS = 16 };
static RootPart root_parts[ROOT_PARTS];

void forget_root_parts(void) {
    for (RootPart &part : root_parts) part.length = 0;
}

void set_output_root(const char *dos_directory) {
    if (dos_directory && output_root.dos_path && strcmp(dos_directory, output_root.dos_path) == 0) return;
    forget_root_parts();
    release_all_held();
    free(output_root.dos_path);
    output_root.dos_path = dos_directory ? strdup(dos_directory) : 0;
}

// The part of path below the output root, or null when the path does not
// lie below it (the module, the display program, the root's own parts).
static const char *below_output_root(const char *path) {
    const char *root = output_root.dos_path;
    if (!root) return 0;
    size_t length = strlen(root);
    if (strncmp(path, root, length) != 0) return 0;
    const char *rest = path + length;
    if (length == 0) return (rest[0] && rest[1] == ':') || is_separator(rest[0]) ? 0 : rest;
    char last = root[length - 1];
    return is_separator(last) || last == ':' || !*rest || is_separator(*rest) ? rest : 0;
}

// The system's own resolution, for paths that are the user's choice.
static bool open_resolved(const char *dos_path, HostEntry *entry, bool name_unseen) {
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
    entry->exists = !name_unseen && fstatat(entry->directory, entry->name, &entry->info, 0) == 0;
    return true;
}

// The root's directory, reached once: the user's choice, resolved as the
// system resolves it. Held, it stays the directory the run began in even
// if its path is changed to lead elsewhere meanwhile.
static bool reach_output_root(void) {
    if (output_root.descriptor >= 0) return true;
    char root_host[PATH_MAX];
    if (!map_dos_path(output_root.dos_path, root_host, sizeof root_host)) return false;
    int descriptor = open_directory(root_host);
    if (descriptor < 0) return false;
    if (fstat(descriptor, &output_root.info) != 0) {
        close(descriptor);
        return false;
    }
    output_root.descriptor = descriptor;
    return true;
}

bool same_object(const struct stat *a, const struct stat *b) {
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// The length of path when it is one of the root's parts: the root's path
// up to one of its separators.
static size_t root_part_length(const char *path) {
    const char *root = output_root.dos_path;
    if (!root) return 0;
    size_t length = strlen(path);
    if (length == 0 || is_separator(path[length - 1]) || strncmp(root, path, length) != 0) return 0;
    return is_separator(root[length]) ? length : 0;
}

bool known_root_part(const char *dos_path, unsigned *attributes) {
    size_t length = root_part_length(dos_path);
    if (length == 0) return false;
    for (const RootPart &part : root_parts)
        if (part.length == length) {
            *attributes = part.attributes;
            return true;
        }
    return false;
}

void keep_root_part(const char *dos_path, unsigned attributes) {
    size_t length = root_part_length(dos_path);
    if (length == 0 || !reach_output_root()) return;
    for (RootPart &part : root_parts)
        if (part.length == 0 || part.length == length) {
            part.length = length;
            part.attributes = attributes;
            return;
        }
}

// A free place, or the least recently used one that no entry holds.
static HeldDirectory *place_to_hold(void) {
    HeldDirectory *place = 0;
    for (HeldDirectory &directory : held) {
        if (!directory.used) return &directory;
        if (directory.borrowers == 0 && (!place || directory.last_use < place->last_use)) place = &directory;
    }
    if (place) release_held(place);
    return place;
}

// The directory that the name asked leads to from the open directory
// parent (whose own identity is parent_info), opened with O_DIRECTORY and
// O_NOFOLLOW and held. One held already is used again while the name
// still leads to it: its spelling there is still that directory itself
// (not a symlink or another one put in its place), and nothing has come
// to have the asked spelling itself.
static HeldDirectory *reach_below(int parent, const struct stat *parent_info, const char *asked, bool to_change) {
    for (HeldDirectory &directory : held) {
        if (!directory.used || directory.parent_device != parent_info->st_dev ||
            directory.parent_inode != parent_info->st_ino || strcmp(directory.asked, asked) != 0)
            continue;
        if (!to_change && a_moment_since(directory.checked)) {
            directory.last_use = ++held_uses;
            return &directory;
        }
        struct stat now;
        bool asked_is_spelling = strcmp(asked, directory.spelling) == 0;
        bool still = (asked_is_spelling || (fstatat(parent, asked, &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) &&
                     fstatat(parent, directory.spelling, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
                     same_object(&now, &directory.info);
        if (still) {
            directory.last_use = ++held_uses;
            directory.checked = monotonic_now();
            return &directory;
        }
        if (directory.borrowers == 0) release_held(&directory);
        break;
    }
    char spelling[NAME_MAX + 1];
    struct stat info;
    if (!find_spelling(parent, parent_info, asked, spelling, &info)) return 0;
    HeldDirectory *place = place_to_hold();
    if (!place) return 0;  // every place held by an open entry: never with two entries open
    int descriptor = openat(parent, spelling, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return 0;
    if (fstat(descriptor, &place->info) != 0) {
        close(descriptor);
        return 0;
    }
    place->used = true;
    place->descriptor = descriptor;
    place->borrowers = 0;
    place->parent_device = parent_info->st_dev;
    place->parent_inode = parent_info->st_ino;
    strcpy(place->asked, asked);
    strcpy(place->spelling, spelling);
    place->last_use = ++held_uses;
    place->checked = monotonic_now();
    return place;
}

// A directory held below the open directory whose identity is parent_info,
// by the name asked there, whose name was found leading to it a moment ago;
// null for none.
static HeldDirectory *held_a_moment_ago(const struct stat *parent_info, const char *asked) {
    for (HeldDirectory &directory : held)
        if (directory.used && directory.parent_device == parent_info->st_dev &&
            directory.parent_inode == parent_info->st_ino && strcmp(directory.asked, asked) == 0)
            return a_moment_since(directory.checked) ? &directory : 0;
    return 0;
}

// Each component below the root reached from the one before it, directories
// only and never through a symlink; ".." would lead back out and is refused.
static bool open_guarded(const char *rest, HostEntry *entry, bool name_unseen, bool to_change, bool recent_names) {
    if (!reach_output_root()) return false;
    int directory = output_root.descriptor;
    const struct stat *directory_info = &output_root.info;
    HeldDirectory *holder = 0;
    const char *final_name = ".";
    char component[NAME_MAX + 1];
    for (const char *p = rest;;) {
        while (is_separator(*p)) p++;
        if (!*p) break;
        const char *end = p;
        while (*end && !is_separator(*end)) end++;
        size_t length = (size_t)(end - p);
        struct stat typed_info;
        int typed = find_typed_spelling(directory, p, length, component, &typed_info);
        if (typed == 0 || (typed < 0 && (length > NAME_MAX || (length == 2 && p[0] == '.' && p[1] == '.') ||
                                         !host_spelling(p, length, component, sizeof component))))
            return false;
        p = end;
        while (is_separator(*p)) p++;
        if (!*p) {
            final_name = component;
            break;
        }
        if (strcmp(component, ".") == 0) continue;
        holder = reach_below(directory, directory_info, component, to_change);
        if (!holder) return false;
        directory = holder->descriptor;
        directory_info = &holder->info;
    }
    entry->directory = directory;
    if (holder) {
        holder->borrowers++;
        entry->held = (int)(holder - held);
    }
    entry->guarded = true;
    if (name_unseen || strcmp(final_name, ".") == 0) {
        strcpy(entry->name, final_name);
        entry->exists = !name_unseen && fstat(directory, &entry->info) == 0;
        return true;
    }
    // A question about a directory held there, whose name a walk found
    // leading to it a moment ago, is answered from the directory itself, as
    // a question may go through it: one fstat, which shows what others have
    // changed on it since (and whether it is gone).
    HeldDirectory *final_held = to_change ? 0 : held_a_moment_ago(directory_info, final_name);
    if (final_held && fstat(final_held->descriptor, &entry->info) == 0 && entry->info.st_nlink > 0) {
        strcpy(entry->name, final_held->spelling);
        entry->exists = true;
        return true;
    }
    entry->exists = find_spelling(directory, directory_info, final_name, entry->name, &entry->info, recent_names);
    if (!entry->exists) strcpy(entry->name, final_name);
    return true;
}

bool open_host_entry(const char *dos_path, HostEntry *entry, unsigned how) {
    entry->directory = -1;
    entry->held = -1;
    entry->guarded = false;
    entry->exists = false;
    bool name_unseen = (how & ENTRY_NAME_UNSEEN) != 0;
    const char *rest = below_output_root(dos_path);
    bool to_change = (how & ENTRY_TO_CHANGE) != 0;
    bool reached = rest ? open_guarded(rest, entry, name_unseen, to_change, to_change || (how & ENTRY_RECENT_NAMES))
                        : open_resolved(dos_path, entry, name_unseen);
    if (!reached) close_host_entry(entry);
    return reached;
}

// An entry below the root borrows a held directory (the root's or one
// below it); any other owns the descriptor it opened.
static bool owns_directory(const HostEntry *entry) { return !entry->guarded; }

void close_host_entry(HostEntry *entry) {
    if (entry->held >= 0) held[entry->held].borrowers--;
    if (entry->directory >= 0 && owns_directory(entry)) close(entry->directory);
    entry->directory = -1;
    entry->held = -1;
}

// The identity of a guarded entry's directory, known since it was reached.
static const struct stat *held_identity(const HostEntry *entry) {
    return entry->held >= 0 ? &held[entry->held].info : &output_root.info;
}

bool directory_identity(const HostEntry *entry, struct stat *identity) {
    if (!entry->guarded) return fstat(entry->directory, identity) == 0;
    *identity = *held_identity(entry);
    return true;
}

bool same_directory(const HostEntry *a, const HostEntry *b) {
    if (a->guarded && b->guarded) return same_object(held_identity(a), held_identity(b));
    struct stat info_a, info_b;
    return fstat(a->directory, &info_a) == 0 && fstat(b->directory, &info_b) == 0 && same_object(&info_a, &info_b);
}

void expect_changes_by_others(void) {
    for (HeldDirectory &directory : held) directory.checked = {0, 0};
    for (Listing *listing : listings)
        if (listing) listing->confirmed = {0, 0};
}

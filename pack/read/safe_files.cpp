// Extraction's files over openat: nothing below the target directory is
// followed, and a member's file takes its name only when it is complete.
#include "read/safe_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "archive_writer.h"

namespace zuv {

namespace {

// The named temporary being written, for the signal handler: its
// directory's descriptor and its name, set only while it exists.
struct PendingTemporary {
    volatile sig_atomic_t active;
    int directory;
    char name[64];
};
PendingTemporary pending = {0, -1, {0}};

std::string reason_of(int error) { return strerror(error); }

const int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why a component cannot be entered: what is in its place.
std::string blocked_reason(int directory, const std::string &name, int error) {
    struct stat info;
    if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) return name + " is a symbolic link, which is not followed";
        if (!S_ISDIR(info.st_mode)) return name + " is in the way, and not a directory";
    }
    return name + ": " + reason_of(error);
}

// A directory below directory, made when missing; -1 with the reason.
int enter_directory(int directory, const std::string &name, std::string &error) {
    int entered = openat(directory, name.c_str(), DIRECTORY_FLAGS);
    if (entered < 0 && errno == ENOENT) {
        if (mkdirat(directory, name.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the directory " + name + ": " + reason_of(errno);
            return -1;
        }
        entered = openat(directory, name.c_str(), DIRECTORY_FLAGS);
    }
    if (entered < 0) error = blocked_reason(directory, name, errno);
    return entered;
}

bool set_stamp(int descriptor, uint32_t stamp) {
    time_t seconds;
    if (!time_of_dos_stamp(stamp, seconds)) return false;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return futimens(descriptor, times) == 0;
}

// The DOS extractor's attributes natively: archive, system, hidden and
// read-only in user.DOSATTRIB (where the file system keeps it), and
// read-only as no write permission for a file.
void set_dos_attributes(int descriptor, uint16_t attributes, bool directory) {
    unsigned kept = attributes & (DOS_ATTR_ARCHIVE | DOS_ATTR_SYSTEM | DOS_ATTR_HIDDEN | DOS_ATTR_READ_ONLY);
    char text[16];
    snprintf(text, sizeof text, "0x%x", kept);
    fsetxattr(descriptor, DOS_ATTRIBUTE_NAME, text, strlen(text), 0);
    struct stat info;
    if (directory || !(kept & DOS_ATTR_READ_ONLY) || fstat(descriptor, &info) != 0) return;
    fchmod(descriptor, info.st_mode & 07777 & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH));
}

// A name of ours for a temporary in the file's directory.
std::string temporary_name(unsigned attempt) {
    static unsigned counter = 0;
    return ".zuv-" + std::to_string(getpid()) + "-" + std::to_string(++counter + attempt) + ".tmp";
}

void forget_pending() {
    pending.active = 0;
    pending.directory = -1;
}

void remember_pending(int directory, const std::string &name) {
    snprintf(pending.name, sizeof pending.name, "%s", name.c_str());
    pending.directory = directory;
    pending.active = 1;
}

// The unnamed file under a name: the final one (failing where it is
// taken), or a temporary one that is then moved over the final one.
bool link_unnamed(NewFile &file, bool replace, std::string &error) {
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", file.descriptor);
    if (!replace) {
        if (linkat(AT_FDCWD, proc_path, file.directory, file.name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        error = errno == EEXIST ? file.name + " came to be there while it was written; it is left as it is"
                                : "cannot write " + file.name + ": " + reason_of(errno);
        return false;
    }
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        std::string temporary = temporary_name(attempt);
        if (linkat(AT_FDCWD, proc_path, file.directory, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        remember_pending(file.directory, temporary);
        bool moved = renameat(file.directory, temporary.c_str(), file.directory, file.name.c_str()) == 0;
        int saved = errno;
        if (!moved) unlinkat(file.directory, temporary.c_str(), 0);
        forget_pending();
        if (moved) return true;
        errno = saved;
        break;
    }
    error = "cannot write " + file.name + ": " + reason_of(errno);
    return false;
}

// The named temporary moved to the final name: over a file there only
// when replace.
bool move_named(NewFile &file, bool replace, std::string &error) {
    int result;
    if (replace) {
        result = renameat(file.directory, file.temporary.c_str(), file.directory, file.name.c_str());
    } else {
        result = renameat2(file.directory, file.temporary.c_str(), file.directory, file.name.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // A file system without the flag: a hard link fails where the name is taken.
            result = linkat(file.directory, file.temporary.c_str(), file.directory, file.name.c_str(), 0);
            if (result == 0) unlinkat(file.directory, file.temporary.c_str(), 0);
        }
    }
    if (result == 0) {
        forget_pending();
        file.temporary.clear();
        return true;
    }
    error = errno == EEXIST ? file.name + " came to be there while it was written; it is left as it is"
                            : "cannot write " + file.name + ": " + reason_of(errno);
    return false;
}

}  // namespace

bool open_target_directory(TargetDirectory &target, const std::string &path, std::string &error) {
    std::string walked;
    size_t at = 0;
    // Each missing directory of the path as typed, outermost first.
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        walked = path.substr(0, at);
        if (walked.empty() || walked.back() == '/') continue;
        if (mkdir(walked.c_str(), 0777) != 0 && errno != EEXIST) {
            error = walked + ": " + reason_of(errno);
            return false;
        }
    }
    target.descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target.descriptor < 0) {
        error = path + ": " + reason_of(errno);
        return false;
    }
    return true;
}

void close_target_directory(TargetDirectory &target) {
    if (target.descriptor >= 0) close(target.descriptor);
    target.descriptor = -1;
}

TargetPath target_path_of(const std::string &member_path) {
    TargetPath path;
    // A code page may turn a byte into NUL: the host would end the name
    // there, and "..\0X" would be "..".
    path.refused = member_path.find('\0') != std::string::npos;
    size_t start = 0;
    for (size_t end = 0; end <= member_path.size() && !path.refused; end++) {
        if (end < member_path.size() && member_path[end] != '/') continue;
        std::string part = member_path.substr(start, end - start);
        start = end + 1;
        bool drive = path.components.empty() && part.size() == 2 && part[1] == ':';
        // Dots alone, "." aside, lead up on DOS as ".." does.
        bool dots = !part.empty() && part.find_first_not_of('.') == std::string::npos;
        if (part.empty() || dots || drive) {
            path.shortened = path.shortened || end < member_path.size() || !part.empty();
            continue;
        }
        path.components.push_back(part);
    }
    return path;
}

std::string joined_path(const std::vector<std::string> &components) {
    std::string path;
    for (const std::string &part : components) path += (path.empty() ? "" : "/") + part;
    return path;
}

int open_parent_directory(const TargetDirectory &target, const std::vector<std::string> &components,
                          std::string &error) {
    int directory = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
    if (directory < 0) {
        error = reason_of(errno);
        return -1;
    }
    for (size_t i = 0; i + 1 < components.size(); i++) {
        int entered = enter_directory(directory, components[i], error);
        close(directory);
        if (entered < 0) return -1;
        directory = entered;
    }
    return directory;
}

Entry look_at(const TargetDirectory &target, int directory, const std::string &name) {
    Entry entry;
    struct stat info;
    if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return entry;
    entry.kind = S_ISREG(info.st_mode)   ? REGULAR_FILE
                 : S_ISDIR(info.st_mode) ? DIRECTORY_ENTRY
                 : S_ISLNK(info.st_mode) ? SYMBOLIC_LINK
                                         : SPECIAL_FILE;
    entry.stamp = dos_stamp_of_time(info.st_mtime);
    for (const auto &kept : target.kept_files)
        entry.kept = entry.kept || (kept.first == info.st_dev && kept.second == info.st_ino);
    return entry;
}

bool make_directory_member(int directory, const std::string &name, bool from_dos, uint16_t attributes,
                           std::string &error) {
    int made = enter_directory(directory, name, error);
    if (made < 0) return false;
    if (from_dos) set_dos_attributes(made, attributes, true);
    close(made);
    return true;
}

bool begin_new_file(NewFile &file, int directory, const std::string &name, std::string &error) {
    file = NewFile();
    file.directory = directory;
    file.name = name;
    file.descriptor = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // /proc is needed to give an unnamed file its name.
    if (file.descriptor >= 0 && access("/proc/self/fd", X_OK) != 0) {
        close(file.descriptor);
        file.descriptor = -1;
    }
    for (unsigned attempt = 0; file.descriptor < 0 && attempt < 100; attempt++) {
        std::string temporary = temporary_name(attempt);
        int descriptor =
            openat(directory, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno == EEXIST) continue;
        if (descriptor < 0) break;
        file.temporary = temporary;
        remember_pending(directory, temporary);
        file.descriptor = descriptor;
    }
    if (file.descriptor < 0) error = "cannot write " + name + ": " + reason_of(errno);
    return file.descriptor >= 0;
}

bool write_new_file(NewFile &file, const uint8_t *bytes, size_t length) {
    while (length > 0) {
        ssize_t put = write(file.descriptor, bytes, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            file.write_error = put < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += put;
        length -= (size_t)put;
        file.written += (size_t)put;
    }
    return true;
}

bool finish_new_file(NewFile &file, bool replace, uint32_t stamp, bool from_dos, uint16_t attributes,
                     std::string &error) {
    set_stamp(file.descriptor, stamp);
    if (from_dos) set_dos_attributes(file.descriptor, attributes, false);
    bool placed = file.temporary.empty() ? link_unnamed(file, replace, error) : move_named(file, replace, error);
    abandon_new_file(file);
    return placed;
}

void abandon_new_file(NewFile &file) {
    if (file.descriptor >= 0) close(file.descriptor);
    file.descriptor = -1;
    if (!file.temporary.empty()) unlinkat(file.directory, file.temporary.c_str(), 0);
    file.temporary.clear();
    forget_pending();
}

void remove_pending_temporary() {
    if (pending.active) unlinkat(pending.directory, pending.name, 0);
}

}  // namespace zuv

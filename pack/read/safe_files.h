// Extraction's files: everything below the target directory is reached
// from its descriptor, component by component, with no symlink followed;
// a member's file is written unnamed (or under a temporary name of ours)
// and takes its place only once it is whole and its CRC matched.
#ifndef ZUV_SAFE_FILES_H
#define ZUV_SAFE_FILES_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace zuv {

// The directory members go into: made if missing (as typed, with its
// parents; it may itself be reached through symlinks, being the user's
// choice), and kept open.
struct TargetDirectory {
    int descriptor = -1;
    // Files that are never replaced: the archives being read.
    std::vector<std::pair<dev_t, ino_t>> kept_files;
};
bool open_target_directory(TargetDirectory &target, const std::string &path, std::string &error);
void close_target_directory(TargetDirectory &target);

// A member's path as components below the target directory: empty parts,
// parts of dots alone and a leading drive ("C:") dropped, as the DOS
// extractor drops them, so that no path leads outside; refused where a
// part holds a NUL.
struct TargetPath {
    std::vector<std::string> components;
    bool shortened = false;  // something was dropped
    bool refused = false;    // a part holds a NUL: a file name would end there
};
TargetPath target_path_of(const std::string &member_path);
std::string joined_path(const std::vector<std::string> &components);

// The directory a target path's last component lies in, made where
// missing: a descriptor the caller closes, or -1 with the reason.
int open_parent_directory(const TargetDirectory &target, const std::vector<std::string> &components,
                          std::string &error);

// What a name in a directory is now, looked at without following it.
enum EntryKind { NO_ENTRY, REGULAR_FILE, DIRECTORY_ENTRY, SYMBOLIC_LINK, SPECIAL_FILE };
struct Entry {
    EntryKind kind = NO_ENTRY;
    uint32_t stamp = 0;      // its modification time as a DOS stamp
    bool kept = false;       // one of the target's kept files
};
Entry look_at(const TargetDirectory &target, int directory, const std::string &name);

// A directory member: made unless there; its DOS attributes given where
// from_dos. False with the reason when something else has its name.
bool make_directory_member(int directory, const std::string &name, bool from_dos, uint16_t attributes,
                           std::string &error);

// A member's file while it is written.
struct NewFile {
    int descriptor = -1;
    int directory = -1;       // not owned
    std::string name;
    std::string temporary;    // the named temporary, where the file system has no unnamed file
    size_t written = 0;
    int write_error = 0;      // errno of the first failed write
};
bool begin_new_file(NewFile &file, int directory, const std::string &name, std::string &error);
// All of length bytes, or false with write_error set.
bool write_new_file(NewFile &file, const uint8_t *bytes, size_t length);
// Gives the file its stamp and, from_dos, its DOS attributes (as the DOS
// extractor gives them natively), then its name: over a regular file of
// that name when replace, only where nothing has it otherwise.
bool finish_new_file(NewFile &file, bool replace, uint32_t stamp, bool from_dos, uint16_t attributes,
                     std::string &error);
// Removes whatever of the file there is; it never had its name.
void abandon_new_file(NewFile &file);

// For a signal handler: removes the named temporary being written, if
// there is one. Async-signal-safe.
void remove_pending_temporary();

}  // namespace zuv

#endif

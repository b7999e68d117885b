// Writing archives and self-extracting files into files, one member at a
// time: member data is read, compressed and written in pieces, so memory
// stays bounded whatever the members' sizes, and members can be packed by
// several threads at once while one writer puts them in order.
#ifndef ZUV_ARCHIVE_FILE_H
#define ZUV_ARCHIVE_FILE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace zuv {

// A file written through a buffer, with the position of the next byte.
struct OutputFile {
    int fd = -1;
    std::string path;  // for messages
    uint64_t position = 0;
    std::vector<uint8_t> buffer;

    void write(const uint8_t *data, size_t size);
    void write(const Bytes &bytes) { write(bytes.data(), bytes.size()); }
    void flush();
    void seek(uint64_t to);
    // Bytes over some already written (a header once its fields are
    // known): in the buffer while they are still there, so that a tree of
    // small files is written in large writes.
    void write_at(uint64_t at, const Bytes &bytes);
};

// The members of an archive, each made only when the writer comes to it
// and dropped once it is written, so that a tree of many files holds a
// whole Member only for the few being packed.
struct MemberSource {
    size_t count = 0;
    std::function<Member(size_t)> make;
};

// Told of each member, in order, once it is in the output: its index and
// the fields of its header.
using MemberWritten = std::function<void(size_t, const HeaderFields &)>;

// What writing an archive tells: its length (or the whole file's), and the
// members whose source changed as it was read, in order.
struct WriteReport {
    uint64_t size = 0;
    std::vector<size_t> changed_members;
};

// Writes the archive, main header to end marker, at out's position, with
// the members packed by up to `jobs` threads (the bytes are the same for
// any number). A secured main header gets the envelope
// position right behind the archive.
WriteReport write_archive(OutputFile &out, MainHeader main, const MemberSource &members, int jobs,
                          const MemberWritten &written = nullptr);

// Writes front (the stub and gap), the archive and, when signature is not
// null, the security envelope, into a temporary that then replaces path or
// is streamed into it (see output_target.h), so that path is never left
// half written.
WriteReport write_output_file(const std::string &path, const Bytes &front, const MainHeader &main,
                              const MemberSource &members, const std::string *signature, int jobs,
                              const MemberWritten &written = nullptr);

}  // namespace zuv

#endif

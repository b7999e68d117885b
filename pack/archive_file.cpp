// Writing archives into files, a member at a time.
#include "archive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

#include "compressor.h"
#include "job_pool.h"
#include "output_target.h"
#include "seal.h"

#include "base/crc32.h"

namespace zuv {
namespace {

constexpr size_t READ_PIECE = 256u << 10;
constexpr size_t OUTPUT_BUFFER = 1u << 20;

[[noreturn]] void fail(const std::string &what, const std::string &path, int error) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error ? error : EIO));
}

[[noreturn]] void no_longer_regular(const std::string &path) {
    throw std::runtime_error(path + " is no longer a regular file");
}

// Opens a member's source, which must still be a regular file: a FIFO
// swapped in is not waited on, nor a link swapped in followed.
int open_source(const Member &m) {
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (m.source_state && !m.source_state->through_link) flags |= O_NOFOLLOW;
    int fd = open(m.source_path.c_str(), flags);
    if (fd < 0 && errno == ELOOP && (flags & O_NOFOLLOW)) no_longer_regular(m.source_path);
    if (fd < 0) fail("read", m.source_path, errno);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        no_longer_regular(m.source_path);
    }
    return fd;
}

// Whether the file read to its end is no longer the one the walk found:
// another file, another size or another stamp, as tar tells.
bool changed_since(const SourceState &found, int fd, uint64_t bytes_read) {
    struct stat now;
    if (fstat(fd, &now) != 0) return true;
    return now.st_dev != found.device || now.st_ino != found.inode || (uint64_t)now.st_size != found.size ||
           bytes_read != found.size || now.st_mtim.tv_sec != found.modified_seconds ||
           now.st_mtim.tv_nsec != found.modified_nanoseconds;
}

// A source file's bytes in pieces; a text member's CR LF become LF, a CR
// at a piece's end waiting for the next piece's first byte. The buffer
// the pieces are read into is lent by the writer, which keeps it from one
// member to the next.
struct SourceReader {
    const Member &member;
    int fd;
    bool text;
    bool held_cr = false;
    bool changed = false;  // known once the end is read
    std::vector<uint8_t> &piece;
    uint64_t total = 0;       // given, after CR LF became LF
    uint64_t bytes_read = 0;  // from the file

    SourceReader(const Member &m, std::vector<uint8_t> &buffer)
        : member(m), fd(open_source(m)), text(m.file_type == TYPE_TEXT), piece(buffer) {
        piece.resize(READ_PIECE + 1);
    }
    ~SourceReader() { close(fd); }

    // The next piece, empty at the end.
    size_t next(const uint8_t *&data) {
        for (;;) {
            size_t start = held_cr ? 1 : 0;
            ssize_t n = read(fd, piece.data() + start, READ_PIECE);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("read", member.source_path, errno);
            bytes_read += (uint64_t)n;
            if (n == 0 && member.source_state) changed = changed_since(*member.source_state, fd, bytes_read);
            size_t size = start + (size_t)n;
            if (held_cr) piece[0] = '\r';
            held_cr = false;
            if (text && n > 0) {
                // A CR at a piece's end may be the first half of a CR LF.
                if (piece[size - 1] == '\r') {
                    held_cr = true;
                    size--;
                }
                size = without_cr_before_lf(piece.data(), size);
            }
            total += size;
            // Sizes are 32-bit fields, and the extractor compares them as
            // signed numbers: from 2^31 bytes on it would extract nothing.
            if (total > 0x7FFFFFFF)
                throw std::runtime_error(member.source_path + " is too large for a ZUV archive (2 GiB or more)");
            data = piece.data();
            if (size > 0 || n == 0) return size;
        }
    }
};

// A member's data read in pieces, as PieceCutter gives them, and the CRC
// and size of all of it.
struct PieceReader {
    SourceReader in;
    uint32_t crc = 0;
    PieceCutter cutter;
    const uint8_t *rest = nullptr;  // of the source's last read, what no piece has taken
    size_t rest_size = 0;
    bool ended = false;

    PieceReader(const Member &m, std::vector<uint8_t> &buffer) : in(m, buffer) {}

    // The next piece's buffer and its history's length; returns the piece's
    // size, 0 at the end.
    size_t next(std::vector<uint8_t> &buf, size_t &history) {
        while (!cutter.full() && !ended) {
            if (rest_size == 0) {
                rest_size = in.next(rest);
                crc = crc32_continue(crc, rest, rest_size);
                if (rest_size == 0) ended = true;
                continue;
            }
            size_t taken = cutter.take(rest, rest_size);
            rest += taken;
            rest_size -= taken;
        }
        size_t size = cutter.size();
        buf = cutter.cut(history);
        return size;
    }
};

// The member's source read once more and stored; returns its header fields
// and tells whether the source changed as it was read.
HeaderFields store_from_file(const Member &m, OutputFile &out, std::vector<uint8_t> &buffer, bool &changed) {
    Garbler garbler{m.password, m.password_modifier, 0};
    SourceReader in(m, buffer);
    uint32_t crc = 0;
    const uint8_t *data;
    while (size_t n = in.next(data)) {
        crc = crc32_continue(crc, data, n);
        uint8_t *bytes = const_cast<uint8_t *>(data);
        garbler.apply(bytes, n);
        out.write(bytes, n);
    }
    changed = in.changed;
    return stored_member_fields(m, (uint32_t)in.total, crc);
}

// A member of one piece stored from that piece's bytes, as they were read.
HeaderFields store_from_piece(const Member &m, OutputFile &out, std::vector<uint8_t> &piece, uint64_t size,
                              uint32_t crc) {
    Garbler garbler{m.password, m.password_modifier, 0};
    garbler.apply(piece.data(), (size_t)size);
    out.write(piece.data(), (size_t)size);
    return stored_member_fields(m, (uint32_t)size, crc);
}

// A member whose data is read from its file: compressed in pieces, or
// stored by the writer; every other member is packed whole, from memory.
bool from_file(const Member &m) { return !m.source_path.empty() && !m.packed && m.file_type != TYPE_DIRECTORY; }
bool in_pieces(const Member &m) { return from_file(m) && m.method != 0; }
bool stored_from_file(const Member &m) { return from_file(m) && m.method == 0; }

// One step of writing the archive, made in order by the writing thread:
// a piece to compress, a member's end, or a whole member.
struct Unit {
    enum Kind { PIECE, MEMBER_END, WHOLE, STORED, FAILED } kind;
    size_t member;
    Unit(Kind k, size_t m) : kind(k), member(m) {}
    size_t task = SIZE_MAX;    // in the pool, for PIECE and WHOLE
    std::vector<uint8_t> input;  // PIECE: history, the piece, padding
    size_t history = 0;
    PieceBits bits;            // PIECE: the result
    uint32_t crc = 0;          // MEMBER_END: of the data read
    uint64_t original = 0;
    bool changed = false;      // MEMBER_END: the source changed as it was read
    HeaderFields fields;       // WHOLE: the result
    Bytes data;
    std::exception_ptr failure;  // FAILED: what making the unit threw
};

}  // namespace

void OutputFile::write(const uint8_t *data, size_t size) {
    // The buffer's whole room at once: grown by doubling it would hold the
    // old and the new copy at the same moment.
    if (buffer.capacity() < OUTPUT_BUFFER) buffer.reserve(OUTPUT_BUFFER);
    if (buffer.size() + size > OUTPUT_BUFFER) flush();
    buffer.insert(buffer.end(), data, data + size);
    position += size;
    if (buffer.size() >= OUTPUT_BUFFER) flush();
}

static void write_fully(const OutputFile &out, const uint8_t *data, size_t size, uint64_t at) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(out.fd, data + done, size - done, (off_t)(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write", out.path, n < 0 ? errno : ENOSPC);
        done += (size_t)n;
    }
}

void OutputFile::flush() {
    write_fully(*this, buffer.data(), buffer.size(), position - buffer.size());
    buffer.clear();
}

void OutputFile::write_at(uint64_t at, const Bytes &bytes) {
    if (at + bytes.size() > position) throw std::logic_error("a write over bytes not yet written");
    uint64_t buffered = position - buffer.size();
    size_t direct = at < buffered ? (size_t)std::min<uint64_t>(bytes.size(), buffered - at) : 0;
    write_fully(*this, bytes.data(), direct, at);
    std::copy(bytes.begin() + (std::ptrdiff_t)direct, bytes.end(), buffer.begin() + (std::ptrdiff_t)(at + direct - buffered));
}

void OutputFile::seek(uint64_t to) {
    // Back within the buffer, the bytes behind are dropped unwritten.
    uint64_t buffered = position - buffer.size();
    if (to >= buffered && to <= position) {
        buffer.resize((size_t)(to - buffered));
    } else {
        flush();
    }
    position = to;
}

namespace {

// The writer's side of the member whose data is being written.
struct MemberInProgress {
    size_t member = SIZE_MAX;
    uint64_t header_at = 0, data_at = 0;
    size_t frame_size = 0;
    BitJoiner joiner;
    Garbler garbler;
    // The first piece's input while it may be the member's only one:
    // a small member that does not get smaller is stored from it.
    std::vector<uint8_t> first_piece;
    bool one_piece = false;
};

// An archive being written: the units made ahead of the writer, in order,
// and the member being written.
struct ArchiveWriting {
    OutputFile &out;
    const MemberSource &members;
    const MemberWritten &written;
    // Units are made ahead of the writer, up to two tasks per thread:
    // enough to keep every thread busy while the writer waits for the
    // oldest. Only units with a task count, as only they hold data; a
    // member's end or a stored member between them would otherwise halve
    // the work in flight for a tree of small files. Units without a task
    // are bounded as well, at twice what small members in pieces (a piece
    // and an end each) need, so that a tree of stored members is not made
    // all at once.
    size_t ahead;
    size_t units_limit;
    std::deque<Unit> units;
    size_t tasks_ahead = 0;
    size_t next_member = 0;
    // The members made and not yet written, from number first_made on.
    std::deque<Member> made;
    size_t first_made = 0;
    std::unique_ptr<PieceReader> reading;  // the member whose pieces are being made
    size_t reading_member = 0;
    bool failed = false;  // a unit could not be made: no more are
    // Read buffers kept for the whole archive: the pieces' reads run ahead
    // of the writer, which may read a member once more to store it.
    std::vector<uint8_t> piece_reads, store_reads;
    MemberInProgress current;
    WriteReport report;
    TaskPool pool;  // last: it waits for its threads before the units go

    ArchiveWriting(OutputFile &o, const MemberSource &m, int jobs, const MemberWritten &w)
        : out(o), members(m), written(w), ahead(jobs <= 1 ? 1 : 2 * (size_t)jobs), units_limit(4 * ahead + 16),
          pool(jobs) {}
};

const Member &member(const ArchiveWriting &w, size_t i) { return w.made[i - w.first_made]; }

// Member i is in the output: told, and its record dropped.
void member_written(ArchiveWriting &w, size_t i, const HeaderFields &fields) {
    if (w.written) w.written(i, fields);
    w.made.pop_front();
    w.first_made++;
}

void note_change(WriteReport &report, size_t member, bool changed) {
    if (changed && (report.changed_members.empty() || report.changed_members.back() != member))
        report.changed_members.push_back(member);
}

// --- making units, ahead of the writer ----------------------------------

// The next member: its reader when it is read in pieces, else its one unit.
void start_next_member(ArchiveWriting &w) {
    w.made.push_back(w.members.make(w.next_member));
    const Member &m = w.made.back();
    w.reading_member = w.next_member++;
    if (in_pieces(m)) {
        w.reading.reset(new PieceReader(m, w.piece_reads));
        return;
    }
    w.units.emplace_back(stored_from_file(m) ? Unit::STORED : Unit::WHOLE, w.reading_member);
    Unit &u = w.units.back();
    if (u.kind == Unit::WHOLE) {
        u.task = w.pool.submit([&u, &m] {
            PackedMember packed = pack_member(m);
            u.fields = packed.fields;
            u.data = std::move(packed.data);
        });
    }
}

// The member being read: its next piece to compress, or its end.
void read_next_piece(ArchiveWriting &w) {
    w.units.emplace_back(Unit::PIECE, w.reading_member);
    Unit &u = w.units.back();
    size_t size = w.reading->next(u.input, u.history);
    if (size == 0) {
        u.kind = Unit::MEMBER_END;
        u.crc = w.reading->crc;
        u.original = w.reading->in.total;
        u.changed = w.reading->in.changed;
        u.input = std::vector<uint8_t>();
        w.reading.reset();
        return;
    }
    int method = member(w, w.reading_member).method;
    u.task = w.pool.submit([&u, method, size] { u.bits = compress_piece(method, u.input.data(), u.history, size); });
}

// Makes the next unit; false once every member has its units.
bool make_next_unit(ArchiveWriting &w) {
    if (!w.reading) {
        if (w.next_member == w.members.count) return false;
        start_next_member(w);
        if (!w.reading) return true;
    }
    read_next_piece(w);
    return true;
}

// A failure to read becomes a unit, thrown when its turn comes, so that
// the same member's failure ends the run whatever the number of jobs.
bool make_unit(ArchiveWriting &w) {
    if (w.failed) return false;
    try {
        return make_next_unit(w);
    } catch (...) {
        w.failed = true;
        w.units.emplace_back(Unit::FAILED, 0);
        w.units.back().failure = std::current_exception();
        return true;
    }
}

void make_units_ahead(ArchiveWriting &w) {
    while (w.tasks_ahead < w.ahead && w.units.size() < w.units_limit && make_unit(w))
        if (w.units.back().task != SIZE_MAX) w.tasks_ahead++;
}

// --- writing units, in order --------------------------------------------

// A header frame over its stand-in, which had the same size.
void write_frame_at(OutputFile &out, uint64_t at, const Bytes &frame, size_t expected) {
    if (frame.size() != expected) throw std::logic_error("a header changed its size");
    out.write_at(at, frame);
}

// A member read from its file: a stand-in header, its data to follow.
void begin_member(ArchiveWriting &w, size_t i) {
    const Member &m = member(w, i);
    MemberInProgress &c = w.current;
    c.member = i;
    c.header_at = w.out.position;
    c.frame_size = member_frame_size(m);
    w.out.write(Bytes(c.frame_size, 0));
    c.data_at = w.out.position;
    c.joiner.out.clear();
    c.joiner.held = 0;
    c.joiner.held_bits = 0;
    c.garbler = Garbler{m.password, m.password_modifier, 0};
    c.one_piece = false;
}

// The whole bytes the member's pieces have joined so far, garbled.
void put_joined(ArchiveWriting &w) {
    Bytes &bytes = w.current.joiner.out;
    w.current.garbler.apply(bytes.data(), bytes.size());
    w.out.write(bytes);
    bytes.clear();
}

void end_member(ArchiveWriting &w, size_t i, const HeaderFields &fields) {
    write_frame_at(w.out, w.current.header_at, encode_header_frame(fields), w.current.frame_size);
    w.current.member = SIZE_MAX;
    member_written(w, i, fields);
}

void write_piece(ArchiveWriting &w, Unit &u, bool starts) {
    w.current.joiner.append(u.bits);
    put_joined(w);
    w.current.one_piece = starts;
    if (starts) w.current.first_piece.swap(u.input);
}

// The end of a member written in pieces. Not smaller: stored over the
// compressed form, from the piece when it was the only one, else read once
// more.
void end_pieces(ArchiveWriting &w, const Unit &u) {
    const Member &m = member(w, u.member);
    MemberInProgress &c = w.current;
    c.joiner.finish();
    put_joined(w);
    note_change(w.report, u.member, u.changed);
    uint64_t compressed = w.out.position - c.data_at;
    if (compressed < u.original) {
        end_member(w, u.member, member_fields_of(m, (uint32_t)compressed, (uint32_t)u.original, u.crc));
        return;
    }
    w.out.seek(c.data_at);
    bool changed = false;
    if (c.one_piece || u.original == 0)
        end_member(w, u.member, store_from_piece(m, w.out, c.first_piece, u.original, u.crc));
    else
        end_member(w, u.member, store_from_file(m, w.out, w.store_reads, changed));
    note_change(w.report, u.member, changed);
}

void write_stored(ArchiveWriting &w, const Unit &u) {
    bool changed;
    end_member(w, u.member, store_from_file(member(w, u.member), w.out, w.store_reads, changed));
    note_change(w.report, u.member, changed);
}

void write_whole(ArchiveWriting &w, const Unit &u) {
    w.out.write(encode_header_frame(u.fields));
    w.out.write(u.data);
    member_written(w, u.member, u.fields);
}

// The oldest unit, once its task is done.
void write_next_unit(ArchiveWriting &w) {
    Unit &u = w.units.front();
    if (u.kind == Unit::FAILED) std::rethrow_exception(u.failure);
    if (u.task != SIZE_MAX) {
        w.pool.wait(u.task);
        w.tasks_ahead--;
    }
    bool starts = u.kind != Unit::WHOLE && w.current.member != u.member;
    if (starts) begin_member(w, u.member);
    switch (u.kind) {
    case Unit::PIECE: write_piece(w, u, starts); break;
    case Unit::MEMBER_END: end_pieces(w, u); break;
    case Unit::STORED: write_stored(w, u); break;
    case Unit::WHOLE: write_whole(w, u); break;
    case Unit::FAILED: break;
    }
    w.units.pop_front();
}

}  // namespace

WriteReport write_archive(OutputFile &out, MainHeader main, const MemberSource &members, int jobs,
                          const MemberWritten &written) {
    uint64_t start = out.position;
    // Where the CRC goes through a table, it is made before any thread
    // reads it.
    crc_make_table();
    // Each header is written first as a stand-in of its size and rewritten
    // in place once its fields are known.
    Bytes main_frame = encode_header_frame(main_header_fields(main, 0));
    out.write(main_frame);
    ArchiveWriting w(out, members, jobs, written);
    for (make_units_ahead(w); !w.units.empty(); make_units_ahead(w)) write_next_unit(w);
    out.write(end_marker());
    uint64_t length = out.position - start;
    // The main header's length field covers the archive up to and including
    // the end marker; the envelope follows the archive.
    if (main.flags & FLAG_SECURED) main.envelope_position = (uint32_t)out.position;
    write_frame_at(out, start, encode_header_frame(main_header_fields(main, (uint32_t)length)), main_frame.size());
    w.report.size = length;
    return w.report;
}

// The digest of everything written so far, read back from the file.
static EnvelopeDigest digest_of_file(OutputFile &out) {
    out.flush();
    crc_make_table();
    EnvelopeDigest digest;
    digest_init(&digest);
    std::vector<uint8_t> piece(READ_PIECE);
    for (uint64_t at = 0; at < out.position;) {
        ssize_t n = pread(out.fd, piece.data(), (size_t)std::min<uint64_t>(piece.size(), out.position - at), (off_t)at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("read", out.path, n < 0 ? errno : EIO);
        digest_add_block(&digest, piece.data(), (size_t)n);
        at += (uint64_t)n;
    }
    digest_finish(&digest);
    return digest;
}

WriteReport write_output_file(const std::string &path, const Bytes &front, const MainHeader &main,
                              const MemberSource &members, const std::string *signature, int jobs,
                              const MemberWritten &written) {
    OutputTarget target = open_output(path);
    OutputFile out;
    out.fd = target.fd;
    out.path = path;
    try {
        out.write(front);
        WriteReport report = write_archive(out, main, members, jobs, written);
        if (signature) out.write(envelope_record(digest_of_file(out), out.position, *signature));
        out.flush();
        // A member stored after its compressed form was written may leave
        // bytes behind the end.
        if (ftruncate(target.fd, (off_t)out.position) != 0) fail("write", path, errno);
        commit_output(target);
        report.size = out.position;
        return report;
    } catch (...) {
        discard_output(target);
        throw;
    }
}

}  // namespace zuv

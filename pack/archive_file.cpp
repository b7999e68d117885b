// Writing archives into files, a member at a time.
#include "archive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "compressor.h"
#include "job_pool.h"
#include "seal.h"

#include "archive/crc32.h"

namespace zuv {
namespace {

constexpr size_t READ_PIECE = 256u << 10;
constexpr size_t OUTPUT_BUFFER = 1u << 20;

[[noreturn]] void fail(const std::string &what, const std::string &path, int error) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error ? error : EIO));
}

// A source file's bytes in pieces; a text member's CR LF become LF, a CR
// at a piece's end waiting for the next piece's first byte.
struct SourceReader {
    int fd;
    const std::string &path;
    bool text;
    bool held_cr = false;
    std::vector<uint8_t> piece;
    uint64_t total = 0;

    SourceReader(const std::string &p, bool is_text) : path(p), text(is_text), piece(READ_PIECE + 1) {
        fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail("read", p, errno);
    }
    ~SourceReader() { close(fd); }

    // The next piece, empty at the end.
    size_t next(const uint8_t *&data) {
        for (;;) {
            size_t start = held_cr ? 1 : 0;
            ssize_t n = read(fd, piece.data() + start, READ_PIECE);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("read", path, errno);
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
            if (total > 0x7FFFFFFF) throw std::runtime_error(path + " is too large for a ZUV archive (2 GiB or more)");
            data = piece.data();
            if (size > 0 || n == 0) return size;
        }
    }
};

struct FileRegionSink : DataSink {
    OutputFile &out;
    uint64_t start;
    FileRegionSink(OutputFile &o) : out(o), start(o.position) {}
    void write(const uint8_t *data, size_t size) override { out.write(data, size); }
    void restart() override { out.seek(start); }
};

}  // namespace

void OutputFile::write(const uint8_t *data, size_t size) {
    if (buffer.size() + size > OUTPUT_BUFFER) flush();
    buffer.insert(buffer.end(), data, data + size);
    position += size;
    if (buffer.size() >= OUTPUT_BUFFER) flush();
}

void OutputFile::flush() {
    uint64_t at = position - buffer.size();
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = pwrite(fd, buffer.data() + done, buffer.size() - done, (off_t)(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write", path, n < 0 ? errno : ENOSPC);
        done += (size_t)n;
    }
    buffer.clear();
}

void OutputFile::seek(uint64_t to) {
    flush();
    position = to;
}

SpillSink::~SpillSink() {
    if (spill) fclose(spill);
}

void SpillSink::write(const uint8_t *data, size_t size) {
    if (!spill && memory.size() + size > MEMORY_LIMIT) {
        spill = tmpfile();
        if (!spill) fail("create", "a temporary file", errno);
        if (fwrite(memory.data(), 1, memory.size(), spill) != memory.size()) fail("write", "a temporary file", errno);
        Bytes().swap(memory);
    }
    if (spill) {
        if (fwrite(data, 1, size, spill) != size) fail("write", "a temporary file", errno);
    } else {
        memory.insert(memory.end(), data, data + size);
    }
}

void SpillSink::restart() {
    memory.clear();
    if (spill) {
        fclose(spill);
        spill = nullptr;
    }
}

void SpillSink::copy_to(OutputFile &out) {
    out.write(memory);
    if (!spill) return;
    if (fflush(spill) != 0 || fseek(spill, 0, SEEK_SET) != 0) fail("read", "a temporary file", errno);
    std::vector<uint8_t> piece(READ_PIECE);
    size_t n;
    while ((n = fread(piece.data(), 1, piece.size(), spill)) > 0) out.write(piece.data(), n);
    if (ferror(spill)) fail("read", "a temporary file", errno);
}

HeaderFields pack_member_into(const Member &m, DataSink &sink) {
    if (m.source_path.empty() || m.packed || m.file_type == TYPE_DIRECTORY) {
        Bytes packed = pack_member_data(m);
        sink.write(packed.data(), packed.size());
        return member_fields(m, packed);
    }
    Member packed = m;
    bool text = m.file_type == TYPE_TEXT;
    uint64_t written = 0;
    uint32_t crc = 0;
    Garbler garbler{m.password, m.password_modifier, 0};
    auto put = [&](uint8_t *data, size_t size) {
        garbler.apply(data, size);
        sink.write(data, size);
        written += size;
    };
    uint64_t original = 0;
    if (m.method != 0) {
        SourceReader in(m.source_path, text);
        struct stat info;
        Compressor compressor(m.method, fstat(in.fd, &info) == 0 ? (uint64_t)info.st_size : UINT64_MAX);
        const uint8_t *data;
        while (size_t n = in.next(data)) {
            crc = crc32_continue(crc, data, n);
            compressor.write(data, n);
            Bytes &out = compressor.output();
            put(out.data(), out.size());
            out.clear();
        }
        compressor.finish();
        Bytes &out = compressor.output();
        put(out.data(), out.size());
        original = in.total;
        // Not smaller: read once more and stored.
        if (written >= original) {
            sink.restart();
            packed.method = 0;
        }
    }
    if (packed.method == 0) {
        packed.method = 0;
        written = 0;
        crc = 0;
        garbler.position = 0;
        SourceReader in(m.source_path, text);
        const uint8_t *data;
        while (size_t n = in.next(data)) {
            crc = crc32_continue(crc, data, n);
            put(const_cast<uint8_t *>(data), n);
        }
        original = in.total;
    }
    return member_fields_of(packed, (uint32_t)written, (uint32_t)original, crc);
}

uint64_t write_archive(OutputFile &out, MainHeader main, const std::vector<Member> &members, int jobs,
                       const MemberWritten &written) {
    uint64_t start = out.position;
    // Where the CRC goes through a table, it is made before any thread
    // reads it.
    crc_make_table();
    // A header frame's size depends on its names, comment and extended
    // headers alone, so each is written first as a stand-in and rewritten
    // in place once its fields are known.
    Bytes main_frame = encode_header_frame(main_header_fields(main, 0));
    out.write(main_frame);
    auto write_frame_at = [&](uint64_t at, const Bytes &frame, size_t expected) {
        if (frame.size() != expected) throw std::logic_error("a header changed its size");
        uint64_t end = out.position;
        out.seek(at);
        out.write(frame);
        out.seek(end);
    };
    if (jobs <= 1) {
        for (size_t i = 0; i < members.size(); i++) {
            uint64_t header_at = out.position;
            size_t frame_size = encode_header_frame(member_fields_of(members[i], 0, 0, 0)).size();
            out.write(Bytes(frame_size, 0));
            FileRegionSink sink(out);
            HeaderFields fields = pack_member_into(members[i], sink);
            write_frame_at(header_at, encode_header_frame(fields), frame_size);
            if (written) written(i, fields);
        }
    } else {
        struct Packed {
            HeaderFields fields;
            std::unique_ptr<SpillSink> data;
        };
        std::vector<Packed> packed(members.size());
        run_in_order(
            members.size(), jobs,
            [&](size_t i) {
                packed[i].data.reset(new SpillSink);
                packed[i].fields = pack_member_into(members[i], *packed[i].data);
            },
            [&](size_t i) {
                out.write(encode_header_frame(packed[i].fields));
                packed[i].data->copy_to(out);
                if (written) written(i, packed[i].fields);
                packed[i] = Packed();
            });
    }
    out.write(end_marker());
    uint64_t length = out.position - start;
    // The main header's length field covers the archive up to and including
    // the end marker; the envelope follows the archive.
    if (main.flags & FLAG_SECURED) main.envelope_position = (uint32_t)out.position;
    write_frame_at(start, encode_header_frame(main_header_fields(main, (uint32_t)length)), main_frame.size());
    return length;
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
        for (ssize_t i = 0; i < n; i++) digest_add_byte(&digest, piece[(size_t)i]);
        at += (uint64_t)n;
    }
    digest_finish(&digest);
    return digest;
}

void write_output_file(const std::string &path, const Bytes &front, const MainHeader &main,
                       const std::vector<Member> &members, const std::string *signature, int jobs,
                       const MemberWritten &written) {
    std::string temp = path + ".zuv-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) fail("create", path, errno);
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    OutputFile out;
    out.fd = fd;
    out.path = path;
    try {
        out.write(front);
        write_archive(out, main, members, jobs, written);
        if (signature) out.write(envelope_record(digest_of_file(out), out.position, *signature));
        out.flush();
        // A member stored after its compressed form was written may leave
        // bytes behind the end.
        if (ftruncate(fd, (off_t)out.position) != 0) fail("write", path, errno);
        if (close(fd) != 0) {
            fd = -1;
            fail("write", path, errno);
        }
        fd = -1;
        if (rename(name.data(), path.c_str()) != 0) fail("write", path, errno);
    } catch (...) {
        if (fd >= 0) close(fd);
        unlink(name.data());
        throw;
    }
}

}  // namespace zuv

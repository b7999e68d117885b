// The packer's buffered output file: bytes written over earlier ones (a
// header once its member is packed) land where they belong, whether those
// are still in the buffer, already in the file, or across the two.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes file_bytes(const std::string &path) {
    Bytes bytes;
    int fd = open(path.c_str(), O_RDONLY);
    uint8_t piece[65536];
    for (ssize_t n; fd >= 0 && (n = read(fd, piece, sizeof piece)) > 0;) bytes.insert(bytes.end(), piece, piece + n);
    if (fd >= 0) close(fd);
    return bytes;
}

TEST(PackOutputFile, BytesOverEarlierOnesLandWhereTheyBelongInBufferAndFileAlike) {
    struct Case {
        const char *label;
        // Where the new bytes start, from the first byte still buffered.
        long from_buffered;
        size_t size;
    };
    const Case cases[] = {
        {"in the file", -500000, 100},
        {"in the buffer", 1000, 100},
        {"across the two", -40, 100},
        {"ending where the buffer starts", -100, 100},
        {"at the very end", 0, 0},  // filled in below: the last bytes written
    };
    for (const Case &c : cases) {
        char name[] = "/tmp/pack_output_file-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        zuv::OutputFile out;
        out.fd = fd;
        out.path = name;
        Bytes expected;
        // 1.5 MiB in writes of 1000 bytes: more than the buffer holds, so
        // that part is in the file and part still buffered.
        for (int i = 0; i < 1600; i++) {
            Bytes chunk(1000, (uint8_t)i);
            out.write(chunk);
            expected.insert(expected.end(), chunk.begin(), chunk.end());
        }
        uint64_t buffered = out.position - out.buffer.size();
        ASSERT_GT(buffered, 500000u) << c.label;
        ASSERT_GT(out.buffer.size(), 1100u) << c.label;
        uint64_t at = c.size ? (uint64_t)((long)buffered + c.from_buffered) : out.position - 77;
        Bytes patch(c.size ? c.size : 77);
        for (size_t i = 0; i < patch.size(); i++) patch[i] = (uint8_t)(0xA5 ^ i);
        out.write_at(at, patch);
        std::copy(patch.begin(), patch.end(), expected.begin() + (std::ptrdiff_t)at);
        Bytes more(300, 0x3C);  // the writing goes on at the end
        out.write(more);
        expected.insert(expected.end(), more.begin(), more.end());
        out.flush();
        close(fd);
        EXPECT_TRUE(file_bytes(name) == expected) << c.label;
        unlink(name);
    }
}

}  // namespace

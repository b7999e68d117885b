// The envelope's file digest: its byte-serial part with the plain CRC in
// whole blocks, read in blocks as verify_envelope reads it, measured next
// to plain reads of the same file and to the former byte-by-byte pass.
//
//   digest_bench [MEGABYTES]   (default 64)
//
// The file is written first, so every pass reads it from the page cache;
// each figure is the best of three passes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/run_state.h"
#include "control/control.h"
#include "envelope/envelope.h"
#include "output/run_engine.h"
#include "seal.h"

namespace {

// One buffer serves every stream that open_buffered sets up, so only one such stream may be open
// at a time: each pass closes its file before the next opens. It is static because setvbuf needs
// the storage to outlive the stream.
char stream_buffer[ARCHIVE_BUFFER_SIZE];

FILE *open_buffered(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        perror(path.c_str());
        exit(1);
    }
    // Must come before the first read, since setvbuf is only valid on a stream that has not been
    // used yet.
    setvbuf(file, stream_buffer, _IOFBF, sizeof stream_buffer);
    return file;
}

// Runs the pass three times and keeps the shortest time, which is the round least disturbed by
// other load. A pass must therefore set up its own file or digest on each call. The huge start
// value lets the first round replace it.
double best_seconds(const std::function<void()> &pass) {
    double best = 1e30;
    for (int round = 0; round < 3; round++) {
        auto start = std::chrono::steady_clock::now();
        pass();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

// A megabyte is a million bytes here, as in the size: 64000000 bytes in 0.5 s print as 128.0 MB/s.
void report(const char *what, size_t bytes, double seconds) {
    printf("%-44s %9.1f MB/s  (%.3f s)\n", what, (double)bytes / 1e6 / seconds, seconds);
}

volatile uint32_t sink;  // keeps the passes from being optimised away

}  // namespace

int main(int argc, char **argv) {
    const char *usage = "usage: digest_bench [MEGABYTES]   (default 64)\n"
                        "Times the envelope's file digest over a file of MEGABYTES million bytes,\n"
                        "in memory and read as the extractor reads it.\n";
    // atoi gives 0 for text that is not a number, so a word such as "abc" ends here too, with the
    // usage on stderr and exit code 2.
    if (argc > 2 || (argc == 2 && (strcmp(argv[1], "--help") == 0 || atoi(argv[1]) <= 0))) {
        bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
        fputs(usage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    size_t megabytes = argc > 1 ? (size_t)atoi(argv[1]) : 64;
    size_t size = megabytes * 1000 * 1000;
    crc_make_table();

    zuv::Bytes data(size);
    // The fixed seed gives the same bytes on every run, so figures of different runs compare like
    // with like.
    std::mt19937 generator(1);
    for (size_t i = 0; i < size; i += 4) {
        uint32_t word = generator();
        memcpy(&data[i], &word, size - i < 4 ? size - i : 4);
    }
    // The in-memory passes keep using the bare data; only the copy gets the envelope. size stays
    // the length of the data, which is also where the envelope starts in the file.
    zuv::Bytes sealed = data;
    zuv::append_envelope(sealed, "digest_bench");
    std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/digest_bench.dat";
    FILE *out = fopen(path.c_str(), "wb");
    // fclose is checked as well, because buffered bytes may only be written then and a full disk
    // may show up no earlier.
    if (!out || fwrite(sealed.data(), 1, sealed.size(), out) != sealed.size() || fclose(out) != 0) {
        perror(path.c_str());
        return 1;
    }
    printf("file of %zu bytes (%.1f MB), stream buffer %d bytes\n", size, size / 1e6, ARCHIVE_BUFFER_SIZE);

    report("fread, 8192-byte blocks", size, best_seconds([&] {
               FILE *file = open_buffered(path);
               static uint8_t block[ARCHIVE_BUFFER_SIZE];
               uint32_t sum = 0;
               // Stops at size, short of the envelope. With 8192-byte blocks, 64000000 bytes take
               // 7812 full reads and a last one of 4096.
               for (size_t left = size; left > 0;) {
                   size_t got = fread(block, 1, left < sizeof block ? left : sizeof block, file);
                   if (got == 0) break;
                   sum += block[0];
                   left -= got;
               }
               sink = sum;
               fclose(file);
           }));
    report("getc, byte by byte (the digest's reads)", size, best_seconds([&] {
               FILE *file = open_buffered(path);
               uint32_t sum = 0;
               for (size_t left = size; left > 0; left--) sum += (uint32_t)getc(file);
               sink = sum;
               fclose(file);
           }));
    report("CRC-32 of the file, crc_update per block", size, best_seconds([&] {
               FILE *file = open_buffered(path);
               static uint8_t block[ARCHIVE_BUFFER_SIZE];
               uint32_t crc = CRC_START;
               // The cast keeps the count intact only while a block is at most 65535 bytes.
               for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) crc_update(crc, block, (uint16_t)got);
               sink = crc;
               fclose(file);
           }));
    report("file digest in memory, digest_add_byte", size, best_seconds([&] {
               EnvelopeDigest digest;
               digest_init(&digest);
               for (size_t i = 0; i < size; i++) digest_add_byte(&digest, data[i]);
               digest_finish(&digest);
               sink = digest.e;
           }));
    report("file digest in memory, digest_add_block", size, best_seconds([&] {
               EnvelopeDigest digest;
               digest_init(&digest);
               digest_add_block(&digest, data.data(), size);
               digest_finish(&digest);
               sink = digest.e;
           }));
    report("file digest through getc (the former pass)", size, best_seconds([&] {
               FILE *file = open_buffered(path);
               EnvelopeDigest digest;
               digest_init(&digest);
               for (size_t left = size; left > 0; left--) {
                   int c = getc(file);
                   // Leaves before EOF, a negative value, could be fed to the digest as a byte.
                   if (c == EOF) break;
                   digest_add_byte(&digest, c);
               }
               digest_finish(&digest);
               sink = digest.e;
               fclose(file);
           }));
    int failures = 0;
    report("verify_envelope, whole", size, best_seconds([&] {
               FILE *file = open_buffered(path);
               char signature[SIGNATURE_FIELD_SIZE + 1];
               // verify_envelope gets its input through the global run_engine, so both fields are
               // set again in each round for the newly opened file. The position fits int32_t up
               // to 2147 MEGABYTES.
               run_engine.archive.file = file;
               run_engine.archive.envelope_position = (int32_t)size;
               // Or-ing keeps a failure from any of the three rounds.
               failures |= verify_envelope(signature);
               printf("\n");
               fclose(file);
           }));
    // Removed before the verdict, so the file goes away whether or not it verified.
    remove(path.c_str());
    if (failures) {
        printf("the sealed file did not verify\n");
        return 1;
    }
    return 0;
}

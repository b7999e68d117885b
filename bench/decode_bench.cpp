// Decoder benchmark: the extractor's window decoder with its CRC-32 against
// zlib's inflate + crc32 and libdeflate on the same content, memory to
// memory, plus the packer's compressed sizes and speed against gzip -9.
// The CRC-32 alone over the same bytes is shown as well: the module's
// table-driven CRC bounds its decoding speed. Decoding into a member file
// (on /dev/null) adds the data sink's writes, binary and text.
//   decode_bench [--decode-only] FILE...   (for example the reference corpus files)
// --decode-only packs method 1 only, the method the decoder is measured on.
#include <stdio.h>
#include <string.h>
#include <zlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "compressor.h"
#include "control/run_state.h"
#include "decode/decode.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes read_whole(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    return Bytes(text.begin(), text.end());
}

// The median of several timed runs, in seconds.
double median_seconds(const std::function<void()> &run, int repeats = 5) {
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The module decodes one member from a stream over the packed bytes into
// its data sink, which computes the CRC (no output file: the test path).
uint32_t module_decode(const Bytes &packed, size_t original_size, FILE *output = nullptr,
                       uint16_t file_type = TYPE_BINARY) {
    memset(&member_header, 0, sizeof member_header);
    member_header.method = 1;
    member_header.file_type = file_type;
    member_header.original_size = (int32_t)original_size;
    member_header.compressed_size = (int32_t)packed.size();
    compressed_left = member_header.compressed_size;
    run_state.output_file = output;
    run_options.flag[switch_index('I')] = true;  // no percentages among the figures
    FILE *stream = fmemopen((void *)packed.data(), packed.size(), "rb");
    static char buffer[ARCHIVE_BUFFER_SIZE];
    setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    run_state.archive_file = stream;
    crc_register = 0xFFFFFFFFu;
    decode_lzh();
    fclose(stream);
    run_state.archive_file = nullptr;
    run_state.output_file = nullptr;
    if (output) fflush(output);
    return ~crc_register;
}

// Raw deflate data, so that neither peer computes a checksum of its own
// besides the CRC-32 each is measured with.
Bytes zlib_compress(const Bytes &data, int level) {
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, (uLong)data.size()));
    stream.next_in = (Bytef *)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

size_t zlib_inflate(const Bytes &packed, Bytes &out) {
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    inflateInit2(&stream, -15);
    stream.next_in = (Bytef *)packed.data();
    stream.avail_in = (uInt)packed.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    inflate(&stream, Z_FINISH);
    size_t size = stream.total_out;
    inflateEnd(&stream);
    return size;
}

void report(const char *what, double seconds, size_t bytes, double peer_seconds) {
    double rate = bytes / seconds / 1e6;
    printf("  %-34s %9.1f MB/s", what, rate);
    if (peer_seconds > 0) printf("   x%.2f of zlib", peer_seconds / seconds);
    printf("\n");
}

bool decode_only = false;

void bench_file(const char *path) {
    Bytes data = read_whole(path);
    printf("%s: %zu bytes\n", path, data.size());
    uint32_t expected_crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());

    for (int method = 1; method <= (decode_only ? 1 : 3); method++) {
        Bytes packed;
        double pack_seconds = median_seconds([&] { packed = zuv::compress(data.data(), data.size(), method); }, 1);
        printf("  zuv method %d: %.3f of the original, packing %.1f MB/s\n", method,
               (double)packed.size() / data.size(), data.size() / pack_seconds / 1e6);
        if (method != 1) continue;
        Bytes gzip6 = zlib_compress(data, 6), gzip9 = zlib_compress(data, 9);
        printf("  zlib -6: %.3f, -9: %.3f of the original\n", (double)gzip6.size() / data.size(),
               (double)gzip9.size() / data.size());

        Bytes out(data.size());
        double zlib_seconds = median_seconds([&] {
            size_t size = zlib_inflate(gzip6, out);
            if (crc32(0, out.data(), (uInt)size) != expected_crc) fprintf(stderr, "zlib: wrong result\n");
        });
        report("zlib inflate + crc32 (-6 data)", zlib_seconds, data.size(), 0);

        libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
        double deflate_seconds = median_seconds([&] {
            size_t size = 0;
            libdeflate_deflate_decompress(decompressor, gzip6.data(), gzip6.size(), out.data(), out.size(), &size);
            if (libdeflate_crc32(0, out.data(), size) != expected_crc) fprintf(stderr, "libdeflate: wrong result\n");
        });
        libdeflate_free_decompressor(decompressor);
        report("libdeflate + crc32 (-6 data)", deflate_seconds, data.size(), zlib_seconds);

        double module_seconds = median_seconds([&] {
            if (module_decode(packed, data.size()) != expected_crc) fprintf(stderr, "zedevu: wrong result\n");
        });
        report("zedevu decode + CRC (method 1)", module_seconds, data.size(), zlib_seconds);

        double crc_seconds = median_seconds([&] {
            crc_register = 0xFFFFFFFFu;
            for (size_t offset = 0; offset < data.size(); offset += WINDOW_SIZE)
                crc_update(data.data() + offset, (uint16_t)std::min<size_t>(WINDOW_SIZE, data.size() - offset));
            if (~crc_register != expected_crc) fprintf(stderr, "crc_update: wrong result\n");
        });
        report("zedevu CRC-32 alone", crc_seconds, data.size(), zlib_seconds);

        FILE *sink = fopen("/dev/null", "wb");
        for (uint16_t type : {(uint16_t)TYPE_BINARY, (uint16_t)TYPE_TEXT}) {
            double write_seconds = median_seconds([&] {
                if (module_decode(packed, data.size(), sink, type) != expected_crc) fprintf(stderr, "zedevu: wrong result\n");
            });
            report(type == TYPE_TEXT ? "zedevu + sink to a file, text" : "zedevu + sink to a file, binary",
                   write_seconds, data.size(), zlib_seconds);
        }
        fclose(sink);
    }
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--decode-only") == 0) decode_only = true, first = 2;
    if (argc <= first) {
        fprintf(stderr, "usage: decode_bench [--decode-only] FILE...\n");
        return 1;
    }
    crc_make_table();
    for (int i = first; i < argc; i++) bench_file(argv[i]);
    return 0;
}

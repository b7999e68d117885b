// Decoder benchmark: the extractor's window decoder with its CRC-32 against
// zlib's inflate + crc32 and libdeflate on the same content, memory to
// memory, plus the packer's compressed sizes and speed against gzip -9.
// The CRC-32 alone over the same bytes is shown as well: the module's
// table-driven CRC bounds its decoding speed. Decoding into a member file
// (on /dev/null) adds the data sink's writes, binary and text.
//   decode_bench [--decode-only] [--module-only] [--cache DIR] [--repeats N] FILE...
// --decode-only packs method 1 only, the method the decoder is measured on.
// --module-only times the module's decoder alone (no peers, no sink), for
// comparing two builds run alternately; --cache keeps the packed method 1
// data in DIR (FILE's name + ".zuv1"), so that such runs do not pack again;
// --repeats sets the timed runs per figure (5). Each figure is the median,
// with the best run after it: on a noisy machine the best compares better.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "bench_files.h"
#include "archive/crc32.h"
#include "compressor.h"
#include "control/run_state.h"
#include "decode/decode.h"

namespace {

using Clock = std::chrono::steady_clock;

bool decode_only = false;
bool module_only = false;
const char *cache_dir = nullptr;
int repeats = 5;
double best_seconds = 0;  // of the last median_seconds

// The median of several timed runs, in seconds; the best in best_seconds.
double median_seconds(const std::function<void()> &run, int count = repeats) {
    std::vector<double> times;
    for (int i = 0; i < count; i++) {
        auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    best_seconds = times[0];
    return times[times.size() / 2];
}

// Method 1 packed data from the cache, or packed now (and put there).
Bytes packed_method1(const char *path, const Bytes &data, double &pack_seconds) {
    std::string cached;
    if (cache_dir) {
        const char *slash = strrchr(path, '/');
        cached = std::string(cache_dir) + "/" + (slash ? slash + 1 : path) + ".zuv1";
        Bytes packed = read_whole_file(cached.c_str());
        if (!packed.empty()) {
            pack_seconds = 0;
            return packed;
        }
    }
    Bytes packed;
    pack_seconds = median_seconds([&] { packed = zuv::compress(data.data(), data.size(), 1); }, 1);
    if (cache_dir) std::ofstream(cached, std::ios::binary).write((const char *)packed.data(), (std::streamsize)packed.size());
    return packed;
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
    printf("  %-34s %9.1f MB/s (best %.1f)", what, rate, bytes / best_seconds / 1e6);
    if (peer_seconds > 0) printf("   x%.2f of zlib", peer_seconds / seconds);
    printf("\n");
}

void bench_file(const char *path) {
    Bytes data = read_whole_file(path);
    printf("%s: %zu bytes\n", path, data.size());
    uint32_t expected_crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());

    for (int method = 1; method <= (decode_only || module_only ? 1 : 3); method++) {
        Bytes packed;
        double pack_seconds = 0;
        if (method == 1)
            packed = packed_method1(path, data, pack_seconds);
        else
            pack_seconds = median_seconds([&] { packed = zuv::compress(data.data(), data.size(), method); }, 1);
        printf("  zuv method %d: %.3f of the original", method, (double)packed.size() / data.size());
        if (pack_seconds > 0) printf(", packing %.1f MB/s", data.size() / pack_seconds / 1e6);
        printf("\n");
        if (method != 1) continue;
        if (module_only) {
            double seconds = median_seconds([&] {
                if (module_decode(packed, data.size()) != expected_crc) fprintf(stderr, "zedevu: wrong result\n");
            });
            report("zedevu decode + CRC (method 1)", seconds, data.size(), 0);
            continue;
        }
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
    for (; first < argc; first++) {
        if (strcmp(argv[first], "--decode-only") == 0)
            decode_only = true;
        else if (strcmp(argv[first], "--module-only") == 0)
            module_only = true;
        else if (strcmp(argv[first], "--cache") == 0 && first + 1 < argc)
            cache_dir = argv[++first];
        else if (strcmp(argv[first], "--repeats") == 0 && first + 1 < argc && atoi(argv[first + 1]) > 0)
            repeats = atoi(argv[++first]);
        else
            break;
    }
    if (argc <= first) {
        fprintf(stderr, "usage: decode_bench [--decode-only] [--module-only] [--cache DIR] [--repeats N] FILE...\n");
        return 1;
    }
    crc_make_table();
    for (int i = first; i < argc; i++) bench_file(argv[i]);
    return 0;
}

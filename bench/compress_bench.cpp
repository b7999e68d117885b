// The packer's compressor against zlib level 9: compressed size and speed
// per method on the files given, memory to memory.
//
//   compress_bench FILE...
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_files.h"
#include "compressor.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t zlib_size(const Bytes &data, int level) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);  // gzip framing, as gzip -9
    Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef *>(data.data());
    stream.avail_in = (uInt)data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    deflate(&stream, Z_FINISH);
    size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

void report(const char *name, size_t in, size_t out, double secs) {
    std::printf("  %-14s %10zu bytes  ratio %.4f  %7.2f MB/s\n", name, out, (double)out / (double)in,
                (double)in / 1e6 / secs);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: compress_bench FILE...\n");
        return 1;
    }
    for (int i = 1; i < argc; i++) {
        Bytes data = read_whole_file(argv[i]);
        std::printf("%s: %zu bytes\n", argv[i], data.size());
        if (data.empty()) continue;
        for (int level : {6, 9}) {
            Clock::time_point start = Clock::now();
            size_t size = zlib_size(data, level);
            std::string name = "zlib -" + std::to_string(level);
            report(name.c_str(), data.size(), size, seconds_since(start));
        }
        for (int method = 1; method <= 3; method++) {
            Clock::time_point start = Clock::now();
            Bytes packed = zuv::compress(data.data(), data.size(), method);
            double secs = seconds_since(start);
            std::string name = "zuv method " + std::to_string(method);
            report(name.c_str(), data.size(), packed.size(), secs);
        }
    }
    return 0;
}

// What the benchmarks share: their byte type and reading an input file whole.
#ifndef ZEDEVU_BENCH_FILES_H
#define ZEDEVU_BENCH_FILES_H

#include <stdint.h>

#include <fstream>
#include <iterator>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes read_whole_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif

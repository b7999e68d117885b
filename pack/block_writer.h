// The block writer: codes in, blocks of canonical Huffman codes out, as
// bytes that can be taken while more codes are still to come.
#ifndef ZUV_BLOCK_WRITER_H
#define ZUV_BLOCK_WRITER_H

#include <cstdint>
#include <vector>

#include "lz_format.h"

namespace zuv {

// Bits most significant first into bytes. The low `count` bits of `pending`
// are not yet in `out`; count stays below 32 between calls.
struct BitWriter {
    std::vector<uint8_t> out;
    uint64_t pending = 0;
    int count = 0;

    void put(uint32_t value, int bits) {  // bits <= 32, value below 2^bits
        pending = pending << bits | value;
        count += bits;
        if (count >= 32) {
            count -= 32;
            uint32_t word = (uint32_t)(pending >> count);
            uint8_t bytes[4] = {(uint8_t)(word >> 24), (uint8_t)(word >> 16), (uint8_t)(word >> 8), (uint8_t)word};
            out.insert(out.end(), bytes, bytes + 4);
        }
    }
    uint64_t bit_count() const { return (uint64_t)out.size() * 8 + (uint64_t)count; }
    // Pads the last byte with zero bits: the extractor's lookahead beyond
    // the data reads zeros, so the data is exactly the bytes holding bits.
    void finish() {
        while (count >= 8) {
            count -= 8;
            out.push_back((uint8_t)(pending >> count));
        }
        if (count > 0) out.push_back((uint8_t)(pending << (8 - count)));
        count = 0;
    }
};

// The bits [begin, end) of codes take as one block, header included.
uint64_t block_bits(const Code *codes, size_t count);

// Block ends for codes[begin, end) (at most MAX_BLOCK_CODES of them):
// a cut is made where two blocks cost fewer bits than one, trying `tries`
// evenly spaced cut points and recursing into the halves.
void split_blocks(const std::vector<Code> &codes, size_t begin, size_t end, int tries, std::vector<size_t> &cuts);

// Codes gather in `codes`; whole stretches of MAX_BLOCK_CODES go out as
// blocks once they are there, the rest at the end, so that only a bounded
// stretch is held at a time.
struct BlockOutput {
    BitWriter bits;
    int split_tries = 1;
    std::vector<Code> codes;

    // Writes every whole stretch gathered so far, or everything with all.
    void flush(bool all);
};

}  // namespace zuv

#endif

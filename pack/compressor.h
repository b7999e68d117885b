// The packer's compressor for the block format (methods 1 to 3). A member's
// data is cut into pieces of PIECE_SIZE bytes, each compressed on its own,
// primed with the window of input before it so that its matches reach back
// across the cut, and the pieces' bits are joined into the member's one bit
// stream (every block carries its own code tables, so a block may start at
// any bit). The pieces of one member can thus be compressed at once on
// several threads, and the bytes are the same however many there are.
#ifndef ZUV_COMPRESSOR_H
#define ZUV_COMPRESSOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv {

// The input bytes of a piece. The size does not depend on the number of
// threads, so that the output does not either. 128 KiB cuts a file of
// 16 MiB into 128 pieces, work for every thread of a large machine; a cut
// costs a block boundary and a short first stretch parsed from rough
// prices, under 0.2 % of the size on text.
constexpr size_t PIECE_SIZE = 128u << 10;
// Input before a piece that primes its match finder: as far back as a
// match reaches.
constexpr size_t PIECE_HISTORY = 26624;
// Bytes a piece's buffer holds beyond its data, which the match finders may
// read (their values do not matter).
constexpr size_t PIECE_PADDING = 8;

// A piece's compressed bits, most significant first; the last byte holds
// bit_count % 8 bits when that is not 0, the rest of it zero.
struct PieceBits {
    std::vector<uint8_t> bytes;
    uint64_t bit_count = 0;
};

// Input gathered into pieces, in amounts of any size: a piece's buffer
// holds the PIECE_HISTORY bytes of input before it (fewer at the start),
// then up to PIECE_SIZE bytes of its own, then PIECE_PADDING zero bytes.
struct PieceCutter {
    // The expected input only sizes the first buffer.
    explicit PieceCutter(uint64_t expected_size = 0);
    // Takes what fits into the piece being gathered; returns how much.
    size_t take(const uint8_t *data, size_t size);
    bool full() const { return size() == PIECE_SIZE; }
    size_t size() const { return data.size() - history; }  // the piece's own bytes so far
    // Hands over the piece's buffer, padded, and its history's length; the
    // next piece starts with the last PIECE_HISTORY bytes of this one.
    std::vector<uint8_t> cut(size_t &history_size);

  private:
    std::vector<uint8_t> data;  // history, then the piece's bytes
    size_t history = 0;
};

// Compresses buf[history, history + size) with method 1 (best ratio), 2 or
// 3 (fastest), primed with buf[0, history) (at most PIECE_HISTORY bytes).
// buf must hold PIECE_PADDING readable bytes beyond the data.
PieceBits compress_piece(int method, const uint8_t *buf, size_t history, size_t size);

// Pieces' bits joined into one stream: each piece's first bit follows the
// previous piece's last. Whole bytes gather in out, from which the caller
// may take them at any time; finish() pads the last byte with zero bits.
struct BitJoiner {
    std::vector<uint8_t> out;
    uint8_t held = 0;   // the bits of a byte not yet whole, from the top
    int held_bits = 0;  // 0..7

    void append(const PieceBits &piece);
    void finish();
};

// The compressor fed in pieces of any size, compressing each PIECE_SIZE of
// input as a piece; the compressed bytes gather in output(), from which the
// caller may take them at any time. The bytes in all are exactly those of
// compress() on the whole input.
struct Compressor {
    // The expected size only sizes the first buffer; any amount of input
    // may come.
    explicit Compressor(int method, uint64_t expected_size = UINT64_MAX);

    void write(const uint8_t *data, size_t size);
    // After the last piece: the rest of the output.
    void finish();
    std::vector<uint8_t> &output() { return joiner.out; }
    uint64_t input_size() const { return total; }

  private:
    int method;
    PieceCutter cutter;
    uint64_t total = 0;
    BitJoiner joiner;
    void compress_cut();
};

// The whole input at once.
std::vector<uint8_t> compress(const uint8_t *data, size_t size, int method);

// Code lengths of a Huffman code for these symbol frequencies, limited to 16
// bits; unused symbols get 0, and a lone used symbol gets 1.
std::vector<uint8_t> limited_code_lengths(const std::vector<uint32_t> &freq);

}  // namespace zuv

#endif

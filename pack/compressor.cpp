// The packer's compressor: pieces, each parsed in stretches and written as
// blocks, and the join of their bits.
//
// A piece's buffer holds its history and its data at once, so positions
// are plain indices into it and nothing slides. Matches never run past the
// piece's end: the next piece's parse starts right there.
#include "compressor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "block_writer.h"
#include "code_lengths.h"
#include "parsers.h"

namespace zuv {
namespace {

constexpr int32_t STRETCH = 1 << 15;        // positions parsed at a time
constexpr int32_t FIRST_STRETCH = 1 << 13;  // the first stretch of a piece, method 1

static_assert(PIECE_HISTORY == (size_t)WINDOW_SIZE, "a piece's history is what a match reaches");
static_assert(PIECE_PADDING >= (size_t)FINDER_READ_AHEAD, "the finders' reads stay in a piece's buffer");
static_assert(PIECE_SIZE + PIECE_HISTORY < (size_t)INT32_MAX, "positions in a piece are 32-bit");

struct Effort {
    int depth_or_chain;
    int nice;
    int split_tries;   // for the blocks written
    int lazy_limit;    // methods 2 and 3
    int good;
    int insert_limit;
    bool second_step;
    int passes;        // method 1
    // Method 1: for the blocks whose prices a stretch's last pass takes,
    // which need only be near the blocks written.
    int price_split_tries;
};

const Effort EFFORTS[] = {
    {16, 96, 9, 0, 0, 0, false, 1, 3},             // method 1: optimal parsing on binary trees
    {192, 128, 5, 48, 6, MAX_MATCH, true, 0, 0},   // method 2: lazy matching, two steps
    {4, 16, 1, 0, 0, 8, false, 0, 0},              // method 3: greedy
};

void check_method(int method) {
    if (method < 1 || method > 3) throw std::invalid_argument("compression method must be 1 to 3");
}

// What a thread keeps from one piece to the next: the finders' tables and
// the parsers' arrays, megabytes that a tree of small files would otherwise
// allocate, fault in and clear for every file. Each piece leaves them
// empty again; a piece that ended in an exception leaves its parser dirty,
// and the next one clears that whole.
struct PieceWorker {
    std::unique_ptr<OptimalParser> optimal;
    std::unique_ptr<LazyParser> lazy;
    bool optimal_dirty = false, lazy_dirty = false;
    BlockOutput output;
};

OptimalParser &optimal_parser(PieceWorker &w, const Effort &e) {
    if (!w.optimal) w.optimal.reset(new OptimalParser(e.depth_or_chain, e.nice, e.passes, e.price_split_tries));
    OptimalParser &p = *w.optimal;
    p.finder.depth = e.depth_or_chain;
    p.finder.nice = e.nice;
    p.passes = e.passes;
    p.split_tries = e.price_split_tries;
    return p;
}

LazyParser &lazy_parser(PieceWorker &w, const Effort &e) {
    if (!w.lazy) w.lazy.reset(new LazyParser{ChainFinder(), 0, 0, 0, 0, 0, false});
    LazyParser &p = *w.lazy;
    p.chain = e.depth_or_chain;
    p.nice = e.nice;
    p.lazy_limit = e.lazy_limit;
    p.good = e.good;
    p.insert_limit = e.insert_limit;
    p.second_step = e.second_step;
    return p;
}

PieceBits compress_with(PieceWorker &w, int method, const uint8_t *buf, size_t history, size_t size) {
    const Effort &e = EFFORTS[method - 1];
    BlockOutput &output = w.output;
    output.split_tries = e.split_tries;
    output.codes.clear();
    output.bits = BitWriter();
    int32_t pos = (int32_t)history, avail = (int32_t)(history + size);
    if (method == 1) {
        OptimalParser &optimal = optimal_parser(w, e);
        if (w.optimal_dirty) optimal.forget(buf, INT32_MAX);  // every head
        w.optimal_dirty = true;
        if (size > 0) optimal.prime(buf, pos, avail);
        // The first stretch is parsed from rough prices, pass after pass:
        // a short one settles them for the rest at little cost.
        for (int32_t stretch = FIRST_STRETCH; pos < avail; stretch = STRETCH) {
            pos = optimal.parse(buf, pos, std::min(avail, pos + stretch), avail, output.codes);
            output.flush(false);
        }
        optimal.forget(buf, avail);
        w.optimal_dirty = false;
    } else {
        LazyParser &lazy = lazy_parser(w, e);
        if (w.lazy_dirty) lazy.forget(buf, INT32_MAX);  // every head
        w.lazy_dirty = true;
        lazy.prime(buf, pos);
        while (pos < avail) {
            pos = lazy.parse(buf, pos, std::min(avail, pos + STRETCH), avail, output.codes);
            output.flush(false);
        }
        lazy.forget(buf, avail);
        w.lazy_dirty = false;
    }
    output.flush(true);
    PieceBits piece;
    piece.bit_count = output.bits.bit_count();
    output.bits.finish();
    piece.bytes = std::move(output.bits.out);
    return piece;
}

}  // namespace

PieceBits compress_piece(int method, const uint8_t *buf, size_t history, size_t size) {
    check_method(method);
    // One worker per thread: the pool's threads and the caller's own.
    thread_local PieceWorker worker;
    return compress_with(worker, method, buf, history, size);
}

void BitJoiner::append(const PieceBits &piece) {
    size_t whole = (size_t)(piece.bit_count / 8);
    int tail = (int)(piece.bit_count % 8);
    const uint8_t *bytes = piece.bytes.data();
    if (held_bits == 0) {
        out.insert(out.end(), bytes, bytes + whole);
    } else {
        // Each byte is split across two: its top goes below the held bits.
        size_t start = out.size();
        out.resize(start + whole);
        uint8_t *to = out.data() + start;
        int shift = held_bits;
        unsigned carry = held;
        for (size_t i = 0; i < whole; i++) {
            to[i] = (uint8_t)(carry | bytes[i] >> shift);
            carry = (unsigned)(bytes[i] << (8 - shift)) & 0xFF;
        }
        held = (uint8_t)carry;
    }
    if (tail == 0) return;
    uint8_t last = bytes[whole];
    held = (uint8_t)(held | last >> held_bits);
    int bits = held_bits + tail;
    if (bits >= 8) {
        out.push_back(held);
        held = (uint8_t)(last << (8 - held_bits));
        bits -= 8;
    }
    held_bits = bits;
}

void BitJoiner::finish() {
    if (held_bits > 0) out.push_back(held);
    held = 0;
    held_bits = 0;
}

PieceCutter::PieceCutter(uint64_t expected_size) {
    data.reserve((size_t)std::min<uint64_t>(expected_size, PIECE_SIZE) + PIECE_PADDING);
}

size_t PieceCutter::take(const uint8_t *bytes, size_t size) {
    size_t n = std::min(size, PIECE_SIZE - this->size());
    // Room for the whole piece at most, growing as input comes, so that a
    // small input takes a small buffer.
    size_t needed = data.size() + n + PIECE_PADDING;
    if (data.capacity() < needed)
        data.reserve(std::min(PIECE_HISTORY + PIECE_SIZE + PIECE_PADDING, std::max(needed, 2 * data.capacity())));
    data.insert(data.end(), bytes, bytes + n);
    return n;
}

std::vector<uint8_t> PieceCutter::cut(size_t &history_size) {
    history_size = history;
    size_t keep = std::min(data.size(), PIECE_HISTORY);
    std::vector<uint8_t> next(data.end() - (std::ptrdiff_t)keep, data.end());
    // What the finders read beyond the data is the same whatever came before.
    data.resize(data.size() + PIECE_PADDING, 0);
    history = keep;
    data.swap(next);
    return next;
}

Compressor::Compressor(int m, uint64_t expected_size) : method(m), cutter(expected_size) { check_method(m); }

void Compressor::compress_cut() {
    size_t size = cutter.size(), history;
    std::vector<uint8_t> piece = cutter.cut(history);
    joiner.append(compress_piece(method, piece.data(), history, size));
}

void Compressor::write(const uint8_t *data, size_t size) {
    // Positions in the output are 32-bit numbers; the extractor compares
    // sizes as signed numbers anyway.
    if (total + size > 0x7FFFFFFF) throw std::invalid_argument("input of 2 GiB or more");
    total += size;
    while (size > 0) {
        if (cutter.full()) compress_cut();
        size_t n = cutter.take(data, size);
        data += n;
        size -= n;
    }
}

void Compressor::finish() {
    if (cutter.size() > 0) compress_cut();
    joiner.finish();
}

std::vector<uint8_t> compress(const uint8_t *data, size_t size, int method) {
    Compressor compressor(method, size);
    compressor.write(data, size);
    compressor.finish();
    return std::move(compressor.output());
}

std::vector<uint8_t> limited_code_lengths(const std::vector<uint32_t> &freq) {
    std::vector<uint8_t> lengths(freq.size());
    if (!freq.empty()) limited_lengths(freq.data(), (int)freq.size(), lengths.data());
    return lengths;
}

}  // namespace zuv

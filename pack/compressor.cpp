// The packer's compressor: a sliding buffer in front of the parsers and the
// block writer.
//
// The buffer holds HISTORY bytes already parsed (the window that matches
// reach back into), the bytes being parsed, and LOOKAHEAD bytes beyond the
// stretch being parsed so that matches may run across its end. A stretch is
// parsed once that much lies beyond it, or at the end of the input. When
// the buffer is full it slides by a multiple of LINK_RING, and the match
// finders move their positions with it.
#include "compressor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "block_writer.h"
#include "code_lengths.h"
#include "parsers.h"

namespace zuv {
namespace {

constexpr int32_t HISTORY = LINK_RING;         // at least WINDOW_SIZE, and what a slide keeps
constexpr int32_t BUFFER_DATA = 1 << 20;       // bytes of new input the buffer takes at once
constexpr int32_t STRETCH = 1 << 16;           // positions parsed at a time
constexpr int32_t LOOKAHEAD = MAX_MATCH + MAX_MATCH;  // a lazy match's next position, and its match

static_assert(BUFFER_DATA >= 2 * (STRETCH + LOOKAHEAD), "a full buffer has a stretch to parse");

struct Effort {
    int depth_or_chain;
    int nice;
    int split_tries;
    int lazy_limit;    // methods 2 and 3
    int good;
    int insert_limit;
    bool second_step;
    int passes;        // method 1
};

const Effort EFFORTS[] = {
    {16, 96, 9, 0, 0, 0, false, 1},                // method 1: optimal parsing on binary trees
    {192, 128, 3, 48, 6, MAX_MATCH, true, 0},      // method 2: lazy matching, two steps
    {4, 16, 1, 0, 0, 8, false, 0},                 // method 3: greedy
};

}  // namespace

struct CompressorState {
    int method;
    std::vector<uint8_t> buffer;
    int32_t avail = 0;   // bytes in the buffer
    int32_t pos = 0;     // the next position to parse
    uint64_t total = 0;  // input taken
    BlockOutput output;
    std::unique_ptr<LazyParser> lazy;
    std::unique_ptr<OptimalParser> optimal;

    // The buffer starts as large as the expected input needs and grows to
    // its full size when more comes.
    CompressorState(int m, uint64_t expected)
        : method(m),
          buffer((size_t)(HISTORY + (int32_t)std::min<uint64_t>(expected, BUFFER_DATA) + FINDER_READ_AHEAD), 0) {
        const Effort &e = EFFORTS[m - 1];
        output.split_tries = e.split_tries;
        if (m == 1)
            optimal.reset(new OptimalParser(e.depth_or_chain, e.nice, e.passes, e.split_tries));
        else
            lazy.reset(new LazyParser{ChainFinder(), e.depth_or_chain, e.nice, e.lazy_limit, e.good, e.insert_limit, e.second_step});
    }

    void parse(int32_t end) {
        const uint8_t *buf = buffer.data();
        if (optimal) pos = optimal->parse(buf, pos, end, avail, output.codes);
        else pos = lazy->parse(buf, pos, end, avail, output.codes);
        output.flush(false);
    }

    // Parses every stretch that has its lookahead behind it.
    void parse_ready() {
        while (avail - pos >= STRETCH + LOOKAHEAD) parse(pos + STRETCH);
    }

    void slide() {
        int32_t shift = (pos - HISTORY) / LINK_RING * LINK_RING;
        if (shift <= 0) return;
        std::memmove(buffer.data(), buffer.data() + shift, (size_t)(avail - shift));
        avail -= shift;
        pos -= shift;
        if (optimal) optimal->rebase(shift);
        else lazy->rebase(shift);
    }

    void write(const uint8_t *data, size_t size) {
        total += size;
        while (size > 0) {
            int32_t capacity = (int32_t)buffer.size() - FINDER_READ_AHEAD;
            if (avail == capacity && capacity < HISTORY + BUFFER_DATA) {
                buffer.resize((size_t)(HISTORY + BUFFER_DATA + FINDER_READ_AHEAD), 0);
                capacity = HISTORY + BUFFER_DATA;
            }
            if (avail == capacity) slide();
            size_t take = std::min(size, (size_t)(capacity - avail));
            std::memcpy(buffer.data() + avail, data, take);
            avail += (int32_t)take;
            data += take;
            size -= take;
            parse_ready();
        }
    }

    void finish() {
        while (pos < avail) parse(std::min(avail, pos + STRETCH));
        output.finish();
    }
};

Compressor::Compressor(int method, uint64_t expected_size) {
    if (method < 1 || method > 3) throw std::invalid_argument("compression method must be 1 to 3");
    state.reset(new CompressorState(method, expected_size));
}

Compressor::~Compressor() = default;

void Compressor::write(const uint8_t *data, size_t size) {
    // Positions in the output are 32-bit numbers; the extractor compares
    // sizes as signed numbers anyway.
    if (state->total + size > 0x7FFFFFFF) throw std::invalid_argument("input of 2 GiB or more");
    state->write(data, size);
}

void Compressor::finish() { state->finish(); }
std::vector<uint8_t> &Compressor::output() { return state->output.bits.out; }
uint64_t Compressor::input_size() const { return state->total; }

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

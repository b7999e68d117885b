// The block writer. Stream layout, most significant bit first, never
// byte-aligned: each block is its code count (16 bits, 0 = 65536), the
// code-length code, the literal/length code lengths, the position code,
// then the codes.
#include "block_writer.h"

#include <algorithm>

#include "code_lengths.h"

namespace zuv {
namespace {

constexpr size_t MIN_SPLIT_CODES = 512;  // below this a block's header outweighs what a split gains

struct BitCounter {
    uint64_t bits = 0;
    void put(uint32_t, int n) { bits += (uint64_t)n; }
};

// A code of one block: lengths, codes, or the one symbol of a single-value
// code (a lone code of length 1 would not be a complete code).
template <int N>
struct HuffmanCode {
    uint32_t freq[N] = {0};
    uint8_t len[N] = {0};
    uint16_t code[N] = {0};
    int single = -1;

    // The lengths of a Huffman code for the frequencies with `flatten`
    // added to each used one: flatter codes take fewer bits to describe.
    void build_lengths(uint32_t flatten) {
        int used = 0;
        for (int i = 0; i < N; i++)
            if (freq[i]) {
                used++;
                single = i;
            }
        if (used == 0) single = 0;
        if (used >= 2) {
            single = -1;
            uint32_t flat[N];
            for (int i = 0; i < N; i++) flat[i] = freq[i] ? freq[i] + flatten : 0;
            limited_lengths(flat, N, len);
        } else {
            std::fill(len, len + N, 0);
        }
    }
    void make_codes() {
        if (single < 0) canonical_codes(len, N, code);
    }
    uint32_t total() const {
        uint32_t sum = 0;
        for (int i = 0; i < N; i++) sum += freq[i];
        return sum;
    }
    template <class Out>
    void put(Out &out, int symbol) const {
        if (single < 0) out.put(code[symbol], len[symbol]);
    }
    uint64_t data_bits() const {
        uint64_t bits = 0;
        for (int i = 0; i < N; i++) bits += (uint64_t)freq[i] * len[i];
        return bits;
    }
};

// A length in the 3-bit form: 0..6 as they are, 7..16 as 111, then one
// 1 bit per step above 7, then a 0 bit.
template <class Out>
void put_small_length(Out &out, int length) {
    if (length < LONG_LENGTH_FORM) {
        out.put((uint32_t)length, LENGTH_FORM_BITS);
        return;
    }
    out.put(LONG_LENGTH_FORM, LENGTH_FORM_BITS);
    int ones = length - LONG_LENGTH_FORM;
    out.put(((1u << ones) - 1) << 1, ones + 1);
}

// The lengths of a small code (count, lengths, and for the code-length code
// the 2-bit run of zeros after its third length), or its single value.
template <class Out, int N>
void put_small_code(Out &out, const HuffmanCode<N> &code, int special_index) {
    if (code.single >= 0) {
        out.put(0, SMALL_COUNT_BITS);
        out.put((uint32_t)code.single, SMALL_COUNT_BITS);
        return;
    }
    int n = N;
    while (n > 0 && code.len[n - 1] == 0) n--;
    out.put((uint32_t)n, SMALL_COUNT_BITS);
    int i = 0;
    while (i < n) {
        put_small_length(out, code.len[i]);
        i++;
        if (i == special_index) {
            int zeros = 0;
            while (zeros < (1 << CODELEN_ZERO_RUN_BITS) - 1 && i + zeros < n && code.len[i + zeros] == 0) zeros++;
            out.put((uint32_t)zeros, CODELEN_ZERO_RUN_BITS);
            i += zeros;
        }
    }
}

// One item of the literal/length lengths as the code-length code sends it.
struct LengthItem {
    uint8_t symbol;  // ONE_ZERO_LENGTH, SHORT_ZERO_RUN, LONG_ZERO_RUN, or a length + CODELEN_LENGTH_OFFSET
    uint16_t extra;  // a run's length less its least
};

// Appends the items of a run of zeros at items[count], returns the new count.
int zero_run_items(int run, LengthItem *items, int count) {
    constexpr int LONG_RUN_MAX = LONG_ZERO_RUN_MIN + (1 << LONG_ZERO_RUN_BITS) - 1;
    constexpr int SHORT_RUN_MAX = SHORT_ZERO_RUN_MIN + (1 << SHORT_ZERO_RUN_BITS) - 1;
    while (run > 0) {
        if (run >= LONG_ZERO_RUN_MIN) {
            int take = std::min(run, LONG_RUN_MAX);
            items[count++] = {LONG_ZERO_RUN, (uint16_t)(take - LONG_ZERO_RUN_MIN)};
            run -= take;
        } else if (run >= SHORT_ZERO_RUN_MIN) {
            int take = std::min(run, SHORT_RUN_MAX);
            items[count++] = {SHORT_ZERO_RUN, (uint16_t)(take - SHORT_ZERO_RUN_MIN)};
            run -= take;
        } else {
            items[count++] = {ONE_ZERO_LENGTH, 0};
            run--;
        }
    }
    return count;
}

// The symbol counts of a stretch of codes.
struct Histogram {
    uint32_t litlen[LITLEN_SYMBOLS] = {0};
    uint32_t position[POSITION_SYMBOLS] = {0};
    uint64_t extra_bits = 0;  // position extra bits of all matches

    void add(const Code *codes, size_t count) {
        for (size_t i = 0; i < count; i++) {
            litlen[codes[i].symbol]++;
            if (codes[i].symbol >= 256) {
                int k = position_symbol(codes[i].position);
                position[k]++;
                if (k > 1) extra_bits += (uint64_t)(k - 1);
            }
        }
    }
    // sign 1 adds other, -1 takes it away.
    void add(const Histogram &other, int sign) {
        for (int i = 0; i < LITLEN_SYMBOLS; i++) litlen[i] += (uint32_t)sign * other.litlen[i];
        for (int i = 0; i < POSITION_SYMBOLS; i++) position[i] += (uint32_t)sign * other.position[i];
        extra_bits += (uint64_t)(int64_t)sign * other.extra_bits;
    }
};

// Everything one block sends, planned from its codes.
struct BlockPlan {
    HuffmanCode<LITLEN_SYMBOLS> litlen;
    HuffmanCode<POSITION_SYMBOLS> position;
    HuffmanCode<CODELEN_SYMBOLS> codelen;
    LengthItem items[LITLEN_SYMBOLS];  // the literal/length lengths, none for a single value
    int item_count = 0;
    int litlen_count = 0;
    uint64_t extra_bits = 0;        // position extra bits of all matches

    void plan_items() {
        item_count = 0;
        std::fill(codelen.freq, codelen.freq + CODELEN_SYMBOLS, 0u);
        if (litlen.single < 0) {
            int n = LITLEN_SYMBOLS;
            while (litlen.len[n - 1] == 0) n--;
            litlen_count = n;
            for (int i = 0; i < n;) {
                if (litlen.len[i] == 0) {
                    int run = 0;
                    while (i + run < n && litlen.len[i + run] == 0) run++;
                    item_count = zero_run_items(run, items, item_count);
                    i += run;
                } else {
                    items[item_count++] = {(uint8_t)(litlen.len[i] + CODELEN_LENGTH_OFFSET), 0};
                    i++;
                }
            }
            for (int k = 0; k < item_count; k++) codelen.freq[items[k].symbol]++;
        }
    }

    void take(const Histogram &h) {
        std::copy(h.litlen, h.litlen + LITLEN_SYMBOLS, litlen.freq);
        std::copy(h.position, h.position + POSITION_SYMBOLS, position.freq);
        extra_bits = h.extra_bits;
    }

    // Huffman codes of the counts as they are, to count the bits; no codes.
    void plan_quick(const Histogram &h) {
        take(h);
        litlen.build_lengths(0);
        position.build_lengths(0);
        plan_items();
        codelen.build_lengths(0);
    }

    // The codes a block is written with: each the cheapest of a few
    // flattenings, its description included. Flattening by a 2^-k share of
    // the count makes the lengths fewer and alike, which the code-length
    // code then sends in fewer bits, at some cost in the data.
    void plan_best(const Histogram &h) {
        take(h);
        static const int SHIFTS[] = {0, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4};
        auto small_bits = [](auto &code, int special) {
            BitCounter c;
            put_small_code(c, code, special);
            return c.bits + code.data_bits();
        };
        auto best_of = [](auto &code, auto cost) {
            uint32_t total = code.total();
            uint64_t best = UINT64_MAX;
            uint32_t best_flatten = 0;
            uint32_t last = UINT32_MAX;
            for (int shift : SHIFTS) {
                uint32_t flatten = shift ? total >> shift : 0;
                if (flatten == last) continue;
                last = flatten;
                code.build_lengths(flatten);
                uint64_t bits = cost();
                if (bits < best) {
                    best = bits;
                    best_flatten = flatten;
                }
            }
            code.build_lengths(best_flatten);
            code.make_codes();
        };
        best_of(position, [&] { return small_bits(position, -1); });
        best_of(litlen, [&] {
            plan_items();
            best_of(codelen, [&] { return small_bits(codelen, CODELEN_ZERO_RUN_AFTER); });
            BitCounter c;
            put_small_code(c, codelen, CODELEN_ZERO_RUN_AFTER);
            put_litlen_lengths(c);
            return c.bits + litlen.data_bits();
        });
        plan_items();
        best_of(codelen, [&] { return small_bits(codelen, CODELEN_ZERO_RUN_AFTER); });
    }

    template <class Out>
    void put_litlen_lengths(Out &out) const {
        if (litlen.single >= 0) {
            out.put(0, LITLEN_COUNT_BITS);
            out.put((uint32_t)litlen.single, LITLEN_COUNT_BITS);
        } else {
            out.put((uint32_t)litlen_count, LITLEN_COUNT_BITS);
            for (int k = 0; k < item_count; k++) {
                const LengthItem &item = items[k];
                codelen.put(out, item.symbol);
                if (item.symbol == SHORT_ZERO_RUN) out.put(item.extra, SHORT_ZERO_RUN_BITS);
                if (item.symbol == LONG_ZERO_RUN) out.put(item.extra, LONG_ZERO_RUN_BITS);
            }
        }
    }

    template <class Out>
    void put_header(Out &out, size_t count) const {
        out.put((uint32_t)(count & 0xFFFF), BLOCK_COUNT_BITS);
        put_small_code(out, codelen, CODELEN_ZERO_RUN_AFTER);
        put_litlen_lengths(out);
        put_small_code(out, position, -1);
    }

    uint64_t bits(size_t count) const {
        BitCounter counter;
        put_header(counter, count);
        return counter.bits + litlen.data_bits() + position.data_bits() + extra_bits;
    }

    // A position code and its extra bits go out in one put: at most 16 + 15
    // bits. A single-value code has length 0 and puts nothing.
    void put_codes(BitWriter &out, const Code *codes, size_t count) const {
        for (size_t i = 0; i < count; i++) {
            unsigned symbol = codes[i].symbol;
            out.put(litlen.code[symbol], litlen.len[symbol]);
            if (symbol < 256) continue;
            unsigned d = codes[i].position;
            int k = position_symbol(d);
            if (k > 1) {
                int extra = k - 1;
                out.put((uint32_t)position.code[k] << extra | (d - (1u << extra)), position.len[k] + extra);
            } else {
                out.put(position.code[k], position.len[k]);
            }
        }
    }
};

}  // namespace

static uint64_t histogram_bits(const Histogram &h, size_t count) {
    BlockPlan plan;
    plan.plan_quick(h);
    return plan.bits(count);
}

uint64_t block_bits(const Code *codes, size_t count) {
    Histogram h;
    h.add(codes, count);
    return histogram_bits(h, count);
}

// The counts of the tries + 1 stretches between the cut points are taken
// once; each cut's two blocks are sums of them.
void split_blocks(const std::vector<Code> &codes, size_t begin, size_t end, int tries, std::vector<size_t> &cuts) {
    size_t count = end - begin;
    if (count >= 2 * MIN_SPLIT_CODES && tries > 0) {
        std::vector<size_t> at((size_t)tries + 2);
        std::vector<Histogram> part((size_t)tries + 1);
        Histogram all;
        for (int t = 0; t <= tries + 1; t++) at[(size_t)t] = begin + count * (size_t)t / (size_t)(tries + 1);
        for (int t = 0; t <= tries; t++) {
            part[(size_t)t].add(&codes[at[(size_t)t]], at[(size_t)t + 1] - at[(size_t)t]);
            all.add(part[(size_t)t], 1);
        }
        uint64_t best = histogram_bits(all, count);
        size_t best_cut = 0;
        Histogram left, right = all;
        for (int t = 1; t <= tries; t++) {
            left.add(part[(size_t)t - 1], 1);
            right.add(part[(size_t)t - 1], -1);
            size_t cut = at[(size_t)t];
            if (cut - begin < MIN_SPLIT_CODES || end - cut < MIN_SPLIT_CODES) continue;
            uint64_t bits = histogram_bits(left, cut - begin) + histogram_bits(right, end - cut);
            if (bits < best) {
                best = bits;
                best_cut = cut;
            }
        }
        if (best_cut) {
            split_blocks(codes, begin, best_cut, tries, cuts);
            split_blocks(codes, best_cut, end, tries, cuts);
            return;
        }
    }
    cuts.push_back(end);
}

void BlockOutput::flush(bool all) {
    size_t take = all ? codes.size() : codes.size() / MAX_BLOCK_CODES * MAX_BLOCK_CODES;
    if (take == 0) return;
    std::vector<size_t> cuts;
    for (size_t begin = 0; begin < take; begin += MAX_BLOCK_CODES)
        split_blocks(codes, begin, std::min(take, begin + MAX_BLOCK_CODES), split_tries, cuts);
    size_t begin = 0;
    for (size_t end : cuts) {
        Histogram h;
        h.add(&codes[begin], end - begin);
        BlockPlan plan;
        plan.plan_best(h);
        plan.put_header(bits, end - begin);
        plan.put_codes(bits, &codes[begin], end - begin);
        begin = end;
    }
    codes.erase(codes.begin(), codes.begin() + (std::ptrdiff_t)take);
}

}  // namespace zuv

// The packer's compressor for the block format: LZ77 over the extractor's
// 26624-byte window, then blocks of canonical Huffman codes.
//
// Stream layout, most significant bit first, never byte-aligned: each block
// is its code count (16 bits, 0 = 65536), the code-length code, the
// literal/length code lengths, the position code, then the codes. The last
// code is padded with zero bits to a byte; the extractor reads two bytes of
// lookahead beyond the data, which its byte source supplies as zeros, so the
// data is exactly the bytes holding the bits written.
#include "compressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zuv {
namespace {

constexpr int WINDOW_SIZE = 26624;   // the extractor's window: the farthest a match reaches back
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 256;
constexpr int LITLEN_SYMBOLS = 510;  // 256 literals, then lengths 3..256
constexpr int POSITION_SYMBOLS = 17;
constexpr int CODELEN_SYMBOLS = 19;
constexpr int MAX_CODE_LENGTH = 16;
constexpr size_t MAX_BLOCK_CODES = 65536;  // written as a block size of 0
constexpr size_t MIN_SPLIT_CODES = 1024;   // below this a block's header outweighs what a split gains
constexpr int CODELEN_SPECIAL_INDEX = 3;

// One literal/length code and, for a match, its position value.
struct Code {
    uint16_t symbol;    // 0..255 a literal, 256..509 a match of length symbol - 253
    uint16_t position;  // distance - 1, for a match
};

int position_symbol(unsigned position) { return position == 0 ? 0 : 32 - __builtin_clz(position); }

// --- bit output ---------------------------------------------------------

struct BitWriter {
    std::vector<uint8_t> out;
    uint64_t pending = 0;  // the low `count` bits are not yet in `out`
    int count = 0;

    void put(uint32_t value, int bits) {
        pending = (pending << bits) | value;
        count += bits;
        while (count >= 8) {
            count -= 8;
            out.push_back((uint8_t)(pending >> count));
        }
    }
    void finish() {
        if (count > 0) out.push_back((uint8_t)(pending << (8 - count)));
        count = 0;
    }
};

struct BitCounter {
    uint64_t bits = 0;
    void put(uint32_t, int n) { bits += (uint64_t)n; }
};

// --- Huffman codes ------------------------------------------------------

// Optimal code lengths for the used symbols (2 or more); returns the longest.
int huffman_lengths(const uint32_t *freq, int n, uint8_t *len) {
    std::vector<int> symbols;
    for (int i = 0; i < n; i++) {
        len[i] = 0;
        if (freq[i]) symbols.push_back(i);
    }
    int m = (int)symbols.size();
    if (m == 1) len[symbols[0]] = 1;
    if (m < 2) return m;
    std::sort(symbols.begin(), symbols.end(),
              [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
    // Two queues: the sorted leaves and the merged nodes, which come out in
    // order of weight by construction.
    std::vector<uint64_t> weight(2 * m - 1);
    std::vector<int> parent(2 * m - 1);
    for (int i = 0; i < m; i++) weight[i] = freq[symbols[i]];
    int leaf = 0, inner = m;
    for (int next = m; next < 2 * m - 1; next++) {
        int pair[2];
        for (int &pick : pair) {
            if (leaf < m && (inner >= next || weight[leaf] <= weight[inner])) pick = leaf++;
            else pick = inner++;
        }
        weight[next] = weight[pair[0]] + weight[pair[1]];
        parent[pair[0]] = parent[pair[1]] = next;
    }
    std::vector<int> depth(2 * m - 1);
    depth[2 * m - 2] = 0;
    int longest = 0;
    for (int i = 2 * m - 3; i >= 0; i--) {
        depth[i] = depth[parent[i]] + 1;
        if (i < m) {
            len[symbols[i]] = (uint8_t)depth[i];
            longest = std::max(longest, depth[i]);
        }
    }
    return longest;
}

// Code lengths limited to 16 bits: the frequencies are flattened until the
// tree is shallow enough (all equal gives depth 9 for 510 symbols, so this
// ends), and a Huffman tree is always a complete code.
void limited_lengths(const uint32_t *freq, int n, uint8_t *len) {
    std::vector<uint32_t> flat(freq, freq + n);
    while (huffman_lengths(flat.data(), n, len) > MAX_CODE_LENGTH) {
        for (uint32_t &f : flat)
            if (f) f = (f + 1) / 2;
    }
}

// Canonical codes: shorter codes first, codes of one length in symbol order.
void canonical_codes(const uint8_t *len, int n, uint16_t *code) {
    int count[MAX_CODE_LENGTH + 1] = {0};
    for (int i = 0; i < n; i++) count[len[i]]++;
    count[0] = 0;
    uint32_t next[MAX_CODE_LENGTH + 2] = {0};
    uint32_t value = 0;
    for (int bits = 1; bits <= MAX_CODE_LENGTH; bits++) {
        value = (value + (uint32_t)count[bits - 1]) << 1;
        next[bits] = value;
    }
    for (int i = 0; i < n; i++)
        if (len[i]) code[i] = (uint16_t)next[len[i]]++;
}

// A code of one block: lengths, codes, or the one symbol of a single-value
// code (a lone code of length 1 would not be a complete code).
template <int N>
struct HuffmanCode {
    uint32_t freq[N] = {0};
    uint8_t len[N] = {0};
    uint16_t code[N] = {0};
    int single = -1;

    void build() {
        int used = 0;
        for (int i = 0; i < N; i++)
            if (freq[i]) {
                used++;
                single = i;
            }
        if (used == 0) single = 0;
        if (used >= 2) {
            single = -1;
            limited_lengths(freq, N, len);
            canonical_codes(len, N, code);
        } else {
            std::fill(len, len + N, 0);
        }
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
    if (length < 7) {
        out.put((uint32_t)length, 3);
        return;
    }
    out.put(7, 3);
    int ones = length - 7;
    out.put(((1u << ones) - 1) << 1, ones + 1);
}

// The lengths of a small code (count, lengths, and for the code-length code
// the 2-bit run of zeros after its third length), or its single value.
template <class Out, int N>
void put_small_code(Out &out, const HuffmanCode<N> &code, int special_index) {
    if (code.single >= 0) {
        out.put(0, 5);
        out.put((uint32_t)code.single, 5);
        return;
    }
    int n = N;
    while (n > 0 && code.len[n - 1] == 0) n--;
    out.put((uint32_t)n, 5);
    int i = 0;
    while (i < n) {
        put_small_length(out, code.len[i]);
        i++;
        if (i == special_index) {
            int zeros = 0;
            while (zeros < 3 && i + zeros < n && code.len[i + zeros] == 0) zeros++;
            out.put((uint32_t)zeros, 2);
            i += zeros;
        }
    }
}

// One item of the literal/length lengths as the code-length code sends it.
struct LengthItem {
    uint8_t symbol;  // 0 one zero, 1 a short zero run, 2 a long one, 3..18 a length
    uint16_t extra;  // run length minus 3 (4 bits) or minus 20 (9 bits)
};

void zero_run_items(int run, std::vector<LengthItem> &items) {
    while (run > 0) {
        if (run >= 20) {
            int take = std::min(run, 531);
            items.push_back({2, (uint16_t)(take - 20)});
            run -= take;
        } else if (run >= 3) {
            int take = std::min(run, 18);
            items.push_back({1, (uint16_t)(take - 3)});
            run -= take;
        } else {
            items.push_back({0, 0});
            run--;
        }
    }
}

// Everything one block sends, planned from its codes.
struct BlockPlan {
    HuffmanCode<LITLEN_SYMBOLS> litlen;
    HuffmanCode<POSITION_SYMBOLS> position;
    HuffmanCode<CODELEN_SYMBOLS> codelen;
    std::vector<LengthItem> items;  // the literal/length lengths, empty for a single value
    int litlen_count = 0;
    uint64_t extra_bits = 0;        // position extra bits of all matches

    void plan(const Code *codes, size_t count) {
        for (size_t i = 0; i < count; i++) {
            litlen.freq[codes[i].symbol]++;
            if (codes[i].symbol >= 256) {
                int k = position_symbol(codes[i].position);
                position.freq[k]++;
                if (k > 1) extra_bits += (uint64_t)(k - 1);
            }
        }
        litlen.build();
        position.build();
        if (litlen.single < 0) {
            int n = LITLEN_SYMBOLS;
            while (litlen.len[n - 1] == 0) n--;
            litlen_count = n;
            for (int i = 0; i < n;) {
                if (litlen.len[i] == 0) {
                    int run = 0;
                    while (i + run < n && litlen.len[i + run] == 0) run++;
                    zero_run_items(run, items);
                    i += run;
                } else {
                    items.push_back({(uint8_t)(litlen.len[i] + 2), 0});
                    i++;
                }
            }
            for (const LengthItem &item : items) codelen.freq[item.symbol]++;
        }
        codelen.build();
    }

    template <class Out>
    void put_header(Out &out, size_t count) const {
        out.put((uint32_t)(count & 0xFFFF), 16);
        put_small_code(out, codelen, CODELEN_SPECIAL_INDEX);
        if (litlen.single >= 0) {
            out.put(0, 9);
            out.put((uint32_t)litlen.single, 9);
        } else {
            out.put((uint32_t)litlen_count, 9);
            for (const LengthItem &item : items) {
                codelen.put(out, item.symbol);
                if (item.symbol == 1) out.put(item.extra, 4);
                if (item.symbol == 2) out.put(item.extra, 9);
            }
        }
        put_small_code(out, position, -1);
    }

    uint64_t bits(size_t count) const {
        BitCounter counter;
        put_header(counter, count);
        return counter.bits + litlen.data_bits() + position.data_bits() + extra_bits;
    }

    void put_codes(BitWriter &out, const Code *codes, size_t count) const {
        for (size_t i = 0; i < count; i++) {
            litlen.put(out, codes[i].symbol);
            if (codes[i].symbol < 256) continue;
            unsigned d = codes[i].position;
            int k = position_symbol(d);
            position.put(out, k);
            if (k > 1) out.put(d - (1u << (k - 1)), k - 1);
        }
    }
};

uint64_t block_bits(const Code *codes, size_t count) {
    BlockPlan plan;
    plan.plan(codes, count);
    return plan.bits(count);
}

// Splits [begin, end) where two blocks cost fewer bits than one, trying
// `tries` evenly spaced cut points and recursing into the halves.
void split_blocks(const std::vector<Code> &codes, size_t begin, size_t end, int tries,
                  std::vector<size_t> &cuts) {
    size_t count = end - begin;
    if (count >= 2 * MIN_SPLIT_CODES && tries > 0) {
        uint64_t best = block_bits(&codes[begin], count);
        size_t best_cut = 0;
        for (int t = 1; t <= tries; t++) {
            size_t cut = begin + count * (size_t)t / (size_t)(tries + 1);
            if (cut - begin < MIN_SPLIT_CODES || end - cut < MIN_SPLIT_CODES) continue;
            uint64_t bits = block_bits(&codes[begin], cut - begin) + block_bits(&codes[cut], end - cut);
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

std::vector<uint8_t> write_blocks(const std::vector<Code> &codes, int tries) {
    std::vector<size_t> cuts;
    for (size_t begin = 0; begin < codes.size(); begin += MAX_BLOCK_CODES)
        split_blocks(codes, begin, std::min(codes.size(), begin + MAX_BLOCK_CODES), tries, cuts);
    BitWriter out;
    size_t begin = 0;
    for (size_t end : cuts) {
        BlockPlan plan;
        plan.plan(&codes[begin], end - begin);
        plan.put_header(out, end - begin);
        plan.put_codes(out, &codes[begin], end - begin);
        begin = end;
    }
    out.finish();
    return out.out;
}

// --- match finder -------------------------------------------------------

constexpr int HASH_BITS = 15;
constexpr uint32_t PREV_MASK = 32767;  // the chain ring: a power of two above WINDOW_SIZE

int match_length(const uint8_t *a, const uint8_t *b, int limit) {
    int n = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + __builtin_ctzll(x ^ y) / 8;
        n += 8;
    }
#endif
    while (n < limit && a[n] == b[n]) n++;
    return n;
}

// Hash chains over the last WINDOW_SIZE positions. A chain entry was written
// when its position was inserted, and a ring slot is only reused 32768
// positions later, so every entry within the window is still its own.
struct MatchFinder {
    const uint8_t *data;
    size_t size;
    int max_chain;
    int nice_length;  // a match this long ends the search
    std::vector<int32_t> head;
    std::vector<int32_t> prev;

    MatchFinder(const uint8_t *d, size_t s, int chain, int nice)
        : data(d), size(s), max_chain(chain), nice_length(nice), head(1u << HASH_BITS, -1), prev(PREV_MASK + 1, -1) {}

    uint32_t hash(size_t pos) const {
        uint32_t v = (uint32_t)data[pos] << 16 | (uint32_t)data[pos + 1] << 8 | data[pos + 2];
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }
    void insert(size_t pos) {
        if (pos + MIN_MATCH > size) return;
        uint32_t h = hash(pos);
        prev[pos & PREV_MASK] = head[h];
        head[h] = (int32_t)pos;
    }
    // Calls found(length, position value) for each match longer than all
    // before it, nearest first; lengths never pass limit.
    template <class F>
    void search(size_t pos, int limit, F &&found) const {
        if (limit < MIN_MATCH) return;
        const uint8_t *here = data + pos;
        int best = MIN_MATCH - 1;
        int chain = max_chain;
        for (int32_t p = head[hash(pos)]; p >= 0 && pos - (size_t)p <= (size_t)WINDOW_SIZE && chain-- > 0;
             p = prev[(uint32_t)p & PREV_MASK]) {
            const uint8_t *there = data + p;
            if (there[best] != here[best] || there[0] != here[0] || there[1] != here[1]) continue;
            int length = match_length(there, here, limit);
            if (length <= best) continue;
            best = length;
            found(length, (unsigned)(pos - (size_t)p - 1));
            if (length >= nice_length || length == limit) break;
        }
    }
    int limit_at(size_t pos, size_t end) const { return (int)std::min<size_t>(MAX_MATCH, end - pos); }
};

struct Match {
    int length = 0;
    unsigned position = 0;
};

Code literal(uint8_t byte) { return Code{byte, 0}; }
Code match_code(const Match &m) { return Code{(uint16_t)(m.length + 253), (uint16_t)m.position}; }

// --- greedy and lazy parsing (methods 3 and 2) --------------------------

// A 3-byte match this far back costs more than three literals.
constexpr unsigned FAR_SHORT_MATCH = 4096;

Match longest_match(const MatchFinder &finder, size_t pos) {
    Match best;
    finder.search(pos, finder.limit_at(pos, finder.size), [&](int length, unsigned position) {
        best.length = length;
        best.position = position;
    });
    if (best.length == MIN_MATCH && best.position >= FAR_SHORT_MATCH) best.length = 0;
    return best;
}

void parse_lazy(MatchFinder &finder, bool lazy, int lazy_limit, std::vector<Code> &codes) {
    const uint8_t *data = finder.data;
    size_t size = finder.size;
    size_t pos = 0;
    Match current;
    if (size > 0) {
        current = longest_match(finder, 0);
        finder.insert(0);
    }
    while (pos < size) {
        if (current.length < MIN_MATCH) {
            codes.push_back(literal(data[pos]));
            pos++;
        } else {
            size_t inserted = pos + 1;  // positions below this are in the chains
            if (lazy && current.length < lazy_limit && pos + 1 < size) {
                Match next = longest_match(finder, pos + 1);
                finder.insert(pos + 1);
                inserted = pos + 2;
                if (next.length > current.length) {
                    codes.push_back(literal(data[pos]));
                    pos++;
                    current = next;
                    continue;
                }
            }
            codes.push_back(match_code(current));
            for (size_t q = inserted; q < pos + (size_t)current.length; q++) finder.insert(q);
            pos += (size_t)current.length;
        }
        if (pos < size) {
            current = longest_match(finder, pos);
            finder.insert(pos);
        }
    }
}

// --- cost-driven parsing (method 1) -------------------------------------

// Costs in sixteenths of a bit, from the symbol statistics of a parse.
struct CostModel {
    uint32_t litlen[LITLEN_SYMBOLS];
    uint32_t position[POSITION_SYMBOLS];

    template <int N>
    static void entropy(const uint32_t *freq, uint32_t *cost) {
        uint64_t total = 0;
        for (int i = 0; i < N; i++) total += freq[i];
        double all = (double)total + 1;
        for (int i = 0; i < N; i++) {
            // An unused symbol is priced as if it were about to occur once.
            double f = freq[i] ? (double)freq[i] : 0.5;
            double bits = std::log2(all / f);
            bits = std::min(std::max(bits, 1.0), (double)MAX_CODE_LENGTH);
            cost[i] = (uint32_t)(bits * 16 + 0.5);
        }
    }
    void from_codes(const std::vector<Code> &codes, size_t begin) {
        uint32_t lf[LITLEN_SYMBOLS] = {0}, pf[POSITION_SYMBOLS] = {0};
        for (size_t i = begin; i < codes.size(); i++) {
            lf[codes[i].symbol]++;
            if (codes[i].symbol >= 256) pf[position_symbol(codes[i].position)]++;
        }
        entropy<LITLEN_SYMBOLS>(lf, litlen);
        entropy<POSITION_SYMBOLS>(pf, position);
    }
    uint32_t match(int length, unsigned pos) const {
        int k = position_symbol(pos);
        return litlen[length + 253] + position[k] + (k > 1 ? (uint32_t)(k - 1) * 16 : 0);
    }
};

struct Candidate {
    uint16_t length;
    uint16_t position;
};

// Optimal parsing, segment by segment: every position's matches (the nearest
// one for each length) are found once, then a shortest-path pass over the
// segment prices each choice with the statistics of the pass before. A match
// of nice length or more is always taken, and the positions it covers are
// neither searched nor priced.
struct OptimalParser {
    MatchFinder &finder;
    int passes;
    static constexpr size_t SEGMENT = 1u << 18;

    std::vector<Candidate> candidates;
    std::vector<uint32_t> first;    // per segment position: index of its first candidate
    std::vector<uint32_t> cost;
    std::vector<uint16_t> step_length;
    std::vector<uint16_t> step_position;

    void gather(size_t begin, size_t end) {
        candidates.clear();
        size_t n = end - begin;
        first.assign(n + 1, 0);
        size_t skip_to = begin;
        for (size_t pos = begin; pos < end; pos++) {
            first[pos - begin] = (uint32_t)candidates.size();
            if (pos >= skip_to) {
                int longest = 0;
                finder.search(pos, finder.limit_at(pos, end), [&](int length, unsigned position) {
                    candidates.push_back({(uint16_t)length, (uint16_t)position});
                    longest = length;
                });
                if (longest >= finder.nice_length) skip_to = pos + (size_t)longest;
            }
            finder.insert(pos);
        }
        first[n] = (uint32_t)candidates.size();
    }

    void shortest_path(size_t begin, size_t end, const CostModel &model, std::vector<Code> &out) {
        const uint8_t *data = finder.data;
        size_t n = end - begin;
        cost.assign(n + 1, UINT32_MAX);
        step_length.assign(n + 1, 0);
        step_position.assign(n + 1, 0);
        cost[0] = 0;
        for (size_t i = 0; i < n;) {
            uint32_t here = cost[i];
            uint32_t a = first[i], b = first[i + 1];
            if (a < b && candidates[b - 1].length >= finder.nice_length) {
                const Candidate &c = candidates[b - 1];
                uint32_t total = here + model.match(c.length, c.position);
                if (total < cost[i + c.length]) {
                    cost[i + c.length] = total;
                    step_length[i + c.length] = c.length;
                    step_position[i + c.length] = c.position;
                }
                i += c.length;
                continue;
            }
            uint32_t lit = here + model.litlen[data[begin + i]];
            if (lit < cost[i + 1]) {
                cost[i + 1] = lit;
                step_length[i + 1] = 1;
            }
            int shorter = MIN_MATCH - 1;
            for (uint32_t k = a; k < b; k++) {
                const Candidate &c = candidates[k];
                int kpos = position_symbol(c.position);
                uint32_t base = here + model.position[kpos] + (kpos > 1 ? (uint32_t)(kpos - 1) * 16 : 0);
                for (int length = shorter + 1; length <= c.length; length++) {
                    uint32_t total = base + model.litlen[length + 253];
                    if (total < cost[i + (size_t)length]) {
                        cost[i + (size_t)length] = total;
                        step_length[i + (size_t)length] = (uint16_t)length;
                        step_position[i + (size_t)length] = c.position;
                    }
                }
                shorter = c.length;
            }
            i++;
        }
        size_t mark = out.size();
        for (size_t i = n; i > 0;) {
            int length = step_length[i];
            if (length == 1) out.push_back(literal(data[begin + i - 1]));
            else out.push_back(Code{(uint16_t)(length + 253), step_position[i]});
            i -= (size_t)length;
        }
        std::reverse(out.begin() + (std::ptrdiff_t)mark, out.end());
    }

    // The first prices: the longest match at every searched position.
    void greedy(size_t begin, size_t end, std::vector<Code> &out) {
        const uint8_t *data = finder.data;
        for (size_t i = 0; i < end - begin;) {
            uint32_t a = first[i], b = first[i + 1];
            if (a < b) {
                out.push_back(Code{(uint16_t)(candidates[b - 1].length + 253), candidates[b - 1].position});
                i += candidates[b - 1].length;
            } else {
                out.push_back(literal(data[begin + i]));
                i++;
            }
        }
    }

    void parse(std::vector<Code> &codes) {
        for (size_t begin = 0; begin < finder.size; begin += SEGMENT) {
            size_t end = std::min(finder.size, begin + SEGMENT);
            gather(begin, end);
            size_t mark = codes.size();
            greedy(begin, end, codes);
            for (int pass = 0; pass < passes; pass++) {
                CostModel model;
                model.from_codes(codes, mark);
                codes.resize(mark);
                shortest_path(begin, end, model, codes);
            }
        }
    }
};

struct Effort {
    int max_chain;
    int nice_length;
    int split_tries;
};

}  // namespace

std::vector<uint8_t> limited_code_lengths(const std::vector<uint32_t> &freq) {
    std::vector<uint8_t> lengths(freq.size());
    if (!freq.empty()) limited_lengths(freq.data(), (int)freq.size(), lengths.data());
    return lengths;
}

std::vector<uint8_t> compress(const uint8_t *data, size_t size, int method) {
    static const Effort EFFORTS[] = {
        {256, 128, 7},  // method 1: optimal parsing
        {96, 128, 3},    // method 2: lazy matching
        {8, 32, 1},      // method 3: greedy
    };
    if (method < 1 || method > 3) throw std::invalid_argument("compression method must be 1 to 3");
    const Effort &effort = EFFORTS[method - 1];
    MatchFinder finder(data, size, effort.max_chain, effort.nice_length);
    std::vector<Code> codes;
    codes.reserve(size / 2 + 16);
    if (method == 1) {
        OptimalParser parser{finder, 2, {}, {}, {}, {}, {}};
        parser.parse(codes);
    } else {
        parse_lazy(finder, method == 2, 32, codes);
    }
    return write_blocks(codes, effort.split_tries);
}

}  // namespace zuv

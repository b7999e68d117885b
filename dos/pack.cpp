// The packer of DOS images and its check (see pack.h): a range coder, the
// context model both sides share, and a parse that chooses the cheapest
// items under prices learnt from its own previous round.
#include "pack.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dos_pack {
namespace {

constexpr unsigned PROBABILITY_BITS = 11, MOVE_BITS = 5;
constexpr uint32_t PROBABILITY_ONE = 1u << PROBABILITY_BITS, TOP = 1u << 24;
// Matches from 2 bytes; the longest are cut at 2048 bytes, and 4096 earlier
// places are tried unless one gives NICE_LENGTH bytes or more, which costs
// nothing in the size of these images. A number is coded below 2^15, so a
// match reaches 32768 bytes back.
constexpr size_t MATCH_MIN = 2, MATCH_MAX = 2048, CHAIN_MAX = 4096, DISTANCE_MAX = 1u << 15;
// Of a match longer than this, the parse weighs only the whole length too.
constexpr size_t NICE_LENGTH = 128;

// Where each context's probability lies in the one array. A tree of 8 bits
// uses the nodes 1 to 255; a tree of 4 starts at node 16, so that one tree
// walk ends at node 256 for both. A number's table is its bit-length tree,
// then 16 rows of 16 for the bits below the top one.
constexpr size_t KIND = 0, REPEAT = 2, LITERAL = 256, NUMBER_SIZE = 512;
constexpr size_t LENGTH = LITERAL + 256;
constexpr size_t DISTANCE = LENGTH + NUMBER_SIZE;  // two tables: length 2, longer
constexpr size_t COUNT = DISTANCE + 2 * NUMBER_SIZE;
constexpr unsigned NUMBER_TREE_START = 16;

// One item of a parse: a literal (length 1) or a match.
struct Item {
    uint32_t length = 1, distance = 0;
};

size_t distance_table(size_t length) { return DISTANCE + (length == MATCH_MIN ? 0 : NUMBER_SIZE); }

unsigned bit_length(uint32_t value) {
    unsigned n = 0;
    for (; value; value >>= 1) n++;
    return n;
}

// The context of the j-th bit below the top one (j = 0 the highest) of a
// number of the given bit length.
size_t extra_context(size_t table, unsigned length, unsigned j) { return table + 256 + (length - 1) * 16 + j; }

// Walks the bits that code value in a tree from node on: f(context, bit).
template <class F> void tree_bits(size_t base, unsigned node, unsigned value, unsigned bits, F &&f) {
    for (unsigned i = bits; i-- > 0;) {
        unsigned b = value >> i & 1;
        f(base + node, b);
        node = node * 2 + b;
    }
}

// Walks the bits that code a number (below 2^15).
template <class F> void number_bits(size_t table, uint32_t value, F &&f) {
    unsigned length = bit_length(value);
    tree_bits(table, NUMBER_TREE_START, length, 4, f);
    for (unsigned j = 0; j + 2 <= length; j++) f(extra_context(table, length, j), value >> (length - 2 - j) & 1);
}

// Walks the bits of a parse: f(context, bit).
template <class F> void item_bits(const Bytes &image, const std::vector<Item> &items, F &&f) {
    unsigned kind = 0;
    uint32_t last = 0;
    size_t at = 0;
    for (const Item &item : items) {
        if (item.length == 1) {
            f(KIND + kind, 0);
            tree_bits(LITERAL, 1, image[at], 8, f);
            kind = 0;
        } else {
            f(KIND + kind, 1);
            bool repeat = kind == 0 && item.distance == last;
            if (kind == 0) f(REPEAT, repeat);
            number_bits(LENGTH, item.length - MATCH_MIN, f);
            if (!repeat) number_bits(distance_table(item.length), item.distance - 1, f);
            last = item.distance;
            kind = 1;
        }
        at += item.length;
    }
}

void adapt(uint16_t &p, unsigned bit) {
    if (bit)
        p = (uint16_t)(p - (p >> MOVE_BITS));
    else
        p = (uint16_t)(p + ((PROBABILITY_ONE - p) >> MOVE_BITS));
}

using Model = std::vector<uint16_t>;
Model fresh_model() { return Model(COUNT, PROBABILITY_ONE / 2); }

// The encoder of the usual form: low keeps 33 bits, the byte that may still
// take a carry waits in cache with the 0xFF bytes behind it counted.
struct Encoder {
    Model model = fresh_model();
    Bytes out;
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFF;
    uint8_t cache = 0;
    size_t pending = 1;

    void shift_low() {
        if ((uint32_t)low < 0xFF000000u || (low >> 32) != 0) {
            uint8_t carry = (uint8_t)(low >> 32);
            uint8_t byte = cache;
            for (; pending; pending--, byte = 0xFF) out.push_back((uint8_t)(byte + carry));
            cache = (uint8_t)(low >> 24);
        }
        pending++;
        low = (low & 0x00FFFFFFu) << 8;
    }
    void bit(size_t context, unsigned bit) {
        uint16_t &p = model[context];
        uint32_t bound = (range >> PROBABILITY_BITS) * p;
        if (bit) {
            low += bound;
            range -= bound;
        } else {
            range = bound;
        }
        adapt(p, bit);
        while (range < TOP) {
            range <<= 8;
            shift_low();
        }
    }
    Bytes finish() {
        for (int i = 0; i < 5; i++) shift_low();
        return Bytes(out.begin() + 1, out.end());  // the first byte is always 0
    }
};

// The decoder as unpack.S has it: the range is widened before a bit, by
// one byte, which is always enough (the range stays above 2^13 * 31 after a
// bit, as no probability leaves [31, 2017]).
struct Decoder {
    Model model = fresh_model();
    const Bytes &in;
    size_t at = 0;
    uint32_t range = 0xFFFFFFFF, code = 0;

    explicit Decoder(const Bytes &packed) : in(packed) {
        for (int i = 0; i < 4; i++) code = code << 8 | next();
    }
    uint8_t next() { return at < in.size() ? in[at++] : 0; }
    unsigned bit(size_t context) {
        if (range < TOP) {
            range <<= 8;
            code = code << 8 | next();
        }
        uint16_t &p = model[context];
        uint32_t bound = (range >> PROBABILITY_BITS) * p;
        unsigned b = code >= bound;
        if (b) {
            code -= bound;
            range -= bound;
        } else {
            range = bound;
        }
        adapt(p, b);
        return b;
    }
    unsigned tree(size_t base, unsigned node) {
        while (node < 256) node = node * 2 + bit(base + node);
        return node - 256;
    }
    uint32_t number(size_t table) {
        unsigned length = tree(table, NUMBER_TREE_START);
        if (length < 2) return length;
        uint32_t value = 1;
        for (unsigned j = 0; j + 2 <= length; j++) value = value * 2 + bit(extra_context(table, length, j));
        return value;
    }
};

using BitCounts = std::vector<std::array<uint32_t, 2>>;

// Prices in 1/16 bit of each context's two bits, from how often each was
// seen in the last round.
struct Prices {
    BitCounts bit = BitCounts(COUNT, {16, 16});

    void learn(const BitCounts &seen) {
        for (size_t c = 0; c < COUNT; c++) {
            double zeros = seen[c][0] + 0.4, ones = seen[c][1] + 0.4;
            bit[c][0] = (uint32_t)std::lround(-16 * std::log2(zeros / (zeros + ones)));
            bit[c][1] = (uint32_t)std::lround(-16 * std::log2(ones / (zeros + ones)));
        }
    }
    uint32_t literal(uint8_t value) const {
        uint32_t sum = 0;
        tree_bits(LITERAL, 1, value, 8, [&](size_t c, unsigned b) { sum += bit[c][b]; });
        return sum;
    }
    uint32_t number(size_t table, uint32_t value) const {
        uint32_t sum = 0;
        number_bits(table, value, [&](size_t c, unsigned b) { sum += bit[c][b]; });
        return sum;
    }
};

// Codes a parse; counts, per context, the bits it took.
Bytes encode(const Bytes &image, const std::vector<Item> &items, BitCounts &seen) {
    Encoder e;
    item_bits(image, items, [&](size_t context, unsigned b) {
        seen[context][b]++;
        e.bit(context, b);
    });
    return e.finish();
}

// For each position, the longest match at each distance that is longer
// than every match nearer: (length, distance) pairs, nearest first.
using Matches = std::vector<std::vector<Item>>;

Matches find_matches(const Bytes &in) {
    size_t n = in.size();
    Matches found(n);
    std::vector<int32_t> head(65536, -1), previous(n, -1);
    for (size_t i = 0; i + 1 < n; i++) {
        unsigned key = in[i] | in[i + 1] << 8;
        size_t best = 1;
        int32_t j = head[key];
        for (size_t chain = 0; j >= 0 && i - (size_t)j <= DISTANCE_MAX && chain < CHAIN_MAX;
             chain++, j = previous[(size_t)j]) {
            size_t length = 0, limit = std::min(MATCH_MAX, n - i);
            while (length < limit && in[(size_t)j + length] == in[i + length]) length++;
            if (length > best) {
                best = length;
                found[i].push_back(Item{(uint32_t)length, (uint32_t)(i - (size_t)j)});
                if (length == limit || length >= NICE_LENGTH) break;
            }
        }
        previous[i] = head[key];
        head[key] = (int32_t)i;
    }
    return found;
}

// The lengths the parse weighs of a match: up to NICE_LENGTH, and the
// whole.
size_t next_length(size_t length, size_t longest) {
    return length >= NICE_LENGTH && length < longest ? longest : length + 1;
}

// The cheapest parse under the prices, found forwards: each position keeps
// its cheapest arrival and the kind and distance that arrival leaves.
std::vector<Item> parse(const Bytes &in, const Matches &matches, const Prices &prices) {
    size_t n = in.size();
    const uint32_t UNREACHED = 0xFFFFFFFF;
    std::vector<uint32_t> cost(n + 1, UNREACHED), last(n + 1, 0);
    std::vector<uint8_t> kind(n + 1, 0);
    std::vector<Item> arrival(n + 1);
    cost[0] = 0;
    auto offer = [&](size_t to, uint32_t c, Item item) {
        if (c < cost[to]) {
            cost[to] = c;
            arrival[to] = item;
            kind[to] = item.length > 1;
            last[to] = item.length > 1 ? item.distance : last[to - item.length];
        }
    };
    for (size_t i = 0; i < n; i++) {
        uint32_t here = cost[i];
        const auto &p = prices.bit;
        offer(i + 1, here + p[KIND + kind[i]][0] + prices.literal(in[i]), Item{});
        uint32_t match_start = here + p[KIND + kind[i]][1];
        if (kind[i] == 0 && last[i]) {
            uint32_t d = last[i];
            size_t length = 0;
            while (i + length < n && length < MATCH_MAX && i >= d && in[i + length] == in[i + length - d]) length++;
            for (size_t l = MATCH_MIN; l <= length; l = next_length(l, length))
                offer(i + l, match_start + p[REPEAT][1] + prices.number(LENGTH, (uint32_t)(l - MATCH_MIN)), Item{(uint32_t)l, d});
        }
        uint32_t new_start = match_start + (kind[i] == 0 ? p[REPEAT][0] : 0);
        size_t shorter = MATCH_MIN - 1;
        for (const Item &m : matches[i]) {
            for (size_t l = shorter + 1; l <= m.length; l = next_length(l, m.length)) {
                if (kind[i] == 0 && m.distance == last[i]) continue;  // coded as a repeat
                offer(i + l, new_start + prices.number(LENGTH, (uint32_t)(l - MATCH_MIN)) +
                                 prices.number(distance_table(l), m.distance - 1), Item{(uint32_t)l, m.distance});
            }
            shorter = m.length;
        }
    }
    std::vector<Item> items;
    for (size_t at = n; at > 0; at -= arrival[at].length) items.push_back(arrival[at]);
    std::reverse(items.begin(), items.end());
    return items;
}

constexpr int ROUNDS = 6;

}  // namespace

Bytes pack(const Bytes &image) {
    Matches matches = find_matches(image);
    Prices prices;
    Bytes best;
    for (int round = 0; round < ROUNDS; round++) {
        std::vector<Item> items = parse(image, matches, prices);
        BitCounts seen(COUNT, {0, 0});
        Bytes packed = encode(image, items, seen);
        if (best.empty() || packed.size() < best.size()) best = packed;
        prices.learn(seen);
    }
    return best;
}

Bytes unpack(const Bytes &packed, size_t size) {
    Decoder d(packed);
    Bytes out;
    unsigned kind = 0;
    uint32_t last = 0;
    while (out.size() < size) {
        if (!d.bit(KIND + kind)) {
            out.push_back((uint8_t)d.tree(LITERAL, 1));
            kind = 0;
            continue;
        }
        bool repeat = kind == 0 && d.bit(REPEAT);
        uint32_t length = d.number(LENGTH) + MATCH_MIN;
        if (!repeat) last = d.number(distance_table(length)) + 1;
        for (uint32_t k = 0; k < length && out.size() < size; k++) out.push_back(last <= out.size() ? out[out.size() - last] : 0);
        kind = 1;
    }
    return out;
}

size_t probability_count() { return COUNT; }

}  // namespace dos_pack

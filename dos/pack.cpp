// The packer of DOS images and its check (see pack.h): canonical codes of
// limited length from the counts of a parse, and a parse that chooses the
// cheapest items under prices learnt from its own previous round.
#include "pack.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dos_pack {
namespace {

// Matches from 2 bytes; the longest are cut at 2048 bytes, and 4096 earlier
// places are tried unless one gives NICE_LENGTH bytes or more. A distance
// reaches 32768 bytes back.
constexpr size_t MATCH_MAX = 2048, CHAIN_MAX = 4096, DISTANCE_MAX = 1u << 15;
// Of a match longer than this, the parse weighs only the whole length too.
constexpr size_t NICE_LENGTH = 128;

// One item of a parse: a literal (length 1) or a match.
struct Item {
    uint32_t length = 1, distance = 0;
};

unsigned bit_length(uint32_t value) {
    unsigned n = 0;
    for (; value; value >>= 1) n++;
    return n;
}

// A number from 1 on: its code is its bit length - 1, and its bits below
// the top one follow as they are.
struct NumberCode {
    unsigned code;
    uint32_t extra;
};

NumberCode number_code(uint32_t value) {
    unsigned code = bit_length(value) - 1;
    return {code, value - (1u << code)};
}

// A match's main symbol: its length class and its distance's code, or
// the repeat.
unsigned length_class(uint32_t length) { return std::min<uint32_t>(length - MATCH_MIN, LENGTH_CLASSES - 1); }

size_t match_symbol(const Item &item, bool repeat) {
    unsigned slot = repeat ? DISTANCE_CODES : number_code(item.distance).code;
    return LITERALS + slot * LENGTH_CLASSES + length_class(item.length);
}

// The main table of the item at a place: the second after a size prefix,
// 66h or 67h, where the 16-bit code that g++ makes has its own mix.
size_t main_context(const Bytes &image, size_t at) { return at > 0 && (image[at - 1] & 0xFE) == 0x66; }

// The number of a long match's length.
uint32_t long_number(uint32_t length) { return length - LONG_MATCH + 1; }

// Code lengths, limited to limit bits, of the fewest bits for these counts
// (package-merge): each length is the number of the chosen packages that
// hold the symbol. A table with fewer than two counted symbols counts its
// first two, so that every code is complete.
Lengths code_lengths(std::vector<uint32_t> counts, unsigned limit = CODE_BITS_MAX) {
    size_t used = (size_t)std::count_if(counts.begin(), counts.end(), [](uint32_t c) { return c > 0; });
    for (size_t s = 0; used < 2 && s < counts.size(); s++)
        if (counts[s] == 0) counts[s] = 1, used++;
    struct Package {
        uint64_t weight;
        std::vector<uint16_t> symbols;
    };
    std::vector<Package> leaves;
    for (size_t s = 0; s < counts.size(); s++)
        if (counts[s]) leaves.push_back({counts[s], {(uint16_t)s}});
    std::stable_sort(leaves.begin(), leaves.end(), [](const Package &a, const Package &b) { return a.weight < b.weight; });
    std::vector<Package> list = leaves;
    for (unsigned level = 1; level < limit; level++) {
        std::vector<Package> packages;
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            Package p{list[i].weight + list[i + 1].weight, list[i].symbols};
            p.symbols.insert(p.symbols.end(), list[i + 1].symbols.begin(), list[i + 1].symbols.end());
            packages.push_back(std::move(p));
        }
        list.clear();
        std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(), std::back_inserter(list),
                   [](const Package &a, const Package &b) { return a.weight < b.weight; });
    }
    Lengths lengths(counts.size(), 0);
    for (size_t i = 0; i < 2 * leaves.size() - 2; i++)
        for (uint16_t s : list[i].symbols) lengths[s]++;
    return lengths;
}

// The writer of the bit stream: bits high first, in 16-bit units stored low
// byte first, as the unpacker loads them.
struct BitWriter {
    Bytes out;
    uint32_t unit = 0;
    unsigned filled = 0;

    void put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            unit = unit << 1 | (value >> i & 1);
            if (++filled == 16) flush();
        }
    }
    void flush() {
        unit <<= 16 - filled;
        out.push_back((uint8_t)unit);
        out.push_back((uint8_t)(unit >> 8));
        unit = filled = 0;
    }
    Bytes finish() {
        if (filled) flush();
        return out;
    }
};

struct BitReader {
    const Bytes &in;
    size_t at = 0;
    uint32_t bits(unsigned n) {
        uint32_t value = 0;
        for (unsigned i = 0; i < n; i++, at++) {
            size_t byte = at / 16 * 2 + (at % 16 < 8 ? 1 : 0);
            value = value << 1 | (byte < in.size() ? in[byte] >> (7 - at % 8) & 1 : 0);
        }
        return value;
    }
};

// A decoding table as the unpacker builds it: for each length from 1 up,
// each symbol of that length in order takes the next 2^(CODE_BITS_MAX -
// length) entries. An entry is the symbol's low 8 bits, the length times
// 256, and for a symbol below 256 the main table of the next item (a
// match has none, which tells it from a literal).
// (The unpacker keeps its tables one after the other, each 2 bytes an
// entry: these are the main tables' offsets.)
constexpr uint16_t ENTRY_MAIN = 2 << CODE_BITS_MAX, ENTRY_MAIN_AFTER_PREFIX = 2 * ENTRY_MAIN,
                   ENTRY_TABLES = ENTRY_MAIN | ENTRY_MAIN_AFTER_PREFIX;

uint16_t table_entry(size_t symbol, unsigned length) {
    uint16_t next = symbol >= LITERALS ? 0 : (symbol & 0xFE) == 0x66 ? ENTRY_MAIN_AFTER_PREFIX : ENTRY_MAIN;
    return (uint16_t)((symbol & 0xFF) | length << 8 | next);
}

std::vector<uint16_t> decoding_table(const Lengths &lengths) {
    std::vector<uint16_t> table;
    for (unsigned length = 1; length <= CODE_BITS_MAX; length++)
        for (size_t s = 0; s < lengths.size(); s++)
            if (lengths[s] == length) table.insert(table.end(), size_t{1} << (CODE_BITS_MAX - length), table_entry(s, length));
    return table;
}

unsigned decode(BitReader &r, const std::vector<uint16_t> &table) {
    size_t at = r.at;
    uint16_t entry = table[r.bits(CODE_BITS_MAX)];
    r.at = at + (entry >> 8 & 15);
    return (entry & 0xFF) + (entry & ENTRY_TABLES ? 0 : LITERALS);
}

// Each symbol's code in the canonical order, for the writer.
std::vector<uint32_t> canonical_codes(const Lengths &lengths) {
    std::vector<uint32_t> code(lengths.size(), 0);
    uint32_t next = 0;
    for (unsigned length = 1; length <= CODE_BITS_MAX; length++)
        for (size_t s = 0; s < lengths.size(); s++)
            if (lengths[s] == length) {
                code[s] = next >> (CODE_BITS_MAX - length);
                next += 1u << (CODE_BITS_MAX - length);
            }
    return code;
}

// The counts of one parse's symbols, per table.
struct Counts {
    std::vector<uint32_t> main[MAIN_TABLES] = {std::vector<uint32_t>(MAIN_SYMBOLS, 0), std::vector<uint32_t>(MAIN_SYMBOLS, 0)};
    std::vector<uint32_t> length = std::vector<uint32_t>(LENGTH_CODES, 0);
};

// Walks a parse's items: f(item, main table, main symbol, repeat).
template <class F> void walk_items(const Bytes &image, const std::vector<Item> &items, F &&f) {
    uint32_t last = 0;
    size_t at = 0;
    for (const Item &item : items) {
        bool repeat = item.length > 1 && item.distance == last;
        size_t symbol = item.length == 1 ? image[at] : match_symbol(item, repeat);
        f(item, main_context(image, at), symbol, repeat);
        if (item.length > 1) last = item.distance;
        at += item.length;
    }
}

Counts count_symbols(const Bytes &image, const std::vector<Item> &items) {
    Counts counts;
    walk_items(image, items, [&](const Item &item, size_t context, size_t symbol, bool) {
        counts.main[context][symbol]++;
        if (item.length >= LONG_MATCH) counts.length[number_code(long_number(item.length)).code]++;
    });
    return counts;
}

struct Codes {
    Lengths main[MAIN_TABLES], length;
};

// The header (see pack.h): each table's code lengths as tokens of a code of
// their own, whose lengths come first (each a bit, 1 when used, and then
// the length - 1 in 3 bits): a length, a repeat of the length before (and RUN_BITS bits, the
// count - 1) or the end (zeros to the end of the table).
struct Token {
    unsigned symbol;
    uint32_t run = 0;
};

// A table's lengths as tokens, with repeats of run_min or more.
std::vector<Token> length_tokens(const Lengths &lengths, size_t run_min) {
    std::vector<Token> tokens;
    for (size_t at = 0; at < lengths.size();) {
        size_t zeros = 0, run = 0;
        while (at + zeros < lengths.size() && lengths[at + zeros] == 0) zeros++;
        if (at + zeros == lengths.size() && zeros > 0) {
            tokens.push_back({HEADER_END});
            break;
        }
        while (at > 0 && at + run < lengths.size() && lengths[at + run] == lengths[at - 1]) run++;
        if (run >= run_min) {
            run = std::min<size_t>(run, RUN_MAX);
            tokens.push_back({HEADER_REPEAT, (uint32_t)run});
            at += run;
        } else {
            tokens.push_back({lengths[at++]});
        }
    }
    return tokens;
}

void put_header(BitWriter &w, const Codes &codes) {
    const Lengths *tables[] = {&codes.main[0], &codes.main[1], &codes.length};
    BitWriter best;
    for (size_t run_min = 2; run_min <= 16; run_min++) {
        std::vector<Token> tokens[3];
        std::vector<uint32_t> counts(HEADER_SYMBOLS, 0);
        for (size_t t = 0; t < 3; t++) {
            tokens[t] = length_tokens(*tables[t], run_min);
            for (const Token &token : tokens[t]) counts[token.symbol]++;
        }
        Lengths header = code_lengths(counts, HEADER_CODE_BITS_MAX);
        std::vector<uint32_t> code = canonical_codes(header);
        BitWriter h;
        for (uint8_t length : header) {
            h.put(length > 0, 1);
            if (length) h.put(length - 1u, HEADER_LENGTH_BITS);
        }
        for (size_t t = 0; t < 3; t++) {
            for (const Token &token : tokens[t]) {
                h.put(code[token.symbol], header[token.symbol]);
                if (token.symbol == HEADER_REPEAT) h.put(token.run - 1, RUN_BITS);
            }
        }
        if (run_min == 2 || h.out.size() * 8 + h.filled < best.out.size() * 8 + best.filled) best = h;
    }
    w = best;
}

// The tables that the header gives, as the unpacker builds them; false
// when a code is not complete.
bool get_tables(BitReader &r, std::vector<uint16_t> (&tables)[MAIN_TABLES + 1]) {
    Lengths header(HEADER_SYMBOLS);
    for (uint8_t &length : header)
        if (r.bits(1)) length = (uint8_t)(r.bits(HEADER_LENGTH_BITS) + 1);
    std::vector<uint16_t> header_table = decoding_table(header);
    for (size_t t = 0; t <= MAIN_TABLES; t++) {
        if (header_table.size() != size_t{1} << CODE_BITS_MAX) return false;
        Lengths lengths(t < MAIN_TABLES ? MAIN_SYMBOLS : LENGTH_CODES, 0);
        for (size_t at = 0; at < lengths.size();) {
            unsigned symbol = decode(r, header_table);
            if (symbol == HEADER_END) break;
            if (symbol != HEADER_REPEAT) {
                lengths[at++] = (uint8_t)symbol;
                continue;
            }
            uint32_t n = r.bits(RUN_BITS) + 1;
            if (at == 0 || at + n > lengths.size()) return false;
            for (; n > 0; n--, at++) lengths[at] = lengths[at - 1];
        }
        tables[t] = decoding_table(lengths);
        if (tables[t].size() != size_t{1} << CODE_BITS_MAX) return false;
    }
    return true;
}

Bytes encode(const Bytes &image, const std::vector<Item> &items, const Codes &codes) {
    std::vector<uint32_t> main_code[MAIN_TABLES], length_code = canonical_codes(codes.length);
    for (size_t t = 0; t < MAIN_TABLES; t++) main_code[t] = canonical_codes(codes.main[t]);
    BitWriter w;
    put_header(w, codes);
    walk_items(image, items, [&](const Item &item, size_t context, size_t symbol, bool repeat) {
        w.put(main_code[context][symbol], codes.main[context][symbol]);
        if (item.length == 1) return;
        if (item.length >= LONG_MATCH) {
            NumberCode length = number_code(long_number(item.length));
            w.put(length_code[length.code], codes.length[length.code]);
            w.put(length.extra, length.code);
        }
        if (repeat) return;
        NumberCode distance = number_code(item.distance);
        w.put(distance.extra, distance.code);
    });
    return w.finish();
}

// What each item costs, in 1/16 bit, from how often each symbol was seen
// in the last round (which prices better than the round's code lengths).
struct Prices {
    std::vector<uint32_t> main[MAIN_TABLES], long_length;

    static std::vector<uint32_t> of_counts(const std::vector<uint32_t> &counts) {
        double total = 0;
        for (uint32_t c : counts) total += c + 0.5;
        std::vector<uint32_t> p;
        for (uint32_t c : counts) p.push_back((uint32_t)std::lround(-16 * std::log2((c + 0.5) / total)));
        return p;
    }
    uint32_t literal(size_t context, uint8_t value) const { return main[context][value]; }
    uint32_t match(size_t context, uint32_t length, bool repeat, uint32_t distance) const {
        uint32_t sum = main[context][match_symbol(Item{length, distance}, repeat)];
        if (length >= LONG_MATCH) {
            unsigned code = number_code(long_number(length)).code;
            sum += long_length[code] + 16 * code;
        }
        return repeat ? sum : sum + 16 * number_code(distance).code;
    }
};

Prices first_prices() {
    Prices p;
    for (auto &m : p.main) m.assign(MAIN_SYMBOLS, 16 * 9);
    p.long_length.assign(LENGTH_CODES, 16 * 4);
    return p;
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
// its cheapest arrival and the distance that arrival leaves to repeat.
std::vector<Item> parse(const Bytes &in, const Matches &matches, const Prices &prices) {
    size_t n = in.size();
    const uint32_t UNREACHED = 0xFFFFFFFF;
    std::vector<uint32_t> cost(n + 1, UNREACHED), last(n + 1, 0);
    std::vector<Item> arrival(n + 1);
    cost[0] = 0;
    auto offer = [&](size_t to, uint32_t c, Item item) {
        if (c < cost[to]) {
            cost[to] = c;
            arrival[to] = item;
            last[to] = item.length > 1 ? item.distance : last[to - item.length];
        }
    };
    for (size_t i = 0; i < n; i++) {
        uint32_t here = cost[i];
        size_t context = main_context(in, i);
        offer(i + 1, here + prices.literal(context, in[i]), Item{});
        if (uint32_t d = last[i]) {
            size_t length = 0;
            while (i + length < n && length < MATCH_MAX && in[i + length] == in[i + length - d]) length++;
            for (size_t l = MATCH_MIN; l <= length; l = next_length(l, length))
                offer(i + l, here + prices.match(context, (uint32_t)l, true, d), Item{(uint32_t)l, d});
        }
        size_t shorter = MATCH_MIN - 1;
        for (const Item &m : matches[i]) {
            if (m.distance != last[i])  // else coded as a repeat
                for (size_t l = shorter + 1; l <= m.length; l = next_length(l, m.length))
                    offer(i + l, here + prices.match(context, (uint32_t)l, false, m.distance), Item{(uint32_t)l, m.distance});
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
    if (image.empty()) return {};  // nothing to unpack
    Matches matches = find_matches(image);
    Prices prices = first_prices();
    Bytes best;
    for (int round = 0; round < ROUNDS; round++) {
        std::vector<Item> items = parse(image, matches, prices);
        Counts counts = count_symbols(image, items);
        Codes codes;
        for (size_t t = 0; t < MAIN_TABLES; t++) codes.main[t] = code_lengths(counts.main[t]);
        codes.length = code_lengths(counts.length);
        Bytes packed = encode(image, items, codes);
        if (best.empty() || packed.size() < best.size()) best = packed;
        for (size_t t = 0; t < MAIN_TABLES; t++) prices.main[t] = Prices::of_counts(counts.main[t]);
        prices.long_length = Prices::of_counts(counts.length);
    }
    return best;
}

Bytes unpack(const Bytes &packed, size_t size) {
    BitReader r{packed};
    std::vector<uint16_t> tables[MAIN_TABLES + 1];
    if (!get_tables(r, tables)) return {};
    const std::vector<uint16_t> &length_table = tables[MAIN_TABLES];
    Bytes out;
    uint32_t last = 0;
    while (out.size() < size) {
        unsigned symbol = decode(r, tables[main_context(out, out.size())]);
        if (symbol < LITERALS) {
            out.push_back((uint8_t)symbol);
            continue;
        }
        symbol -= LITERALS;
        uint32_t match = MATCH_MIN + symbol % LENGTH_CLASSES;
        if (match == LONG_MATCH) {
            unsigned code = decode(r, length_table);
            match += (1u << code | r.bits(code)) - 1;
        }
        if (unsigned slot = symbol / LENGTH_CLASSES; slot != DISTANCE_CODES) last = 1u << slot | r.bits(slot);
        if (last > out.size()) return {};  // before the image
        for (uint32_t k = 0; k < match; k++) out.push_back(out[out.size() - last]);
    }
    return out.size() == size ? out : Bytes{};
}

}  // namespace dos_pack

// The parsers.
#include "parsers.h"

#include <algorithm>
#include <cmath>

#include "block_writer.h"
#include "code_lengths.h"

namespace zuv {
namespace {

// A 3-byte match this far back costs more than three literals.
constexpr unsigned FAR_SHORT_MATCH = 4096;

// The matches one stretch may cache: 2^17 of 4 bytes, 512 KiB a thread,
// or 4 per position of the largest stretch; a stretch that would need more
// ends early. Text and binaries need fewer (the corpus packs to the same
// bytes with eight times as many).
constexpr size_t CACHE_LIMIT = 1u << 17;

// A stretch is parsed again with the prices of the blocks it falls into
// only when they would price the parse lower by a sixteenth of a bit a
// position; below that the new parse gains less than its time.
constexpr size_t REPRICE_GAIN_PER_POSITION = 1;

// What a lazy match is worth against another: a quarter bit a byte it
// covers, less its position symbol, which grows with the bits its distance
// takes. A match a literal or two later must be worth that much more.
constexpr int LITERAL_GAIN = 2;
constexpr int TWO_LITERALS_GAIN = 6;
inline int lazy_gain(Candidate c) { return c.length * 4 - position_symbol(c.position); }

// log2 of x (at least 1) in 4096ths of a bit: the whole bits from the
// highest bit set, the fraction from a table over the ten bits below it,
// within 1/700 of a bit. Prices are made of it in sixteenths of a bit, by
// integers alone, so that they cost little for a small file and are the
// same on every machine.
constexpr int64_t LOG_ONE = 4096;
constexpr int LOG_FRACTION_BITS = 10;

struct LogFractions {
    uint16_t of[1 << LOG_FRACTION_BITS];
    LogFractions() {
        for (int i = 0; i < (1 << LOG_FRACTION_BITS); i++)
            of[i] = (uint16_t)std::lround(std::log2(1.0 + i / (double)(1 << LOG_FRACTION_BITS)) * LOG_ONE);
    }
};
const LogFractions LOG_FRACTIONS;

uint32_t log2_fixed(uint64_t x) {
    int whole = 63 - __builtin_clzll(x);
    uint64_t top = whole >= LOG_FRACTION_BITS ? x >> (whole - LOG_FRACTION_BITS) : x << (LOG_FRACTION_BITS - whole);
    return (uint32_t)(whole * LOG_ONE) + LOG_FRACTIONS.of[top & ((1u << LOG_FRACTION_BITS) - 1)];
}

}  // namespace

int32_t LazyParser::parse(const uint8_t *buf, int32_t begin, int32_t end, int32_t avail, std::vector<Code> &codes) {
    auto insert_to = [&](int32_t to) {
        for (; next_insert < to; next_insert++) finder.insert(buf, next_insert);
    };
    auto search = [&](int32_t pos, int longer_than, int steps) {
        int limit = std::min(MAX_MATCH, avail - pos);
        Candidate m{0, 0};
        // Three bytes or fewer at the very end: literals.
        if (limit > MIN_MATCH) m = finder.longest(buf, pos, limit, longer_than, steps, nice);
        if (m.length == MIN_MATCH && m.position >= FAR_SHORT_MATCH) m.length = 0;
        return m;
    };
    int32_t pos = begin;
    while (pos < end) {
        Candidate m = search(pos, MIN_MATCH - 1, chain);
        insert_to(pos + 1);
        if (m.length == 0) {
            codes.push_back(literal_code(buf[pos]));
            pos++;
            continue;
        }
        // While the next position, or the one after it, has a longer match
        // that is worth its literals, those positions are literals.
        while (m.length < lazy_limit && pos + 1 < avail) {
            Candidate next = search(pos + 1, m.length, m.length >= good ? chain / 4 : chain);
            insert_to(pos + 2);
            int literals = 1;
            if (next.length <= m.length || lazy_gain(next) <= lazy_gain(m) + LITERAL_GAIN) {
                if (!second_step || pos + 2 >= avail) break;
                // A shorter look: most of the time the first one was right.
                next = search(pos + 2, m.length, m.length >= good ? chain / 32 : chain / 8);
                insert_to(pos + 3);
                if (next.length <= m.length || lazy_gain(next) <= lazy_gain(m) + TWO_LITERALS_GAIN) break;
                literals = 2;
            }
            for (int k = 0; k < literals; k++) codes.push_back(literal_code(buf[pos + k]));
            pos += literals;
            m = next;
        }
        codes.push_back(match_code(m.length, m.position));
        if (m.length <= insert_limit) insert_to(pos + m.length);
        else next_insert = std::max(next_insert, pos + m.length);
        pos += m.length;
    }
    return pos;
}

uint64_t CostModel::bits(const Code *codes, size_t count) const {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; i++) {
        sum += litlen[codes[i].symbol];
        if (codes[i].symbol >= 256) sum += position[position_symbol(codes[i].position)];
    }
    return sum;
}

void CostModel::from_codes(const Code *codes, size_t count) {
    uint32_t lf[LITLEN_SYMBOLS] = {0}, pf[POSITION_SYMBOLS] = {0};
    for (size_t i = 0; i < count; i++) {
        lf[codes[i].symbol]++;
        if (codes[i].symbol >= 256) pf[position_symbol(codes[i].position)]++;
    }
    // A symbol's price is log2(all / its count), between 1 and 16 bits; an
    // unused symbol is priced as if it occurred half a time.
    auto entropy = [](const uint32_t *freq, int n, uint32_t *out) {
        uint64_t total = 0;
        for (int i = 0; i < n; i++) total += freq[i];
        uint32_t all = log2_fixed(total + 1);
        for (int i = 0; i < n; i++) {
            int64_t bits = (int64_t)all - (freq[i] ? (int64_t)log2_fixed(freq[i]) : -(int64_t)LOG_ONE);
            uint32_t sixteenths = (uint32_t)((bits + LOG_ONE / 32) / (LOG_ONE / 16));
            out[i] = std::min(std::max(sixteenths, 16u), (uint32_t)MAX_CODE_LENGTH * 16);
        }
    };
    entropy(lf, LITLEN_SYMBOLS, litlen);
    entropy(pf, POSITION_SYMBOLS, position);
    for (int k = 2; k < POSITION_SYMBOLS; k++) position[k] += (uint32_t)(k - 1) * 16;
}

void OptimalParser::prime(const uint8_t *buf, int32_t upto, int32_t avail) {
    for (int32_t pos = 0; pos < upto; pos++) {
        int limit = std::min(MAX_MATCH, avail - pos);
        if (limit > MIN_MATCH) finder.skip(buf, pos, limit);
    }
}

// The finder writes each position's matches straight into the cache, which
// keeps room for as many as one position may have; the cache and the
// first indices only grow, from one stretch to the next.
int32_t OptimalParser::gather(const uint8_t *buf, int32_t begin, int32_t end, int32_t avail) {
    size_t cached = 0;
    if (first.size() < (size_t)(end - begin) + 1) first.resize((size_t)(end - begin) + 1);
    int32_t skip_to = begin;
    int32_t pos = begin;
    for (; pos < end && cached + MAX_MATCH <= CACHE_LIMIT; pos++) {
        first[(size_t)(pos - begin)] = (uint32_t)cached;
        int limit = std::min(MAX_MATCH, avail - pos);
        if (limit <= MIN_MATCH) continue;  // the last three bytes: literals
        if (pos < skip_to) {
            finder.skip(buf, pos, limit);
            continue;
        }
        if (cache.size() < cached + MAX_MATCH)
            cache.resize(std::min(CACHE_LIMIT, std::max(2 * cache.size(), cached + MAX_MATCH)));
        Candidate *found = cache.data() + cached;
        int count = finder.find(buf, pos, limit, found);
        cached += (size_t)count;
        if (count > 0 && found[count - 1].length >= finder.nice) skip_to = pos + found[count - 1].length;
    }
    first[(size_t)(pos - begin)] = (uint32_t)cached;
    return pos;
}

// A step into a position as one number: its cost above, then a tag that
// is smaller for a longer step, so that the smaller of two numbers is the
// cheaper step and, at equal cost, the one from the earlier position, as
// when the first step found is kept. Below the tag's length field, the
// match's position value.
namespace {
constexpr int TAG_SHIFT = 16;
constexpr uint64_t NO_STEP = UINT64_MAX;
inline uint64_t step_tag(int length, unsigned position) {
    return (uint64_t)(MAX_MATCH - length) << TAG_SHIFT | position;
}
inline uint64_t step(uint32_t cost, int length, unsigned position) {
    return (uint64_t)cost << 32 | step_tag(length, position);
}
inline uint32_t step_cost(uint64_t s) { return (uint32_t)(s >> 32); }
inline int step_length_of(uint64_t s) { return MAX_MATCH - (int)((uint32_t)s >> TAG_SHIFT); }
inline unsigned step_position_of(uint64_t s) { return (uint32_t)s & 0xFFFF; }

// The part of a match's step that its length decides, for each length:
// the length's cost above, and the length taken from the tag below, which
// cannot borrow, since the tag's length field is MAX_MATCH at length 0.
void length_steps(const CostModel &model, uint64_t *steps) {
    for (int length = MIN_MATCH; length <= MAX_MATCH; length++)
        steps[length] = ((uint64_t)model.litlen[length + MATCH_SYMBOL_OFFSET] << 32) - ((uint64_t)length << TAG_SHIFT);
}
}  // namespace

// models[b] prices the choices at positions below model_ends[b].
void OptimalParser::shortest_path(const uint8_t *buf, int32_t begin, size_t n, const std::vector<CostModel> &models,
                                  const std::vector<size_t> &model_ends, std::vector<Code> &out) {
    const uint8_t *data = buf + begin;
    best.assign(n + 1, NO_STEP);
    // Plain pointers, so that the stores of the inner loop are not taken
    // to change the vectors themselves.
    uint64_t *best_at = best.data();
    const Candidate *matches = cache.data();
    const uint32_t *first_at = first.data();
    best_at[0] = 0;
    size_t block = 0;
    uint64_t steps[MAX_MATCH + 1];
    length_steps(models[0], steps);
    for (size_t i = 0; i < n;) {
        if (i >= model_ends[block]) {
            while (i >= model_ends[block]) block++;
            length_steps(models[block], steps);
        }
        const CostModel &model = models[block];
        uint32_t here = step_cost(best_at[i]);
        uint32_t a = first_at[i], b = first_at[i + 1];
        int room = (int)std::min<size_t>(n - i, MAX_MATCH);
        uint64_t *to = best_at + i;
        if (a < b && matches[b - 1].length >= finder.nice && room >= MIN_MATCH) {
            const Candidate &c = matches[b - 1];
            int length = std::min<int>(c.length, room);
            to[length] = std::min(to[length], step(here + model.match(length, c.position), length, c.position));
            i += (size_t)length;
            continue;
        }
        to[1] = std::min(to[1], step(here + model.litlen[data[i]], 1, 0));
        int shorter = MIN_MATCH - 1;
        for (uint32_t k = a; k < b && shorter < room; k++) {
            const Candidate c = matches[k];
            uint64_t base = step(here + model.position[position_symbol(c.position)], 0, c.position);
            int longest = std::min<int>(c.length, room);
            for (int length = shorter + 1; length <= longest; length++)
                to[length] = std::min(to[length], base + steps[length]);
            shorter = c.length;
        }
        i++;
    }
    // Back from the end into the scratch array's end, a field at a time,
    // then out in order.
    trace.resize(n);
    Code *code = trace.data();
    size_t k = n;
    for (size_t i = n; i > 0;) {
        uint64_t s = best_at[i];
        int length = step_length_of(s);
        code[--k] = length == 1 ? literal_code(data[i - 1]) : match_code(length, step_position_of(s));
        i -= (size_t)length;
    }
    out.insert(out.end(), code + k, code + n);
}

// The first prices of a member: the longest match at every searched position.
void OptimalParser::greedy(const uint8_t *buf, int32_t begin, size_t n, std::vector<Code> &out) {
    for (size_t i = 0; i < n;) {
        uint32_t a = first[i], b = first[i + 1];
        int room = (int)std::min<size_t>(n - i, MAX_MATCH);
        if (a < b && room >= MIN_MATCH) {
            int length = std::min<int>(cache[b - 1].length, room);
            out.push_back(match_code(length, cache[b - 1].position));
            i += (size_t)length;
        } else {
            out.push_back(literal_code(buf[begin + (int32_t)i]));
            i++;
        }
    }
}

int32_t OptimalParser::parse(const uint8_t *buf, int32_t begin, int32_t end, int32_t avail, std::vector<Code> &codes) {
    end = gather(buf, begin, end, avail);
    size_t n = (size_t)(end - begin);
    if (n == 0) return end;
    size_t mark = codes.size();
    std::vector<CostModel> models(1);
    std::vector<size_t> model_ends{n};
    if (have_carried) {
        models[0] = carried;
    } else {
        greedy(buf, begin, n, codes);
        models[0].from_codes(codes.data() + mark, codes.size() - mark);
        codes.resize(mark);
    }
    // A piece's first stretch starts from greedy prices, which take a pass
    // more to settle; the pass with the blocks' prices below settles them
    // further.
    int rounds = have_carried ? passes : passes + 1;
    for (int pass = 0; pass < rounds; pass++) {
        shortest_path(buf, begin, n, models, model_ends, codes);
        if (pass + 1 == rounds) break;
        models[0].from_codes(codes.data() + mark, codes.size() - mark);
        codes.resize(mark);
    }
    // Once more with the prices of the blocks this parse falls into.
    if (split_tries > 0) {
        std::vector<size_t> cuts;
        for (size_t from = mark; from < codes.size(); from += MAX_BLOCK_CODES)
            split_blocks(codes, from, std::min(codes.size(), from + MAX_BLOCK_CODES), split_tries, cuts);
        CostModel found_with = models[0];
        models.assign(cuts.size(), CostModel());
        model_ends.clear();
        size_t from = mark, position = 0;
        uint64_t found_bits = 0, own_bits = 0;
        for (size_t b = 0; b < cuts.size(); b++) {
            const Code *block = codes.data() + from;
            size_t count = cuts[b] - from;
            models[b].from_codes(block, count);
            found_bits += found_with.bits(block, count);
            own_bits += models[b].bits(block, count);
            for (; from < cuts[b]; from++) position += codes[from].symbol < 256 ? 1 : codes[from].symbol - (unsigned)MATCH_SYMBOL_OFFSET;
            model_ends.push_back(position);
        }
        model_ends.back() = n;
        // When the blocks' own statistics would price this parse hardly
        // lower than the prices it was found with (the last stretch's),
        // another pass would find much the same parse. A piece's first
        // prices are too rough for that.
        if (have_carried && found_bits < own_bits + n * REPRICE_GAIN_PER_POSITION) {
            carried.from_codes(codes.data() + mark, codes.size() - mark);
            return end;
        }
        codes.resize(mark);
        shortest_path(buf, begin, n, models, model_ends, codes);
    }
    carried.from_codes(codes.data() + mark, codes.size() - mark);
    have_carried = true;
    return end;
}

}  // namespace zuv

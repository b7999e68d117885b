// The parsers: each turns one stretch of the compressor's buffer into codes.
// A stretch is [begin, end); data is there up to avail, which matches may
// read up to (and run into, for the lazy parsers: the next stretch starts
// where the last code ended). Every position is offered to the match finder
// in order, from one stretch to the next.
#ifndef ZUV_PARSERS_H
#define ZUV_PARSERS_H

#include <cstdint>
#include <vector>

#include "match_finder.h"

namespace zuv {

// Greedy and lazy parsing on hash chains (methods 3 and 2).
struct LazyParser {
    ChainFinder finder;
    int chain;          // chain entries searched per position
    int nice;           // a match this long ends the search
    int lazy_limit;     // a match shorter than this is checked against the next position's; 0: greedy
    int good;           // from this length on, the next position's search takes a quarter of the chain
    int insert_limit;   // the positions inside a longer match are not inserted
    bool second_step;   // a lazy match is also checked against the one two positions on
    int32_t next_insert = 0;

    // Inserts the positions below upto, which come before the first stretch.
    void prime(const uint8_t *buf, int32_t upto) {
        for (; next_insert < upto; next_insert++) finder.insert(buf, next_insert);
    }
    // Returns where the next stretch starts (end, or past it by a match).
    int32_t parse(const uint8_t *buf, int32_t begin, int32_t end, int32_t avail, std::vector<Code> &codes);
    // Ready for another buffer after this one's positions below upto.
    void forget(const uint8_t *buf, int32_t upto) {
        finder.forget(buf, upto);
        next_insert = 0;
    }
};

// Costs in sixteenths of a bit, from the symbol statistics of a parse.
struct CostModel {
    uint32_t litlen[LITLEN_SYMBOLS];
    uint32_t position[POSITION_SYMBOLS];  // with the extra bits of the symbol
    void from_codes(const Code *codes, size_t count);
    // The cost of these codes at these prices, in sixteenths of a bit.
    uint64_t bits(const Code *codes, size_t count) const;
    uint32_t match(int length, unsigned position_value) const {
        return litlen[length + MATCH_SYMBOL_OFFSET] + position[position_symbol(position_value)];
    }
};

// Near-optimal parsing on binary trees (method 1). Every position's matches
// (the nearest for each length the tree shows) are found once for the
// stretch; a shortest-path pass then prices each choice with the statistics
// of the pass before, the first with those the last stretch ended with; the
// last pass prices each stretch with the statistics of the block it fell
// into, unless those statistics would price the parse hardly lower than
// the last stretch's did. A match of nice length or more is always taken,
// and the positions it covers are neither searched nor priced. Stretches
// end exactly at end.
struct OptimalParser {
    TreeFinder finder;
    int passes;
    int split_tries;  // cut points tried for the blocks of the last pass's prices; 0: no last pass

    std::vector<Candidate> cache;
    std::vector<uint32_t> first;  // per stretch position: index of its first match in cache
    std::vector<uint64_t> best;   // per stretch position: the cheapest step into it
    std::vector<Code> trace;      // the codes of the cheapest path, found from its end
    CostModel carried;
    bool have_carried = false;

    OptimalParser(int depth, int nice, int passes_, int split_tries_)
        : finder(depth, nice), passes(passes_), split_tries(split_tries_) {}
    // Returns where the stretch parsed ended: end, or earlier when the
    // match cache filled up.
    int32_t parse(const uint8_t *buf, int32_t begin, int32_t end, int32_t avail, std::vector<Code> &codes);
    // Inserts the positions below upto, which come before the first stretch.
    void prime(const uint8_t *buf, int32_t upto, int32_t avail);
    // Ready for another buffer after this one's positions below upto.
    void forget(const uint8_t *buf, int32_t upto) {
        finder.forget(buf, upto);
        have_carried = false;
    }

  private:
    int32_t gather(const uint8_t *buf, int32_t begin, int32_t end, int32_t avail);
    void shortest_path(const uint8_t *buf, int32_t begin, size_t n, const std::vector<CostModel> &models,
                       const std::vector<size_t> &model_ends, std::vector<Code> &out);
    void greedy(const uint8_t *buf, int32_t begin, size_t n, std::vector<Code> &out);
};

}  // namespace zuv

#endif

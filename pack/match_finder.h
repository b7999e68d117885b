// The packer's match finders over a piece's buffer: hash chains for the
// lazy and greedy parsers, binary trees for the optimal parser.
//
// Positions are indices into a piece's buffer. The links of a position
// are in ring slot position % LINK_RING: a slot is reused only LINK_RING
// positions later, beyond the window, so every link within reach is still
// its own.
//
// A finder is emptied for the next piece by its heads alone: a link is
// only ever read from a position reached through a head or a link within
// reach, whose links were written when it was inserted. A small piece
// clears the heads its positions hashed to, a large one all of them, so
// that a tree of small files costs no more than its bytes.
#ifndef ZUV_MATCH_FINDER_H
#define ZUV_MATCH_FINDER_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "lz_format.h"

namespace zuv {

constexpr int32_t LINK_RING = 32768;              // a power of two above WINDOW_SIZE
constexpr int32_t NO_POSITION = INT32_MIN / 2;    // below every cutoff
constexpr int FINDER_READ_AHEAD = 8;              // bytes a finder may read past the data's end

// A match: its length and position value (distance - 1).
struct Candidate {
    uint16_t length;
    uint16_t position;
};

inline uint32_t load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t load16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Bytes a[start..] and b[start..] have in common, at most limit in all.
inline int match_length(const uint8_t *a, const uint8_t *b, int start, int limit) {
    int n = start;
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

// The top `bits` bits of value times 2^32 over the golden ratio
// (multiplicative hashing): every input bit stirs the top ones.
inline uint32_t multiplicative_hash(uint32_t value, int bits) { return (value * 2654435761u) >> (32 - bits); }

// Positions a match at pos may come from: those above the cutoff.
inline int32_t window_cutoff(int32_t pos) { return pos - WINDOW_SIZE - 1; }

// Hash chains on the first three bytes. Every position must be inserted in
// order (the parsers insert the ones they pass over too, or skip them on
// purpose).
struct ChainFinder {
    static constexpr int HASH_BITS = 16;
    std::vector<int32_t> head;
    std::vector<int32_t> prev;

    ChainFinder() : head(1u << HASH_BITS, NO_POSITION), prev(LINK_RING, NO_POSITION) {}

    static uint32_t hash(const uint8_t *p) { return multiplicative_hash(load32(p) & 0xFFFFFF, HASH_BITS); }
    // Back to the empty finder after positions below upto were inserted
    // from buf, which still holds the same bytes.
    void forget(const uint8_t *buf, int32_t upto);
    void insert(const uint8_t *buf, int32_t pos) {
        uint32_t h = hash(buf + pos);
        prev[pos & (LINK_RING - 1)] = head[h];
        head[h] = pos;
    }
    // The longest match at pos longer than `longer_than`, nearest first
    // among equals, searching at most `chain` entries and stopping at
    // `nice`; length 0 when there is none. Reads at most limit bytes.
    Candidate longest(const uint8_t *buf, int32_t pos, int limit, int longer_than, int chain, int nice) const;
};

// Binary trees of the positions with the same four-byte hash, ordered by
// the bytes that follow, plus a table of the two newest positions for each
// three-byte hash for matches of length 3. Each search also inserts its
// position, re-rooting the tree there.
struct TreeFinder {
    static constexpr int HASH3_BITS = 15;
    static constexpr int HASH4_BITS = 16;
    std::vector<int32_t> hash3;  // 2 per hash: the newest position, then the one before
    std::vector<int32_t> hash4;
    std::vector<int32_t> child;  // 2 per ring slot: the smaller and the greater subtree
    int depth;                   // tree nodes visited at most per search
    int nice;                    // a match this long ends the search

    static uint32_t hash3_of(const uint8_t *p) { return multiplicative_hash(load32(p) & 0xFFFFFF, HASH3_BITS); }
    static uint32_t hash4_of(const uint8_t *p) { return multiplicative_hash(load32(p), HASH4_BITS); }

    TreeFinder(int max_depth, int nice_length)
        : hash3(2u << HASH3_BITS, NO_POSITION), hash4(1u << HASH4_BITS, NO_POSITION),
          child(2 * LINK_RING, NO_POSITION), depth(max_depth), nice(nice_length) {}

    // Writes the matches at pos, each longer than the one before, into out
    // (room for MAX_MATCH of them) and returns their count. limit (4 or
    // more) bounds the lengths and the bytes read.
    int find(const uint8_t *buf, int32_t pos, int limit, Candidate *out) { return advance(buf, pos, limit, out); }
    // Inserts pos without reporting matches.
    void skip(const uint8_t *buf, int32_t pos, int limit) { advance(buf, pos, limit, nullptr); }
    // Back to the empty finder after positions below upto were inserted
    // from buf, which still holds the same bytes.
    void forget(const uint8_t *buf, int32_t upto);

  private:
    int advance(const uint8_t *buf, int32_t pos, int limit, Candidate *out);
};

}  // namespace zuv

#endif

// The match finders.
#include "match_finder.h"

#include <algorithm>

namespace zuv {
namespace {

// Clearing a head per position inserted is cheaper than clearing them all
// while the positions are fewer than the heads by this factor.
constexpr size_t SPARSE_CLEAR_FACTOR = 4;

template <class Hash>
void clear_heads(std::vector<int32_t> &heads, size_t per_hash, const uint8_t *buf, int32_t upto, Hash hash) {
    if ((size_t)std::max(upto, 0) * SPARSE_CLEAR_FACTOR * per_hash >= heads.size()) {
        std::fill(heads.begin(), heads.end(), NO_POSITION);
        return;
    }
    for (int32_t pos = 0; pos < upto; pos++) {
        int32_t *slot = &heads[per_hash * hash(buf + pos)];
        std::fill(slot, slot + per_hash, NO_POSITION);
    }
}

}  // namespace

void ChainFinder::forget(const uint8_t *buf, int32_t upto) { clear_heads(head, 1, buf, upto, hash); }

void TreeFinder::forget(const uint8_t *buf, int32_t upto) {
    clear_heads(hash3, 2, buf, upto, hash3_of);
    clear_heads(hash4, 1, buf, upto, hash4_of);
}

Candidate ChainFinder::longest(const uint8_t *buf, int32_t pos, int limit, int longer_than, int chain,
                               int nice) const {
    Candidate best{0, 0};
    if (limit < MIN_MATCH || longer_than >= limit) return best;
    const uint8_t *here = buf + pos;
    int best_length = std::max(longer_than, MIN_MATCH - 1);
    int32_t cutoff = window_cutoff(pos);
    uint32_t first3 = load32(here) << 8;
    uint16_t end_pair = load16(here + best_length - 1);
    for (int32_t p = head[hash(here)]; p > cutoff && chain-- > 0; p = prev[p & (LINK_RING - 1)]) {
        const uint8_t *there = buf + p;
        // The two bytes that would end a match longer than the best decide
        // first; most candidates fail there.
        if (load16(there + best_length - 1) != end_pair || load32(there) << 8 != first3) continue;
        int length = match_length(there, here, 3, limit);
        if (length <= best_length) continue;
        best_length = length;
        if (length < limit) end_pair = load16(here + length - 1);
        best = Candidate{(uint16_t)length, (uint16_t)(pos - p - 1)};
        if (length >= nice || length >= limit) break;
    }
    return best;
}

// The new position becomes the root of its tree. Walking down from the old
// root, every node visited is smaller or greater than the new string and is
// hung on the new root's smaller or greater side, where the next node of
// that side will hang below it; the two lengths known to match on either
// side bound how far each comparison can start.
int TreeFinder::advance(const uint8_t *buf, int32_t pos, int limit, Candidate *out) {
    const uint8_t *here = buf + pos;
    int32_t cutoff = window_cutoff(pos);
    uint32_t seq = load32(here);
    int found = 0;
    int best = MIN_MATCH - 1;

    uint32_t h3 = hash3_of(here);
    int32_t *ways = &hash3[2 * h3];
    int32_t near3 = ways[0], older3 = ways[1];
    ways[0] = pos;
    ways[1] = near3;
    if (out) {
        for (int32_t candidate : {near3, older3}) {
            if (candidate > cutoff && (load32(buf + candidate) & 0xFFFFFF) == (seq & 0xFFFFFF)) {
                out[found++] = Candidate{(uint16_t)MIN_MATCH, (uint16_t)(pos - candidate - 1)};
                best = MIN_MATCH;
                break;
            }
        }
    }

    uint32_t h4 = hash4_of(here);
    int32_t node = hash4[h4];
    hash4[h4] = pos;
    // The next position's slots, which its search will want from memory.
    __builtin_prefetch(&hash3[2 * hash3_of(here + 1)]);
    __builtin_prefetch(&hash4[hash4_of(here + 1)]);
    int32_t *smaller = &child[2 * (pos & (LINK_RING - 1))];
    int32_t *greater = smaller + 1;
    int smaller_length = 0, greater_length = 0, length = 0;
    int steps = depth;
    // Without matches to report, a nice length ends the search as the
    // whole length would: no byte beyond it need be compared.
    int reach = out ? limit : std::min(limit, nice);
    while (node > cutoff) {
        const uint8_t *there = buf + node;
        int32_t *links = &child[2 * (node & (LINK_RING - 1))];
        if (there[length] == here[length]) {
            length = match_length(there, here, length + 1, reach);
            if (out && length > best) {
                best = length;
                out[found++] = Candidate{(uint16_t)length, (uint16_t)(pos - node - 1)};
            }
            if (length >= nice || length >= reach) {
                // As long as the search looks: the new node takes the old
                // one's place and subtrees.
                *smaller = links[0];
                *greater = links[1];
                return found;
            }
        }
        if (there[length] < here[length]) {
            *smaller = node;
            smaller = &links[1];
            node = *smaller;
            smaller_length = length;
        } else {
            *greater = node;
            greater = &links[0];
            node = *greater;
            greater_length = length;
        }
        length = std::min(smaller_length, greater_length);
        if (--steps == 0) break;
    }
    *smaller = NO_POSITION;
    *greater = NO_POSITION;
    return found;
}

}  // namespace zuv

// Huffman code lengths limited to 16 bits, and canonical codes.
#include "code_lengths.h"

#include <algorithm>

namespace zuv {
namespace {

constexpr int MAX_SYMBOLS = 512;  // the largest alphabet: 510 literal/length symbols
constexpr int SMALL_SORT = 32;    // used symbols up to this many are sorted by insertion

// Optimal code lengths for the used symbols (2 or more); returns the
// longest. Two queues: the leaves sorted by weight and the merged nodes,
// which come out in order of weight by construction, so no heap is needed.
int huffman_lengths(const uint32_t *freq, int n, uint8_t *len) {
    // Sorted by frequency, then symbol: a byte of the frequency at a time,
    // stably, from symbol order.
    int symbols[MAX_SYMBOLS], spare[MAX_SYMBOLS];
    int m = 0;
    uint32_t highest = 0;
    for (int i = 0; i < n; i++) {
        len[i] = 0;
        if (freq[i]) {
            symbols[m++] = i;
            highest |= freq[i];
        }
    }
    if (m == 1) len[symbols[0]] = 1;
    if (m < 2) return m;
    int *from = symbols, *to = spare;
    if (m <= SMALL_SORT) {
        // Few symbols: sorting them in place is cheaper than the buckets.
        for (int i = 1; i < m; i++) {
            int symbol = symbols[i];
            int j = i;
            for (; j > 0 && freq[symbols[j - 1]] > freq[symbol]; j--) symbols[j] = symbols[j - 1];
            symbols[j] = symbol;
        }
        highest = 0;
    }
    for (int shift = 0; shift < 32 && (highest >> shift) != 0; shift += 8) {
        int start[257] = {0};
        for (int i = 0; i < m; i++) start[((freq[from[i]] >> shift) & 0xFF) + 1]++;
        for (int b = 0; b < 256; b++) start[b + 1] += start[b];
        for (int i = 0; i < m; i++) to[start[(freq[from[i]] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != symbols) std::copy(from, from + m, symbols);
    uint64_t weight[2 * MAX_SYMBOLS];
    int parent[2 * MAX_SYMBOLS];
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
    int depth[2 * MAX_SYMBOLS];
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

}  // namespace

// The frequencies are flattened until the tree is shallow enough: all equal
// gives depth 9 for 510 symbols, so this ends, and a Huffman tree is always
// a complete code.
void limited_lengths(const uint32_t *freq, int n, uint8_t *len) {
    uint32_t flat[MAX_SYMBOLS];
    std::copy(freq, freq + n, flat);
    while (huffman_lengths(flat, n, len) > MAX_CODE_LENGTH) {
        for (int i = 0; i < n; i++)
            if (flat[i]) flat[i] = (flat[i] + 1) / 2;
    }
}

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

}  // namespace zuv

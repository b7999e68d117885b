// Decompression: the block headers and the Huffman code tables of the block
// format, and the decoding of one literal/length symbol or match position.
//
// Each code is a direct table on the top bits of bit_buffer (12 bits for
// the literal/length code, 8 for the small codes) plus a binary tree, in
// tree_left/tree_right, for the codes that are longer. Damaged data may
// describe anything; every index below stays inside its array and every
// tree walk is bounded, and whatever a valid code cannot be counts as a
// damaged table: the status says so, and the tables stay within their
// arrays until the loop that reads them looks at it.
#include <string.h>

#include "decode/bit_input.h"
#include "decode/decode.h"

// Only the code-length code has a zero-run count after one of its lengths.
enum { NO_SPECIAL_INDEX = -1 };

static_assert(TREE_SLOTS == 2 * LITLEN_SYMBOLS - 1, "a full binary tree over 510 leaves has 509 inner nodes");


// Follows the tree below a table entry that holds a node. mask is the bit
// of look_ahead just below the table's index bits. A valid code needs at
// most 16 - table bits steps, which is exactly where mask runs out.
int follow_tree(const DecodeTables &tables, unsigned c, unsigned symbol_count, unsigned mask, unsigned look_ahead) {
    const DecodeTables *t = &tables;
    while (c >= symbol_count) {
        if (!mask) return -1;
        c = (look_ahead & mask) ? t->tree_right[c] : t->tree_left[c];
        mask >>= 1;
    }
    return (int)c;
}

uint16_t walk_tree(Engine &e, uint16_t c, int symbol_count, unsigned mask, uint16_t look_ahead) {
    int symbol = follow_tree(e.tables, c, (unsigned)symbol_count, mask, look_ahead);
    if (symbol >= 0) return (uint16_t)symbol;
    table_damaged(e);
    return 0;
}

// A set of lengths that makes no valid code leaves the table as far as it
// was made: every entry a symbol or a node inside the tree's arrays.
void make_decode_table(Engine &e, int symbol_count, const uint8_t *lengths, int table_bits, uint16_t *table,
                       unsigned table_size) {
    DecodeTables *t = &e.tables;
    uint16_t count[MAX_CODE_LENGTH + 1] = {0};
    uint16_t start[MAX_CODE_LENGTH + 2];
    uint16_t weight[MAX_CODE_LENGTH + 1];
    for (int x = 0; x < symbol_count; x++) {
        if (lengths[x] > MAX_CODE_LENGTH) return table_damaged(e);  // only the 3-bit form with a long run of 1 bits
        count[lengths[x]]++;
    }
    // Each code of length L takes 2^(16-L) of the 2^16 code space; a
    // complete code fills it exactly, and the 16-bit sum wraps to 0.
    start[1] = 0;
    for (int length = 1; length <= MAX_CODE_LENGTH; length++)
        start[length + 1] = (uint16_t)(start[length] + (count[length] << (MAX_CODE_LENGTH - length)));
    if (start[MAX_CODE_LENGTH + 1] != 0) return table_damaged(e);

    int shift = MAX_CODE_LENGTH - table_bits;
    for (int length = 1; length <= table_bits; length++) {
        start[length] = (uint16_t)(start[length] >> shift);
        weight[length] = (uint16_t)(1u << (table_bits - length));
    }
    for (int length = table_bits + 1; length <= MAX_CODE_LENGTH; length++)
        weight[length] = (uint16_t)(1u << (MAX_CODE_LENGTH - length));

    // Entries that no short code fills start empty (0) for the tree build.
    unsigned first_free = (unsigned)(start[table_bits + 1] >> shift);
    if (first_free != 0)
        for (unsigned i = first_free; i < (1u << table_bits); i++) table[i] = 0;

    unsigned next_node = (unsigned)symbol_count;
    unsigned mask = 1u << (15 - table_bits);
    for (int x = 0; x < symbol_count; x++) {
        int length = lengths[x];
        if (length == 0) continue;
        uint16_t code = start[length];
        start[length] = (uint16_t)(start[length] + weight[length]);
        if (length <= table_bits) {
            if (start[length] > table_size) return table_damaged(e);
            for (unsigned i = code; i < start[length]; i++) table[i] = (uint16_t)x;
            continue;
        }
        uint16_t *slot = &table[code >> shift];
        for (int step = length - table_bits; step > 0; step--) {
            if (*slot == 0) {
                // Overlapping codes of a damaged set could ask for more.
                if (next_node >= TREE_SLOTS) return table_damaged(e);
                t->tree_left[next_node] = 0;
                t->tree_right[next_node] = 0;
                *slot = (uint16_t)next_node++;
            }
            slot = (code & mask) ? &t->tree_right[*slot] : &t->tree_left[*slot];
            code = (uint16_t)(code << 1);
        }
        *slot = (uint16_t)x;
    }
}

// A block header's code-length code or position code, and its
// literal/length code, read from the header's copy of the record (a local
// of read_block_header's, which the compiler may then keep in registers:
// the stores of the lengths cannot touch it).
static void read_small_lengths(Engine &e, BitInput &in, int count, int count_width, int special_index) {
    DecodeTables *t = &e.tables;
    int n = read_bits(e, in, (unsigned)count_width);
    if (n == 0) {
        uint16_t value = read_bits(e, in, (unsigned)count_width);
        if (value >= count) return table_damaged(e);  // would be taken for a tree node
        for (int i = 0; i < count; i++) t->small_len[i] = 0;
        for (int i = 0; i < (1 << SMALL_TABLE_BITS); i++) t->small_table[i] = value;
        return;
    }
    int i = 0;
    while (i < n) {
        uint16_t ahead = look_ahead(in);
        int c = ahead >> (16 - LENGTH_FORM_BITS);
        unsigned taken = LENGTH_FORM_BITS;
        if (c == LONG_LENGTH_FORM) {
            // A run of 1 bits ended by a 0 bit, at most 13 bits.
            for (unsigned mask = 1u << (15 - LENGTH_FORM_BITS); ahead & mask; mask >>= 1) c++;
            taken += (unsigned)(c - LONG_LENGTH_FORM) + 1;
        }
        skip_bits(e, in, taken);
        // Lengths beyond the symbol count (a count above it is damaged
        // data) are read to keep the bit position and then dropped.
        if (i < count) t->small_len[i] = (uint8_t)c;
        i++;
        if (i == special_index) {
            for (int zeros = read_bits(e, in, CODELEN_ZERO_RUN_BITS); zeros > 0; zeros--) {
                if (i < count) t->small_len[i] = 0;
                i++;
            }
        }
    }
    for (; i < count; i++) t->small_len[i] = 0;
    make_decode_table(e, count, t->small_len, SMALL_TABLE_BITS, t->small_table, 1u << SMALL_TABLE_BITS);
}

// A run of zero lengths, which are there already (the lengths start as
// zeros); a run past the last symbol is damaged and ends the lengths there.
static void skip_litlen_zeros(Engine &e, int *i, int run) {
    if (*i + run > LITLEN_SYMBOLS) {
        table_damaged(e);
        run = LITLEN_SYMBOLS - *i;
    }
    *i += run;
}

// The literal/length table and tree that were left behind (see
// Engine::litlen_table_behind), made now: a later set that is not complete
// (all of whose lengths are 0, say, which leaves the table as it was) or
// the plain loop finds them made first, exactly as they would have been.
static void catch_up_litlen_table(Engine &e) {
    if (!PLATFORM_FAST_DECODE || !e.litlen_table_behind) return;
    e.litlen_table_behind = false;
    make_decode_table(e, LITLEN_SYMBOLS, e.behind_lengths, LITLEN_TABLE_BITS, e.tables.litlen_table,
                      1u << LITLEN_TABLE_BITS);
}


// A length the header gives symbol x, counted in x's quarter and x listed
// among the coded symbols (natively, for the fast loop's entries).
static void note_coded_litlen(Engine &e, unsigned x, unsigned length) {
    e.litlen_counts[x / LITLEN_QUARTER][length]++;
    e.coded_litlen[e.coded_litlen_count++] = (uint16_t)x;
}

// Whether the counted lengths make an exactly complete code; each
// quarter's count of length 0 follows from its other counts.
static bool counts_make_complete_code(uint16_t (*count)[MAX_CODE_LENGTH + 1]) {
    uint32_t space = 0;
    for (int q = 0; q < LITLEN_QUARTERS; q++) {
        int first = q * LITLEN_QUARTER;
        int end = first + LITLEN_QUARTER < LITLEN_SYMBOLS ? first + LITLEN_QUARTER : LITLEN_SYMBOLS;
        int coded = 0;
        for (int length = 1; length <= MAX_CODE_LENGTH; length++) {
            coded += count[q][length];
            space += (uint32_t)count[q][length] << (MAX_CODE_LENGTH - length);
        }
        count[q][0] = (uint16_t)(end - first - coded);
    }
    return space == 1u << MAX_CODE_LENGTH;
}

static bool read_litlen_lengths(Engine &e, BitInput &in, bool fast_entries) {
    DecodeTables *t = &e.tables;
    int n = read_bits(e, in, LITLEN_COUNT_BITS);
    if (n == 0) {
        uint16_t value = read_bits(e, in, LITLEN_COUNT_BITS);
        if (value >= LITLEN_SYMBOLS) {
            table_damaged(e);
            return false;
        }
        for (int i = 0; i < LITLEN_SYMBOLS; i++) t->litlen_len[i] = 0;
        for (int i = 0; i < (1 << LITLEN_TABLE_BITS); i++) t->litlen_table[i] = value;
        e.litlen_table_behind = false;  // made whole
        return false;
    }
    if (n > LITLEN_SYMBOLS) {
        table_damaged(e);
        return false;
    }
    memset(t->litlen_len, 0, sizeof t->litlen_len);
    bool counted = PLATFORM_FAST_DECODE && fast_entries;
    if (counted) {
        memset(e.litlen_counts, 0, sizeof e.litlen_counts);
        e.coded_litlen_count = 0;
    }
    int i = 0;
    while (i < n) {
        uint16_t ahead = look_ahead(in);
        uint16_t c = t->small_table[ahead >> 8];
        if (c >= CODELEN_SYMBOLS) c = walk_tree(e, c, CODELEN_SYMBOLS, 0x0080, ahead);
        skip_bits(e, in, t->small_len[c]);
        if (c == ONE_ZERO_LENGTH)
            i++;
        else if (c == SHORT_ZERO_RUN)
            skip_litlen_zeros(e, &i, read_bits(e, in, SHORT_ZERO_RUN_BITS) + SHORT_ZERO_RUN_MIN);
        else if (c == LONG_ZERO_RUN)
            skip_litlen_zeros(e, &i, read_bits(e, in, LONG_ZERO_RUN_BITS) + LONG_ZERO_RUN_MIN);
        else {
            unsigned length = c - CODELEN_LENGTH_OFFSET;  // 1 to 16
            if (counted) note_coded_litlen(e, (unsigned)i, length);
            t->litlen_len[i++] = (uint8_t)length;
        }
    }
    if (counted && counts_make_complete_code(e.litlen_counts)) {
        memcpy(e.behind_lengths, t->litlen_len, sizeof e.behind_lengths);
        e.litlen_table_behind = true;
        return true;
    }
    catch_up_litlen_table(e);
    make_decode_table(e, LITLEN_SYMBOLS, t->litlen_len, LITLEN_TABLE_BITS, t->litlen_table, 1u << LITLEN_TABLE_BITS);
    return false;
}

// On a copy of the bit input, handed back at the end, also when a damaged
// table was found on the way (the status then says so, and what follows
// it was read within the tables' bounds and means nothing).
bool read_block_header(Engine &e, bool fast_entries) {
    BitInput in = e.bit_input;
    e.tables.block_codes_left = read_bits(e, in, BLOCK_COUNT_BITS);
    read_small_lengths(e, in, CODELEN_SYMBOLS, SMALL_COUNT_BITS, CODELEN_ZERO_RUN_AFTER);
    bool complete = read_litlen_lengths(e, in, fast_entries);
    read_small_lengths(e, in, POSITION_SYMBOLS, SMALL_COUNT_BITS, NO_SPECIAL_INDEX);
    store_bit_input(e, in);
    return complete;
}

uint16_t decode_char(Engine &e) {
    BitInput in = e.bit_input;
    uint16_t c = next_char(e, in);
    store_bit_input(e, in);
    return c;
}

uint16_t decode_position(Engine &e) {
    BitInput in = e.bit_input;
    uint16_t value = next_position(e, in);
    store_bit_input(e, in);
    return value;
}

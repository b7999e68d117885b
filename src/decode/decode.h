// Decompression: bit input with the password keystream, the Huffman code
// tables of the block format, the sliding-window decoder and the stored copy.
#ifndef ZEDEVU_DECODE_H
#define ZEDEVU_DECODE_H

#include <stdint.h>

enum {
    WINDOW_SIZE = 26624,
    MIN_MATCH = 3,
    MAX_MATCH = 256,
    FAST_COPY_LIMIT = WINDOW_SIZE - 257,
    LITLEN_SYMBOLS = 510,
    POSITION_SYMBOLS = 17,
    CODELEN_SYMBOLS = 19,
    MAX_CODE_LENGTH = 16,
    LITLEN_TABLE_BITS = 12,
    SMALL_TABLE_BITS = 8,
    TREE_SLOTS = 2 * LITLEN_SYMBOLS - 1
};

struct BitReader {
    uint16_t bit_buffer;
    uint8_t pending_byte;
    uint8_t pending_count;
};

struct Keystream {
    uint16_t key_position;
};

struct DecodeTables {
    uint8_t litlen_len[LITLEN_SYMBOLS];
    uint16_t litlen_table[1 << LITLEN_TABLE_BITS];
    uint8_t small_len[CODELEN_SYMBOLS];
    uint16_t small_table[1 << SMALL_TABLE_BITS];
    uint16_t tree_left[TREE_SLOTS];
    uint16_t tree_right[TREE_SLOTS];
    uint16_t block_codes_left;
};

extern BitReader bit_reader;
extern Keystream keystream;
extern DecodeTables decode_tables;
extern uint8_t window[WINDOW_SIZE];

void init_bit_input(void);
void fill_bits(int n);
uint16_t get_bits(int n);
void keystream_reset(void);
uint8_t keystream_apply(uint8_t b);

uint16_t decode_char(void);
uint16_t decode_position(void);

void start_decode(void);
void decode_lzh(void);
void copy_stored(void);

#endif

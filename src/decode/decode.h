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

// The bit input of one compressed member.
//
// bit_buffer holds the next 16 bits of the stream, the next bit in bit 15;
// it is always full. pending_byte holds the pending_count (0 to 7) bits of
// the last byte taken that have not entered bit_buffer yet, left-aligned,
// with zero bits below them. Bytes are taken from the member's data in
// run_state.archive_file (read ahead in small chunks, never beyond the
// data) only while compressed_left is above 0, which is lowered at the
// moment each byte is taken; after that the stream goes on with zero bytes
// (and a file ending before them is a fatal read error). For a garbled
// member every byte taken, zero bytes included, goes through the keystream.
struct BitReader {
    uint16_t bit_buffer;
    uint8_t pending_byte;
    uint8_t pending_count;
};

struct Keystream {
    uint16_t key_position;
};

// About 11 KB: the tables of the current block, rebuilt at every block header.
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
// Gives back to archive_file the member bytes read ahead but not taken, so
// that it stands compressed_left bytes before the end of the member's data.
void finish_bit_input(void);
void fill_bits(int n);
uint16_t get_bits(int n);
void keystream_reset(void);
uint8_t keystream_apply(uint8_t b);

uint16_t decode_char(void);
uint16_t decode_position(void);
// Follows the tree below a table entry c that holds a node; mask is the
// bit of bit_buffer just below the table's index bits.
uint16_t walk_tree(uint16_t c, int symbol_count, unsigned mask);
void read_block_header(void);
void read_small_lengths(int count, int count_width, int special_index);
void read_litlen_lengths(void);
void make_decode_table(int symbol_count, const uint8_t *lengths, int table_bits, uint16_t *table, unsigned table_size);

void start_decode(void);
void decode_lzh(void);
void copy_stored(void);

#endif

// Decompression: bit input with the password keystream, the Huffman code
// tables of the block format, the sliding-window decoder and the stored copy.
#ifndef ZEDEVU_DECODE_H
#define ZEDEVU_DECODE_H

#include <stdint.h>

// WINDOW_SIZE, MIN_MATCH, the symbol counts and MAX_CODE_LENGTH.
#include "format/block_format.h"

enum {
    FAST_COPY_LIMIT = WINDOW_SIZE - 257,
    LITLEN_TABLE_BITS = 12,
    SMALL_TABLE_BITS = 8,
    TREE_SLOTS = 2 * LITLEN_SYMBOLS - 1
};

// The Part's view of the bit input, derived from the one record of
// decode/bit_input.h after every operation that tests or progress can see:
// bit_buffer holds the next 16 bits of the stream, the next bit in bit 15;
// pending_byte holds the pending_count (0 to 7) bits of the last byte taken
// that have not entered bit_buffer yet, left-aligned, with zero bits below
// them. compressed_left is derived at the same moments.
struct BitReader {
    uint16_t bit_buffer;
    uint8_t pending_byte;
    uint8_t pending_count;
};

struct Keystream {
    uint16_t key_position;
};

// 13311 bytes: the tables of the current block, rebuilt at every block header.
struct DecodeTables {
    uint8_t litlen_len[LITLEN_SYMBOLS];
    uint16_t litlen_table[1 << LITLEN_TABLE_BITS];
    uint8_t small_len[CODELEN_SYMBOLS];
    uint16_t small_table[1 << SMALL_TABLE_BITS];
    uint16_t tree_left[TREE_SLOTS];
    uint16_t tree_right[TREE_SLOTS];
    uint16_t block_codes_left;
};
static_assert(sizeof(DecodeTables) == 13312, "13311 bytes of fields and one of padding, in the DOS data segment");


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
// The member bytes read in order, garbled ones, each with its key byte.
void keystream_apply_to(uint8_t *bytes, unsigned count);

uint16_t decode_char(void);
uint16_t decode_position(void);
// Follows the tree below a table entry c that holds a node, by the bits of
// look_ahead (the next 16 bits of the stream); mask is the bit just below
// the table's index bits. Fatal when a walk runs out of bits (damaged data).
uint16_t walk_tree(uint16_t c, int symbol_count, unsigned mask, uint16_t look_ahead);
// The same by the Part's view, bit_reader.bit_buffer.
inline uint16_t walk_tree(uint16_t c, int symbol_count, unsigned mask) {
    return walk_tree(c, symbol_count, mask, bit_reader.bit_buffer);
}
// The walk without its fatal end: the symbol, or -1 where it runs out.
int follow_tree(unsigned c, unsigned symbol_count, unsigned mask, unsigned look_ahead);
// Ends the run for a damaged table: "Soubor je poskozen", after a pause
// for a garbled member.
[[noreturn]] void table_damaged(void);
// A block header, read from bit_input. With fast_entries (the fast loop's
// headers), a literal/length code that is exactly complete gets no
// litlen_table: the result says so, and litlen_counts holds its counts.
bool read_block_header(bool fast_entries);
// Empties the tables, as before a run.
void reset_decode_tables(void);
void make_decode_table(int symbol_count, const uint8_t *lengths, int table_bits, uint16_t *table, unsigned table_size);

void start_decode(void);
void decode_lzh(void);
void copy_stored(void);

// Natively: decode with the plain loop of the DOS build, as a member whose
// data the file does not hold in full always is (tests and fuzzers compare
// the two loops through it).
extern bool plain_loop_only;
// Which build of the native fast loop decodes: the one for this processor,
// or a given one (tests and fuzzers compare them), if the processor runs it.
enum FastLoopForm {
    FAST_LOOP_FOR_THIS_PROCESSOR,
    FAST_LOOP_FOR_EVERY_PROCESSOR,
    FAST_LOOP_WITH_BMI2,
    FAST_LOOP_WITH_BEXTR
};
extern FastLoopForm fast_loop_form;
bool fast_loop_form_runs(FastLoopForm form);

#endif

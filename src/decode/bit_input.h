// Decompression, inside: the one record of the bit input and every
// operation on it, written here once for the plain decoding loop, the
// block headers and the fast loop's ends alike.
#ifndef ZEDEVU_DECODE_BIT_INPUT_H
#define ZEDEVU_DECODE_BIT_INPUT_H

#include "archive/archive.h"
#include "decode/decode.h"
#include "platform_limits.h"

// The member's data is read from archive_file into input_buffer, a chunk at
// a time and never beyond the data. The plain loop reads chunks of 64
// bytes on both builds, so that a file that ends inside the data fails at
// the same point on both, with the same progress shown before; natively
// the fast loop reads the whole buffer at once, and it is used only for a
// member whose data the file holds in full (see decode_lzh).
enum {
    PLAIN_CHUNK_SIZE = 64,
    INPUT_BUFFER_SIZE = PLATFORM_FAST_DECODE ? 65536 : PLAIN_CHUNK_SIZE
};
extern uint8_t input_buffer[INPUT_BUFFER_SIZE];

// The bit input of one compressed member, one record (bit_input, and local
// copies of it in the decoding loops, which keep it in registers).
//
// bits holds the next bits of the stream left-aligned, the next bit in bit
// 63; avail of them are counted (0 to 64). Below the counted bits lie zero
// bits or, after a refill of whole words, the true bits of the bytes that
// follow, so that a refill may OR them in again. input_buffer[next] is the
// next byte to enter bits, and end the count of bytes read into the buffer;
// a garbled member's bytes are decrypted as they are read into it. fetched
// counts the bytes put into bits since init_bit_input; data_size is
// compressed_left at init_bit_input, and file_read the bytes of the data
// read from the file. Past the data the stream goes on with zero bytes,
// counted in fetched but never stored, each through the keystream for a
// garbled member; the file ending before the data does is a fatal read
// error, at the chunk that cannot be read whole.
//
// The Part's byte-by-byte reader is a view of this (bit_view): with A of
// at least 16 bits counted, it has taken fetched - (A - 16) / 8 bytes and
// holds (A - 16) mod 8 of them pending; bit_buffer is the top 16 bits, and
// compressed_left follows from the bytes taken. Fetching ahead changes
// nothing else: byte i of the member always gets key byte i, and the zero
// bytes past the data are the same whenever fetched.
struct BitInput {
    uint64_t bits;
    unsigned avail;
    unsigned next, end;
    uint32_t fetched;
    int32_t data_size;
    int32_t file_read;
    unsigned chunk_size;
    bool garbled;
};
extern BitInput bit_input;

// A refill below 32 bits tops up to at least 32, so that one test per code
// covers the longest single request: a position code with its extra bits.
enum { REFILL_BELOW = 32 };
static_assert(MAX_CODE_LENGTH + (POSITION_SYMBOLS - 2) < REFILL_BELOW, "a position code and its extra bits fit one refill");
static_assert(REFILL_BELOW + 32 <= 64, "a refill of four bytes below 32 bits fits the reservoir");

// The next chunk of the member's data into input_buffer; fatal when the
// file cannot give it whole.
void read_input_chunk(BitInput &in);

// One byte of the stream: the member's data, then zero bytes.
inline uint8_t fetch_compressed_byte(BitInput &in) {
    if (in.next == in.end && in.file_read < in.data_size) read_input_chunk(in);
    in.fetched++;
    if (in.next < in.end) return input_buffer[in.next++];
    return in.garbled ? keystream_apply(0) : 0;
}

// Tops bits up to at least REFILL_BELOW; called below it. Four bytes at a
// time while the buffer has them, byte by byte at its end. A garbled member
// goes byte by byte throughout, as it always has: the bytes fetched at each
// point decide where a file cut inside the data fails, which must not move.
inline void refill_bits(BitInput &in) {
    if (in.end - in.next >= 4 && !in.garbled) {
        const uint8_t *p = input_buffer + in.next;
        uint32_t word = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        in.bits |= (uint64_t)word << (32 - in.avail);
        in.avail += 32;
        in.next += 4;
        in.fetched += 4;
        return;
    }
    while (in.avail <= 56) {
        in.bits |= (uint64_t)fetch_compressed_byte(in) << (56 - in.avail);
        in.avail += 8;
    }
}

// Saves a loop's copy and derives the Part's view from it.
void store_bit_input(BitInput &in);

// fill_bits: drops the top n bits; n is at most the bits counted.
inline void consume_bits(BitInput &in, unsigned n) {
    in.bits <<= n;
    in.avail -= n;
}

// get_bits: the top n bits (0 to 16), then consumed.
inline uint16_t take_bits(BitInput &in, unsigned n) {
    uint16_t value = (uint16_t)(n ? in.bits >> (64 - n) : 0);
    consume_bits(in, n);
    return value;
}

// fill_bits and get_bits on a copy of the record: refilled before (below
// REFILL_BELOW) and after (below 16, as the view needs) exactly as those
// do, so that the bytes fetched at each point stay the same.
inline void skip_bits(BitInput &in, unsigned n) {
    if (in.avail < REFILL_BELOW) refill_bits(in);
    consume_bits(in, n);
    if (in.avail < 16) refill_bits(in);
}
inline uint16_t read_bits(BitInput &in, unsigned n) {
    if (in.avail < REFILL_BELOW) refill_bits(in);
    uint16_t value = take_bits(in, n);
    if (in.avail < 16) refill_bits(in);
    return value;
}

// The top 16 bits: the look-ahead a tree walk reads.
inline uint16_t look_ahead(const BitInput &in) { return (uint16_t)(in.bits >> 48); }

// The bytes the Part's reader has taken (A of at least 16 counted).
inline uint32_t bytes_taken(const BitInput &in) { return in.fetched - (in.avail - 16) / 8; }

// The count of each code length of the last complete literal/length code
// left to the fast loop (see read_block_header), in each quarter of the
// symbols: symbols q * LITLEN_QUARTER up to the next quarter's.
enum { LITLEN_QUARTERS = 4, LITLEN_QUARTER = (LITLEN_SYMBOLS + 3) / 4 };
extern uint16_t litlen_counts[LITLEN_QUARTERS][MAX_CODE_LENGTH + 1];

// Zero bytes past the data: the look-ahead takes two when the codes end in
// the data's last byte, and the packer never needs more; a decoder that
// needs more than a few is reading damaged data (a stated size far beyond
// the codes, say), which ends the run as a damaged table does instead of
// writing zeros without end. Checked before every literal/length code
// (block headers included) and after the last, the same points in every
// loop.
//
// Before the zero bytes are fetched the check cannot fail: the bytes taken
// are at most two more than those fetched (when a refill to 16 bits comes
// first), so only a record that has fetched past the data takes the full
// check, and the loops pay one comparison per code. The full check's own
// refill is one that the code's next step makes anyway, from the same bits.
enum { ZERO_BYTES_ALLOWED = 4 };
void check_zero_bytes_taken(BitInput &in);
inline void check_zero_bytes(BitInput &in) {
    uint32_t size = in.data_size > 0 ? (uint32_t)in.data_size : 0;
    if (in.fetched > size) check_zero_bytes_taken(in);
}

// A literal/length code, by the tables and the tree: at most 16 bits.
inline uint16_t next_char(BitInput &in) {
    DecodeTables *t = &decode_tables;
    check_zero_bytes(in);
    if (t->block_codes_left == 0) {
        store_bit_input(in);
        read_block_header(false);
        in = bit_input;
    }
    t->block_codes_left--;  // a block size of 0 gives 65536 codes
    if (in.avail < REFILL_BELOW) refill_bits(in);
    uint16_t c = t->litlen_table[in.bits >> (64 - LITLEN_TABLE_BITS)];
    if (c >= LITLEN_SYMBOLS) c = walk_tree(c, LITLEN_SYMBOLS, 1u << (15 - LITLEN_TABLE_BITS), look_ahead(in));
    consume_bits(in, t->litlen_len[c]);
    return c;
}

// Symbol k above 0 stands for 2^(k-1) and k - 1 extra bits: with its
// code at most 16 + 15 bits.
inline uint16_t next_position(BitInput &in) {
    DecodeTables *t = &decode_tables;
    if (in.avail < REFILL_BELOW) refill_bits(in);
    uint16_t c = t->small_table[in.bits >> (64 - SMALL_TABLE_BITS)];
    if (c >= POSITION_SYMBOLS) c = walk_tree(c, POSITION_SYMBOLS, 1u << (15 - SMALL_TABLE_BITS), look_ahead(in));
    consume_bits(in, t->small_len[c]);
    if (c == 0) return 0;
    return (uint16_t)((1u << (c - 1)) + take_bits(in, c - 1u));
}

#endif

// Decompression, inside: every operation on the bit input (BitInput, in
// decode/decode.h), written here once for the plain decoding loop, the
// block headers and the fast loop's ends alike. Each works on a copy of
// the record that a loop keeps in registers, beside the engine it belongs
// to.
#ifndef ZEDEVU_DECODE_BIT_INPUT_H
#define ZEDEVU_DECODE_BIT_INPUT_H

#include "decode/decode.h"

// A refill below 32 bits tops up to at least 32, so that one test per code
// covers the longest single request: a position code with its extra bits.
enum { REFILL_BELOW = 32 };
static_assert(MAX_CODE_LENGTH + (POSITION_SYMBOLS - 2) < REFILL_BELOW, "a position code and its extra bits fit one refill");
static_assert(REFILL_BELOW + 32 <= 64, "a refill of four bytes below 32 bits fits the reservoir");

// The next chunk of the member's data into input_buffer; a read error
// when the file cannot give it whole, and zero bytes from there.
void read_input_chunk(Engine &e, BitInput &in);

// One byte of the stream: the member's data, then zero bytes.
inline uint8_t fetch_compressed_byte(Engine &e, BitInput &in) {
    if (in.next == in.end && in.file_read < in.data_size) read_input_chunk(e, in);
    in.fetched++;
    if (in.next < in.end) return e.input_buffer[in.next++];
    return in.garbled ? keystream_apply(e.keystream, 0) : 0;
}

// Tops bits up to at least REFILL_BELOW; called at or below it. Four bytes
// while the buffer has them, else up to more than 56 bits, byte by byte
// across the buffer's end; a garbled member takes the second form
// throughout. The bytes fetched at each point decide where a file cut
// inside the data fails, the same in every loop. (One loop for both forms:
// in the 16-bit build the 64-bit shift is written once. Natively the four
// bytes go in as one word, the same bits without a test per byte: block
// headers and the fast loop's careful codes refill at every few codes.)
inline void refill_bits(Engine &e, BitInput &in) {
    if (PLATFORM_FAST_DECODE && in.end - in.next >= 4 && !in.garbled) {
        const uint8_t *p = e.input_buffer + in.next;
        uint32_t word = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        in.bits |= (uint64_t)word << (32 - in.avail);
        in.avail += 32;
        in.next += 4;
        in.fetched += 4;
        return;
    }
    unsigned full = in.end - in.next >= 4 && !in.garbled ? in.avail + 32 : 57;
    while (in.avail < full) {
        in.bits |= (uint64_t)fetch_compressed_byte(e, in) << (56 - in.avail);
        in.avail += 8;
    }
}

// Saves a loop's copy, with compressed_left as the bytes taken leave it.
void store_bit_input(Engine &e, BitInput &in);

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
inline void skip_bits(Engine &e, BitInput &in, unsigned n) {
    if (in.avail < REFILL_BELOW) refill_bits(e, in);
    consume_bits(in, n);
    if (in.avail < 16) refill_bits(e, in);
}
inline uint16_t read_bits(Engine &e, BitInput &in, unsigned n) {
    if (in.avail < REFILL_BELOW) refill_bits(e, in);
    uint16_t value = take_bits(in, n);
    if (in.avail < 16) refill_bits(e, in);
    return value;
}

// The top 16 bits: the look-ahead a tree walk reads.
inline uint16_t look_ahead(const BitInput &in) { return (uint16_t)(in.bits >> 48); }

// The bytes the byte-by-byte reader has taken (A of at least 16 counted).
inline uint32_t bytes_taken(const BitInput &in) { return in.fetched - (in.avail - 16) / 8; }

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
void check_zero_bytes_taken(Engine &e, BitInput &in);
inline void check_zero_bytes(Engine &e, BitInput &in) {
    uint32_t size = in.data_size > 0 ? (uint32_t)in.data_size : 0;
    if (in.fetched > size) check_zero_bytes_taken(e, in);
}

// A literal/length code, by the tables and the tree: at most 16 bits.
inline uint16_t next_char(Engine &e, BitInput &in) {
    DecodeTables *t = &e.tables;
    check_zero_bytes(e, in);
    if (t->block_codes_left == 0) {
        store_bit_input(e, in);
        read_block_header(e, false);
        in = e.bit_input;
    }
    t->block_codes_left--;  // a block size of 0 gives 65536 codes
    if (in.avail < REFILL_BELOW) refill_bits(e, in);
    uint16_t c = t->litlen_table[in.bits >> (64 - LITLEN_TABLE_BITS)];
    if (c >= LITLEN_SYMBOLS) c = walk_tree(e, c, LITLEN_SYMBOLS, 1u << (15 - LITLEN_TABLE_BITS), look_ahead(in));
    consume_bits(in, t->litlen_len[c]);
    return c;
}

// Symbol k above 0 stands for 2^(k-1) and k - 1 extra bits: with its
// code at most 16 + 15 bits.
inline uint16_t next_position(Engine &e, BitInput &in) {
    DecodeTables *t = &e.tables;
    if (in.avail < REFILL_BELOW) refill_bits(e, in);
    uint16_t c = t->small_table[in.bits >> (64 - SMALL_TABLE_BITS)];
    if (c >= POSITION_SYMBOLS) c = walk_tree(e, c, POSITION_SYMBOLS, 1u << (15 - SMALL_TABLE_BITS), look_ahead(in));
    consume_bits(in, t->small_len[c]);
    if (c == 0) return 0;
    return (uint16_t)((1u << (c - 1)) + take_bits(in, c - 1u));
}

#endif

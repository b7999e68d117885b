// Decompression, inside: the bit input as a few local variables, so that
// the decoding loop keeps it in registers between codes. Every operation
// on the bit input is written here once; the BitReader record is where the
// state rests between calls (load_bit_state, store_bit_state).
#ifndef ZEDEVU_DECODE_BIT_STATE_H
#define ZEDEVU_DECODE_BIT_STATE_H

#include "archive/archive.h"
#include "decode/decode.h"

// Member bytes are read from archive_file in chunks, so that taking one
// costs no library call; never more than compressed_left bytes, so that
// nothing beyond the member's data is read. compressed_left still counts
// the bytes taken, not the bytes read. 512 bytes keep the DOS data segment
// small and the calls rare.
enum { INPUT_CHUNK_SIZE = 512 };
struct InputChunk {
    uint8_t bytes[INPUT_CHUNK_SIZE];
    uint16_t next;  // next byte to take
    uint16_t end;   // bytes read into the chunk
};
extern InputChunk input_chunk;

// Reads the next chunk of the member's data; the file ending there is fatal.
void read_input_chunk(void);

// bits: bit_buffer in bits 31..16, then the pending bits, left-aligned,
// zero below them; pending: pending_count; left: compressed_left; next and
// end: the positions in input_chunk.
struct BitState {
    uint32_t bits;
    unsigned pending;
    int32_t left;
    unsigned next;
    unsigned end;
    bool garbled;
};

inline BitState load_bit_state(void) {
    BitState s;
    s.bits = (uint32_t)bit_reader.bit_buffer << 16 | (uint32_t)bit_reader.pending_byte << 8;
    s.pending = bit_reader.pending_count;
    s.left = compressed_left;
    s.next = input_chunk.next;
    s.end = input_chunk.end;
    s.garbled = member_header.garbled;
    return s;
}

inline void store_bit_state(const BitState &s) {
    bit_reader.bit_buffer = (uint16_t)(s.bits >> 16);
    bit_reader.pending_byte = (uint8_t)(s.bits >> 8);
    bit_reader.pending_count = (uint8_t)s.pending;
    compressed_left = s.left;
    input_chunk.next = (uint16_t)s.next;
    input_chunk.end = (uint16_t)s.end;
}

// The next byte of the member's data, or 0 once it is used up (a negative
// compressed_left, from a damaged size of 2^31 or more, counts as used up);
// decrypted for a garbled member, the zero bytes too.
inline uint8_t take_byte(BitState &s) {
    uint8_t b = 0;
    if (s.left > 0) {
        if (s.next == s.end) {
            store_bit_state(s);
            read_input_chunk();
            s.next = 0;
            s.end = input_chunk.end;
        }
        s.left--;
        b = input_chunk.bytes[s.next++];
    }
    return s.garbled ? keystream_apply(b) : b;
}

// fill_bits: drops the top n bits (0 to 17). A byte is taken only when the
// pending bits do not cover the request.
inline void consume_bits(BitState &s, unsigned n) {
    while (n > s.pending) {
        s.bits <<= s.pending;
        n -= s.pending;
        s.bits |= (uint32_t)take_byte(s) << 8;
        s.pending = 8;
    }
    s.bits <<= n;
    s.pending -= n;
}

// get_bits: the top n bits (0 to 16), then consumed.
inline uint16_t take_bits(BitState &s, unsigned n) {
    uint16_t value = (uint16_t)(n ? s.bits >> (32 - n) : 0);
    consume_bits(s, n);
    return value;
}

inline uint16_t next_char(BitState &s) {
    DecodeTables *t = &decode_tables;
    if (t->block_codes_left == 0) {
        store_bit_state(s);
        read_block_header();
        s = load_bit_state();
    }
    t->block_codes_left--;  // a block size of 0 gives 65536 codes
    uint16_t c = t->litlen_table[s.bits >> (32 - LITLEN_TABLE_BITS)];
    if (c >= LITLEN_SYMBOLS) {  // a code longer than the table's index
        bit_reader.bit_buffer = (uint16_t)(s.bits >> 16);
        c = walk_tree(c, LITLEN_SYMBOLS, 1u << (15 - LITLEN_TABLE_BITS));
    }
    consume_bits(s, t->litlen_len[c]);
    return c;
}

// Symbol k above 0 stands for 2^(k-1) and k - 1 extra bits.
inline uint16_t next_position(BitState &s) {
    DecodeTables *t = &decode_tables;
    uint16_t c = t->small_table[s.bits >> (32 - SMALL_TABLE_BITS)];
    if (c >= POSITION_SYMBOLS) {
        bit_reader.bit_buffer = (uint16_t)(s.bits >> 16);
        c = walk_tree(c, POSITION_SYMBOLS, 1u << (15 - SMALL_TABLE_BITS));
    }
    consume_bits(s, t->small_len[c]);
    if (c == 0) return 0;
    return (uint16_t)((1u << (c - 1)) + take_bits(s, c - 1u));
}

#endif

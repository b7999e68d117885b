// Decompression, inside: the bit input as a few local variables, so that
// the decoding loop keeps it in registers between codes. Every operation
// on the bit input is written here once; the reservoir record is where the
// state rests between calls (load_bit_state, store_bit_state), and the
// BitReader is brought up to date from it whenever it is stored.
#ifndef ZEDEVU_DECODE_BIT_STATE_H
#define ZEDEVU_DECODE_BIT_STATE_H

#include "archive/archive.h"
#include "decode/decode.h"
#include "platform_limits.h"

// Member bytes are read from archive_file in chunks, never beyond the
// member's data. The stream is buffered already, so a chunk only has to make
// the library calls rare; 64 bytes keep the DOS data segment small, and the
// same size on both builds makes a file that ends inside the data fail at
// the same point, with the same progress shown before.
enum { INPUT_CHUNK_SIZE = 64 };
struct InputChunk {
    uint8_t bytes[INPUT_CHUNK_SIZE];
    uint16_t next;  // next byte to take
    uint16_t end;   // bytes read into the chunk
};
extern InputChunk input_chunk;

// The stream is kept in a reservoir of up to 64 bits, topped up four bytes
// at a time, so that one test per code replaces a test per bit request.
// What the byte-by-byte reading of fill_bits would show (the BitReader,
// compressed_left, the file position at the end) follows from the bytes
// fetched and the bits still in the reservoir: with F bytes fetched and A
// bits left, the bits consumed are 8F - A, and the byte-by-byte reading
// has then taken T = F - (A - 16) / 8 bytes with (A - 16) mod 8 pending.
// Fetching ahead changes nothing else: byte i of the member always gets
// key byte i, and zero bytes past the data are the same whenever fetched.
struct BitReservoir {
    uint64_t bits;       // the next bits of the stream, left-aligned
    unsigned avail;      // valid bits in bits, 0 to 64
    uint32_t fetched;    // bytes put into the reservoir since init_bit_input
    int32_t data_size;   // compressed_left at init_bit_input
    int32_t file_read;   // bytes of the member's data read from archive_file
};
extern BitReservoir bit_reservoir;

// The next byte of the member's data from a new chunk; the file ending
// inside the data is fatal.
void read_input_chunk(void);

struct BitState {
    uint64_t bits;
    unsigned avail;
    uint32_t fetched;
    unsigned next;  // positions in input_chunk
    unsigned end;
    bool garbled;
};

inline BitState load_bit_state(void) {
    BitState s;
    s.bits = bit_reservoir.bits;
    s.avail = bit_reservoir.avail;
    s.fetched = bit_reservoir.fetched;
    s.next = input_chunk.next;
    s.end = input_chunk.end;
    s.garbled = member_header.garbled;
    return s;
}

// One byte of the stream: the member's data, then zero bytes; decrypted
// for a garbled member, the zero bytes too.
inline uint8_t fetch_compressed_byte(BitState &s) {
    uint8_t b = 0;
    if (s.next == s.end && bit_reservoir.file_read < bit_reservoir.data_size) {
        read_input_chunk();
        s.next = 0;
        s.end = input_chunk.end;
    }
    if (s.next < s.end) b = input_chunk.bytes[s.next++];
    s.fetched++;
    return s.garbled ? keystream_apply(b) : b;
}

// Tops the reservoir up to at least 32 bits; called below 32.
inline void refill_bits(BitState &s) {
    if (s.end - s.next >= 4 && !s.garbled) {
        const uint8_t *p = input_chunk.bytes + s.next;
        uint32_t word = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        s.bits |= (uint64_t)word << (32 - s.avail);
        s.avail += 32;
        s.next += 4;
        s.fetched += 4;
        return;
    }
    while (s.avail <= 56) {
        s.bits |= (uint64_t)fetch_compressed_byte(s) << (56 - s.avail);
        s.avail += 8;
    }
}

// Saves the state and derives the BitReader and compressed_left from it.
inline void store_bit_state(BitState &s) {
    if (s.avail < 16) refill_bits(s);
    bit_reservoir.bits = s.bits;
    bit_reservoir.avail = s.avail;
    bit_reservoir.fetched = s.fetched;
    input_chunk.next = (uint16_t)s.next;
    input_chunk.end = (uint16_t)s.end;
    unsigned beyond = s.avail - 16;
    uint32_t taken = s.fetched - beyond / 8;
    unsigned pending = beyond % 8;
    bit_reader.bit_buffer = (uint16_t)(s.bits >> 48);
    bit_reader.pending_byte = (uint8_t)((uint8_t)(s.bits >> 40) & (uint8_t)(0xFF00u >> pending));
    bit_reader.pending_count = (uint8_t)pending;
    int32_t size = bit_reservoir.data_size;
    if (size > 0) compressed_left = taken >= (uint32_t)size ? 0 : (int32_t)((uint32_t)size - taken);
}

// fill_bits: drops the top n bits; n is at most the bits available.
inline void consume_bits(BitState &s, unsigned n) {
    s.bits <<= n;
    s.avail -= n;
}

// get_bits: the top n bits (0 to 16), then consumed.
inline uint16_t take_bits(BitState &s, unsigned n) {
    uint16_t value = (uint16_t)(n ? s.bits >> (64 - n) : 0);
    consume_bits(s, n);
    return value;
}

// A literal/length code takes at most 16 bits.
inline uint16_t next_char(BitState &s) {
    DecodeTables *t = &decode_tables;
    if (t->block_codes_left == 0) {
        store_bit_state(s);
        read_block_header();
        s = load_bit_state();
    }
    t->block_codes_left--;  // a block size of 0 gives 65536 codes
    if (s.avail < 32) refill_bits(s);
    uint16_t c = t->litlen_table[s.bits >> (64 - LITLEN_TABLE_BITS)];
    if (c >= LITLEN_SYMBOLS) {  // a code longer than the table's index
        bit_reader.bit_buffer = (uint16_t)(s.bits >> 48);
        c = walk_tree(c, LITLEN_SYMBOLS, 1u << (15 - LITLEN_TABLE_BITS));
    }
    consume_bits(s, t->litlen_len[c]);
    return c;
}

// Symbol k above 0 stands for 2^(k-1) and k - 1 extra bits: with its
// code at most 16 + 15 bits.
inline uint16_t next_position(BitState &s) {
    DecodeTables *t = &decode_tables;
    if (s.avail < 32) refill_bits(s);
    uint16_t c = t->small_table[s.bits >> (64 - SMALL_TABLE_BITS)];
    if (c >= POSITION_SYMBOLS) {
        bit_reader.bit_buffer = (uint16_t)(s.bits >> 48);
        c = walk_tree(c, POSITION_SYMBOLS, 1u << (15 - SMALL_TABLE_BITS));
    }
    consume_bits(s, t->small_len[c]);
    if (c == 0) return 0;
    return (uint16_t)((1u << (c - 1)) + take_bits(s, c - 1u));
}

// Where memory allows (PLATFORM_FAST_DECODE), the decoding loop reads
// symbol and code length in one lookup from copies of litlen_table and
// small_table made after every block header: each entry is the table's
// value shifted left by 5 with, for a symbol, its code length (0 to 16)
// below; a tree node (at most 2047 even in damaged data: 1018 for real
// nodes, 511 and 31 for single values) keeps length 0 and is walked as in
// the tables themselves. Made from the tables as they stand, so a block
// that leaves a table unchanged decodes exactly as without the copies.
enum { FUSED_LENGTH_BITS = 5, FUSED_LENGTH_MASK = (1 << FUSED_LENGTH_BITS) - 1 };
enum { FUSED_LITLEN_ENTRIES = PLATFORM_FAST_DECODE ? 1 << LITLEN_TABLE_BITS : 1,
       FUSED_POSITION_ENTRIES = PLATFORM_FAST_DECODE ? 1 << SMALL_TABLE_BITS : 1 };
static_assert((unsigned)MAX_CODE_LENGTH <= (unsigned)FUSED_LENGTH_MASK && (2047u << FUSED_LENGTH_BITS) <= 0xFFFFu,
              "a length and any table value fit in one entry");
struct FusedTables {
    uint16_t litlen[FUSED_LITLEN_ENTRIES];
    uint16_t position[FUSED_POSITION_ENTRIES];
};
extern FusedTables fused_tables;
void fuse_tables(void);

// next_char for the decoding loop.
inline uint16_t loop_char(BitState &s) {
    if (!PLATFORM_FAST_DECODE) return next_char(s);
    DecodeTables *t = &decode_tables;
    if (t->block_codes_left == 0) {
        store_bit_state(s);
        read_block_header();
        fuse_tables();
        s = load_bit_state();
    }
    t->block_codes_left--;
    if (s.avail < 32) refill_bits(s);
    unsigned entry = fused_tables.litlen[s.bits >> (64 - LITLEN_TABLE_BITS)];
    unsigned c = entry >> FUSED_LENGTH_BITS;
    unsigned length = entry & FUSED_LENGTH_MASK;
    if (c >= LITLEN_SYMBOLS) {
        bit_reader.bit_buffer = (uint16_t)(s.bits >> 48);
        c = walk_tree((uint16_t)c, LITLEN_SYMBOLS, 1u << (15 - LITLEN_TABLE_BITS));
        length = t->litlen_len[c];
    }
    consume_bits(s, length);
    return (uint16_t)c;
}

// next_position for the decoding loop: the code and its extra bits are
// taken from the bits as they stand and consumed at once.
inline uint16_t loop_position(BitState &s) {
    if (!PLATFORM_FAST_DECODE) return next_position(s);
    if (s.avail < 32) refill_bits(s);
    unsigned entry = fused_tables.position[s.bits >> (64 - SMALL_TABLE_BITS)];
    unsigned c = entry >> FUSED_LENGTH_BITS;
    unsigned length = entry & FUSED_LENGTH_MASK;
    if (c >= POSITION_SYMBOLS) {
        bit_reader.bit_buffer = (uint16_t)(s.bits >> 48);
        c = walk_tree((uint16_t)c, POSITION_SYMBOLS, 1u << (15 - SMALL_TABLE_BITS));
        length = decode_tables.small_len[c];
    }
    unsigned extra = c ? c - 1 : 0;
    uint32_t after_code = (uint32_t)(s.bits >> 32) << length;  // length + extra <= 31
    unsigned value = ((1u << c) >> 1) | (after_code >> 1 >> (31 - extra));
    consume_bits(s, length + extra);
    return (uint16_t)value;
}

#endif

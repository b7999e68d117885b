// Decompression: the bit input of a compressed member and the password
// keystream of garbled members.
#include <stdio.h>

#include "archive/archive.h"
#include "control/control.h"
#include "decode/bit_state.h"
#include "decode/decode.h"

BitReader bit_reader;
Keystream keystream;
InputChunk input_chunk;
BitReservoir bit_reservoir;
FusedTables fused_tables;

void keystream_reset(void) { keystream.key_position = 0; }

// The password is never empty here: -g without text ends the run before
// any member, and a garbled member without -g is not decoded.
uint8_t keystream_apply(uint8_t b) {
    const char *password = run_options.password;
    uint8_t key = (uint8_t)(member_header.password_modifier + (uint8_t)password[keystream.key_position]);
    keystream.key_position++;
    if (!password[keystream.key_position]) keystream.key_position = 0;
    return (uint8_t)(b ^ key);
}

// The file ending inside the member's data is reported as soon as it is
// read, as the stored copy does: read on as 0xFF bytes, a cut archive would
// end in a damaged table or, worse, in a complete file of wrong bytes.
void read_input_chunk(void) {
    int32_t rest = bit_reservoir.data_size - bit_reservoir.file_read;
    uint16_t wanted = (uint16_t)(rest < INPUT_CHUNK_SIZE ? rest : INPUT_CHUNK_SIZE);
    input_chunk.next = 0;
    input_chunk.end = (uint16_t)fread(input_chunk.bytes, 1, wanted, run_state.archive_file);
    if (input_chunk.end != wanted) fatal_error(ARCHIVE_READ_ERROR);
    bit_reservoir.file_read += wanted;
}

// The bytes read from the file but not taken by the byte-by-byte count go
// back, so that the file stands compressed_left bytes before the data's end.
void finish_bit_input(void) {
    int32_t size = bit_reservoir.data_size;
    if (size > 0) {
        int32_t unread = bit_reservoir.file_read - (size - compressed_left);
        if (unread > 0) archive_seek(-unread, SEEK_CUR);
    }
    input_chunk.next = input_chunk.end = 0;
    bit_reservoir.file_read = bit_reservoir.data_size = 0;
}

void init_bit_input(void) {
    input_chunk.next = input_chunk.end = 0;
    bit_reservoir.bits = 0;
    bit_reservoir.avail = 0;
    bit_reservoir.fetched = 0;
    bit_reservoir.data_size = compressed_left;
    bit_reservoir.file_read = 0;
    BitState s = load_bit_state();
    refill_bits(s);
    store_bit_state(s);
}

void fuse_tables(void) {
    const DecodeTables *t = &decode_tables;
    for (unsigned i = 0; i < FUSED_LITLEN_ENTRIES; i++) {
        unsigned c = t->litlen_table[i];
        fused_tables.litlen[i] = (uint16_t)(c << FUSED_LENGTH_BITS | (c < LITLEN_SYMBOLS ? t->litlen_len[c] : 0));
    }
    for (unsigned i = 0; i < FUSED_POSITION_ENTRIES; i++) {
        unsigned c = t->small_table[i];
        fused_tables.position[i] = (uint16_t)(c << FUSED_LENGTH_BITS | (c < POSITION_SYMBOLS ? t->small_len[c] : 0));
    }
}

void fill_bits(int n) {
    BitState s = load_bit_state();
    if (s.avail < 32) refill_bits(s);
    consume_bits(s, (unsigned)n);
    store_bit_state(s);
}

uint16_t get_bits(int n) {
    BitState s = load_bit_state();
    if (s.avail < 32) refill_bits(s);
    uint16_t value = take_bits(s, (unsigned)n);
    store_bit_state(s);
    return value;
}

uint16_t decode_char(void) {
    BitState s = load_bit_state();
    uint16_t c = next_char(s);
    store_bit_state(s);
    return c;
}

uint16_t decode_position(void) {
    BitState s = load_bit_state();
    uint16_t value = next_position(s);
    store_bit_state(s);
    return value;
}
